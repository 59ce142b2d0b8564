#pragma once
// Drives skinned windows in tests the way a user does: real mouse events on a control's
// centre, real key events, and scripts for the modal runs that open one inside another.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

#include "platform/duilib/duilib.h"

namespace duitest {

// Processes events until done() or the time is up; returns done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline QPoint Centre(const DuiLib::CControlUI* control)
{
    const RECT& rc = control->GetPos();
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// A left click on the control's centre, through the window's widget.
inline void Click(DuiLib::CControlUI* control)
{
    DuiLib::CPaintManagerUI* manager = control->GetManager();
    QWidget* widget = manager->GetPaintWidget();
    manager->UpdateLayout();
    const QPoint at = Centre(control);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Clicks the control of that name in the window; false when the window has no such control.
inline bool ClickNamed(DuiLib::WindowImplBase& window, const wchar_t* name)
{
    DuiLib::CControlUI* control = window.GetPaintManager().FindControl(name);
    if (control == nullptr)
        return false;
    Click(control);
    return true;
}

inline void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Types text into an edit the way an input method commits it.
inline void TypeText(DuiLib::CEditUI* edit, const QString& text)
{
    QWidget* editor = edit->GetEditor();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(editor, &commit);
}

// Runs the steps, one for each modal run that starts (outermost first, then each nested one),
// while installed. A step receives the window whose modal run started; a run without a step
// left is closed with 0xDEAD so that a test never hangs.
class ModalScript {
public:
    using Step = std::function<void(DuiLib::WindowImplBase& window)>;

    ModalScript()
    {
        DuiLib::CWindowWnd::SetModalObserver([this](DuiLib::CWindowWnd* window) { OnModal(window); });
    }
    ~ModalScript() { DuiLib::CWindowWnd::SetModalObserver(nullptr); }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& Then(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }
    int Runs() const { return runs_; }
    bool Finished() const { return steps_.empty(); }

private:
    void OnModal(DuiLib::CWindowWnd* window)
    {
        ++runs_;
        auto* impl = dynamic_cast<DuiLib::WindowImplBase*>(window);
        if (steps_.empty() || impl == nullptr) {
            window->Close(0xDEAD);
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(*impl);
    }

    std::deque<Step> steps_;
    int runs_ = 0;
};

} // namespace duitest
