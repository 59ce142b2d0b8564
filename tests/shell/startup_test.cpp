// Start-up paths: single instance, folders, log level, update hand-off and login, with the
// prompts, the updater, the replacer's start, the login and the main window replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "shell/tembrovale_app.h"
#include "tests/fixtures/mutex_held_elsewhere.h"
#include "tests/shell/shell_fixtures.h"

namespace {

class ScriptedApp : public CTembrovaleApp {
public:
    bool updateReady = false;
    bool forced = false;
    bool replacerStarts = true;
    UINT loginResult = IDOK;

    int updateChecks = 0;
    std::string listAddress;
    std::string startedProgram;
    std::vector<std::string> startedArguments;
    int logins = 0;
    int mainWindows = 0;

protected:
    bool CheckUpdate(const std::string& address, bool& isForced) override
    {
        ++updateChecks;
        listAddress = address;
        isForced = forced;
        return updateReady;
    }
    bool StartReplacer(const std::string& program, const std::vector<std::string>& arguments) override
    {
        startedProgram = program;
        startedArguments = arguments;
        return replacerStarts;
    }
    UINT RunLogin() override
    {
        ++logins;
        return loginResult;
    }
    void RunMainWindow() override { ++mainWindows; }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { CSetting::GetInstance().SetServer(L"127.0.0.1:8080"); }

    void PlaceReplacer() { tvtest::WriteFile(folder.file("Halvorin"), "replacer"); }

