/*
 * Lays out, scrolls, paints and hit-tests a tree of child controls that each container owns and
 * deletes. Layout starts in SetPos. The base container stacks its items. The linear layouts first
 * measure the fixed lengths, then let LayoutScrollBars set the scroll range, the clamped position
 * and the bar, and only then place the items shifted by that position. SetPos leaves the item area
 * in m_rcItemArea, which painting, hit testing and key scrolling all read, so these see the result
 * of the last layout. The tab layout keeps m_iCurSel pointing at its one visible item through
 * every insertion and removal.
 */
#include "platform/duilib/ui_container.h"

#include <algorithm>
#include <climits>

#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_render.h"
#include "platform/duilib/ui_scrollbar.h"

namespace DuiLib {

// Deletes the items at once rather than through the manager's delayed cleanup, so nothing may
// still hold them when a container is destroyed.
CContainerUI::~CContainerUI()
{
    for (CControlUI* item : m_items)
        delete item;
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Container"))
        return this;
    return CControlUI::GetInterface(name);
}

// Returns null for any index outside the items. RemoveAt relies on this as its bounds check.
CControlUI* CContainerUI::GetItemAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// The index is checked against the current count, and the erase followed by the insert keeps that
// count. Moving A to 2 in A,B,C erases it to give B,C, then inserts at 2 (the end) to give B,C,A.
bool CContainerUI::SetItemIndex(CControlUI* control, int index)
{
    const int current = GetItemIndex(control);
    if (current < 0 || index < 0 || index >= static_cast<int>(m_items.size()))
        return false;
    m_items.erase(m_items.begin() + current);
    m_items.insert(m_items.begin() + index, control);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, static_cast<int>(m_items.size())); }

// The index may equal the count, which appends. A control already in this container is refused, so
// one pointer is never owned twice. Without a manager the control still learns its parent through
// SetManager.
bool CContainerUI::AddAt(CControlUI* control, int index)
{
    if (control == nullptr || index < 0 || index > static_cast<int>(m_items.size()))
        return false;
    if (GetItemIndex(control) >= 0)
        return false;
    m_items.insert(m_items.begin() + index, control);
    if (m_pManager != nullptr)
        m_pManager->InitControls(control, this);
    else
        control->SetManager(nullptr, this, false);
    NeedUpdate();
    return true;
}

// The caller has already taken the control out of m_items. With a manager, deletion is handed to
// the manager's delayed cleanup; without one it happens here.
void CContainerUI::ReleaseItem(CControlUI* control)
{
    if (m_pManager != nullptr) {
        m_pManager->AddDelayedCleanup(control);
    } else {
        delete control;
    }
}

bool CContainerUI::Remove(CControlUI* control)
{
    const int index = GetItemIndex(control);
    if (index < 0)
        return false;
    return RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index)
{
    CControlUI* control = GetItemAt(index);
    if (control == nullptr)
        return false;
    // The item is erased before it is released, so the list never holds a pointer that may already
    // be deleted.
    m_items.erase(m_items.begin() + index);
    ReleaseItem(control);
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
    // The swap empties m_items before any item is released, so code reached during release sees no
    // stale items.
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* item : items)
        ReleaseItem(item);
    NeedUpdate();
}

void CContainerUI::SetInset(RECT rc)
{
    m_rcInset = rc;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding)
{
    m_iChildPadding = padding;
    NeedUpdate();
}

// Children and bars are passed this container as their parent before this control takes the
// manager itself. The bars are never initialised here.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    for (CControlUI* item : m_items)
        item->SetManager(manager, this, init);
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar != nullptr)
            bar->SetManager(manager, this, false);
    CControlUI::SetManager(manager, parent, init);
}

RECT CContainerUI::InnerRect() const { return DeflateRect(m_rcItem, m_rcInset); }

RECT CContainerUI::ItemClipRect(const CControlUI* item) const
{
    // A floating item is clipped only by the container's own rectangle, so neither the inset nor
    // the scroll bars cut it.
    return item != nullptr && item->IsFloat() ? m_rcItem : m_rcItemArea;
}

void CContainerUI::PlaceFloatItem(CControlUI* item)
{
    const RECT pos = item->GetFloatPos();
    // The item's "pos" counts from the container's top-left. A container at (100,50) with pos
    // (10,20,60,40) and no estimated size gets (110,70,160,90). A positive estimate replaces the
    // width or height that pos gives.
    RECT rc = MakeRect(SatAdd(m_rcItem.left, pos.left), SatAdd(m_rcItem.top, pos.top), 0, 0);
    const SIZE size = item->EstimateSize(SIZE{});
    rc.right = SatAdd(rc.left, size.cx > 0 ? size.cx : RectWidth(pos));
    rc.bottom = SatAdd(rc.top, size.cy > 0 ? size.cy : RectHeight(pos));
    item->SetPos(rc, false);
}

