#include "platform/duilib/ui_container.h"

#include <algorithm>

#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_render.h"

namespace DuiLib {

CContainerUI::~CContainerUI()
{
    for (CControlUI* item : m_items)
        delete item;
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Container"))
        return this;
    return CControlUI::GetInterface(name);
}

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
    m_items.erase(m_items.begin() + index);
    ReleaseItem(control);
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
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

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    for (CControlUI* item : m_items)
        item->SetManager(manager, this, init);
    CControlUI::SetManager(manager, parent, init);
}

RECT CContainerUI::InnerRect() const
{
    return DeflateRect(m_rcItem, m_rcInset);
}

void CContainerUI::PlaceFloatItem(CControlUI* item)
{
    const RECT pos = item->GetFloatPos();
    RECT rc = MakeRect(m_rcItem.left + pos.left, m_rcItem.top + pos.top, 0, 0);
    const SIZE size = item->EstimateSize(SIZE{});
    rc.right = rc.left + (size.cx > 0 ? size.cx : RectWidth(pos));
    rc.bottom = rc.top + (size.cy > 0 ? size.cy : RectHeight(pos));
    item->SetPos(rc, false);
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    const RECT inner = InnerRect();
    for (CControlUI* item : m_items) {
        if (!item->IsVisible())
            continue;
        if (item->IsFloat()) {
            PlaceFloatItem(item);
            continue;
        }
        const RECT pad = item->GetPadding();
        RECT child = MakeRect(inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                              inner.bottom - pad.bottom);
        const SIZE size = item->EstimateSize(SIZE{RectWidth(child), RectHeight(child)});
        if (size.cx > 0)
            child.right = child.left + size.cx;
        if (size.cy > 0)
            child.bottom = child.top + size.cy;
        item->SetPos(child, false);
    }
}

void CContainerUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"inset"))
        SetInset(ParseRect(value));
    else if (EqualsNoCase(name, L"childpadding"))
        SetChildPadding(ParseInt(value));
    else
        CControlUI::SetAttribute(name, value);
}

bool CContainerUI::DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl)
{
    if (!ToQRect(paintRect).intersects(ToQRect(m_rcItem)))
        return true;
    CControlUI::DoPaint(painter, paintRect, stopControl);
    painter.save();
    painter.setClipRect(ToQRect(m_rcItem), Qt::IntersectClip);
    for (CControlUI* item : m_items) {
        if (item == stopControl)
            break;
        if (!item->IsVisible())
            continue;
        if (!item->DoPaint(painter, paintRect, stopControl)) {
            painter.restore();
            return false;
        }
    }
    painter.restore();
    return true;
}

CControlUI* CContainerUI::FindControlAt(POINT pt)
{
    // Later items are painted over earlier ones, so they are hit first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        CControlUI* item = *it;
        if (!item->IsVisible() || !PtInRect(item->GetPos(), pt))
            continue;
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

void LayoutLinear(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding,
                  bool vertical, int scrollOffset)
{
    const int length = vertical ? RectHeight(inner) : RectWidth(inner);
    const int across = vertical ? RectWidth(inner) : RectHeight(inner);
    int fixedTotal = 0;
    int autoCount = 0;
    int laid = 0;
    for (CControlUI* item : items) {
        if (!item->IsVisible() || item->IsFloat())
            continue;
        const RECT pad = item->GetPadding();
        const SIZE size = item->EstimateSize(SIZE{RectWidth(inner), RectHeight(inner)});
        const int fixed = vertical ? size.cy : size.cx;
        fixedTotal += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        if (fixed > 0)
            fixedTotal += fixed;
        else
            ++autoCount;
        ++laid;
    }
    if (laid > 1)
        fixedTotal += childPadding * (laid - 1);
    const int rest = std::max(0, length - fixedTotal);
    const int share = autoCount > 0 ? rest / autoCount : 0;
    int remainder = autoCount > 0 ? rest - share * autoCount : 0;

    int cursor = (vertical ? inner.top : inner.left) - scrollOffset;
    for (CControlUI* item : items) {
        if (!item->IsVisible() || item->IsFloat())
            continue;
        const RECT pad = item->GetPadding();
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
            cursor += pad.top;
            const int width = crossFixed > 0 ? crossFixed : across - pad.left - pad.right;
            rc = MakeRect(inner.left + pad.left, cursor, inner.left + pad.left + width, cursor + along);
            cursor += along + pad.bottom + childPadding;
        } else {
            cursor += pad.left;
            const int height = crossFixed > 0 ? crossFixed : across - pad.top - pad.bottom;
            rc = MakeRect(cursor, inner.top + pad.top, cursor + along, inner.top + pad.top + height);
            cursor += along + pad.right + childPadding;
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
    CControlUI::SetPos(rc, needInvalidate);
    LayoutLinear(m_items, InnerRect(), m_iChildPadding, true);
    for (CControlUI* item : m_items)
        if (item->IsVisible() && item->IsFloat())
            PlaceFloatItem(item);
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
    LayoutLinear(m_items, InnerRect(), m_iChildPadding, false);
    for (CControlUI* item : m_items)
        if (item->IsVisible() && item->IsFloat())
            PlaceFloatItem(item);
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
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::DoInit()
{
    // The skin's "selectedid" names an item that did not exist yet when it was read.
    if (m_iInitialSel >= 0 && m_iInitialSel != m_iCurSel)
        SelectItem(m_iInitialSel);
}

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
        m_iInitialSel = ParseInt(value);
        SelectItem(m_iInitialSel);
    } else
        CContainerUI::SetAttribute(name, value);
}

} // namespace DuiLib
