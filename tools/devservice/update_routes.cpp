/*
 * Serves one update release per running service. AddUpdateRoutes makes a fresh UpdateState,
 * records it for the service in a global map and hands it to the list and file routes.
 * SetUpdateRelease finds that state through StateOf, signs the list built by ListJson and replaces
 * the stored files. The routes and SetUpdateRelease all hold the state's mutex, so each request
 * sees one release whole. Until a release is set, every list or file request gets 404.
 */
#include "tools/devservice/update_routes.h"

#include "tools/devservice/dev_service.h"
#include "tools/devservice/route_groups.h"

#include "platform/net/url.h"
#include "platform/updater/update_list.h"
#include "platform/updater/update_signing.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace devservice {
namespace {

const char kListPath[] = "/meeting/nologin/upgrade/file/list";
const char kFilesPrefix[] = "/upgrade/files/";

// hasRelease tells "no release yet" apart from a release with no files; envelope is the signed
// list text, served as is.
struct UpdateState {
    std::mutex mutex;
    bool hasRelease = false;
    std::string envelope;
    std::map<std::string, std::string> files; // by name
};

// One state per running service; Start installs the routes and with them a fresh state.
std::mutex g_statesMutex;
// Keyed by service address; each AddUpdateRoutes call overwrites the entry for its service.
std::map<const DevService*, std::shared_ptr<UpdateState>> g_states;

// Creates a state when none is recorded; a state created here before AddUpdateRoutes runs is
// replaced there and never served, hence the call after Start.
std::shared_ptr<UpdateState> StateOf(const DevService& service)
{
    std::lock_guard<std::mutex> lock(g_statesMutex);
    auto& state = g_states[&service];
    if (!state)
        state = std::make_shared<UpdateState>();
    return state;
}

std::string ListJson(const UpdateRelease& release)
{
    nlohmann::ordered_json list;
    list["app"] = release.app;
    list["version"] = release.version;
    list["forced"] = release.forced;
    list["files"] = nlohmann::ordered_json::array();
    for (const UpdateReleaseFile& file : release.files) {
        nlohmann::ordered_json item;
        item["name"] = file.name;
        // The URL percent-encodes the name, while the files map is keyed by the raw name.
        item["url"] = kFilesPrefix + net::PercentEncode(file.name);
        item["size"] = file.content.size();
        // When listedSha256 is set it replaces the computed digest; size is always the real byte
        // count.
        item["sha256"] = file.listedSha256.empty() ? updater::Sha256Hex(file.content) : file.listedSha256;
        if (!file.mode.empty())
            item["mode"] = file.mode;
        list["files"].push_back(item);
    }
    return list.dump(2);
}

} // namespace

void AddUpdateRoutes(DevService& service)
{
    std::shared_ptr<UpdateState> state = std::make_shared<UpdateState>();
    {
        std::lock_guard<std::mutex> lock(g_statesMutex);
        g_states[&service] = state;
    }
    // The routes capture the shared state, so it stays alive as long as they do.
    service.Get(kListPath, [state](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->hasRelease) {
            ReplyJson(response, 404, R"({"error":"no update"})");
            return;
        }
        ReplyJson(response, 200, state->envelope);
    });
    service.Get(std::string(kFilesPrefix) + "(.+)",
                [state](const httplib::Request& request, httplib::Response& response) {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    const auto it = state->files.find(request.matches[1].str());
                    if (it == state->files.end()) {
                        ReplyJson(response, 404, R"({"error":"no such file"})");
                        return;
                    }
                    response.set_content(it->second, "application/octet-stream");
                });
}

void SetUpdateRelease(DevService& service, const UpdateRelease& release)
{
    const std::shared_ptr<UpdateState> state = StateOf(service);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->hasRelease = true;
    // The list is signed with the release's own key, and the previous release's files are dropped
    // before the new ones are stored.
    state->envelope = updater::SignUpdateList(ListJson(release), release.signingKey);
    state->files.clear();
    for (const UpdateReleaseFile& file : release.files)
        state->files[file.name] = file.content;
}

} // namespace devservice