void CContainerUI::PlaceFloatItems()
{
    for (CControlUI* item : m_items)
        if (item->IsVisible() && item->IsFloat())
            PlaceFloatItem(item);
}

// The base layout gives every visible laid-out item the whole inner area less its padding, shrunk
// from the top-left to any positive estimated size. This stacks the items and uses no scroll bars.
void CContainerUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    const RECT inner = InnerRect();
    m_rcItemArea = inner;
    for (CControlUI* item : m_items) {
        if (!item->IsVisible())
            continue;
        if (item->IsFloat()) {
            PlaceFloatItem(item);
            continue;
        }
        const RECT pad = item->GetPadding();
        RECT child = DeflateRect(inner, pad);
        const SIZE size = item->EstimateSize(SIZE{RectWidth(child), RectHeight(child)});
        if (size.cx > 0)
            child.right = SatAdd(child.left, size.cx);
        if (size.cy > 0)
            child.bottom = SatAdd(child.top, size.cy);
        item->SetPos(child, false);
    }
}

// The position is clamped first, and an unchanged position does nothing, so repeated wheel events
// at an end cause no relayout. The new offset takes effect at the next layout.
void CContainerUI::SetScrollPos(SIZE pos)
{
    pos.cx = std::clamp<LONG>(pos.cx, 0, m_szScrollRange.cx);
    pos.cy = std::clamp<LONG>(pos.cy, 0, m_szScrollRange.cy);
    if (pos.cx == m_szScrollPos.cx && pos.cy == m_szScrollPos.cy)
        return;
    m_szScrollPos = pos;
    NeedUpdate();
}

void CContainerUI::ScrollBy(int dx, int dy)
{
    SIZE pos = m_szScrollPos;
    // SatAdd keeps huge deltas such as Home or End from overflowing before SetPos clamps them.
    pos.cx = SatAdd(pos.cx, dx);
    pos.cy = SatAdd(pos.cy, dy);
    SetScrollPos(pos);
}

void CContainerUI::EnableScrollBar(bool vertical, bool horizontal)
{
    // A new bar takes the stored style, its owner and direction, and the manager. Asking for a
    // state that already holds changes nothing but the update request.
    auto update = [this](CScrollBarUI*& bar, bool wanted, bool horizontal, const CDuiString& style) {
        if (wanted && bar == nullptr) {
            bar = new CScrollBarUI;
            bar->SetOwner(this, horizontal);
            bar->ApplyAttributeList(style);
            bar->SetManager(m_pManager, this, false);
        } else if (!wanted && bar != nullptr) {
            delete bar;
            bar = nullptr;
        }
    };
    update(m_pVerticalScrollBar, vertical, false, m_sVerticalScrollBarStyle);
    update(m_pHorizontalScrollBar, horizontal, true, m_sHorizontalScrollBarStyle);
    NeedUpdate();
}

void CContainerUI::ApplyScrollBarStyle(CScrollBarUI* bar, const CDuiString& style)
{
    if (bar != nullptr)
        bar->ApplyAttributeList(style);
    NeedUpdate();
}

// The range is the content minus the view, floored at 0. With height 200 and content 500 the range
// is 300. The bar then takes its thickness, capped at the cross room, from the far edge: width 150
// with thickness 12 puts the bar at left 138 and trims the item area's right edge to 138. The view
// along the axis is measured before the bar takes its room.
RECT CContainerUI::LayoutScrollBars(RECT area, bool vertical, int content)
{
    CScrollBarUI* bar = vertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    CScrollBarUI* across = vertical ? m_pHorizontalScrollBar : m_pVerticalScrollBar;
    const int view = vertical ? RectHeight(area) : RectWidth(area);
    const int range = std::max(0, SatSub(content, view));
    if (bar != nullptr && range > 0) {
        const int room = vertical ? RectWidth(area) : RectHeight(area);
        const int thickness = std::min(bar->GetThickness(), room);
        RECT rc = area;
        if (vertical)
            area.right = rc.left = SatSub(rc.right, thickness);
        else
            area.bottom = rc.top = SatSub(rc.bottom, thickness);
        bar->SetPos(rc, false);
    }
    (vertical ? m_szScrollRange.cy : m_szScrollRange.cx) = range;
    (vertical ? m_szScrollRange.cx : m_szScrollRange.cy) = 0;
    // Both positions are clamped again because the range may have shrunk since the last scroll.
    // Only the laid-out axis keeps a range, and the other bar is always hidden.
    m_szScrollPos.cx = std::clamp<LONG>(m_szScrollPos.cx, 0, m_szScrollRange.cx);
    m_szScrollPos.cy = std::clamp<LONG>(m_szScrollPos.cy, 0, m_szScrollRange.cy);
    if (bar != nullptr) {
        bar->SetShown(range > 0);
        bar->SetScrollState(range, vertical ? m_szScrollPos.cy : m_szScrollPos.cx, view);
    }
    if (across != nullptr)
        across->SetShown(false);
    return area;
}

