/*
 * Implements the request side of the kit on top of net::Perform. http_header gathers the path,
 * query parameters, method and header entries. http_request::request checks them, builds one
 * net::HttpRequest from them and stores the reply's status, headers and body. get_body then reads
 * that stored body, so it answers for the last request call only, and each request call first
 * clears what the previous one left.
 */
#include "platform/net/acl.h"

#include "platform/net/charset.h"
#include "platform/net/transport.h"
#include "platform/net/url.h"

#include <strings.h>

namespace acl {

void http_header::set_url(const std::string& url)
{
    // find answers npos when there is no '?', and substr(0, npos) then takes the whole URL as the
    // path.
    const auto question = url.find('?');
    path_ = url.substr(0, question);
    // A path always keeps a leading slash: "a/b?x=1" becomes "/a/b", and an empty URL becomes "/".
    if (path_.empty() || path_[0] != '/')
        path_ = "/" + path_;
    if (question == std::string::npos)
        return;
    const std::string query = url.substr(question + 1);
    // The bound is <= so that the last pair, which ends at the string's end, is read too. Empty
    // pairs such as the one in "a=1&&b=2" are skipped, and a name with no '=' gets an empty value.
    for (size_t start = 0; start <= query.size();) {
        auto amp = query.find('&', start);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string pair = query.substr(start, amp - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            add_param(net::PercentDecode(pair.substr(0, equals)),
                      equals == std::string::npos ? std::string() : net::PercentDecode(pair.substr(equals + 1)));
        }
        start = amp + 1;
    }
}

// Duplicates are kept in order, so a repeated name goes out repeatedly.
void http_header::add_param(const std::string& name, const std::string& value) { params_.emplace_back(name, value); }

void http_header::add_entry(const std::string& name, const std::string& value, bool replace)
{
    // Names compare without regard to case. With replace, only the first matching entry is
    // changed; without it, a second entry of the same name is added.
    if (replace) {
        for (auto& entry : entries_) {
            if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) {
                entry.second = value;
                return;
            }
        }
    }
    entries_.emplace_back(name, value);
}

std::string http_header::request_target() const
{
    std::string target = path_;
    // The first parameter is joined with '?' and each later one with '&': params (a,1),(b,2) on
    // "/x" give "/x?a=1&b=2".
    char separator = '?';
    for (const auto& [name, value] : params_) {
        target += separator;
        target += net::PercentEncode(name) + '=' + net::PercentEncode(value);
        separator = '&';
    }
    return target;
}

http_request::http_request(const std::string& addr, int conn_timeout, int rw_timeout, bool unzip)
    : addr_(addr), connTimeout_(conn_timeout), rwTimeout_(rw_timeout), unzip_(unzip)
{
}

void http_request::set_timeout(int conn_timeout, int rw_timeout)
{
    connTimeout_ = conn_timeout;
    rwTimeout_ = rw_timeout;
}

bool http_request::request(const char* body, size_t length)
{
    // Clearing first means that a refusal below leaves status -1, no headers and no body, with
    // only the error set.
    status_ = -1;
    replyHeaders_.clear();
    replyBody_.clear();
    error_.clear();

    std::string host;
    int port = 0;
    // A longer address is refused rather than cut: a cut address names another host.
    if (!net::SplitServerAddress(addr_, host, port) || port == 0) {
        error_ = "bad server address";
        return false;
    }
    if (net::HasLineBreak(header_.path()) || net::HasLineBreak(header_.method())) {
        error_ = "line break in the request line";
        return false;
    }
    // Header entries are not checked here; net::Perform refuses a line break in any header line
    // itself and answers status -1.
    for (const auto& [name, value] : header_.params()) {
        if (net::HasLineBreak(name) || net::HasLineBreak(value)) {
            error_ = "line break in a query parameter";
            return false;
        }
    }

    net::HttpRequest request;
    request.url = "http://" + host + ":" + std::to_string(port) + header_.request_target();
    const bool hasBody = body != nullptr && length > 0;
    // A method that was set wins even with a body; an empty method picks POST only when there is a
    // body of at least one byte.
    request.method = header_.method().empty() ? (hasBody ? "POST" : "GET") : header_.method();
    if (hasBody)
        request.body.assign(body, length);
    for (const auto& [name, value] : header_.entries())
        request.headerLines.push_back(name + ": " + value);
    request.connectTimeoutMs = connTimeout_ * 1000L;
    request.ioTimeoutMs = rwTimeout_ * 1000L;
    // The total bound is the sum of both time-outs: with 5 and 10 seconds the exchange may take up
    // to 15000 ms.
    request.totalTimeoutMs = (connTimeout_ + rwTimeout_) * 1000L;
    request.acceptGzip = unzip_;

    net::HttpResponse response = net::Perform(request);
    status_ = response.status;
    error_ = std::move(response.error);
    replyHeaders_ = std::move(response.headers);
    replyBody_ = std::move(response.body);
    // Perform answers -1 on any failure, so true means an HTTP status came back, whatever its
    // value.
    return status_ > 0;
}

const char* http_request::header_value(const char* name) const
{
    for (const auto& [key, value] : replyHeaders_) {
        if (strcasecmp(key.c_str(), name) == 0)
            return value.c_str();
    }
    return nullptr;
}

bool http_request::get_body(json& out, const char* to_charset)
{
    // Any other target charset is refused before out is touched, so out keeps its earlier tree.
    if (to_charset && strcasecmp(to_charset, "UTF-8") != 0 && strcasecmp(to_charset, "utf8") != 0)
        return false;
    const char* contentType = header_value("Content-Type");
    std::string text = replyBody_;
    // With no Content-Type header, or no charset parameter in it, the charset is empty and the
    // bytes pass unchanged.
    if (to_charset)
        text = net::ConvertToUtf8(text, net::ParseContentType(contentType ? contentType : "").charset);
    return out.update(text);
}

} // namespace acl
