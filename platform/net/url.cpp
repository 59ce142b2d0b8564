/*
 * Percent-encodes and decodes URL parts, checks and splits hosts, server addresses and http(s)
 * URLs, and masks push addresses and live-code paths for logs. SplitHostPort is the one split at
 * the first ':'; SplitServerAddress and ParseHttpUrl both read its result, check the port text
 * with ParsePort and the host with IsValidHostName, which uses SplitLabels, IsIpv4 and
 * IsHostLabel. MaskAddressesIn cuts free text into words and passes each word holding '/' or '@'
 * to MaskPushAddress. No function keeps state between calls.
 */
#include "platform/net/url.h"

#include "platform/net/transport.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace net {
namespace {

// ASCII letters and digits only: <cctype> follows the process locale, and in a Latin-1 locale
// a byte such as 0xD6 counts as a letter.
bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsUnreserved(unsigned char c) { return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentEncode(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (IsUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high nibble indexes kHex first: a space (0x20) gives "%20", a '/' (0x2F) gives
            // "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string PercentDecode(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A '%' needs two characters after it; "%zz", or a "%4" at the end, is copied as it
        // stands. "%41" gives 'A' (4*16+1 = 65) and skips both digits.
        if (value[i] == '%' && i + 2 < value.size()) {
            const int high = HexValue(value[i + 1]);
            const int low = HexValue(value[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

namespace {

bool IsDigits(const std::string& text)
{
    // False for the empty text, so an empty label is never taken for a number.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::vector<std::string> SplitLabels(const std::string& host)
{
    std::vector<std::string> labels;
    for (size_t start = 0;;) {
        const size_t dot = host.find('.', start);
        // Empty labels are kept: "a..b" gives "a", "", "b" and "a." gives "a", "", which
        // IsHostLabel then refuses.
        labels.push_back(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return labels;
        start = dot + 1;
    }
}

bool IsHostLabel(const std::string& label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (unsigned char c : label) {
        if (!IsAsciiAlnum(c) && c != '-' && c != '_')
            return false;
    }
    return true;
}

// Numbers only: a dotted IPv4 address and nothing else.
bool IsIpv4(const std::vector<std::string>& labels)
{
    if (labels.size() != 4)
        return false;
    for (const std::string& label : labels) {
        // Every label is already all digits and the size check comes first, so std::stoi stays in
        // range; "256" fails, "010" reads as 10.
        if (label.size() > 3 || std::stoi(label) > 255)
            return false;
    }
    return true;
}

// A port number from 1 to 65535 in decimal digits.
bool ParsePort(const std::string& digits, int& port)
{
    // At most five digits before std::stoi, so it cannot overflow; "00080" gives 80, while "0" and
    // "65536" fail the range check.
    if (!IsDigits(digits) || digits.size() > 5)
        return false;
    port = std::stoi(digits);
    return port >= 1 && port <= 65535;
}

} // namespace

bool IsValidHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    const std::vector<std::string> labels = SplitLabels(host);
    // A host made only of digit labels must be a full IPv4 address: "1.2.3" is refused, not taken
    // as a name.
    if (std::all_of(labels.begin(), labels.end(), IsDigits))
        return IsIpv4(labels);
    return std::all_of(labels.begin(), labels.end(), IsHostLabel);
}

HostPort SplitHostPort(const std::string& address)
{
    const size_t colon = address.find(':');
    if (colon == std::string::npos)
        return {address, std::nullopt};
    return {address.substr(0, colon), address.substr(colon + 1)};
}

bool SplitServerAddress(const std::string& server, std::string& host, int& port)
{
    const HostPort parts = SplitHostPort(server);
    int number = 0;
    if (parts.port && !ParsePort(*parts.port, number))
        return false;
    // Without a port the length counts an added ":80": a 61-character host alone counts 64 and is
    // refused.
    const size_t withPort = parts.port ? server.size() : server.size() + 3; // ":80"
    if (!IsValidHostName(parts.host) || withPort > kMaxServerAddressLength)
        return false;
    // Host and port are written only after every check passed; port stays 0 when none is given.
    host = parts.host;
    port = number;
    return true;
}

bool IsValidServerAddress(const std::string& server)
{
    std::string host;
    int port = 0;
    return SplitServerAddress(server, host, port);
}

bool ParseHttpUrl(const std::string& url, HttpUrl& out)
{
    // Refused first, so no CR, LF or NUL can reach a request line built from the target.
    if (HasLineBreak(url))
        return false;
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    std::string scheme = url.substr(0, schemeEnd);
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        return false;
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = url.find_first_of("/?#", authorityStart);
    const HostPort authority = SplitHostPort(url.substr(authorityStart, authorityEnd - authorityStart));
    int port = 0;
    // User information never passes: "u:p@h" gives the port text "p@h", refused here, and "u@h"
    // keeps its '@' in the host, refused below.
    if (authority.port && !ParsePort(*authority.port, port))
        return false;
    if (!IsValidHostName(authority.host))
        return false;
    std::string target = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
    if (target.empty() || target[0] == '#')
        target = "/";
    else if (target[0] == '?')
        target = "/" + target;
    if (const auto hash = target.find('#'); hash != std::string::npos)
        target.erase(hash);
    out = HttpUrl{scheme, authority.host, port, target};
    return true;
}

std::string MaskPushAddress(const std::string& address)
{
    if (address.empty())
        return address;
    const auto scheme = address.find("://");
    const std::size_t authorityStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t authorityEnd = std::min(address.find_first_of("/?#", authorityStart), address.size());
    const std::string rest = address.substr(authorityEnd); // path, query, fragment
    // Without a scheme the text may be a bare stream key or user information: all of it goes.
    if (scheme == std::string::npos && rest.empty())
        return "***";
    std::string authority = address.substr(authorityStart, authorityEnd - authorityStart);
    // The last '@' ends the user information, so a password that holds '@' is hidden whole.
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = "***" + authority.substr(at);
    std::string masked = address.substr(0, authorityStart) + authority;
    if (rest.empty())
        return masked;
    if (rest[0] != '/')
        return masked + rest[0] + "***";
    // The key is the last segment that is not empty: "app/key/" hides "key/" too.
    const std::string path = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t keyEnd = path.find_last_not_of('/');
    const std::size_t keyStart = keyEnd == std::string::npos ? 0 : path.rfind('/', keyEnd);
    return masked + path.substr(0, keyStart + 1) + "***";
}

std::string MaskAddressesIn(const std::string& text)
{
    std::string masked;
    // The loop runs once past the last delimiter so the final word is handled; each delimiter is
    // copied back as it stood. Empty text gives empty text.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n'\"`<>()[]", start), text.size());
        const std::string word = text.substr(start, end - start);
        masked += word.find_first_of("/@") == std::string::npos ? word : MaskPushAddress(word);
        if (end < text.size())
            masked += text[end];
        start = end + 1;
    }
    return masked;
}

std::string MaskLiveCodePath(const std::string& path)
{
    if (path.compare(0, kLiveCodePath.size(), kLiveCodePath) != 0)
        return path;
    const size_t afterName = path.find_first_of("/?", kLiveCodePath.size());
    return afterName == std::string::npos ? path : path.substr(0, afterName + 1) + "***";
}

} // namespace net
