// The bridge over the process's one engine: what it stores, what it sends to the engine, the
// engine's log path and the audio device probes. The engine is the real simulated engine.
#include <QCoreApplication>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/rtcsdk/simulator.h"
#include "rtc/ag_engine_event_handler.h"
#include "rtc/ag_engine_object.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using namespace agora::rtc;

rtcsim::Simulator& Sim() { return *rtcsim::Simulator::Of(CAGEngineObject::GetEngine()); }

// The last parameter call as "kind|key|text".
std::string LastParameter()
{
    const auto log = Sim().ParameterLog();
    if (log.empty())
        return "";
    return log.back().kind + "|" + log.back().key + "|" + log.back().text;
}

CAGEngineObject& InitializedBridge()
{
    CAGEngineObject* bridge = CAGEngineObject::GetInstance(L"bridge-app-id");
    Sim().SetInterfaceAvailable(AGORA_IID_RTC_ENGINE_PARAMETER, true);
    return *bridge;
}

// Must be the first use of the bridge in the process (each test runs in a process of its own
// under ctest); later in a shared run the engine has been initialised by another test.
TEST(EngineBridge, WithoutAppIdTheEngineStaysUninitialised)
{
    CAGEngineObject* bridge = CAGEngineObject::GetInstance();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(CAGEngineObject::GetInstance(), bridge);
    if (Sim().IsInitialized())
        GTEST_SKIP() << "the engine was initialised by an earlier test of this process";

    EXPECT_FALSE(bridge->JoinChannel(L"chan", 1));
    EXPECT_EQ(bridge->GetChannelName(), L"");
    EXPECT_FALSE(bridge->MuteLocalAudio(TRUE));
    EXPECT_FALSE(bridge->IsLocalAudioMuted());
    EXPECT_FALSE(bridge->SetClientRole(1));
    EXPECT_EQ(bridge->GetClientRole(), 1); // stored whatever the engine said

    RtcEngineParameters parameters(CAGEngineObject::GetEngine());
    EXPECT_EQ(parameters.enableDualStreamMode(true), -7);
    EXPECT_EQ(parameters.setRemoteDefaultVideoStreamType(1), -7);
    EXPECT_EQ(parameters.muteRemoteAudioStream(1, true), -7);
    EXPECT_EQ(parameters.setLogFile("x.log"), -7);
}

TEST(EngineBridge, StoresOnlyWhatTheEngineAccepted)
{
    CAGEngineObject& bridge = InitializedBridge();
    EXPECT_TRUE(Sim().IsInitialized());
    EXPECT_EQ(Sim().AppId(), "bridge-app-id");
    EXPECT_EQ(Sim().EventHandler(), &CAGEngineObject::GetEventHandler());

    // Channel names: refused without an engine call when they do not fit or do not convert.
    const std::wstring tooLong(128, L'c'); // 128 bytes + terminator > 128
    const std::wstring fits(127, L'c');
    for (const std::wstring& refused : {tooLong, std::wstring(L"emoji\U0001F600"), std::wstring()}) {
        EXPECT_FALSE(bridge.JoinChannel(refused.c_str(), 42));
        EXPECT_FALSE(Sim().IsJoined());
    }
    EXPECT_FALSE(bridge.JoinChannel(fits.c_str(), 42)); // fits the buffer, but the engine refuses it
    EXPECT_EQ(bridge.GetChannelName(), L"");

    ASSERT_TRUE(bridge.JoinChannel(L"会议室", 42));
    EXPECT_EQ(bridge.GetChannelName(), L"会议室");
    EXPECT_EQ(os::AnsiToWide(Sim().Channel()), L"会议室"); // narrowed to the ANSI code page
    EXPECT_FALSE(bridge.JoinChannel(L"other", 43));        // already in a channel
    EXPECT_EQ(bridge.GetChannelName(), L"会议室");
    ASSERT_TRUE(Sim().WaitIdle());
    ASSERT_EQ(CAGEngineObject::GetEngine()->startPreview(), 0);
    ASSERT_TRUE(Sim().PreviewRunning());
    EXPECT_TRUE(bridge.LeaveChannel()); // stops the preview, then leaves
    EXPECT_FALSE(Sim().IsJoined());
    EXPECT_FALSE(Sim().PreviewRunning());

    EXPECT_TRUE(bridge.EnableVideo(TRUE));
    EXPECT_TRUE(bridge.IsVideoEnabled());
    EXPECT_TRUE(Sim().VideoEnabled());

    EXPECT_TRUE(bridge.MuteLocalVideo(TRUE));
    EXPECT_EQ(LastParameter(), "json||{\"rtc.video.mute_me\":true,\"che.video.local.send\":false}");
    EXPECT_TRUE(bridge.MuteLocalAudio(TRUE));
    EXPECT_TRUE(bridge.IsLocalAudioMuted());
    Sim().SetInterfaceAvailable(AGORA_IID_RTC_ENGINE_PARAMETER, false);
    EXPECT_FALSE(bridge.MuteLocalVideo(FALSE));
    EXPECT_TRUE(bridge.IsLocalVideoMuted()); // the failed change is not stored
    Sim().SetInterfaceAvailable(AGORA_IID_RTC_ENGINE_PARAMETER, true);
    EXPECT_TRUE(bridge.MuteLocalVideo(FALSE));
    EXPECT_EQ(LastParameter(), "json||{\"rtc.video.mute_me\":false,\"che.video.local.send\":true}");
    EXPECT_FALSE(bridge.IsLocalVideoMuted());

    EXPECT_FALSE(bridge.SetClientRole(9));
    EXPECT_EQ(bridge.GetClientRole(), 9);
    EXPECT_TRUE(bridge.SetClientRole(CLIENT_ROLE_BROADCASTER));
    EXPECT_EQ(Sim().ClientRole(), CLIENT_ROLE_BROADCASTER);

    EXPECT_TRUE(bridge.EnableLastmileTest(TRUE));
    EXPECT_TRUE(Sim().LastmileTestRunning());
    EXPECT_TRUE(bridge.EnableLastmileTest(FALSE));
    EXPECT_FALSE(Sim().LastmileTestRunning());

    bridge.SetSelfUID(4242);
    EXPECT_EQ(CAGEngineObject::GetInstance()->GetSelfUID(), 4242u);
}

