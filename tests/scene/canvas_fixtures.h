#pragma once
// Shared pieces of the canvas, tree and live-composition suites: a parent window that records
// the messages its children send and post (freeing what posted records carry), input events and
// pixel helpers.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "platform/ui/colors.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "scene/scene_tree_ctrl.h"

namespace scenetest {

class RecordingParent : public QWidget, public IMessageTarget {
public:
    struct Received {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        SceneTreeItem record; // the tree's record, copied before it is freed
    };

    RecordingParent() { handle_.Register(this, this); }
    int mouseEvents = 0; // mouse events a child passed on
    void mousePressEvent(QMouseEvent*) override { ++mouseEvents; }
    void mouseMoveEvent(QMouseEvent*) override { ++mouseEvents; }
    void mouseReleaseEvent(QMouseEvent*) override { ++mouseEvents; }
    HWND Hwnd() const { return handle_.Get(); }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const bool record = msg >= WM_SCENE_VISIABLE && msg <= WM_TREE_SELECT_CHANGED && lParam;
        messages.push_back({msg, wParam, lParam,
                            record ? SceneTreeItem(*reinterpret_cast<const SceneTreeItem*>(lParam)) : SceneTreeItem()});
        // Tree records and engine-event records are freed by their family's routine.
        FreeMessagePayload(msg, wParam, lParam);
        return 0;
    }

    // Every message of that number received so far.
    std::vector<Received> Of(UINT msg) const
    {
        std::vector<Received> found;
        for (const Received& m : messages) {
            if (m.msg == msg)
                found.push_back(m);
        }
        return found;
    }

    // Delivers what was posted.
    static void Deliver()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    std::vector<Received> messages;

private:
    WindowHandle handle_;
};

// Mouse and key input delivered to a widget as the platform would (through the application).
inline void Mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const Qt::MouseButtons held = down ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void Click(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    Mouse(widget, QEvent::MouseButtonPress, button, at);
    Mouse(widget, QEvent::MouseButtonRelease, button, at);
}

// Input of the platform itself, through the widget's window: Qt makes the second of two quick
// presses a double click, as it does for the director's mouse. The window must be shown.
inline void PlatformDoubleClick(QWidget* widget, Qt::MouseButton button, QPoint at)
{
    QWidget* top = widget->window();
    QTest::mouseDClick(top->windowHandle(), button, Qt::NoModifier, widget->mapTo(top, at));
}

inline void PlatformMouse(QTest::MouseAction action, QWidget* widget, Qt::MouseButton button, QPoint at)
{
    QWidget* top = widget->window();
    QTest::mouseEvent(action, top->windowHandle(), button, Qt::NoModifier, widget->mapTo(top, at));
}

// Counts the popup menus that open while it lives, closing each one at once.
class PopupCounter {
public:
    PopupCounter()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++opened;
                popup->close();
            }
        });
        timer_.start(10);
    }
    int opened = 0;

private:
    QTimer timer_;
};

// True when the key press was taken by the widget (or a parent).
inline bool KeyPress(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

inline COLORREF PixelAt(const QImage& image, int x, int y) { return QColorToColorRef(image.pixelColor(x, y)); }

} // namespace scenetest
