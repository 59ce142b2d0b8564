// The template manager on its real skins over a real "template.xml" in a temporary folder:
// rename in place, delete through the confirmation window and its posted answers.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "scene/template_manager.h"
#include "shell/dialogs/manage_template_dialog.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/shell/dialogs/dialog_fakes.h"
#include "tests/shell/shell_fixtures.h"

using namespace DuiLib;

namespace {

// Saves three templates from a one-scene model into the shared template store, which keeps them in
// template.xml inside a temporary folder made current, then creates and shows the manage-template
// dialog with one list item per stored template, in the store's order. Tests press buttons inside
// items and compare the store's names, the item texts, the recorded message boxes and the file's
// bytes. Deleting goes through a confirmation window whose answer reaches the dialog as a posted
// message, so Answer waits for that window to hide and then lets the event loop run before
// anything is checked.
class ManageTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears any resource path a previous test pointed at its own folder, so the real skins
        // load.
        CPaintManagerUI::SetResourcePath(L"");
        // The store is one shared instance; TearDown unhooks it because the model it points at
        // dies with the fixture.
        store.SetShareWnd(&model);
        // Save is given this scene's name, so the scene is added and made current first; a failed
        // assert ends SetUp.
        ASSERT_TRUE(model.AddScene(L"场景-1", false));
        ASSERT_TRUE(model.SwitchScene(L"场景-1"));
        for (const wchar_t* name : {L"Alpha", L"Beta", L"甲"})
            ASSERT_TRUE(store.Save(L"场景-1", name, false));
        ASSERT_NE(dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460), nullptr);
        // Items follow the order List returns, so in every test item 0 is Alpha, item 1 is Beta
        // and item 2 is 甲.
        for (const auto& [name, time] : store.List(false))
            dialog.AddTemplateItem(name, time);
        dialog.ShowWindow(true);
    }
    void TearDown() override { store.SetShareWnd(nullptr); }

    CControlUI* Item(int index) { return dialog.GetTemplateList()->GetItemAt(index); }
    // Every item carries the same control names, so each lookup is made inside one item.
    CControlUI* InItem(int index, const wchar_t* name) { return dialog.FindItemControl(Item(index), name); }
    void ClickIn(int index, const wchar_t* name)
    {
        // A failed assert here leaves only this helper, not the calling test.
        CControlUI* control = InItem(index, name);
        ASSERT_NE(control, nullptr);
        duitest::Click(control);
    }
    // Page 1 is the one rename_btn opens and rename_okbtn or rename_cancelbtn leaves; page 0 shows
    // the name.
    int Page(int index) { return static_cast<CTabLayoutUI*>(InItem(index, L"tab_template"))->GetCurSel(); }
    std::vector<std::wstring> Stored()
    {
        std::vector<std::wstring> names;
        for (const auto& entry : store.List(false))
            names.push_back(entry.first);
        return names;
    }
    bool TipShown() { return dialog.GetDeleteTip().GetWidget()->isVisible(); }
    // Clicks a button of the confirmation and lets its posted answer arrive.
    void Answer(const wchar_t* button)
    {
        ASSERT_TRUE(duitest::ClickNamed(dialog.GetDeleteTip(), button));
        // The window hides first, but the answer it posted may still be queued.
        duitest::WaitFor([this] { return !TipShown(); });
        // A predicate that never holds just runs the event loop until the limit of 50, so the
        // posted answer is handled.
        duitest::WaitFor([] { return false; }, 50);
    }

    tvtest::TempDir dir;
    // Declared after dir so the folder exists before it becomes the current directory, which is
    // where template.xml is written.
    tvtest::ScopedCurrentDir cwd{dir.path()};
    tvtest::ScriptedPrompts prompts;
    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    CSceneModel model{nullptr, host, box};
    CTemplateManager& store = CTemplateManager::GetInstance();
    CDuiManageTemplateDialog dialog{L"manage_template.xml"};
};

TEST_F(ManageTemplateTest, ListsEveryTemplateWithItsTime)
{
    ASSERT_EQ(dialog.GetTemplateList()->GetCount(), 3);
    EXPECT_EQ(InItem(1, L"template_name_label")->GetText(), L"Beta");
    // The time label shows the store's own time text for the same entry.
    EXPECT_EQ(InItem(1, L"template_time_label")->GetText(), store.List(false)[1].second);
    // The hidden editor starts with the current name.
    EXPECT_EQ(InItem(1, L"template_name_edit")->GetText(), L"Beta");
}

