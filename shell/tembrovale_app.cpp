#include "shell/tembrovale_app.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <memory>
#include <unistd.h>

#include "core/crash_handler.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/ui/dialog_service.h"
#include "platform/updater/program_names.h"
#include "platform/updater/updater.h"
#include "shell/app_version.h"
#include "shell/dialogs/environment_dialog.h"
#include "shell/dialogs/login_dialog.h"
#include "shell/tembrovale_dlg.h"
#include "widgets/slider_ex_ui.h"

namespace {

constexpr wchar_t kSecondInstanceText[] = L"检测到晴川台镜(青禾)正在运行中，请先关闭正在运行的程序";
constexpr wchar_t kUpdateQuestion[] = L"晴川台镜(青禾)发现新版本可用，是否升级";
constexpr wchar_t kUpdateCaption[] = L"升级提示";
constexpr wchar_t kReplacerBusyText[] = L"更新程序被占用，更新失败";

// The application's own message box (OK only), captioned with its name.
void AppMessageBox(const std::wstring& text) { ui::GetDialogService().MessageBox(nullptr, text, kProductName, MB_OK); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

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

BOOL CTembrovaleApp::InitInstance()
{
    const auto instance = std::make_unique<os::NamedMutex>(kSingleInstanceName);
    if (instance->AlreadyExists()) {
        AppMessageBox(kSecondInstanceText);
        return FALSE;
    }
    const std::string cwd = os::GetCurrentDirectory();
    PrepareFolders(cwd);
    InstallCrashHandler();
    // The common controls, the shell and visual managers and the registry key are part of the
    // desktop framework the program is built on here; nothing to set up.
    DuiLib::CControlFactory::GetInstance()->RegistControl(L"CSliderExUI", &DuiLib::CSliderExUI::CreateControl);
    EnableDebugPrivilege();
    avformat_network_init();
    StartLogging();
    WRITE_LOG(LOG_INFO, "Tembrovale begin version : %s ", os::WideToAnsi(kAppVersion).c_str());
    DuiLib::CPaintManagerUI::SetInstance(nullptr);
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath() + L"skin");
    if (HandOverToUpdate(cwd))
        return FALSE;
    if (RunLogin() != IDOK)
        return FALSE;
    RunMainWindow();
    WRITE_LOG(LOG_INFO, "Tembrovale end");
    return FALSE;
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

void CTembrovaleApp::StartLogging()
{
    SetLogFile((GetExeDirectory() + "/Tembrovale.log").c_str());
    SetLogLevel(LogLevelFromName(os::WideToAnsi(CSetting::GetInstance().GetLogLevel())));
}

bool CTembrovaleApp::HandOverToUpdate(const std::string& cwd)
{
    const std::wstring server = CSetting::GetInstance().GetServer();
    if (!IsValidServerAddress(server)) {
        WRITE_LOG(LOG_WARN, "no update check: the Server setting is not a host[:port]");
        return false;
    }
    const std::wstring address = L"http://" + server + L"/meeting/nologin/upgrade/file/list";
    bool forced = false;
    if (!CheckUpdate(os::WideToAnsi(address), forced))
        return false;
    if (!forced && ui::GetDialogService().MessageBox(nullptr, kUpdateQuestion, kUpdateCaption, MB_YESNO) != IDYES)
        return false;
    return CopyAndStartReplacer(cwd, forced);
}

bool CTembrovaleApp::CopyAndStartReplacer(const std::string& cwd, bool forced)
{
    const std::string program = cwd + "/" + updater::kReplacerCopyProgram;
    if (!os::CopyFileOver(cwd + "/" + updater::kReplacerProgram, program)) {
        if (!forced)
            AppMessageBox(kReplacerBusyText);
        return false;
    }
    const std::vector<std::string> arguments =
        ReplacerArguments(cwd, os::GetExecutablePath(), static_cast<int>(::getpid()));
    WRITE_LOG_UTF8(LOG_INFO, forced ? "执行强制升级:%s" : "执行选择升级:%s",
                   ReplacerCommandLine(program, arguments).c_str());
    return StartReplacer(program, arguments);
}

bool CTembrovaleApp::CheckUpdate(const std::string& listAddress, bool& forced)
{
    set_app_name("live");
    set_app_version(os::WideToAnsi(kAppVersion).c_str());
    set_http_host(listAddress.c_str());
    return check_update(forced);
}

bool CTembrovaleApp::StartReplacer(const std::string& program, const std::vector<std::string>& arguments)
{
    return os::StartProcess(program, arguments);
}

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
