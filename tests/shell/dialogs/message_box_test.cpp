// The skinned message box on the real skin.
#include <gtest/gtest.h>

#include "shell/dialogs/dui_message_box.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/duilib/dui_driver.h"

using namespace DuiLib;

namespace {

// Runs the skinned message box modally while a scripted step reads its title, message and cancel
// visibility and then acts on it, and checks what Run returns: 1 for ok, 2 for cancel, the close
// button or Escape. A hand-built notification covers types a real click would not send, and a
// second test swaps in a minimal skin.
struct BoxCase {
    const char* what;
    int showCancel;
    std::function<void(WindowImplBase&)> act;
    UINT result;
};

void NotifyClick(WindowImplBase& window, const wchar_t* type, const wchar_t* sender)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = window.GetPaintManager().FindControl(sender);
    window.Notify(msg);
}

TEST(MessageBox, ResultFollowsTheButtonAndTheCancelFlag)
{
    CPaintManagerUI::SetResourcePath(L"");
    const std::vector<BoxCase> cases = {
        {"ok without cancel", 0, [](WindowImplBase& w) { duitest::ClickNamed(w, L"ok_btn"); }, 1},
        {"ok with cancel", 1, [](WindowImplBase& w) { duitest::ClickNamed(w, L"ok_btn"); }, 1},
        {"cancel", 1, [](WindowImplBase& w) { duitest::ClickNamed(w, L"cancel_btn"); }, 2},
        {"CLICK in capitals", 0, [](WindowImplBase& w) { NotifyClick(w, L"CLICK", L"ok_btn"); }, 1},
        {"other type on ok", 1,
         [](WindowImplBase& w) {
             // Not a click, so the box stays open until cancel returns 2.
             NotifyClick(w, L"selectchanged", L"ok_btn");
             duitest::ClickNamed(w, L"cancel_btn");
         },
         2},
        {"the skin's close button", 1, [](WindowImplBase& w) { duitest::ClickNamed(w, L"closebtn"); }, 2},
        {"escape", 0, [](WindowImplBase& w) { duitest::PressKey(w.GetWidget(), Qt::Key_Escape); }, 2},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool cancelVisible = false;
        std::wstring title;
        std::wstring message;
        duitest::ModalScript script;
        script.Then([&](WindowImplBase& w) {
            // Read before acting, while the box is still up.
            cancelVisible = w.GetPaintManager().FindControl(L"cancel_btn")->IsVisible();
            title = w.GetPaintManager().FindControl(L"title_label")->GetText();
            message = w.GetPaintManager().FindControl(L"msg_label")->GetText();
            c.act(w);
        });
        // Each case gets its own script, which must have run by the time Run returns.
        EXPECT_EQ(CDuiMessageBox::Run(nullptr, L"提示", L"场景名称不能为空", c.showCancel, 320, 200), c.result);
        EXPECT_EQ(cancelVisible, c.showCancel != 0);
        EXPECT_EQ(title, L"提示");
        EXPECT_EQ(message, L"场景名称不能为空");
        EXPECT_TRUE(script.Finished());
    }
}

TEST(MessageBox, ASkinWithoutLabelsOrCancelStillWorks)
{
    tvtest::TempDir dir;
    tvtest::WriteFile(dir.file("messagebox.xml"), R"(<Window size="200,100"><VerticalLayout>
        <Button name="ok_btn" text="OK"/></VerticalLayout></Window>)");
    // The box now loads this messagebox.xml, which has no title or message labels and no cancel
    // button, yet ok still returns 1.
    CPaintManagerUI::SetResourcePath(QString::fromStdString(dir.path()).toStdWString());
    duitest::ModalScript script;
    script.Then([](WindowImplBase& w) { duitest::ClickNamed(w, L"ok_btn"); });
    EXPECT_EQ(CDuiMessageBox::Run(nullptr, L"title", L"message", 1, 200, 200), 1u);
    // Restored so later tests load the real skins.
    CPaintManagerUI::SetResourcePath(L"");
}

} // namespace
