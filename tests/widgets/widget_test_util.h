#pragma once
// Helpers of the widget suites: pixels of rendered images, synthetic input, bounded waits.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/ui/colors.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace widget_test {

inline COLORREF At(const QImage& image, int x, int y) { return QColorToColorRef(image.pixelColor(x, y)); }

// Each channel within tolerance.
inline bool Near(QColor a, QColor b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of pixels that differ from the background colour.
inline QRect Ink(const QImage& image, COLORREF background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// True when some pixel lies within tolerance of the colour.
inline bool HasColour(const QImage& image, COLORREF colour, int tolerance = 8)
{
    const QColor want = ColorRefToQColor(colour);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixelColor(x, y), want, tolerance))
                return true;
    return false;
}

// True when every pixel that differs from the background lies, channel by channel, between the
// background and the ink colour (antialiased text in that colour), and some pixel is the ink
// colour itself. Text is blended with gamma correction, so half-covered pixels are not on the
// straight line between the two colours, but never outside the range they span.
inline bool InkIsBlendOf(const QImage& image, COLORREF background, COLORREF ink)
{
    const QColor bg = ColorRefToQColor(background), fg = ColorRefToQColor(ink);
    const int b[] = {bg.red(), bg.green(), bg.blue()};
    const int f[] = {fg.red(), fg.green(), fg.blue()};
    if (bg == fg)
        return false;
    bool inked = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int v[] = {p.red(), p.green(), p.blue()};
            bool isInk = true;
            for (int i = 0; i < 3; ++i) {
                if (v[i] < std::min(b[i], f[i]) - 3 || v[i] > std::max(b[i], f[i]) + 3)
                    return false;
                isInk = isInk && std::abs(v[i] - f[i]) <= 3;
            }
            inked = inked || isInk;
        }
    }
    return inked;
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void Send(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

inline void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A window of the message model that records what reaches it.
struct RecordingWindow : QWidget, IMessageTarget {
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    RecordingWindow() { handle.Register(this, this); }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({msg, wParam, lParam});
        if (onMessage)
            onMessage(msg, wParam, lParam);
        return 0;
    }
    std::vector<Message> messages;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;
    WindowHandle handle;
};

} // namespace widget_test
