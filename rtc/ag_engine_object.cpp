/*
 * Bridges the UI to the RTC engine. GetEngine creates the one engine on its first call, and
 * GetInstance creates the one bridge object, initialising the engine with the global event handler
 * when an App ID is given and survives narrowing. Bridge operations call the engine and update the
 * stored state from its answer. RtcEngineParameters holds the engine's parameter interface for its
 * own lifetime and turns typed settings into JSON or key-value calls on it. CAGAudioDevices holds
 * a device manager and one collection, and AnsiPathToUtf8 converts code-page paths to UTF-8 with
 * forward slashes.
 */
#include "rtc/ag_engine_object.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "rtc/ag_engine_event_handler.h"

using namespace agora::rtc;

namespace {

// Room for 127 bytes of text plus the terminator.
constexpr std::size_t kNarrowBufferSize = 128;
constexpr std::size_t kJsonBufferSize = 512;
constexpr std::size_t kLogPathBufferSize = 1024;
constexpr int kNoParameterInterface = -ERR_NOT_INITIALIZED;

// Made before start-up; the engine's threads end before it is destroyed.
CAGEngineEventHandler g_eventHandler;

// The text narrowed to the ANSI code page for one of the engine's 128-byte buffers, or nothing
// when it does not fit with its terminator or loses characters on the way.
std::optional<std::string> NarrowForEngine(const wchar_t* text)
{
    // A narrowed text of 127 bytes fits with its terminator; one of 128 bytes is refused.
    if (!text)
        return std::nullopt;
    const std::wstring wide(text);
    std::string narrow = os::WideToAnsi(wide);
    if (narrow.size() + 1 > kNarrowBufferSize || os::AnsiToWide(narrow) != wide)
        return std::nullopt;
    return narrow;
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// A text as the inside of a JSON string: quotes, backslashes and control characters escaped.
std::string JsonEscaped(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool PathExists(const std::wstring& path)
{
    // The error_code overload of exists reports a failure as false instead of throwing, so an
    // unreadable path counts as missing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(os::WideToUtf8(path)), error);
}

} // namespace

// ---- CAGEngineObject ----------------------------------------------------------------------

IRtcEngine* CAGEngineObject::GetEngine()
{
    // A function-local static is initialised once, even when first calls happen at the same time,
    // so only one engine is created.
    static IRtcEngine* const engine = createRtcEngine(); // never released
    return engine;
}

CAGEngineObject* CAGEngineObject::GetInstance(const wchar_t* appId)
{
    static CAGEngineObject* const instance = new CAGEngineObject; // lives as long as the process
    IRtcEngine* engine = GetEngine();
    // context.appId points into narrow, which lives until the end of this block and so outlasts
    // initialize. A null or unnarrowable App ID skips initialisation but still returns the bridge.
    if (appId) {
        if (const std::optional<std::string> narrow = NarrowForEngine(appId)) {
            RtcEngineContext context;
            context.eventHandler = &g_eventHandler;
            context.appId = narrow->c_str();
            engine->initialize(context);
        }
    }
    return instance;
}

CAGEngineEventHandler& CAGEngineObject::GetEventHandler() { return g_eventHandler; }

void CAGEngineObject::SetMsgHandlerWnd(HWND hwnd) { g_eventHandler.SetMsgHandlerWnd(hwnd); }

BOOL CAGEngineObject::SetLogFilePath(const wchar_t* path)
{
    std::string utf8;
    // A null, empty or nonexistent path falls back to the executable's folder. Backslashes become
    // '/' so both branches hand the engine the same separator.
    if (path && *path && PathExists(path)) {
        utf8 = os::WideToUtf8(path);
        std::replace(utf8.begin(), utf8.end(), '\\', '/');
    } else {
        // The executable's path is already UTF-8 with '/' separators here.
        const std::string exe = os::GetExecutablePath();
        // For C:/app/demo.exe the last slash is at index 6, giving C:/app/AgoraSDK.log; a path
        // without '/' gives just AgoraSDK.log.
        const std::size_t slash = exe.find_last_of('/');
        utf8 = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "AgoraSDK.log";
    }
    // The parameter interface is held only for this call and is released when parameters goes out
    // of scope.
    RtcEngineParameters parameters(GetEngine());
    return parameters.setLogFile(utf8.c_str()) == 0 ? TRUE : FALSE;
}

BOOL CAGEngineObject::JoinChannel(const wchar_t* channelName, std::uint32_t uid)
{
    const std::optional<std::string> narrow = NarrowForEngine(channelName);
    if (!narrow)
        return FALSE;
    // channelName_ changes only after the engine accepts the join, and it keeps the wide text, not
    // the narrowed copy.
    if (GetEngine()->joinChannel(nullptr, narrow->c_str(), nullptr, uid) != 0)
        return FALSE;
    channelName_ = channelName;
    return TRUE;
}

BOOL CAGEngineObject::LeaveChannel()
{
    IRtcEngine* engine = GetEngine();
    // The preview is stopped first and its result ignored; only leaveChannel's answer decides the
    // return value.
    engine->stopPreview();
    return engine->leaveChannel() == 0 ? TRUE : FALSE;
}

BOOL CAGEngineObject::EnableVideo(BOOL enable)
{
    IRtcEngine* engine = GetEngine();
    if ((enable ? engine->enableVideo() : engine->disableVideo()) != 0)
        return FALSE;
    videoEnabled_ = enable;
    return TRUE;
}

namespace {

// Sends a local mute change through the parameter interface; the flag is stored only when the
// engine took it.
BOOL SendLocalMute(int (RtcEngineParameters::*send)(bool), BOOL mute, BOOL& stored)
{
    // send is a member pointer, so both local mutes share this path. mute != FALSE turns any
    // nonzero BOOL into true, while stored keeps the caller's raw BOOL.
    RtcEngineParameters parameters(CAGEngineObject::GetEngine());
    if ((parameters.*send)(mute != FALSE) != 0)
        return FALSE;
    stored = mute;
    return TRUE;
}

} // namespace

BOOL CAGEngineObject::MuteLocalAudio(BOOL mute)
{
    return SendLocalMute(&RtcEngineParameters::muteLocalAudioStream, mute, localAudioMuted_);
}

BOOL CAGEngineObject::MuteLocalVideo(BOOL mute)
{
    return SendLocalMute(&RtcEngineParameters::muteLocalVideoStream, mute, localVideoMuted_);
}

BOOL CAGEngineObject::EnableLastmileTest(BOOL enable)
{
    IRtcEngine* engine = GetEngine();
    return (enable ? engine->enableLastmileTest() : engine->disableLastmileTest()) == 0 ? TRUE : FALSE;
}

BOOL CAGEngineObject::SetClientRole(int role)
{
    // role is cast to the engine's enum without a range check.
    const int result = GetEngine()->setClientRole(static_cast<CLIENT_ROLE_TYPE>(role));
    clientRole_ = role;
    return result == 0 ? TRUE : FALSE;
}

// ---- RtcEngineParameters ------------------------------------------------------------------

RtcEngineParameters::RtcEngineParameters(IRtcEngine* engine)
{
    // parameters_ stays null when engine is null or the query fails, and each setter checks it
    // before use.
    void* parameters = nullptr;
    if (engine && engine->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &parameters) == 0)
        parameters_ = static_cast<IRtcEngineParameter*>(parameters);
}

RtcEngineParameters::~RtcEngineParameters()
{
    // Releases the reference the constructor obtained; copying is deleted, so it is released once.
    if (parameters_)
        parameters_->release();
}

int RtcEngineParameters::SetJson(const char* format, ...)
{
    if (!parameters_)
        return kNoParameterInterface;
    char json[kJsonBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would have, so a 511-character JSON fits with its
    // terminator, while 512 or more means the text was cut.
    const int length = std::vsnprintf(json, sizeof json, format, args);
    va_end(args);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof json)
        return -ERR_INVALID_ARGUMENT; // a cut text would be broken JSON: not sent
    return parameters_->setParameters(json);
}

int RtcEngineParameters::enableDualStreamMode(bool enabled)
{
    // The same flag is sent under two keys, once as true/false and once as 1/0.
    return SetJson("{\"rtc.dual_stream_mode\":%s,\"che.video.enableLowBitRateStream\":%d}", Bool(enabled),
                   enabled ? 1 : 0);
}

int RtcEngineParameters::setRemoteDefaultVideoStreamType(int streamType)
{
    if (!parameters_)
        return kNoParameterInterface;
    return parameters_->setInt("rtc.video.set_remote_default_video_stream_type", streamType);
}

int RtcEngineParameters::enableLocalVideo(bool enabled)
{
    const char* flag = Bool(enabled);
    return SetJson("{\"rtc.video.capture\":%s,\"che.video.local.capture\":%s,\"che.video.local.render\":%s,"
                   "\"che.video.local.send\":%s}",
                   flag, flag, flag, flag);
}

int RtcEngineParameters::enableLoopbackRecording(bool enabled, const char* deviceName)
{
    // Without a device name, only the recording flag is sent; a given name is escaped so that
    // quotes or backslashes in it cannot break the JSON.
    if (!deviceName)
        return SetJson("{\"che.audio.loopback.recording\":%s}", Bool(enabled));
    return SetJson("{\"che.audio.loopback.deviceName\":\"%s\",\"che.audio.loopback.recording\":%s}",
                   JsonEscaped(deviceName).c_str(), Bool(enabled));
}

int RtcEngineParameters::muteLocalAudioStream(bool mute)
{
    return SetJson("{\"rtc.audio.mute_me\":%s,\"che.audio.mute_me\":%s}", Bool(mute), Bool(mute));
}

int RtcEngineParameters::muteLocalVideoStream(bool mute)
{
    // The second key holds the opposite of mute: muting sends false for local sending.
    return SetJson("{\"rtc.video.mute_me\":%s,\"che.video.local.send\":%s}", Bool(mute), Bool(!mute));
}

int RtcEngineParameters::setRemoteVideoStreamType(std::uint32_t uid, int streamType)
{
    return SetJson("{\"rtc.video.set_remote_video_stream\":{\"uid\":%u,\"stream\":%d}, "
                   "\"che.video.setstream\":{\"uid\":%u,\"stream\":%d}}",
                   uid, streamType, uid, streamType);
}

int RtcEngineParameters::muteRemoteAudioStream(std::uint32_t uid, bool mute)
{
    if (!parameters_)
        return kNoParameterInterface;
    char value[kJsonBufferSize];
    // A uid has at most 10 digits, so this text fits the buffer; the object goes under a separate
    // key through setObject rather than through SetJson.
    std::snprintf(value, sizeof value, "{\"uid\":%u,\"mute\":%s}", uid, Bool(mute));
    return parameters_->setObject("rtc.audio.mute_peer", value);
}

int RtcEngineParameters::setLogFile(const char* filePath)
{
    if (!parameters_)
        return kNoParameterInterface;
    char converted[kLogPathBufferSize];
    // The engine's converted path is used when conversion succeeds; otherwise the path goes as
    // given, and a null path goes as an empty string.
    if (filePath && parameters_->convertPath(filePath, converted, sizeof converted) == 0)
        return parameters_->setString("rtc.log_file", converted);
    return parameters_->setString("rtc.log_file", filePath ? filePath : "");
}

// ---- Audio device probes ------------------------------------------------------------------

BOOL CAGAudioDevices::Create(IRtcEngine* engine)
{
    // Releases anything held from an earlier Create, so a repeated call does not leak.
    Close();
    void* manager = nullptr;
    if (!engine || engine->queryInterface(AGORA_IID_AUDIO_DEVICE_MANAGER, &manager) != 0 || !manager)
        return FALSE;
    manager_ = static_cast<IAudioDeviceManager*>(manager);
    // recording_, fixed by the subclass, picks recording or playback devices; when no collection
    // comes back, the manager is released too.
    collection_ = recording_ ? manager_->enumerateRecordingDevices() : manager_->enumeratePlaybackDevices();
    if (!collection_) {
        Close();
        return FALSE;
    }
    return TRUE;
}

void CAGAudioDevices::Close()
{
    // Each pointer is nulled after release, so a second Close, including the destructor's,
    // releases nothing twice.
    if (collection_) {
        collection_->release();
        collection_ = nullptr;
    }
    if (manager_) {
        manager_->release();
        manager_ = nullptr;
    }
}

// ---- Paths --------------------------------------------------------------------------------

char* AnsiPathToUtf8(const char* path, char* out, std::size_t outSize)
{
    if (!path || !out || std::strlen(path) + 1 > outSize)
        return nullptr;
    // Separators are turned only after the conversion: in the code page 0x5C is also the second
    // byte of some characters (誠 is D5 5C).
    std::optional<std::string> utf8 = os::PathAnsiToUtf8(path);
    // The MAX_PATH limit counts the wide characters of the converted path, not bytes.
    if (!utf8 || os::Utf8ToWide(*utf8).size() > static_cast<std::size_t>(MAX_PATH) || utf8->size() + 1 > outSize)
        return nullptr; // not text of the code page, too long, or too long for out
    std::replace(utf8->begin(), utf8->end(), '\\', '/');
    std::memcpy(out, utf8->c_str(), utf8->size() + 1);
    return out;
}
