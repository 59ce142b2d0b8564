// The remote-user, video and text dialogs on their real skins, driven by clicks, with a
// recording owner in place of the main window.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "rtc/ag_engine_object.h"
#include "shell/dialogs/remote_user_dialog.h"
#include "shell/dialogs/text_property_dialog.h"
#include "shell/dialogs/video_dialog.h"
#include "tests/shell/dialogs/dialog_fakes.h"
#include "tests/shell/shell_fixtures.h"

using namespace DuiLib;
using dialogtest::Find;

namespace {

// Stands in as the owner of both the remote-user and the video dialogs. Each call is recorded as
// one wide string, such as "add 9" or "rebroadcast <url>", so a test can compare the whole
// sequence at once. AddRemoteUser returns addAnswer, so a test can make the owner refuse an add.
class RecordingOwner : public IRemoteUserOwner, public IRebroadcastOwner {
public:
    bool AddRemoteUser(std::uint32_t uid) override
    {
        calls.push_back(L"add " + std::to_wstring(uid));
        return addAnswer;
    }
    void ReplaceRemoteUser(std::uint32_t uid) override { calls.push_back(L"replace " + std::to_wstring(uid)); }
    void StartRebroadcast(const std::wstring& url) override { calls.push_back(L"rebroadcast " + url); }

    std::vector<std::wstring> calls;
    bool addAnswer = true;
};

// Builds a heap record for AddItem, which takes it by unique_ptr and so owns it from then on.
std::unique_ptr<RemoteUserRecord> User(std::uint32_t uid, const std::wstring& name)
{
    auto record = std::make_unique<RemoteUserRecord>();
    record->uid = uid;
    record->name = name;
    return record;
}

// Searches for the name only inside that row's list item, so controls that every row repeats under
// the same name stay apart.
CControlUI* InRow(CDuiRemoteUserDialog& dialog, int row, const wchar_t* name)
{
    return dialog.GetPaintManager().FindSubControlByName(dialog.GetUserList()->GetItemAt(row), name);
}

TEST(RemoteUserDialog, LabelsTheLocalStreamNamedAndUnnamedUsers)
{
    CPaintManagerUI::SetResourcePath(L"");
    // Uid 7 becomes the local stream. The engine object is a singleton shared with later tests, so
    // the uid is set back to 0 at the end.
    CAGEngineObject::GetInstance()->SetSelfUID(7);
    CDuiRemoteUserDialog dialog(L"remote_user_dialog.xml", false);
    ASSERT_NE(dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460), nullptr);
    dialog.AddItem(User(8, L"张三"));
    dialog.AddItem(User(9, L""));
    // A null record adds no row: four calls leave three rows, holding uids 8, 9 and 7 in that
    // order.
    dialog.AddItem(nullptr);
    dialog.AddItem(User(7, L"自己"));
    ASSERT_EQ(dialog.GetUserList()->GetCount(), 3);
    EXPECT_EQ(InRow(dialog, 0, L"user_name")->GetText(), L"张三");
    // An empty name falls back to "用户" plus the uid. For the self uid, "本地流" plus the uid replaces
    // even a given name such as "自己".
    EXPECT_EQ(InRow(dialog, 1, L"user_name")->GetText(), L"用户9");
    EXPECT_EQ(InRow(dialog, 2, L"user_name")->GetText(), L"本地流7");
    CAGEngineObject::GetInstance()->SetSelfUID(0);
}

TEST(RemoteUserDialog, AChannelOfManyUsersScrollsWithItsBar)
{
    CPaintManagerUI::SetResourcePath(L"");
    CDuiRemoteUserDialog dialog(L"remote_user_dialog.xml", false);
    ASSERT_NE(dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460), nullptr);
    // The window is shown so that layout runs. The scroll bar only turns visible after layout,
    // which is why WaitFor polls for it instead of checking once.
    dialog.ShowWindow(true);
    for (std::uint32_t uid = 1001; uid <= 1012; ++uid)
        dialog.AddItem(User(uid, L""));
    CListUI* list = dialog.GetUserList();
    ASSERT_NE(list->GetVerticalScrollBar(), nullptr) << "the skin gives the list a bar";
    duitest::WaitFor([list] { return list->GetVerticalScrollBar()->IsVisible(); });
    EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
}

