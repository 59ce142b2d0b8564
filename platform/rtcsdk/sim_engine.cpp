/*
 * Implements the engine interface as a simulator. Each API call checks and updates its state under
 * state_ and answers by posting a task to the event queue; the task runs later on the engine's
 * threads and calls the handler. A render thread sends frames of the guests in the channel to the
 * frame observer, and statistics to the handler, either on its own timers or when asked for a
 * number of rounds. An epoch counter is raised on each join and leave, so a queued task can see
 * that its session has ended and drop itself. Scenario values from the deploy settings set up
 * guests and delays at initialize; the simulator methods add guests, inject failures and read back
 * state.
 */
#include "platform/rtcsdk/sim_engine.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>

#include "platform/os/codepage.h"
#include "platform/os/deploy.h"

namespace rtcsim {
namespace detail {

using namespace agora::rtc;

namespace {

// Integer division gives 66 ms, so automatic frame rounds run about 15 times a second.
constexpr int kFramePeriodMs = 1000 / 15;
// Counted in bytes by strlen: a 64-byte name is accepted, a 65-byte name is rejected.
constexpr std::size_t kMaxChannelNameLength = 64;

// Engines whose threads may still run. Stopped at process exit: the hook is registered when
// the first engine is made, so it runs before the static objects made earlier are destroyed
// (the event handler of the application among them).
struct LiveEngines {
    // Guards the set. The constructor adds an engine and release removes it before stopping its
    // threads, so the exit hook never reaches a deleted engine.
    std::mutex mutex;
    std::set<SimulatedEngine*> engines;
};

LiveEngines& Live()
{
    static auto* live = new LiveEngines; // outlives every static destructor
    return *live;
}

// Runs once from the atexit hook. It holds the set's lock so no engine can leave the set during
// the loop. It only stops threads and frees no engine.
void StopAllEngines()
{
    LiveEngines& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (SimulatedEngine* engine : live.engines)
        engine->StopThreads();
}

// Overwrites a text after the callback that saw it has returned: a receiver that kept the
// pointer instead of copying sees garbage, not the old text.
void Scrub(std::string& text) { std::fill(text.begin(), text.end(), '\x7f'); }

// Addresses reach the engine in the thread's ANSI code page (936); the push and the background
// fetch take them in UTF-8. Nothing for a text that is not of the code page.
std::optional<std::string> AddressInUtf8(const std::string& address) { return os::PathAnsiToUtf8(address); }

bool IsPushAddress(const std::string& url)
{
    static const std::string scheme = "rtmp://";
    if (url.compare(0, scheme.size(), scheme) != 0 || !AddressInUtf8(url))
        return false;
    // Bytes are read as unsigned, so bytes of 0x80 and above (non-ASCII text) pass; only bytes up
    // to space and DEL reject the address.
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7f)
            return false;
    }
    const std::size_t slash = url.find('/', scheme.size());
    return slash != std::string::npos && slash > scheme.size() && slash + 1 < url.size();
}

// A user array is required only when userCount is nonzero, so a count of 0 with a null array is a
// valid layout.
bool IsValidLayout(const LiveTranscoding& layout)
{
    return layout.width > 0 && layout.height > 0 && (layout.userCount == 0 || layout.transcodingUsers);
}

// Turns null into an empty string, so callers can store the result or test it with empty() without
// a null check.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Scenario values are read as ini values are: the whole text after '=' (a ';' in it is part of
// the value). A value that does not read is reported on stderr naming its key — never the
// value: deploy.ini is not logged — and the default is used.
void ReportScenarioError(const char* key, const std::string& what)
{
    // Only the key and the rule it broke are printed, in line with the rule above.
    std::fprintf(stderr, "rtc simulator: error: [Simulator] %s %s\n", key, what.c_str());
}

// The result is empty when the key is unset; ScenarioInt treats an empty text as absent and uses
// the default without a report.
std::string ScenarioText(const wchar_t* key) { return os::WideToUtf8(os::ReadDeployString(L"Simulator", key)); }

// Accepts only a text that is entirely decimal digits and lies from 0 to max; anything else is
// reported and the fallback is returned. Examples: "5x" fails the *end check, and "99999999999"
// fails through ERANGE or the max bound.
int ScenarioInt(const wchar_t* key, int fallback, int max)
{
    const std::string text = ScenarioText(key);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // Cleared first, so an ERANGE left behind by an earlier call is not taken as this call's
    // overflow.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading spaces and accepts a sign, so " 7" and "+7" would otherwise read as 7;
    // the isdigit test on the first byte rejects both.
    if (errno == 0 && end && *end == '\0' && value >= 0 && value <= max &&
        std::isdigit(static_cast<unsigned char>(text[0])))
        return static_cast<int>(value);
    ReportScenarioError(os::WideToUtf8(key).c_str(), "is not a whole number from 0 to " + std::to_string(max) +
                                                         "; the default " + std::to_string(fallback) + " is used");
    return fallback;
}

} // namespace

// shared_ holds what the engine has in common with the interface objects queryInterface creates.
// call_once registers the exit hook only at the first engine in the process.
SimulatedEngine::SimulatedEngine() : shared_(std::make_shared<EngineShared>())
{
    static std::once_flag hook;
    std::call_once(hook, [] { std::atexit(StopAllEngines); });
    LiveEngines& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.engines.insert(this);
}

SimulatedEngine::~SimulatedEngine() = default;

// The sync argument is ignored. The engine leaves the live set first, so the exit hook cannot stop
// it while it is being deleted. Its threads are then stopped because their tasks capture this.
// Nothing may touch the object after delete this.
void SimulatedEngine::release(bool)
{
    {
        LiveEngines& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.engines.erase(this);
    }
    StopThreads();
    shared_->parameters.WriteLog("release");
    delete this;
}

