/*
 * Frees the record carried in the wParam of an engine event message, choosing the record type from
 * the event id so that the matching destructor runs and the texts and arrays the record owns go
 * with it. RegisterEngineEventFreeRoutine hands the whole engine message range to
 * RegisterMessageFreeRoutine once per process.
 */
#include "rtc/engine_events.h"

#include <mutex>

namespace {

// wParam must hold a pointer to exactly this type, made with new; deleting it through another type
// is undefined.
template <class Record>
void Delete(WPARAM wParam)
{
    delete reinterpret_cast<Record*>(wParam);
}

void FreeEngineEventMessage(UINT msg, WPARAM wParam, LPARAM) { FreeEngineEvent(msg, wParam); }

} // namespace

void FreeEngineEvent(UINT msg, WPARAM wParam)
{
    // A null wParam or a message outside the engine range is ignored, so empty events and other
    // messages free nothing.
    if (!wParam || msg < kFirstEngineEventMessage || msg > kLastEngineEventMessage)
        return;
    // Subtracting EngineEventMessage(0) recovers the id that Post used. Each case must name the
    // type that the handler posts for that id; ids that share a type, such as leave and periodic
    // stats, share a case.
    switch (static_cast<int>(msg - EngineEventMessage(0))) {
    case EID_JOIN_CHANNEL_SUCCESS:
    case EID_REJOIN_CHANNEL_SUCCESS:
        return Delete<ChannelEvent>(wParam);
    case EID_ERROR:
        return Delete<ErrorEvent>(wParam);
    case EID_AUDIO_QUALITY:
        return Delete<AudioQualityEvent>(wParam);
    case EID_AUDIO_VOLUME_INDICATION:
        return Delete<VolumeIndicationEvent>(wParam);
    case EID_LEAVE_CHANNEL:
    case EID_RTC_STATS:
        return Delete<agora::rtc::RtcStats>(wParam);
    case EID_AUDIO_DEVICE_STATE_CHANGED:
    case EID_VIDEO_DEVICE_STATE_CHANGED:
        return Delete<DeviceStateEvent>(wParam);
    case EID_LASTMILE_QUALITY:
        return Delete<LastmileQualityEvent>(wParam);
    case EID_FIRST_LOCAL_VIDEO_FRAME:
        return Delete<FirstLocalFrameEvent>(wParam);
    case EID_FIRST_REMOTE_VIDEO_DECODED:
    case EID_FIRST_REMOTE_VIDEO_FRAME:
        return Delete<RemoteVideoFrameEvent>(wParam);
    case EID_USER_JOINED:
        return Delete<UserJoinedEvent>(wParam);
    case EID_USER_OFFLINE:
        return Delete<UserOfflineEvent>(wParam);
    case EID_USER_MUTE_AUDIO:
    case EID_USER_MUTE_VIDEO:
        return Delete<UserMuteEvent>(wParam);
    case EID_LOCAL_VIDEO_STATS:
        return Delete<agora::rtc::LocalVideoStats>(wParam);
    case EID_REMOTE_VIDEO_STATS:
        return Delete<agora::rtc::RemoteVideoStats>(wParam);
    case EID_STREAM_MESSAGE:
        return Delete<StreamMessageEvent>(wParam);
    case EID_STREAM_PUBLISHED:
    case EID_STREAM_UNPUBLISHED:
        return Delete<StreamPublishEvent>(wParam);
    case EID_VIDEO_SIZE_CHANGED:
        return Delete<VideoSizeEvent>(wParam);
    case EID_NETWORK_QUALITY:
        return Delete<NetworkQualityEvent>(wParam);
    default:
        return; // camera ready, connection lost, video stopped and unused ids carry nothing
    }
}

void RegisterEngineEventFreeRoutine()
{
    static std::once_flag once;
    // call_once makes repeated calls, from several handlers or threads, register the routine only
    // once.
    std::call_once(once, [] {
        RegisterMessageFreeRoutine(kFirstEngineEventMessage, kLastEngineEventMessage, FreeEngineEventMessage);
    });
}
