#pragma once
// Engine events as window messages. Every callback of the RTC engine that the application
// uses reaches the receiver window (the main window) as the posted message
// EngineEventMessage(id) = WM_USER + 0x200 + id, with a heap record in wParam (or 0 where the
// table below says none) and lParam 0, except EID_STREAM_PUBLISHED whose lParam is the engine's
// error code (0 = success).
//
// The receiver owns the record from the moment it is posted. Its handler frees it, also for
// events it does not act on, with FreeEngineEvent(msg, wParam); the same routine frees the
// records of messages that never reach a window (registered with the message model by
// RegisterEngineEventFreeRoutine, which the event handler calls when it is made).
//
// Texts are narrow, as the engine delivers them, each an owned copy with its terminator.
#include <cstdint>
#include <memory>

#include "platform/os/types.h"
#include "platform/rtcsdk/rtc_engine.h"
#include "platform/ui/messages.h"

enum EngineEventId {
    EID_JOIN_CHANNEL_SUCCESS = 1,        // ChannelEvent
    EID_REJOIN_CHANNEL_SUCCESS = 2,      // ChannelEvent
    EID_ERROR = 3,                       // ErrorEvent
    EID_AUDIO_QUALITY = 4,               // AudioQualityEvent
    EID_AUDIO_VOLUME_INDICATION = 8,     // VolumeIndicationEvent
    EID_LEAVE_CHANNEL = 9,               // agora::rtc::RtcStats
    EID_AUDIO_DEVICE_STATE_CHANGED = 12, // DeviceStateEvent
    EID_LASTMILE_QUALITY = 13,           // LastmileQualityEvent
    EID_FIRST_LOCAL_VIDEO_FRAME = 14,    // FirstLocalFrameEvent
    EID_FIRST_REMOTE_VIDEO_DECODED = 15, // RemoteVideoFrameEvent
    EID_FIRST_REMOTE_VIDEO_FRAME = 16,   // RemoteVideoFrameEvent
    EID_USER_JOINED = 17,                // UserJoinedEvent
    EID_USER_OFFLINE = 18,               // UserOfflineEvent
    EID_USER_MUTE_AUDIO = 19,            // UserMuteEvent
    EID_USER_MUTE_VIDEO = 20,            // UserMuteEvent
    EID_LOCAL_VIDEO_STATS = 22,          // agora::rtc::LocalVideoStats
    EID_REMOTE_VIDEO_STATS = 23,         // agora::rtc::RemoteVideoStats
    EID_CAMERA_READY = 24,               // none
    EID_CONNECTION_LOST = 25,            // none
    EID_VIDEO_DEVICE_STATE_CHANGED = 27, // DeviceStateEvent
    EID_VIDEO_STOPPED = 28,              // none
    EID_STREAM_MESSAGE = 33,             // StreamMessageEvent
    EID_STREAM_PUBLISHED = 34,           // StreamPublishEvent, lParam = error code
    EID_STREAM_UNPUBLISHED = 35,         // StreamPublishEvent
    EID_VIDEO_SIZE_CHANGED = 36,         // VideoSizeEvent
    EID_NETWORK_QUALITY = 37,            // NetworkQualityEvent
    EID_RTC_STATS = 38,                  // agora::rtc::RtcStats
};

constexpr UINT EngineEventMessage(int id) { return WM_USER + 0x200 + static_cast<UINT>(id); }

constexpr UINT kFirstEngineEventMessage = EngineEventMessage(EID_JOIN_CHANNEL_SUCCESS);
constexpr UINT kLastEngineEventMessage = EngineEventMessage(EID_RTC_STATS);

using OwnedText = std::unique_ptr<char[]>;

struct ChannelEvent {
    OwnedText channel;
    std::uint32_t uid = 0;
    std::int32_t elapsed = 0;
};

struct ErrorEvent {
    std::int32_t error = 0;
    OwnedText message; // null when the engine gave no text
};

struct AudioQualityEvent {
    std::uint32_t uid = 0;
    std::int32_t quality = 0;
    std::uint16_t delay = 0;
    std::uint16_t lost = 0;
};

struct VolumeIndicationEvent {
    std::unique_ptr<agora::rtc::AudioVolumeInfo[]> speakers; // count entries (never null)
    std::uint32_t count = 0;
    std::int32_t totalVolume = 0;
};

struct DeviceStateEvent {
    OwnedText deviceId;
    std::int32_t deviceType = 0;
    std::int32_t deviceState = 0;
};

struct LastmileQualityEvent {
    std::int32_t quality = 0;
};

struct FirstLocalFrameEvent {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t elapsed = 0;
};

struct RemoteVideoFrameEvent {
    std::uint32_t uid = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t elapsed = 0;
};

struct UserJoinedEvent {
    std::uint32_t uid = 0;
    std::int32_t elapsed = 0;
};

struct UserOfflineEvent {
    std::uint32_t uid = 0;
    std::int32_t reason = 0;
};

struct UserMuteEvent {
    std::uint32_t uid = 0;
    std::uint8_t muted = 0;
};

struct StreamMessageEvent {
    std::uint32_t uid = 0;
    std::int32_t streamId = 0;
    std::unique_ptr<char[]> data; // length bytes (never null)
    std::uint32_t length = 0;
};

struct VideoSizeEvent {
    std::uint32_t uid = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rotation = 0;
};

struct NetworkQualityEvent {
    std::uint32_t uid = 0;
    std::int32_t txQuality = 0;
    std::int32_t rxQuality = 0;
};

// The push address record of the published and unpublished events.
struct StreamPublishEvent {
    OwnedText url;
    std::int32_t error = 0; // published event only
};

// Frees the record of an engine-event message (any of the numbers above; others are ignored).
void FreeEngineEvent(UINT msg, WPARAM wParam);

// Binds FreeEngineEvent to the engine-event message numbers in the message model. Idempotent.
void RegisterEngineEventFreeRoutine();