// The order matters: the scroll position must be clamped by LayoutScrollBars before it is read as
// the offset. Floating items are placed last, relative to the container and not scrolled.
void CContainerUI::LayoutLinearItems(bool vertical)
{
    const RECT inner = InnerRect();
    const int content = MeasureLinear(m_items, inner, m_iChildPadding, vertical);
    m_rcItemArea = LayoutScrollBars(inner, vertical, content);
    const int offset = vertical ? m_szScrollPos.cy : m_szScrollPos.cx;
    LayoutLinear(m_items, m_rcItemArea, m_iChildPadding, vertical, offset);
    PlaceFloatItems();
}

// Each scroll-bar switch keeps the other bar as it is. Each style is stored first, so a bar
// created later still gets it.
void CContainerUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"inset")) {
        SetInset(ParseRect(value));
    } else if (EqualsNoCase(name, L"childpadding")) {
        SetChildPadding(ParseInt(value));
    } else if (EqualsNoCase(name, L"vscrollbar")) {
        EnableScrollBar(ParseBool(value), m_pHorizontalScrollBar != nullptr);
    } else if (EqualsNoCase(name, L"hscrollbar")) {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBool(value));
    } else if (EqualsNoCase(name, L"vscrollbarstyle")) {
        m_sVerticalScrollBarStyle = value;
        ApplyScrollBarStyle(m_pVerticalScrollBar, value);
    } else if (EqualsNoCase(name, L"hscrollbarstyle")) {
        m_sHorizontalScrollBarStyle = value;
        ApplyScrollBarStyle(m_pHorizontalScrollBar, value);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// One wheel notch or arrow key scrolls this far.
constexpr int kScrollLine = 30;

// The scrolling axis is vertical whenever a vertical range exists, else horizontal. Arrows for the
// other axis return false, so the base control handles them. Home and End move by the whole range
// and rely on clamping: with range 300 and position 120, End gives 420, clamped to 300.
bool CContainerUI::HandleScrollKey(const TEventUI& event)
{
    const bool vertical = m_szScrollRange.cy > 0;
    const int page = vertical ? RectHeight(m_rcItemArea) : RectWidth(m_rcItemArea);
    const int range = vertical ? m_szScrollRange.cy : m_szScrollRange.cx;
    const WPARAM back = vertical ? VK_UP : VK_LEFT;
    const WPARAM forth = vertical ? VK_DOWN : VK_RIGHT;
    int delta = 0;
    switch (event.wParam) {
    case VK_UP:
    case VK_LEFT:
    case VK_DOWN:
    case VK_RIGHT:
        if (event.wParam != back && event.wParam != forth)
            return false;
        delta = event.wParam == back ? -kScrollLine : kScrollLine;
        break;
    case VK_PRIOR:
        delta = -page;
        break;
    case VK_NEXT:
        delta = page;
        break;
    case VK_HOME:
        delta = -range;
        break;
    case VK_END:
        delta = range;
        break;
    default:
        return false;
    }
    ScrollBy(vertical ? 0 : delta, vertical ? delta : 0);
    return true;
}

// A container with no range in either axis passes every event on. On a wheel event, wParam 0
// scrolls 30 pixels toward the start and any other value scrolls toward the end, along the same
// axis the keys use.
void CContainerUI::DoEvent(TEventUI& event)
{
    const bool scrolls = m_szScrollRange.cx > 0 || m_szScrollRange.cy > 0;
    if (scrolls && event.Type == UIEVENT_SCROLLWHEEL) {
        const int delta = event.wParam == 0 ? -kScrollLine : kScrollLine;
        ScrollBy(m_szScrollRange.cy > 0 ? 0 : delta, m_szScrollRange.cy > 0 ? delta : 0);
        return;
    }
    if (scrolls && event.Type == UIEVENT_KEYDOWN && HandleScrollKey(event))
        return;
    CControlUI::DoEvent(event);
}

// Returns true to let painting go on and false to stop it. Items are painted in order up to
// stopControl, and a false from any child stops everything. The bars are painted last, over the
// items, clipped to the container.
bool CContainerUI::DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl)
{
    if (!ToQRect(paintRect).intersects(ToQRect(m_rcItem)))
        return true;
    CControlUI::DoPaint(painter, paintRect, stopControl);
    // Each item gets the part of the paint area its place allows; its own painting clips to it.
    const QRect area = ToQRect(paintRect);
    for (CControlUI* item : m_items) {
        if (item == stopControl)
            break;
        if (!item->IsVisible())
            continue;
        const QRect clip = area.intersected(ToQRect(ItemClipRect(item)));
        if (clip.isEmpty())
            continue;
        if (!item->DoPaint(painter, FromQRect(clip), stopControl))
            return false;
    }
    const QRect own = area.intersected(ToQRect(m_rcItem));
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar != nullptr && bar->IsVisible())
            bar->DoPaint(painter, FromQRect(own), nullptr);
    return true;
}