TEST(RemoteUserDialog, OkActsOnTheClickedRowInItsMode)
{
    struct Row {
        const char* what;
        bool replace;
        bool addAnswer;
        // -1 means no row is clicked before OK.
        int clickedRow; // -1: none
        std::vector<std::wstring> calls;
        UINT result;
    };
    // Replace mode calls ReplaceRemoteUser and ends with IDOK even though addAnswer is false. In
    // add mode, a refused add or an empty choice ends with IDCANCEL.
    const Row rows[] = {
        {"add accepted", false, true, 1, {L"add 9"}, IDOK},
        {"add refused", false, false, 1, {L"add 9"}, IDCANCEL},
        {"replace", true, false, 0, {L"replace 8"}, IDOK},
        {"nothing chosen", false, true, -1, {}, IDCANCEL},
    };
    CPaintManagerUI::SetResourcePath(L"");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingOwner owner;
        owner.addAnswer = row.addAnswer;
        CDuiRemoteUserDialog dialog(L"remote_user_dialog.xml", row.replace);
        dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
        dialog.SetOwner(&owner);
        dialog.AddItem(User(8, L"张三"));
        dialog.AddItem(User(9, L""));
        // Starts true when no row is clicked, so that case passes. Otherwise it records whether
        // clicking a row's name label also selects that row's option.
        bool selected = row.clickedRow < 0;
        duitest::ModalScript script;
        script.Then([&](WindowImplBase&) {
            if (row.clickedRow >= 0) {
                duitest::Click(InRow(dialog, row.clickedRow, L"user_name"));
                selected = static_cast<COptionUI*>(InRow(dialog, row.clickedRow, L"user_option"))->IsSelected();
            }
            // If OK left the dialog modal (a refused add, or nothing chosen), cancel is clicked so
            // ShowModal returns. Without this, the loop would never end.
            duitest::ClickNamed(dialog, L"okbtn");
            if (dialog.IsModalRunning())
                duitest::ClickNamed(dialog, L"cancelbtn");
        });
        EXPECT_EQ(dialog.ShowModal(), row.result);
        EXPECT_TRUE(selected);
        EXPECT_EQ(owner.calls, row.calls);
    }
}

// Members are destroyed in reverse order, so the dialog goes before the owner and prompts it
// points at.
class VideoDialogTest : public ::testing::Test {
protected:
    void Open(bool networkOnly)
    {
        CPaintManagerUI::SetResourcePath(L"");
        dialog = std::make_unique<CDuiVideoDialog>(L"video_dialog.xml", networkOnly);
        ASSERT_NE(dialog->Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 420, 280), nullptr);
        dialog->SetOwner(&owner);
        dialog->ShowWindow(true);
    }
    // The named control must exist in the skin, because the result of FindControl is dereferenced.
    bool Visible(const wchar_t* name) { return dialog->GetPaintManager().FindControl(name)->IsVisible(); }
    // Checks the widget's visibility, which can be off while the window handle still exists.
    bool Shown() { return dialog->GetWidget()->isVisible(); }

    tvtest::ScriptedPrompts prompts;
    RecordingOwner owner;
    std::unique_ptr<CDuiVideoDialog> dialog;
};

TEST_F(VideoDialogTest, NetworkOnlyOkHidesTheDialogAndStartsTheRebroadcast)
{
    Open(true);
    // Network-only mode hides every local-file control and starts with the network option
    // selected.
    for (const wchar_t* hidden : {L"local_option", L"local_edit", L"local_layout", L"localLabel"})
        EXPECT_FALSE(Visible(hidden));
    EXPECT_TRUE(Find<COptionUI>(*dialog, L"net_option")->IsSelected());
    Find<CEditUI>(*dialog, L"net_edit")->SetText(L"rtmp://example.test/live/a");
    ASSERT_TRUE(duitest::ClickNamed(*dialog, L"ok_btn"));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(owner.calls, std::vector<std::wstring>{L"rebroadcast rtmp://example.test/live/a"});
    // OK starts the rebroadcast and hides the dialog, but the result stays IDCANCEL. Cancel
    // afterwards hides the dialog again, keeps its handle and adds no owner call.
    EXPECT_EQ(dialog->GetResult(), IDCANCEL);

    dialog->ShowWindow(true);
    ASSERT_TRUE(duitest::ClickNamed(*dialog, L"cancelbtn"));
    EXPECT_FALSE(Shown());
    EXPECT_NE(dialog->GetHWND(), nullptr);
    EXPECT_EQ(owner.calls.size(), 1u);
}

TEST_F(VideoDialogTest, WithLocalFilesTheSourceOptionsSwitchTheAreasAndOkDoesNothing)
{
    Open(false);
    // Scripted answer for the file prompt. prompts.filters records the filter string the dialog
    // passed to it.
    prompts.files = {L"/films/a.mp4"};
    ASSERT_TRUE(duitest::ClickNamed(*dialog, L"local_option"));
    EXPECT_TRUE(Visible(L"local_layout"));
    EXPECT_FALSE(Visible(L"net_layout"));
    ASSERT_TRUE(duitest::ClickNamed(*dialog, L"open_local_file"));
    EXPECT_EQ(Find<CEditUI>(*dialog, L"local_edit")->GetText(), L"/films/a.mp4");
    EXPECT_EQ(prompts.filters,
              std::vector<std::wstring>{L"All Format(*.mp4,*.mov,*.avi,*.flv)|*.mp4;*.mov;*.avi;*.flv|"});
    ASSERT_TRUE(duitest::ClickNamed(*dialog, L"net_option"));
    EXPECT_FALSE(Visible(L"local_layout"));
    EXPECT_TRUE(Visible(L"net_layout"));
    // With local files allowed, this OK neither hides the dialog nor calls the owner.
    ASSERT_TRUE(duitest::ClickNamed(*dialog, L"ok_btn"));
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(owner.calls.empty());
}