// events_ is started on every call. The render thread is started only when renderRunning_ is
// false, so a second initialize does not create a second render thread. renderStop_ is cleared so
// a thread started after a stop does not exit at once.
void SimulatedEngine::StartThreads()
{
    events_.Start();
    std::lock_guard<std::mutex> lock(renderMutex_);
    if (renderRunning_)
        return;
    renderRunning_ = true;
    renderStop_ = false;
    render_ = std::thread([this] { RenderLoop(); });
}

// Order: cloud players, then the event queue, then pushes, then the render thread. A second call
// finds renderRunning_ false and returns after the first three steps. Joining is skipped when the
// call comes from the render thread itself, because a thread cannot join itself. The final notify
// wakes RunOnRenderThread waiters, whose wait condition checks renderRunning_.
void SimulatedEngine::StopThreads()
{
    cloudPlayers_.Stop();
    events_.Stop(); // first: a publish answer still queued would start a push
    pushes_.JoinAll();
    {
        std::lock_guard<std::mutex> lock(renderMutex_);
        if (!renderRunning_)
            return;
        renderStop_ = true;
    }
    renderWake_.notify_all();
    if (render_.joinable() && render_.get_id() != std::this_thread::get_id())
        render_.join();
    std::lock_guard<std::mutex> lock(renderMutex_);
    renderRunning_ = false;
    renderDone_.notify_all();
}

// Every handler callback in this file goes through this one wrapper around handler_.
void SimulatedEngine::Emit(const std::function<void(Handler*)>& call) { handler_.Call(call); }

// Milliseconds since joinedAt_, which joinChannel sets. All callers hold state_, and the value is
// narrowed to int.
int SimulatedEngine::ElapsedMs() const
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - joinedAt_).count());
}

// True only while the engine is joined in the session that the given epoch belongs to.
bool SimulatedEngine::SessionIs(std::uint64_t epoch)
{
    std::lock_guard<std::mutex> lock(state_);
    return joined_ && epoch_ == epoch;
}

// ---- IRtcEngine --------------------------------------------------------------------------

int SimulatedEngine::initialize(const RtcEngineContext& context)
{
    // Only the App ID is checked; the event handler may be null.
    if (!context.appId || !*context.appId)
        return -ERR_INVALID_ARGUMENT;
    // The scenario is read before the render thread starts, because RenderLoop reads autoFrames_
    // and statisticsIntervalMs_ when it begins.
    ReadScenario();
    StartThreads();
    // The handler is replaced after the threads start; the interface header states that this waits
    // for callbacks to the previous handler.
    handler_.Replace(context.eventHandler);
    {
        std::lock_guard<std::mutex> lock(state_);
        appId_ = context.appId;
        initialized_ = true;
        shared_->parameters.WriteLog("initialize");
    }
    // CloudPlayerPollMs defaults to 0 and may be at most one hour in milliseconds.
    cloudPlayers_.Start(ScenarioInt(L"CloudPlayerPollMs", 0, 3600000));
    return 0;
}

// Values are parsed without a lock, then stored under state_; the render settings are stored
// afterwards under renderMutex_, and the two locks are never held together. Guests are added to
// guests_, so on a second initialize a uid already present is reported as not new and left out.
void SimulatedEngine::ReadScenario()
{
    // 3600000 ms is one hour, the upper bound for every delay and interval read below.
    constexpr int kMaxMs = 3600000;
    const int guestDelay = ScenarioInt(L"GuestJoinDelayMs", 1000, kMaxMs);
    const int publishDelay = ScenarioInt(L"PublishDelayMs", 200, kMaxMs);
    const int statistics = ScenarioInt(L"StatisticsIntervalMs", 2000, kMaxMs);
    // A maximum of 1 makes AutoFrames a 0/1 switch; a value of "2" is reported and the default 1
    // is used.
    const bool autoFrames = ScenarioInt(L"AutoFrames", 1, 1) != 0;
    const bool pushStreams = ScenarioInt(L"PushStreams", 0, 1) != 0;
    std::istringstream guests(ScenarioText(L"Guests"));
    {
        std::lock_guard<std::mutex> lock(state_);
        guestJoinDelayMs_ = guestDelay;
        publishDelayMs_ = publishDelay;
        pushStreams_ = pushStreams;
        int index = 0;
        // Entries are separated by commas. Example: "7:640x360, 9:320x240" gives two guests. index
        // counts rejected entries too, so a report names the entry's position in the text.
        for (std::string item; std::getline(guests, item, ',');) {
            ++index;
            unsigned uid = 0;
            int width = 0;
            int height = 0;
            char tail = 0;
            // The trailing %c takes any non-space character after the size, which makes the count
            // 4. Example: "7:640x360p" returns 4 and is rejected, while "7:640x360 " returns 3 and
            // is accepted. A uid already in guests_ is rejected as well.
            if (std::sscanf(item.c_str(), " %u:%dx%d %c", &uid, &width, &height, &tail) != 3 || uid == 0 ||
                width <= 0 || height <= 0 || width > 4096 || height > 4096 || guests_.count(uid)) {
                // The other entries still join.
                ReportScenarioError("Guests", "entry " + std::to_string(index) +
                                                  " is not a new uid:WIDTHxHEIGHT (sizes 1 to 4096); it is left out");
                continue;
            }
            Guest guest;
            guest.width = width;
            guest.height = height;
            guest.joinDelayMs = guestDelay; // after our join
            guests_[uid] = guest;
        }
    }
    // The render thread reads these two values under renderMutex_, not state_.
    std::lock_guard<std::mutex> lock(renderMutex_);
    statisticsIntervalMs_ = statistics;
    autoFrames_ = autoFrames;
}

