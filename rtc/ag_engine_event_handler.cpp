/*
 * Turns each engine callback into a heap record whose address travels as the wParam of a message
 * posted to the receiver window, with the event id folded into the message number. Post looks up
 * the receiver before building anything, builds the record while the callback's arguments are
 * still valid, and gives up ownership only when PostMessage succeeds. Texts and arrays from the
 * engine are copied into the record, because the engine's buffers end with the callback.
 * FreeEngineEvent later deletes each record by its id, so each id here must post the record type
 * that its case there names.
 */
#include "rtc/ag_engine_event_handler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A heap copy of a NUL-terminated text, terminator included, so the record never points into the
// engine's buffer; null gives null rather than an empty text. For "abc", size is 4 and all four
// bytes are copied.
OwnedText CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    OwnedText copy(new char[size]);
    std::memcpy(copy.get(), text, size);
    return copy;
}

// make_unique with no arguments value-initialises the record before the callback fills it.
template <class Record>
std::unique_ptr<Record> Make()
{
    return std::make_unique<Record>();
}

} // namespace

// Registers the routine that frees posted records; it registers only once, however many handlers
// are made.
CAGEngineEventHandler::CAGEngineEventHandler() { RegisterEngineEventFreeRoutine(); }

CAGEngineEventHandler::~CAGEngineEventHandler() = default;

// make runs only after a receiver is found, so no record is built when nobody listens. If
// PostMessage fails, the unique_ptr still owns the record and frees it on return; on success,
// release hands it over with the message.
template <class Make>
void CAGEngineEventHandler::Post(int id, Make make, LPARAM lParam)
{
    const HWND receiver = receiver_.load();
    if (!receiver)
        return;
    auto record = make();
    if (PostMessage(receiver, EngineEventMessage(id), reinterpret_cast<WPARAM>(record.get()), lParam))
        record.release(); // the receiver owns it now
}

// Events without data post a null wParam, which FreeEngineEvent skips, so nothing needs freeing.
void CAGEngineEventHandler::PostEmpty(int id)
{
    if (const HWND receiver = receiver_.load())
        PostMessage(receiver, EngineEventMessage(id), 0, 0);
}

// Warnings are dropped: nothing is posted for them.
void CAGEngineEventHandler::onWarning(int, const char*) { }

// The lambda captures by reference, which holds up because Post calls it before returning, while
// msg is still valid.
void CAGEngineEventHandler::onError(int err, const char* msg)
{
    Post(EID_ERROR, [&] {
        auto r = Make<ErrorEvent>();
        r->error = err;
        r->message = CopyText(msg);
        return r;
    });
}

namespace {

// Shared by the join and rejoin callbacks, whose two ids FreeEngineEvent deletes as the same
// ChannelEvent type.
std::unique_ptr<ChannelEvent> Channel(const char* channel, agora::rtc::uid_type uid, int elapsed)
{
    auto r = Make<ChannelEvent>();
    r->channel = CopyText(channel);
    r->uid = uid;
    r->elapsed = elapsed;
    return r;
}

} // namespace

void CAGEngineEventHandler::onJoinChannelSuccess(const char* channel, agora::rtc::uid_type uid, int elapsed)
{
    Post(EID_JOIN_CHANNEL_SUCCESS, [&] { return Channel(channel, uid, elapsed); });
}

void CAGEngineEventHandler::onRejoinChannelSuccess(const char* channel, agora::rtc::uid_type uid, int elapsed)
{
    Post(EID_REJOIN_CHANNEL_SUCCESS, [&] { return Channel(channel, uid, elapsed); });
}

// The whole stats structure is copied into a new heap object; leave and periodic stats post the
// same type.
void CAGEngineEventHandler::onLeaveChannel(const agora::rtc::RtcStats& stats)
{
    Post(EID_LEAVE_CHANNEL, [&] { return std::make_unique<agora::rtc::RtcStats>(stats); });
}

void CAGEngineEventHandler::onUserJoined(agora::rtc::uid_type uid, int elapsed)
{
    Post(EID_USER_JOINED, [&] {
        auto r = Make<UserJoinedEvent>();
        r->uid = uid;
        r->elapsed = elapsed;
        return r;
    });
}

