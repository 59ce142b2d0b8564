// The whole log of the application's paths, read as a reader on Linux reads it (strictly as
// GBK): two start-ups that hand over to an update, then a start-up, the sign-in with the login
// dialog, the main window's start, going live, engine events, stopping and the end, against the
// service stand-in on 127.0.0.1 and the simulated engine. This suite is a program of its own, so
// the log beside it (Tembrovale.log, where start-up puts it) holds this run only.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/os/files.h"
#include "platform/rtcsdk/simulator.h"
#include "rtc/ag_engine_object.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/tembrovale_app.h"
#include "shell/tembrovale_dlg.h"
#include "tests/fixtures/strict_gbk.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"

using namespace DuiLib;

namespace {

// The real application with the updater's answer scripted, the replacer not really started
// and the main window driven through a live session.
class DrivenApp : public CTembrovaleApp {
public:
    explicit DrivenApp(const tvtest::ScriptedPrompts& prompts) : prompts_(prompts) { }

    bool updateReady = false;
    bool forced = false;
    int sessions = 0;

protected:
    bool CheckUpdate(const std::string&, bool& isForced) override
    {
        isForced = forced;
        return updateReady;
    }
    bool StartReplacer(const std::string&, const std::vector<std::string>&, int) override { return true; }
    void RunMainWindow() override
    {
        ++sessions;
        CTembrovaleDlg dlg;
        RunLiveSession(dlg);
        CAGEngineObject::GetInstance()->LeaveChannel();
        Engine()->WaitIdle();
    }

private:
    static rtcsim::Simulator* Engine() { return rtcsim::Simulator::Of(CAGEngineObject::GetEngine()); }

    const tvtest::ScriptedPrompts& prompts_;

    static bool DeliverEventsUntil(const std::function<bool()>& done)
    {
        return duitest::WaitFor([&] {
            Engine()->WaitIdle();
            QApplication::processEvents();
            return done();
        });
    }

    // Start, a guest, going live from the controller panel, the engine's troubles, stop.
    void RunLiveSession(CTembrovaleDlg& dlg)
    {
        dlg.OnInitDialog();
        ASSERT_TRUE(DeliverEventsUntil([&] { return dlg.GetJoinState() == 2; }));
        CDuiControlerPanel* panel = dlg.GetControlerPanel();
        ASSERT_NE(panel, nullptr);
        panel->ShowWindow(true, false);
        CTembrovaleDlg::s_nLastUpdateTick = 0;
        ASSERT_TRUE(duitest::ClickNamed(*panel, L"stat_live_btn"));
        ASSERT_TRUE(DeliverEventsUntil([&] { return dlg.IsPublishReady() && dlg.IsPublishActive(); }));

        ASSERT_TRUE(DeliverEventsUntil([&] { return dlg.GetFrameObserver().HasUsers(); }));

        const std::size_t shown = prompts_.prompts.size();
        Engine()->RaiseError(1003, "摄像头打开失败");
        Engine()->LoseConnection();
        Engine()->RestoreConnection();
        ASSERT_TRUE(DeliverEventsUntil([&] { return prompts_.prompts.size() == shown + 2; }));

        dlg.OnBnClickedBtnStopLive();
        ASSERT_TRUE(DeliverEventsUntil([&] { return !dlg.GetShareWnd().IsPublishing(); }));
    }
};

devservice::Options ServiceOptions()
{
    devservice::Options options;
    options.accessKey = "whole-log-ak";
    options.secretKey = "whole-log-sk";
    return options;
}

class WholeLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        std::remove(logPath.c_str());
        ASSERT_TRUE(service.Start());
        const std::string host = service.HostPort();
        tvtest::WriteFile(folder.file("deploy.ini"),
                          "[Rtc]\nTestAppId=whole-log-app\n"
                          "[Simulator]\nGuests=1001:320x240\nGuestJoinDelayMs=10\n"
                          "StatisticsIntervalMs=0\nPublishDelayMs=10\n"
                          "[Storage]\nAccessKey=whole-log-ak\nSecretKey=whole-log-sk\nUploadHost=" +
                              host + "\nManageHost=" + host + "\nPublicBase=http://" + host + "/public\n");
        os::SetDeployFilePath(folder.file("deploy.ini"));
        tvtest::WriteFile(folder.file("Halvorin"), "replacer");
        CSetting& settings = CSetting::GetInstance();
        settings.SetServer(os::Utf8ToWide(host));
        settings.SetString(L"Common", L"LogLevel", L"DEBUG");
    }
    void TearDown() override { os::SetDeployFilePath(""); }

    // Signs in with the live code at the login dialog, as the director does.
    static void SignInWith(duitest::ModalScript& script, const wchar_t* code)
    {
        script.Then([code](WindowImplBase& login) {
            auto* edit = dynamic_cast<CEditUI*>(login.GetPaintManager().FindControl(L"live_code_edit"));
            ASSERT_NE(edit, nullptr);
            edit->SetFocus();
            duitest::TypeText(edit, QString::fromStdWString(code));
            duitest::ClickNamed(login, L"loginbtn");
        });
    }

    const std::string logPath = os::GetExecutableDirectory() + "/Tembrovale.log";
    tvtest::WorkingFolder folder{"导播 台"};
    tvtest::ScriptedPrompts prompts;
    devservice::DevService service{ServiceOptions()};
};

TEST_F(WholeLogTest, StartUpSignInAndGoLiveWriteGbkRecordsOnly)
{
    DrivenApp forcedUpdate(prompts);
    forcedUpdate.updateReady = forcedUpdate.forced = true;
    forcedUpdate.InitInstance();

    DrivenApp askedUpdate(prompts);
    askedUpdate.updateReady = true;
    prompts.answers = {IDYES};
    askedUpdate.InitInstance();

    DrivenApp app(prompts);
    duitest::ModalScript script;
    SignInWith(script, L"880001");
    app.InitInstance();
    ASSERT_EQ(app.sessions, 1);
    EXPECT_EQ(prompts.prompts.size(), 3u); // the update question and the two connection messages

    const std::string bytes = tvtest::ReadFile(logPath);
    const tvtest::GbkReading log = tvtest::ReadStrictGbk(bytes);
    ASSERT_TRUE(log.ok) << "not GBK: " << log.BadLine(bytes);
    const std::string cwd = os::GetCurrentDirectory();
    const std::string handOver =
        ReplacerCommandLine(cwd + "/Halvorin_updating", ReplacerArguments(cwd, os::GetExecutablePath(), getpid()));
    const std::vector<std::string> records = {
        "INFO:执行强制升级:" + handOver,
        "INFO:执行选择升级:" + handOver,
        "\"resultMsg\":\"成功\"", // the push addresses' reply, at DEBUG
        "INFO:获取直播码相关流信息成功,OnInit",
        "\"userName\":\"嘉宾1001\"", // the guest's name look-up
        "INFO:正式地址推流成功:rtmp://127.0.0.1:0/live/***",
        "FATAL:声网错误码：1003，信息摄像头打开失败",
        "ERROR:导播网络状态拥堵，连接超时，正在尝试重新连接",
        "INFO:您已经重新连接",
        "INFO:停止推流",
        "INFO:Tembrovale end",
    };
    for (const std::string& record : records)
        EXPECT_NE(log.utf8.find(record), std::string::npos) << record;
    // The live code signs the director in: the log never shows it, not in addresses either.
    EXPECT_EQ(log.utf8.find("880001"), std::string::npos);
}

} // namespace
