// The controller panel on its real skin: every click becomes the owner's call, and the owner's
// setters show the documented buttons.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/setting.h"
#include "shell/dialogs/controler_panel.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/duilib/dui_driver.h"

using namespace DuiLib;

namespace {

// Drives the controller panel window, built from its skin file, by clicking its controls and
// checking which owner methods each click calls. RecordingOwner appends one string per interface
// call to calls, so each expectation is an ordered list, and Click clears that list first so it
// returns only the calls of one click. SetHost writes the user type and live-code role into the
// CSetting singleton, and the tests call it before Create or before a state setter, whose visible
// buttons differ by role. StateButtons turns the visibility of the six buttons in kStateButtons
// into a string of digits.
class RecordingOwner : public IControlerPanelOwner {
public:
    void OnShareImage() override { calls.push_back("OnShareImage"); }
    void OnCycleImage() override { calls.push_back("OnCycleImage"); }
    void AddText() override { calls.push_back("AddText"); }
    void OnBnClickedBtnGuest() override { calls.push_back("OnBnClickedBtnGuest"); }
    void SwitchLayoutPreset() override { calls.push_back("SwitchLayoutPreset"); }
    // Records the flag it was given and returns startLiveResult, so a test can make going live
    // fail and then check that the panel keeps its buttons.
    bool StartLive(bool flag) override
    {
        calls.push_back(flag ? "StartLive(true)" : "StartLive(false)");
        return startLiveResult;
    }
    void UpdateScene() override { calls.push_back("UpdateScene"); }
    void OnPublishStream() override { calls.push_back("OnPublishStream"); }
    void StartLiveCode() override { calls.push_back("StartLiveCode"); }
    void OnChangeBackground() override { calls.push_back("OnChangeBackground"); }
    void ShowQrCode() override { calls.push_back("ShowQrCode"); }
    // The argument text is part of the record, so the begin/end alternation of successive
    // cut_point clicks can be compared as strings.
    void CutPoint(const char* which) override { calls.push_back(std::string("CutPoint(") + which + ")"); }
    void ShowVideoDialog() override { calls.push_back("ShowVideoDialog"); }
    // An empty address is recorded as "StopRebroadcast()", which lets a test tell that no
    // rebroadcast address was kept.
    void StopRebroadcast(const std::string& address) override { calls.push_back("StopRebroadcast(" + address + ")"); }

    std::vector<std::string> calls;
    // True by default, so a click on stat_live_btn counts as a successful start unless a test
    // clears it.
    bool startLiveResult = true;
};

using Calls = std::vector<std::string>;

// The buttons whose visibility the broadcast state decides, in this order.
const wchar_t* const kStateButtons[] = {L"stat_live_btn",      L"update_scene_btn", L"cut_point",
                                        L"publish_stream_btn", L"qrcode_btn",       L"preview_btn"};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty resource path selects the default skin folder, where controler_panel.xml is
        // looked up when the panel is created.
        CPaintManagerUI::SetResourcePath(L"");
        SetHost(true);
        // Fails the test at once if the window cannot be created, because every later FindControl
        // depends on it.
        ASSERT_NE(panel.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 140), nullptr);
        panel.ShowWindow(true, false);
        // The owner is attached only after the window exists and is shown, so clicks from here on
        // reach the recorder.
        panel.SetOwner(&owner);
    }

    static void SetHost(bool host)
    {
        // User type 11 is the same for both roles; only the live-code role differs, with 1 for
        // host and 2 for guest.
        CSetting::GetInstance().SetUserType(11);
        CSetting::GetInstance().SetLiveCodeRole(host ? 1 : 2);
    }

    // FindControl yields null for an unknown name; Click checks for that, but StateButtons and
    // most tests dereference the result directly.
    CControlUI* Control(const wchar_t* name) { return panel.GetPaintManager().FindControl(name); }

    // Clicks the control after making it visible; returns the owner's calls it caused.
    Calls Click(const wchar_t* name)
    {
        // A missing control adds a failure and returns no calls, so the caller's comparison still
        // runs and reports the name.
        CControlUI* control = Control(name);
        EXPECT_NE(control, nullptr);
        if (control == nullptr)
            return {};
        // Forced visible so that buttons the panel hid at start-up, such as publish_stream_btn or
        // qrcode_btn, can still be clicked.
        control->SetVisible(true);
        owner.calls.clear();
        duitest::Click(control);
        return owner.calls;
    }

    // "1" for each visible state button, "0" for each hidden one.
    std::string StateButtons()
    {
        // For example, "100001" means only stat_live_btn and preview_btn are shown.
        std::string shown;
        for (const wchar_t* name : kStateButtons)
            shown += Control(name)->IsVisible() ? '1' : '0';
        return shown;
    }

    // Members are built in order: the temporary folder, then the working directory switched into
    // it, then the owner and the panel, so the panel runs inside that folder and is destroyed
    // before the directory is restored.
    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    RecordingOwner owner;
    CDuiControlerPanel panel{L"controler_panel.xml"};
};

