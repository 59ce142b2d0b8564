#pragma once
// The request wrapper of the server client: one request to the service's REST server, with the
// kit's request object built for "host:port", 2-second time-outs and gzip replies accepted.
// Requests carry no body; reply bodies are read as UTF-8.
#include "platform/net/acl.h"

#include <memory>
#include <string>

class http_client_proxy {
public:
    http_client_proxy(const std::string& host, int port);
    virtual ~http_client_proxy();

    // The path, with an optional query part that the kit splits into parameters.
    void set_url(const std::string& path);
    void set_content_type(const std::string& type);
    void add_param(const std::string& name, const std::string& value);
    void add_header(const std::string& name, const std::string& value, bool replace);
    void set_method(const std::string& method);

    // Sends the request and reads the reply head; true when that worked.
    bool request();
    // The reply status; -1 when there is no reply.
    int http_status() const;
    // The reply body as a JSON tree, read only when the reply's media subtype is exactly
    // "json"; false otherwise or when the body is no JSON.
    bool get_json(acl::json& out);

private:
    std::unique_ptr<acl::http_request> request_;
    std::string body_;              // always empty: requests go out without a body
    std::string charset_ = "UTF-8"; // the charset the program wants reply bodies in
};
