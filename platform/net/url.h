#pragma once
// URL building blocks: percent-encoding of path segments and query values, and the parts of
// an absolute http:// URL.
#include <cstddef>
#include <string>

namespace net {

// RFC 3986: unreserved characters (ALPHA, DIGIT, '-', '.', '_', '~') stay, every other byte
// becomes %XX. An encoded value can neither add a path segment nor start a query.
std::string PercentEncode(const std::string& value);
std::string PercentDecode(const std::string& value); // '+' stays '+'

// A host as it may appear in a URL's authority: a dotted IPv4 address, or a name of at most
// 253 characters made of dot-separated labels of 1 to 63 letters, digits, '-' and '_' that
// neither start nor end with '-'.
bool IsValidHostName(const std::string& host);

// The longest "host:port" the server transport takes.
inline constexpr std::size_t kMaxServerAddressLength = 63;

// The one check of a server address "host" or "host:port" as the settings keep it and the
// server transport takes it: a valid host, a port from 1 to 65535 (`port` is 0 when none is
// given), and "host:port" — with port 80 when none is given — at most kMaxServerAddressLength
// characters. False, with nothing stored, otherwise.
bool SplitServerAddress(const std::string& server, std::string& host, int& port);

struct HttpUrl {
    std::string scheme; // "http" or "https", lower case
    std::string host;
    int port = 0;       // 0 when the URL names none
    std::string target; // path and query, at least "/"
};

// Splits "http://host[:port][/path][?query]". False for another scheme, user information,
// a bad host or port, or a line break anywhere.
bool ParseHttpUrl(const std::string& url, HttpUrl& out);

// A push or play address as logs may show it: its user information ("user:password@"), its last
// path segment that is not empty (the stream key, also when a '/' follows it) and its query
// replaced by "***":
// "rtmp://u:p@h:1935/app/key?auth=x" gives "rtmp://***@h:1935/app/***". Text without "://" is
// read the same way from its start ("h/app/key" gives "h/app/***"); without a '/' either, all
// of it becomes "***".
std::string MaskPushAddress(const std::string& address);

} // namespace net
