// The skinned-UI library against small skins written into a temporary resource folder.
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/duilib.h"
#include "platform/ui/messages.h"
#include "platform/ui/timer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/duilib/dui_driver.h"

using namespace DuiLib;

namespace {

// A resource folder of the test's own; the library reads skins from it while it exists.
class SkinFolder {
public:
    // The resource path is set in the constructor body, after dir_ has been built, and cleared
    // again in the destructor body, before dir_ is destroyed. So skins are looked up in the
    // temporary folder for exactly as long as it exists.
    SkinFolder() { CPaintManagerUI::SetResourcePath(os_path()); }
    ~SkinFolder() { CPaintManagerUI::SetResourcePath(L""); }
    // Writes a file of the given name into the temporary folder, replacing any earlier content.
    // Tests rewrite the same name, such as deep.xml or pic.png, to change what the library reads
    // next.
    void Write(const std::string& name, const std::string& content) const
    {
        tvtest::WriteFile(dir_.file(name), content);
    }
    // The file's full path, for writers outside the library such as QImage::save that need a real
    // path rather than a resource name.
    std::string File(const std::string& name) const { return dir_.file(name); }

private:
    // The library takes wide strings, so the folder's UTF-8 path is converted through QString.
    std::wstring os_path() const { return QString::fromStdString(dir_.path()).toStdWString(); }
    tvtest::TempDir dir_;
};

// One notification as TestWindow::Notify recorded it, with the sender's state captured at the
// moment it arrived rather than after the handler chain finished.
struct Seen {
    std::wstring type;
    std::wstring sender;
    std::wstring virtualWnd;
    bool selected = false; // the sender option's state when the notification arrived
    int listSel = -2;      // the sender's list selection when it arrived (-2: not a list item)
    // Only type, sender and selected take part in equality, so the expected lists in the option
    // cases need not spell out the virtual window or list selection.
    bool operator==(const Seen& o) const { return type == o.type && sender == o.sender && selected == o.selected; }
};

// A window over a named skin that records every notification, custom message, timer tick and final
// destruction, so the tests can assert on the order and content of what the library delivers.
class TestWindow : public WindowImplBase {
public:
    explicit TestWindow(std::wstring skin) : skin_(std::move(skin)) { }

    LPCTSTR GetWindowClassName() const override { return L"DuiFrameWindow"; }
    CDuiString GetSkinFile() override { return skin_; }

    // The record is taken before onNotify runs, so a handler that closes the window or removes the
    // sender still leaves an accurate entry. The base Notify runs last so virtual-window pumps
    // still get the message.
    void Notify(TNotifyUI& msg) override
    {
        Seen s;
        s.type = msg.sType;
        // Some notifications may carry no sender; an empty name is stored then.
        s.sender = msg.pSender != nullptr ? msg.pSender->GetName() : L"";
        s.virtualWnd = msg.sVirtualWnd;
        if (auto* option = dynamic_cast<COptionUI*>(msg.pSender))
            s.selected = option->IsSelected();
        // The list is looked up by the name "list" in this window. When the skin has no list
        // control of that name, listSel keeps -2.
        if (auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"list")))
            s.listSel = list->GetCurSel();
        seen.push_back(s);
        if (onNotify)
            onNotify(msg);
        WindowImplBase::Notify(msg);
    }

    // Every message at or above WM_USER is recorded and marked handled with result 0. So the
    // posted 4036 and 4037 end up in custom in arrival order, while others fall through to the
    // base class.
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override
    {
        if (msg >= WM_USER) {
            custom.push_back({msg, wParam, lParam});
            handled = TRUE;
            return 0;
        }
        // Only timers set on the window itself arrive here as WM_TIMER. HeldPagingTest counts them
        // to measure elapsed paging intervals.
        if (msg == WM_TIMER) {
            ++timerTicks;
            handled = TRUE;
            return 0;
        }
        return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
    }

    // The builder asks the window for classes it cannot make otherwise. Matching "WindowMade"
    // without case, it returns a label marked "window", which shows that the window is asked
    // before the control factory.
    CControlUI* CreateControl(const CDuiString& className) override
    {
        if (EqualsNoCase(className, L"WindowMade")) {
            auto* label = new CLabelUI;
            label->SetUserData(L"window");
            return label;
        }
        // nullptr lets the builder go on to its next source for this class.
        return nullptr;
    }

    // Records each handle the library finishes with before the base class runs. Tests compare this
    // list to check that destruction happens exactly once per window.
    void OnFinalMessage(HWND hwnd) override
    {
        finalHandles.push_back(hwnd);
        WindowImplBase::OnFinalMessage(hwnd);
    }

    // A name lookup in this window's paint manager, which matches names without case, as the first
    // test shows.
    CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

    struct Custom {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> seen;
    std::vector<Custom> custom;
    std::vector<HWND> finalHandles;
    std::function<void(TNotifyUI&)> onNotify;
    // Reset to zero by LetTimersRun before each measurement.
    int timerTicks = 0; // the window's own timers (not its controls')

private:
    std::wstring skin_;
};

// The shared skin. Three options form the group "kind" with opt_b selected; opt_free and opt_on
// stand alone, opt_on selected. One row belongs to virtual window "popup", and closebtn closes the
// window. The list has three 30-pixel rows.
const char* const kMainSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="320,240" caption="0,0,0,30" bkcolor="#FF171717">
  <Font id="0" name="微软雅黑" size="14" default="true"/>
  <Default name="Button" value="textcolor=&quot;#FFFFFFFF&quot; bkcolor=&quot;#FF323232&quot;"/>
  <VerticalLayout name="root">
    <HorizontalLayout name="Row" height="30">
      <Option name="opt_a" group="kind" text="A"/>
      <Option name="opt_free" text="free"/>
      <Option name="opt_b" group="kind" selected="true" text="B"/>
      <Option name="opt_c" group="kind" text="C"/>
      <Option name="opt_on" selected="true" text="on"/>
    </HorizontalLayout>
    <HorizontalLayout height="30" virtualwnd="popup">
      <Button name="vw_btn" text="in popup"/>
    </HorizontalLayout>
    <Button name="plain_btn" height="30" text="按钮"/>
    <Button name="closebtn" height="20" text="×"/>
    <Edit name="edit" height="30" text="初始"/>
    <List name="list" height="90" itemheight="30">
      <ListLabelElement name="row0" text="第一行"/>
      <ListLabelElement name="row1" text="第二行"/>
      <ListLabelElement name="row2" text="第三行"/>
    </List>
  </VerticalLayout>
</Window>)";

class DuiLibTest : public ::testing::Test {
protected:
    // Every DuiLibTest writes the main skin first. Tests that need another skin write it into the
    // same folder under a new name.
    void SetUp() override { skins.Write("main.xml", kMainSkin); }

    // A created, non-modal window of the main skin.
    HWND Make(TestWindow& window, DWORD style = UI_WNDSTYLE_DIALOG)
    {
        // Created at 0,0 with a size of 100 by 54. A skin that gives its own size replaces it, as
        // SkinSizeReplacesTheCreateSize shows. The result is the window's handle, or nullptr when
        // the skin cannot be built.
        return window.Create(nullptr, L"test", style, 0, 0, 0, 100, 54);
    }

    SkinFolder skins;
};

