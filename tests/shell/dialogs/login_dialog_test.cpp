// The login and environment dialogs on their real skins, signing in against the service
// stand-in on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/environment_dialog.h"
#include "shell/dialogs/login_dialog.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tools/devservice/dev_service.h"

using namespace DuiLib;

namespace {

// Runs the login and environment dialogs modally from their skins, signing in against two local
// DevService instances: service is the server the settings point at, and testService is the one
// deploy.ini names as TestHost. SetUp writes a deploy.ini in the temporary current directory with
// three hosts and a test live code, then points the deploy reader and the log at files there;
// TearDown clears the deploy path. Each test queues ModalScript steps, one per modal window in the
// order the windows open, then calls RunLogin or RunEnvironment and checks the result code,
// message boxes, stored settings and request paths. kTestCode is the live code deploy.ini declares
// for testing.
constexpr char kTestCode[] = "test-code-1";

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(testService.Start());
        // prod.example and pre.example are never contacted; they only show which host each
        // environment button stores.
        tvtest::WriteFile(dir.file("deploy.ini"),
                          "[Server]\nProductionHost=prod.example:8443\nTestHost=" + testService.HostPort() +
                              "\nPreReleaseHost=pre.example\n[Login]\nTestLiveCode=" + kTestCode + "\n");
        os::SetDeployFilePath(dir.file("deploy.ini"));
        // The log goes to the temporary folder so tests can search it for the lines a sign-in
        // wrote.
        SetLogFile(dir.file("test.log").c_str());
        settings().SetServer(os::Utf8ToWide(service.HostPort()));
    }
    // Clearing the path keeps later suites from reading a deploy file whose folder is deleted with
    // the fixture.
    void TearDown() override { os::SetDeployFilePath(""); }

    static CSetting& settings() { return CSetting::GetInstance(); }

    // Runs the login dialog as start-up does; steps drive it and the dialogs it opens.
    static UINT RunLogin()
    {
        CDuiLoginDialog dialog(L"login_dialog.xml");
        // The dialog is created only if its constructor did not already make a window.
        if (dialog.GetHWND() == nullptr)
            dialog.Create(nullptr, L"login_dialog", UI_WNDSTYLE_DIALOG, 0, 600, 400, 100, 54);
        // This version string is read back from version_label by the window test.
        dialog.SetVersion(L"1.08.1227");
        dialog.CenterWindow();
        // Returns 1 when a sign-in closes the dialog and 2 when it is cancelled, in the cases
        // below.
        return dialog.ShowModal();
    }

    static UINT RunEnvironment()
    {
        CDuiEnvironmentDialog dialog(L"environment_dialog.xml");
        dialog.Create(nullptr, L"login_qrcode_dialog", UI_WNDSTYLE_DIALOG, 0, 400, 460, 100, 54);
        dialog.CenterWindow();
        return dialog.ShowModal();
    }

    static void Type(WindowImplBase& window, const wchar_t* edit, const std::wstring& text)
    {
        // The assertion returns only from this helper, so a missing edit fails the test while the
        // script goes on.
        auto* control = dynamic_cast<CEditUI*>(window.GetPaintManager().FindControl(edit));
        ASSERT_NE(control, nullptr);
        // Focused first so the typed keys reach this edit through the driver, as a user's typing
        // would.
        control->SetFocus();
        duitest::TypeText(control, QString::fromStdWString(text));
    }

    // A script step that records the message box it is given and confirms it.
    static duitest::ModalScript::Step ReadBox(std::vector<std::wstring>& boxes)
    {
        // The list is captured by reference and has to outlive the modal run; each box is recorded
        // as "title|message", or as a marker if the window is not a message box, and is then
        // confirmed with ok_btn.
        return [&boxes](WindowImplBase& w) {
            auto* box = dynamic_cast<CDuiMessageBox*>(&w);
            boxes.push_back(box != nullptr ? box->GetTitle() + L"|" + box->GetMessage() : L"not a message box");
            duitest::ClickNamed(w, L"ok_btn");
        };
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    devservice::DevService service;
    devservice::DevService testService;
};

