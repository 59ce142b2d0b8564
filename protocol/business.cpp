#include "protocol/business.h"

#include "core/helpers.h"
#include "platform/net/url.h"

#include <new>

namespace {
constexpr char kClientVersion[] = "1.08.1227";
} // namespace

bool business::create_http_client(std::unique_ptr<http_client_proxy>& client)
{
    // The setting as every other use reads it: "host:8080?" is no server, rather than port 8080
    // for the calls while the reports built on it ask the path "/?/…".
    const std::optional<std::string> server = NarrowServer("server call");
    std::string host;
    int port = 0;
    if (!server || !net::SplitServerAddress(*server, host, port))
        return false;
    client.reset(new (std::nothrow) http_client_proxy(host, port != 0 ? port : 80));
    return client != nullptr;
}

std::string business::get_user_agent()
{
    return std::string("live/") + kClientVersion + "/990/winos/" + GetOsName() + "/acl";
}