TEST_F(ManageTemplateTest, AListLongerThanTheDialogShowsItsScrollBar)
{
    CListUI* list = dialog.GetTemplateList();
    // Lets the first layout run before the bar's visibility is read.
    duitest::WaitFor([] { return false; }, 50);
    ASSERT_NE(list->GetVerticalScrollBar(), nullptr) << "the skin gives the list a bar";
    EXPECT_FALSE(list->GetVerticalScrollBar()->IsVisible()) << "three templates fit";
    // Twelve more items make fifteen, more than the 460-high dialog fits; the bar only appears
    // after the next layout, hence the wait.
    for (int n = 0; n < 12; ++n)
        dialog.AddTemplateItem(L"更多" + std::to_wstring(n), L"2026-12-14 09:30:00");
    duitest::WaitFor([list] { return list->GetVerticalScrollBar()->IsVisible(); });
    EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
}

TEST_F(ManageTemplateTest, RenameChecksTheNewNameExactly)
{
    struct Row {
        const char* what;
        std::wstring typed;
        std::vector<std::wstring> stored;
        std::vector<std::wstring> boxes;
        std::wstring editAfter;
        std::wstring labelAfter;
    };
    const std::vector<std::wstring> before{L"Alpha", L"Beta", L"甲"};
    // Each row types into item 1, Beta. The same name and a taken name leave the store alone, the
    // taken one with one box and the editor reset to Beta; a name differing only in case is free,
    // and a free name replaces Beta in place at position 1.
    const Row rows[] = {
        {"same name", L"Beta", before, {}, L"Beta", L"Beta"},
        {"taken", L"甲", before, {L"提示|模板名已经存在|0"}, L"Beta", L"Beta"},
        {"other case", L"alpha", {L"Alpha", L"alpha", L"甲"}, {}, L"alpha", L"alpha"},
        {"free", L"乙", {L"Alpha", L"乙", L"甲"}, {}, L"乙", L"乙"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Byte snapshot, compared below for the rows that must not touch the file.
        const std::string fileBefore = tvtest::ReadFile(dir.file("template.xml"));
        // Boxes then reports only this row's messages.
        prompts.prompts.clear();
        ClickIn(1, L"rename_btn");
        ASSERT_EQ(Page(1), 1);
        InItem(1, L"template_name_edit")->SetText(row.typed);
        ClickIn(1, L"rename_okbtn");
        EXPECT_EQ(Page(1), 0);
        EXPECT_EQ(Stored(), row.stored);
        EXPECT_EQ(prompts.Boxes(), row.boxes);
        EXPECT_EQ(InItem(1, L"template_name_edit")->GetText(), row.editAfter);
        EXPECT_EQ(InItem(1, L"template_name_label")->GetText(), row.labelAfter);
        // An unchanged store must also leave template.xml byte for byte the same.
        if (row.stored == before) {
            EXPECT_EQ(tvtest::ReadFile(dir.file("template.xml")), fileBefore);
        }
        // Back to the stored name for the next row.
        if (row.labelAfter != L"Beta" && row.stored != before) {
            ClickIn(1, L"rename_btn");
            InItem(1, L"template_name_edit")->SetText(L"Beta");
            ClickIn(1, L"rename_okbtn");
            ASSERT_EQ(Stored(), before);
        }
    }
}

// Names the ANSI code page cannot hold are renamed to, checked for clashes and deleted as typed;
// a name that differs from another only in such a character is no clash.
TEST_F(ManageTemplateTest, NamesOutsideTheAnsiCodePageAreRenamedCheckedAndDeletedAsTyped)
{
    const auto rename = [this](int index, const std::wstring& typed) {
        ClickIn(index, L"rename_btn");
        InItem(index, L"template_name_edit")->SetText(typed);
        ClickIn(index, L"rename_okbtn");
    };
    rename(1, L"베타🎉");
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"Alpha", L"베타🎉", L"甲"}));
    EXPECT_EQ(InItem(1, L"template_name_label")->GetText(), L"베타🎉");
    // Differs from item 1's new name only in its last character, so it is no clash and no box
    // appears.
    rename(0, L"베타🎈");
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"베타🎈", L"베타🎉", L"甲"}));
    EXPECT_TRUE(prompts.prompts.empty());

    // Now an exact match of item 1's name: one box, item 2's editor reverts to 甲 and the store is
    // unchanged.
    rename(2, L"베타🎉");
    EXPECT_EQ(prompts.Boxes(), std::vector<std::wstring>{L"提示|模板名已经存在|0"});
    EXPECT_EQ(InItem(2, L"template_name_edit")->GetText(), L"甲");
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"베타🎈", L"베타🎉", L"甲"}));

    // Deletes the template stored under the typed name through the confirmation's ok button.
    ClickIn(1, L"delete_btn");
    Answer(L"ok_btn");
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"베타🎈", L"甲"}));
}