// Returns from the enclosing method. Callers take state_ first, so initialized_ is read under the
// lock.
#define REQUIRE_INITIALIZED()                                                                                          \
    do {                                                                                                               \
        if (!initialized_)                                                                                             \
            return -ERR_NOT_INITIALIZED;                                                                               \
    } while (0)

int SimulatedEngine::setChannelProfile(CHANNEL_PROFILE_TYPE profile)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    // Only the two named profiles are accepted; any other enum value is rejected without changing
    // profile_.
    if (profile != CHANNEL_PROFILE_COMMUNICATION && profile != CHANNEL_PROFILE_LIVE_BROADCASTING)
        return -ERR_INVALID_ARGUMENT;
    profile_ = profile;
    return 0;
}

int SimulatedEngine::setClientRole(CLIENT_ROLE_TYPE role)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    if (role != CLIENT_ROLE_BROADCASTER && role != CLIENT_ROLE_AUDIENCE)
        return -ERR_INVALID_ARGUMENT;
    role_ = role;
    return 0;
}

// The token and info arguments are ignored. A second join while joined is rejected. Raising epoch_
// makes tasks queued for an earlier session drop themselves. For uid 0, the next free value that
// is not a guest uid is chosen. Example: if nextOwnUid_ is 5 and guests 5 and 6 exist, uid 7 is
// used and nextOwnUid_ becomes 8.
int SimulatedEngine::joinChannel(const char*, const char* channelId, const char*, uid_type uid)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    if (!channelId || !*channelId || std::strlen(channelId) > kMaxChannelNameLength)
        return -ERR_INVALID_ARGUMENT;
    if (joined_)
        return -ERR_JOIN_CHANNEL_REJECTED;
    joined_ = true;
    connected_ = true;
    ++epoch_;
    channel_ = channelId;
    if (uid == 0) {
        while (guests_.count(nextOwnUid_))
            ++nextOwnUid_;
        uid = nextOwnUid_++;
    }
    ownUid_ = uid;
    joinedAt_ = Clock::now();
    shared_->parameters.WriteLog("joinChannel uid=%u", uid);

    // The first-local-frame event needs video enabled and the parameter "rtc.video.capture", which
    // defaults to true. The sizes and the flag are copied now, so later configuration calls do not
    // change an event already queued.
    const bool localFrame = videoEnabled_ && shared_->parameters.Flag("rtc.video.capture", true);
    const int width = encoder_.width;
    const int height = encoder_.height;
    const std::uint64_t epoch = epoch_;
    // The join event is dropped if a leave, which raises epoch_, happens before the task runs. The
    // channel copy is scrubbed once the handler has returned.
    Post([this, channel = channel_, uid, localFrame, width, height, epoch]() mutable {
        int elapsed = 0;
        {
            std::lock_guard<std::mutex> lock(state_);
            if (!joined_ || epoch_ != epoch)
                return;
            elapsed = ElapsedMs();
        }
        Emit([&](Handler* h) { h->onJoinChannelSuccess(channel.c_str(), uid, elapsed); });
        Scrub(channel);
        if (localFrame)
            Emit([&](Handler* h) { h->onFirstLocalVideoFrame(width, height, elapsed); });
    });
    // A guest marked leaving is skipped; its own queued task removes it.
    for (auto& [guestUid, guest] : guests_) {
        if (!guest.leaving)
            ScheduleGuestJoin(guestUid, guest);
    }
    return 0;
}

// Every task about one guest in one session is tagged with this same text key.
std::string SimulatedEngine::GuestStream(uid_type uid, std::uint64_t epoch)
{
    return "guest " + std::to_string(uid) + " " + std::to_string(epoch);
}

// The caller holds state_. inChannel is set at once, so RemoveGuest knows an event may be pending.
// announced is set before onUserJoined is sent. sending is set only after both join events, so
// RenderRound delivers no frame for the guest before them. After the callbacks the state is
// checked again, because a leave or removal may have happened while they ran.
void SimulatedEngine::ScheduleGuestJoin(uid_type uid, const Guest& guest)
{
    guests_[uid].inChannel = true;
    const std::uint64_t epoch = epoch_;
    Post(
        [this, uid, epoch] {
            int width = 0, height = 0, elapsed = 0;
            {
                std::lock_guard<std::mutex> lock(state_);
                auto it = guests_.find(uid);
                if (!joined_ || epoch_ != epoch || it == guests_.end() || it->second.leaving)
                    return;
                width = it->second.width;
                height = it->second.height;
                elapsed = ElapsedMs();
                it->second.announced = true;
            }
            Emit([&](Handler* h) { h->onUserJoined(uid, elapsed); });
            Emit([&](Handler* h) { h->onFirstRemoteVideoDecoded(uid, width, height, elapsed); });
            std::lock_guard<std::mutex> lock(state_);
            auto it = guests_.find(uid);
            if (joined_ && epoch_ == epoch && it != guests_.end() && !it->second.leaving)
                it->second.sending = true;
        },
        guest.joinDelayMs, GuestStream(uid, epoch));
}

