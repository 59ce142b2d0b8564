#include "platform/ui/menu_host.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/sysmetrics.h"

// Owns the open levels and the local event loop of one tracked menu.
class MenuTracker {
public:
    explicit MenuTracker(UINT flags) : flags_(flags) { }
    ~MenuTracker() { CloseFrom(0); }

    UINT Run(CMenu* menu, QPoint at);

    // Input, routed by every level to the level under the point (or the deepest one for keys).
    void MouseMove(QPoint global);
    void MousePress(QPoint global);
    void MouseRelease(QPoint global, Qt::MouseButton button);
    void Key(int key);
    void Cancel() { Finish(0); }

private:
    CPopupMenuWnd* LevelAt(QPoint global) const;
    CPopupMenuWnd* Deepest() const { return levels_.empty() ? nullptr : levels_.back().get(); }
    // Opens a level at the place that place gives for its size.
    void Open(CMenu* menu, int depth, const std::function<QPoint(QSize)>& place);
    // The pointer is on the item: it may choose it with a button release from now on.
    void PointAt(CPopupMenuWnd* level, int position);
    void OpenSubMenu(CPopupMenuWnd* level, int position);
    // Opens the sub-menu from the keyboard, with its first selectable item hot.
    void EnterSubMenu(CPopupMenuWnd* level, int position);
    void CloseFrom(int depth);
    void Choose(CPopupMenuWnd* level, int position);
    void Finish(UINT id);

    UINT flags_;
    std::vector<std::unique_ptr<CPopupMenuWnd>> levels_;
    // Levels closed while tracking: hidden at once, destroyed once the loop has ended, since a
    // level is often closed from inside its own event handler.
    std::vector<std::unique_ptr<CPopupMenuWnd>> retired_;
    QEventLoop loop_;
    UINT result_ = 0;
    bool finished_ = false;
    // Where the pointer was when the menu opened; a move reported there is no movement.
    QPoint openedAt_;
    bool pointerMoved_ = false;
    // The item the pointer was moved onto or pressed on; a release chooses only this one.
    const CPopupMenuWnd* pointedLevel_ = nullptr;
    int pointedItem_ = -1;
};

namespace {

QRect AvailableArea(QPoint at)
{
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(at, QSize(1 << 14, 1 << 14));
}

enum class Side { After, Before, Centre };

// The start of a menu along one axis: after the point (starting at afterStart), before it
// (ending at beforeEnd) or centred on afterStart. A menu that does not fit on its side goes to
// the other when it fits there; what fits on neither is pushed back onto the area.
int PlaceAxis(int afterStart, int beforeEnd, int length, Side side, int areaStart, int areaEnd)
{
    int start = afterStart - length / 2;
    if (side != Side::Centre) {
        const bool fitsAfter = afterStart + length <= areaEnd;
        const bool fitsBefore = beforeEnd - length >= areaStart;
        const bool after = side == Side::After ? (fitsAfter || !fitsBefore) : (!fitsBefore && fitsAfter);
        start = after ? afterStart : beforeEnd - length;
    }
    start = std::min(start, areaEnd - length);
    return std::max(start, areaStart);
}

UINT ItemState(const CMenu::Item& item, bool hot)
{
    UINT state = hot ? ODS_SELECTED : 0;
    if (item.flags & MF_GRAYED)
        state |= ODS_GRAYED;
    if (item.flags & MF_DISABLED)
        state |= ODS_DISABLED;
    if (item.flags & MF_CHECKED)
        state |= ODS_CHECKED;
    if (item.flags & MF_DEFAULT)
        state |= ODS_DEFAULT;
    return state;
}

// A plain (not owner-drawn) item: the text, or a separator line, in the system menu colours.
void DrawPlainItem(CDC& dc, const CMenu::Item& item, RECT rect, bool hot)
{
    if (item.flags & MF_SEPARATOR) {
        RECT line = rect;
        line.top += RectHeight(rect) / 2;
        dc.DrawEdge(line, EDGE_ETCHED, BF_TOP);
        return;
    }
    const bool disabled = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    dc.FillSolidRect(rect, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(disabled ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    rect.left += 20;
    dc.DrawText(item.text, rect, DT_SINGLELINE | DT_VCENTER);
}

// The arrow of an item that opens a sub-menu, which the platform draws after the item itself
// (owner-drawn menus leave room for it at the right): a small solid triangle pointing right.
void DrawSubMenuArrow(CDC& dc, const RECT& rect, bool hot)
{
    const COLORREF colour = GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    const int left = rect.right - 10;
    const int middle = rect.top + RectHeight(rect) / 2;
    for (int i = 0; i < 4; ++i)
        dc.FillSolidRect(MakeRect(left + i, middle - 3 + i, left + i + 1, middle + 4 - i), colour);
}

} // namespace

// ---- one level ----------------------------------------------------------------------------

CPopupMenuWnd::CPopupMenuWnd(CMenu* menu, MenuTracker* tracker, int depth)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), menu_(menu), tracker_(tracker), depth_(depth)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Measure();
}

