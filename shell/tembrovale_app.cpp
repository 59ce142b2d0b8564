#include "shell/tembrovale_app.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/crash_handler.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/durable_file.h"
#include "platform/os/files.h"
#include "platform/os/memory_policy.h"
#include "platform/os/process.h"
#include "platform/ui/dialog_service.h"
#include "platform/updater/install_journal.h"
#include "platform/updater/program_names.h"
#include "platform/updater/updater.h"
#include "shell/app_version.h"
#include "shell/dialogs/login_dialog.h"
#include "shell/tembrovale_dlg.h"
#include "widgets/slider_ex_ui.h"

namespace {

constexpr wchar_t kSecondInstanceText[] = L"检测到晴川台镜(青禾)正在运行中，请先关闭正在运行的程序";
constexpr wchar_t kUpdateQuestion[] = L"晴川台镜(青禾)发现新版本可用，是否升级";
constexpr wchar_t kUpdateCaption[] = L"升级提示";
constexpr wchar_t kReplacerBusyText[] = L"更新程序被占用，更新失败";
constexpr wchar_t kUnnameableFolderText[] =
    L"安装文件夹的名称中含有本程序无法使用的字符，请将程序移到名称中没有这些字符的文件夹";
constexpr wchar_t kUnwritableFolderText[] =
    L"本程序无法写入安装文件夹，登录信息和设置都无法保存，请将该文件夹设为可写，或将程序移到可以写入的文件夹";
constexpr wchar_t kUpdateInstallingText[] = L"晴川台镜(青禾)正在安装更新，请在更新完成后再启动";
constexpr wchar_t kUpdateUnfinishedText[] = L"上次更新未完成，请重新安装晴川台镜(青禾)";

// The settings store's file in the working folder (core/setting.h).
constexpr char kSettingsFileName[] = "Tembrovale.ini";

// The application's own message box (OK only), captioned with its name.
void AppMessageBox(const std::wstring& text) { ui::GetDialogService().MessageBox(nullptr, text, kProductName, MB_OK); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Whether code page 936 names the installation: the executable's folder (log, skin, QR library)
// and the working folder (pictures to upload, the update hand-off). Where it does not, those
// refuse their work rather than use another name.
bool CodePageNamesInstallation(const std::string& cwd)
{
    return os::PathUtf8ToAnsi(os::GetExecutableDirectory()) && os::PathUtf8ToAnsi(cwd);
}

// A guard that holds no lock lets a second start through: said in the log each time it happens.
// Either another start held the lock throughout the wait for it, or no lock could be taken.
void WarnWhenUnguarded(const os::NamedMutex& instance)
{
    if (instance.Held())
        return;
    if (instance.AlreadyExists())
        WRITE_LOG(LOG_WARN,
                  "single-instance guard off: another start still held the lock after %lld ms; this version goes on "
                  "without it, and a second start would not be refused",
                  static_cast<long long>(kInstanceLockRetake.count()));
    else
        WRITE_LOG_UTF8(LOG_WARN,
                       "single-instance guard off: no lock could be taken in '%s' (it must be a folder of this "
                       "user that nobody else may write to); a second start would not be refused",
                       os::LockDirectory().c_str());
}

// Why the settings store cannot write Tembrovale.ini in the working folder `cwd`; empty when it
// can. It writes a new file beside the old one and renames it over that, which it reads first:
// so the folder must take a new file, and a Tembrovale.ini there must be a file it can read and
// replace (one marked immutable or append-only cannot be). Its own mode does not matter.
std::string WhySettingsCannotBeWritten(const std::string& cwd)
{
    std::string probe = cwd + "/.Tembrovale.ini.probe-XXXXXX";
    const int made = ::mkostemp(probe.data(), O_CLOEXEC);
    if (made < 0)
        return std::string("the folder takes no new file: ") + std::strerror(errno);
    ::close(made);
    ::unlink(probe.c_str());
    const os::UniqueFd settings(::open((cwd + "/" + kSettingsFileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!settings.valid())
        return errno == ENOENT ? std::string()
                               : std::string(kSettingsFileName) + " cannot be read: " + std::strerror(errno);
    struct stat status { };
    if (::fstat(settings.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::string(kSettingsFileName) + " is no file";
    int flags = 0;
    if (::ioctl(settings.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        return std::string(kSettingsFileName) + " is marked immutable or append-only";
    return {};
}

} // namespace

std::vector<std::string> ReplacerArguments(const std::string& cwd, const std::string& executable, int pid)
{
    return {"-from", cwd + "/update",     "-to",   cwd,   "-backup", cwd + "/backup", "-host", executable,
            "-pid",  std::to_string(pid), "-type", "live"};
}

std::string ReplacerCommandLine(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = Quoted(program);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const bool isPath = i % 2 == 1 && i < 8; // the values of -from, -to, -backup and -host
        line += " " + (isPath ? Quoted(arguments[i]) : arguments[i]);
    }
    return line;
}

CTembrovaleApp::CTembrovaleApp()
{
    os::KeepLargeBlocksMapped();
    ::signal(SIGPIPE, SIG_IGN);
}

BOOL CTembrovaleApp::InitInstance()
{
    // The standard dialogs speak the program's language from the first box on.
    const bool translated = ui::InstallStandardDialogTranslations();
    auto instance = std::make_unique<os::NamedMutex>(kSingleInstanceName);
    const std::string cwd = os::GetCurrentDirectory();
    if (instance->AlreadyExists()) {
        RefuseSecondStart(cwd);
        return FALSE;
    }
    PrepareFolders(cwd);
    InstallCrashHandler();
    // The common controls, the shell and visual managers and the registry key are part of the
    // desktop framework the program is built on here; nothing to set up.
    DuiLib::CControlFactory::GetInstance()->RegistControl(L"CSliderExUI", &DuiLib::CSliderExUI::CreateControl);
    EnableDebugPrivilege();
    avformat_network_init();
    StartLogging();
    WRITE_LOG(LOG_INFO, "Tembrovale begin version : %s ", os::WideToAnsi(kAppVersion).c_str());
    if (!translated)
        WRITE_LOG(LOG_WARN, "Qt's Chinese translations are missing: the standard dialogs stay English");
    if (!CodePageNamesInstallation(cwd)) {
        WRITE_LOG(LOG_ERROR, "the installation's folders cannot be named in code page 936; the director is asked to "
                             "move the program");
        AppMessageBox(kUnnameableFolderText);
    }
    if (const std::string why = WhySettingsCannotBeWritten(cwd); !why.empty()) {
        // Each write of the store stays silent; what the sign-in learns would be lost.
        WRITE_LOG_UTF8(LOG_ERROR,
                       "the working folder %s cannot keep the settings (%s); the director is asked to make it "
                       "writable or to move the program",
                       cwd.c_str(), why.c_str());
        AppMessageBox(kUnwritableFolderText);
    }
    WarnWhenUnguarded(*instance);
    DuiLib::CPaintManagerUI::SetInstance(nullptr);
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath() + L"skin");
    switch (RecoverUpdateInstall(cwd)) {
    case UpdateRecovery::Installing:
        instance.reset(); // a start that is refused holds nothing while its notice is open
        RefuseDuringUpdate();
        return FALSE;
    case UpdateRecovery::OtherInstalled:
        if (HandOverToInstalled(instance))
            return FALSE;
        break; // this version goes on without an update check
    case UpdateRecovery::NoUpdateCheck:
        break;
    case UpdateRecovery::Done:
        if (HandOverToUpdate(cwd, instance))
            return FALSE;
        break;
    }
    if (RunLogin() != IDOK)
        return FALSE;
    RunMainWindow();
    WRITE_LOG(LOG_INFO, "Tembrovale end");
    return FALSE;
}

void CTembrovaleApp::RefuseSecondStart(const std::string& cwd)
{
    if (!updater::InstallLock::IsBusy(cwd, kUpdateLockWatch)) {
        AppMessageBox(kSecondInstanceText);
        return;
    }
    StartLogging();
    RefuseDuringUpdate();
}

void CTembrovaleApp::RefuseDuringUpdate()
{
    // The replacer is placing files here: this program is not to run among them.
    WRITE_LOG(LOG_WARN, "an update is being installed here; this start ends");
    AppMessageBox(kUpdateInstallingText);
}

void CTembrovaleApp::PrepareFolders(const std::string& cwd)
{
    for (const char* name : {"/crash", "/tempimage"}) {
        const std::string folder = cwd + name;
        if (!os::IsDirectory(folder))
            os::CreateDirectory(folder);
    }
    DeleteFolderFiles(os::Utf8ToWide(cwd + "/tempimage"));
}

// A folder the code page cannot name gets no log file (records go to standard output only):
// with a '?' in place of a character the name would be another file.
void CTembrovaleApp::StartLogging()
{
    const std::string folder = GetExeDirectory();
    if (!folder.empty())
        SetLogFile((folder + "/Tembrovale.log").c_str());
    SetLogLevel(LogLevelFromName(os::WideToAnsi(CSetting::GetInstance().GetLogLevel())));
    if (folder.empty())
        WRITE_LOG(LOG_ERROR, "no log file: the executable's folder %s cannot be written in code page 936",
                  Utf8ToGbk(os::GetExecutableDirectory()).c_str());
}

CTembrovaleApp::UpdateRecovery CTembrovaleApp::RecoverUpdateInstall(const std::string& cwd)
{
    using Outcome = updater::RecoveryReport::Outcome;
    const updater::InstallLock lock(cwd);
    if (lock.Busy())
        return UpdateRecovery::Installing;
    if (!lock.Held()) {
        WRITE_LOG(LOG_WARN, "the installation folder cannot be locked; no update check at this start");
        return UpdateRecovery::NoUpdateCheck;
    }
    const updater::RecoveryReport report = updater::RecoverInstall(lock);
    const bool unfinished = report.outcome == Outcome::Refused || report.outcome == Outcome::Failed;
    for (const std::string& note : report.notes)
        WRITE_LOG_UTF8(unfinished ? LOG_ERROR : LOG_WARN, "update recovery: %s", note.c_str());
    switch (report.outcome) {
    case Outcome::NoJournal:
        return UpdateRecovery::Done;
    case Outcome::Refused:
    case Outcome::Failed:
        WRITE_LOG(LOG_ERROR, "an interrupted update could not be made one version; no update check until it is");
        AppMessageBox(kUpdateUnfinishedText);
        return UpdateRecovery::NoUpdateCheck;
    case Outcome::RolledBack:
    case Outcome::Finished:
        break;
    }
    return IsInstalledProgram(updater::RunningProgramPath()) ? UpdateRecovery::Done : UpdateRecovery::OtherInstalled;
}

bool CTembrovaleApp::HandOverToInstalled(std::unique_ptr<os::NamedMutex>& instance)
{
    const std::string program = updater::RunningProgramPath();
    WRITE_LOG_UTF8(LOG_INFO, "the installed program is another version now; starting it: %s", program.c_str());
    // A program is started by its name in the code page, as the replacer is.
    if (const std::optional<std::string> narrowProgram = NarrowPath(program, "start of the installed program")) {
        instance.reset(); // the installed program takes the single-instance lock
        if (StartInstalledProgram(*narrowProgram))
            return true;
        TakeInstanceLockAgain(instance);
    }
    WRITE_LOG(LOG_ERROR, "the installed program did not start; this version goes on");
    return false;
}

void CTembrovaleApp::TakeInstanceLockAgain(std::unique_ptr<os::NamedMutex>& instance)
{
    instance = std::make_unique<os::NamedMutex>(kSingleInstanceName, kInstanceLockRetake);
    WarnWhenUnguarded(*instance);
}

bool CTembrovaleApp::HandOverToUpdate(const std::string& cwd, std::unique_ptr<os::NamedMutex>& instance)
{
    const std::optional<std::string> server = NarrowServer("update check");
    if (!server)
        return false;
    // The replacer's command line is narrow text of the code page: an installation it cannot
    // name is not handed over, since the replacer would be sent to another folder.
    const std::optional<std::string> narrowCwd = NarrowPath(cwd, "update hand-off");
    const std::optional<std::string> narrowExecutable = NarrowPath(os::GetExecutablePath(), "update hand-off");
    if (!narrowCwd || !narrowExecutable)
        return false;
    bool forced = false;
    if (!CheckUpdate("http://" + *server + "/meeting/nologin/upgrade/file/list", forced))
        return false;
    if (!forced && ui::GetDialogService().MessageBox(nullptr, kUpdateQuestion, kUpdateCaption, MB_YESNO) != IDYES)
        return false;
    return CopyAndStartReplacer(cwd, *narrowCwd, *narrowExecutable, forced, instance);
}

bool CTembrovaleApp::CopyAndStartReplacer(const std::string& cwd, const std::string& narrowCwd,
                                          const std::string& narrowExecutable, bool forced,
                                          std::unique_ptr<os::NamedMutex>& instance)
{
    if (!os::CopyFileOver(cwd + "/" + updater::kReplacerProgram, cwd + "/" + updater::kReplacerCopyProgram)) {
        // The reason may hold a system message in the user's language.
        WRITE_LOG_UTF8(LOG_ERROR, "the replacer %s cannot be copied to %s in %s (%s); the update is not installed",
                       updater::kReplacerProgram, updater::kReplacerCopyProgram, cwd.c_str(), std::strerror(errno));
        if (!forced)
            AppMessageBox(kReplacerBusyText);
        return false;
    }
    const std::string program = narrowCwd + "/" + updater::kReplacerCopyProgram;
    const std::vector<std::string> arguments =
        ReplacerArguments(narrowCwd, narrowExecutable, static_cast<int>(::getpid()));
    // The command line is narrow text already; the record's own words come from our sources.
    WRITE_LOG_UTF8(LOG_INFO, forced ? "执行强制升级:%s" : "执行选择升级:%s",
                   GbkToUtf8(ReplacerCommandLine(program, arguments)).c_str());
    // The replacer takes this lock over (it shares the open folder), so the installation stays
    // locked after this process has ended; a start meanwhile finds the single-instance lock free
    // and the installation locked, and is told that an update is being installed. A replacer that
    // does not take it over has been ended when StartReplacer returns: the lock goes with `lock`.
    const updater::InstallLock lock(cwd);
    if (!lock.Held()) {
        WRITE_LOG(LOG_WARN, "the installation is locked by another install or recovery; no hand-over to the replacer");
        return false;
    }
    instance.reset();
    if (StartReplacer(program, arguments, lock.Root()))
        return true;
    TakeInstanceLockAgain(instance);
    return false;
}

bool CTembrovaleApp::CheckUpdate(const std::string& listAddress, bool& forced)
{
    set_app_name("live");
    set_app_version(os::WideToAnsi(kAppVersion).c_str());
    set_http_host(listAddress.c_str());
    return check_update(forced);
}

bool CTembrovaleApp::StartReplacer(const std::string& program, const std::vector<std::string>& arguments,
                                   int installLock)
{
    os::StartOptions options;
    options.handed = {installLock}; // the sign's pipe follows, at updater::kTakenOverDescriptor
    std::string failure;
    if (os::StartAndAwaitSign(program, arguments, options, kReplacerSignWaitMs, &failure))
        return true;
    // The reason may hold a system message in the user's language.
    WRITE_LOG_UTF8(LOG_ERROR, "the replacer did not take the installation over (%s); this version goes on",
                   failure.c_str());
    return false;
}

bool CTembrovaleApp::IsInstalledProgram(const std::string& program) { return updater::IsRunningProgram(program); }

bool CTembrovaleApp::StartInstalledProgram(const std::string& program) { return os::StartProcess(program, {}) != 0; }

UINT CTembrovaleApp::RunLogin()
{
    CDuiLoginDialog login(L"login_dialog.xml");
    if (login.GetHWND() == nullptr)
        login.Create(nullptr, L"login_dialog", DuiLib::UI_WNDSTYLE_DIALOG, 0, 600, 400, 100, 54);
    login.SetVersion(kAppVersion);
    login.CenterWindow();
    return login.ShowModal();
}

void CTembrovaleApp::RunMainWindow()
{
    CTembrovaleDlg dialog;
    dialog.DoModal();
}
