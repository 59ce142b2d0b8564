#pragma once
// The simulated engine (see simulator.h for what it does).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtcsdk/callback_gate.h"
#include "platform/rtcsdk/cloud_player_watch.h"
#include "platform/rtcsdk/event_thread.h"
#include "platform/rtcsdk/guest_picture.h"
#include "platform/rtcsdk/parameter_store.h"
#include "platform/rtcsdk/simulator.h"
#include "platform/rtcsdk/transcoder_push.h"

namespace rtcsim {
namespace detail {

// What the interface objects handed out by queryInterface share with their engine; they keep
// it alive, so releasing them after the engine is harmless.
struct EngineShared {
    ParameterStore parameters;
    CallbackGate<agora::media::IVideoFrameObserver> observer;
    std::atomic<bool> audioDevicesAvailable{true};
};

agora::rtc::IRtcEngineParameter* NewParameterInterface(std::shared_ptr<EngineShared> shared);
agora::media::IMediaEngine* NewMediaInterface(std::shared_ptr<EngineShared> shared);
agora::rtc::IAudioDeviceManager* NewAudioDeviceInterface(std::shared_ptr<EngineShared> shared);

class SimulatedEngine final : public agora::rtc::IRtcEngine, public Simulator {
public:
    SimulatedEngine();

    // IRtcEngine
    int initialize(const agora::rtc::RtcEngineContext& context) override;
    void release(bool sync) override;
    int setChannelProfile(agora::rtc::CHANNEL_PROFILE_TYPE profile) override;
    int setClientRole(agora::rtc::CLIENT_ROLE_TYPE role) override;
    int joinChannel(const char* token, const char* channelId, const char* info, uid_type uid) override;
    int leaveChannel() override;
    int queryInterface(agora::rtc::INTERFACE_ID_TYPE iid, void** inter) override;
    int enableVideo() override;
    int disableVideo() override;
    int setVideoEncoderConfiguration(const agora::rtc::VideoEncoderConfiguration& config) override;
    int startPreview() override;
    int stopPreview() override;
    int enableLastmileTest() override;
    int disableLastmileTest() override;
    int addPublishStreamUrl(const char* url, bool transcodingEnabled) override;
    int removePublishStreamUrl(const char* url) override;
    int setLiveTranscoding(const agora::rtc::LiveTranscoding& transcoding) override;
    int removeInjectStreamUrl(const char* url) override;

    // Simulator
    void AddGuest(uid_type uid, int width, int height) override;
    void RemoveGuest(uid_type uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) override;
    void ResizeGuest(uid_type uid, int width, int height) override;
    void MuteGuest(uid_type uid, bool video, bool muted) override;
    void SendStreamMessage(uid_type uid, int streamId, const std::string& data) override;
    void ChangeDeviceState(bool video, const std::string& deviceId, int state) override;
    std::vector<uid_type> Guests() override;
    void LoseConnection() override;
    void RestoreConnection() override;
    void RaiseError(int code, const char* message) override;
    void RaiseWarning(int code, const char* message) override;
    void ForceNextPublishResult(int error) override;
    void RefuseNextPublish(int error) override;
    void SetPublishDelay(int ms) override;
    std::vector<std::string> PublishedUrls() override;
    std::vector<std::string> RemovedInjectUrls() override;
    bool HasTranscoding() override;
    TranscodingCopy Transcoding() override;
    void SetAutoFrames(bool on) override;
    void StepFrames(int count) override;
    void SetStatisticsInterval(int ms) override;
    void EmitStatistics() override;
    void SetInterfaceAvailable(agora::rtc::INTERFACE_ID_TYPE iid, bool available) override;
    void SetAudioDevicesAvailable(bool available) override;
    bool WaitIdle(int timeoutMs) override;
    void WaitForStoppedPushes() override;
    bool IsInitialized() override;
    std::string AppId() override;
    agora::rtc::IRtcEngineEventHandler* EventHandler() override;
    bool IsJoined() override;
    std::string Channel() override;
    uid_type OwnUid() override;
    int ChannelProfile() override;
    int ClientRole() override;
    bool VideoEnabled() override;
    bool PreviewRunning() override;
    bool LastmileTestRunning() override;
    agora::rtc::VideoEncoderConfiguration EncoderConfiguration() override;
    std::vector<ParameterRecord> ParameterLog() override;
    std::string ParameterValue(const std::string& key) override;
    agora::media::IVideoFrameObserver* FrameObserver() override;