TEST_F(DuiLibTest, FindsControlsByNameWithoutCaseAndGroupsInDocumentOrder)
{
    TestWindow window(L"main.xml");
    ASSERT_NE(Make(window), nullptr);
    CPaintManagerUI& pm = window.GetPaintManager();

    // Lowercase "row" finds the control declared as "Row", and GetName still returns the declared
    // spelling.
    CControlUI* row = pm.FindControl(L"row");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetName(), L"Row");
    EXPECT_EQ(pm.FindControl(L"PLAIN_BTN"), window.Find(L"plain_btn"));
    EXPECT_EQ(pm.FindControl(L"missing"), nullptr);
    EXPECT_EQ(pm.FindSubControlByName(row, L"opt_b"), window.Find(L"opt_b"));
    // FindSubControlByName searches only beneath the given control; plain_btn lies outside Row, so
    // it is not found.
    EXPECT_EQ(pm.FindSubControlByName(row, L"plain_btn"), nullptr);

    // The group lists its members in skin order, A, B, C. The ungrouped opt_free between them is
    // left out.
    const std::vector<CControlUI*> group = pm.GetOptionGroup(L"kind");
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[0]->GetName(), L"opt_a");
    EXPECT_EQ(group[1]->GetName(), L"opt_b");
    EXPECT_EQ(group[2]->GetName(), L"opt_c");
    EXPECT_TRUE(pm.GetOptionGroup(L"none").empty());
    EXPECT_EQ(std::wstring(window.Find(L"plain_btn")->GetClass()), L"ButtonUI");
}

TEST_F(DuiLibTest, OptionReportsClickInItsOldStateThenEachStateChange)
{
    struct Case {
        const wchar_t* clicked;
        std::vector<Seen> expected;
        bool selectedAfter;
    };
    // Each case clicks one option in a fresh window, so every case starts from the skin's states,
    // with opt_b and opt_on selected. The click is reported with the state before toggling, and
    // each change after it.
    const std::vector<Case> cases = {
        // ungrouped, unselected: toggles on
        {L"opt_free", {{L"click", L"opt_free", L"", false}, {L"selectchanged", L"opt_free", L"", true}}, true},
        // ungrouped, selected: toggles off
        {L"opt_on", {{L"click", L"opt_on", L"", true}, {L"selectchanged", L"opt_on", L"", false}}, false},
        // grouped, unselected: its selected mate goes first, then itself
        {L"opt_a",
         {{L"click", L"opt_a", L"", false},
          {L"selectchanged", L"opt_b", L"", false},
          {L"selectchanged", L"opt_a", L"", true}},
         true},
        // grouped, selected: stays selected, nothing changes
        {L"opt_b", {{L"click", L"opt_b", L"", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.clicked).toStdString());
        TestWindow window(L"main.xml");
        ASSERT_NE(Make(window), nullptr);
        // Click is a driver helper that synthesises a press and release on the control.
        duitest::Click(window.Find(c.clicked));
        EXPECT_EQ(window.seen, c.expected);
        EXPECT_EQ(static_cast<COptionUI*>(window.Find(c.clicked))->IsSelected(), c.selectedAfter);
    }
}

TEST_F(DuiLibTest, ListClickSelectsBeforeItemClickAndCodeSelectionIsSilent)
{
    TestWindow window(L"main.xml");
    ASSERT_NE(Make(window), nullptr);
    auto* list = static_cast<CListUI*>(window.Find(L"list"));

    // Clicking row1 first changes the list's selection, reported by the list as itemselect, and
    // only then reports itemclick from the row itself.
    duitest::Click(window.Find(L"row1"));
    ASSERT_EQ(window.seen.size(), 2u);
    EXPECT_EQ(window.seen[0].type, L"itemselect");
    EXPECT_EQ(window.seen[0].sender, L"list");
    EXPECT_EQ(window.seen[1].type, L"itemclick");
    EXPECT_EQ(window.seen[1].sender, L"row1");
    // The selection is read inside Notify, so 1 here shows the list had already selected row1 when
    // the itemclick was delivered.
    EXPECT_EQ(window.seen[1].listSel, 1); // already selected when the click is reported

    window.seen.clear();
    duitest::Click(window.Find(L"row1")); // same row: nothing new is selected
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0].type, L"itemclick");

    window.seen.clear();
    // Selection made in code returns true and changes the current index, but delivers no
    // notification.
    EXPECT_TRUE(list->SelectItem(2));
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_TRUE(window.seen.empty());
}

TEST_F(DuiLibTest, ComboSelectionByCodeIsSilentAndByTheUserReportsItemSelect)
{
    skins.Write("combo.xml", R"(<Window size="200,60"><VerticalLayout>
        <Combo name="combo" height="26">
          <ListLabelElement text="宋体"/><ListLabelElement text="微软雅黑"/>
        </Combo></VerticalLayout></Window>)");
    TestWindow window(L"combo.xml");
    ASSERT_NE(Make(window), nullptr);
    auto* combo = static_cast<CComboUI*>(window.Find(L"combo"));
    ASSERT_EQ(combo->GetCount(), 2);

    // Selecting the second entry in code updates the displayed text without notifying.
    EXPECT_TRUE(combo->SelectItem(1));
    EXPECT_EQ(combo->GetText(), L"微软雅黑");
    EXPECT_TRUE(window.seen.empty());

    // A click on the enabled combo opens its drop-down, a Qt menu whose actions mirror the items
    // in order. Triggering action 0 selects the first item and reports a single itemselect from
    // the combo.
    duitest::Click(combo);
    ASSERT_NE(combo->GetDropDown(), nullptr);
    combo->GetDropDown()->actions().at(0)->trigger();
    EXPECT_EQ(combo->GetText(), L"宋体");
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0].type, L"itemselect");
    EXPECT_EQ(window.seen[0].sender, L"combo");

    // Disabled: no drop-down.
    combo->SetEnabled(false);
    // Posted deferred deletions are delivered so that the drop-down from the click above is gone
    // before the disabled state is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(combo->GetDropDown(), nullptr);
    duitest::Click(combo);
    EXPECT_EQ(combo->GetDropDown(), nullptr);
}

