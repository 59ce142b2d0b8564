#pragma once
// The bridge to the RTC engine: one engine and one bridge object for the whole process,
// created on first use and never released. Everything here runs on the UI thread.
//
// Operations return TRUE exactly when the engine returned 0. A failed operation leaves the
// stored state as it was, except the client role, which is stored whatever the answer.
// Wide texts handed to the engine (channel name, App ID) are narrowed to the ANSI code page
// into 128 bytes; a text that does not fit, or has characters the code page lacks, is refused
// without calling the engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/types.h"
#include "platform/rtcsdk/rtc_engine.h"
#include "platform/ui/window.h"

class CAGEngineEventHandler;

class CAGEngineObject {
public:
    // The engine, made on the first call.
    static agora::rtc::IRtcEngine* GetEngine();
    // The bridge (and the engine when missing). With an App ID, initialises the engine with the
    // process's event handler and that App ID again, ignoring the result.
    static CAGEngineObject* GetInstance(const wchar_t* appId = nullptr);
    // The process's one event handler.
    static CAGEngineEventHandler& GetEventHandler();

    void SetMsgHandlerWnd(HWND hwnd);
    // The engine's own log: path when it names an existing file or folder, else "AgoraSDK.log"
    // beside the executable.
    BOOL SetLogFilePath(const wchar_t* path = nullptr);
    BOOL JoinChannel(const wchar_t* channelName, std::uint32_t uid);
    BOOL LeaveChannel();
    BOOL EnableVideo(BOOL enable);
    BOOL MuteLocalAudio(BOOL mute);
    BOOL MuteLocalVideo(BOOL mute);
    BOOL EnableLastmileTest(BOOL enable);
    BOOL SetClientRole(int role);
    void SetSelfUID(std::uint32_t uid) { selfUid_ = uid; }
    std::uint32_t GetSelfUID() const { return selfUid_; }

    // The stored state.
    const std::wstring& GetChannelName() const { return channelName_; }
    BOOL IsVideoEnabled() const { return videoEnabled_; }
    BOOL IsLocalAudioMuted() const { return localAudioMuted_; }
    BOOL IsLocalVideoMuted() const { return localVideoMuted_; }
    int GetClientRole() const { return clientRole_; }

private:
    CAGEngineObject() = default;

    std::uint32_t selfUid_ = 0;
    std::wstring channelName_;
    BOOL videoEnabled_ = FALSE;
    BOOL localAudioMuted_ = FALSE;
    BOOL localVideoMuted_ = FALSE;
    int clientRole_ = 0;
};

// A short-lived holder of the engine's parameter interface (released with the object). Every
// setter returns the engine's answer, or -7 when the interface could not be had. JSON texts
// are at most 511 characters; a text that would be longer is not sent (-2).
class RtcEngineParameters {
public:
    explicit RtcEngineParameters(agora::rtc::IRtcEngine* engine);
    ~RtcEngineParameters();
    RtcEngineParameters(const RtcEngineParameters&) = delete;
    RtcEngineParameters& operator=(const RtcEngineParameters&) = delete;

    int enableDualStreamMode(bool enabled);
    int setRemoteDefaultVideoStreamType(int streamType);
    int enableLocalVideo(bool enabled);
    int enableLoopbackRecording(bool enabled, const char* deviceName = nullptr);
    int muteLocalAudioStream(bool mute);
    int muteLocalVideoStream(bool mute);
    int setRemoteVideoStreamType(std::uint32_t uid, int streamType);
    int muteRemoteAudioStream(std::uint32_t uid, bool mute);
    int setLogFile(const char* filePath);

private:
    int SetJson(const char* format, ...) __attribute__((format(printf, 2, 3)));

    agora::rtc::IRtcEngineParameter* parameters_ = nullptr;
};

// Probes of the audio devices: hold the engine's device manager and one device collection.
class CAGAudioDevices {
public:
    CAGAudioDevices(const CAGAudioDevices&) = delete;
    CAGAudioDevices& operator=(const CAGAudioDevices&) = delete;

    // TRUE when a collection was obtained; on failure nothing is held.
    BOOL Create(agora::rtc::IRtcEngine* engine);
    // Releases the collection, then the manager.
    void Close();

protected:
    explicit CAGAudioDevices(bool recording) : recording_(recording) { }
    ~CAGAudioDevices() { Close(); }

private:
    const bool recording_;
    agora::rtc::IAudioDeviceManager* manager_ = nullptr;
    agora::rtc::IAudioDeviceCollection* collection_ = nullptr;
};

class CAGAudioInputDevices : public CAGAudioDevices {
public:
    CAGAudioInputDevices() : CAGAudioDevices(true) { }
};

class CAGAudioOutputDevices : public CAGAudioDevices {
public:
    CAGAudioOutputDevices() : CAGAudioDevices(false) { }
};

// Copies an ANSI (code page 936) path into out as UTF-8, with '\' turned into '/'. Returns out,
// or null (out untouched) when the input and its terminator exceed outSize, the path is longer
// than MAX_PATH characters, it is not valid in the code page, or the UTF-8 text does not fit.
char* AnsiPathToUtf8(const char* path, char* out, std::size_t outSize);
