// Start-up paths: single instance, folders, log level, update hand-off and login, with the
// prompts, the updater, the replacer's start, the login and the main window replaced.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <set>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/log.h"
#include "core/product.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/updater/install_journal.h"
#include "shell/tembrovale_app.h"
#include "tests/fixtures/children.h"
#include "tests/fixtures/mutex_held_elsewhere.h"
#include "tests/fixtures/qt_wait.h"
#include "tests/shell/shell_fixtures.h"

namespace {

// The application's log beside the executable (GetExeDirectory names the folder in the code
// page, not as the file system does).
std::string AppLog() { return tvtest::ReadFile(os::GetExecutableDirectory() + "/Tembrovale.log"); }

// A record as this process's start writes it: suites run at once share the log file, and the
// start runs on the main thread, whose id is the process id.
std::string OwnRecord(const std::string& levelAndText) { return ":" + std::to_string(getpid()) + ":" + levelAndText; }

class ScriptedApp : public CTembrovaleApp {
public:
    bool updateReady = false;
    bool forced = false;
    bool replacerStarts = true;
    bool realStart = false; // the replacer is started as the application starts it
    UINT loginResult = IDOK;

    int updateChecks = 0;
    std::string listAddress;
    std::string startedProgram;
    std::vector<std::string> startedArguments;
    int logins = 0;
    int mainWindows = 0;

    // Whether recovery leaves another program installed than the one running, and what the
    // start of that program does (it starts unless told otherwise).
    bool otherInstalled = false;
    std::function<bool()> startInstalled;
    std::string startedInstalled;

    // The locks as a start of the application would find them: the installation's, and the
    // single-instance lock; seen when the replacer is started and when the login runs.
    struct Locks {
        bool installation = false;
        bool instance = false;
        bool operator==(const Locks& other) const
        {
            return installation == other.installation && instance == other.instance;
        }
    };
    static Locks LocksNow()
    {
        return {updater::InstallLock(os::GetCurrentDirectory()).Busy(),
                os::NamedMutex(kSingleInstanceName).AlreadyExists()};
    }
    Locks atReplacerStart;
    Locks atLogin;
    bool handedTheInstallation = false;      // the descriptor handed to the replacer is the installation
    std::function<void()> atReplacerStartDo; // run as the replacer is started, after atReplacerStart

protected:
    // The running test program is the installed one unless otherInstalled says otherwise; the
    // installed program is never really started.
    bool IsInstalledProgram(const std::string& program) override
    {
        return !otherInstalled && CTembrovaleApp::IsInstalledProgram(program);
    }
    bool StartInstalledProgram(const std::string& program) override
    {
        startedInstalled = program;
        return startInstalled ? startInstalled() : true;
    }
    bool CheckUpdate(const std::string& address, bool& isForced) override
    {
        ++updateChecks;
        listAddress = address;
        isForced = forced;
        return updateReady;
    }
    bool StartReplacer(const std::string& program, const std::vector<std::string>& arguments, int installLock) override
    {
        if (realStart)
            return CTembrovaleApp::StartReplacer(program, arguments, installLock);
        startedProgram = program;
        startedArguments = arguments;
        atReplacerStart = LocksNow();
        struct stat handed { };
        struct stat folder { };
        handedTheInstallation = ::fstat(installLock, &handed) == 0 &&
                                ::stat(os::GetCurrentDirectory().c_str(), &folder) == 0 &&
                                handed.st_dev == folder.st_dev && handed.st_ino == folder.st_ino;
        if (atReplacerStartDo)
            atReplacerStartDo();
        return replacerStarts;
    }
    UINT RunLogin() override
    {
        ++logins;
        atLogin = LocksNow();
        return loginResult;
    }
    void RunMainWindow() override { ++mainWindows; }
};

// Ends writing to a log file, as before a start: a record that the start writes before it sets
// the log up again reaches standard output only.
void NoLogFile() { SetLogFile(""); }

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NoLogFile();
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
    }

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
        const std::size_t before = AppLog().size();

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
        // A replacer that cannot be copied is said in the log, whether or not the director chose.
        const std::string copyFailed =
            OwnRecord("ERROR:the replacer Halvorin cannot be copied to Halvorin_updating in " + Utf8ToGbk(own.path()) +
                      " (" + Utf8ToGbk(std::strerror(ENOENT)) + "); the update is not installed");
        EXPECT_EQ(AppLog().find(copyFailed, before) != std::string::npos, !c.replacerPresent) << copyFailed;
    }
}