// Returns 0 with no event when not joined. The duration is taken before joined_ is cleared.
// Publishes are dropped without onStreamUnpublished events, and pushes are stopped. Guests marked
// leaving are erased here, so their queued task finds nothing and sends no offline event. The
// other guests are reset so the next join announces them again.
int SimulatedEngine::leaveChannel()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    if (!joined_)
        return 0;
    RtcStats stats;
    stats.duration = static_cast<unsigned>(ElapsedMs() / 1000);
    stats.userCount = 1;
    joined_ = false;
    connected_ = false;
    ++epoch_;
    publishes_.clear();
    pushes_.StopAll();
    for (auto it = guests_.begin(); it != guests_.end();) {
        if (it->second.leaving) {
            it = guests_.erase(it);
            continue;
        }
        Guest& guest = it->second;
        guest.inChannel = guest.announced = guest.sending = guest.firstFrameShown = false;
        ++it;
    }
    shared_->parameters.WriteLog("leaveChannel");
    Post([this, stats] {
        WaitForFrameRound(); // no frame follows the leave event
        Emit([&](Handler* h) { h->onLeaveChannel(stats); });
    });
    return 0;
}

// *inter is nulled before any other check, so every failure after the pointer test leaves it null.
// interfaces_ holds a per-id switch set by SetInterfaceAvailable; an enabled id outside the three
// handled below is still not supported. Each success creates a new object that shares shared_.
int SimulatedEngine::queryInterface(INTERFACE_ID_TYPE iid, void** inter)
{
    if (!inter)
        return -ERR_INVALID_ARGUMENT;
    *inter = nullptr;
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    if (iid < 0 || static_cast<std::size_t>(iid) >= interfaces_.size() || !interfaces_[iid])
        return -ERR_NOT_SUPPORTED;
    switch (iid) {
    case AGORA_IID_AUDIO_DEVICE_MANAGER:
        *inter = NewAudioDeviceInterface(shared_);
        return 0;
    case AGORA_IID_RTC_ENGINE_PARAMETER:
        *inter = NewParameterInterface(shared_);
        return 0;
    case AGORA_IID_MEDIA_ENGINE:
        *inter = NewMediaInterface(shared_);
        return 0;
    default:
        return -ERR_NOT_SUPPORTED;
    }
}

int SimulatedEngine::enableVideo()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    videoEnabled_ = true;
    return 0;
}

int SimulatedEngine::disableVideo()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    videoEnabled_ = false;
    return 0;
}

int SimulatedEngine::setVideoEncoderConfiguration(const VideoEncoderConfiguration& config)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    // Only positive sizes and frame rates are accepted; joinChannel reads width and height for the
    // first local frame event.
    if (config.width <= 0 || config.height <= 0 || config.frameRate <= 0)
        return -ERR_INVALID_ARGUMENT;
    encoder_ = config;
    return 0;
}

int SimulatedEngine::startPreview()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    preview_ = true;
    return 0;
}

int SimulatedEngine::stopPreview()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    preview_ = false;
    return 0;
}

int SimulatedEngine::enableLastmileTest()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    lastmile_ = true;
    return 0;
}

int SimulatedEngine::disableLastmileTest()
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    lastmile_ = false;
    return 0;
}

// The caller holds state_. The codes returned here are positive and become the error of
// onStreamPublished. The checks run in order: a forced result (used once), then the address and
// transcoding, then a duplicate address, then the joined state. Example: a bad address while not
// joined gives ERR_INVALID_ARGUMENT, not ERR_NOT_IN_CHANNEL.
int SimulatedEngine::PublishAnswer(const std::string& url, bool transcoded)
{
    if (forcedPublish_) {
        const int forced = *forcedPublish_;
        forcedPublish_.reset();
        return forced;
    }
    if (!IsPushAddress(url) || (transcoded && !transcoding_))
        return ERR_INVALID_ARGUMENT;
    if (publishes_.count(url))
        return ERR_ALREADY_IN_USE;
    if (!joined_)
        return ERR_NOT_IN_CHANNEL;
    return 0;
}

// A refusal is returned negated from the call, and no event is sent. Otherwise the call returns 0,
// and its answer, success or failure, arrives only through onStreamPublished.
int SimulatedEngine::addPublishStreamUrl(const char* url, bool transcodingEnabled)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    shared_->parameters.RecordCall("addPublishStreamUrl");
    if (refusedPublish_) {
        const int refused = *refusedPublish_;
        refusedPublish_.reset();
        shared_->parameters.WriteLog("addPublishStreamUrl refused=%d", refused);
        return -refused;
    }
    std::string address = Text(url);
    const int answer = PublishAnswer(address, transcodingEnabled);
    // The id lets a queued answer recognise its own entry. Example: add A gets id 1, remove A,
    // then add A again gets id 2; the task for id 1 then finds id 2 and does not mark it
    // published.
    std::uint64_t id = 0;
    if (answer == 0) {
        id = nextPublishId_++;
        publishes_[address] = {id, false, transcodingEnabled};
    }
    shared_->parameters.WriteLog("addPublishStreamUrl answer=%d", answer);
    Post(
        [this, address, answer, id]() mutable {
            if (answer == 0) {
                std::lock_guard<std::mutex> lock(state_);
                auto it = publishes_.find(address);
                if (it != publishes_.end() && it->second.id == id) {
                    it->second.published = true;
                    // A push starts only when the PushStreams scenario is on and the stream was
                    // added with transcoding.
                    if (pushStreams_ && it->second.transcoded)
                        pushes_.Start(AddressInUtf8(address).value_or(std::string()));
                }
            }
            Emit([&](Handler* h) { h->onStreamPublished(address.c_str(), answer); });
            Scrub(address);
        },
        answer == 0 ? publishDelayMs_ : 0);
    return 0;
}