TEST_F(DuiLibTest, CloseInsideNotifyKeepsTheSenderUsableAndEndsTheModalRun)
{
    TestWindow window(L"main.xml");
    ASSERT_NE(Make(window), nullptr);
    const HWND hwnd = window.GetHWND();
    std::wstring textAfterClose;
    // The handler runs inside the click's notification. It closes the window and then touches the
    // sender, which must still exist until the event has been fully handled.
    window.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"click")
            return;
        window.Close(1);
        // ShowModal returns 1 below, so the second Close has no effect on the result.
        window.Close(2); // a second close changes nothing
        msg.pSender->SetText(L"closed");
        textAfterClose = msg.pSender->GetText();
    };
    duitest::ModalScript script;
    // The scripted step runs inside the modal run started by ShowModal and clicks plain_btn, whose
    // notification triggers the closes above.
    script.Then([](WindowImplBase& w) { duitest::ClickNamed(w, L"plain_btn"); });

    EXPECT_EQ(window.ShowModal(), 1u);
    EXPECT_EQ(textAfterClose, L"closed");
    EXPECT_EQ(window.GetHWND(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    // OnFinalMessage ran exactly once, for the window's own handle.
    EXPECT_EQ(window.finalHandles, std::vector<HWND>{hwnd});
}

TEST_F(DuiLibTest, WindowManagerCloseOrEscapeEndsAModalRunWithCancel)
{
    // Four ways the user can dismiss the window. Each must end the modal run with IDCANCEL and
    // destroy the window.
    const std::vector<std::function<void(WindowImplBase&)>> endings = {
        [](WindowImplBase& w) { w.GetWidget()->close(); },
        [](WindowImplBase& w) { duitest::PressKey(w.GetWidget(), Qt::Key_Escape); },
        [](WindowImplBase& w) { duitest::ClickNamed(w, L"closebtn"); },
        // Escape typed into an editor reaches the window too.
        [](WindowImplBase& w) {
            auto* edit = static_cast<CEditUI*>(w.GetPaintManager().FindControl(L"edit"));
            edit->SetFocus();
            // Escape is sent to the Qt editor widget rather than the window, so this ending checks
            // that the key travels up from the editor.
            duitest::PressKey(edit->GetEditor(), Qt::Key_Escape);
        },
    };
    skins.Write("closable.xml", R"(<Window size="200,100"><VerticalLayout>
        <Button name="closebtn" height="20"/><Edit name="edit" height="30"/></VerticalLayout></Window>)");
    // Each ending gets a fresh window; SCOPED_TRACE labels failures with the ending's index.
    for (size_t i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(i);
        TestWindow window(L"closable.xml");
        ASSERT_NE(Make(window), nullptr);
        duitest::ModalScript script;
        script.Then(endings[i]);
        EXPECT_EQ(window.ShowModal(), static_cast<UINT>(IDCANCEL));
        EXPECT_EQ(window.GetHWND(), nullptr);
    }
}

// A non-modal window that the user closes is only hidden. Its handle stays valid, it is never
// finally destroyed, and it can be shown again.
TEST_F(DuiLibTest, NonModalWindowIsOnlyHiddenByACloseOfTheUser)
{
    const std::vector<std::function<void(WindowImplBase&)>> closes = {
        [](WindowImplBase& w) { w.GetWidget()->close(); },
        [](WindowImplBase& w) { duitest::PressKey(w.GetWidget(), Qt::Key_Escape); },
        [](WindowImplBase& w) { duitest::ClickNamed(w, L"closebtn"); },
    };
    TestWindow window(L"main.xml");
    const HWND hwnd = Make(window);
    ASSERT_NE(hwnd, nullptr);
    for (size_t i = 0; i < closes.size(); ++i) {
        SCOPED_TRACE(i);
        // Each close is tried on the same window after showing it again, which shows the hidden
        // window is fully reusable.
        window.ShowWindow(true);
        EXPECT_TRUE(window.GetWidget()->isVisible());
        closes[i](window);
        // Closes may be delivered through the event loop, so pending events are processed before
        // the window's state is checked.
        QApplication::processEvents();
        ASSERT_NE(window.GetWidget(), nullptr);
        EXPECT_FALSE(window.GetWidget()->isVisible());
        EXPECT_EQ(window.GetHWND(), hwnd);
        EXPECT_TRUE(IsWindow(hwnd));
    }
    // Creating again reuses the window.
    EXPECT_EQ(Make(window), hwnd);
    window.ShowWindow(true);
    EXPECT_TRUE(window.GetWidget()->isVisible());
    EXPECT_TRUE(window.finalHandles.empty());
}

TEST_F(DuiLibTest, VirtualWindowNotificationsGoToTheirPump)
{
    // A notification pump keyed by message type. The map entry sends "CLICK" messages to OnClick;
    // the type appears to be matched without case, since the library delivers "click".
    struct Pump : CNotifyPump {
        std::vector<std::wstring> clicks;
        void OnClick(TNotifyUI& msg) { clicks.push_back(msg.pSender->GetName()); }
        const MessageMap& GetMessageMap() const override
        {
            static const MessageMap map = {{L"CLICK", L"", MakeHandler<Pump, &Pump::OnClick>()}};
            return map;
        }
    } pump;
    TestWindow window(L"main.xml");
    ASSERT_NE(Make(window), nullptr);
    // Registered as "Popup" while the skin says virtualwnd="popup". The test shows these match,
    // and AddVirtualWnd returns true for the new name.
    EXPECT_TRUE(window.AddVirtualWnd(L"Popup", &pump));

    duitest::Click(window.Find(L"vw_btn"));
    duitest::Click(window.Find(L"plain_btn"));
    // Only vw_btn, which lies inside the popup row, reaches the pump. plain_btn's click goes to
    // the window alone.
    EXPECT_EQ(pump.clicks, std::vector<std::wstring>{L"vw_btn"});
    ASSERT_EQ(window.seen.size(), 2u);
    // The window's Notify still sees both clicks, each tagged with the virtual window of the row
    // it came from, or empty.
    EXPECT_EQ(window.seen[0].virtualWnd, L"popup");
    EXPECT_EQ(window.seen[1].virtualWnd, L"");
}

// Factory function for the control factory. The user data "factory" tells a label made here from
// those made by the callback or the window.
CControlUI* MakeFactoryGadget()
{
    auto* label = new CLabelUI;
    label->SetUserData(L"factory");
    return label;
}

TEST_F(DuiLibTest, BuilderAsksCallbackThenWindowThenFactory)
{
    // The factory is process-wide, so entries registered here outlive the window. Both are reset
    // with nullptr at the end of the test.
    CControlFactory::GetInstance()->RegistControl(L"FactoryMade", &MakeFactoryGadget);
    CControlFactory::GetInstance()->RegistControl(L"WindowMade", &MakeFactoryGadget);
    skins.Write("item.xml", R"(<ListContainerElement name="item">
        <FactoryMade name="f"/><WindowMade name="w"/><CallbackMade name="c"/><Unknown name="u"/>
      </ListContainerElement>)");
    TestWindow window(L"main.xml");
    ASSERT_NE(Make(window), nullptr);

    // This callback makes both CallbackMade and FactoryMade, so f shows whether the callback takes
    // precedence over the factory.
    struct Callback : IDialogBuilderCallback {
        CControlUI* CreateControl(const CDuiString& className) override
        {
            if (!EqualsNoCase(className, L"callbackmade") && !EqualsNoCase(className, L"factorymade"))
                return nullptr;
            auto* label = new CLabelUI;
            label->SetUserData(L"callback");
            return label;
        }
    } callback;

    CPaintManagerUI& pm = window.GetPaintManager();
    CDialogBuilder builder;
    // The builder is asked to make item.xml with this window's paint manager. f comes from the
    // callback despite the factory entry, and w from the window despite the factory entry. c comes
    // from the callback, and the unknown u is dropped from the tree.
    CControlUI* item = builder.Create(L"item.xml", L"", &callback, &pm);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(pm.FindSubControlByName(item, L"f")->GetUserData(), L"callback");
    EXPECT_EQ(pm.FindSubControlByName(item, L"w")->GetUserData(), L"window");
    EXPECT_EQ(pm.FindSubControlByName(item, L"c")->GetUserData(), L"callback");
    EXPECT_EQ(pm.FindSubControlByName(item, L"u"), nullptr);
    // The built item is added to the window's list.
    ASSERT_TRUE(static_cast<CListUI*>(window.Find(L"list"))->Add(item));

    CDialogBuilder plain;
    // Without a callback, FactoryMade falls through to the factory's label. This tree is never
    // added to any container, so it is deleted here.
    CControlUI* second = plain.Create(L"item.xml", L"", nullptr, &pm);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pm.FindSubControlByName(second, L"f")->GetUserData(), L"factory");
    delete second;

    CDialogBuilder failing;
    // Returns nullptr in three cases: a missing file, XML that is not well formed, and a name that
    // resolves outside the resource folder.
    EXPECT_EQ(failing.Create(L"absent.xml", L"", nullptr, &pm), nullptr);
    skins.Write("broken.xml", "<Window><VerticalLayout>");
    EXPECT_EQ(failing.Create(L"broken.xml", L"", nullptr, &pm), nullptr);
    EXPECT_EQ(failing.Create(L"../main.xml", L"", nullptr, &pm), nullptr);
    CControlFactory::GetInstance()->RegistControl(L"FactoryMade", nullptr);
    CControlFactory::GetInstance()->RegistControl(L"WindowMade", nullptr);
}

TEST_F(DuiLibTest, SkinSizeReplacesTheCreateSizeAndMissingSkinMakesNoWindow)
{
    TestWindow window(L"main.xml");
    // The create size of 100 by 54 at 600,400 is replaced by the skin's 320 by 240, and the root
    // layout fills the whole client area.
    ASSERT_NE(window.Create(nullptr, L"x", UI_WNDSTYLE_DIALOG, 0, 600, 400, 100, 54), nullptr);
    EXPECT_EQ(window.GetWidget()->size(), QSize(320, 240));
    EXPECT_EQ(window.Find(L"root")->GetPos(), MakeRect(0, 0, 320, 240));

    TestWindow missing(L"absent.xml");
    // A skin that cannot be read yields no window and no handle. ShowModal on such a window
    // returns IDCANCEL at once rather than running a loop.
    EXPECT_EQ(missing.Create(nullptr, L"x", UI_WNDSTYLE_DIALOG, 0, 0, 0, 100, 54), nullptr);
    EXPECT_EQ(missing.GetHWND(), nullptr);
    EXPECT_EQ(missing.ShowModal(), static_cast<UINT>(IDCANCEL));
}

