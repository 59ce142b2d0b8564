// The add-scene and save-template dialogs and the save-as popup on their real skins, driven by
// clicks, with recording owners in place of the main window.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "shell/dialogs/add_scene_dialog.h"
#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/save_as_window.h"
#include "shell/dialogs/save_template_dialog.h"
#include "tests/shell/dialogs/dialog_fakes.h"

using namespace DuiLib;
using dialogtest::Find;

namespace {

// Drives the add-scene dialog, the save-template dialog and the save-as button with its popup
// through clicks on their real skins, with one recording owner implementing all three owner
// interfaces. Each owner call becomes one string in calls, so a test compares the whole sequence
// at once; scenes feeds the taken-name check and saveAnswer decides whether a save succeeds. The
// add-scene dialog is created once per test and prepared again for each table row; the
// save-template dialog runs modally under a ModalScript step, and message boxes raised inside
// either dialog are answered by their own ModalScript steps.
class RecordingOwner : public IAddSceneOwner, public ISaveTemplateOwner, public ITemplateMenuOwner {
public:
    void AddScene(const std::wstring& name, int mode, const std::wstring& templateName) override
    {
        // Name, mode and template joined by bars: mode 1 with no template gives "场景-3|1|".
        calls.push_back(name + L"|" + std::to_wstring(mode) + L"|" + templateName);
    }
    bool SaveTemplate(const std::wstring& name, bool ask) override
    {
        calls.push_back(L"save " + name + (ask ? L" ask" : L""));
        // False lets a test make the save fail.
        return saveAnswer;
    }
    bool HasScene(const std::wstring& name) const override
    {
        return std::find(scenes.begin(), scenes.end(), name) != scenes.end();
    }
    void OnSaveTemplate() override { calls.push_back(L"OnSaveTemplate"); }
    void OnManageTemplate() override { calls.push_back(L"OnManageTemplate"); }

    std::vector<std::wstring> calls;
    std::vector<std::wstring> scenes;
    bool saveAnswer = true;
};

// Also false while the window has no widget.
bool Shown(CWindowWnd& window) { return window.GetWidget() != nullptr && window.GetWidget()->isVisible(); }

class AddSceneDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        ASSERT_NE(dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 640, 460), nullptr);
        dialog.SetOwner(&owner);
    }

    // Prepares and shows the dialog the way the add-scene button does.
    void Prepare(const std::wstring& name, const std::vector<std::wstring>& templates)
    {
        // A second call leaves only its own templates, as the proposal test shows with two combo
        // entries after calls with one and then two.
        dialog.SetSceneName(name);
        for (const std::wstring& t : templates)
            dialog.AddTemplateItem(t);
        // The template area is shown only when there is at least one template.
        dialog.ShowTemplateLayout(!templates.empty());
        dialog.CenterWindow();
        dialog.ShowWindow(true);
    }

    void Click(const wchar_t* name) { ASSERT_TRUE(duitest::ClickNamed(dialog, name)) << name; }
    std::wstring NameText() { return Find<CEditUI>(dialog, L"scene_edit")->GetText(); }
    CComboUI* Combo() { return Find<CComboUI>(dialog, L"template_combo"); }

    RecordingOwner owner;
    CDuiAddSceneDialog dialog{L"add_scene_dialog.xml"};
};

TEST_F(AddSceneDialogTest, OkHandsTheOwnerTheModeOfTheChosenKind)
{
    struct Row {
        const wchar_t* option;
        std::wstring call;
    };
    // Each row prepares the same name and two templates, picks one kind and presses ok; the
    // template kind also puts the chosen template's name in place of the scene name.
    const Row rows[] = {
        {L"default_option", L"场景-3|0|"},
        {L"kejian_option_4_3", L"场景-3|1|"},
        // No mode of its own: the option group leaves the plain mode.
        {L"kejian_option_16_9", L"场景-3|0|"},
        {L"template_option", L"模板甲|2|模板甲"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromWCharArray(row.option).toStdString());
        owner.calls.clear();
        Prepare(L"场景-3", {L"模板甲", L"模板乙"});
        Click(row.option);
        Click(L"okbtn");
        EXPECT_EQ(owner.calls, std::vector<std::wstring>{row.call});
        // Ok with a valid name hides the dialog.
        EXPECT_FALSE(Shown(dialog));
    }
}