// An empty address is invalid. An address that is not published returns 0 and sends no event.
// Otherwise the push is stopped at once, and the unpublish event is queued.
int SimulatedEngine::removePublishStreamUrl(const char* url)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    std::string address = Text(url);
    if (address.empty())
        return -ERR_INVALID_ARGUMENT;
    if (publishes_.erase(address) == 0)
        return 0; // nothing published there: nothing to report
    pushes_.Stop(AddressInUtf8(address).value_or(std::string()));
    shared_->parameters.WriteLog("removePublishStreamUrl");
    Post([this, address]() mutable {
        Emit([&](Handler* h) { h->onStreamUnpublished(address.c_str()); });
        Scrub(address);
    });
    return 0;
}

// The call is recorded before validation, so rejected calls appear in the log too. The layout is
// deep-copied, and every pointer field in the kept copy is nulled, so it holds nothing the caller
// owns. The watermark is not copied. A background URL that does not convert makes the call fail,
// and the previous transcoding is kept.
int SimulatedEngine::setLiveTranscoding(const LiveTranscoding& layout)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    shared_->parameters.RecordCall("setLiveTranscoding");
    if (!IsValidLayout(layout))
        return -ERR_INVALID_ARGUMENT;
    TranscodingCopy copy;
    copy.layout = layout;
    // With userCount 0 this assigns an empty range, even when the pointer is null.
    copy.users.assign(layout.transcodingUsers, layout.transcodingUsers + layout.userCount);
    copy.extraInfo = Text(layout.transcodingExtraInfo);
    copy.metadata = Text(layout.metadata);
    if (layout.backgroundImage) {
        const std::optional<std::string> url = AddressInUtf8(Text(layout.backgroundImage->url));
        if (!url)
            return -ERR_INVALID_ARGUMENT;
        copy.hasBackground = true;
        copy.background = *layout.backgroundImage;
        copy.backgroundUrl = *url;
        copy.background.url = nullptr;
    }
    copy.layout.transcodingUsers = nullptr;
    copy.layout.transcodingExtraInfo = nullptr;
    copy.layout.metadata = nullptr;
    copy.layout.watermark = nullptr;
    copy.layout.backgroundImage = nullptr;
    transcoding_ = std::move(copy);
    return 0;
}

// Only records the address; RemovedInjectUrls returns these in call order, duplicates included.
int SimulatedEngine::removeInjectStreamUrl(const char* url)
{
    std::lock_guard<std::mutex> lock(state_);
    REQUIRE_INITIALIZED();
    if (!url || !*url)
        return -ERR_INVALID_ARGUMENT;
    removedInject_.push_back(url);
    return 0;
}

// ---- Simulator: guests and events --------------------------------------------------------

void SimulatedEngine::AddGuest(uid_type uid, int width, int height)
{
    // Silently ignores uid 0, non-positive sizes and an existing uid. A guest added while joined
    // is scheduled with its default join delay.
    std::lock_guard<std::mutex> lock(state_);
    if (uid == 0 || width <= 0 || height <= 0 || guests_.count(uid))
        return;
    Guest& guest = guests_[uid];
    guest.width = width;
    guest.height = height;
    if (joined_)
        ScheduleGuestJoin(uid, guest);
}

// A guest that is not in the channel is erased at once with no event. Otherwise it is marked
// leaving, and sending is cleared now, so no new frame round includes it. The offline event is
// sent only if onUserJoined was already sent.
void SimulatedEngine::RemoveGuest(uid_type uid, USER_OFFLINE_REASON_TYPE reason)
{
    std::lock_guard<std::mutex> lock(state_);
    auto it = guests_.find(uid);
    if (it == guests_.end() || it->second.leaving)
        return;
    if (!it->second.inChannel) {
        guests_.erase(it);
        return;
    }
    it->second.leaving = true;
    it->second.sending = false;
    Post(
        [this, uid, reason] {
            WaitForFrameRound(); // a round that still had the guest ends before its offline event
            bool announced = false;
            {
                std::lock_guard<std::mutex> lock(state_);
                auto found = guests_.find(uid);
                if (found == guests_.end())
                    return; // we left the channel meanwhile
                announced = found->second.announced;
                guests_.erase(found);
            }
            if (announced)
                Emit([&](Handler* h) { h->onUserOffline(uid, reason); });
        },
        0, GuestStream(uid, epoch_));
}

// Outside the channel the new size is stored directly. Inside, it is stored only after
// onVideoSizeChanged, so rounds before the event still use the old size.
void SimulatedEngine::ResizeGuest(uid_type uid, int width, int height)
{
    std::lock_guard<std::mutex> lock(state_);
    auto it = guests_.find(uid);
    if (it == guests_.end() || width <= 0 || height <= 0)
        return;
    if (!it->second.inChannel) {
        it->second.width = width;
        it->second.height = height;
        return;
    }
    Post(
        [this, uid, width, height] {
            Emit([&](Handler* h) { h->onVideoSizeChanged(uid, width, height, 0); });
            std::lock_guard<std::mutex> lock(state_);
            auto found = guests_.find(uid);
            if (found != guests_.end()) {
                found->second.width = width;
                found->second.height = height;
            }
        },
        0, GuestStream(uid, epoch_));
}

// Sends the event only and keeps no mute state; the lock is held to read epoch_.
void SimulatedEngine::MuteGuest(uid_type uid, bool video, bool muted)
{
    std::lock_guard<std::mutex> lock(state_);
    Post(
        [this, uid, video, muted] {
            Emit([&](Handler* h) { video ? h->onUserMuteVideo(uid, muted) : h->onUserMuteAudio(uid, muted); });
        },
        0, GuestStream(uid, epoch_));
}

