// The confirm-quit, push-flow information and QR preview dialogs on their real skins, against
// the service stand-in on 127.0.0.1.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "shell/dialogs/confirm_quit_dialog.h"
#include "shell/dialogs/pushflow_info_dialog.h"
#include "shell/dialogs/qrcode_preview_dialog.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tools/devservice/dev_service.h"

using namespace DuiLib;

namespace {

// Runs the confirm-quit, push-flow information and QR preview dialogs from their skins against a
// local DevService, checking what their controls show and which request paths reached the service.
// LiveDialogsTest starts the service, points the CSetting singleton at its host and port with
// login code 880001 and user type 11, and installs ClipboardService as the dialog service, so
// copied texts land in its list; TearDown removes it again. PushFlowTest adds one created and
// shown push-flow dialog per test. kCalls is the path prefix shared by all expected requests.
const std::string kCalls = "/meeting/nologin/liveCode/";

// Records clipboard texts; refuses them while failing is set.
class ClipboardService : public ui::DialogService {
public:
    bool SetClipboardText(const std::wstring& text) override
    {
        // While failing is set the copy is refused and nothing is recorded, so a test can see how
        // a dialog reacts to a failed copy.
        if (failing)
            return false;
        texts.push_back(text);
        return true;
    }
    std::vector<std::wstring> texts;
    bool failing = false;
};

class LiveDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        // The server setting takes the service's host and port converted to a wide string, so each
        // dialog's requests go to this test's service.
        ASSERT_TRUE(service.Start());
        settings().SetServer(os::Utf8ToWide(service.HostPort()));
        settings().SetLoginCode(L"880001");
        settings().SetUserType(11);
        // Installed globally; TearDown resets it to null so that no later suite reaches this
        // object after the fixture is destroyed.
        ui::SetDialogService(&clipboard);
    }
    void TearDown() override { ui::SetDialogService(nullptr); }

    static CSetting& settings() { return CSetting::GetInstance(); }

    // Request paths in the order the service received them, so whole sequences can be compared,
    // including their order.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : service.Requests())
            paths.push_back(request.path);
        return paths;
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    devservice::DevService service;
    ClipboardService clipboard;
};

// Blocks in ShowModal until the steps queued in a ModalScript close the dialog, then returns its
// result code: 1 after OK with a choice, 2 after cancel in these cases.
UINT RunConfirmQuit()
{
    CDuiConfirmQuitDialog dialog(L"confirm_quit_dialog.xml");
    dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 310);
    dialog.CenterWindow();
    return dialog.ShowModal();
}

TEST_F(LiveDialogsTest, ConfirmQuitReportsTheChoiceOfALiveCodeSignIn)
{
    struct Case {
        int userType;
        std::vector<const wchar_t*> clicks;
        UINT result;
        std::vector<std::string> paths;
    };
    // With user type 11 a choice is sent to the server: finish sends hangUpMeeting, and leave
    // sends leaveMeeting and then initStatus. A later click replaces an earlier choice, so leave
    // followed by finish sends only hangUpMeeting. With user type 3 the same choices send nothing.
    const std::vector<Case> cases = {
        {11, {L"finish_live_btn", L"okbtn"}, 1, {kCalls + "hangUpMeeting/880001"}},
        {11, {L"leave_live_btn", L"okbtn"}, 1, {kCalls + "leaveMeeting/880001", kCalls + "initStatus/880001"}},
        {11, {L"leave_live_btn", L"finish_live_btn", L"okbtn"}, 1, {kCalls + "hangUpMeeting/880001"}},
        {3, {L"finish_live_btn", L"okbtn"}, 1, {}},
        {3, {L"leave_live_btn", L"okbtn"}, 1, {}},
        {11, {L"okbtn", L"cancelbtn"}, 2, {}}, // OK without a choice leaves it open
        {11, {L"finish_live_btn", L"cancelbtn"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "user type " << c.userType << ", " << c.clicks.size() << " clicks ending "
                                        << QString::fromWCharArray(c.clicks.back()).toStdString());
        settings().SetUserType(c.userType);
        // Cleared for each case so that Paths holds only this run's requests.
        service.ClearRequests();
        duitest::ModalScript script;
        script.Then([&](WindowImplBase& dialog) {
            for (const wchar_t* name : c.clicks)
                duitest::ClickNamed(dialog, name);
        });
        EXPECT_EQ(RunConfirmQuit(), c.result);
        EXPECT_EQ(Paths(), c.paths);
    }
}

TEST_F(LiveDialogsTest, ConfirmQuitClosesWithOkWhenTheServerRefuses)
{
    settings().SetLoginCode(L"990000"); // unknown to the service
    duitest::ModalScript script;
    script.Then([](WindowImplBase& dialog) {
        duitest::ClickNamed(dialog, L"leave_live_btn");
        duitest::ClickNamed(dialog, L"okbtn");
    });
    // The refused leave does not stop the initStatus request that follows it, and the dialog still
    // closes with 1.
    EXPECT_EQ(RunConfirmQuit(), 1u);
    EXPECT_EQ(Paths(), (std::vector<std::string>{kCalls + "leaveMeeting/990000", kCalls + "initStatus/990000"}));
}

class PushFlowTest : public LiveDialogsTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the settings and the service are ready before the dialog
        // is created.
        LiveDialogsTest::SetUp();
        ASSERT_NE(dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 640, 460), nullptr);
        dialog.ShowWindow(true, false);
    }

    std::wstring Text(const wchar_t* edit) { return dialog.GetPaintManager().FindControl(edit)->GetText(); }
    COptionUI* Option(const wchar_t* name)
    {
        return static_cast<COptionUI*>(dialog.GetPaintManager().FindControl(name));
    }
    std::vector<std::wstring> Addresses()
    {
        return {Text(L"rtmp_pushflow_edit"), Text(L"rtmp_play_edit"), Text(L"hls_play_edit")};
    }
    // Writes the Flow section the dialog reads; flag "true" marks the three addresses as already
    // known.
    void SetFlow(const std::wstring& flag, const std::wstring& push, const std::wstring& play, const std::wstring& hls)
    {
        settings().SetString(L"Flow", L"flag", flag);
        settings().SetString(L"Flow", L"rtmpPublishUrl", push);
        settings().SetString(L"Flow", L"rtmpPlayUrl", play);
        settings().SetString(L"Flow", L"hlsPlayUrl", hls);
    }

    CDuiPushFlowInfoDialog dialog{L"pushflow_info_dialog.xml"};
};