// The command line is narrow text of code page 936, as the replacer's start takes it; the log
// shows it in the same code page.
TEST_F(StartupTest, ReplacerGetsTheDocumentedArgumentsForAFolderWithSpacesAndCjk)
{
    tvtest::WorkingFolder own("导播 台/with space");
    tvtest::WriteFile(own.file("Halvorin"), "replacer");
    app.updateReady = true;
    app.forced = true;
    CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
    app.InitInstance();
    const std::string cwd = Utf8ToGbk(os::GetCurrentDirectory());
    const std::string host = Utf8ToGbk(os::GetExecutablePath());
    EXPECT_EQ(app.startedProgram, cwd + "/Halvorin_updating");
    EXPECT_EQ(tvtest::ReadFile(own.file("Halvorin_updating")), "replacer");
    const std::vector<std::string> expected = {"-from",   cwd + "/update",          "-to",   cwd,
                                               "-backup", cwd + "/backup",          "-host", host,
                                               "-pid",    std::to_string(getpid()), "-type", "live"};
    EXPECT_EQ(app.startedArguments, expected);
    const std::string line = "\"" + cwd + "/Halvorin_updating\" -from \"" + cwd + "/update\" -to \"" + cwd +
                             "\" -backup \"" + cwd + "/backup\" -host \"" + host + "\" -pid " +
                             std::to_string(getpid()) + " -type live";
    EXPECT_EQ(ReplacerCommandLine(app.startedProgram, app.startedArguments), line);
    EXPECT_NE(AppLog().find(line), std::string::npos);
}

// An installation folder the code page cannot name is never handed over: the replacer would be
// sent to another folder. The application starts as it is, after telling the director once, in
// Chinese, to move it.
TEST_F(StartupTest, InstallationTheCodePageCannotNameIsNotHandedOver)
{
    tvtest::WorkingFolder own("导播 台 \xF0\x9F\x98\x80"); // an emoji
    tvtest::WriteFile(own.file("Halvorin"), "replacer");
    app.updateReady = true;
    app.forced = true;
    CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
    app.InitInstance();
    EXPECT_EQ(app.updateChecks, 0);
    EXPECT_TRUE(app.startedProgram.empty());
    EXPECT_FALSE(tvtest::FileExists(own.file("Halvorin_updating")));
    EXPECT_EQ(app.logins, 1);
    const std::string record = "ERROR:update hand-off refused: the path " + Utf8ToGbk(own.path()); // '?' for the emoji
    EXPECT_NE(AppLog().find(record), std::string::npos);
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text,
              L"安装文件夹的名称中含有本程序无法使用的字符，请将程序移到名称中没有这些字符的文件夹");
    EXPECT_EQ(prompts.prompts[0].caption, std::wstring(kProductName));
    EXPECT_EQ(prompts.prompts[0].type, static_cast<UINT>(MB_OK));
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

// A Server setting that is no host[:port] gets no update check, with the ERROR record every use
// of the setting writes: the update list would be asked of another path ("/?/…", "/x/…") or,
// with a '?' in place of a character the code page lacks, of another address.
TEST_F(StartupTest, ServerSettingThatIsNoHostIsNeverPutIntoTheUpdateAddress)
{
    const std::pair<const wchar_t*, std::string> cases[] = {
        {L"127.0.0.1:8080?", "127.0.0.1:8080?***"},
        {L"127.0.0.1:8080/x", "127.0.0.1:8080/***"},
        {L"127.0.0.1:8080?a=1", "127.0.0.1:8080?***"},
        {L"127.0.0.1: 8080", "127.0.0.1: 8080"},
        {L"127.0.0.1:", "127.0.0.1:"},
        {L"evil.example/path?x=", "evil.example/***"},
        {L"127.0.0.1:8080\U0001F389", "127.0.0.1:8080?"},
        {L"upd\U0001F389.example", "upd?.example"},
    };
    for (const auto& [server, shown] : cases) {
        SCOPED_TRACE(os::WideToUtf8(server));
        tvtest::WorkingFolder own;
        ScriptedApp scripted;
        CSetting::GetInstance().SetServer(server);
        const std::size_t before = AppLog().size();
        scripted.InitInstance();
        EXPECT_EQ(scripted.updateChecks, 0);
        EXPECT_EQ(scripted.logins, 1);
        const std::string record =
            "ERROR:update check refused: the Server setting \"" + shown + "\" is not a host[:port]";
        EXPECT_NE(AppLog().find(OwnRecord(record), before), std::string::npos) << record;
    }
}

TEST_F(StartupTest, LogLevelSettingSetsTheMinimumLevel)
{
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
        const std::string text = AppLog();
        EXPECT_EQ(text.find(marker + " info") != std::string::npos, c.infoKept) << os::WideToUtf8(c.setting);
        EXPECT_EQ(text.find(marker + " debug") != std::string::npos, c.debugKept) << os::WideToUtf8(c.setting);
    }
    SetLogLevel(LOG_DEBUG);
}

// Qt's own texts of the standard dialogs are Chinese once the application has started, as the
// system's dialogs are inside the Chinese program on the target systems.
TEST_F(StartupTest, TheStandardDialogsSpeakChinese)
{
    app.InitInstance();
    QColorDialog colours;
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    for (QDialog* dialog : {static_cast<QDialog*>(&colours), static_cast<QDialog*>(&files)}) {
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");
    }
    const auto* fileName = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(fileName, nullptr);
    EXPECT_TRUE(fileName->text().startsWith(QStringLiteral("文件名"))) << fileName->text().toStdString();
}

