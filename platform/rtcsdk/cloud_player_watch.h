#pragma once
// Lets the RTC vendor's cloud players into a simulated channel. The loopback service stands in
// for the vendor's cloud: every period the watch asks its cloud-player list which players exist
// for the engine's App ID. A player that pulls into the engine's current channel joins as a
// guest with its uid (and a picture of its own, 640x360); a player that has gone leaves. A
// player whose uid is ours, or that of a guest the watch did not add, is left alone.
//
// deploy.ini:
//   [Simulator]   CloudPlayerPollMs=1000   the period; 0 or absent: cloud players never join
//   [CloudPlayer] Host, Credential         the endpoint asked and its Basic credential
//
// One thread of its own while started; Stop ends it (waiting for a question under way, which
// is bounded in time). Failures to ask are skipped silently: the next round asks again.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtcsdk/simulator.h"

namespace rtcsim {

struct ListedCloudPlayer {
    std::string channelName;
    uid_type uid = 0;
};

// The players of a cloud-player list reply (JSON text); entries without a channel or with a uid
// that is not a decimal uid are left out, and so is a reply that is not a list.
std::vector<ListedCloudPlayer> ParseCloudPlayerList(const std::string& reply);

class CloudPlayerWatch {
public:
    explicit CloudPlayerWatch(Simulator& engine) : engine_(engine) { }
    ~CloudPlayerWatch() { Stop(); }
    CloudPlayerWatch(const CloudPlayerWatch&) = delete;
    CloudPlayerWatch& operator=(const CloudPlayerWatch&) = delete;

    // Starts asking every periodMs (0: stops instead). Calling it again changes the period.
    void Start(int periodMs);
    void Stop();

private:
    void Run();
    void Round();
    void Apply(const std::vector<ListedCloudPlayer>& players);

    Simulator& engine_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int periodMs_ = 0;
    bool stop_ = false;
    std::set<uid_type> joined_; // the guests the watch added (its thread only)
};

} // namespace rtcsim