TEST(EngineBridge, ParameterSettersSendTheirExactTexts)
{
    InitializedBridge();
    RtcEngineParameters p(CAGEngineObject::GetEngine());
    struct Case {
        std::function<int()> call;
        std::string expected; // kind|key|text
    };
    const std::vector<Case> cases = {
        {[&] { return p.enableDualStreamMode(true); },
         "json||{\"rtc.dual_stream_mode\":true,\"che.video.enableLowBitRateStream\":1}"},
        {[&] { return p.enableDualStreamMode(false); },
         "json||{\"rtc.dual_stream_mode\":false,\"che.video.enableLowBitRateStream\":0}"},
        {[&] { return p.setRemoteDefaultVideoStreamType(1); }, "int|rtc.video.set_remote_default_video_stream_type|1"},
        {[&] { return p.enableLocalVideo(false); },
         "json||{\"rtc.video.capture\":false,\"che.video.local.capture\":false,\"che.video.local.render\":false,"
         "\"che.video.local.send\":false}"},
        {[&] { return p.enableLoopbackRecording(false); }, "json||{\"che.audio.loopback.recording\":false}"},
        {[&] { return p.enableLoopbackRecording(true, "Speakers (HD)"); },
         "json||{\"che.audio.loopback.deviceName\":\"Speakers (HD)\",\"che.audio.loopback.recording\":true}"},
        {[&] { return p.enableLoopbackRecording(true, "a\"b\\c"); }, // a device name cannot break the JSON
         "json||{\"che.audio.loopback.deviceName\":\"a\\\"b\\\\c\",\"che.audio.loopback.recording\":true}"},
        {[&] { return p.muteLocalAudioStream(true); }, "json||{\"rtc.audio.mute_me\":true,\"che.audio.mute_me\":true}"},
        {[&] { return p.muteLocalVideoStream(true); },
         "json||{\"rtc.video.mute_me\":true,\"che.video.local.send\":false}"},
        {[&] { return p.setRemoteVideoStreamType(1001, 1); },
         "json||{\"rtc.video.set_remote_video_stream\":{\"uid\":1001,\"stream\":1}, "
         "\"che.video.setstream\":{\"uid\":1001,\"stream\":1}}"},
        {[&] { return p.muteRemoteAudioStream(4294967295u, true); },
         "object|rtc.audio.mute_peer|{\"uid\":4294967295,\"mute\":true}"},
        {[&] { return p.setLogFile("C:\\logs\\a.log"); }, "string|rtc.log_file|C:/logs/a.log"},
        {[&] { return p.setLogFile(nullptr); }, "string|rtc.log_file|"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].call(), 0) << i;
        EXPECT_EQ(LastParameter(), cases[i].expected) << i;
    }
    EXPECT_EQ(Sim().ParameterValue("che.audio.loopback.deviceName"), "\"a\\\"b\\\\c\"");

    // Without the parameter interface every setter answers -7 and nothing reaches the engine.
    Sim().SetInterfaceAvailable(AGORA_IID_RTC_ENGINE_PARAMETER, false);
    RtcEngineParameters missing(CAGEngineObject::GetEngine());
    Sim().SetInterfaceAvailable(AGORA_IID_RTC_ENGINE_PARAMETER, true);
    const std::size_t logged = Sim().ParameterLog().size();
    const std::vector<std::function<int()>> setters = {
        [&] { return missing.enableDualStreamMode(true); },
        [&] { return missing.setRemoteDefaultVideoStreamType(1); },
        [&] { return missing.enableLocalVideo(false); },
        [&] { return missing.enableLoopbackRecording(false, "x"); },
        [&] { return missing.muteLocalAudioStream(true); },
        [&] { return missing.muteLocalVideoStream(true); },
        [&] { return missing.setRemoteVideoStreamType(1, 1); },
        [&] { return missing.muteRemoteAudioStream(1, true); },
        [&] { return missing.setLogFile("a.log"); },
    };
    for (std::size_t i = 0; i < setters.size(); ++i)
        EXPECT_EQ(setters[i](), -7) << i;
    EXPECT_EQ(Sim().ParameterLog().size(), logged);

    // A text that would be cut at 511 characters is not sent at all.
    const std::size_t before = Sim().ParameterLog().size();
    EXPECT_EQ(p.enableLoopbackRecording(true, std::string(480, 'd').c_str()), -2);
    EXPECT_EQ(Sim().ParameterLog().size(), before);
}

