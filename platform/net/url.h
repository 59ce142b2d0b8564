#pragma once
// URL building blocks: percent-encoding of path segments and query values, the parts of an
// absolute http:// URL and of a server address, and what a log may show of an address or a
// request path (the masks: the one place that knows what in them signs someone in).
#include <cstddef>
#include <optional>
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

// "host" or "host:port" split at its first ':': the host before it and the port text after
// it, none without a ':'. The one reading of a server address's parts (and of a URL's
// authority); what the port text must hold is its reader's rule (SplitServerAddress and
// ParseHttpUrl want a port number).
struct HostPort {
    std::string host;
    std::optional<std::string> port;
};
HostPort SplitHostPort(const std::string& address);

// The longest "host:port" the server transport takes.
inline constexpr std::size_t kMaxServerAddressLength = 63;

// The one check of a server address "host" or "host:port" (UTF-8) as the settings keep it and
// the server transport takes it: a valid host, a port from 1 to 65535 (`port` is 0 when none
// is given), and "host:port" — with port 80 when none is given — at most
// kMaxServerAddressLength characters. False, with nothing stored, otherwise.
bool SplitServerAddress(const std::string& server, std::string& host, int& port);
// The same check where only the verdict counts.
bool IsValidServerAddress(const std::string& server);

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

// Free text (a library's message) as logs may show it: every word that may be an address or hold
// one (a '/' or an '@' in it) masked as MaskPushAddress does; words end at blanks, quotes and
// brackets, which are kept.
std::string MaskAddressesIn(const std::string& text);

// The folder of the live-code calls on the service's REST server.
inline const std::string kLiveCodePath = "/meeting/nologin/liveCode/";

// A request path as the log may show it: under the live-code folder, everything after the
// call's name (the live code, the query) becomes "***", since the code signs the director in.
// Any other path is returned as it is.
std::string MaskLiveCodePath(const std::string& path);

} // namespace net
