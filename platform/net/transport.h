#pragma once
// The one HTTP transport of the program, over libcurl. Every higher layer (the request object
// and JSON reader of the server client, HttpBaseAPI, the header-only client, the storage
// client) sends through Perform, so time-outs, proxy handling and header checks live here once.
//
// Rules kept by Perform:
// - plain http:// (and https://) only, no redirects followed, no proxy taken from the
//   environment: a request goes exactly to the host its URL names;
// - a URL or header line holding CR, LF or NUL is refused before anything is sent;
// - 4xx and 5xx replies are statuses like any other; only a missing reply is status -1;
// - gzip-compressed replies are accepted and inflated when asked for;
// - a reply body longer than the request's maxBodyBytes (counted after inflating) ends the
//   exchange as it arrives: no reply (status -1), never more than the cap held in memory;
// - a request with a cancel flag is abandoned (no reply, error "cancelled") once the flag reads
//   true: before anything is sent, or within 50 ms while the exchange runs, also while it
//   waits for a peer that never answers.
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace net {

// Far above any reply of the service, the storage or the cloud-player API.
inline constexpr std::size_t kDefaultMaxBodyBytes = 16u << 20;

struct HttpRequest {
    std::string method = "GET";
    std::string url;                      // absolute URL
    std::vector<std::string> headerLines; // whole lines "Name: value"
    std::string body;                     // sent when not empty (or when the method is POST)
    long connectTimeoutMs = 2000;
    long ioTimeoutMs = 2000;    // the exchange is abandoned after this long without progress
    long totalTimeoutMs = 4000; // upper bound of the whole exchange; 0 for none
    bool acceptGzip = true;
    bool ipv4Only = false;
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes; // inflated bytes
    const std::atomic<bool>* cancel = nullptr;       // any thread may set it; outlives Perform
};

struct HttpResponse {
    int status = -1; // -1: no reply (refused, unreachable, timed out, unreadable head)
    std::vector<std::pair<std::string, std::string>> headers; // of the final reply, in order
    std::string body;                                         // bytes as received (inflated)
    std::string error;                                        // why there is no reply

    // The first header of that name (any letter case); empty when absent.
    std::string Header(const std::string& name) const;
    // The body converted to UTF-8 from the charset its Content-Type names.
    std::string Utf8Body() const;
};

HttpResponse Perform(const HttpRequest& request);

// True when the text holds CR, LF or NUL: such a value would change the request it enters.
bool HasLineBreak(const std::string& text);

} // namespace net