void CAGEngineEventHandler::onUserOffline(agora::rtc::uid_type uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason)
{
    Post(EID_USER_OFFLINE, [&] {
        auto r = Make<UserOfflineEvent>();
        r->uid = uid;
        r->reason = reason;
        return r;
    });
}

void CAGEngineEventHandler::onLastmileQuality(int quality)
{
    Post(EID_LASTMILE_QUALITY, [&] {
        auto r = Make<LastmileQualityEvent>();
        r->quality = quality;
        return r;
    });
}

// Interruptions post nothing; only a lost connection reaches the receiver.
void CAGEngineEventHandler::onConnectionInterrupted() { }

void CAGEngineEventHandler::onConnectionLost() { PostEmpty(EID_CONNECTION_LOST); }

void CAGEngineEventHandler::onAudioQuality(agora::rtc::uid_type uid, int quality, unsigned short delay,
                                           unsigned short lost)
{
    Post(EID_AUDIO_QUALITY, [&] {
        auto r = Make<AudioQualityEvent>();
        r->uid = uid;
        r->quality = quality;
        r->delay = delay;
        r->lost = lost;
        return r;
    });
}

void CAGEngineEventHandler::onRtcStats(const agora::rtc::RtcStats& stats)
{
    Post(EID_RTC_STATS, [&] { return std::make_unique<agora::rtc::RtcStats>(stats); });
}

void CAGEngineEventHandler::onNetworkQuality(agora::rtc::uid_type uid, int txQuality, int rxQuality)
{
    Post(EID_NETWORK_QUALITY, [&] {
        auto r = Make<NetworkQualityEvent>();
        r->uid = uid;
        r->txQuality = txQuality;
        r->rxQuality = rxQuality;
        return r;
    });
}

void CAGEngineEventHandler::onLocalVideoStats(const agora::rtc::LocalVideoStats& stats)
{
    Post(EID_LOCAL_VIDEO_STATS, [&] { return std::make_unique<agora::rtc::LocalVideoStats>(stats); });
}

void CAGEngineEventHandler::onRemoteVideoStats(const agora::rtc::RemoteVideoStats& stats)
{
    Post(EID_REMOTE_VIDEO_STATS, [&] { return std::make_unique<agora::rtc::RemoteVideoStats>(stats); });
}

// count falls back to 0 when speakers is null, so a missing array is never read. The array is
// allocated even for 0 entries, because new[] of zero length is valid, so the record always holds
// a non-null speakers pointer; for 3 speakers, 3 entries are copied and count is 3.
void CAGEngineEventHandler::onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo* speakers,
                                                    unsigned int speakerNumber, int totalVolume)
{
    Post(EID_AUDIO_VOLUME_INDICATION, [&] {
        auto r = Make<VolumeIndicationEvent>();
        const unsigned int count = speakers ? speakerNumber : 0;
        r->speakers.reset(new agora::rtc::AudioVolumeInfo[count]);
        if (count)
            std::copy(speakers, speakers + count, r->speakers.get());
        r->count = count;
        r->totalVolume = totalVolume;
        return r;
    });
}

void CAGEngineEventHandler::onVideoStopped() { PostEmpty(EID_VIDEO_STOPPED); }

void CAGEngineEventHandler::onFirstLocalVideoFrame(int width, int height, int elapsed)
{
    Post(EID_FIRST_LOCAL_VIDEO_FRAME, [&] {
        auto r = Make<FirstLocalFrameEvent>();
        r->width = width;
        r->height = height;
        r->elapsed = elapsed;
        return r;
    });
}

