#pragma once
// The application's one engine event handler: turns each engine callback into a heap record
// posted to the receiver window as EngineEventMessage(id) (rtc/engine_events.h).
//
// Callbacks run on the engine's threads, possibly several at once. Each copies what it needs
// from its arguments before returning and never waits for the receiver. Without a receiver it
// allocates and posts nothing; when the post fails (the window is gone) it frees the record.
#include <atomic>

#include "platform/rtcsdk/rtc_engine.h"
#include "platform/ui/window.h"
#include "rtc/engine_events.h"

class CAGEngineEventHandler : public agora::rtc::IRtcEngineEventHandler {
public:
    CAGEngineEventHandler();
    ~CAGEngineEventHandler() override;

    // The receiver window; null stops the posting (set when the main window goes).
    void SetMsgHandlerWnd(HWND hwnd) { receiver_.store(hwnd); }
    HWND GetMsgHandlerWnd() const { return receiver_.load(); }

    void onWarning(int warn, const char* msg) override;
    void onError(int err, const char* msg) override;
    void onJoinChannelSuccess(const char* channel, agora::rtc::uid_type uid, int elapsed) override;
    void onRejoinChannelSuccess(const char* channel, agora::rtc::uid_type uid, int elapsed) override;
    void onLeaveChannel(const agora::rtc::RtcStats& stats) override;
    void onUserJoined(agora::rtc::uid_type uid, int elapsed) override;
    void onUserOffline(agora::rtc::uid_type uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason) override;
    void onLastmileQuality(int quality) override;
    void onConnectionInterrupted() override;
    void onConnectionLost() override;
    void onAudioQuality(agora::rtc::uid_type uid, int quality, unsigned short delay, unsigned short lost) override;
    void onRtcStats(const agora::rtc::RtcStats& stats) override;
    void onNetworkQuality(agora::rtc::uid_type uid, int txQuality, int rxQuality) override;
    void onLocalVideoStats(const agora::rtc::LocalVideoStats& stats) override;
    void onRemoteVideoStats(const agora::rtc::RemoteVideoStats& stats) override;
    void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo* speakers, unsigned int speakerNumber,
                                 int totalVolume) override;
    void onVideoStopped() override;
    void onFirstLocalVideoFrame(int width, int height, int elapsed) override;
    void onFirstRemoteVideoDecoded(agora::rtc::uid_type uid, int width, int height, int elapsed) override;
    void onFirstRemoteVideoFrame(agora::rtc::uid_type uid, int width, int height, int elapsed) override;
    void onUserMuteAudio(agora::rtc::uid_type uid, bool muted) override;
    void onUserMuteVideo(agora::rtc::uid_type uid, bool muted) override;
    void onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override;
    void onCameraReady() override;
    void onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override;
    void onVideoSizeChanged(agora::rtc::uid_type uid, int width, int height, int rotation) override;
    void onStreamMessage(agora::rtc::uid_type uid, int streamId, const char* data, std::size_t length) override;
    void onStreamPublished(const char* url, int error) override;
    void onStreamUnpublished(const char* url) override;

private:
    // Posts a record made by make() (only called when there is a receiver).
    template <class Make>
    void Post(int id, Make make, LPARAM lParam = 0);
    void PostEmpty(int id);

    std::atomic<HWND> receiver_{nullptr};
};