TEST_F(AddSceneDialogTest, ChoosingTemplatesProposesTheirNamesAndOtherKindsRestoreTheProposal)
{
    Prepare(L"场景-1", {L"旧一"});
    Prepare(L"场景-2", {L"模板甲", L"模板乙"});
    ASSERT_EQ(Combo()->GetCount(), 2);
    EXPECT_EQ(Combo()->GetText(), L"模板甲");
    EXPECT_EQ(NameText(), L"场景-2");
    // The 16:9 option starts selected, with the combo disabled.
    EXPECT_TRUE(Find<COptionUI>(dialog, L"kejian_option_16_9")->IsSelected());
    EXPECT_FALSE(Combo()->IsEnabled());

    Click(L"template_option");
    EXPECT_TRUE(Combo()->IsEnabled());
    // Choosing templates proposes the first template's name; picking another entry proposes that
    // one's.
    EXPECT_EQ(NameText(), L"模板甲");
    ASSERT_TRUE(dialogtest::PickComboItem(Combo(), 1));
    EXPECT_EQ(NameText(), L"模板乙");

    Click(L"default_option");
    // Any other kind puts back the name given to Prepare and disables the combo again.
    EXPECT_EQ(NameText(), L"场景-2");
    EXPECT_FALSE(Combo()->IsEnabled());
    Click(L"okbtn");
    EXPECT_EQ(owner.calls, std::vector<std::wstring>{L"场景-2|0|"});
}

TEST_F(AddSceneDialogTest, WithoutTemplatesTheTemplateAreaIsHiddenAndTheTemplateNameEmpty)
{
    Prepare(L"场景-1", {});
    // Without templates the area is hidden, yet its option can still be clicked, which empties the
    // name.
    EXPECT_FALSE(dialog.GetPaintManager().FindControl(L"template_layout")->IsVisible());
    Click(L"template_option");
    EXPECT_EQ(NameText(), L"");
    Find<CEditUI>(dialog, L"scene_edit")->SetText(L"新场景");
    Click(L"okbtn");
    // Mode 2 with an empty template name.
    EXPECT_EQ(owner.calls, std::vector<std::wstring>{L"新场景|2|"});
}

TEST_F(AddSceneDialogTest, AnEmptyOrTakenNameIsRefusedWithAMessageAndTheDialogStays)
{
    struct Row {
        std::wstring typed;
        std::wstring box;
    };
    const Row rows[] = {
        {L"", L"提示|场景名称不能为空"},
        {L"场景-1", L"提示|已经存在该场景"},
    };
    // The second row's name is taken because HasScene finds it here.
    owner.scenes = {L"场景-1"};
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromStdWString(row.typed).toStdString());
        Prepare(L"场景-2", {});
        Click(L"default_option");
        Find<CEditUI>(dialog, L"scene_edit")->SetText(row.typed);
        std::wstring box;
        duitest::ModalScript script;
        // Runs once the message box is up; any other window is recorded as not a message box.
        script.Then([&box](WindowImplBase& w) {
            auto* message = dynamic_cast<CDuiMessageBox*>(&w);
            box = message != nullptr ? message->GetTitle() + L"|" + message->GetMessage() : L"not a message box";
            duitest::ClickNamed(w, L"ok_btn");
        });
        // Returns after the script dismisses the box; the owner is not called and the dialog stays
        // shown.
        Click(L"okbtn");
        EXPECT_EQ(box, row.box);
        EXPECT_TRUE(owner.calls.empty());
        EXPECT_TRUE(Shown(dialog));
    }
}

// Runs the save-template dialog as the main window does; step drives it.
UINT RunSaveTemplate(RecordingOwner& owner, duitest::ModalScript::Step step)
{
    // The step is queued before ShowModal so it runs inside the dialog's modal loop; the dialog
    // lives on the stack and is destroyed on return.
    duitest::ModalScript script;
    script.Then(std::move(step));
    CDuiSaveTemplateDialog dialog(L"save_template.xml");
    dialog.Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
    dialog.SetOwner(&owner);
    dialog.CenterWindow();
    return dialog.ShowModal();
}