namespace {

// Builds the record shared by the first-decoded and first-frame callbacks; FreeEngineEvent frees
// both ids as this type.
std::unique_ptr<RemoteVideoFrameEvent> RemoteFrame(agora::rtc::uid_type uid, int width, int height, int elapsed)
{
    auto r = Make<RemoteVideoFrameEvent>();
    r->uid = uid;
    r->width = width;
    r->height = height;
    r->elapsed = elapsed;
    return r;
}

// muted is stored as 1 or 0 rather than as a bool.
std::unique_ptr<UserMuteEvent> UserMute(agora::rtc::uid_type uid, bool muted)
{
    auto r = Make<UserMuteEvent>();
    r->uid = uid;
    r->muted = muted ? 1 : 0;
    return r;
}

// Shared by audio and video device changes; the device id is copied, and null stays null.
std::unique_ptr<DeviceStateEvent> DeviceState(const char* deviceId, int deviceType, int deviceState)
{
    auto r = Make<DeviceStateEvent>();
    r->deviceId = CopyText(deviceId);
    r->deviceType = deviceType;
    r->deviceState = deviceState;
    return r;
}

// Shared by publish and unpublish; unpublish passes 0 as the error.
std::unique_ptr<StreamPublishEvent> PushAddress(const char* url, int error)
{
    auto r = Make<StreamPublishEvent>();
    r->url = CopyText(url);
    r->error = error;
    return r;
}

} // namespace

void CAGEngineEventHandler::onFirstRemoteVideoDecoded(agora::rtc::uid_type uid, int width, int height, int elapsed)
{
    Post(EID_FIRST_REMOTE_VIDEO_DECODED, [&] { return RemoteFrame(uid, width, height, elapsed); });
}

void CAGEngineEventHandler::onFirstRemoteVideoFrame(agora::rtc::uid_type uid, int width, int height, int elapsed)
{
    Post(EID_FIRST_REMOTE_VIDEO_FRAME, [&] { return RemoteFrame(uid, width, height, elapsed); });
}

void CAGEngineEventHandler::onUserMuteAudio(agora::rtc::uid_type uid, bool muted)
{
    Post(EID_USER_MUTE_AUDIO, [&] { return UserMute(uid, muted); });
}

void CAGEngineEventHandler::onUserMuteVideo(agora::rtc::uid_type uid, bool muted)
{
    Post(EID_USER_MUTE_VIDEO, [&] { return UserMute(uid, muted); });
}

void CAGEngineEventHandler::onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    Post(EID_AUDIO_DEVICE_STATE_CHANGED, [&] { return DeviceState(deviceId, deviceType, deviceState); });
}

void CAGEngineEventHandler::onCameraReady() { PostEmpty(EID_CAMERA_READY); }

void CAGEngineEventHandler::onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    Post(EID_VIDEO_DEVICE_STATE_CHANGED, [&] { return DeviceState(deviceId, deviceType, deviceState); });
}

void CAGEngineEventHandler::onVideoSizeChanged(agora::rtc::uid_type uid, int width, int height, int rotation)
{
    Post(EID_VIDEO_SIZE_CHANGED, [&] {
        auto r = Make<VideoSizeEvent>();
        r->uid = uid;
        r->width = width;
        r->height = height;
        r->rotation = rotation;
        return r;
    });
}

// size is 0 when data is null and is capped at UINT32_MAX, so the cast into the 32-bit length
// field cannot wrap: a 20-byte message gives a size and length of 20. As with the volume array, a
// buffer is allocated even for size 0, so the record's data pointer is never null.
void CAGEngineEventHandler::onStreamMessage(agora::rtc::uid_type uid, int streamId, const char* data,
                                            std::size_t length)
{
    Post(EID_STREAM_MESSAGE, [&] {
        auto r = Make<StreamMessageEvent>();
        const std::size_t size = data ? std::min<std::size_t>(length, UINT32_MAX) : 0;
        r->uid = uid;
        r->streamId = streamId;
        r->data.reset(new char[size]);
        if (size)
            std::memcpy(r->data.get(), data, size);
        r->length = static_cast<std::uint32_t>(size);
        return r;
    });
}

// The error code goes both into the record and into lParam, so the receiver can read it without
// opening the record.
void CAGEngineEventHandler::onStreamPublished(const char* url, int error)
{
    Post(
        EID_STREAM_PUBLISHED, [&] { return PushAddress(url, error); }, error);
}

void CAGEngineEventHandler::onStreamUnpublished(const char* url)
{
    Post(EID_STREAM_UNPUBLISHED, [&] { return PushAddress(url, 0); });
}
