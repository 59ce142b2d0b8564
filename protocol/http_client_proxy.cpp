/*
 * Wraps one acl::http_request to a "host:port" server. The setters write into that request's
 * header, and they must all be called before request(); http_status and get_json read the reply
 * afterwards. request() logs a failure with the path passed through net::MaskLiveCodePath.
 * get_json reads the body only when the reply's Content-Type subtype is json.
 */
#include "protocol/http_client_proxy.h"

#include "core/log.h"
#include "platform/net/charset.h"
#include "platform/net/url.h"

namespace {
constexpr int kInitialTimeoutSeconds = 60;
constexpr int kTimeoutSeconds = 2;
} // namespace

http_client_proxy::http_client_proxy(const std::string& host, int port)
    : request_(std::make_unique<acl::http_request>(host + ":" + std::to_string(port), kInitialTimeoutSeconds,
                                                   kInitialTimeoutSeconds, true))
{
    // The constructor passes kInitialTimeoutSeconds twice; this call then sets both time-outs to
    // kTimeoutSeconds, so requests run with 2-second limits.
    request_->set_timeout(kTimeoutSeconds, kTimeoutSeconds);
}

http_client_proxy::~http_client_proxy() = default;

void http_client_proxy::set_url(const std::string& path) { request_->request_header().set_url(path); }

void http_client_proxy::set_content_type(const std::string& type) { request_->request_header().set_content_type(type); }

void http_client_proxy::add_param(const std::string& name, const std::string& value)
{
    request_->request_header().add_param(name, value);
}

void http_client_proxy::add_header(const std::string& name, const std::string& value, bool replace)
{
    request_->request_header().add_entry(name, value, replace);
}

void http_client_proxy::set_method(const std::string& method) { request_->request_header().set_method(method); }

bool http_client_proxy::request()
{
    // body_ is never filled, so this always passes nullptr and size 0, and the request carries no
    // body.
    const bool ok = request_->request(body_.empty() ? nullptr : body_.data(), body_.size());
    if (!ok)
        WRITE_LOG(LOG_WARN, "request to %s failed: %s",
                  net::MaskLiveCodePath(request_->request_header().path()).c_str(), request_->last_error().c_str());
    return ok;
}

int http_client_proxy::http_status() const { return request_->http_status(); }

bool http_client_proxy::get_json(acl::json& out)
{
    const char* contentType = request_->header_value("Content-Type");
    if (!contentType || !*contentType)
        return false;
    const net::ContentType parsed = net::ParseContentType(contentType);
    // Only the exact subtype "json" is read; a missing or other subtype returns false and leaves
    // out untouched.
    if (parsed.subtype.empty() || parsed.subtype != "json")
        return false;
    // charset_ (UTF-8) is handed to the kit as the charset in which the body is read into out.
    return request_->get_body(out, charset_.c_str());
}
