// The RTC vendor's cloud-player API: create, list and delete players of a project, each call
// with the HTTP Basic credential the service was given.
#include "tools/devservice/dev_service.h"
#include "tools/devservice/route_groups.h"

#include <nlohmann/json.hpp>

namespace devservice {
namespace {

using Json = nlohmann::ordered_json;

// An empty configured credential refuses every call; otherwise the Authorization header must equal
// Basic, a space and the credential exactly, with no case folding.
bool Authorized(const DevService& service, const httplib::Request& request)
{
    const std::string& credential = service.options().cloudPlayerCredential;
    return !credential.empty() && request.get_header_value("Authorization") == "Basic " + credential;
}

// Runs the answer only for an authorized request; others get 401.
DevService::Handler Guarded(DevService& service,
                            std::function<void(const httplib::Request&, httplib::Response&)> answer)
{
    // The service is captured by reference, so it must outlive the server that runs this handler.
    return [&service, answer = std::move(answer)](const httplib::Request& request, httplib::Response& response) {
        if (!Authorized(service, request))
            return ReplyJson(response, 401, R"({"message":"Invalid authentication credentials"})");
        answer(request, response);
    };
}

bool IsValidCreateBody(const Json& body)
{
    // A body that failed to parse is a discarded value, not an object, so it is rejected here too.
    if (!body.is_object() || !body.contains("player") || !body["player"].is_object())
        return false;
    const Json& player = body["player"];
    // Only these three fields are required, each as a string; name and any others are optional and
    // stay in the stored body.
    for (const char* name : {"streamUrl", "channelName", "uid"}) {
        if (!player.contains(name) || !player[name].is_string())
            return false;
    }
    return true;
}

// A player as the list shows it: its id and what it was created with (the channel it pulls
// into, its uid and its stream), so that the simulated engine can let it join.
Json ListEntry(const CloudPlayer& player)
{
    // The stored body passed IsValidCreateBody when the player was created, so it parses and has a
    // player object.
    const Json created = Json::parse(player.body, nullptr, false)["player"];
    Json entry{{"id", player.id}, {"status", "running"}};
    for (const char* name : {"channelName", "uid", "streamUrl"})
        entry[name] = created[name];
    return entry;
}

} // namespace

void AddCloudPlayerRoutes(DevService& service)
{
    // Capture group 1 is the project id; create and delete are served under /cn, listing without
    // it.
    const std::string players = "/v1/projects/([^/]+)/cloud-player/players";
    service.Post(
        "/cn" + players, Guarded(service, [&service](const httplib::Request& request, httplib::Response& response) {
            const Json body = Json::parse(request.body, nullptr, false);
            if (!IsValidCreateBody(body))
                return ReplyJson(response, 400, R"({"message":"invalid player"})");
            // The raw request body is kept so the list can later report what the player was
            // created with.
            CloudPlayer player{request.matches[1], {}, request.body};
            {
                std::lock_guard<std::mutex> lock(service.stateMutex());
                // Id generation and the append share one lock, so concurrent creates never get the
                // same id or lose an entry.
                player.id = service.NewPlayerId();
                service.players().push_back(player);
            }
            Json reply;
            // A missing name echoes back as an empty string.
            reply["player"] = {{"id", player.id}, {"name", body["player"].value("name", "")}, {"status", "running"}};
            ReplyJson(response, 200, reply.dump());
        }));
    service.Get(players, Guarded(service, [&service](const httplib::Request& request, httplib::Response& response) {
                    Json list = Json::array();
                    {
                        std::lock_guard<std::mutex> lock(service.stateMutex());
                        for (const auto& player : service.players()) {
                            if (player.appId == request.matches[1].str())
                                list.push_back(ListEntry(player));
                        }
                    }
                    Json reply;
                    reply["totalSize"] = list.size();
                    reply["players"] = list;
                    ReplyJson(response, 200, reply.dump());
                }));
    service.Delete("/cn" + players + "/([^/]+)",
                   Guarded(service, [&service](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard<std::mutex> lock(service.stateMutex());
                       auto& all = service.players();
                       for (auto it = all.begin(); it != all.end(); ++it) {
                           // Both the project and the player id, capture group 2, must match; a
                           // player of another project gets 404.
                           if (it->appId == request.matches[1].str() && it->id == request.matches[2].str()) {
                               all.erase(it);
                               return ReplyJson(response, 200, "{}");
                           }
                       }
                       ReplyJson(response, 404, R"({"message":"player not found"})");
                   }));
}

} // namespace devservice
