#include "platform/os/profile.h"

#include "platform/os/ascii.h"
#include "platform/os/codepage.h"
#include "platform/os/durable_file.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Every rewrite of every profile file in the process runs under this lock; readers need none,
// since a rewrite replaces the file in one rename.
std::mutex& WriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (os::AsciiToLower(a[i]) != os::AsciiToLower(b[i]))
            return false;
    return true;
}

std::wstring Trim(const std::wstring& text)
{
    const auto isSpace = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A line break inside a value would end the line early and let the rest pose as further keys
// or sections; it is stored as a space.
std::wstring SingleLine(const wchar_t* text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c == L'\n' || c == L'\r')
            c = L' ';
    return out;
}

// One ini file as lines. Lines the reader does not understand (comments, stray text) are kept
// as they stand and written back unchanged.
class IniDocument {
public:
    static bool Load(const std::string& path, IniDocument& doc)
    {
        std::FILE* file = std::fopen(path.c_str(), "rbe");
        if (!file)
            return false;
        std::string bytes;
        char buffer[8192];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        const bool ok = !std::ferror(file);
        std::fclose(file);
        if (!ok)
            return false;
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            doc.bom_ = true;
            bytes.erase(0, 3);
        }
        const std::wstring text = os::Utf8ToWide(bytes);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos)
                end = text.size();
            std::wstring line = text.substr(start, end - start);
            // Every carriage return before the line end goes: the file is written back with
            // plain line ends, and a rewrite must not change a line that was already read.
            while (!line.empty() && line.back() == L'\r')
                line.pop_back();
            doc.lines_.push_back(std::move(line));
            start = end + 1;
        }
        return true;
    }

    std::optional<std::wstring> Get(const std::wstring& section, const std::wstring& key) const
    {
        const std::size_t keyLine = FindKey(section, key);
        if (keyLine == npos)
            return std::nullopt;
        const std::wstring& line = lines_[keyLine];
        return Trim(line.substr(line.find(L'=') + 1));
    }

    // Whether a section header and an entry written for these names read back as exactly
    // these names. A name holding a line break, a section name holding ']' or surrounding
    // blanks, or a key holding '=', surrounded by blanks, starting a comment or making the line
    // look like a section header would be written but never found again: every later write
    // would append another copy.
    static bool CanStore(const std::wstring& section, const std::wstring& key, const std::wstring& value)
    {
        const auto hasBreak = [](const std::wstring& name) { return name.find_first_of(L"\r\n") != name.npos; };
        if (hasBreak(section) || hasBreak(key))
            return false;
        const std::wstring entry = key + L"=" + value;
        return SectionOf(L"[" + section + L"]") == section && !IsSectionHeader(entry) && KeyOf(entry) == key;
    }

    void Set(const std::wstring& section, const std::wstring& key, const std::wstring& value)
    {
        const std::wstring entry = key + L"=" + value;
        const std::size_t keyLine = FindKey(section, key);
        if (keyLine != npos) {
            lines_[keyLine] = entry;
            return;
        }
        const std::size_t header = FindSection(section);
        if (header == npos) {
            lines_.push_back(L"[" + section + L"]");
            lines_.push_back(entry);
            return;
        }
        // After the section's last key, so blank lines and comments before the next section
        // stay where they are.
        std::size_t insertAt = header + 1;
        for (std::size_t i = header + 1; i < lines_.size() && !IsSectionHeader(lines_[i]); ++i)
            if (KeyOf(lines_[i]))
                insertAt = i + 1;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }

    void RemoveKey(const std::wstring& section, const std::wstring& key)
    {
        const std::size_t keyLine = FindKey(section, key);
        if (keyLine != npos)
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(keyLine));
    }

    void RemoveSection(const std::wstring& section)
    {
        const std::size_t header = FindSection(section);
        if (header == npos)
            return;
        std::size_t end = header + 1;
        while (end < lines_.size() && !IsSectionHeader(lines_[end]))
            ++end;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
    }

    std::string Serialize() const
    {
        std::wstring text;
        for (const std::wstring& line : lines_) {
            text += line;
            text += L'\n';
        }
        return (bom_ ? "\xEF\xBB\xBF" : "") + os::WideToUtf8(text);
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    static std::optional<std::wstring> SectionOf(const std::wstring& line)
    {
        const std::wstring trimmed = Trim(line);
        if (trimmed.size() < 2 || trimmed.front() != L'[')
            return std::nullopt;
        const std::size_t close = trimmed.find(L']');
        if (close == std::wstring::npos)
            return std::nullopt;
        return Trim(trimmed.substr(1, close - 1));
    }

    static bool IsSectionHeader(const std::wstring& line) { return SectionOf(line).has_value(); }

    static std::optional<std::wstring> KeyOf(const std::wstring& line)
    {
        const std::wstring trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == L';' || trimmed.front() == L'#')
            return std::nullopt;
        const std::size_t eq = line.find(L'=');
        if (eq == std::wstring::npos)
            return std::nullopt;
        return Trim(line.substr(0, eq));
    }

    std::size_t FindSection(const std::wstring& section) const
    {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const auto name = SectionOf(lines_[i]);
            if (name && EqualNoCase(*name, section))
                return i;
        }
        return npos;
    }

    std::size_t FindKey(const std::wstring& section, const std::wstring& key) const
    {
        const std::size_t header = FindSection(section);
        if (header == npos)
            return npos;
        for (std::size_t i = header + 1; i < lines_.size() && !IsSectionHeader(lines_[i]); ++i) {
            const auto name = KeyOf(lines_[i]);
            if (name && EqualNoCase(*name, key))
                return i;
        }
        return npos;
    }

    std::vector<std::wstring> lines_;
    bool bom_ = false;
};

