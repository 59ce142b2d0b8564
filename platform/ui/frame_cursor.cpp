// The cursor over the parts of a window's frame.
#include "platform/ui/frame_cursor.h"

#include <QCursor>
#include <QWidget>
#include <QWindow>

Qt::CursorShape CursorForHitTest(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM:
        return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void ShowFrameCursor(QWidget* window, LRESULT hit)
{
    QWindow* platformWindow = window ? window->windowHandle() : nullptr;
    if (!platformWindow)
        return;
    // Set on the platform window, not on the widget: entering a child window then shows the
    // child's own cursor (Qt sets it again on every enter), where a widget cursor would be
    // inherited by every child without one.
    const Qt::CursorShape shape = CursorForHitTest(hit);
    platformWindow->setCursor(shape == Qt::ArrowCursor ? window->cursor() : QCursor(shape));
}
