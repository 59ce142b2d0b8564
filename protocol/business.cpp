#include "protocol/business.h"

#include "core/helpers.h"
#include "core/setting.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "protocol/server_call.h"

#include <algorithm>
#include <new>

namespace {
constexpr char kClientVersion[] = "1.08.1227";
} // namespace

bool business::create_http_client(std::unique_ptr<http_client_proxy>& client)
{
    // The code page never makes a ':' of another character, so the narrow text splits as the wide one.
    const net::HostPort server = net::SplitHostPort(os::WideToAnsi(CSetting::GetInstance().GetServer()));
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