std::string UnguardedWarning() { return OwnRecord("WARN:single-instance guard off"); }

// A lock folder that others may write to is not used; the start goes on as the only instance,
// as it does whenever the lock cannot be made, and the log says that the guard is off.
TEST_F(StartupTest, ALockFolderOthersMayWriteToIsNotUsedAndTheStartGoesOnWithAWarning)
{
    const std::string locks = folder.lockFolder();
    ASSERT_TRUE(std::filesystem::create_directories(locks));
    ASSERT_EQ(chmod(locks.c_str(), 0777), 0);
    const std::size_t before = AppLog().size();
    app.InitInstance();
    EXPECT_FALSE(tvtest::FileExists(locks + "/" + kSingleInstanceName + ".lock"));
    EXPECT_TRUE(prompts.prompts.empty());
    EXPECT_EQ(app.logins, 1);
    EXPECT_EQ(app.mainWindows, 1);
    EXPECT_NE(AppLog().find(UnguardedWarning(), before), std::string::npos);
}

// A session sets XDG_RUNTIME_DIR, a start from elsewhere (another login's terminal, a scheduled
// start) may not, or may find it unusable: the lock is in the user's cache folder all the same,
// so a second start is refused whatever the two say, and a guarded start logs no warning.
TEST_F(StartupTest, ASecondStartIsRefusedWhateverXdgRuntimeDirSays)
{
    const std::string runtime = folder.file("runtime");
    const std::string open = folder.file("open");
    ASSERT_TRUE(os::CreateDirectory(runtime) && os::CreateDirectory(open));
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    struct Case {
        const char* what;
        std::optional<std::string> running; // XDG_RUNTIME_DIR of the running instance
        std::optional<std::string> started; // and of the second start
    };
    const Case cases[] = {
        {"running with it, started without", runtime, std::nullopt},
        {"running without, started with it", std::nullopt, runtime},
        {"started with one others may write to", runtime, open},
        {"started with a relative one", runtime, std::string("runtime")},
        {"started with a missing one", runtime, folder.file("missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::ScriptedPrompts answers;
        ScriptedApp second;
        std::optional<tvtest::MutexHeldElsewhere> running;
        {
            tvtest::ScopedEnv env("XDG_RUNTIME_DIR", c.running);
            running.emplace(kSingleInstanceName);
        }
        ASSERT_TRUE(running->Held() && running->WasFirst());
        EXPECT_TRUE(tvtest::FileExists(folder.lockFolder() + "/" + kSingleInstanceName + ".lock"));
        tvtest::ScopedEnv env("XDG_RUNTIME_DIR", c.started);
        EXPECT_EQ(second.InitInstance(), FALSE);
        ASSERT_EQ(answers.prompts.size(), 1u);
        EXPECT_EQ(answers.prompts[0].text, L"检测到晴川台镜(青禾)正在运行中，请先关闭正在运行的程序");
        EXPECT_EQ(second.logins, 0);
    }

    const std::size_t before = AppLog().size();
    app.InitInstance();
    EXPECT_EQ(app.logins, 1);
    EXPECT_EQ(AppLog().find(UnguardedWarning(), before), std::string::npos);
}

// Also when the running program's start is looking at the installation just then (it holds the
// installation's lock for a moment): that is no update being installed.
TEST_F(StartupTest, SecondInstanceIsRefusedAndTouchesNothing)
{
    {
        tvtest::MutexHeldElsewhere running(kSingleInstanceName);
        ASSERT_TRUE(running.Held());
        auto glance = std::make_unique<updater::InstallLock>(folder.path());
        ASSERT_TRUE(glance->Held());
        std::thread lookedAt([&glance] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            glance.reset();
        });
        EXPECT_EQ(app.InitInstance(), FALSE);
        lookedAt.join();
    }
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, L"检测到晴川台镜(青禾)正在运行中，请先关闭正在运行的程序");
    EXPECT_EQ(app.updateChecks, 0);
    EXPECT_EQ(app.logins, 0);
    EXPECT_FALSE(os::IsDirectory(folder.file("crash")));
    EXPECT_FALSE(os::IsDirectory(folder.file("tempimage")));
}

// A file or folder that nothing may change while this lives, root included: marked immutable. Where
// that mark is refused (a user without the right to set it), its mode keeps its owner from
// changing a folder and from reading a file (the settings store then writes it no more).
class Unchangeable {
public:
    explicit Unchangeable(const std::string& path) : path_(path)
    {
        struct stat status { };
        if (::stat(path.c_str(), &status) != 0)
            return;
        mode_ = status.st_mode & 07777;
        marked_ = SetImmutable(true);
        if (!marked_)
            ::chmod(path.c_str(), S_ISDIR(status.st_mode) ? 0555 : 0);
    }
    ~Unchangeable()
    {
        if (marked_)
            SetImmutable(false);
        else
            ::chmod(path_.c_str(), mode_);
    }
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;

private:
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    std::string path_;
    mode_t mode_ = 0;
    bool marked_ = false;
};