// Defined first: the switch-click counter belongs to the process.
TEST_F(LoginTest, EverySecondSwitchClickOpensTheEnvironmentDialog)
{
    // opened collects the value of click at the moment each environment dialog appears; the login
    // step's loop is still inside ClickNamed when the environment step runs, so the counter at
    // that point names the click that opened it.
    std::vector<int> opened;
    int click = 0;
    duitest::ModalScript script;
    script.Then([&](WindowImplBase& login) {
        for (click = 1; click <= 4; ++click)
            duitest::ClickNamed(login, L"switch_btn");
        duitest::ClickNamed(login, L"cancelbtn");
    });
    const auto recordAndEscape = [&](WindowImplBase& environment) {
        opened.push_back(click);
        EXPECT_NE(environment.GetPaintManager().FindControl(L"release_btn"), nullptr);
        // Escape closes the environment dialog without a choice, so the server setting is left
        // alone and the login loop goes on.
        duitest::PressKey(environment.GetWidget(), Qt::Key_Escape);
    };
    script.Then(recordAndEscape).Then(recordAndEscape);
    // The login dialog ends through cancelbtn, so its result is 2; the environment dialogs opened
    // on clicks 2 and 4.
    EXPECT_EQ(RunLogin(), 2u);
    EXPECT_EQ(opened, (std::vector<int>{2, 4}));
}

TEST_F(LoginTest, SignInOutcomes)
{
    struct Case {
        const char* what;
        std::wstring code;
        UINT result;
        std::vector<std::wstring> boxes;
        std::wstring loginCode;
        int userType;
        std::vector<std::string> paths; // server requests, in order
    };
    const std::string base = "/meeting/nologin/liveCode/";
    // An empty code shows a notice and asks nothing. The test code signs in with no request and
    // user type 11. An unknown code stops after getAgoraUserId, and an ended meeting stops after
    // queryInfo. Only success stores the code.
    const std::vector<Case> cases = {
        {"empty code", L"", 2, {L"提示|直播码不能为空"}, L"", 3, {}},
        {"test code", os::Utf8ToWide(kTestCode), 1, {}, os::Utf8ToWide(kTestCode), 11, {}},
        {"unknown code", L"990000", 2, {L"提示|直播码不存在"}, L"", 11, {base + "getAgoraUserId/990000"}},
        {"ended meeting",
         L"880009",
         2,
         {L"提示|当前直播已经结束"},
         L"",
         11,
         {base + "getAgoraUserId/880009", base + "queryInfo/880009"}},
        {"success", L"880001", 1, {}, L"880001", 11, {base + "getAgoraUserId/880001", base + "queryInfo/880001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing UserType and LoginCode gives each case the same start; with UserType empty, the
        // empty-code case reads back user type 3.
        settings().SetString(L"Common", L"UserType", L"");
        settings().SetString(L"Common", L"LoginCode", L"");
        service.ClearRequests();
        std::vector<std::wstring> boxes;
        duitest::ModalScript script;
        script.Then([&](WindowImplBase& login) {
            Type(login, L"live_code_edit", c.code);
            duitest::ClickNamed(login, L"loginbtn");
            duitest::ClickNamed(login, L"cancelbtn"); // ignored once the sign-in closed it
        });
        // One confirming step is queued per expected box; a box the case does not expect has no
        // step to answer it.
        for (size_t i = 0; i < c.boxes.size(); ++i)
            script.Then(ReadBox(boxes));

        EXPECT_EQ(RunLogin(), c.result);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(settings().GetLoginCode(), c.loginCode);
        EXPECT_EQ(settings().GetUserType(), c.userType);
        std::vector<std::string> paths;
        for (const auto& request : service.Requests())
            paths.push_back(request.path);
        EXPECT_EQ(paths, c.paths);
    }
    // Signing in with the test code writes a log line that names it as the test live code.
    EXPECT_NE(tvtest::ReadFile(dir.file("test.log")).find("test live code"), std::string::npos);
}

// A hand-edited Server that is no host[:port] is no server: the sign-in fails as without one,
// and nothing is asked of the service (read as port N it would sign in there).
TEST_F(LoginTest, AServerThatIsNoHostPortFailsTheSignInWithoutARequest)
{
    const std::wstring host = os::Utf8ToWide(service.HostPort());
    // Rejected forms: a trailing "?", a path, a query, a space before the port, and an empty port.
    for (const std::wstring& server : {host + L"?", host + L"/x", host + L"?a=1",
                                       L"127.0.0.1: " + std::to_wstring(service.port()), std::wstring(L"127.0.0.1:")}) {
        SCOPED_TRACE(os::WideToUtf8(server));
        settings().SetServer(server);
        // The log's size before this run is the start offset for the search below, so only lines
        // from this case can match.
        const std::size_t logged = tvtest::ReadFile(dir.file("test.log")).size();
        std::vector<std::wstring> boxes;
        duitest::ModalScript script;
        script.Then([&](WindowImplBase& login) {
            Type(login, L"live_code_edit", L"880001");
            duitest::ClickNamed(login, L"loginbtn");
            duitest::ClickNamed(login, L"cancelbtn");
        });
        script.Then(ReadBox(boxes));
        EXPECT_EQ(RunLogin(), 2u);
        EXPECT_EQ(boxes, std::vector<std::wstring>{L"提示|获取服务器地址信息错误,live_code_query"});
        EXPECT_EQ(settings().GetLoginCode(), L"");
        EXPECT_NE(tvtest::ReadFile(dir.file("test.log")).find("ERROR:server call refused: the Server setting", logged),
                  std::string::npos);
    }
    // None of the five forms produced a request to the running service.
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LoginTest, WithoutATestLiveCodeEveryCodeAsksTheServer)
{
    // The file is rewritten at the path SetUp registered; with TestLiveCode empty, the test code
    // is sent to the server like any other code.
    tvtest::WriteFile(dir.file("deploy.ini"), "[Login]\nTestLiveCode=\n");
    std::vector<std::wstring> boxes;
    duitest::ModalScript script;
    script.Then([&](WindowImplBase& login) {
        Type(login, L"live_code_edit", os::Utf8ToWide(kTestCode));
        duitest::ClickNamed(login, L"loginbtn");
        duitest::ClickNamed(login, L"cancelbtn");
    });
    script.Then(ReadBox(boxes));
    EXPECT_EQ(RunLogin(), 2u);
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"提示|直播码不存在"});
    // Exactly one lookup was made for the test code, and it was refused as unknown.
    EXPECT_EQ(service.RequestsTo(std::string("/meeting/nologin/liveCode/getAgoraUserId/") + kTestCode).size(), 1u);
    EXPECT_EQ(settings().GetLoginCode(), L"");
}