TEST_F(DuiLibTest, ChildWindowLivesInsideItsParent)
{
    TestWindow parent(L"main.xml");
    ASSERT_NE(Make(parent), nullptr);
    TestWindow child(L"main.xml");
    // With a parent handle and the child style, the widget is placed inside the parent's widget
    // instead of becoming a top-level window. MoveWindow then sets its geometry in the parent's
    // coordinates.
    ASSERT_NE(child.Create(parent.GetHWND(), nullptr, UI_WNDSTYLE_CHILD, 0, 5, 6, 100, 54), nullptr);
    EXPECT_EQ(child.GetWidget()->parentWidget(), parent.GetWidget());
    EXPECT_FALSE(child.GetWidget()->isWindow());
    child.MoveWindow(10, 20, 200, 50);
    EXPECT_EQ(child.GetWidget()->geometry(), QRect(10, 20, 200, 50));

    // The parent's window takes the child's with it.
    const HWND childHandle = child.GetHWND();
    // Closing a non-modal window finishes later in the event loop, so WaitFor polls until the
    // parent's handle is cleared. The child is destroyed with it and receives its own final
    // message once.
    parent.Close(1);
    ASSERT_TRUE(duitest::WaitFor([&] { return parent.GetHWND() == nullptr; }));
    EXPECT_EQ(child.GetHWND(), nullptr);
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_EQ(child.finalHandles, std::vector<HWND>{childHandle});
}

TEST_F(DuiLibTest, OwnedPopupIsAWindowOfItsOwnThatGoesWithItsOwner)
{
    TestWindow owner(L"main.xml");
    ASSERT_NE(Make(owner), nullptr);
    owner.ShowWindow(true);
    TestWindow popup(L"main.xml");
    // An owned popup is a top-level window whose parent widget is the owner. It is created
    // zero-sized at 0,0.
    ASSERT_NE(popup.Create(owner.GetHWND(), nullptr, UI_WNDSTYLE_OWNED_POPUP, 0, 0, 0, 0, 0), nullptr);
    QWidget* widget = popup.GetWidget();
    EXPECT_TRUE(widget->isWindow());
    EXPECT_EQ(widget->parentWidget(), owner.GetWidget());
    // Created zero-sized: the skin's size does not replace it and, although its style is
    // visible, nothing shows until it has an area; showing or hiding it meanwhile is kept.
    EXPECT_EQ(widget->size(), QSize(0, 0));
    // IsShown reports the requested visibility, which follows the style, while isVisible stays
    // false because a zero-sized widget is held back.
    EXPECT_TRUE(popup.IsShown());
    EXPECT_FALSE(widget->isVisible());
    popup.ShowWindow(true);
    EXPECT_FALSE(widget->isVisible());
    // The requested hidden state is kept for when the popup later gets an area.
    popup.ShowWindow(false);

    // Placed next to a control of the owner, in screen coordinates.
    POINT corner;
    corner.x = owner.Find(L"plain_btn")->GetPos().left;
    corner.y = owner.Find(L"plain_btn")->GetPos().top;
    // ClientToScreen maps a point in the owner's client area to screen coordinates, the same as
    // Qt's mapToGlobal on the owner's widget. For example, plain_btn's top-left corner lands at
    // its global position.
    const POINT screen = owner.ClientToScreen(corner);
    EXPECT_EQ(QPoint(screen.x, screen.y), owner.GetWidget()->mapToGlobal(QPoint(corner.x, corner.y)));
    popup.MoveWindow(screen.x - 50, screen.y - 30, 100, 30);
    EXPECT_FALSE(widget->isVisible()) << "hidden before it was given its size";
    // The popup is placed 50 pixels left of and 30 pixels above the button's corner. Only the
    // explicit show makes it visible, at exactly the geometry given.
    popup.ShowWindow(true, true);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->geometry(), QRect(screen.x - 50, screen.y - 30, 100, 30));

    // Shown while zero-sized, it appears as soon as it is given an area.
    popup.MoveWindow(0, 0, 0, 0);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_TRUE(popup.IsShown());
    popup.ResizeClient(80, 20);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->size(), QSize(80, 20));

    // A window created with a size takes the skin's.
    TestWindow sized(L"main.xml");
    // Given a non-zero create size of 10 by 10, the popup takes the skin's 320 by 240 and shows at
    // once.
    ASSERT_NE(sized.Create(owner.GetHWND(), nullptr, UI_WNDSTYLE_OWNED_POPUP, 0, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(sized.GetWidget()->size(), QSize(320, 240));
    EXPECT_TRUE(sized.GetWidget()->isVisible());

    const HWND popupHandle = popup.GetHWND();
    // Closing the owner destroys the popup too and clears its handle.
    owner.Close(1);
    ASSERT_TRUE(duitest::WaitFor([&] { return owner.GetHWND() == nullptr; }));
    EXPECT_EQ(popup.GetHWND(), nullptr);
    EXPECT_FALSE(IsWindow(popupHandle));
}

TEST_F(DuiLibTest, PostedMessagesReachHandleCustomMessage)
{
    TestWindow window(L"main.xml");
    const HWND hwnd = Make(window);
    ASSERT_NE(hwnd, nullptr);
    // The free PostMessage and the window's own PostMessage both queue their message. Both numbers
    // are at or above WM_USER, so HandleCustomMessage records them, and they arrive in the order
    // posted.
    EXPECT_TRUE(PostMessage(hwnd, 4036, 0, 0));
    EXPECT_TRUE(window.PostMessage(4037, 7, 9));
    ASSERT_TRUE(duitest::WaitFor([&] { return window.custom.size() == 2; }));
    EXPECT_EQ(window.custom[0].msg, 4036u);
    EXPECT_EQ(window.custom[1].msg, 4037u);
    EXPECT_EQ(window.custom[1].wParam, 7u);
    EXPECT_EQ(window.custom[1].lParam, 9);

    // A posted WM_CLOSE closes the window with its wParam.
    EXPECT_TRUE(PostMessage(hwnd, WM_CLOSE, 5, 0));
    ASSERT_TRUE(duitest::WaitFor([&] { return window.GetHWND() == nullptr; }));
    EXPECT_FALSE(PostMessage(hwnd, 4036, 0, 0));
}

TEST_F(DuiLibTest, EditsAreRealEditorsThatTakeInputMethodText)
{
    TestWindow window(L"main.xml");
    ASSERT_NE(Make(window), nullptr);
    window.ShowWindow(true);
    auto* edit = static_cast<CEditUI*>(window.Find(L"edit"));
    // Each Edit is backed by a real QLineEdit that starts with the skin's text and shows when the
    // window does.
    auto* editor = qobject_cast<QLineEdit*>(edit->GetEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("初始"));
    EXPECT_TRUE(editor->isVisible());

    edit->SetText(L"");
    edit->SetFocus();
    // TypeText delivers the text as input-method input into the focused editor. The control's
    // GetText then reports what was committed.
    duitest::TypeText(edit, QStringLiteral("直播码"));
    EXPECT_EQ(edit->GetText(), L"直播码");

    // An edit on a hidden part of the window hides its editor.
    edit->SetVisible(false);
    // Hiding the control takes effect on the editor only after a layout pass.
    window.GetPaintManager().UpdateLayout();
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(DuiLibTest, TabLayoutShowsOnePageAndRemovedItemsSurviveTheirHandler)
{
    skins.Write("tabs.xml", R"(<Window size="200,100"><VerticalLayout>
        <TabLayout name="tab" height="40" selectedid="1">
          <Label name="page0" text="0"/><Button name="page1" text="1"/>
        </TabLayout>
        <List name="list" height="60"><ListLabelElement name="gone" text="x"/></List>
      </VerticalLayout></Window>)");
    TestWindow window(L"tabs.xml");
    ASSERT_NE(Make(window), nullptr);
    auto* tab = static_cast<CTabLayoutUI*>(window.Find(L"tab"));
    // selectedid="1" picks the second page, so page0 starts hidden. SelectItem(0) swaps which page
    // is visible, and SelectItem(2) is out of range for two pages, returning false.
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(window.Find(L"page0")->IsVisible());
    EXPECT_TRUE(tab->SelectItem(0));
    EXPECT_TRUE(window.Find(L"page0")->IsVisible());
    EXPECT_FALSE(window.Find(L"page1")->IsVisible());
    EXPECT_FALSE(tab->SelectItem(2));

    // Removing the shown page by index shows the page that takes its place.
    EXPECT_TRUE(tab->RemoveAt(0));
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_EQ(tab->GetItemAt(0), window.Find(L"page1"));
    EXPECT_TRUE(window.Find(L"page1")->IsVisible());

    auto* list = static_cast<CListUI*>(window.Find(L"list"));
    std::wstring senderName;
    // The handler removes its own sender from the list during itemclick and then reads the
    // sender's name, which still succeeds because deletion waits until the event is over.
    window.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"itemclick")
            return;
        list->Remove(msg.pSender);
        senderName = msg.pSender->GetName(); // still alive until the event is over
    };
    duitest::Click(window.Find(L"gone"));
    EXPECT_EQ(senderName, L"gone");
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(window.Find(L"gone"), nullptr);
    // Processes the deferred deletion of the removed row before the window is destroyed.
    QApplication::processEvents();
}

