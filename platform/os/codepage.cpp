#include "platform/os/codepage.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <optional>

namespace {

constexpr char kReplacement = '?';

// The iconv name of the fixed ANSI code page and of the host's wide characters.
constexpr const char* kAnsiCharset = "CP936";
constexpr const char* kWideCharset = "WCHAR_T";
constexpr const char* kUtf8Charset = "UTF-8";

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) { }
    ~Iconv()
    {
        if (valid())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// What a conversion does where the input cannot be converted (a character the target lacks, an
// invalid or cut-off sequence): put out a '?' and pass over `skip` bytes of input, or give up.
struct OnFailure {
    bool refuse;
    std::size_t skip;
};
constexpr OnFailure kRefuse{true, 0};
constexpr OnFailure Replace(std::size_t skip) { return {false, skip}; }

// Converts bytes with iconv; the rest of the text after a replaced sequence is converted as
// usual. Nothing when iconv knows one of the two charsets not, or at a failure to refuse.
template <typename Out>
std::optional<Out> Convert(const char* to, const char* from, const char* in, std::size_t inLeft, OnFailure onFailure)
{
    using Unit = typename Out::value_type;
    Out out;
    const Iconv cd(to, from);
    if (!cd.valid())
        return std::nullopt;
    char buffer[1024];
    char* src = const_cast<char*>(in);
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t result = iconv(cd.get(), &src, &inLeft, &dst, &dstLeft);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(reinterpret_cast<const Unit*>(buffer), (dst - buffer) / sizeof(Unit));
        if (error == E2BIG || error == 0)
            continue;
        if (onFailure.refuse)
            return std::nullopt;
        out.push_back(static_cast<Unit>(kReplacement));
        const std::size_t skip = onFailure.skip;
        const std::size_t step = error == EINVAL ? inLeft : (skip < inLeft ? skip : inLeft);
        src += step;
        inLeft -= step;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr); // reset the shift state
    }
    return out;
}

std::string UpToZero(const std::string& text) { return std::string(text.c_str()); }

// A converted path, refused when it holds a zero byte: every file-system call would end the
// name there and so name another file.
std::optional<std::string> WholePath(std::optional<std::string> path)
{
    if (path && path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

// Length of the UTF-8 sequence led by `lead`, and the valid range of its second byte; 0 for a
// byte that cannot start a sequence.
struct Utf8Lead {
    int length;
    unsigned char secondMin;
    unsigned char secondMax;
};

Utf8Lead ClassifyLead(unsigned char lead)
{
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F}; // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool IsScalarValue(wchar_t c)
{
    const auto value = static_cast<std::uint32_t>(c);
    return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

} // namespace

namespace os {

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        if (!IsScalarValue(c)) {
            out.push_back(kReplacement);
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Each maximal invalid subsequence becomes one '?'.
std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const Utf8Lead lead = ClassifyLead(bytes[i]);
        if (lead.length == 1) {
            out.push_back(static_cast<wchar_t>(bytes[i++]));
            continue;
        }
        if (lead.length == 0) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        std::uint32_t cp = bytes[i] & (0xFF >> (lead.length + 1));
        std::size_t used = 1;
        for (; used < static_cast<std::size_t>(lead.length) && i + used < size; ++used) {
            const unsigned char b = bytes[i + used];
            const bool ok = used == 1 ? (b >= lead.secondMin && b <= lead.secondMax) : (b >= 0x80 && b <= 0xBF);
            if (!ok)
                break;
            cp = (cp << 6) | (b & 0x3F);
        }
        out.push_back(used == static_cast<std::size_t>(lead.length) ? static_cast<wchar_t>(cp)
                                                                    : static_cast<wchar_t>(kReplacement));
        i += used;
    }
    return out;
}

std::string WideToAnsi(const std::wstring& text)
{
    return Convert<std::string>(kAnsiCharset, kWideCharset, reinterpret_cast<const char*>(text.data()),
                                text.size() * sizeof(wchar_t), Replace(sizeof(wchar_t)))
        .value_or(std::string());
}

// An invalid byte is replaced and passed over alone, so an ASCII byte after a broken lead byte
// survives.
std::wstring AnsiToWide(const std::string& text)
{
    return Convert<std::wstring>(kWideCharset, kAnsiCharset, text.data(), text.size(), Replace(1))
        .value_or(std::wstring());
}

std::optional<std::string> ConvertCharset(const std::string& bytes, const std::string& from, const std::string& to)
{
    return Convert<std::string>(to.c_str(), from.c_str(), bytes.data(), bytes.size(), Replace(1));
}

std::optional<std::string> PathAnsiToUtf8(const std::string& path)
{
    return WholePath(Convert<std::string>(kUtf8Charset, kAnsiCharset, path.data(), path.size(), kRefuse));
}

std::optional<std::string> PathUtf8ToAnsi(const std::string& path)
{
    return WholePath(Convert<std::string>(kAnsiCharset, kUtf8Charset, path.data(), path.size(), kRefuse));
}

std::optional<std::string> PathWideToAnsi(const std::wstring& path)
{
    return WholePath(Convert<std::string>(kAnsiCharset, kWideCharset, reinterpret_cast<const char*>(path.data()),
                                          path.size() * sizeof(wchar_t), kRefuse));
}

} // namespace os

std::string GbkToUtf8(const std::string& text) { return os::WideToUtf8(os::AnsiToWide(UpToZero(text))); }

std::string Utf8ToGbk(const std::string& text) { return os::WideToAnsi(os::Utf8ToWide(UpToZero(text))); }
