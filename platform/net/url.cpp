#include "platform/net/url.h"

#include "platform/net/transport.h"

#include <cctype>

namespace net {
namespace {

// ASCII letters and digits only: <cctype> follows the process locale, and in a Latin-1 locale
// a byte such as 0xD6 counts as a letter.
bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsUnreserved(unsigned char c)
{
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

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

bool IsValidHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (unsigned char c : host) {
        if (!IsAsciiAlnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

bool ParseHttpUrl(const std::string& url, HttpUrl& out)
{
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
    const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    std::string host = authority;
    int port = 0;
    if (const auto colon = authority.find(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5)
            return false;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        }
        port = std::stoi(digits);
        if (port < 1 || port > 65535)
            return false;
    }
    if (!IsValidHostName(host))
        return false;
    std::string target = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
    if (target.empty() || target[0] == '#')
        target = "/";
    else if (target[0] == '?')
        target = "/" + target;
    if (const auto hash = target.find('#'); hash != std::string::npos)
        target.erase(hash);
    out = HttpUrl{scheme, host, port, target};
    return true;
}

} // namespace net
