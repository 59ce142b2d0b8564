#pragma once
// The parts of a window a point can hit (the codes of WM_NCHITTEST, in the Windows numbering)
// and the cursor the platform shows over each: the default handling of WM_SETCURSOR turns a
// frame edge into a resize arrow. A self-drawn frame hit-tests its own edges and shows the
// cursor with ShowFrameCursor.
//
// UI thread only.
#include <Qt>

#include "platform/os/types.h"

class QWidget;

constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;

// The cursor over a part: the two-headed arrows along and across the edges and corners, the
// normal arrow elsewhere.
Qt::CursorShape CursorForHitTest(LRESULT hit);

// Shows the cursor for the part hit over the window widget (a top-level window), as long as the
// pointer stays on the window itself; child windows keep showing their own cursors (an edge's
// arrow is not handed down to them as a widget cursor would be). Nothing before the window has
// its platform window.
void ShowFrameCursor(QWidget* window, LRESULT hit);