TEST(EngineBridge, SdkLogGoesBesideTheExecutableUnlessThePathExists)
{
    InitializedBridge();
    tvtest::TempDir dir;
    const std::string existing = dir.file("导播 台/日志.log");
    ASSERT_EQ(mkdir(dir.file("导播 台").c_str(), 0700), 0);
    tvtest::WriteFile(existing, "");
    const std::string exe = os::GetExecutablePath();
    const std::string besideExe = exe.substr(0, exe.rfind('/') + 1) + "AgoraSDK.log";

    struct Case {
        const wchar_t* path;
        std::string expected;
    };
    const std::wstring existingWide = os::Utf8ToWide(existing);
    const std::wstring missingWide = os::Utf8ToWide(dir.file("missing/x.log"));
    for (const Case& c : {Case{nullptr, besideExe}, Case{missingWide.c_str(), besideExe},
                          Case{existingWide.c_str(), existing}, Case{L"", besideExe}}) {
        EXPECT_TRUE(CAGEngineObject::GetInstance()->SetLogFilePath(c.path));
        EXPECT_EQ(LastParameter(), "string|rtc.log_file|" + c.expected);
    }
    RtcEngineParameters(CAGEngineObject::GetEngine()).setLogFile(existing.c_str()); // not the shared folder
}

TEST(EngineBridge, AnsiPathToUtf8)
{
    const std::string gbk = os::WideToAnsi(L"日志"); // 4 bytes in GBK, 6 in UTF-8
    struct Case {
        std::string input;
        std::size_t outSize;
        const char* expected; // null: refused, output untouched
    };
    const std::vector<Case> cases = {
        {"C:\\logs\\a.log", 64, "C:/logs/a.log"},
        {"\\" + gbk, 64, "/日志"},
        {Utf8ToGbk("\\导播 台\\誠"), 64, "/导播 台/誠"}, // 誠 is D5 5C: its second byte stays
        {"abc", 4, "abc"},
        {"abcd", 4, nullptr},                  // with its terminator the input exceeds the output
        {gbk, 6, nullptr},                     // the input fits, its UTF-8 form does not
        {"bad\x81", 64, nullptr},              // not text of the code page
        {std::string(261, 'a'), 400, nullptr}, // longer than a path may be
    };
    for (const Case& c : cases) {
        char out[400];
        std::memset(out, '#', sizeof out);
        char* result = AnsiPathToUtf8(c.input.c_str(), out, c.outSize);
        if (c.expected) {
            EXPECT_EQ(result, out);
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_EQ(result, nullptr) << c.input;
            EXPECT_EQ(out[0], '#');
        }
    }
}

TEST(EngineBridge, AudioDeviceProbes)
{
    InitializedBridge();
    IRtcEngine* engine = CAGEngineObject::GetEngine();
    CAGAudioInputDevices input;
    CAGAudioOutputDevices output;
    EXPECT_TRUE(input.Create(engine));
    EXPECT_TRUE(output.Create(engine));
    output.Close();
    output.Close();
    Sim().SetAudioDevicesAvailable(false);
    EXPECT_FALSE(output.Create(engine)); // the manager is released again (sanitizer build)
    Sim().SetAudioDevicesAvailable(true);
}

} // namespace