// An 8 by 8 image of one colour. Saved as the bkimage file, it is stretched over the control, so
// any pixel inside the control shows the colour.
QImage Solid(QColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST_F(DuiLibTest, ChangedImageFilesAreNeverServedFromTheCache)
{
    skins.Write("image.xml", R"(<Window size="40,40"><VerticalLayout>
        <Control name="pic" bkimage="pic.png"/></VerticalLayout></Window>)");
    ASSERT_TRUE(Solid(Qt::red).save(QString::fromStdString(skins.File("pic.png"))));
    TestWindow window(L"image.xml");
    ASSERT_NE(Make(window), nullptr);
    // The grab renders the window, so pixel 20,20, inside the 40 by 40 control, shows the image as
    // it was drawn.
    EXPECT_EQ(window.GetWidget()->grab().toImage().pixelColor(20, 20), QColor(Qt::red));

    // Rewritten in place with a picture of the same size, at once.
    ASSERT_TRUE(Solid(Qt::blue).save(QString::fromStdString(skins.File("pic.png"))));
    EXPECT_EQ(window.GetWidget()->grab().toImage().pixelColor(20, 20), QColor(Qt::blue));
}

TEST(DuiLibParse, AttributeValues)
{
    // A six-digit colour gets full alpha, FF. A 0x prefix and leading spaces are accepted, and
    // text that does not parse gives 0.
    EXPECT_EQ(ArgbValue(ParseColor(L"#FF1E90FF")), 0xFF1E90FFu);
    EXPECT_EQ(ArgbValue(ParseColor(L"#1E90FF")), 0xFF1E90FFu);
    EXPECT_EQ(ArgbValue(ParseColor(L"  0x80102030")), 0x80102030u);
    EXPECT_EQ(ArgbValue(ParseColor(L"nonsense")), 0u);
    // Missing rectangle fields default to zero, so "5, 6" gives a rectangle with right and bottom
    // 0. Spaces after commas are allowed.
    EXPECT_EQ(ParseRect(L"1,2,3,4"), MakeRect(1, 2, 3, 4));
    EXPECT_EQ(ParseRect(L"5, 6"), MakeRect(5, 6, 0, 0));
    EXPECT_EQ(ParseSize(L"320,200").cx, 320);
    EXPECT_EQ(ParseSize(L"320,200").cy, 200);
    // Only the word true, in any case, is true; "1" is not.
    EXPECT_TRUE(ParseBool(L"TRUE"));
    EXPECT_FALSE(ParseBool(L"1"));
    // Image specs are either key='value' pairs or a bare file name taken as the file. Giving a
    // source sets hasSource along with the rectangle.
    const ImageSpec spec = ParseImageSpec(L"file='a.png' source='0,0,10,5' corner='2,2,2,2'");
    EXPECT_EQ(spec.file, L"a.png");
    EXPECT_TRUE(spec.hasSource);
    EXPECT_EQ(spec.source, MakeRect(0, 0, 10, 5));
    EXPECT_EQ(ParseImageSpec(L"plain.png").file, L"plain.png");
}

TEST(DuiLibResources, SkinFolderIsBesideTheExecutableUnlessOverridden)
{
    // With the path cleared, resources default to a skin/ folder under the executable's folder,
    // whose path ends in a slash.
    CPaintManagerUI::SetResourcePath(L"");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), CPaintManagerUI::GetInstancePath() + L"skin/");
    EXPECT_EQ(CPaintManagerUI::GetInstancePath().back(), L'/');
    CPaintManagerUI::SetResourcePath(L"/tmp/skins");
    // Names resolve by appending to the folder. A ".." that stays inside the folder is kept as
    // written.
    EXPECT_EQ(CPaintManagerUI::ResolveResource(L"a.xml"), "/tmp/skins/a.xml");
    EXPECT_EQ(CPaintManagerUI::ResolveResource(L"img/b.png"), "/tmp/skins/img/b.png");
    EXPECT_EQ(CPaintManagerUI::ResolveResource(L"img/../b.png"), "/tmp/skins/img/../b.png");
    // A name that climbs above the folder resolves to an empty string, whether written with
    // forward slashes or backslashes. An absolute path is returned unchanged.
    EXPECT_EQ(CPaintManagerUI::ResolveResource(L"../etc/passwd"), "");
    EXPECT_EQ(CPaintManagerUI::ResolveResource(L"img\\..\\..\\x"), "");
    EXPECT_EQ(CPaintManagerUI::ResolveResource(L"/abs/file.png"), "/abs/file.png");
    CPaintManagerUI::SetResourcePath(L"");
}

// ---- scrolling, clipping, late attributes, tool tips, hostile skins ----

QColor PixelAt(WindowImplBase& window, int x, int y) { return window.GetWidget()->grab().toImage().pixelColor(x, y); }