void CPopupMenuWnd::Measure()
{
    // Owner-drawn menus take the check-mark width less one off every measured width; the
    // platform adds it back.
    const int checkAdjust = GetSystemMetrics(SM_CXMENUCHECK) - 1;
    int width = 0;
    int y = kFrame;
    for (int i = 0; i < menu_->GetMenuItemCount(); ++i) {
        const CMenu::Item& item = *menu_->GetItem(i);
        int w = 0, h = 0;
        if (item.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT measure;
            measure.CtlType = ODT_MENU;
            measure.itemID = item.id;
            measure.itemData = item.data;
            menu_->MeasureItem(&measure);
            w = static_cast<int>(measure.itemWidth) + checkAdjust;
            h = static_cast<int>(measure.itemHeight);
        } else if (item.flags & MF_SEPARATOR) {
            h = 9;
        } else {
            QImage scratch(1, 1, QImage::Format_ARGB32);
            CDC dc(&scratch);
            const SIZE extent = dc.GetTextExtent(item.text);
            w = extent.cx + 40;
            h = std::max<int>(extent.cy + 6, 20);
        }
        width = std::max(width, w);
        rects_.push_back(QRect(kFrame, y, 0, std::max(h, 0)));
        y += std::max(h, 0);
    }
    for (QRect& r : rects_)
        r.setWidth(std::max(width, 0));
    resize(std::max(width, 0) + 2 * kFrame, y + kFrame);
}

void CPopupMenuWnd::SetHotItem(int position)
{
    if (position != hot_) {
        hot_ = position;
        update();
    }
}

int CPopupMenuWnd::ItemAt(QPoint local) const
{
    for (size_t i = 0; i < rects_.size(); ++i) {
        if (rects_[i].contains(local))
            return static_cast<int>(i);
    }
    return -1;
}

QRect CPopupMenuWnd::ItemRect(int position) const
{
    return position >= 0 && position < static_cast<int>(rects_.size()) ? rects_[position] : QRect();
}

bool CPopupMenuWnd::IsSelectable(int position) const
{
    const CMenu::Item* item = menu_->GetItem(position);
    return item && !(item->flags & MF_SEPARATOR) && !rects_[position].isEmpty();
}

bool CPopupMenuWnd::IsEnabledCommand(int position) const
{
    const CMenu::Item* item = menu_->GetItem(position);
    return IsSelectable(position) && !(item->flags & (MF_GRAYED | MF_DISABLED | MF_POPUP));
}

bool CPopupMenuWnd::IsPopup(int position) const
{
    const CMenu::Item* item = menu_->GetItem(position);
    return IsSelectable(position) && (item->flags & MF_POPUP) && item->subMenu &&
           !(item->flags & (MF_GRAYED | MF_DISABLED));
}

void CPopupMenuWnd::StepHotItem(int direction)
{
    const int count = static_cast<int>(rects_.size());
    int position = hot_;
    for (int tries = 0; tries < count; ++tries) {
        position = position < 0 ? (direction > 0 ? 0 : count - 1) : (position + direction + count) % count;
        if (IsSelectable(position)) {
            SetHotItem(position);
            return;
        }
    }
}

void CPopupMenuWnd::CloseByTracker()
{
    closingByTracker_ = true;
    close();
}

