#pragma once
// The RTC engine interface: the engine, its event handler, the parameter interface and the
// audio device manager, and the factory that makes an engine.
//
// The engine copies every argument during the call and never calls back from inside an API
// call: events reach the handler on the engine's own threads (possibly two callbacks at once),
// decoded frames reach the frame observer (media_engine.h) on its render thread. Pointers
// passed to a callback are valid only until the callback returns.
// Every operation before a successful initialize returns -ERR_NOT_INITIALIZED.
#include <cstddef>

#include "platform/rtcsdk/rtc_base.h"

namespace agora {
namespace rtc {

// Receives the engine's events. Every callback has an empty default; override what you need.
class IRtcEngineEventHandler {
public:
    virtual ~IRtcEngineEventHandler() { }

    virtual void onWarning(int warn, const char* msg) { (void)warn, (void)msg; }
    virtual void onError(int err, const char* msg) { (void)err, (void)msg; }
    virtual void onJoinChannelSuccess(const char* channel, uid_type uid, int elapsed)
    {
        (void)channel, (void)uid, (void)elapsed;
    }
    virtual void onRejoinChannelSuccess(const char* channel, uid_type uid, int elapsed)
    {
        (void)channel, (void)uid, (void)elapsed;
    }
    virtual void onLeaveChannel(const RtcStats& stats) { (void)stats; }
    virtual void onUserJoined(uid_type uid, int elapsed) { (void)uid, (void)elapsed; }
    virtual void onUserOffline(uid_type uid, USER_OFFLINE_REASON_TYPE reason) { (void)uid, (void)reason; }
    virtual void onLastmileQuality(int quality) { (void)quality; }
    virtual void onConnectionInterrupted() { }
    virtual void onConnectionLost() { }
    virtual void onAudioQuality(uid_type uid, int quality, unsigned short delay, unsigned short lost)
    {
        (void)uid, (void)quality, (void)delay, (void)lost;
    }
    virtual void onRtcStats(const RtcStats& stats) { (void)stats; }
    virtual void onNetworkQuality(uid_type uid, int txQuality, int rxQuality)
    {
        (void)uid, (void)txQuality, (void)rxQuality;
    }
    virtual void onLocalVideoStats(const LocalVideoStats& stats) { (void)stats; }
    virtual void onRemoteVideoStats(const RemoteVideoStats& stats) { (void)stats; }
    virtual void onAudioVolumeIndication(const AudioVolumeInfo* speakers, unsigned int speakerNumber, int totalVolume)
    {
        (void)speakers, (void)speakerNumber, (void)totalVolume;
    }
    virtual void onVideoStopped() { }
    virtual void onFirstLocalVideoFrame(int width, int height, int elapsed)
    {
        (void)width, (void)height, (void)elapsed;
    }
    virtual void onFirstRemoteVideoDecoded(uid_type uid, int width, int height, int elapsed)
    {
        (void)uid, (void)width, (void)height, (void)elapsed;
    }
    virtual void onFirstRemoteVideoFrame(uid_type uid, int width, int height, int elapsed)
    {
        (void)uid, (void)width, (void)height, (void)elapsed;
    }
    virtual void onUserMuteAudio(uid_type uid, bool muted) { (void)uid, (void)muted; }
    virtual void onUserMuteVideo(uid_type uid, bool muted) { (void)uid, (void)muted; }
    virtual void onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
    {
        (void)deviceId, (void)deviceType, (void)deviceState;
    }
    virtual void onCameraReady() { }
    virtual void onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
    {
        (void)deviceId, (void)deviceType, (void)deviceState;
    }
    virtual void onVideoSizeChanged(uid_type uid, int width, int height, int rotation)
    {
        (void)uid, (void)width, (void)height, (void)rotation;
    }
    virtual void onStreamMessage(uid_type uid, int streamId, const char* data, std::size_t length)
    {
        (void)uid, (void)streamId, (void)data, (void)length;
    }
    virtual void onStreamPublished(const char* url, int error) { (void)url, (void)error; }
    virtual void onStreamUnpublished(const char* url) { (void)url; }
};

struct RtcEngineContext {
    IRtcEngineEventHandler* eventHandler = nullptr;
    const char* appId = nullptr;
};

// Engine parameters (queryInterface AGORA_IID_RTC_ENGINE_PARAMETER). Each setter returns 0 or a
// negative error code (-ERR_INVALID_ARGUMENT for a text that is not the JSON it must be).
class IRtcEngineParameter {
public:
    virtual void release() = 0;
    virtual int setInt(const char* key, int value) = 0;
    virtual int setString(const char* key, const char* value) = 0;
    // value: a JSON object text.
    virtual int setObject(const char* key, const char* value) = 0;
    // parameters: a JSON object text whose members are set one by one.
    virtual int setParameters(const char* parameters) = 0;
    // Converts a file path to the engine's form ('/' separators) into convertedPath of size
    // bytes; -ERR_INVALID_ARGUMENT for a null or empty path or one that does not fit.
    virtual int convertPath(const char* filePath, char* convertedPath, std::size_t size) = 0;

protected:
    virtual ~IRtcEngineParameter() { }
};

constexpr std::size_t MAX_DEVICE_ID_LENGTH = 512;

class IAudioDeviceCollection {
public:
    virtual int getCount() = 0;
    // deviceName and deviceId: MAX_DEVICE_ID_LENGTH bytes each.
    virtual int getDevice(int index, char* deviceName, char* deviceId) = 0;
    virtual void release() = 0;

protected:
    virtual ~IAudioDeviceCollection() { }
};

// Audio devices (queryInterface AGORA_IID_AUDIO_DEVICE_MANAGER). Enumeration returns a new
// collection the caller releases, or null when the devices cannot be listed.
class IAudioDeviceManager {
public:
    virtual IAudioDeviceCollection* enumeratePlaybackDevices() = 0;
    virtual IAudioDeviceCollection* enumerateRecordingDevices() = 0;
    virtual void release() = 0;

protected:
    virtual ~IAudioDeviceManager() { }
};

class IRtcEngine {
public:
    // May be called again (a new App ID or handler); waits until no callback to the previous
    // handler is running.
    virtual int initialize(const RtcEngineContext& context) = 0;
    // Stops the engine's threads (no callback is running or will run afterwards) and frees the
    // engine. Never call it from one of the engine's callbacks.
    virtual void release(bool sync = false) = 0;
    virtual int setChannelProfile(CHANNEL_PROFILE_TYPE profile) = 0;
    virtual int setClientRole(CLIENT_ROLE_TYPE role) = 0;
    // uid 0 asks the engine to choose one; the join-success event reports the uid in use.
    virtual int joinChannel(const char* token, const char* channelId, const char* info, uid_type uid) = 0;
    virtual int leaveChannel() = 0;
    // Fills *inter with a new interface object the caller releases.
    virtual int queryInterface(INTERFACE_ID_TYPE iid, void** inter) = 0;
    virtual int enableVideo() = 0;
    virtual int disableVideo() = 0;
    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration& config) = 0;
    virtual int startPreview() = 0;
    virtual int stopPreview() = 0;
    virtual int enableLastmileTest() = 0;
    virtual int disableLastmileTest() = 0;
    // Each accepted call is answered by exactly one onStreamPublished.
    virtual int addPublishStreamUrl(const char* url, bool transcodingEnabled) = 0;
    virtual int removePublishStreamUrl(const char* url) = 0;
    virtual int setLiveTranscoding(const LiveTranscoding& transcoding) = 0;
    virtual int removeInjectStreamUrl(const char* url) = 0;

protected:
    virtual ~IRtcEngine() { }
};

// Makes a new engine (the simulated engine of this build).
IRtcEngine* createRtcEngine();

} // namespace rtc
} // namespace agora
