#pragma once
// URL building blocks: percent-encoding of path segments and query values, and the parts of
// an absolute http:// URL.
#include <string>

namespace net {

// RFC 3986: unreserved characters (ALPHA, DIGIT, '-', '.', '_', '~') stay, every other byte
// becomes %XX. An encoded value can neither add a path segment nor start a query.
std::string PercentEncode(const std::string& value);
std::string PercentDecode(const std::string& value); // '+' stays '+'

// A host name or IPv4 address as it may appear in a URL's authority: letters, digits, '.',
// '-' and '_', 1 to 253 characters.
bool IsValidHostName(const std::string& host);

struct HttpUrl {
    std::string scheme; // "http" or "https", lower case
    std::string host;
    int port = 0;       // 0 when the URL names none
    std::string target; // path and query, at least "/"
};

// Splits "http://host[:port][/path][?query]". False for another scheme, user information,
// a bad host or port, or a line break anywhere.
bool ParseHttpUrl(const std::string& url, HttpUrl& out);

} // namespace net