void CPopupMenuWnd::paintEvent(QPaintEvent*)
{
    PaintBuffered(this, [this](CDC& dc) {
        const RECT all = FromQRect(rect());
        dc.FillSolidRect(all, GetSysColor(COLOR_MENU));
        dc.FrameRect(all, CBrush(GetSysColor(COLOR_3DSHADOW)));
        for (int i = 0; i < static_cast<int>(rects_.size()); ++i) {
            const CMenu::Item& item = *menu_->GetItem(i);
            const RECT r = FromQRect(rects_[i]);
            if (IsRectEmpty(r))
                continue;
            if (item.flags & MF_OWNERDRAW) {
                DRAWITEMSTRUCT draw;
                draw.CtlType = ODT_MENU;
                draw.itemID = item.id;
                draw.itemState = ItemState(item, i == hot_);
                draw.pDC = &dc;
                draw.rcItem = r;
                draw.itemData = item.data;
                menu_->DrawItem(&draw);
            } else {
                DrawPlainItem(dc, item, r, i == hot_);
            }
            if (item.flags & MF_POPUP)
                DrawSubMenuArrow(dc, r, i == hot_);
        }
    });
}

void CPopupMenuWnd::mouseMoveEvent(QMouseEvent* event) { tracker_->MouseMove(event->globalPos()); }

void CPopupMenuWnd::mousePressEvent(QMouseEvent* event) { tracker_->MousePress(event->globalPos()); }

void CPopupMenuWnd::mouseReleaseEvent(QMouseEvent* event)
{
    tracker_->MouseRelease(event->globalPos(), event->button());
}

void CPopupMenuWnd::keyPressEvent(QKeyEvent* event) { tracker_->Key(event->key()); }

void CPopupMenuWnd::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!closingByTracker_)
        tracker_->Cancel(); // closed from outside (the application lost the popup)
}

// ---- the tracker ---------------------------------------------------------------------------

UINT MenuTracker::Run(CMenu* menu, QPoint at)
{
    openedAt_ = QCursor::pos();
    Open(menu, 0, [&](QSize size) { return PlacePopupMenu(at, size, flags_, AvailableArea(at)); });
    if (!finished_) // a level may already have been closed from outside while showing
        loop_.exec();
    CloseFrom(0);
    retired_.clear();
    return result_;
}

void MenuTracker::Open(CMenu* menu, int depth, const std::function<QPoint(QSize)>& place)
{
    auto level = std::make_unique<CPopupMenuWnd>(menu, this, depth);
    level->move(place(level->size()));
    level->show();
    levels_.push_back(std::move(level));
}

void MenuTracker::OpenSubMenu(CPopupMenuWnd* level, int position)
{
    CloseFrom(level->Depth() + 1);
    const CMenu::Item* item = level->Menu()->GetItem(position);
    if (!item || !item->subMenu || !item->subMenu->IsCreated())
        return;
    const QRect parent = level->geometry();
    const QRect itemRect(level->mapToGlobal(level->ItemRect(position).topLeft()), level->ItemRect(position).size());
    Open(item->subMenu, level->Depth() + 1,
         [&](QSize size) { return PlaceSubMenu(parent, itemRect, size, AvailableArea(itemRect.center())); });
}

void MenuTracker::EnterSubMenu(CPopupMenuWnd* level, int position)
{
    OpenSubMenu(level, position);
    if (Deepest() != level)
        Deepest()->StepHotItem(+1);
}

void MenuTracker::CloseFrom(int depth)
{
    while (static_cast<int>(levels_.size()) > depth) {
        levels_.back()->CloseByTracker();
        retired_.push_back(std::move(levels_.back()));
        levels_.pop_back();
    }
}

CPopupMenuWnd* MenuTracker::LevelAt(QPoint global) const
{
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
        if ((*it)->geometry().contains(global))
            return it->get();
    }
    return nullptr;
}

void MenuTracker::PointAt(CPopupMenuWnd* level, int position)
{
    pointedLevel_ = level;
    pointedItem_ = position;
}