// The data is copied and passed with its length, so it may contain zero bytes.
void SimulatedEngine::SendStreamMessage(uid_type uid, int streamId, const std::string& data)
{
    std::lock_guard<std::mutex> lock(state_);
    Post(
        [this, uid, streamId, data = std::string(data)]() mutable {
            Emit([&](Handler* h) { h->onStreamMessage(uid, streamId, data.data(), data.size()); });
            Scrub(data);
        },
        0, GuestStream(uid, epoch_));
}

// Takes no lock because it reads no engine state; the device type is always video capture or audio
// recording.
void SimulatedEngine::ChangeDeviceState(bool video, const std::string& deviceId, int state)
{
    Post([this, video, deviceId = std::string(deviceId), state]() mutable {
        Emit([&](Handler* h) {
            if (video)
                h->onVideoDeviceStateChanged(deviceId.c_str(), VIDEO_CAPTURE_DEVICE, state);
            else
                h->onAudioDeviceStateChanged(deviceId.c_str(), AUDIO_RECORDING_DEVICE, state);
        });
        Scrub(deviceId);
    });
}

// Guests that are leaving are left out.
std::vector<uid_type> SimulatedEngine::Guests()
{
    std::lock_guard<std::mutex> lock(state_);
    std::vector<uid_type> uids;
    for (const auto& [uid, guest] : guests_) {
        if (!guest.leaving)
            uids.push_back(uid);
    }
    return uids;
}

// connected_ is cleared at once, which stops frame and statistics rounds; the two events follow
// any frame round already running.
void SimulatedEngine::LoseConnection()
{
    std::lock_guard<std::mutex> lock(state_);
    if (!joined_ || !connected_)
        return;
    connected_ = false;
    Post([this] {
        WaitForFrameRound();
        Emit([](Handler* h) { h->onConnectionInterrupted(); });
        Emit([](Handler* h) { h->onConnectionLost(); });
    });
}

// connected_ becomes true only after the rejoin event is sent, so frames resume after that event
// and are dropped if a leave came first.
void SimulatedEngine::RestoreConnection()
{
    std::lock_guard<std::mutex> lock(state_);
    if (!joined_ || connected_)
        return;
    const std::uint64_t epoch = epoch_;
    Post([this, epoch] {
        std::string channel;
        uid_type uid = 0;
        int elapsed = 0;
        {
            std::lock_guard<std::mutex> lock(state_);
            if (!joined_ || epoch_ != epoch)
                return;
            channel = channel_;
            uid = ownUid_;
            elapsed = ElapsedMs();
        }
        Emit([&](Handler* h) { h->onRejoinChannelSuccess(channel.c_str(), uid, elapsed); });
        Scrub(channel);
        std::lock_guard<std::mutex> lock(state_);
        if (joined_ && epoch_ == epoch)
            connected_ = true;
    });
}

void SimulatedEngine::RaiseError(int code, const char* message) { PostReport(code, message, &Handler::onError); }

void SimulatedEngine::RaiseWarning(int code, const char* message) { PostReport(code, message, &Handler::onWarning); }

// The optional keeps a null message distinct from an empty one all the way to the callback.
void SimulatedEngine::PostReport(int code, const char* message, void (Handler::*callback)(int, const char*))
{
    std::optional<std::string> text;
    if (message)
        text = message;
    Post([this, code, text, callback]() mutable {
        Emit([&](Handler* h) { (h->*callback)(code, text ? text->c_str() : nullptr); });
        if (text)
            Scrub(*text);
    });
}

// Used once by the next addPublishStreamUrl that is not refused; the value reaches
// onStreamPublished with its sign unchanged.
void SimulatedEngine::ForceNextPublishResult(int error)
{
    std::lock_guard<std::mutex> lock(state_);
    forcedPublish_ = error;
}

// Used once; the next addPublishStreamUrl returns it negated, so a positive code gives a negative
// result.
void SimulatedEngine::RefuseNextPublish(int error)
{
    std::lock_guard<std::mutex> lock(state_);
    refusedPublish_ = error;
}

void SimulatedEngine::SetPublishDelay(int ms)
{
    std::lock_guard<std::mutex> lock(state_);
    // A negative delay is stored as 0; the delay applies to adds made after this call.
    publishDelayMs_ = ms < 0 ? 0 : ms;
}

// Lists only addresses whose success answer has already run; an address still waiting for its
// delay is not listed.
std::vector<std::string> SimulatedEngine::PublishedUrls()
{
    std::lock_guard<std::mutex> lock(state_);
    std::vector<std::string> urls;
    for (const auto& [url, publish] : publishes_) {
        if (publish.published)
            urls.push_back(url);
    }
    return urls;
}

std::vector<std::string> SimulatedEngine::RemovedInjectUrls()
{
    std::lock_guard<std::mutex> lock(state_);
    return removedInject_;
}

bool SimulatedEngine::HasTranscoding()
{
    std::lock_guard<std::mutex> lock(state_);
    return transcoding_.has_value();
}

TranscodingCopy SimulatedEngine::Transcoding()
{
    std::lock_guard<std::mutex> lock(state_);
    // With no transcoding set, a default-constructed copy is returned.
    return transcoding_.value_or(TranscodingCopy{});
}

// ---- Render thread: frames and statistics -----------------------------------------------

