#pragma once
// Common types of the RTC engine interface: result codes, enumerations, the configuration and
// layout structures the application fills in, and the statistics records the engine reports.
// Texts are narrow; results are int, 0 = success, a negative error code otherwise.
#include <cstdint>

namespace agora {
namespace rtc {

using uid_type = unsigned int;

// Error codes (reported negated as call results, positive in events).
enum ERROR_CODE_TYPE {
    ERR_OK = 0,
    ERR_FAILED = 1,
    ERR_INVALID_ARGUMENT = 2,
    ERR_NOT_READY = 3,
    ERR_NOT_SUPPORTED = 4,
    ERR_REFUSED = 5,
    ERR_NOT_INITIALIZED = 7,
    ERR_ALREADY_IN_USE = 19,
    ERR_JOIN_CHANNEL_REJECTED = 17,
    ERR_NOT_IN_CHANNEL = 113,
};

enum CHANNEL_PROFILE_TYPE {
    CHANNEL_PROFILE_COMMUNICATION = 0,
    CHANNEL_PROFILE_LIVE_BROADCASTING = 1,
};

enum CLIENT_ROLE_TYPE {
    CLIENT_ROLE_BROADCASTER = 1,
    CLIENT_ROLE_AUDIENCE = 2,
};

enum USER_OFFLINE_REASON_TYPE {
    USER_OFFLINE_QUIT = 0,
    USER_OFFLINE_DROPPED = 1,
    USER_OFFLINE_BECOME_AUDIENCE = 2,
};

enum MEDIA_DEVICE_TYPE {
    AUDIO_PLAYOUT_DEVICE = 0,
    AUDIO_RECORDING_DEVICE = 1,
    VIDEO_RENDER_DEVICE = 2,
    VIDEO_CAPTURE_DEVICE = 3,
};

enum MEDIA_DEVICE_STATE_TYPE {
    MEDIA_DEVICE_STATE_ACTIVE = 1,
    MEDIA_DEVICE_STATE_DISABLED = 2,
    MEDIA_DEVICE_STATE_NOT_PRESENT = 4,
    MEDIA_DEVICE_STATE_UNPLUGGED = 8,
};

enum INTERFACE_ID_TYPE {
    AGORA_IID_AUDIO_DEVICE_MANAGER = 1,
    AGORA_IID_VIDEO_DEVICE_MANAGER = 2,
    AGORA_IID_RTC_ENGINE_PARAMETER = 3,
    AGORA_IID_MEDIA_ENGINE = 4,
};

enum ORIENTATION_MODE {
    ORIENTATION_MODE_ADAPTIVE = 0,
    ORIENTATION_MODE_FIXED_LANDSCAPE = 1,
    ORIENTATION_MODE_FIXED_PORTRAIT = 2,
};

struct VideoEncoderConfiguration {
    int width;
    int height;
    int frameRate;
    int minFrameRate;
    int bitrate; // kbps
    int minBitrate;
    ORIENTATION_MODE orientationMode;
    int degradationPreference;

    VideoEncoderConfiguration(int width_, int height_, int frameRate_, int bitrate_, ORIENTATION_MODE orientation)
        : width(width_), height(height_), frameRate(frameRate_), minFrameRate(-1), bitrate(bitrate_), minBitrate(-1),
          orientationMode(orientation), degradationPreference(0)
    {
    }
    VideoEncoderConfiguration() : VideoEncoderConfiguration(640, 360, 15, 0, ORIENTATION_MODE_ADAPTIVE) { }
};

// One user placed in the transcoded picture; the region is in pixels of the output picture.
struct TranscodingUser {
    uid_type uid = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int zOrder = 0;
    double alpha = 1.0;
    int audioChannel = 0;
};

struct RtcImage {
    const char* url = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The layout the cloud transcoder composes for every published address. The engine copies it
// (users, texts and images included) during setLiveTranscoding.
struct LiveTranscoding {
    int width = 360;
    int height = 640;
    int videoBitrate = 400;
    int videoFramerate = 15;
    bool lowLatency = false;
    int videoGop = 30;
    int videoCodecProfile = 100;
    unsigned int backgroundColor = 0;
    unsigned int userCount = 0;
    TranscodingUser* transcodingUsers = nullptr;
    const char* transcodingExtraInfo = nullptr;
    const char* metadata = nullptr;
    RtcImage* watermark = nullptr;
    RtcImage* backgroundImage = nullptr;
    int audioSampleRate = 48000;
    int audioBitrate = 48;
    int audioChannels = 1;
};

struct InjectStreamConfig {
    int width = 0;
    int height = 0;
    int videoGop = 30;
    int videoFramerate = 15;
    int videoBitrate = 400;
    int audioSampleRate = 48000;
    int audioBitrate = 48;
    int audioChannels = 1;
};

struct RtcStats {
    unsigned int duration = 0; // seconds in the channel
    unsigned int txBytes = 0;
    unsigned int rxBytes = 0;
    unsigned short txKBitRate = 0;
    unsigned short rxKBitRate = 0;
    unsigned int userCount = 0;
    double cpuAppUsage = 0;
    double cpuTotalUsage = 0;
};

struct LocalVideoStats {
    int sentBitrate = 0;
    int sentFrameRate = 0;
};

struct RemoteVideoStats {
    uid_type uid = 0;
    int delay = 0;
    int width = 0;
    int height = 0;
    int receivedBitrate = 0;
    int receivedFrameRate = 0;
};

struct AudioVolumeInfo {
    uid_type uid = 0;
    unsigned int volume = 0;
};

} // namespace rtc
} // namespace agora
