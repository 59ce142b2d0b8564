#include "platform/net/transport.h"

#include "platform/net/charset.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <strings.h>

namespace net {
namespace {

void GlobalInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body goes: the response, up to the request's cap.
struct BodySink {
    HttpResponse& response;
    std::size_t maxBytes;
    bool overflowed = false;
};

// libcurl hands over inflated bytes a chunk at a time; a chunk that would pass the cap ends
// the transfer (returning less than given), so the cap bounds the memory, not only the result.
size_t AppendBody(char* data, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<BodySink*>(userData);
    const size_t n = size * count;
    if (n > sink->maxBytes - sink->response.body.size()) {
        sink->overflowed = true;
        return 0;
    }
    sink->response.body.append(data, n);
    return n;
}

std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Collects the header lines of the final reply: a new status line (after 100 Continue or a
// reply curl reads past) starts the list again.
size_t CollectHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* response = static_cast<HttpResponse*>(userData);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        response->headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        response->headers.emplace_back(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
    }
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool AppendHeader(std::unique_ptr<curl_slist, SlistDeleter>& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

// Why the request may not go out (a line break would change the request it enters); empty
// when it may.
std::string RefusalOf(const HttpRequest& request)
{
    if (HasLineBreak(request.url) || HasLineBreak(request.method))
        return "request refused: line break in the URL or method";
    for (const auto& line : request.headerLines) {
        if (HasLineBreak(line))
            return "request refused: line break in a header";
    }
    return {};
}

// The request's header lines, without an "Expect: 100-continue" round trip for larger bodies.
bool HeaderList(const HttpRequest& request, std::unique_ptr<curl_slist, SlistDeleter>& list)
{
    bool ok = AppendHeader(list, "Expect:");
    for (const auto& line : request.headerLines)
        ok = ok && AppendHeader(list, line);
    return ok;
}

// Where the request goes and for how long: exactly the URL's host (no proxy from the
// environment, no redirects), within the request's time-outs.
void SetTarget(CURL* h, const HttpRequest& request)
{
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    // libcurl measures stalls in whole seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (request.ioTimeoutMs + 999) / 1000);
    if (request.acceptGzip)
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    if (request.ipv4Only)
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
}

void SetMethodAndBody(CURL* h, const HttpRequest& request)
{
    if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (request.method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty() || request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
}

constexpr char kCancelled[] = "cancelled";
constexpr int kCancelPollMs = 50;

bool IsCancelled(const HttpRequest& request) { return request.cancel != nullptr && request.cancel->load(); }

// curl_easy_perform, except that the flag is read at least every kCancelPollMs: a cancelled
// exchange ends at once, also while the peer is silent (libcurl's own progress calls are up to a
// second apart then).
CURLcode PerformCancellable(CURL* h, const std::atomic<bool>& cancel)
{
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    int running = 1;
    while (!cancel.load() && curl_multi_perform(multi.get(), &running) == CURLM_OK && running > 0)
        curl_multi_poll(multi.get(), nullptr, 0, kCancelPollMs, nullptr);
    // Unless libcurl finished the transfer, it was abandoned (or libcurl failed to go on).
    CURLcode result = cancel.load() ? CURLE_ABORTED_BY_CALLBACK : CURLE_FAILED_INIT;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    curl_multi_remove_handle(multi.get(), h);
    return result;
}

} // namespace

bool HasLineBreak(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string HttpResponse::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

std::string HttpResponse::Utf8Body() const
{
    return ConvertToUtf8(body, ParseContentType(Header("Content-Type")).charset);
}

HttpResponse Perform(const HttpRequest& request)
{
    HttpResponse response;
    response.error = IsCancelled(request) ? kCancelled : RefusalOf(request);
    if (!response.error.empty())
        return response;

    GlobalInitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (!curl) {
        response.error = "cannot create a transfer";
        return response;
    }
    if (!HeaderList(request, headers)) {
        response.error = "cannot build the header list";
        return response;
    }
    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    SetTarget(h, request);
    SetMethodAndBody(h, request);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    BodySink sink{response, request.maxBodyBytes};
    // A declared length above the cap is refused before the body comes.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);

    const CURLcode result = request.cancel ? PerformCancellable(h, *request.cancel) : curl_easy_perform(h);
    if (result != CURLE_OK) {
        if (result == CURLE_ABORTED_BY_CALLBACK)
            response.error = kCancelled;
        else if (sink.overflowed || result == CURLE_FILESIZE_EXCEEDED)
            response.error = "reply body larger than " + std::to_string(request.maxBodyBytes) + " bytes";
        else
            response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
        response.status = -1;
        response.headers.clear();
        response.body.clear();
        return response;
    }
    long status = -1;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = status > 0 ? static_cast<int>(status) : -1;
    return response;
}

} // namespace net