    tvtest::WorkingFolder folder;
    tvtest::ScriptedPrompts prompts;
    ScriptedApp app;
};

TEST_F(StartupTest, PathsThroughUpdateAndLogin)
{
    struct Case {
        const char* name;
        bool updateReady;
        bool forced;
        bool replacerPresent;
        bool replacerStarts;
        int answer; // to the update question
        UINT loginResult;
        bool expectStarted;
        int expectLogins;
        int expectMainWindows;
        const wchar_t* expectMessage; // besides the update question, or null
    };
    const Case cases[] = {
        {"no update, signed in", false, false, true, true, 0, IDOK, false, 1, 1, nullptr},
        {"no update, cancelled", false, false, true, true, 0, IDCANCEL, false, 1, 0, nullptr},
        {"no update, closed otherwise", false, false, true, true, 0, 0, false, 1, 0, nullptr},
        {"forced, started", true, true, true, true, 0, IDOK, true, 0, 0, nullptr},
        {"forced, no replacer", true, true, false, true, 0, IDOK, false, 1, 1, nullptr},
        {"forced, start failed", true, true, true, false, 0, IDOK, true, 1, 1, nullptr},
        {"asked, no", true, false, true, true, IDNO, IDOK, false, 1, 1, nullptr},
        {"asked, yes", true, false, true, true, IDYES, IDOK, true, 0, 0, nullptr},
        {"asked, yes, no replacer", true, false, false, true, IDYES, IDOK, false, 1, 1, L"更新程序被占用，更新失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tvtest::WorkingFolder own;
        tvtest::ScriptedPrompts answers;
        ScriptedApp scripted;
        scripted.updateReady = c.updateReady;
        scripted.forced = c.forced;
        scripted.replacerStarts = c.replacerStarts;
        scripted.loginResult = c.loginResult;
        if (c.replacerPresent)
            tvtest::WriteFile(own.file("Halvorin"), "replacer");
        answers.answers = {c.answer};
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");

        EXPECT_EQ(scripted.InitInstance(), FALSE);

        EXPECT_EQ(scripted.updateChecks, 1);
        EXPECT_EQ(scripted.listAddress, "http://127.0.0.1:8080/meeting/nologin/upgrade/file/list");
        EXPECT_EQ(!scripted.startedProgram.empty(), c.expectStarted);
        EXPECT_EQ(scripted.logins, c.expectLogins);
        EXPECT_EQ(scripted.mainWindows, c.expectMainWindows);
        std::vector<std::wstring> messages;
        for (const auto& prompt : answers.prompts) {
            if (prompt.caption == L"升级提示") {
                EXPECT_FALSE(c.forced);
                EXPECT_EQ(prompt.text, L"晴川台镜(青禾)发现新版本可用，是否升级");
                EXPECT_EQ(prompt.type, MB_YESNO);
            } else {
                messages.push_back(prompt.text);
            }
        }
        EXPECT_EQ(messages.size(), c.expectMessage ? 1u : 0u);
        if (c.expectMessage && !messages.empty()) {
            EXPECT_EQ(messages[0], c.expectMessage);
        }
    }
}

TEST_F(StartupTest, ReplacerGetsTheDocumentedArgumentsForAFolderWithSpacesAndCjk)
{
    tvtest::WorkingFolder own("导播 目录/with space");
    tvtest::WriteFile(own.file("Halvorin"), "replacer");
    app.updateReady = true;
    app.forced = true;
    CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
    app.InitInstance();
    const std::string cwd = os::GetCurrentDirectory();
    EXPECT_EQ(app.startedProgram, cwd + "/Halvorin_updating");
    EXPECT_EQ(tvtest::ReadFile(own.file("Halvorin_updating")), "replacer");
    const std::vector<std::string> expected = {"-from",   cwd + "/update",          "-to",   cwd,
                                               "-backup", cwd + "/backup",          "-host", os::GetExecutablePath(),
                                               "-pid",    std::to_string(getpid()), "-type", "live"};
    EXPECT_EQ(app.startedArguments, expected);
    EXPECT_EQ(ReplacerCommandLine(app.startedProgram, app.startedArguments),
              "\"" + cwd + "/Halvorin_updating\" -from \"" + cwd + "/update\" -to \"" + cwd + "\" -backup \"" + cwd +
                  "/backup\" -host \"" + os::GetExecutablePath() + "\" -pid " + std::to_string(getpid()) +
                  " -type live");
}

TEST_F(StartupTest, EveryStartMakesTheFoldersAndEmptiesTempimage)
{
    ASSERT_TRUE(os::CreateDirectory(folder.file("tempimage/sub")));
    tvtest::WriteFile(folder.file("tempimage/sub/old.png"), "x");
    tvtest::WriteFile(folder.file("tempimage/old.bmp"), "x");
    app.InitInstance();
    EXPECT_TRUE(os::IsDirectory(folder.file("crash")));
    EXPECT_TRUE(os::IsDirectory(folder.file("tempimage/sub")));
    EXPECT_FALSE(tvtest::FileExists(folder.file("tempimage/sub/old.png")));
    EXPECT_FALSE(tvtest::FileExists(folder.file("tempimage/old.bmp")));
}

TEST_F(StartupTest, ServerSettingThatIsNoHostIsNeverPutIntoTheUpdateAddress)
{
    CSetting::GetInstance().SetServer(L"evil.example/path?x=");
    app.InitInstance();
    EXPECT_EQ(app.updateChecks, 0);
    EXPECT_EQ(app.logins, 1);
}

TEST_F(StartupTest, LogLevelSettingSetsTheMinimumLevel)
{
    const std::string log = GetExeDirectory() + "/Tembrovale.log";
    struct Case {
        const wchar_t* setting;
        bool infoKept;
        bool debugKept;
    };
    const Case cases[] = {{L"", true, true},       {L"debug", true, true},   {L"INFO", true, false},
                          {L"warn", false, false}, {L"Error", false, false}, {L"verbose", true, true}};
    int serial = 0;
    for (const Case& c : cases) {
        CSetting::GetInstance().SetString(L"Common", L"LogLevel", c.setting);
        app.InitInstance();
        const std::string marker = "level-marker-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        WRITE_LOG(LOG_INFO, "%s info", marker.c_str());
        WRITE_LOG(LOG_DEBUG, "%s debug", marker.c_str());
        const std::string text = tvtest::ReadFile(log);
        EXPECT_EQ(text.find(marker + " info") != std::string::npos, c.infoKept) << os::WideToUtf8(c.setting);
        EXPECT_EQ(text.find(marker + " debug") != std::string::npos, c.debugKept) << os::WideToUtf8(c.setting);
    }
    SetLogLevel(LOG_DEBUG);
}

// A lock folder that others may write to is not used; the start goes on as the only instance,
// as it does whenever the lock cannot be made.
TEST_F(StartupTest, ALockFolderOthersMayWriteToIsNotUsedAndTheStartGoesOn)
{
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    app.InitInstance();
    EXPECT_FALSE(tvtest::FileExists(runtime + "/" + kSingleInstanceName + ".lock"));
    EXPECT_TRUE(prompts.prompts.empty());
    EXPECT_EQ(app.logins, 1);
    EXPECT_EQ(app.mainWindows, 1);
}

TEST_F(StartupTest, SecondInstanceIsRefusedAndTouchesNothing)
{
    {
        tvtest::MutexHeldElsewhere running(kSingleInstanceName);
        ASSERT_TRUE(running.Held());
        EXPECT_EQ(app.InitInstance(), FALSE);
    }
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, L"检测到晴川台镜(青禾)正在运行中，请先关闭正在运行的程序");
    EXPECT_EQ(app.updateChecks, 0);
    EXPECT_EQ(app.logins, 0);
    EXPECT_FALSE(os::IsDirectory(folder.file("crash")));
    EXPECT_FALSE(os::IsDirectory(folder.file("tempimage")));
}

} // namespace
