#pragma once
// A small HTTP/1.1 client used in the manner of a header-only library: build a request from an
// absolute http:// URL, send a method with a body and whole header lines, get the status and
// the body. Every failure (bad URL, unsupported scheme, no connection, time-out) is raised as
// http::RequestError. Plain HTTP over IPv4 only; the exchange is bounded in time so that a
// dead host cannot hold the caller.
#include "platform/net/transport.h"
#include "platform/net/url.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace http {

class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Response {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<unsigned char> body; // UTF-8 (converted from the charset the reply names)
};

class Request {
public:
    explicit Request(const std::string& url)
    {
        net::HttpUrl parsed;
        if (!net::ParseHttpUrl(url, parsed))
            throw RequestError("Invalid URL: " + url.substr(0, url.find('?')));
        if (parsed.scheme != "http")
            throw RequestError("Only HTTP scheme is supported");
        url_ = "http://" + parsed.host + ":" + std::to_string(parsed.port ? parsed.port : 80) + parsed.target;
    }

    Response send(const std::string& method, const std::string& body, const std::vector<std::string>& headerLines,
                  long timeoutMs = kDefaultTimeoutMs) const
    {
        net::HttpRequest request;
        request.method = method;
        request.url = url_;
        request.body = body;
        request.headerLines = headerLines;
        request.connectTimeoutMs = kConnectTimeoutMs;
        request.ioTimeoutMs = timeoutMs;
        request.totalTimeoutMs = kConnectTimeoutMs + timeoutMs;
        request.acceptGzip = false;
        request.ipv4Only = true;
        net::HttpResponse reply = net::Perform(request);
        if (reply.status < 0)
            throw RequestError("Failed to send request: " + reply.error);
        Response response;
        response.status = reply.status;
        const std::string text = reply.Utf8Body();
        response.body.assign(text.begin(), text.end());
        response.headers = std::move(reply.headers);
        return response;
    }

    static constexpr long kConnectTimeoutMs = 2000;
    static constexpr long kDefaultTimeoutMs = 5000;

private:
    std::string url_;
};

} // namespace http