// Builds a vertical wheel event at a point of the window, 120 units per notch, with negative
// notches scrolling down. It is sent straight to the window's widget, bypassing the platform.
void Wheel(WindowImplBase& window, QPoint at, int notches)
{
    QWheelEvent wheel(QPointF(at), QPointF(window.GetWidget()->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.GetWidget(), &wheel);
}

// Sends a synthetic mouse event at a point of the window. Press and release use the left button,
// and a move uses none. The left button counts as held for press and move but not after release,
// so a move between press and release drags.
void MouseAt(WindowImplBase& window, QEvent::Type type, QPoint at)
{
    QWidget* widget = window.GetWidget();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Ten rows of 20 pixels in a list 100 pixels high: a range of 100, a thumb half the track.
const char* const kScrollSkin = R"(<Window size="200,140" bkcolor="#FF171717"><VerticalLayout>
    <Label name="above" height="20" bkcolor="#FFFF0000"/>
    <List name="list" height="100" itemheight="20" vscrollbar="true" itembkcolor="#FF00FF00">
      <ListLabelElement name="r0"/><ListLabelElement name="r1"/><ListLabelElement name="r2"/>
      <ListLabelElement name="r3"/><ListLabelElement name="r4"/><ListLabelElement name="r5"/>
      <ListLabelElement name="r6"/><ListLabelElement name="r7"/><ListLabelElement name="r8"/>
      <ListLabelElement name="r9"/>
    </List>
    <Label name="below" bkcolor="#FF0000FF"/>
  </VerticalLayout></Window>)";

// The list starts at y 20 and is 100 high with a range of 100, so its thumb of 50 pixels travels
// over the other 50. Each step acts, lays out, and checks the position, the first row's offset,
// the thumb rectangle and its pixels.
TEST_F(DuiLibTest, ScrollBarThumbFollowsWheelDragPageClicksAndKeys)
{
    skins.Write("scroll.xml", kScrollSkin);
    TestWindow window(L"scroll.xml");
    ASSERT_NE(Make(window), nullptr);
    auto* list = static_cast<CListUI*>(window.Find(L"list"));
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    window.GetPaintManager().UpdateLayout();
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_EQ(list->GetScrollRange().cy, 100);
    // The bar takes the rightmost 8 pixels of the 200-pixel window, across the list's 100 pixels
    // from y 20.
    EXPECT_EQ(bar->GetPos(), MakeRect(192, 20, 200, 120));
    EXPECT_EQ(window.Find(L"r0")->GetPos().right, 192) << "the rows leave the bar its room";

    // The default colours of the thumb and of the track as painted.
    const QColor thumb(0x4A, 0x4A, 0x4A), track(0x26, 0x26, 0x26);
    struct Step {
        const char* what;
        std::function<void()> act;
        int pos;
    };
    const Step steps[] = {
        {"shown", [] {}, 0},
        {"wheel down one notch", [&] { Wheel(window, QPoint(100, 60), -1); }, 30},
        {"thumb dragged 10 pixels down",
         [&] {
             // The thumb is grabbed at its middle. Dragging 10 pixels moves it a fifth of its
             // 50-pixel travel, so the position goes from 30 to 30 + 100 * 10 / 50 = 50.
             const RECT t = bar->GetThumbRect();
             const QPoint grip(196, (t.top + t.bottom) / 2);
             MouseAt(window, QEvent::MouseButtonPress, grip);
             MouseAt(window, QEvent::MouseMove, grip + QPoint(0, 10));
             MouseAt(window, QEvent::MouseButtonRelease, grip + QPoint(0, 10));
             MouseAt(window, QEvent::MouseMove, QPoint(100, 130)); // off the bar: no hot thumb
         },
         50},
        {"track clicked below the thumb pages down",
         [&] {
             MouseAt(window, QEvent::MouseButtonPress, QPoint(196, 110));
             MouseAt(window, QEvent::MouseButtonRelease, QPoint(196, 110));
         },
         100},
        {"track clicked above the thumb pages up",
         [&] {
             MouseAt(window, QEvent::MouseButtonPress, QPoint(196, 22));
             MouseAt(window, QEvent::MouseButtonRelease, QPoint(196, 22));
         },
         0},
        {"End key over the list",
         [&] {
             // Keys scroll the list that the pointer is over, so the pointer is first moved onto
             // the list.
             MouseAt(window, QEvent::MouseMove, QPoint(100, 60));
             duitest::PressKey(window.GetWidget(), Qt::Key_End);
         },
         100},
        {"Page Up", [&] { duitest::PressKey(window.GetWidget(), Qt::Key_PageUp); }, 0},
        {"Down arrow", [&] { duitest::PressKey(window.GetWidget(), Qt::Key_Down); }, 30},
    };
    for (const Step& step : steps) {
        step.act();
        window.GetPaintManager().UpdateLayout();
        EXPECT_EQ(list->GetScrollPos().cy, step.pos) << step.what;
        EXPECT_EQ(window.Find(L"r0")->GetPos().top, 20 - step.pos) << step.what;
        // The thumb is half the track and moves over the other half with the position.
        const int top = 20 + 50 * step.pos / 100;
        EXPECT_EQ(bar->GetThumbRect(), MakeRect(192, top, 200, top + 50)) << step.what;
        EXPECT_EQ(PixelAt(window, 196, top + 25), thumb) << step.what;
        EXPECT_EQ(PixelAt(window, 196, step.pos < 50 ? top + 60 : top - 10), track) << step.what;
    }

    // A list whose rows fit shows no bar and gives the rows the whole width.
    for (int i = 9; i >= 5; --i)
        list->RemoveAt(i);
    // Lets the deferred deletions of the removed rows run before the layout pass.
    QApplication::processEvents();
    window.GetPaintManager().UpdateLayout();
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(list->GetScrollRange().cy, 0);
    EXPECT_EQ(window.Find(L"r0")->GetPos().right, 200);
}

// Five 60-pixel controls in a 200-pixel row give a range of 100 across and none down. The 6-pixel
// bar lies along the bottom, from y 54 to 60.
TEST_F(DuiLibTest, HorizontalLayoutScrollsSidewaysWithItsBarAtTheBottom)
{
    skins.Write("hscroll.xml", R"(<Window size="200,60"><VerticalLayout>
        <HorizontalLayout name="row" height="60" hscrollbar="true" hscrollbarstyle="height=&quot;6&quot;">
          <Control name="c0" width="60"/><Control width="60"/><Control width="60"/><Control width="60"/>
          <Control width="60"/></HorizontalLayout></VerticalLayout></Window>)");
    TestWindow window(L"hscroll.xml");
    ASSERT_NE(Make(window), nullptr);
    auto* row = static_cast<CHorizontalLayoutUI*>(window.Find(L"row"));
    window.GetPaintManager().UpdateLayout();
    CScrollBarUI* bar = row->GetHorizontalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetPos(), MakeRect(0, 54, 200, 60));
    EXPECT_EQ(row->GetScrollRange().cx, 100);
    EXPECT_EQ(row->GetScrollRange().cy, 0);
    // The wheel scrolls sideways here because the row has only a horizontal bar; one notch gives
    // 30.
    Wheel(window, QPoint(100, 20), -1);
    window.GetPaintManager().UpdateLayout();
    EXPECT_EQ(row->GetScrollPos().cx, 30);
    // The 67-pixel travel at position 30 of 100 puts the thumb's left at 20 and its right at 20 +
    // 133 = 153.
    EXPECT_EQ(window.Find(L"c0")->GetPos().left, -30);
    // A thumb of two thirds of the track (200 * 200 / 300), a third of the way over the rest.
    EXPECT_EQ(bar->GetThumbRect(), MakeRect(20, 54, 153, 60));
}

// Fifty rows of 20 pixels in a list 100 pixels high at y 20: a range of 900, pages of 100, and a
// thumb of the least length (16) that travels 84 pixels.
std::string LongListSkin()
{
    // The top label pushes the list down to y 20. The list's 50 rows make the range, and the
    // trailing label takes the rest of the window.
    std::string xml = R"(<Window size="200,140"><VerticalLayout><Label height="20"/>
        <List name="list" height="100" itemheight="20" vscrollbar="true">)";
    for (int i = 0; i < 50; ++i)
        xml += "<ListLabelElement/>";
    return xml + "</List><Label/></VerticalLayout></Window>";
}

// Fixture for timed paging. clock_, a separate window on the main skin, serves as a timer source
// so tests can wait for a known number of paging intervals to elapse.
class HeldPagingTest : public DuiLibTest {
protected:
    void SetUp() override
    {
        DuiLibTest::SetUp();
        skins.Write("long.xml", LongListSkin());
        // clock_ must exist before LetTimersRun sets timers on its handle.
        ASSERT_NE(Make(clock_), nullptr);
    }

    // Lets the event loop run until a window timer at the paging rate has ticked that often, so
    // that a held bar has had as many chances to page.
    void LetTimersRun(int ticks)
    {
        // The count is reset first so that ticks from an earlier call are not counted. Timer 7 is
        // killed afterwards so it does not keep ticking into the next case.
        clock_.timerTicks = 0;
        ASSERT_NE(SetTimer(clock_.GetHWND(), 7, CScrollBarUI::kPageRepeatRateMs), 0u);
        // With six ticks at the paging rate, a repeat that failed to stop would have moved the
        // position by then.
        EXPECT_TRUE(duitest::WaitFor([&] { return clock_.timerTicks >= ticks; }));
        KillTimer(clock_.GetHWND(), 7);
    }

    static int Pos(CListUI* list) { return list->GetScrollPos().cy; }

    TestWindow clock_{L"main.xml"};
};