TEST_F(ManageTemplateTest, CancellingARenameRestoresTheNameAndAnotherItemClosesTheRenamePage)
{
    ClickIn(0, L"rename_btn");
    InItem(0, L"template_name_edit")->SetText(L"typed");
    // Cancel drops the typed text and shows the stored name again.
    ClickIn(0, L"rename_cancelbtn");
    EXPECT_EQ(Page(0), 0);
    EXPECT_EQ(InItem(0, L"template_name_edit")->GetText(), L"Alpha");

    ClickIn(0, L"rename_btn");
    ASSERT_EQ(Page(0), 1);
    // A click inside another item selects it and returns item 0 to its name page without saving.
    ClickIn(2, L"template_time_label");
    EXPECT_EQ(dialog.GetTemplateList()->GetCurSel(), 2);
    EXPECT_EQ(Page(0), 0);
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"Alpha", L"Beta", L"甲"}));
}

TEST_F(ManageTemplateTest, DeleteAsksFirstAndRemovesTheTemplateOnlyOnOk)
{
    // Made with the dialog, unseen and without an area until the first delete click.
    ASSERT_NE(dialog.GetDeleteTip().GetHWND(), nullptr);
    EXPECT_FALSE(TipShown());
    // No area yet: the size stays empty until the first delete click places the tip.
    EXPECT_TRUE(dialog.GetDeleteTip().GetWidget()->size().isEmpty());
    ClickIn(0, L"rename_btn");
    // Opening another item's rename page does not bring the tip up.
    EXPECT_FALSE(TipShown());
    ClickIn(1, L"delete_btn");
    ASSERT_TRUE(TipShown());
    const RECT& button = InItem(1, L"delete_btn")->GetPos();
    const POINT corner = dialog.ClientToScreen(POINT{button.left, button.top});
    // The tip is 100 by 30, centred on the button's top-left corner and placed just above it: a
    // corner at (300, 200) gives (250, 170, 100, 30).
    EXPECT_EQ(dialog.GetDeleteTip().GetWidget()->geometry(), QRect(corner.x - 50, corner.y - 30, 100, 30));

    // Cancel hides the tip and leaves store and list as they were.
    Answer(L"cancel_btn");
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"Alpha", L"Beta", L"甲"}));
    EXPECT_EQ(dialog.GetTemplateList()->GetCount(), 3);

    ClickIn(1, L"delete_btn");
    Answer(L"ok_btn");
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"Alpha", L"甲"}));
    ASSERT_EQ(dialog.GetTemplateList()->GetCount(), 2);
    // Beta's item is gone, so 甲 moves up to index 1.
    EXPECT_EQ(InItem(1, L"template_name_label")->GetText(), L"甲");
}

TEST_F(ManageTemplateTest, TheRemovedItemIsForgottenSoLaterClicksAndAnswersDoNotReachIt)
{
    ClickIn(1, L"delete_btn");
    Answer(L"ok_btn");
    // The removed item is freed once the event that removed it is over.
    duitest::WaitFor([] { return false; }, 50);

    // Item 0's rename page closes when item 1, the former item 2, is clicked, so the dialog acts
    // on the live items.
    ClickIn(0, L"rename_btn");
    EXPECT_EQ(Page(0), 1);
    ClickIn(1, L"template_time_label");
    EXPECT_EQ(Page(0), 0);

    // A second answer without a current record deletes nothing.
    ClickIn(1, L"delete_btn");
    // Posted straight to the dialog, bypassing the tip's buttons: the first deletes 甲, the second
    // finds no current record.
    dialog.PostMessage(WM_DELETE_TIP_OK);
    dialog.PostMessage(WM_DELETE_TIP_OK);
    duitest::WaitFor([] { return false; }, 50);
    EXPECT_EQ(Stored(), (std::vector<std::wstring>{L"Alpha"}));
    // Only Alpha is left, both in the store and in the list.
    EXPECT_EQ(dialog.GetTemplateList()->GetCount(), 1);
}

} // namespace