// What the sign-in learns goes through Tembrovale.ini, whose every write is silent: where the
// working folder cannot keep it, the start says so once (an ERROR record and a notice asking the
// director to make the folder writable or to move the program) and goes on. A read-only
// Tembrovale.ini in a folder that takes new files is written as ever (it is replaced whole), and
// nothing is said.
TEST_F(StartupTest, AnInstallationThatCannotKeepTheSettingsIsSaidAtTheStart)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Unchangeable>(const tvtest::WorkingFolder&)> make;
        const char* why; // the start of the reason in the ERROR record; null: nothing is said
    };
    const Case cases[] = {
        {"the folder is unchangeable",
         [](const tvtest::WorkingFolder& f) { return std::make_unique<Unchangeable>(f.path()); },
         "the folder takes no new file: "},
        {"Tembrovale.ini is unchangeable",
         [](const tvtest::WorkingFolder& f) { return std::make_unique<Unchangeable>(f.file("Tembrovale.ini")); },
         "Tembrovale.ini "},
        {"Tembrovale.ini is a folder",
         [](const tvtest::WorkingFolder& f) {
             ::unlink(f.file("Tembrovale.ini").c_str());
             EXPECT_TRUE(os::CreateDirectory(f.file("Tembrovale.ini")));
             return std::unique_ptr<Unchangeable>();
         },
         "Tembrovale.ini is no file"},
        {"Tembrovale.ini is read-only",
         [](const tvtest::WorkingFolder& f) {
             EXPECT_EQ(::chmod(f.file("Tembrovale.ini").c_str(), 0444), 0);
             return std::unique_ptr<Unchangeable>();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::WorkingFolder own;
        tvtest::ScriptedPrompts answers;
        ScriptedApp scripted;
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
        const std::unique_ptr<Unchangeable> unchangeable = c.make(own);
        CSetting::GetInstance().SetLoginCode(L"880001");
        ASSERT_EQ(CSetting::GetInstance().GetLoginCode() == L"880001", c.why == nullptr)
            << "the settings store's writes are not as the case says";
        const std::size_t before = AppLog().size();
        EXPECT_EQ(scripted.InitInstance(), FALSE);
        EXPECT_EQ(scripted.logins, 1) << "the start goes on";
        const std::string record =
            OwnRecord("ERROR:the working folder " + Utf8ToGbk(own.path()) + " cannot keep the settings (");
        const std::size_t said = AppLog().find(record, before);
        if (c.why == nullptr) {
            EXPECT_EQ(said, std::string::npos);
            EXPECT_TRUE(answers.prompts.empty());
            continue;
        }
        ASSERT_NE(said, std::string::npos) << AppLog().substr(before);
        EXPECT_EQ(AppLog().find(record + c.why, before), said) << AppLog().substr(before);
        ASSERT_EQ(answers.prompts.size(), 1u);
        EXPECT_EQ(
            answers.prompts[0].text,
            L"本程序无法写入安装文件夹，登录信息和设置都无法保存，请将该文件夹设为可写，或将程序移到可以写入的文件夹");
        EXPECT_EQ(answers.prompts[0].caption, std::wstring(kProductName));
        EXPECT_EQ(answers.prompts[0].type, static_cast<UINT>(MB_OK));
    }
}

// --- an update install cut short before this start -----------------------------------------

// Replaces a file the way the replacer does: a complete new file renamed over it, so that the
// old bytes stay in their saved hard link.
void RenameOver(const std::string& path, const std::string& content)
{
    tvtest::WriteFile(path + ".new", content);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

// The working folder as a replacer killed after its second file leaves it: "a.txt" (mode
// 0750) replaced, "added.txt" added, "b.txt" not reached yet; with `committed`, every file
// placed and the install committed.
void CutShortInstall(const tvtest::WorkingFolder& folder, bool committed)
{
    tvtest::WriteFile(folder.file("a.txt"), "old a");
    ::chmod(folder.file("a.txt").c_str(), 0750);
    tvtest::WriteFile(folder.file("b.txt"), "old b");
    ASSERT_TRUE(os::CreateDirectory(folder.file("update/.rollback")));
    tvtest::WriteFile(folder.file("update/a.txt"), "new a");
    ASSERT_EQ(::link(folder.file("a.txt").c_str(), folder.file("update/.rollback/0").c_str()), 0);
    ASSERT_EQ(::link(folder.file("b.txt").c_str(), folder.file("update/.rollback/2").c_str()), 0);
    const updater::InstallLock lock(folder.path());
    ASSERT_TRUE(lock.Held());
    updater::JournalWriter journal(lock);
    using Kind = updater::JournalEntry::Kind;
    ASSERT_TRUE(journal.Start({{Kind::Replaced, 0100750, "a.txt", "update/.rollback/0"},
                               {Kind::Added, 0, "added.txt", ""},
                               {Kind::Replaced, 0100644, "b.txt", "update/.rollback/2"}}));
    RenameOver(folder.file("a.txt"), "new a");
    ASSERT_TRUE(journal.Placed(0));
    tvtest::WriteFile(folder.file("added.txt"), "added");
    ASSERT_TRUE(journal.Placed(1));
    if (committed) {
        RenameOver(folder.file("b.txt"), "new b");
        ASSERT_TRUE(journal.Placed(2) && journal.Commit());
    }
}

TEST_F(StartupTest, AnUpdateCutShortIsUndoneBeforeTheUpdateCheck)
{
    CutShortInstall(folder, false);
    app.InitInstance();

    EXPECT_EQ(tvtest::ReadFile(folder.file("a.txt")), "old a");
    struct stat status { };
    ASSERT_EQ(::stat(folder.file("a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0750u);
    EXPECT_EQ(tvtest::ReadFile(folder.file("b.txt")), "old b");
    EXPECT_FALSE(tvtest::FileExists(folder.file("added.txt")));
    EXPECT_FALSE(tvtest::FileExists(folder.file(updater::kJournalName)));
    EXPECT_FALSE(os::IsDirectory(folder.file("update/.rollback")));
    EXPECT_EQ(tvtest::ReadFile(folder.file("update/a.txt")), "new a") << "the update stays for another attempt";
    EXPECT_EQ(app.updateChecks, 1);
    EXPECT_TRUE(app.startedInstalled.empty()) << "the running program is the installed one";
    EXPECT_EQ(app.logins, 1);
    EXPECT_NE(AppLog().find("update recovery: the old version is installed again"), std::string::npos);
}

TEST_F(StartupTest, ACommittedUpdateIsFinished)
{
    CutShortInstall(folder, true);
    app.InitInstance();

    EXPECT_EQ(tvtest::ReadFile(folder.file("a.txt")), "new a");
    EXPECT_EQ(tvtest::ReadFile(folder.file("b.txt")), "new b");
    EXPECT_EQ(tvtest::ReadFile(folder.file("added.txt")), "added");
    EXPECT_FALSE(os::IsDirectory(folder.file("update")));
    EXPECT_FALSE(tvtest::FileExists(folder.file(updater::kJournalName)));
    EXPECT_EQ(app.updateChecks, 1);
    EXPECT_EQ(app.logins, 1);
}

// When the installed program does not start, this version goes on and takes the single-instance
// lock again, also past another start that holds it for a moment (one being refused); when no lock
// can be taken then, or another start holds it throughout, the log says that the guard is off.
TEST_F(StartupTest, AFailedHandOverTakesTheLockAgainOrSaysTheGuardIsOff)
{
    using Until = tvtest::MutexHeldElsewhere::Until;
    struct Case {
        const char* what;
        bool starts;                        // the installed program
        bool lockFolderOpen;                // others may write to the lock folder once the lock is given up
        std::optional<Until> heldElsewhere; // the lock, by another start, once it is given up
        const char* warning;                // the WARN record after "single-instance guard off: ", or null
    };
    const Case cases[] = {
        {"started", true, true, std::nullopt, nullptr},
        {"not started, the lock taken again", false, false, std::nullopt, nullptr},
        {"not started, no lock to take again", false, true, std::nullopt, "no lock could be taken"},
        {"not started, another start holds the lock for a moment", false, false, Until::AnotherOpensIt, nullptr},
        {"not started, another start holds the lock", false, false, Until::Released,
         "another start still held the lock after 1000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::WorkingFolder own;
        tvtest::ScriptedPrompts answers;
        ScriptedApp scripted;
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
        CutShortInstall(own, false);
        scripted.otherInstalled = true;
        std::optional<tvtest::MutexHeldElsewhere> otherStart;
        scripted.startInstalled = [&] {
            if (c.lockFolderOpen)
                ::chmod(own.lockFolder().c_str(), 0777);
            if (c.heldElsewhere) {
                otherStart.emplace(kSingleInstanceName, *c.heldElsewhere);
                EXPECT_TRUE(otherStart->Held() && otherStart->WasFirst());
            }
            return c.starts;
        };
        const std::size_t before = AppLog().size();
        scripted.InitInstance();
        EXPECT_FALSE(scripted.startedInstalled.empty());
        EXPECT_EQ(scripted.logins, c.starts ? 0 : 1);
        EXPECT_EQ(AppLog().find(UnguardedWarning(), before) != std::string::npos, c.warning != nullptr);
        if (c.warning) {
            EXPECT_NE(AppLog().find(UnguardedWarning() + ": " + c.warning, before), std::string::npos);
        }
        if (!c.starts && !c.warning) {
            EXPECT_TRUE(scripted.atLogin.instance) << "this version holds no single-instance lock";
        }
    }
}

// The replacer is started with the installation locked and the single-instance lock given up:
// it takes the installation's lock over, so a start from then on is told that an update is being
// installed (the replacer's tests start it that way). A start that failed leaves the
// installation unlocked and takes the single-instance lock again before the login.
TEST_F(StartupTest, TheReplacerIsStartedWithTheInstallationLockedAndTheInstanceLockGivenUp)
{
    using Locks = ScriptedApp::Locks;
    struct Case {
        const char* what;
        bool starts;
        bool heldForAMoment; // by a start being refused meanwhile, once the lock is given up
    };
    const Case cases[] = {
        {"started", true, false},
        {"not started", false, false},
        {"not started, another start holds the instance lock for a moment", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::WorkingFolder own;
        tvtest::WriteFile(own.file("Halvorin"), "replacer");
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
        ScriptedApp scripted;
        scripted.updateReady = true;
        scripted.forced = true;
        scripted.replacerStarts = c.starts;
        std::optional<tvtest::MutexHeldElsewhere> otherStart;
        if (c.heldForAMoment)
            scripted.atReplacerStartDo = [&] {
                otherStart.emplace(kSingleInstanceName, tvtest::MutexHeldElsewhere::Until::AnotherOpensIt);
                EXPECT_TRUE(otherStart->Held() && otherStart->WasFirst());
            };
        const std::size_t before = AppLog().size();
        scripted.InitInstance();
        EXPECT_TRUE(scripted.atReplacerStart == (Locks{true, false}));
        EXPECT_TRUE(scripted.handedTheInstallation);
        EXPECT_EQ(scripted.logins, c.starts ? 0 : 1);
        if (!c.starts) {
            EXPECT_TRUE(scripted.atLogin == (Locks{false, true}));
            EXPECT_EQ(AppLog().find(UnguardedWarning(), before), std::string::npos);
        }
    }
}

// The application ends only once the replacer holds the installation (it signs on the pipe it
// gets beside the lock). A replacer that ends first, or cannot be started at all, is a failed
// start: an ERROR record says how it ended, nothing of it is left running or unreaped (also what
// it started itself, as a launcher script does), and this version goes on to the login at once
// with the single-instance lock held and the installation free again. The reasons that are the
// system's own words are in the user's language.
TEST_F(StartupTest, TheApplicationEndsOnlyOnceTheReplacerHoldsTheInstallation)
{
    using Locks = ScriptedApp::Locks;
    struct Case {
        const char* what;
        std::string replacer; // its file; a child it starts writes its process id into "stray"
        mode_t mode;
        std::optional<std::string> failure; // in the ERROR record (GBK); none: it signs, and the application ends
    };
    const std::string notStarted = "it could not be started: ";
    const Case cases[] = {
        {"signs, then ends", "#!/bin/sh\nprintf x >&4\n", 0755, std::nullopt},
        {"ends at once", "#!/bin/sh\nexit 1\n", 0755, "it ended with exit code 1 before its sign"},
        {"a damaged program",
         "\x7f"
         "ELF damaged",
         0755, notStarted + Utf8ToGbk(std::strerror(ENOEXEC))},
        {"not executable", "#!/bin/sh\nprintf x >&4\n", 0644, notStarted + Utf8ToGbk(std::strerror(EACCES))},
        {"ends at once, its child sleeps", "#!/bin/sh\nsleep 3600 &\necho $! > stray\nexit 1\n", 0755,
         "it ended with exit code 1 before its sign"},
        {"killed, its child sleeps", "#!/bin/sh\nsleep 3600 &\necho $! > stray\nkill -KILL $$\n", 0755,
         "it ended by signal 9 before its sign"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::WorkingFolder own;
        tvtest::ScriptedPrompts answers;
        tvtest::WriteFile(own.file("Halvorin"), c.replacer);
        ASSERT_EQ(::chmod(own.file("Halvorin").c_str(), c.mode), 0);
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
        ScriptedApp scripted;
        scripted.updateReady = true;
        scripted.forced = true;
        scripted.realStart = true;
        const std::set<int> children = tvtest::Children();
        const std::size_t before = AppLog().size();
        scripted.InitInstance();
        const std::string log = AppLog().substr(before);
        const std::size_t error = log.find(OwnRecord("ERROR:the replacer did not take the installation over ("));
        if (!c.failure) {
            EXPECT_EQ(scripted.logins, 0);
            EXPECT_EQ(error, std::string::npos) << log;
            continue; // its replacer has ended, unreaped, as a program the application leaves behind
        }
        EXPECT_EQ(scripted.logins, 1);
        EXPECT_TRUE(scripted.atLogin == (Locks{false, true})) << "the installation is still locked";
        ASSERT_NE(error, std::string::npos) << log;
        const std::string record = log.substr(error, log.find('\n', error) - error);
        EXPECT_NE(record.find("(" + *c.failure + "); this version goes on"), std::string::npos) << record;
        EXPECT_EQ(tvtest::Children(), children) << "the replacer is left running or unreaped";
        if (const std::string stray = tvtest::ReadFile(own.file("stray")); !stray.empty()) {
            EXPECT_FALSE(tvtest::Runs(std::stoi(stray))) << "what the replacer started runs on";
        }
    }
}

// A version of the application: a copy of the start-up probe with the version's name after its
// last newline; the copy that reaches the login writes its name into the file TV_PROBE_RAN.
void InstallVersion(const std::string& path, const std::string& name)
{
    tvtest::WriteFile(path, tvtest::ReadFile(TV_STARTUP_PROBE) + "\n" + name);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// An update cut short just after it replaced the program, in a folder named in Chinese with a
// space: the program at the path is the new version. Started there, it puts the old one back,
// hands over to it through the real start of a program and ends; the old version, the one
// installed, is what runs (it alone reaches the login, so it got the single-instance lock).
TEST_F(StartupTest, AfterRecoveryTheInstalledVersionRunsInAFolderNamedInChinese)
{
    tvtest::TempDir root;
    const std::string app = root.file("交接 测试/app");
    const std::string program = app + "/Tembrovale";
    ASSERT_TRUE(std::filesystem::create_directories(app + "/update/.rollback"));
    InstallVersion(program, "old");
    InstallVersion(app + "/update/Tembrovale", "new");
    ASSERT_EQ(::link(program.c_str(), (app + "/update/.rollback/0").c_str()), 0);
    {
        const updater::InstallLock lock(app);
        ASSERT_TRUE(lock.Held());
        updater::JournalWriter journal(lock);
        ASSERT_TRUE(
            journal.Start({{updater::JournalEntry::Kind::Replaced, 0100755, "Tembrovale", "update/.rollback/0"}}));
        InstallVersion(program + ".new", "new");
        ASSERT_EQ(std::rename((program + ".new").c_str(), program.c_str()), 0);
        ASSERT_TRUE(journal.Placed(0));
    }

    const std::string cache = root.file("cache"); // the lock's, neither a running instance's nor another test's
    ASSERT_TRUE(os::CreateDirectory(cache));
    ASSERT_EQ(::chmod(cache.c_str(), 0700), 0);
    QProcess started;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
    env.insert("TV_PROBE_RAN", QString::fromStdString(root.file("ran")));
    started.setProcessEnvironment(env);
    started.setWorkingDirectory(QString::fromStdString(app));
    // Files, not pipes: the program it starts keeps writing to them after it has ended.
    started.setStandardOutputFile(QString::fromStdString(root.file("out")));
    started.setStandardErrorFile(QString::fromStdString(root.file("err")));
    started.start(QString::fromStdString(program), QStringList());
    ASSERT_TRUE(started.waitForFinished(60000));
    EXPECT_EQ(started.exitCode(), 0) << tvtest::ReadFile(root.file("err"));
    // The old version runs on its own; it says so when it reaches the login.
    ASSERT_TRUE(tvtest::WaitUntil([&] { return !tvtest::ReadFile(root.file("ran")).empty(); }, 60000))
        << "the installed version never ran; the log (GBK):\n"
        << tvtest::ReadFile(app + "/Tembrovale.log");
    EXPECT_EQ(tvtest::ReadFile(root.file("ran")), "old\n") << "only the installed version goes on to the login";
    const std::string installed = tvtest::ReadFile(program);
    EXPECT_EQ(installed.substr(installed.rfind('\n')), "\nold");
    EXPECT_FALSE(tvtest::FileExists(app + "/" + updater::kJournalName));
    EXPECT_NE(tvtest::ReadFile(app + "/Tembrovale.log")
                  .find("the installed program is another version now; starting it: " + Utf8ToGbk(program)),
              std::string::npos);
}

// The program's records also go to standard output, which may be a pipe nobody reads any more:
// the program the hand-over starts inherits the first one's, whose reader may end with it. A
// record written there is lost, and the program goes on to the login.
TEST_F(StartupTest, AStartWhoseOutputNobodyReadsGoesOn)
{
    tvtest::TempDir root;
    const std::string app = root.file("交接 测试/app");
    ASSERT_TRUE(std::filesystem::create_directories(app));
    InstallVersion(app + "/Tembrovale", "unread");
    const std::string cache = root.file("cache");
    ASSERT_TRUE(os::CreateDirectory(cache));
    ASSERT_EQ(::chmod(cache.c_str(), 0700), 0);

    int unread[2];
    ASSERT_EQ(::pipe(unread), 0);
    ::close(unread[0]); // nobody reads: a write gets EPIPE, and SIGPIPE unless that is ignored
    std::vector<std::string> texts = {app + "/Tembrovale", "QT_QPA_PLATFORM=offscreen", "XDG_CACHE_HOME=" + cache,
                                      "TV_PROBE_RAN=" + root.file("ran")};
    char* argv[] = {texts[0].data(), nullptr};
    char* envp[] = {texts[1].data(), texts[2].data(), texts[3].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, unread[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, root.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, app.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(unread[1]);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(tvtest::ReadFile(root.file("ran")), "unread\n") << tvtest::ReadFile(root.file("err"));
}

// A replacer placing files holds the installation: this start does not run among them. It
// says so, logs it, and ends without touching the install; whether it took the single-instance
// lock or found it held by another start (one being refused as well). While its notice is open it
// holds no lock: once the install is over, the program started then runs (it takes both locks).
TEST_F(StartupTest, AStartWhileAnUpdateIsInstalledSaysSoAndHoldsNothingMeanwhile)
{
    for (const bool instanceHeld : {false, true}) {
        SCOPED_TRACE(instanceHeld ? "the single-instance lock held by another start" : "the single-instance lock free");
        NoLogFile(); // the record must come from this start's own log, not from one an earlier start set up
        tvtest::WorkingFolder own;
        tvtest::ScriptedPrompts answers;
        ScriptedApp scripted;
        auto replacer = std::make_unique<updater::InstallLock>(own.path());
        ASSERT_TRUE(replacer->Held());
        ASSERT_TRUE(os::CreateDirectory(own.file("update")));
        tvtest::WriteFile(own.file("update/new.txt"), "new");
        std::optional<tvtest::MutexHeldElsewhere> otherStart;
        if (instanceHeld)
            otherStart.emplace(kSingleInstanceName);
        bool nextStartRuns = false;
        answers.whileOpen = [&] {
            otherStart.reset(); // the other start's notice is open too
            replacer.reset();   // the install is over
            const updater::InstallLock installation(own.path());
            const os::NamedMutex instance(kSingleInstanceName);
            nextStartRuns = installation.Held() && instance.Held();
        };
        const std::size_t before = AppLog().size();
        EXPECT_EQ(scripted.InitInstance(), FALSE);
        ASSERT_EQ(answers.prompts.size(), 1u);
        EXPECT_EQ(answers.prompts[0].text, L"晴川台镜(青禾)正在安装更新，请在更新完成后再启动");
        EXPECT_TRUE(nextStartRuns) << "the refused start holds a lock while its notice is open";
        EXPECT_NE(AppLog().find(OwnRecord("WARN:an update is being installed here; this start ends"), before),
                  std::string::npos);
        EXPECT_EQ(scripted.updateChecks, 0);
        EXPECT_EQ(scripted.logins, 0);
        EXPECT_EQ(tvtest::ReadFile(own.file("update/new.txt")), "new");
    }
}

// When recovery cannot make the installation one version (the journal is damaged, or the old
// bytes it needs are gone), it changes nothing: the director is told once to install the
// program again, the journal stays, an ERROR is logged, and the start goes on without an
// update check.
TEST_F(StartupTest, AnUpdateThatCannotBeMadeOneVersionIsReportedOnceAndLeftAlone)
{
    const std::pair<const char*, std::function<void(const tvtest::WorkingFolder&)>> cases[] = {
        {"the old bytes of a replaced file are gone",
         [](const tvtest::WorkingFolder& f) { ASSERT_EQ(::unlink(f.file("update/.rollback/0").c_str()), 0); }},
        {"a flipped bit in the plan",
         [](const tvtest::WorkingFolder& f) {
             std::string journal = tvtest::ReadFile(f.file(updater::kJournalName));
             journal[30] ^= 1;
             tvtest::WriteFile(f.file(updater::kJournalName), journal);
         }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        tvtest::WorkingFolder own;
        tvtest::ScriptedPrompts answers;
        ScriptedApp scripted;
        CSetting::GetInstance().SetServer(L"127.0.0.1:8080");
        CutShortInstall(own, false);
        damage(own);
        const std::string journal = tvtest::ReadFile(own.file(updater::kJournalName));
        const std::size_t logged = AppLog().size();
        scripted.InitInstance();
        ASSERT_EQ(answers.prompts.size(), 1u);
        EXPECT_EQ(answers.prompts[0].text, L"上次更新未完成，请重新安装晴川台镜(青禾)");
        EXPECT_EQ(scripted.updateChecks, 0);
        EXPECT_EQ(scripted.logins, 1);
        EXPECT_EQ(tvtest::ReadFile(own.file(updater::kJournalName)), journal) << "kept for the next start";
        EXPECT_EQ(tvtest::ReadFile(own.file("a.txt")), "new a");
        EXPECT_EQ(tvtest::ReadFile(own.file("added.txt")), "added") << "nothing was changed";
        EXPECT_NE(AppLog().find("ERROR:update recovery: ", logged), std::string::npos);
    }
}

} // namespace