TEST_F(PanelTest, EveryClickBecomesItsOwnerCall)
{
    // An empty call list marks a button whose click reaches no owner method.
    const std::vector<std::pair<const wchar_t*, Calls>> table = {
        {L"videoButton", {}},
        {L"imageButton", {"OnShareImage"}},
        {L"cycleImageButton", {"OnCycleImage"}},
        {L"cameraButton", {}},
        {L"windowButton", {}},
        {L"textButton", {"AddText"}},
        {L"monitorButton", {}},
        {L"guestButton", {"OnBnClickedBtnGuest"}},
        {L"console_btn", {}},
        {L"setting_btn", {}},
        {L"qiehuanButton", {"SwitchLayoutPreset"}},
        {L"update_scene_btn", {"UpdateScene"}},
        {L"publish_stream_btn", {"OnPublishStream"}},
        {L"preview_btn", {"StartLiveCode"}},
        {L"backgroundImageButton", {"OnChangeBackground"}},
        {L"qrcode_btn", {"ShowQrCode"}},
        {L"bkcolorButton", {}},
        {L"720P", {}},
        {L"1080P", {}},
        {L"refresh_btn", {}},
    };
    for (const auto& [name, calls] : table) {
        SCOPED_TRACE(QString::fromWCharArray(name).toStdString());
        EXPECT_EQ(Click(name), calls);
    }
}

TEST_F(PanelTest, SourceButtonsMatchByNameWithoutCaseTheOthersByControl)
{
    // Renaming to upper case still yields OnShareImage, which shows that source buttons are
    // matched by name with case ignored.
    Control(L"imageButton")->SetName(L"IMAGEBUTTON");
    EXPECT_EQ(Click(L"IMAGEBUTTON"), Calls{"OnShareImage"});
    // The preview button is the control found at start-up, whatever it is called now; another
    // control that takes its name is not.
    CControlUI* preview = Control(L"preview_btn");
    preview->SetName(L"renamed_btn");
    Control(L"refresh_btn")->SetName(L"preview_btn");
    EXPECT_EQ(Click(L"renamed_btn"), Calls{"StartLiveCode"});
    EXPECT_EQ(Click(L"preview_btn"), Calls{});
}

TEST_F(PanelTest, WithoutAnOwnerAClickDoesNothing)
{
    // Even stat_live_btn, which otherwise calls two owner methods, then records nothing.
    panel.SetOwner(nullptr);
    for (const wchar_t* name : {L"imageButton", L"stat_live_btn", L"cut_point"})
        EXPECT_EQ(Click(name), Calls{});
}

TEST_F(PanelTest, GoLiveChangesTheButtonsOnlyWhenItSucceededAndAlwaysUpdatesTheScene)
{
    // Under the host role set in SetUp, the idle state shows only stat_live_btn and preview_btn.
    panel.SetIdleState();
    ASSERT_EQ(StateButtons(), "100001");
    owner.startLiveResult = false;
    // A failed start still calls UpdateScene but leaves the buttons as they were; StartLive
    // receives false on both clicks.
    EXPECT_EQ(Click(L"stat_live_btn"), (Calls{"StartLive(false)", "UpdateScene"}));
    EXPECT_EQ(StateButtons(), "100001");
    owner.startLiveResult = true;
    EXPECT_EQ(Click(L"stat_live_btn"), (Calls{"StartLive(false)", "UpdateScene"}));
    // After a successful start, stat_live_btn and preview_btn are hidden, and update_scene_btn and
    // cut_point are shown.
    EXPECT_EQ(StateButtons(), "011000");
}

TEST_F(PanelTest, CutPointReportsBeginThenEnd)
{
    EXPECT_EQ(Click(L"cut_point"), Calls{"CutPoint(begin)"});
    EXPECT_EQ(Click(L"cut_point"), Calls{"CutPoint(end)"});
    // The third click reports begin again, so the panel flips between two states instead of
    // counting clicks.
    EXPECT_EQ(Click(L"cut_point"), Calls{"CutPoint(begin)"});
}

