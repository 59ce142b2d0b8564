#include "protocol/business.h"

#include "core/helpers.h"
#include "platform/net/url.h"
#include "protocol/server_call.h"

#include <algorithm>
#include <new>

namespace {
constexpr char kClientVersion[] = "1.08.1227";
} // namespace

bool business::create_http_client(std::unique_ptr<http_client_proxy>& client)
{
    // Whole or not at all: with a '?' in place of a character a port such as "8080?" would still
    // read as 8080 and the call go out. The code page never makes a ':' of another character.
    const std::optional<std::string> narrow = NarrowServer("server call");
    if (!narrow)
        return false;
    const net::HostPort server = net::SplitHostPort(*narrow);
    const long long port = server.port ? protocol::LeadingDecimal(*server.port) : 80;
    // Out of range stays out of range (the kit refuses it) instead of wrapping into a valid port.
    const int narrowPort = static_cast<int>(std::clamp(port, -1LL, 65536LL));
    client.reset(new (std::nothrow) http_client_proxy(server.host, narrowPort));
    return client != nullptr;
}

std::string business::get_user_agent()
{
    return std::string("live/") + kClientVersion + "/990/winos/" + GetOsName() + "/acl";
}