// The decimal number at the start of the text, with an optional sign; digits beyond the range
// wrap around as the 32-bit arithmetic of the original interface does.
UINT LeadingDecimal(const std::wstring& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    UINT value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10u + static_cast<UINT>(text[i] - L'0');
    return negative ? 0u - value : value;
}

} // namespace

namespace os {

std::optional<std::wstring> ReadProfileValue(const std::string& path, const std::wstring& section,
                                             const std::wstring& key)
{
    IniDocument doc;
    if (!IniDocument::Load(path, doc))
        return std::nullopt;
    return doc.Get(section, key);
}

} // namespace os

DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* buffer,
                               DWORD size, const wchar_t* fileName)
{
    if (!buffer || size == 0)
        return 0;
    std::optional<std::wstring> value;
    if (section && key && fileName)
        value = os::ReadProfileValue(os::WideToUtf8(fileName), section, key);
    const std::wstring text = value ? *value : std::wstring(defaultValue ? defaultValue : L"");
    const std::size_t count = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* fileName)
{
    if (!section || !key || !fileName)
        return static_cast<UINT>(defaultValue);
    const auto value = os::ReadProfileValue(os::WideToUtf8(fileName), section, key);
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);
    return LeadingDecimal(*value);
}

// A null key removes the whole section.
BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* fileName)
{
    if (!section || !fileName)
        return FALSE;
    const std::string path = os::WideToUtf8(fileName);
    const std::wstring line = value ? SingleLine(value) : std::wstring();
    if (key && value && !IniDocument::CanStore(section, key, line))
        return FALSE;
    std::lock_guard<std::mutex> lock(WriteMutex());
    IniDocument doc;
    // A file that exists but cannot be read is left alone rather than replaced by a new one.
    if (!IniDocument::Load(path, doc) && errno != ENOENT)
        return FALSE;
    if (!key)
        doc.RemoveSection(section);
    else if (!value)
        doc.RemoveKey(section, key);
    else
        doc.Set(section, key, line);
    // A new file gets mode 0600; an existing file keeps its mode.
    const std::string bytes = doc.Serialize();
    return os::ReplaceFile(path, os::FillWith(bytes), os::FileMode::KeepOld(0600)) ? TRUE : FALSE;
}
