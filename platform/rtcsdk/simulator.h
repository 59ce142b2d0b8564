#pragma once
// The simulated RTC engine: what createRtcEngine returns in this build, and its control API.
//
// Behaviour seen through IRtcEngine
//   - Every operation before initialize returns -ERR_NOT_INITIALIZED; initialize may be called
//     again. Arguments are copied during the call; callbacks never run inside an API call.
//   - Two threads per initialized engine: the event thread delivers the handler's events by
//     due time, the events of one guest in the order of their causes and the engine's own
//     (channel, connection, publishing, errors) likewise, so a guest joining later holds back
//     nothing else; the render thread delivers guest frames to the frame observer (15 fps) and the
//     periodic statistics to the handler, so two callbacks may run at once. Both stop in
//     release(), and at process exit before the static objects that existed when the engine
//     was made are destroyed.
//   - joinChannel: onJoinChannelSuccess with the requested uid, or a uid of its own (non-zero)
//     for 0; the guests then join. leaveChannel: onLeaveChannel; guests stop sending.
//   - Guests (remote users): onUserJoined, onFirstRemoteVideoDecoded, then I420 frames of the
//     guest's size with padded strides (odd sizes allowed), onFirstRemoteVideoFrame after the
//     first one. A guest's frames start only after its decoded event has returned and never
//     follow its onUserOffline. A size change is announced (onVideoSizeChanged) before frames
//     of the new size. Each guest's picture is one colour, GuestPictureColor(uid); the padding
//     bytes of each row hold other values so a converter ignoring strides shows wrong colours.
//   - Publishing: each addPublishStreamUrl call is answered by exactly one onStreamPublished:
//     the forced result when one was set; else ERR_INVALID_ARGUMENT (2) for an empty address,
//     one that is not "rtmp://host/path" in the ANSI code page (936; pushed to in UTF-8), or a
//     transcoded push without a valid layout (width, height > 0, users given for a non-zero
//     count); else ERR_ALREADY_IN_USE (19) for an
//     address already published or pending; else 0 after the publish delay.
//     removePublishStreamUrl of a published or pending address: onStreamUnpublished (after
//     the pending answer). Publishing needs a joined channel (else ERR_NOT_IN_CHANNEL).
//     With [Simulator] PushStreams=1 a transcoded address, once published, really receives the
//     composed stream until it is removed, the channel is left or the engine released; one
//     thread per such push, and nothing of it changes these answers (transcoder_push.h).
//   - Statistics (periodic while joined, or EmitStatistics): onRtcStats, onLocalVideoStats,
//     onRemoteVideoStats and onNetworkQuality/onAudioQuality per guest, onAudioVolumeIndication
//     (zero speakers without guests), onLastmileQuality while the last-mile test runs.
//   - Parameters: every setter call is recorded as (kind, key, text) with kind "int",
//     "string", "object" or "json" (the key empty for "json"); values are parsed and kept.
//     Setting the string "rtc.log_file" makes the engine write its own small log there (no
//     addresses, no App ID).
//
// Scenario for demo runs: section [Simulator] of deploy.ini (os::ReadDeployString), read at
// each initialize; every key is optional, and its value is the whole text after '=' (a ';'
// starts a comment only at the beginning of a line):
//   Guests=1001:640x360,1002:319x241   guests (uid:WIDTHxHEIGHT) that join after our join
//   GuestJoinDelayMs=1500              delay between our join and each guest's (default 1000)
//   PublishDelayMs=300                 delay of a successful publish answer (default 200)
//   StatisticsIntervalMs=2000          period of the statistics, 0 = none (default 2000)
//   AutoFrames=1                       0: frames only through StepFrames (default 1)
//   CloudPlayerPollMs=1000             cloud players join as guests (cloud_player_watch.h)
//   PushStreams=1                      1: a published transcoded address really gets the
//                                      composed stream over RTMP (transcoder_push.h); 0: the
//                                      publish is only answered (default 0)
// A value that does not read (a number out of range, a malformed or repeated guest) is reported
// on stderr as an error naming its key; the default is used, a bad guest entry is left out.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtcsdk/media_engine.h"
#include "platform/rtcsdk/rtc_engine.h"