CControlUI* CContainerUI::FindControlAt(POINT pt)
{
    // The bars are tested first because they sit over the item area.
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
        if (bar != nullptr && bar->IsVisible() && PtInRect(bar->GetPos(), pt))
            return bar;
    // Later items are painted over earlier ones, so they are hit first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        CControlUI* item = *it;
        if (!item->IsVisible() || !PtInRect(item->GetPos(), pt))
            continue;
        if (!PtInRect(ItemClipRect(item), pt))
            continue; // scrolled out of view
        // The deepest control under the point wins. When a nested container finds nothing, it is
        // returned itself only if it takes the mouse.
        if (auto* container = dynamic_cast<CContainerUI*>(item)) {
            CControlUI* inner = container->FindControlAt(pt);
            if (inner != nullptr)
                return inner;
        }
        if (item->IsMouseEnabled())
            return item;
    }
    return nullptr;
}

namespace {

// Totals are long long so that large sizes and paddings can be added without overflowing.
struct LinearExtent {
    long long fixedTotal = 0; // fixed lengths, paddings and child paddings
    int autoCount = 0;        // items that share the rest
};

// Padding always counts, and a positive estimate counts as fixed; otherwise the item shares the
// rest. Heights 40, 0 and 60 with no padding and a child padding of 5 give fixedTotal 110 (100
// plus two gaps of 5) and autoCount 1.
LinearExtent MeasureExtent(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding, bool vertical)
{
    LinearExtent extent;
    int laid = 0;
    for (CControlUI* item : items) {
        if (!item->IsVisible() || item->IsFloat())
            continue;
        const RECT pad = item->GetPadding();
        const SIZE size = item->EstimateSize(SIZE{RectWidth(inner), RectHeight(inner)});
        const int fixed = vertical ? size.cy : size.cx;
        extent.fixedTotal +=
            vertical ? static_cast<long long>(pad.top) + pad.bottom : static_cast<long long>(pad.left) + pad.right;
        if (fixed > 0)
            extent.fixedTotal += fixed;
        else
            ++extent.autoCount;
        ++laid;
    }
    if (laid > 1)
        extent.fixedTotal += static_cast<long long>(childPadding) * (laid - 1);
    return extent;
}

} // namespace

int MeasureLinear(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding, bool vertical)
{
    const long long total = MeasureExtent(items, inner, childPadding, vertical).fixedTotal;
    // A negative total from negative paddings reads as 0, and an oversized total reads as INT_MAX.
    return static_cast<int>(std::clamp<long long>(total, 0, INT_MAX));
}