TEST_F(LoginTest, WindowShowsVersionAndUserAndIgnoresLoginWithoutLiveCodeMode)
{
    settings().SetString(L"Common", L"User", L"张三");
    std::wstring version;
    std::wstring user;
    duitest::ModalScript script;
    script.Then([&](WindowImplBase& login) {
        CPaintManagerUI& pm = login.GetPaintManager();
        version = pm.FindControl(L"version_label")->GetText();
        user = pm.FindControl(L"user_name_edit")->GetText();
        // With live_code_btn deselected, the login click that follows sends nothing and closes
        // nothing.
        static_cast<COptionUI*>(pm.FindControl(L"live_code_btn"))->Selected(false);
        Type(login, L"live_code_edit", L"880001");
        duitest::ClickNamed(login, L"loginbtn"); // nothing happens
        duitest::ClickNamed(login, L"cancelbtn");
    });
    EXPECT_EQ(RunLogin(), 2u);
    EXPECT_EQ(version, L"1.08.1227");
    EXPECT_EQ(user, L"张三");
    EXPECT_TRUE(service.Requests().empty());
    // User type 3 remains because no sign-in took place.
    EXPECT_EQ(settings().GetUserType(), 3);
}

TEST_F(LoginTest, ChosenTestServerReceivesTheSignIn)
{
    bool environmentSeen = false;
    duitest::ModalScript script;
    script.Then([&](WindowImplBase& login) {
        // The environment dialog opens on the second switch click, and its step stores the test
        // server before the login step types and signs in; the loop also stops early once the
        // environment has been seen.
        for (int i = 0; i < 2 && !environmentSeen; ++i)
            duitest::ClickNamed(login, L"switch_btn");
        Type(login, L"live_code_edit", L"880001");
        duitest::ClickNamed(login, L"loginbtn");
    });
    script.Then([&](WindowImplBase& environment) {
        environmentSeen = true;
        duitest::ClickNamed(environment, L"debug_btn");
    });
    EXPECT_EQ(RunLogin(), 1u);
    EXPECT_TRUE(environmentSeen);
    EXPECT_EQ(os::WideToUtf8(settings().GetServer()), testService.HostPort());
    // All of the sign-in went to testService, and the server the settings pointed at before got
    // nothing.
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(testService.RequestsTo("/meeting/nologin/liveCode/queryInfo/880001").size(), 1u);
}

