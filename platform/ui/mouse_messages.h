#pragma once
// Mouse input as window messages, for the windows whose handlers are written against the
// platform's mouse messages (the canvas, the scene tree).
//
// RouteMouseMessages(widget, hwnd) makes every mouse button and move event of widget reach
// hwnd's HandleMessage as the message the platform's window procedure would receive, sent at
// once on the UI thread:
//   a press                                   WM_LBUTTONDOWN / WM_RBUTTONDOWN / WM_MBUTTONDOWN
//   the second press of a double click        WM_LBUTTONDBLCLK / WM_RBUTTONDBLCLK / WM_MBUTTONDBLCLK
//   a release                                 WM_LBUTTONUP / WM_RBUTTONUP / WM_MBUTTONUP
//   a move                                    WM_MOUSEMOVE
// The second press of a double click arrives only as the double-click message, never as a
// press of its own, so a window that leaves WM_xBUTTONDBLCLK to its default handling (which
// does nothing here) sees a double click as one click followed by a release. lParam holds the
// point in widget pixels (x in the low word, y in the high word, each signed 16 bits: read them
// with GET_X_LPARAM / GET_Y_LPARAM); wParam the MK_ state of the buttons held and of Shift and
// Ctrl after the event. The events are consumed: neither Qt's default handling (which takes a
// double click for a press) nor the parent widget sees them. The wheel and the extra buttons
// are not routed.
//
// UI thread only. The router lives as long as widget; a destroyed hwnd receives nothing.
#include <QPoint>

#include "platform/os/types.h"
#include "platform/ui/window.h"

class QMouseEvent;
class QWidget;

constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;

// Key and button state in wParam of the mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr int GET_X_LPARAM(LPARAM lParam) { return static_cast<short>(lParam & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM lParam) { return static_cast<short>((lParam >> 16) & 0xFFFF); }
inline QPoint PointFromLParam(LPARAM lParam) { return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

// One mouse message.
struct MouseMessage {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The message a mouse event of a widget stands for (position taken from the event); false for
// events that are none (other event types, other buttons).
bool TranslateMouseEvent(const QMouseEvent& event, MouseMessage* out);

// Routes widget's mouse events to hwnd as described above.
void RouteMouseMessages(QWidget* widget, HWND hwnd);