TEST_F(PushFlowTest, RefreshAsksTheServerUnlessTheAddressesAreKnown)
{
    struct Case {
        const char* what;
        std::wstring flag;
        std::wstring code;
        std::vector<std::wstring> addresses;
        std::vector<std::string> paths;
    };
    // Known addresses are shown from the settings with no request. With flag false the dialog asks
    // getPushflowInfo for the login code and shows the service's answer. For a code the service
    // refuses, the fields end up empty. In every case Refresh clears the three copy options.
    const std::vector<Case> cases = {
        {"known", L"true", L"880001", {L"rtmp://a/live/k", L"rtmp://a/live", L"http://a/live.m3u8"}, {}},
        {"not yet fetched",
         L"false",
         L"880002",
         {L"rtmp://127.0.0.1:0/live/880002?sign=devsign-880002", L"rtmp://127.0.0.1:0/live/880002",
          L"http://127.0.0.1:0/live/880002.m3u8"},
         {kCalls + "getPushflowInfo/880002/none"}},
        {"refused", L"", L"990000", {L"", L"", L""}, {kCalls + "getPushflowInfo/990000/none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFlow(c.flag, L"rtmp://a/live/k", L"rtmp://a/live", L"http://a/live.m3u8");
        settings().SetLoginCode(c.code);
        // The options are preselected so the later check proves that Refresh clears them.
        for (const wchar_t* option : {L"rtmp_push_option", L"rtmp_play_option", L"hls_play_option"})
            Option(option)->Selected(true);
        service.ClearRequests();
        dialog.Refresh();
        EXPECT_EQ(Addresses(), c.addresses);
        EXPECT_EQ(Paths(), c.paths);
        for (const wchar_t* option : {L"rtmp_push_option", L"rtmp_play_option", L"hls_play_option"})
            EXPECT_FALSE(Option(option)->IsSelected());
    }
}

TEST_F(PushFlowTest, ACopyOptionIsSelectedExactlyWhenItsAddressReachedTheClipboard)
{
    // Copied whole, also what the code page lacks (an emoji, Hangul): never a '?' in its place.
    const std::wstring push = L"rtmp://推流.example/live/会议\U0001F389한?sign=1";
    SetFlow(L"true", push, L"rtmp://play.example/live", L"http://play.example/live.m3u8");
    dialog.Refresh();

    duitest::Click(Option(L"rtmp_push_option"));
    ASSERT_EQ(clipboard.texts.size(), 1u);
    EXPECT_EQ(clipboard.texts[0], push);
    EXPECT_TRUE(Option(L"rtmp_push_option")->IsSelected());

    duitest::Click(Option(L"rtmp_push_option")); // copies again and stays selected
    EXPECT_EQ(clipboard.texts.size(), 2u);
    EXPECT_TRUE(Option(L"rtmp_push_option")->IsSelected());

    // With copying refused, an unselected option stays unselected and a selected one becomes
    // unselected, so selection follows the copy result and does not toggle.
    clipboard.failing = true;
    duitest::Click(Option(L"hls_play_option"));
    EXPECT_FALSE(Option(L"hls_play_option")->IsSelected());
    duitest::Click(Option(L"rtmp_push_option"));
    EXPECT_FALSE(Option(L"rtmp_push_option")->IsSelected());

    clipboard.failing = false;
    duitest::Click(Option(L"rtmp_play_option"));
    EXPECT_EQ(clipboard.texts.back(), L"rtmp://play.example/live");
    EXPECT_TRUE(Option(L"rtmp_play_option")->IsSelected());
    // Copying never contacts the service.
    EXPECT_TRUE(Paths().empty());
}

TEST_F(PushFlowTest, LiveStatusStartsTheMeetingThenResetsItsStatus)
{
    // The first click sends startMeeting and the second sends initStatus, so the option alternates
    // between the two requests.
    duitest::Click(Option(L"liveStatusOption"));
    duitest::Click(Option(L"liveStatusOption"));
    EXPECT_EQ(Paths(), (std::vector<std::string>{kCalls + "startMeeting/880001", kCalls + "initStatus/880001"}));
}

TEST_F(PushFlowTest, CancelOnlyHidesTheWindow)
{
    ASSERT_TRUE(dialog.GetWidget()->isVisible());
    duitest::ClickNamed(dialog, L"cancelbtn");
    EXPECT_FALSE(dialog.GetWidget()->isVisible());
    // The window still has its handle after cancel, so the dialog was hidden but not destroyed.
    EXPECT_NE(dialog.GetHWND(), nullptr);
    EXPECT_TRUE(Paths().empty());
}

// The preview shows the code when there is one. Without one (none could be made) it shows no
// square to scan and no instruction to scan it, but says that no code could be made. The skin is
// read from a folder of the test's own, where the code is written.
TEST(QrPreviewDialog, ShowsTheCodeOrSaysThatNoneCouldBeMade)
{
    tvtest::TempDir skin;
    CPaintManagerUI::SetResourcePath(L"");
    // The skin is copied from the default resource folder into the test's folder before the
    // resource path moves there.
    std::filesystem::copy_file(os::WideToUtf8(CPaintManagerUI::GetResourcePath()) + "qrcode_preview.xml",
                               skin.file("qrcode_preview.xml"));
    CPaintManagerUI::SetResourcePath(os::Utf8ToWide(skin.path()));
    const std::string bitmap = os::WideToUtf8(QrPreviewBitmapPath());
    // The preview bitmap path follows the resource folder, which is why the code file ends up
    // beside the copied skin.
    ASSERT_EQ(bitmap, skin.file("qr_preview.bmp"));
    struct Case {
        const char* what;
        std::function<void()> place;
        bool code;
    };
    const Case cases[] = {
        {"a code",
         [&] {
             // Any picture that can be decoded counts as a code; a plain black square saved as BMP
             // is enough.
             QImage code(29, 29, QImage::Format_RGB32);
             code.fill(Qt::black);
             ASSERT_TRUE(code.save(QString::fromStdString(bitmap), "BMP"));
         },
         true},
        {"none", [&] { std::remove(bitmap.c_str()); }, false},
        {"a file that is no picture", [&] { tvtest::WriteFile(bitmap, "no bitmap"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.place();
        // A new dialog is made for each case, because the bitmap is checked when the dialog is
        // created.
        CDuiQrcodePreviewDialog dialog(L"qrcode_preview.xml");
        ASSERT_NE(dialog.Create(nullptr, L"login_qrcode_dialog", UI_WNDSTYLE_DIALOG, 0, 400, 460, 100, 54), nullptr);
        CPaintManagerUI& controls = dialog.GetPaintManager();
        EXPECT_EQ(controls.FindControl(L"qrcode_image")->IsVisible(), c.code);
        EXPECT_EQ(controls.FindControl(L"qrcode_tip")->IsVisible(), c.code);
        // The tip and missing-code texts are the same in every case; only their visibility
        // changes.
        EXPECT_EQ(controls.FindControl(L"qrcode_tip")->GetText(), L"用手机扫描二维码观看预览");
        EXPECT_EQ(controls.FindControl(L"qrcode_missing")->IsVisible(), !c.code);
        EXPECT_EQ(controls.FindControl(L"qrcode_missing")->GetText(), L"未能生成预览二维码");
    }
    // Restores the default resource folder for the suites that run after this one.
    CPaintManagerUI::SetResourcePath(L"");
}

} // namespace
