/*
 * Implements HttpBaseAPI. The setters check and store the port, time-out, user agent and extra
 * header lines. get and post both go through send, which builds one net::HttpRequest from these
 * settings and keeps the reply's status and UTF-8 body for last_status and last_body.
 */
#include "platform/net/http_base_api.h"

#include "platform/net/transport.h"
#include "platform/net/url.h"

bool HttpBaseAPI::set_port(unsigned port)
{
    if (port == 0 || port > 65535)
        return false;
    port_ = port;
    return true;
}

bool HttpBaseAPI::set_timeout(int seconds)
{
    if (seconds < 1)
        return false;
    timeoutSeconds_ = seconds;
    return true;
}

bool HttpBaseAPI::set_user_agent(const std::string& userAgent)
{
    if (net::HasLineBreak(userAgent))
        return false;
    userAgent_ = userAgent;
    return true;
}

bool HttpBaseAPI::add_header(const std::string& name, const std::string& value)
{
    // A colon in the name would move the split between name and value in the header line.
    if (name.empty() || name.find(':') != std::string::npos || net::HasLineBreak(name) || net::HasLineBreak(value))
        return false;
    // Headers accumulate across calls and go with every later request; none can be removed.
    headerLines_.push_back(name + ": " + value);
    return true;
}

bool HttpBaseAPI::get(const std::string& url) { return send("GET", url, {}); }

bool HttpBaseAPI::post(const std::string& url, const std::string& body) { return send("POST", url, body); }

bool HttpBaseAPI::send(const std::string& method, const std::string& url, const std::string& body)
{
    // Cleared first, so a URL that fails to parse leaves -1 and an empty body.
    lastStatus_ = -1;
    lastBody_.clear();
    net::HttpUrl parsed;
    if (!net::ParseHttpUrl(url, parsed))
        return false;
    // The scheme is kept as parsed; only the port falls back to port_.
    const int port = parsed.port != 0 ? parsed.port : static_cast<int>(port_);

    net::HttpRequest request;
    request.method = method;
    request.url = parsed.scheme + "://" + parsed.host + ":" + std::to_string(port) + parsed.target;
    request.body = body;
    request.headerLines = headerLines_;
    if (!userAgent_.empty())
        request.headerLines.push_back("User-Agent: " + userAgent_);
    request.connectTimeoutMs = timeoutSeconds_ * 1000L;
    request.ioTimeoutMs = timeoutSeconds_ * 1000L;
    // Connect and read each get the full time-out, so the total is twice it: 10 seconds give 20000
    // ms.
    request.totalTimeoutMs = 2L * timeoutSeconds_ * 1000L;

    const net::HttpResponse response = net::Perform(request);
    lastStatus_ = response.status;
    // The body is kept for any status, so a 404 reply's body can still be read even though false
    // is answered.
    lastBody_ = response.Utf8Body();
    return response.status >= 200 && response.status < 300;
}