TEST(SaveTemplateDialog, ClosesOnlyAfterTheOwnerSaved)
{
    struct Row {
        const char* what;
        std::wstring typed;
        bool saved;
        UINT result;
        std::vector<std::wstring> calls;
    };
    const Row rows[] = {
        {"saved", L"模板", true, IDOK, {L"save 模板 ask"}},
        {"declined", L"模板", false, IDCANCEL, {L"save 模板 ask"}},
    };
    CPaintManagerUI::SetResourcePath(L"");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingOwner owner;
        owner.saveAnswer = row.saved;
        const UINT result = RunSaveTemplate(owner, [&row](WindowImplBase& w) {
            Find<CEditUI>(w, L"template_edit")->SetText(row.typed);
            duitest::ClickNamed(w, L"okbtn");
            // After a declined save the dialog is still running, so cancel closes it and the
            // result is IDCANCEL.
            if (w.IsModalRunning())
                duitest::ClickNamed(w, L"cancelbtn");
        });
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(owner.calls, row.calls);
    }
}

TEST(SaveTemplateDialog, AnEmptyNameIsRefusedWithAMessage)
{
    CPaintManagerUI::SetResourcePath(L"");
    RecordingOwner owner;
    std::wstring box;
    bool stayed = false;
    const UINT result = RunSaveTemplate(owner, [&](WindowImplBase& w) {
        // Nested step for the box raised by ok, queued before the click that raises it.
        duitest::ModalScript inner;
        inner.Then([&box](WindowImplBase& b) {
            auto* message = dynamic_cast<CDuiMessageBox*>(&b);
            box = message != nullptr ? message->GetTitle() + L"|" + message->GetMessage() : L"";
            duitest::ClickNamed(b, L"ok_btn");
        });
        duitest::ClickNamed(w, L"okbtn");
        // Still running after the box is dismissed, so the empty name did not close it.
        stayed = w.IsModalRunning();
        duitest::ClickNamed(w, L"cancelbtn");
    });
    EXPECT_EQ(box, L"提示|请输入模板名称");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, static_cast<UINT>(IDCANCEL));
    EXPECT_TRUE(owner.calls.empty());
}

TEST(SaveAsWindow, TheButtonOpensThePopupBelowItAndEachChoiceHidesItAndCallsTheOwner)
{
    CPaintManagerUI::SetResourcePath(L"");
    RecordingOwner owner;
    CDuiSaveAsWindow window(L"save_as_button.xml");
    ASSERT_NE(window.Create(nullptr, nullptr, UI_WNDSTYLE_OWNED_POPUP, 0, 300, 200, 100, 54), nullptr);
    window.SetOwner(&owner);
    window.SyncPopupOwner();
    CDuiFrameWindow* popup = window.GetPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->GetHWND(), nullptr);
    // The popup exists from the start but is hidden.
    EXPECT_FALSE(Shown(*popup));

    for (const wchar_t* choice : {L"save_as_btn", L"manage_btn"}) {
        // Each round reopens the popup from the main window's button; the first choice carries the
        // same name inside the popup.
        ASSERT_TRUE(duitest::ClickNamed(window, L"save_as_btn"));
        ASSERT_TRUE(Shown(*popup));
        const RECT& button = window.GetPaintManager().FindControl(L"save_as_btn")->GetPos();
        const POINT corner = window.ClientToScreen(POINT{button.right, button.bottom});
        const QRect placed = popup->GetWidget()->geometry();
        // The popup's right edge lies 20 right of the button's bottom-right corner and its top at
        // that corner: a corner at (400, 254) gives x = 420 minus kPopupWidth and y = 254.
        EXPECT_EQ(placed.x() + CDuiSaveAsWindow::kPopupWidth, corner.x + 20);
        EXPECT_EQ(placed.y(), corner.y);
        ASSERT_TRUE(duitest::ClickNamed(*popup, choice));
        // Each choice hides the popup and makes one owner call, in order.
        EXPECT_FALSE(Shown(*popup));
    }
    EXPECT_EQ(owner.calls, (std::vector<std::wstring>{L"OnSaveTemplate", L"OnManageTemplate"}));

    // ShowPopup shows and hides the popup directly, without the button.
    window.ShowPopup(true);
    EXPECT_TRUE(Shown(*popup));
    window.ShowPopup(false);
    EXPECT_FALSE(Shown(*popup));
}

} // namespace