namespace rtcsim {

using agora::rtc::uid_type;

struct YuvColor {
    std::uint8_t y;
    std::uint8_t u;
    std::uint8_t v;
};

// The colour of every visible pixel of a guest's picture.
YuvColor GuestPictureColor(uid_type uid);

// One setter call of the parameter interface, or (kind "call", key: the method's name) one
// layout or push request of the engine: setLiveTranscoding, addPublishStreamUrl.
struct ParameterRecord {
    std::string kind; // "int", "string", "object", "json", "call"
    std::string key;
    std::string text;
};

// The engine's own copy of the last layout set.
struct TranscodingCopy {
    agora::rtc::LiveTranscoding layout; // pointer members null; see the fields below
    std::vector<agora::rtc::TranscodingUser> users;
    bool hasBackground = false;
    agora::rtc::RtcImage background; // url null; see backgroundUrl
    std::string backgroundUrl;       // in UTF-8, as the push fetches it
    std::string extraInfo;
    std::string metadata;
};

// Control of one simulated engine, for tests and the demo scenario. Any thread.
class Simulator {
public:
    // The control of an engine made by createRtcEngine; null for anything else.
    static Simulator* Of(agora::rtc::IRtcEngine* engine);

    // Guests. A guest added while we are not in the channel joins after our next join.
    virtual void AddGuest(uid_type uid, int width, int height) = 0;
    virtual void RemoveGuest(uid_type uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) = 0;
    virtual void ResizeGuest(uid_type uid, int width, int height) = 0;
    virtual void MuteGuest(uid_type uid, bool video, bool muted) = 0;
    virtual void SendStreamMessage(uid_type uid, int streamId, const std::string& data) = 0;
    virtual void ChangeDeviceState(bool video, const std::string& deviceId, int state) = 0;
    virtual std::vector<uid_type> Guests() = 0;

    // Connection and errors.
    virtual void LoseConnection() = 0;                          // onConnectionInterrupted, onConnectionLost
    virtual void RestoreConnection() = 0;                       // onRejoinChannelSuccess
    virtual void RaiseError(int code, const char* message) = 0; // message may be null
    virtual void RaiseWarning(int code, const char* message) = 0;

    // Publishing.
    virtual void ForceNextPublishResult(int error) = 0; // the next add's answer, once
    virtual void RefuseNextPublish(int error) = 0;      // the next add returns -error at once, unanswered
    virtual void SetPublishDelay(int ms) = 0;
    virtual std::vector<std::string> PublishedUrls() = 0;
    virtual std::vector<std::string> RemovedInjectUrls() = 0;
    virtual bool HasTranscoding() = 0;
    virtual TranscodingCopy Transcoding() = 0;

    // Frames and statistics.
    virtual void SetAutoFrames(bool on) = 0;
    // Renders count rounds (one frame per sending guest each) now; returns when delivered.
    virtual void StepFrames(int count) = 0;
    virtual void SetStatisticsInterval(int ms) = 0;
    virtual void EmitStatistics() = 0; // one round now; returns when delivered

    // Failure injection.
    virtual void SetInterfaceAvailable(agora::rtc::INTERFACE_ID_TYPE iid, bool available) = 0;
    virtual void SetAudioDevicesAvailable(bool available) = 0;

    // Waits until every event queued so far (delayed answers included) has been delivered.
    virtual bool WaitIdle(int timeoutMs = 5000) = 0;
    // Waits until every push asked to end (its address removed, the channel left) has ended: its
    // thread has returned and its connection, encoder and pictures are freed. Pushes still
    // publishing go on.
    virtual void WaitForStoppedPushes() = 0;

    // What the engine holds.
    virtual bool IsInitialized() = 0;
    virtual std::string AppId() = 0;
    virtual agora::rtc::IRtcEngineEventHandler* EventHandler() = 0;
    virtual bool IsJoined() = 0;
    virtual std::string Channel() = 0;
    virtual uid_type OwnUid() = 0;
    virtual int ChannelProfile() = 0;
    virtual int ClientRole() = 0;
    virtual bool VideoEnabled() = 0;
    virtual bool PreviewRunning() = 0;
    virtual bool LastmileTestRunning() = 0;
    virtual agora::rtc::VideoEncoderConfiguration EncoderConfiguration() = 0;
    virtual std::vector<ParameterRecord> ParameterLog() = 0;
    virtual std::string ParameterValue(const std::string& key) = 0; // JSON text, "" when unset
    virtual agora::media::IVideoFrameObserver* FrameObserver() = 0;

protected:
    virtual ~Simulator() = default;
};

} // namespace rtcsim