TEST_F(LoginTest, EnvironmentButtonsStoreTheConfiguredServers)
{
    // Each environment button stores its host from deploy.ini unchanged, port included when one is
    // given.
    const std::vector<std::pair<const wchar_t*, std::string>> cases = {
        {L"release_btn", "prod.example:8443"},
        {L"debug_btn", testService.HostPort()},
        {L"release_debug_btn", "pre.example"},
    };
    for (const auto& [button, server] : cases) {
        SCOPED_TRACE(os::WideToUtf8(button));
        settings().SetServer(L"before");
        duitest::ModalScript script;
        // The name is copied into an init-capture because before C++20 a structured binding cannot
        // be captured directly.
        script.Then([button = button](WindowImplBase& w) { duitest::ClickNamed(w, button); });
        EXPECT_EQ(RunEnvironment(), 1u);
        EXPECT_EQ(os::WideToUtf8(settings().GetServer()), server);
    }
}

TEST_F(LoginTest, ServersThatAreNotConfiguredCannotBeChosen)
{
    // ProductionHost is empty and PreReleaseHost has 61 characters, one more than the transport
    // takes, so only the test host can be chosen.
    tvtest::WriteFile(dir.file("deploy.ini"), "[Server]\nProductionHost=\nTestHost=" + testService.HostPort() +
                                                  "\nPreReleaseHost=" + std::string(61, 'p') + "\n");
    settings().SetServer(L"before");
    std::vector<bool> enabled;
    duitest::ModalScript script;
    script.Then([&](WindowImplBase& w) {
        for (const wchar_t* name : {L"release_btn", L"debug_btn", L"release_debug_btn"}) {
            CControlUI* button = w.GetPaintManager().FindControl(name);
            enabled.push_back(button != nullptr && button->IsEnabled());
        }
        // Clicks on the disabled buttons neither store a server nor close the dialog, as the check
        // after them shows.
        duitest::ClickNamed(w, L"release_btn");
        duitest::ClickNamed(w, L"release_debug_btn");
        EXPECT_EQ(settings().GetServer(), L"before");
        duitest::ClickNamed(w, L"debug_btn");
    });
    EXPECT_EQ(RunEnvironment(), 1u);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(os::WideToUtf8(settings().GetServer()), testService.HostPort());
}

TEST_F(LoginTest, TypedServerIsStoredOnlyWhenItIsAHostWithAnOptionalPort)
{
    struct Case {
        std::wstring typed;
        bool stored;
        bool refused; // the format notice is shown
    };
    // The address rule itself has its table beside the check (net::SplitServerAddress); these
    // rows show the dialog stores what it takes, unchanged, and says when it refuses.
    const std::vector<Case> cases = {
        {L"10.0.0.5:8080", true, false},
        {L"media-01.example.com", true, false},
        {L"", false, false},
        {L"bad host", false, true},
        {L"x.com:0", false, true},
        {std::wstring(61, L'a'), false, true}, // one more than the transport takes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::WideToUtf8(c.typed));
        settings().SetServer(L"before");
        std::vector<std::wstring> boxes;
        duitest::ModalScript script;
        script.Then([&](WindowImplBase& w) {
            Type(w, L"ipEdit", c.typed);
            duitest::ClickNamed(w, L"inputIpButton");
            duitest::ClickNamed(w, L"closebtn"); // ignored once the choice closed it
        });
        // Only refused rows queue a step for the format notice; an empty entry is neither stored
        // nor refused, so closebtn ends that dialog with 2.
        if (c.refused)
            script.Then(ReadBox(boxes));
        EXPECT_EQ(RunEnvironment(), c.stored ? 1u : 2u);
        // A stored address is kept exactly as typed, and a refused one leaves the earlier value in
        // place.
        EXPECT_EQ(settings().GetServer(), c.stored ? c.typed : L"before");
        EXPECT_EQ(boxes,
                  c.refused ? std::vector<std::wstring>{L"提示|服务器地址格式不正确"} : std::vector<std::wstring>{});
    }
}

} // namespace