void LayoutLinear(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding, bool vertical,
                  int scrollOffset)
{
    const int length = vertical ? RectHeight(inner) : RectWidth(inner);
    const int across = vertical ? RectWidth(inner) : RectHeight(inner);
    const LinearExtent extent = MeasureExtent(items, inner, childPadding, vertical);
    // The rest is split evenly, and the first items without a size each take one spare pixel. A
    // rest of 91 over two such items gives 46 and 45. When fixed sizes overrun the length, these
    // items get 0.
    const long long rest = std::max<long long>(0, length - extent.fixedTotal);
    const int autoCount = extent.autoCount;
    const int share = autoCount > 0 ? static_cast<int>(rest / autoCount) : 0;
    int remainder = autoCount > 0 ? static_cast<int>(rest - static_cast<long long>(share) * autoCount) : 0;

    // The cursor starts scrolled back by the offset, so items before it land above or left of the
    // inner area and are clipped when painted.
    LONG cursor = SatSub(vertical ? inner.top : inner.left, scrollOffset);
    for (CControlUI* item : items) {
        if (!item->IsVisible() || item->IsFloat())
            continue;
        const RECT pad = item->GetPadding();
        // The estimate is asked again with the same available size. The shares were computed from
        // the measurement pass, so an estimate that answers differently here makes the items
        // overrun or fall short of the length.
        const SIZE size = item->EstimateSize(SIZE{RectWidth(inner), RectHeight(inner)});
        int along = vertical ? size.cy : size.cx;
        if (along <= 0) {
            along = share;
            if (remainder > 0) {
                ++along;
                --remainder;
            }
        }
        const int crossFixed = vertical ? size.cx : size.cy;
        RECT rc;
        if (vertical) {
            cursor = SatAdd(cursor, pad.top);
            // Across the axis, an item fills the room less its paddings unless it has a positive
            // fixed size, and it is always aligned to the start.
            const LONG fill = SatSub(SatSub(across, pad.left), pad.right);
            const LONG width = crossFixed > 0 ? crossFixed : fill;
            const LONG left = SatAdd(inner.left, pad.left);
            rc = MakeRect(left, cursor, SatAdd(left, width), SatAdd(cursor, along));
            cursor = SatAdd(SatAdd(SatAdd(cursor, along), pad.bottom), childPadding);
        } else {
            cursor = SatAdd(cursor, pad.left);
            const LONG fill = SatSub(SatSub(across, pad.top), pad.bottom);
            const LONG height = crossFixed > 0 ? crossFixed : fill;
            const LONG top = SatAdd(inner.top, pad.top);
            rc = MakeRect(cursor, top, SatAdd(cursor, along), SatAdd(top, height));
            cursor = SatAdd(SatAdd(SatAdd(cursor, along), pad.right), childPadding);
        }
        item->SetPos(rc, false);
    }
}

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"VerticalLayout"))
        return this;
    return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate)
{
    // Calls CControlUI::SetPos directly, skipping the base container's stacking layout.
    CControlUI::SetPos(rc, needInvalidate);
    LayoutLinearItems(true);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"HorizontalLayout"))
        return this;
    return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    LayoutLinearItems(false);
}

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"TabLayout"))
        return this;
    return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index)
{
    // The first item added becomes the selection and is shown, and later items start hidden.
    // Inserting at or before the selection shifts it: with the selection at 1, inserting at 0
    // moves it to 2.
    if (!CContainerUI::AddAt(control, index))
        return false;
    if (m_iCurSel < 0) {
        m_iCurSel = GetItemIndex(control);
        control->SetVisible(true);
    } else {
        if (index <= m_iCurSel)
            ++m_iCurSel;
        control->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::RemoveAt(int index)
{
    if (!CContainerUI::RemoveAt(index))
        return false;
    // The selection is cleared first, so removing the last item leaves -1 when SelectItem refuses
    // -1. With three items, removing the selected one at index 2 selects 1.
    if (index == m_iCurSel) {
        m_iCurSel = -1;
        SelectItem(GetCount() > 0 ? std::min(index, GetCount() - 1) : -1);
    } else if (index < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll()
{
    // The selection is cleared before the items go, since no index stays valid afterwards.
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::DoInit()
{
    // The skin's "selectedid" names an item that did not exist yet when it was read.
    if (m_iInitialSel >= 0 && m_iInitialSel != m_iCurSel)
        SelectItem(m_iInitialSel);
}

// Every item other than the selected one is hidden, so exactly one item is visible after a
// selection.
bool CTabLayoutUI::SelectItem(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_iCurSel = index;
    for (int i = 0; i < GetCount(); ++i)
        GetItemAt(i)->SetVisible(i == index);
    NeedUpdate();
    return true;
}

void CTabLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"selectedid")) {
        // A "selectedid" that is out of range when it is read is only remembered, because
        // SelectItem returns false; DoInit applies it.
        m_iInitialSel = ParseInt(value);
        SelectItem(m_iInitialSel);
    } else
        CContainerUI::SetAttribute(name, value);
}

} // namespace DuiLib