TEST_F(PanelTest, RebroadcastOptionOpensTheVideoDialogOrStopsWithTheKeptAddress)
{
    EXPECT_EQ(Click(L"rebroadcastOption"), Calls{"ShowVideoDialog"});
    panel.SetRebroadcastSelected(true);
    // Selected with no address ever stored, the stop call gets an empty address.
    EXPECT_EQ(Click(L"rebroadcastOption"), Calls{"StopRebroadcast()"});
    panel.SetRebroadcastUrl("rtmp://media.example/live/a");
    // A null address leaves the one stored before it in place, as the next click shows.
    panel.SetRebroadcastUrl(nullptr);
    // The selection is set again before each click instead of relying on what the previous click
    // left.
    panel.SetRebroadcastSelected(true);
    EXPECT_EQ(Click(L"rebroadcastOption"), Calls{"StopRebroadcast(rtmp://media.example/live/a)"});
    panel.SetRebroadcastSelected(false);
    EXPECT_EQ(Click(L"rebroadcastOption"), Calls{"ShowVideoDialog"});
}

TEST_F(PanelTest, BroadcastStatesShowTheirButtons)
{
    struct Case {
        const char* state;
        bool host;
        // stat_live, update_scene, cut_point, publish_stream, qrcode, preview; the preview
        // state leaves cut_point as it was (shown before each non-idle case, hidden before idle)
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"idle", true, "100001"},     {"idle", false, "100000"}, {"preview", true, "011011"},
        {"preview", false, "011000"}, {"live", true, "011001"},  {"live", false, "011001"},
    };
    for (const Case& c : cases) {
        const std::string state = c.state;
        SCOPED_TRACE(state + (c.host ? " host" : " guest"));
        SetHost(c.host);
        // Each case starts with the buttons shown for a non-idle state and hidden for idle; the
        // preview state leaves cut_point untouched, so in "011011" its 1 comes from this preset.
        for (const wchar_t* name : kStateButtons)
            Control(name)->SetVisible(state != "idle");
        if (state == "idle")
            panel.SetIdleState();
        else if (state == "preview")
            panel.SetPreviewState();
        else
            panel.SetLiveState();
        EXPECT_EQ(StateButtons(), c.shown);
    }
}

TEST_F(PanelTest, StartUpHidesTheOptionalButtonsAndShowsPreviewToAHostOnly)
{
    // A new panel is built for each role after SetHost, because these visibilities are decided
    // when the panel is created.
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "guest");
        SetHost(host);
        CDuiControlerPanel fresh(L"controler_panel.xml");
        ASSERT_NE(fresh.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 140), nullptr);
        CPaintManagerUI& pm = fresh.GetPaintManager();
        for (const wchar_t* name :
             {L"rebroadcastOption", L"setting_btn", L"console_btn", L"publish_stream_btn", L"qrcode_btn"})
            EXPECT_FALSE(pm.FindControl(name)->IsVisible()) << QString::fromWCharArray(name).toStdString();
        // Only preview_btn depends on the role; it is shown exactly for the host.
        EXPECT_EQ(pm.FindControl(L"preview_btn")->IsVisible(), host);
    }
}

TEST_F(PanelTest, SourceButtonSetsAndSingleSwitches)
{
    const wchar_t* const sources[] = {L"monitorButton", L"windowButton",         L"cameraButton",
                                      L"imageButton",   L"videoButton",          L"cycleImageButton",
                                      L"qiehuanButton", L"backgroundImageButton"};
    // One digit per entry of sources, in the order of that array.
    const auto shown = [&] {
        std::string s;
        for (const wchar_t* name : sources)
            s += Control(name)->IsVisible() ? '1' : '0';
        return s;
    };
    // With the slideshow on, only cycleImageButton, the sixth entry, is shown; with it off,
    // qiehuanButton and backgroundImageButton are shown and the rest hidden.
    panel.ShowSlideshowButton(true);
    EXPECT_EQ(shown(), "00000100");
    panel.ShowSlideshowButton(false);
    EXPECT_EQ(shown(), "00000011");

    panel.ShowGuestButton(true);
    EXPECT_TRUE(Control(L"guestButton")->IsVisible());
    panel.ShowGuestButton(false);
    EXPECT_FALSE(Control(L"guestButton")->IsVisible());
    panel.ShowRebroadcastOption(true);
    EXPECT_TRUE(Control(L"rebroadcastOption")->IsVisible());
    panel.SetRebroadcastSelected(true);
    EXPECT_TRUE(static_cast<COptionUI*>(Control(L"rebroadcastOption"))->IsSelected());
}

} // namespace
