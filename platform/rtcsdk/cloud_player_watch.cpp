/*
 * Keeps the engine's guests in step with the cloud-player list. Start launches one thread running
 * Run, which calls Round once per period until Stop. Round fetches the App ID's players, parses
 * them with ParseCloudPlayerList and hands them to Apply. Apply adds and removes guests through
 * the engine and records the ones it added in joined_, so it removes only those.
 */
#include "platform/rtcsdk/cloud_player_watch.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"

namespace rtcsim {
namespace {

constexpr int kPlayerWidth = 640;
constexpr int kPlayerHeight = 360;

// Accepts only a whole decimal text naming a nonzero uid: "42" gives 42, while "42x", "", "0", a
// sign or a value beyond uid_type are refused.
bool ParseUid(const std::string& text, uid_type& uid)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, uid);
    return error == std::errc() && at == end && uid != 0;
}

std::string DeployText(const wchar_t* section, const wchar_t* key)
{
    return os::WideToUtf8(os::ReadDeployString(section, key));
}

// The list reply of the cloud-player endpoint for that App ID; throws on any failure.
std::string AskForPlayers(const std::string& appId)
{
    const http::Request request("http://" + DeployText(L"CloudPlayer", L"Host") + "/v1/projects/" +
                                net::PercentEncode(appId) + "/cloud-player/players");
    const http::Response response =
        request.send("GET", {}, {"Authorization: Basic " + DeployText(L"CloudPlayer", L"Credential")});
    // A status other than 200 throws, so Round skips the round.
    if (response.status != 200)
        throw http::RequestError("status " + std::to_string(response.status));
    return std::string(response.body.begin(), response.body.end());
}

} // namespace

std::vector<ListedCloudPlayer> ParseCloudPlayerList(const std::string& reply)
{
    std::vector<ListedCloudPlayer> players;
    // Without exceptions, text that is not JSON parses to a discarded value, which is not an
    // object, so the list comes back empty.
    const auto json = nlohmann::json::parse(reply, nullptr, false);
    if (!json.is_object() || !json.contains("players") || !json["players"].is_array())
        return players;
    for (const auto& entry : json["players"]) {
        if (!entry.is_object() || !entry.contains("channelName") || !entry["channelName"].is_string() ||
            !entry.contains("uid") || !entry["uid"].is_string())
            continue;
        ListedCloudPlayer player;
        player.channelName = entry["channelName"].get<std::string>();
        if (!player.channelName.empty() && ParseUid(entry["uid"].get<std::string>(), player.uid))
            players.push_back(player);
    }
    return players;
}

void CloudPlayerWatch::Start(int periodMs)
{
    if (periodMs <= 0) {
        Stop();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A running thread reads the new period at its next wait.
    periodMs_ = periodMs;
    if (thread_.joinable())
        return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void CloudPlayerWatch::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Stop may be called on the watch thread itself, which cannot join itself, so there it only
    // sets stop_.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void CloudPlayerWatch::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The mutex is released during the round so that Stop and Start are not held up by the
        // request; the wait's predicate ends it as soon as stop_ is set.
        lock.unlock();
        Round();
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stop_; });
    }
}

void CloudPlayerWatch::Round()
{
    const std::string appId = engine_.AppId();
    if (appId.empty())
        return;
    try {
        Apply(ParseCloudPlayerList(AskForPlayers(appId)));
    } catch (const std::exception&) {
        // The service is not there (yet); the next round asks again.
    }
}

void CloudPlayerWatch::Apply(const std::vector<ListedCloudPlayer>& players)
{
    const std::string channel = engine_.Channel();
    const uid_type own = engine_.OwnUid();
    // Example: in channel "c" with own uid 7, the list {c,7}, {c,9}, {d,5} wants only 9. With no
    // current channel nothing is wanted, and every guest the watch added leaves.
    std::set<uid_type> wanted;
    for (const ListedCloudPlayer& player : players) {
        if (!channel.empty() && player.channelName == channel && player.uid != own)
            wanted.insert(player.uid);
    }
    for (auto it = joined_.begin(); it != joined_.end();) {
        if (wanted.count(*it) == 0) {
            engine_.RemoveGuest(*it, agora::rtc::USER_OFFLINE_QUIT);
            it = joined_.erase(it);
        } else {
            ++it;
        }
    }
    const std::vector<uid_type> guests = engine_.Guests();
    for (uid_type uid : wanted) {
        // A uid that is already a guest but is not in joined_ was added elsewhere and is left
        // alone.
        if (joined_.count(uid) != 0 || std::find(guests.begin(), guests.end(), uid) != guests.end())
            continue;
        engine_.AddGuest(uid, kPlayerWidth, kPlayerHeight);
        joined_.insert(uid);
    }
}

} // namespace rtcsim