TEST_F(HeldPagingTest, HeldTrackPressPagesUntilTheThumbReachesThePointerOrTheButtonIsUp)
{
    // Each case presses the track at y, waits until the held press has paged to until, optionally
    // interrupts, and then checks that paging has stopped.
    const struct {
        const char* what;
        int y;                                      // where the track is pressed
        int until;                                  // the position awaited while held
        std::function<void(TestWindow&)> interrupt; // what the user does then (null: nothing)
    } cases[] = {
        // The pointer (70) is past the thumb at 300 ([48, 64)); the thumb at 400 ([57, 73)) covers it.
        {"held at the middle of the track", 70, 400, nullptr},
        {"released after the first repeat", 118, 200,
         [](TestWindow& w) { MouseAt(w, QEvent::MouseButtonRelease, QPoint(196, 118)); }},
        {"pointer moved off the track", 118, 200,
         [](TestWindow& w) { MouseAt(w, QEvent::MouseMove, QPoint(100, 118)); }},
    };
    for (const auto& c : cases) {
        TestWindow window(L"long.xml");
        ASSERT_NE(Make(window), nullptr);
        auto* list = static_cast<CListUI*>(window.Find(L"list"));
        window.GetPaintManager().UpdateLayout();
        ASSERT_EQ(list->GetScrollRange().cy, 900);

        const QPoint press(196, c.y);
        MouseAt(window, QEvent::MouseButtonPress, press);
        // At position 0 the thumb spans 20 to 36, so both 70 and 118 are below it, and the press
        // pages once to 100 before any repeat.
        EXPECT_EQ(Pos(list), 100) << c.what << ": the press pages at once";
        ASSERT_TRUE(duitest::WaitFor([&] { return Pos(list) >= c.until; })) << c.what << " at " << Pos(list);
        if (c.interrupt)
            c.interrupt(window);
        const int stopped = Pos(list);
        LetTimersRun(6);
        // The position read just after the interruption or arrival must not change over six more
        // intervals. It must also stay below the end, 900.
        EXPECT_EQ(Pos(list), stopped) << c.what;
        EXPECT_LT(Pos(list), 900) << c.what;
        if (!c.interrupt) {
            EXPECT_EQ(Pos(list), c.until) << c.what;
            window.GetPaintManager().UpdateLayout();
            const RECT thumb = list->GetVerticalScrollBar()->GetThumbRect();
            // Without interruption the thumb has stopped over the point pressed.
            EXPECT_TRUE(PtInRect(thumb, POINT{press.x(), press.y()})) << c.what;
        }
        // Releases the button so that the window does not keep a held press when it is destroyed
        // at the end of the iteration.
        MouseAt(window, QEvent::MouseButtonRelease, press);
    }
}

TEST_F(HeldPagingTest, HeldPageDownKeyPagesWithEachRepeatedPress)
{
    TestWindow window(L"long.xml");
    ASSERT_NE(Make(window), nullptr);
    auto* list = static_cast<CListUI*>(window.Find(L"list"));
    // The pointer is placed over the list so the key goes to it.
    MouseAt(window, QEvent::MouseMove, QPoint(100, 60));
    // One initial press and two auto-repeated presses each page once by 100, giving 300. The
    // repeat flag does not suppress the paging.
    for (const bool repeated : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), repeated);
        QApplication::sendEvent(window.GetWidget(), &press);
    }
    EXPECT_EQ(Pos(list), 300);
}

// Run in the sanitizer tree too: a repeat that reached a deleted bar would be caught there.
TEST_F(HeldPagingTest, HeldPagingEndsWithItsListOrItsWindow)
{
    const struct {
        const char* what;
        std::function<void(std::unique_ptr<TestWindow>&)> end;
    } cases[] = {
        {"list removed",
         [](std::unique_ptr<TestWindow>& w) {
             CControlUI* list = w->Find(L"list");
             CScrollBarUI* bar = static_cast<CListUI*>(list)->GetVerticalScrollBar();
             ASSERT_TRUE(static_cast<CContainerUI*>(list->GetParent())->Remove(list));
             // The timer is reported as already gone right after Remove, before any event runs. So
             // no pending repeat can reach the bar once its list is out of the tree.
             EXPECT_FALSE(w->GetPaintManager().KillTimer(bar, CScrollBarUI::kPageTimer)) << "stopped at once";
             QApplication::processEvents(); // the list and its bar are deleted
             // The release arrives after the list and bar were deleted and must find nothing to
             // act on.
             MouseAt(*w, QEvent::MouseButtonRelease, QPoint(196, 118));
         }},
        {"window closed",
         [](std::unique_ptr<TestWindow>& w) {
             w->Close();
             ASSERT_TRUE(duitest::WaitFor([&] { return w->GetHWND() == nullptr; }));
         }},
        {"window deleted", [](std::unique_ptr<TestWindow>& w) { w.reset(); }},
    };
    for (const auto& c : cases) {
        auto window = std::make_unique<TestWindow>(L"long.xml");
        ASSERT_NE(Make(*window), nullptr);
        auto* list = static_cast<CListUI*>(window->Find(L"list"));
        MouseAt(*window, QEvent::MouseButtonPress, QPoint(196, 118));
        ASSERT_TRUE(duitest::WaitFor([&] { return Pos(list) >= 200; })) << c.what;
        c.end(window);
        // Six paging intervals pass after each ending, so a repeat that outlived its bar or window
        // would fire during them.
        LetTimersRun(6);
    }
}

// Rows of 40 in a list 100 high at y 20, with a bar because the content of 160 exceeds the height.
TEST_F(DuiLibTest, ItemsScrolledPartlyOutOfTheirListAreClipped)
{
    skins.Write("clip.xml", R"(<Window size="200,140" bkcolor="#FF171717"><VerticalLayout>
        <Label name="above" height="20" bkcolor="#FFFF0000"/>
        <List name="list" height="100" vscrollbar="true">
          <ListContainerElement height="40" bkcolor="#FF00FF00"><Edit name="edit0" text="第一"/></ListContainerElement>
          <ListContainerElement height="40" bkcolor="#FF00FF00"><Edit name="edit1" text="第二"/></ListContainerElement>
          <ListContainerElement height="40" bkcolor="#FF00FF00"><Edit name="edit2" text="第三"/></ListContainerElement>
          <ListContainerElement height="40" bkcolor="#FF00FF00"><Edit name="edit3" text="第四"/></ListContainerElement>
        </List>
        <Label name="below" bkcolor="#FF0000FF"/>
      </VerticalLayout></Window>)");
    TestWindow window(L"clip.xml");
    ASSERT_NE(Make(window), nullptr);
    window.ShowWindow(true);
    auto* list = static_cast<CListUI*>(window.Find(L"list"));
    // At scroll 20 the first row spans 0 to 40, so its edit straddles the list's top edge at y 20.
    list->SetScrollPos(SIZE{0, 20});
    window.GetPaintManager().UpdateLayout();

    // The first row now starts 20 pixels above the list, its edit half out of view.
    auto* edit = static_cast<CEditUI*>(window.Find(L"edit0"));
    const QRect box = edit->GetEditor()->geometry();
    ASSERT_LT(box.top(), 20);
    ASSERT_GT(box.bottom(), 20);
    EXPECT_TRUE(edit->GetEditor()->isVisible());
    // The editor's mask, moved into window coordinates, leaves exactly the part from y 20 down, so
    // the part over the label above is cut off.
    const QRect shown = edit->GetEditor()->mask().boundingRect().translated(box.topLeft());
    EXPECT_EQ(shown, QRect(QPoint(box.left(), 20), box.bottomRight()));

    // Nothing of the rows is painted over the label above, nor over the bar at the right.
    EXPECT_EQ(PixelAt(window, 50, 10), QColor(Qt::red));
    EXPECT_EQ(PixelAt(window, 50, 25), QColor(Qt::green));
    // Pixel 196,115 is in the bar's track, which has the same default track colour as in the
    // scroll test.
    EXPECT_EQ(PixelAt(window, 196, 115), QColor(0x26, 0x26, 0x26));
    EXPECT_EQ(PixelAt(window, 50, 130), QColor(Qt::blue));
    // Nor hit there.
    EXPECT_EQ(window.GetPaintManager().FindControl(POINT{50, 10}), window.Find(L"above"));

    // A row scrolled wholly out of view hides its editor; the last row is unmasked.
    list->SetScrollPos(SIZE{0, 60});
    window.GetPaintManager().UpdateLayout();
    EXPECT_FALSE(edit->GetEditor()->isVisible());
    auto* last = static_cast<CEditUI*>(window.Find(L"edit3"));
    EXPECT_TRUE(last->GetEditor()->isVisible());
    EXPECT_TRUE(last->GetEditor()->mask().isEmpty());
}