void SimulatedEngine::RenderLoop()
{
    // Order of work in each pass: requested frame rounds, requested statistics rounds, timed
    // frames, then timed statistics; otherwise the loop sleeps. renderMutex_ is released during
    // each round, so StepFrames and the setters can run meanwhile.
    std::unique_lock<std::mutex> lock(renderMutex_);
    Clock::time_point nextFrame = Clock::now();
    Clock::time_point nextStats = Clock::now() + std::chrono::milliseconds(statisticsIntervalMs_);
    for (;;) {
        if (renderStop_)
            return;
        const Clock::time_point now = Clock::now();
        if (stepsQueued_ > 0) {
            --stepsQueued_;
            lock.unlock();
            RenderRound();
            lock.lock();
            ++stepsDone_;
            renderDone_.notify_all();
        } else if (statsQueued_ > 0) {
            --statsQueued_;
            lock.unlock();
            StatisticsRound();
            lock.lock();
            ++statsDone_;
            renderDone_.notify_all();
        } else if (autoFrames_ && now >= nextFrame) {
            lock.unlock();
            RenderRound();
            lock.lock();
            // The next due time advances by one period but never falls behind now, so a stall is
            // not made up in a burst. Example: nextFrame 100 and now 300 gives max(166, 300) =
            // 300, so one immediate round runs, and then the 66 ms spacing resumes.
            nextFrame = std::max(nextFrame + std::chrono::milliseconds(kFramePeriodMs), now);
        } else if (statisticsIntervalMs_ > 0 && now >= nextStats) {
            lock.unlock();
            StatisticsRound();
            lock.lock();
            // Measured from now, so a late round moves later rounds back instead of causing a
            // catch-up.
            nextStats = now + std::chrono::milliseconds(statisticsIntervalMs_);
        } else {
            // The sleep lasts at most one second, even with both timers off; the setters also wake
            // the loop through renderWake_.
            Clock::time_point wake = now + std::chrono::seconds(1);
            if (autoFrames_)
                wake = std::min(wake, nextFrame);
            if (statisticsIntervalMs_ > 0)
                wake = std::min(wake, nextStats);
            renderWake_.wait_until(lock, wake);
        }
    }
}

// frameRound_ is held for the whole round. The list of guests is copied under state_, and frames
// go to the observer without state_ held. firstFrameShown is set while the list is copied, so the
// first-frame event is queued once per join; leaveChannel resets it.
void SimulatedEngine::RenderRound()
{
    struct Job {
        uid_type uid;
        int width;
        int height;
        bool first;
    };
    std::lock_guard<std::mutex> round(frameRound_);
    std::vector<Job> jobs;
    std::uint64_t epoch = 0;
    {
        std::lock_guard<std::mutex> lock(state_);
        // Without a joined, connected session the round ends here, and the pictures are kept.
        if (!joined_ || !connected_)
            return;
        epoch = epoch_;
        for (auto& [uid, guest] : guests_) {
            if (!guest.sending)
                continue;
            jobs.push_back({uid, guest.width, guest.height, !guest.firstFrameShown});
            guest.firstFrameShown = true;
        }
    }
    // The frame time is wall-clock milliseconds since the epoch, not the steady clock used for
    // scheduling.
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (const Job& job : jobs) {
        GuestPicture& picture = pictures_[job.uid];
        picture.Prepare(job.uid, job.width, job.height);
        agora::media::VideoFrame frame = picture.Frame(now);
        shared_->observer.Call([&](agora::media::IVideoFrameObserver* o) { o->onRenderVideoFrame(job.uid, frame); });
        if (job.first) {
            Post(
                [this, job, epoch] {
                    int elapsed = 0;
                    {
                        std::lock_guard<std::mutex> lock(state_);
                        if (!joined_ || epoch_ != epoch)
                            return;
                        elapsed = ElapsedMs();
                    }
                    Emit([&](Handler* h) { h->onFirstRemoteVideoFrame(job.uid, job.width, job.height, elapsed); });
                },
                0, GuestStream(job.uid, epoch));
        }
    }
    // Pictures of guests that did not send in this round are freed. Example: if guests 5 and 7
    // were sending and 7 leaves, 7's picture is dropped in the next round and prepared again if it
    // returns.
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const bool sent = std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.uid == it->first; });
        it = sent ? std::next(it) : pictures_.erase(it);
    }
}

// The state is copied under state_, and every event is sent without it. The lastmile event is sent
// whether or not the engine is joined. Only announced guests that are not leaving are reported,
// and userCount counts them plus the local user. Example: two guests give userCount 3 and two
// speakers with a total volume of 100.
void SimulatedEngine::StatisticsRound()
{
    bool joined = false;
    bool lastmile = false;
    RtcStats stats;
    std::vector<RemoteVideoStats> remotes;
    {
        std::lock_guard<std::mutex> lock(state_);
        joined = joined_ && connected_;
        lastmile = lastmile_;
        if (joined) {
            stats.duration = static_cast<unsigned>(ElapsedMs() / 1000);
            for (const auto& [uid, guest] : guests_) {
                if (!guest.announced || guest.leaving)
                    continue;
                RemoteVideoStats remote;
                remote.uid = uid;
                remote.width = guest.width;
                remote.height = guest.height;
                remote.receivedFrameRate = 15;
                remote.receivedBitrate = 400;
                remotes.push_back(remote);
            }
            stats.userCount = static_cast<unsigned>(remotes.size() + 1);
        }
    }
    if (lastmile)
        Emit([](Handler* h) { h->onLastmileQuality(1); });
    if (!joined)
        return;
    Emit([&](Handler* h) { h->onRtcStats(stats); });
    LocalVideoStats local;
    Emit([&](Handler* h) { h->onLocalVideoStats(local); });
    Emit([](Handler* h) { h->onNetworkQuality(0, 1, 1); });
    std::vector<AudioVolumeInfo> speakers;
    for (const RemoteVideoStats& remote : remotes) {
        Emit([&](Handler* h) { h->onRemoteVideoStats(remote); });
        Emit([&](Handler* h) { h->onNetworkQuality(remote.uid, 1, 1); });
        Emit([&](Handler* h) { h->onAudioQuality(remote.uid, 1, 20, 0); });
        speakers.push_back({remote.uid, 100});
    }
    // With no guest, the volume event has a null array, a count of 0 and a total of 0.
    const int total = speakers.empty() ? 0 : 100;
    Emit([&](Handler* h) {
        h->onAudioVolumeIndication(speakers.empty() ? nullptr : speakers.data(), static_cast<unsigned>(speakers.size()),
                                   total);
    });
}

