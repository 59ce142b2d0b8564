/*
 * Tests CSetting, a process-wide singleton that keeps its values in "Tembrovale.ini" in the
 * current folder. Each test gets a fresh temp folder as its working directory, so it starts
 * without a settings file. TearDown clears the test clock and the deploy path, because the
 * singleton outlives the test. Several tests write the file directly and then call getters, so a
 * getter's result follows the file's current content.
 */
#include "core/setting.h"

#include "platform/os/deploy.h"
#include "tests/fixtures/civil_time.h"
#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using tvtest::TempDir;

namespace {

class Setting : public testing::Test {
protected:
    void TearDown() override
    {
        s.SetLocalClockForTesting(nullptr);
        os::SetDeployFilePath("");
    }

    // The date is fixed and only the time of day varies; GetTimedUserId uses the clock.
    void UseClock(int hour, int minute, int second)
    {
        s.SetLocalClockForTesting([=] { return tvtest::CivilTime(2026, 12, 13, hour, minute, second); });
    }

    TempDir dir_;
    // Members are built in the order they are declared, so dir_ exists before it becomes the
    // working directory. They are destroyed in reverse, so the old directory is restored before
    // dir_ goes away.
    tvtest::ScopedCurrentDir cwd_{dir_.path()};
    // A reference to the same instance in every test.
    CSetting& s = CSetting::GetInstance();
};

TEST_F(Setting, FreshFolderDefaults)
{
    const struct {
        const char* getter;
        std::wstring actual;
        std::wstring expected;
    } strings[] = {
        {"Environment", s.GetEnvironment(), L""},
        {"User", s.GetUser(), L""},
        {"UserId", s.GetUserId(), L""},
        {"AccessToken", s.GetAccessToken(), L""},
        {"LoginCode", s.GetLoginCode(), L""},
        {"Server", s.GetServer(), L""},
        {"LogLevel", s.GetLogLevel(), L"INFO"},
        {"MeetingID", s.GetMeetingID(), L""},
        {"SID", s.GetSID(), L""},
        {"MeetingDesc", s.GetMeetingDesc(), L""},
        {"MeetingUUID", s.GetMeetingUUID(), L""},
    };
    const struct {
        const char* getter;
        int actual;
        int expected;
    } ints[] = {
        {"UserType", s.GetUserType(), 3},
        {"LoginType", s.GetLoginType(), 0},
        {"LiveCodeRole", s.GetLiveCodeRole(), 0},
        {"AgoraUserID", s.GetAgoraUserID(), 0},
        {"CloudPlayerUID", s.GetCloudPlayerUID(), 0},
        {"EnableShowRemoteUser", s.GetEnableShowRemoteUser(), 1},
    };
    for (const auto& c : strings)
        EXPECT_EQ(c.actual, c.expected) << c.getter;
    for (const auto& c : ints)
        EXPECT_EQ(c.actual, c.expected) << c.getter;
    EXPECT_EQ(s.GetString(L"Flow", L"flag"), L"");
    EXPECT_EQ(s.GetInt(L"PushStream", L"Fps"), 0);
    // Reading defaults never creates the file. The first setter, below, does.
    EXPECT_FALSE(tvtest::FileExists("Tembrovale.ini"));

    s.SetUserType(11);
    EXPECT_TRUE(tvtest::FileExists(dir_.file("Tembrovale.ini")));
    EXPECT_EQ(s.GetUserType(), 11);
}

TEST_F(Setting, SettersWriteTheDocumentedKeys)
{
    s.SetLoginCode(L"直播码-1");
    s.SetLiveCodeRole(1);
    s.SetServer(L"api.example:8443");
    s.SetMeetingID(L"8800");
    s.SetSID(L"sid");
    s.SetAgoraUserID(-1);
    s.SetCloudPlayerUID(2147483647);
    s.SetMeetingDesc(L"周会");
    s.SetMeetingRole(-1);
    s.SetMeetingUUID(L"uuid");
    s.SetFaqID(L"");
    s.SetString(L"Flow", L"rtmpPublishUrl", L"rtmp://push.example/live/key");
    s.SetInt(L"PushStream", L"Bitrate", 1500);

    // Keys are grouped under their sections, and here the sections appear in the order their first
    // key was set. Wide text is written as UTF-8, and an empty value is still written as "FaqID=".
    EXPECT_EQ(tvtest::ReadFile("Tembrovale.ini"),
              "[Common]\nLoginCode=直播码-1\nLiveCodeRole=1\nServer=api.example:8443\n"
              "[Meeting]\nMeetingID=8800\nSID=sid\nAgoraUserID=-1\nCloudPlayerUID=2147483647\n"
              "MeetingDesc=周会\nMeetingRole=-1\nMeetingUUID=uuid\n"
              "[Faq]\nFaqID=\n"
              "[Flow]\nrtmpPublishUrl=rtmp://push.example/live/key\n"
              "[PushStream]\nBitrate=1500\n");
    EXPECT_EQ(s.GetLoginCode(), L"直播码-1");
    EXPECT_EQ(s.GetAgoraUserID(), -1);
    EXPECT_EQ(s.GetInt(L"Meeting", L"MeetingRole"), -1);
    EXPECT_EQ(s.GetMeetingDesc(), L"周会");
    EXPECT_EQ(s.GetString(L"Faq", L"FaqID"), L"");
}

TEST_F(Setting, LiveCodeRolesReadUserTypeAndRole)
{
    const struct {
        const char* userType; // nullptr: the key is absent
        const char* role;
        bool signIn;
        bool hostRole;
        bool host;
    } cases[] = {
        {nullptr, nullptr, false, false, false}, {"11", "1", true, true, true},       {"11", "2", true, false, false},
        {"11", "0", true, false, false},         {"11", nullptr, true, false, false}, {"3", "1", false, true, false},
        {nullptr, "1", false, true, false},      {"12", "1", false, true, false},     {"11", "11", true, false, false},
    };
    // Sign-in needs UserType to be exactly 11, and the host role needs LiveCodeRole to be exactly
    // 1. Host needs both: "3","1" gives the role but not host, and "11","11" gives sign-in only.
    for (const auto& c : cases) {
        std::string common = "[Common]\n";
        if (c.userType)
            common += std::string("UserType=") + c.userType + "\n";
        if (c.role)
            common += std::string("LiveCodeRole=") + c.role + "\n";
        tvtest::WriteFile(dir_.file("Tembrovale.ini"), common);
        SCOPED_TRACE(common);
        EXPECT_EQ(s.IsLiveCodeSignIn(), c.signIn);
        EXPECT_EQ(s.HasLiveCodeHostRole(), c.hostRole);
        EXPECT_EQ(s.IsLiveCodeHost(), c.host);
    }
}

TEST_F(Setting, LongValueReadsItsFirst255Characters)
{
    const std::wstring value = std::wstring(299, L'x') + L"直";
    s.SetMeetingDesc(value);
    // 299 'x' plus one character is 300 characters. Only the first 255 read back, so the Chinese
    // character is lost.
    EXPECT_EQ(s.GetMeetingDesc(), value.substr(0, 255));
    EXPECT_EQ(s.GetString(L"Meeting", L"MeetingDesc").size(), 255u);
}

TEST_F(Setting, AppIdFollowsTheProductionHostExactly)
{
    tvtest::WriteFile(dir_.file("deploy.ini"),
                      "[Server]\nProductionHost=live.example.com\n[Rtc]\nProductionAppId=prod-id\nTestAppId=test-id\n");
    os::SetDeployFilePath(dir_.file("deploy.ini"));
    const struct {
        const wchar_t* server;
        const wchar_t* appId;
    } cases[] = {
        {L"live.example.com", L"prod-id"},
        {L"live.example.com:80", L"test-id"},
        {L"LIVE.example.com", L"test-id"},
        {L"test.example.com", L"test-id"},
        {L"", L"test-id"},
    };
    // Only an exact match with ProductionHost gives the production id. An added port, different
    // letter case, another host or an empty server all get the test id.
    for (const auto& c : cases) {
        s.SetServer(c.server);
        EXPECT_EQ(s.GetAppId(), c.appId) << c.server;
    }

    // Without a configured production host nothing is production, not even an empty server.
    tvtest::WriteFile(dir_.file("deploy.ini"), "[Rtc]\nProductionAppId=prod-id\nTestAppId=test-id\n");
    EXPECT_EQ(s.GetAppId(), L"test-id");
}

TEST_F(Setting, DerivedUserIds)
{
    tvtest::WriteFile("Tembrovale.ini", "[Common]\nEnvironment=T\n");
    // n is the seconds past the hour: 2·60 + 5 = 125.
    UseClock(10, 2, 5); // n = 125
    const struct {
        const wchar_t* userId;
        const wchar_t* full;
        const wchar_t* timed;
    } cases[] = {
        {L"", L"T00000000", L""},
        {L"abc", L"T00000abc", L"abc"},
        {L"wxyz", L"T0000wxyz", L"00125wxyz"},
        {L"vwxyz", L"T000vwxyz", L"0125vwxyz"},
        {L"uvwxyz", L"T00uvwxyz", L"125uvwxyz"},
        {L"tuvwxyz", L"T0tuvwxyz", L"25tuvwxyz"},
        {L"abcdefgh", L"Tabcdefgh", L"5abcdefgh"},
        {L"abcdefghi", L"Tabcdefghi", L"abcdefghi"},
    };
    // The full id is the Environment followed by the user id padded with '0' on the left to 8
    // characters; longer ids are kept whole. The timed id puts the last 9−len digits of n, padded
    // to 5, in front of an id of 4 to 8 characters. For example "vwxyz" takes "0125" from "00125".
    // Other lengths come back unchanged.
    for (const auto& c : cases) {
        s.SetString(L"Common", L"UserId", c.userId);
        EXPECT_EQ(s.GetFullUserId(), c.full) << c.userId;
        EXPECT_EQ(s.GetTimedUserId(), c.timed) << c.userId;
    }

    s.SetString(L"Common", L"UserId", L"wxyz");
    UseClock(23, 59, 59); // n = 3599
    // 59·60 + 59 = 3599, padded to "03599".
    EXPECT_EQ(s.GetTimedUserId(), L"03599wxyz");
}

// A power cut after a setter leaves the old file or the new one, never an empty one: each
// write is a new file, synced, renamed over the old one, its folder synced.
TEST_F(Setting, EveryWriteIsDurable)
{
    // The file already exists before tracing starts, so every traced write replaces an existing
    // file.
    s.SetServer(L"api.example");
    std::vector<tvtest::FsCall> calls;
    {
        const tvtest::FsTrace trace;
        s.SetLoginCode(L"880001");
        s.SetMeetingID(L"8800");
        calls = trace.Calls();
    }
    const std::string path = tvtest::KernelPath(dir_.file("Tembrovale.ini"));
    // Exactly one rename onto the settings file for each of the two setters.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const tvtest::FsCall& call) {
                                return call.kind == tvtest::FsCall::Kind::Rename && call.to == path;
                            }),
              2);
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, path));
    EXPECT_EQ(s.GetLoginCode(), L"880001");
}

// The monitor thread reads while the UI thread writes: every read sees one whole file.
TEST_F(Setting, ReaderNeverSeesATornFile)
{
    // A key that never changes is checked next to the changing one, so a torn read of either key
    // would show.
    s.SetServer(L"api.example");
    const std::wstring a(200, L'a');
    const std::wstring b(230, L'b');
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::wstring url = s.GetString(L"Flow", L"rtmpPublishUrl");
            // An empty URL is allowed because the reader may run before the first write of that
            // key.
            if (s.GetServer() != L"api.example" || (!url.empty() && url != a && url != b))
                ++bad;
        }
    });
    // The writes alternate 230 'b' and 200 'a', so the file's length changes on every write. The
    // last write (i = 299) stores a.
    for (int i = 0; i < 300; ++i)
        s.SetString(L"Flow", L"rtmpPublishUrl", i % 2 ? a : b);
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(s.GetString(L"Flow", L"rtmpPublishUrl"), a);
}

} // namespace