    // Ends both threads; no callback runs afterwards. Safe to call more than once.
    void StopThreads();

private:
    using Clock = std::chrono::steady_clock;
    using Handler = agora::rtc::IRtcEngineEventHandler;

    struct Guest {
        int width = 0;
        int height = 0;
        int joinDelayMs = 0;
        bool inChannel = false; // its join is scheduled or done in the current session
        bool announced = false; // its joined and decoded events were delivered
        bool sending = false;   // frames go out (after the decoded event returned)
        bool firstFrameShown = false;
        bool leaving = false;
    };
    struct Publish {
        std::uint64_t id = 0;
        bool published = false;
        bool transcoded = false;
    };

    ~SimulatedEngine() override;

    void Emit(const std::function<void(Handler*)>& call);
    // Posts to the event thread: the engine's own stream, or a guest's (GuestStream).
    void Post(std::function<void()> task, int delayMs = 0, const std::string& stream = std::string())
    {
        events_.Post(std::move(task), delayMs, stream);
    }
    // The stream of one guest's events in one session: they keep their order among themselves
    // and wait for no other guest's and none of the engine's.
    static std::string GuestStream(uid_type uid, std::uint64_t epoch);
    // An error or warning event; message may be null (the handler then gets null).
    void PostReport(int code, const char* message, void (Handler::*callback)(int, const char*));
    void ReadScenario();
    void StartThreads();
    void ScheduleGuestJoin(uid_type uid, const Guest& guest); // state_ held
    int ElapsedMs() const;                                    // state_ held
    bool SessionIs(std::uint64_t epoch);
    int PublishAnswer(const std::string& url, bool transcoded); // state_ held
    void WaitForFrameRound() { std::lock_guard<std::mutex> round(frameRound_); }

    void RenderLoop();
    void RenderRound();
    void StatisticsRound();
    // Queues count jobs of one kind for the render thread and waits until they are done.
    void RunOnRenderThread(int& queued, std::uint64_t& ticket, const std::uint64_t& done, int count);

    std::shared_ptr<EngineShared> shared_;
    CallbackGate<Handler> handler_;
    EventThread events_;

    std::mutex state_;
    bool initialized_ = false;
    std::string appId_;
    int profile_ = agora::rtc::CHANNEL_PROFILE_COMMUNICATION;
    int role_ = agora::rtc::CLIENT_ROLE_AUDIENCE;
    bool joined_ = false;
    bool connected_ = false;
    std::string channel_;
    uid_type ownUid_ = 0;
    uid_type nextOwnUid_ = 1000001;
    std::uint64_t epoch_ = 0;
    Clock::time_point joinedAt_;
    bool videoEnabled_ = false;
    bool preview_ = false;
    bool lastmile_ = false;
    agora::rtc::VideoEncoderConfiguration encoder_;
    std::map<uid_type, Guest> guests_;
    std::map<std::string, Publish> publishes_;
    std::uint64_t nextPublishId_ = 1;
    std::optional<int> forcedPublish_;
    std::optional<int> refusedPublish_;
    int publishDelayMs_ = 200;
    int guestJoinDelayMs_ = 1000;
    bool pushStreams_ = false; // transcoded publishes really stream (transcoder_push.h)
    std::optional<TranscodingCopy> transcoding_;
    std::vector<std::string> removedInject_;
    std::array<bool, 5> interfaces_{{true, true, true, true, true}};

    // Render thread.
    std::thread render_;
    std::mutex renderMutex_;
    std::condition_variable renderWake_;
    std::condition_variable renderDone_;
    bool renderRunning_ = false;
    bool renderStop_ = false;
    bool autoFrames_ = true;
    int statisticsIntervalMs_ = 2000;
    int stepsQueued_ = 0;
    int statsQueued_ = 0;
    std::uint64_t stepsDone_ = 0;
    std::uint64_t statsDone_ = 0;
    std::uint64_t stepsTicket_ = 0;
    std::uint64_t statsTicket_ = 0;
    std::mutex frameRound_; // held for a whole round of frames
    std::map<uid_type, GuestPicture> pictures_;

    CloudPlayerWatch cloudPlayers_{*this};
    TranscoderPushes pushes_{*this, shared_->parameters}; // last: its threads use the members above
};

} // namespace detail
} // namespace rtcsim