// Adds count rounds to the queue and waits until the done counter reaches the new ticket. Example:
// with stepsTicket_ at 4, StepFrames(3) targets 7 and waits for stepsDone_ to reach 7. It returns
// at once when the thread is not running, when count is not positive, or when called on the render
// thread, which would otherwise wait on itself. A stop also ends the wait.
void SimulatedEngine::RunOnRenderThread(int& queued, std::uint64_t& ticket, const std::uint64_t& done, int count)
{
    std::unique_lock<std::mutex> lock(renderMutex_);
    if (!renderRunning_ || count <= 0 || render_.get_id() == std::this_thread::get_id())
        return;
    queued += count;
    ticket += static_cast<std::uint64_t>(count);
    const std::uint64_t target = ticket;
    renderWake_.notify_all();
    renderDone_.wait(lock, [&] { return done >= target || !renderRunning_ || renderStop_; });
}

// The notify wakes a sleeping loop so it works out its next wake time again.
void SimulatedEngine::SetAutoFrames(bool on)
{
    {
        std::lock_guard<std::mutex> lock(renderMutex_);
        autoFrames_ = on;
    }
    renderWake_.notify_all();
}

void SimulatedEngine::StepFrames(int count) { RunOnRenderThread(stepsQueued_, stepsTicket_, stepsDone_, count); }

void SimulatedEngine::SetStatisticsInterval(int ms)
{
    {
        std::lock_guard<std::mutex> lock(renderMutex_);
        // A value of 0, including a clamped negative one, turns timed statistics off, because the
        // loop checks for a value above 0.
        statisticsIntervalMs_ = ms < 0 ? 0 : ms;
    }
    renderWake_.notify_all();
}

// Runs one statistics round; when not joined, the round sends at most the lastmile event.
void SimulatedEngine::EmitStatistics() { RunOnRenderThread(statsQueued_, statsTicket_, statsDone_, 1); }

// ---- Simulator: failure injection and inspection ----------------------------------------

void SimulatedEngine::SetInterfaceAvailable(INTERFACE_ID_TYPE iid, bool available)
{
    std::lock_guard<std::mutex> lock(state_);
    // Ids outside the table are ignored.
    if (iid >= 0 && static_cast<std::size_t>(iid) < interfaces_.size())
        interfaces_[iid] = available;
}

// Kept in shared_, which the interface objects from queryInterface also hold.
void SimulatedEngine::SetAudioDevicesAvailable(bool available) { shared_->audioDevicesAvailable = available; }

bool SimulatedEngine::WaitIdle(int timeoutMs) { return events_.WaitIdle(timeoutMs); }

void SimulatedEngine::WaitForStoppedPushes() { pushes_.JoinStopped(); } // without the engine's lock

bool SimulatedEngine::IsInitialized()
{
    std::lock_guard<std::mutex> lock(state_);
    return initialized_;
}

std::string SimulatedEngine::AppId()
{
    std::lock_guard<std::mutex> lock(state_);
    return appId_;
}

IRtcEngineEventHandler* SimulatedEngine::EventHandler() { return handler_.Get(); }

bool SimulatedEngine::IsJoined()
{
    std::lock_guard<std::mutex> lock(state_);
    return joined_;
}

std::string SimulatedEngine::Channel()
{
    std::lock_guard<std::mutex> lock(state_);
    return channel_;
}

uid_type SimulatedEngine::OwnUid()
{
    std::lock_guard<std::mutex> lock(state_);
    return ownUid_;
}

int SimulatedEngine::ChannelProfile()
{
    std::lock_guard<std::mutex> lock(state_);
    return profile_;
}

int SimulatedEngine::ClientRole()
{
    std::lock_guard<std::mutex> lock(state_);
    return role_;
}

bool SimulatedEngine::VideoEnabled()
{
    std::lock_guard<std::mutex> lock(state_);
    return videoEnabled_;
}

bool SimulatedEngine::PreviewRunning()
{
    std::lock_guard<std::mutex> lock(state_);
    return preview_;
}

bool SimulatedEngine::LastmileTestRunning()
{
    std::lock_guard<std::mutex> lock(state_);
    return lastmile_;
}

VideoEncoderConfiguration SimulatedEngine::EncoderConfiguration()
{
    std::lock_guard<std::mutex> lock(state_);
    return encoder_;
}

std::vector<ParameterRecord> SimulatedEngine::ParameterLog() { return shared_->parameters.Log(); }

std::string SimulatedEngine::ParameterValue(const std::string& key) { return shared_->parameters.Value(key); }

agora::media::IVideoFrameObserver* SimulatedEngine::FrameObserver() { return shared_->observer.Get(); }

} // namespace detail

// dynamic_cast gives null for an engine that is not a SimulatedEngine.
Simulator* Simulator::Of(agora::rtc::IRtcEngine* engine) { return dynamic_cast<detail::SimulatedEngine*>(engine); }

} // namespace rtcsim

// Each call creates a separate engine with its own threads and state; release frees it.
agora::rtc::IRtcEngine* agora::rtc::createRtcEngine() { return new rtcsim::detail::SimulatedEngine; }
