#pragma once
// The popup host of CMenu: one Qt popup window per open level (cascading sub-menus), run in a
// local event loop until a command is chosen or the menu is dismissed. Each level asks its
// menu to measure every item once (adding back the check-mark width less one that owner-drawn
// menus take off) and to draw each item at every paint; after an item that opens a sub-menu
// the host draws the sub-menu arrow in the item's right margin, as the platform does.
//
// Placement, as the platform does it: the tracking point stays at a corner of the menu (or at
// the middle of an edge for the centring flags) and a menu that does not fit flips to the
// other side of the point; a sub-menu opens on the right of its parent level with its first
// item beside the parent item, flipping to the left and upwards likewise. Only what fits on
// neither side is pushed back onto the screen.
//
// Input: the mouse hovers items (opening sub-menus), a button release on an enabled command
// chooses it (the right button too with TPM_RIGHTBUTTON) when the pointer was moved onto that
// item or pressed on it while the menu was open, so the release of the click that opened the
// menu chooses nothing; a press outside every level dismisses; keys Up/Down move, Right/Enter
// open a sub-menu, Left/Escape close a level (Escape on the first dismisses), Enter/Space
// choose.
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <vector>

#include "platform/os/types.h"

class CMenu;
class MenuTracker;

class CPopupMenuWnd : public QWidget {
    Q_OBJECT
public:
    // Width of the frame around the items: a one-pixel border and two pixels of menu colour.
    static constexpr int kFrame = 3;

    CPopupMenuWnd(CMenu* menu, MenuTracker* tracker, int depth);

    CMenu* Menu() const { return menu_; }
    int Depth() const { return depth_; }
    int HotItem() const { return hot_; }
    void SetHotItem(int position);
    // The item under a point in this window's coordinates, or -1.
    int ItemAt(QPoint local) const;
    QRect ItemRect(int position) const;
    bool IsSelectable(int position) const;
    bool IsEnabledCommand(int position) const;
    bool IsPopup(int position) const;
    // Moves the hot item to the next selectable one in direction +1 or -1, wrapping.
    void StepHotItem(int direction);

    void CloseByTracker();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Measure();

    CMenu* menu_;
    MenuTracker* tracker_;
    int depth_;
    int hot_ = -1;
    bool closingByTracker_ = false;
    std::vector<QRect> rects_; // item rectangles in window coordinates
};

// Shows menu at the screen point with the TPM_ alignment and button flags, runs until it
// closes and returns the chosen command id (0 when dismissed).
UINT RunPopupMenu(CMenu* menu, UINT flags, QPoint at);

// The top-left corner of a menu of the given size tracked at the point with the TPM_
// alignment flags, on the screen area.
QPoint PlacePopupMenu(QPoint at, QSize size, UINT flags, const QRect& area);
// The top-left corner of a sub-menu of the given size opened from the item (screen rectangle)
// of the parent level (screen rectangle), on the screen area.
QPoint PlaceSubMenu(const QRect& parent, const QRect& item, QSize size, const QRect& area);