void MenuTracker::MouseMove(QPoint global)
{
    if (!pointerMoved_ && global == openedAt_)
        return;
    pointerMoved_ = true;
    CPopupMenuWnd* level = LevelAt(global);
    const int position = level ? level->ItemAt(level->mapFromGlobal(global)) : -1;
    PointAt(level, position);
    if (!level)
        return;
    const bool changed = position != level->HotItem();
    level->SetHotItem(position >= 0 && level->IsSelectable(position) ? position : -1);
    if (!changed)
        return;
    if (position >= 0 && level->IsPopup(position))
        OpenSubMenu(level, position);
    else
        CloseFrom(level->Depth() + 1);
}

void MenuTracker::MousePress(QPoint global)
{
    CPopupMenuWnd* level = LevelAt(global);
    if (!level) {
        Cancel();
        return;
    }
    PointAt(level, level->ItemAt(level->mapFromGlobal(global)));
}

void MenuTracker::MouseRelease(QPoint global, Qt::MouseButton button)
{
    if (button != Qt::LeftButton && !(button == Qt::RightButton && (flags_ & TPM_RIGHTBUTTON)))
        return;
    CPopupMenuWnd* level = LevelAt(global);
    if (!level)
        return;
    const int position = level->ItemAt(level->mapFromGlobal(global));
    if (level != pointedLevel_ || position != pointedItem_)
        return; // never moved onto: the release of the click that opened the menu
    if (position >= 0 && level->IsEnabledCommand(position))
        Choose(level, position);
}

void MenuTracker::Key(int key)
{
    CPopupMenuWnd* level = Deepest();
    if (!level)
        return;
    const int hot = level->HotItem();
    switch (key) {
    case Qt::Key_Up:
        level->StepHotItem(-1);
        break;
    case Qt::Key_Down:
        level->StepHotItem(+1);
        break;
    case Qt::Key_Right:
        if (hot >= 0 && level->IsPopup(hot))
            EnterSubMenu(level, hot);
        break;
    case Qt::Key_Left:
        if (level->Depth() > 0)
            CloseFrom(level->Depth());
        break;
    case Qt::Key_Escape:
        if (level->Depth() > 0)
            CloseFrom(level->Depth());
        else
            Cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (hot >= 0 && level->IsPopup(hot))
            EnterSubMenu(level, hot);
        else if (hot >= 0 && level->IsEnabledCommand(hot))
            Choose(level, hot);
        break;
    default:
        break;
    }
}

void MenuTracker::Choose(CPopupMenuWnd* level, int position) { Finish(level->Menu()->GetItem(position)->id); }

void MenuTracker::Finish(UINT id)
{
    if (finished_)
        return;
    finished_ = true;
    result_ = id;
    loop_.exit(0);
}

UINT RunPopupMenu(CMenu* menu, UINT flags, QPoint at)
{
    if (!menu || !menu->IsCreated() || menu->GetMenuItemCount() <= 0)
        return 0;
    MenuTracker tracker(flags);
    return tracker.Run(menu, at);
}

QPoint PlacePopupMenu(QPoint at, QSize size, UINT flags, const QRect& area)
{
    const Side horizontal = (flags & TPM_CENTERALIGN)  ? Side::Centre
                            : (flags & TPM_RIGHTALIGN) ? Side::Before
                                                       : Side::After;
    const Side vertical = (flags & TPM_VCENTERALIGN)  ? Side::Centre
                          : (flags & TPM_BOTTOMALIGN) ? Side::Before
                                                      : Side::After;
    const int right = area.left() + area.width(), bottom = area.top() + area.height();
    return QPoint(PlaceAxis(at.x(), at.x(), size.width(), horizontal, area.left(), right),
                  PlaceAxis(at.y(), at.y(), size.height(), vertical, area.top(), bottom));
}

QPoint PlaceSubMenu(const QRect& parent, const QRect& item, QSize size, const QRect& area)
{
    // The sub-menu overlaps its parent's frame so that its items line up with the parent item.
    const int frame = CPopupMenuWnd::kFrame;
    const int right = area.left() + area.width(), bottom = area.top() + area.height();
    const int x = PlaceAxis(parent.left() + parent.width() - frame, parent.left() + frame, size.width(), Side::After,
                            area.left(), right);
    const int y = PlaceAxis(item.top() - frame, item.top() + item.height() + frame, size.height(), Side::After,
                            area.top(), bottom);
    return QPoint(x, y);
}
