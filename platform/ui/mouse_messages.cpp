// Qt mouse events translated into the platform's mouse messages.
#include "platform/ui/mouse_messages.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "platform/ui/messages.h"

namespace {

// The down, up and double-click messages of a button; null for buttons without messages.
struct ButtonMessages {
    UINT down;
    UINT up;
    UINT doubleClick;
};

// The tables are function statics, so the returned pointer stays valid for the whole run; any
// button but left, right and middle (such as the extra side buttons) gets null.
const ButtonMessages* MessagesOf(Qt::MouseButton button)
{
    static const ButtonMessages kLeft{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    static const ButtonMessages kRight{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};
    static const ButtonMessages kMiddle{WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};
    switch (button) {
    case Qt::LeftButton:
        return &kLeft;
    case Qt::RightButton:
        return &kRight;
    case Qt::MiddleButton:
        return &kMiddle;
    default:
        return nullptr;
    }
}

WPARAM KeyState(const QMouseEvent& event)
{
    WPARAM state = 0;
    // buttons() is the state after the event: a left release while the right button is held gives
    // only MK_RBUTTON.
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (event.modifiers() & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (event.modifiers() & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// Coordinates travel as two signed 16-bit words, as on the platform.
LPARAM PointLParam(QPoint p)
{
    // Narrowing through short keeps negative points from drags past the widget's edge: x = -5
    // becomes the word 0xFFFB, which GET_X_LPARAM reads back as -5; values beyond the 16-bit range
    // wrap.
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())), static_cast<WORD>(static_cast<short>(p.y())));
}

// Sends the mouse events of one widget to a window handle, consuming them.
class MouseMessageRouter : public QObject {
public:
    // The widget becomes the router's parent, so the router and its filter are deleted with the
    // widget.
    MouseMessageRouter(QWidget* widget, HWND hwnd) : QObject(widget), hwnd_(hwnd) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        MouseMessage message;
        // Returns false for events the translation rejects, such as extra buttons; these continue
        // to the widget's own handling.
        if (!TranslateMouseEvent(*static_cast<QMouseEvent*>(event), &message))
            return QObject::eventFilter(watched, event);
        SendMessage(hwnd_, message.msg, message.wParam, message.lParam);
        // Sent synchronously before accepting, so the handler has run when the filter consumes the
        // event.
        event->accept();
        return true;
    }

private:
    HWND hwnd_;
};

} // namespace

bool TranslateMouseEvent(const QMouseEvent& event, MouseMessage* out)
{
    UINT msg = 0;
    // Moves are handled first because their button() is NoButton, which MessagesOf would reject.
    if (event.type() == QEvent::MouseMove) {
        msg = WM_MOUSEMOVE;
    } else {
        const ButtonMessages* messages = MessagesOf(event.button());
        if (!messages)
            return false;
        switch (event.type()) {
        case QEvent::MouseButtonPress:
            msg = messages->down;
            break;
        case QEvent::MouseButtonRelease:
            msg = messages->up;
            break;
        case QEvent::MouseButtonDblClick:
            msg = messages->doubleClick;
            break;
        default:
            return false;
        }
    }
    out->msg = msg;
    out->wParam = KeyState(event);
    out->lParam = PointLParam(event.pos());
    return true;
}

void RouteMouseMessages(QWidget* widget, HWND hwnd)
{
    // A null widget is ignored; the router owns nothing returned to the caller.
    if (widget)
        new MouseMessageRouter(widget, hwnd);
}