// How many pixels of the image are close to the colour.
int CountNear(const QImage& image, QColor color)
{
    // A pixel counts when the sum of its red, green and blue differences from the colour is under
    // 90. This allows for antialiased text edges.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                                 std::abs(c.blue() - color.blue());
            n += distance < 90 ? 1 : 0;
        }
    return n;
}

// The height of the rows that hold text pixels (anything but the background).
int InkHeight(const QImage& image, QColor background)
{
    // first and last hold the top and bottom rows that contain any pixel other than the
    // background. Each row stops at its first such pixel. With no such pixel the height is 0.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(DuiLibTest, ColourAndFontSetOnAnEditAfterItsEditorExistsReachTheEditor)
{
    skins.Write("late.xml", R"(<Window size="300,80" bkcolor="#FF000000">
        <Font id="0" name="微软雅黑" size="12" default="true"/><Font id="1" name="微软雅黑" size="40"/>
        <VerticalLayout><Edit name="edit" text="HHHH" textcolor="#FFFFFFFF" bkcolor="#FF000000"/></VerticalLayout>
      </Window>)");
    TestWindow window(L"late.xml");
    ASSERT_NE(Make(window), nullptr);
    window.ShowWindow(true);
    auto* edit = static_cast<CEditUI*>(window.Find(L"edit"));
    // The editor as it shows over the window.
    auto shot = [&] { return window.GetWidget()->grab().toImage().copy(edit->GetEditor()->geometry()); };
    const QColor red(Qt::red);
    EXPECT_EQ(CountNear(shot(), red), 0);
    const int smallInk = InkHeight(shot(), QColor(Qt::black));
    ASSERT_GT(smallInk, 0);

    // Setting the text colour after the editor exists must recolour its text at once. Afterwards
    // some pixels near red appear where there were none.
    edit->SetAttribute(L"textcolor", L"#FFFF0000");
    EXPECT_GT(CountNear(shot(), red), 0);
    // Font 1 is 40 against the default 12, so the text's ink must grow to more than twice its
    // earlier height.
    edit->SetFont(1);
    EXPECT_GT(InkHeight(shot(), QColor(Qt::black)), 2 * smallInk);
}

TEST_F(DuiLibTest, ToolTipShowsOverItsControlOnly)
{
    skins.Write("tip.xml", R"(<Window size="200,60"><HorizontalLayout>
        <Button name="tipped" tooltip="保存为模板"/><Button name="plain"/></HorizontalLayout></Window>)");
    TestWindow window(L"tip.xml");
    ASSERT_NE(Make(window), nullptr);
    window.ShowWindow(true);
    // Sends Qt's tool-tip help event at the centre of the named control, as the platform would
    // after the pointer rests there.
    auto hover = [&](const wchar_t* name) {
        const QPoint at = duitest::Centre(window.Find(name));
        QHelpEvent help(QEvent::ToolTip, at, window.GetWidget()->mapToGlobal(at));
        QApplication::sendEvent(window.GetWidget(), &help);
    };
    hover(L"tipped");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("保存为模板"));
    hover(L"plain");
    // Over a control with no tooltip the tip is hidden. Qt may do so with a delay, so the check
    // waits.
    EXPECT_TRUE(duitest::WaitFor([] { return !QToolTip::isVisible(); }));
}

// A window whose skin nests the given number of empty vertical layouts, each closed in turn.
std::string Nested(int levels)
{
    std::string xml = R"(<Window size="100,100">)";
    for (int i = 0; i < levels; ++i)
        xml += "<VerticalLayout>";
    for (int i = 0; i < levels; ++i)
        xml += "</VerticalLayout>";
    return xml + "</Window>";
}

TEST_F(DuiLibTest, SkinsNestedBeyondTheBoundAreRefusedLikeUnreadableOnes)
{
    const struct {
        int levels;
        bool built;
    } cases[] = {{kMaxSkinDepth, true}, {kMaxSkinDepth + 1, false}, {10000, false}};
    for (const auto& c : cases) {
        skins.Write("deep.xml", Nested(c.levels));
        TestWindow window(L"deep.xml");
        const HWND hwnd = Make(window);
        EXPECT_EQ(hwnd != nullptr, c.built) << c.levels;
        if (c.built) {
            EXPECT_FALSE(window.GetWidget()->grab().toImage().isNull()) << c.levels;
            continue;
        }
        // A refused skin leaves no widget, ShowModal returns IDCANCEL, and a bare builder also
        // returns nullptr.
        EXPECT_EQ(window.GetWidget(), nullptr) << c.levels;
        EXPECT_EQ(window.ShowModal(), static_cast<UINT>(IDCANCEL)) << c.levels;
        EXPECT_EQ(CDialogBuilder().Create(L"deep.xml"), nullptr) << c.levels;
    }
}

TEST_F(DuiLibTest, HugeSkinNumbersAreClampedAndLaidOutWithoutOverflow)
{
    // Numbers beyond the library's limit are clamped to ±kSkinNumberLimit. Leading spaces and
    // signs are read, and parsing stops at the first non-digit, so " -7x" gives -7.
    EXPECT_EQ(ParseRect(L"0,1,9,-2147483648"), MakeRect(0, 1, 9, -kSkinNumberLimit));
    EXPECT_EQ(ParseInt(L"99999999999999999999"), kSkinNumberLimit);
    EXPECT_EQ(ParseInt(L" -7x"), -7);
    EXPECT_EQ(ParseSize(L"+3,2147483647").cy, kSkinNumberLimit);

    ASSERT_TRUE(Solid(Qt::red).save(QString::fromStdString(skins.File("a.png"))));
    // Every size, inset, padding and position here is at the 32-bit extremes. The skin must still
    // be built and laid out.
    skins.Write("huge.xml", R"(<Window size="2147483647,-2147483648">
      <VerticalLayout inset="-2147483648,0,2147483647,0" childpadding="2147483647">
        <Control name="dest" bkimage="file='a.png' dest='0,1,9,-2147483648'" height="30"/>
        <Control name="wide" width="2147483647" height="2147483647" padding="2147483647,-2147483648,0,0"/>
        <HorizontalLayout childpadding="-2147483648" height="-5">
          <Control width="2147483647"/><Control width="2147483647"/><Control width="2147483647"/>
        </HorizontalLayout>
        <Control name="float" float="true" pos="2147483647,2147483647,-2147483648,-2147483648"/>
      </VerticalLayout></Window>)");
    TestWindow window(L"huge.xml");
    ASSERT_NE(Make(window), nullptr);
    EXPECT_FALSE(window.GetWidget()->grab().toImage().isNull());
    // For each named control the layout must produce a non-negative width, with left and bottom
    // within eight times the limit.
    for (const wchar_t* name : {L"dest", L"wide", L"float"}) {
        const RECT& rc = window.Find(name)->GetPos();
        EXPECT_GE(RectWidth(rc), 0) << name;
        EXPECT_LE(std::abs(static_cast<long long>(rc.left)), 8LL * kSkinNumberLimit) << name;
        EXPECT_LE(std::abs(static_cast<long long>(rc.bottom)), 8LL * kSkinNumberLimit) << name;
    }
}

} // namespace