class TextDialogTest : public ::testing::Test {
protected:
    // Non-default values in every field make any change, and any restore, visible.
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        text.text = L"原文";
        text.fontFamily = L"幼圆";
        text.fontSize = 24;
        text.color = MakeARGB(255, 200, 100, 50);
        text.italic = 1;
    }

    // The script step runs once the modal loop starts. The dialog edits text through the pointer
    // while it is open.
    UINT Run(duitest::ModalScript::Step step)
    {
        duitest::ModalScript script;
        script.Then(std::move(step));
        CDuiTextPropertyDialog dialog(L"text_dialog.xml", &text);
        dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
        dialog.CenterWindow();
        return dialog.ShowModal();
    }

    tvtest::ScriptedPrompts prompts;
    CLayerText text;
};

TEST_F(TextDialogTest, ClosingAfterLiveChangesRestoresTheTextExactly)
{
    // The scripted colour picker answers RGB(1,2,3), which the dialog writes as the opaque
    // ARGB(255,1,2,3).
    prompts.colorChosen = true;
    prompts.color = RGB(1, 2, 3);
    ARGB shownColor{};
    ARGB liveColor{};
    std::wstring liveFamily;
    const UINT result = Run([&](WindowImplBase& w) {
        shownColor = Find<CButtonUI>(w, L"font_color_button")->GetBkColor();
        duitest::ClickNamed(w, L"font_color_button");
        dialogtest::PickComboItem(Find<CComboUI>(w, L"font_family_combo"), 1);
        dialogtest::PickComboItem(Find<CComboUI>(w, L"font_size_combo"), 0);
        // Read while the dialog is open, these show that edits reach text at once. Closing must
        // then put back every field seen in SetUp.
        liveColor = text.color;
        liveFamily = text.fontFamily;
        duitest::ClickNamed(w, L"closebtn");
    });
    EXPECT_EQ(result, static_cast<UINT>(IDCANCEL));
    EXPECT_EQ(shownColor, MakeARGB(255, 200, 100, 50));
    EXPECT_EQ(liveColor, MakeARGB(255, 1, 2, 3));
    EXPECT_EQ(liveFamily, L"微软雅黑");
    EXPECT_EQ(text.text, L"原文");
    EXPECT_EQ(text.fontFamily, L"幼圆");
    EXPECT_EQ(text.fontSize, 24u);
    EXPECT_EQ(text.color, MakeARGB(255, 200, 100, 50));
    EXPECT_EQ(text.italic, 1);
}

TEST_F(TextDialogTest, OkWritesContentWithLineFeedsOpaqueColourSizeFamilyAndSetStyles)
{
    const UINT result = Run([&](WindowImplBase& w) {
        // Each \r and each \n comes out as \n, so the \r\n pair here yields two line feeds.
        Find<CEditUI>(w, L"text_content_edit")->SetText(L"第一行\r第二行\r\n第三行");
        // The 0x40 alpha in the button's colour is dropped: OK writes 255 with red 0x10, green
        // 0x20, blue 0x30.
        Find<CButtonUI>(w, L"font_color_button")->SetAttribute(L"bkcolor", L"#40102030");
        dialogtest::PickComboItem(Find<CComboUI>(w, L"font_size_combo"), 0);
        duitest::ClickNamed(w, L"bold_option");
        duitest::ClickNamed(w, L"ok_btn");
    });
    EXPECT_EQ(result, static_cast<UINT>(IDOK));
    EXPECT_EQ(text.text, L"第一行\n第二行\n\n第三行");
    EXPECT_EQ(text.color, MakeARGB(255, 0x10, 0x20, 0x30));
    // Item 0 of the size combo is 12.
    EXPECT_EQ(text.fontSize, 12u);
    EXPECT_EQ(text.fontFamily, L"幼圆"); // the combo starts from the text's family
    EXPECT_EQ(text.bold, 1);
    EXPECT_EQ(text.italic, 1); // an unselected option clears nothing
    EXPECT_EQ(text.underline, 0);
}

TEST(TextDialog, FontSizeTakesTheLeadingNumber)
{
    // Leading spaces and a '+' are skipped before the digits, and anything after them is ignored:
    // "+7pt" gives 7. No leading digits, an empty string or a '-' all give 0.
    const std::pair<std::wstring, unsigned> rows[] = {
        {L"12", 12}, {L"+7pt", 7}, {L" 36", 36}, {L"大号", 0}, {L"", 0}, {L"-3", 0},
    };
    for (const auto& [text, size] : rows)
        EXPECT_EQ(ParseFontSize(text), size) << QString::fromStdWString(text).toStdString();
}

} // namespace
