/*
 * Implements list elements, lists and combo boxes on top of the shared owner template. An element
 * passes button presses and releases to its owner through IListOwnerUI. It paints its background
 * and text from the owner's TListInfoUI, so the item look is set once on the list or combo.
 * CListUI scrolls the selection into view and reports a finished click as item-click. CComboUI
 * paints only the selected text and a drop arrow, and on release builds a QMenu of the element
 * texts whose actions select by index.
 */
#include "platform/duilib/ui_list.h"

#include <QMenu>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>

#include "platform/duilib/ui_manager.h"

namespace DuiLib {

// Names are compared without case. "itemalign" goes through ApplyTextStyleAttribute under the name
// "align", so item alignment is parsed like a control's own "align". A false result lets callers
// fall through to their base SetAttribute.
bool ApplyListInfoAttribute(TListInfoUI& info, const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"itemfont"))
        info.nFont = ParseInt(value);
    else if (EqualsNoCase(name, L"itemalign"))
        ApplyTextStyleAttribute(info.uTextStyle, L"align", value);
    else if (EqualsNoCase(name, L"itemtextpadding"))
        info.rcTextPadding = ParseRect(value);
    else if (EqualsNoCase(name, L"itemtextcolor"))
        info.dwTextColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itembkcolor"))
        info.dwBkColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itemselectedtextcolor"))
        info.dwSelectedTextColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itemselectedbkcolor"))
        info.dwSelectedBkColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itemhottextcolor"))
        info.dwHotTextColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itemhotbkcolor"))
        info.dwHotBkColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itemdisabledtextcolor"))
        info.dwDisabledTextColor = ParseColor(value);
    else if (EqualsNoCase(name, L"itemheight"))
        info.nItemHeight = ParseInt(value);
    else
        return false;
    return true;
}

// ---- CListElementUI ----

void CListElementUI::SetSelected(bool selected)
{
    m_bSelected = selected;
    // Repaints so the selected colors show at once.
    AsControl()->Invalidate();
}

SIZE CListElementUI::ElementSize(SIZE fixed) const
{
    // A fixed height of zero or less counts as unset and takes the owner's nItemHeight, or the
    // TListInfoUI default of 25 with no owner. For example, fixed {0,0} in a list with itemheight
    // 30 gives {0,30}; the width is kept as passed.
    if (fixed.cy <= 0)
        fixed.cy = m_pOwner != nullptr ? m_pOwner->GetListInfo()->nItemHeight : TListInfoUI().nItemHeight;
    return fixed;
}

bool CListElementUI::HandleElementEvent(TEventUI& event)
{
    CControlUI* self = AsControl();
    switch (event.Type) {
    // A double click counts as a press, so the second click of a pair still selects. Disabled or
    // ownerless elements take the press but select nothing.
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (self->IsEnabled() && m_pOwner != nullptr) {
            m_bPressed = true;
            m_pOwner->OnElementPressed(this);
        }
        return true;
    case UIEVENT_BUTTONUP:
        // A click is reported only when this element saw the press and the pointer is still inside
        // it. The manager sends the release to the pressed control even when the pointer has moved
        // off it.
        if (m_bPressed) {
            m_bPressed = false;
            if (m_pOwner != nullptr && PtInRect(self->GetPos(), event.ptMouse))
                m_pOwner->OnElementClicked(this);
        }
        return true;
    case UIEVENT_MOUSEENTER:
        // The hot flag picks the hot colors in PaintElementBk and PaintText.
        m_bHot = true;
        self->Invalidate();
        return true;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        self->Invalidate();
        return true;
    default:
        // Unused events return false so the element kind can pass them to its base class.
        return false;
    }
}

void CListElementUI::PaintElementBk(QPainter& painter, const RECT& rc)
{
    CControlUI* self = AsControl();
    ARGB color = self->GetBkColor();
    // The selected color wins, then the hot color, then the control's own background, then the
    // owner's item background; an owner color only counts when its ArgbValue is nonzero. For
    // example, a selected, hot element with no selected color but a hot color paints the hot
    // color.
    if (m_pOwner != nullptr) {
        const TListInfoUI* info = m_pOwner->GetListInfo();
        if (m_bSelected && ArgbValue(info->dwSelectedBkColor) != 0)
            color = info->dwSelectedBkColor;
        else if (m_bHot && ArgbValue(info->dwHotBkColor) != 0)
            color = info->dwHotBkColor;
        else if (ArgbValue(color) == 0)
            color = info->dwBkColor;
    }
    if (ArgbValue(color) != 0)
        painter.fillRect(ToQRect(rc), ToQColor(color));
}

// ---- CListLabelElementUI ----

CListLabelElementUI::CListLabelElementUI() { m_uTextStyle = DT_VCENTER | DT_SINGLELINE; }

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const CDuiString& name)
{
    // Both element kinds answer to "ListItem", so callers can ask for either with one name.
    if (EqualsNoCase(name, L"ListLabelElement") || EqualsNoCase(name, L"ListItem"))
        return this;
    return CLabelUI::GetInterface(name);
}

SIZE CListLabelElementUI::EstimateSize(SIZE available)
{
    (void)available;
    // The available space is ignored; the size depends only on the fixed size and the owner's item
    // height.
    return ElementSize(m_cxyFixed);
}

void CListLabelElementUI::DoEvent(TEventUI& event)
{
    if (!HandleElementEvent(event))
        CLabelUI::DoEvent(event);
}

void CListLabelElementUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"itemtextpadding")) {
        // The flag records that this element has its own padding, since the rectangle alone cannot
        // tell unset from zero; PaintText then prefers it over the list's itemtextpadding.
        m_rcTextPadding = ParseRect(value);
        m_bOwnTextPadding = true;
        Invalidate();
    } else if (EqualsNoCase(name, L"selected")) {
        // Only this element's flag changes; the owner's m_iCurSel is not touched here.
        SetSelected(ParseBool(value));
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CListLabelElementUI::PaintBkColor(QPainter& painter) { PaintElementBk(painter, m_rcItem); }

void CListLabelElementUI::PaintText(QPainter& painter)
{
    // Without an owner the element draws like a plain label.
    if (m_pOwner == nullptr) {
        CLabelUI::PaintText(painter);
        return;
    }
    const TListInfoUI* info = m_pOwner->GetListInfo();
    // The disabled color wins outright; the selected and hot colors apply only when nonzero,
    // otherwise the item text color stays.
    ARGB color = info->dwTextColor;
    if (!IsEnabled())
        color = info->dwDisabledTextColor;
    else if (m_bSelected && ArgbValue(info->dwSelectedTextColor) != 0)
        color = info->dwSelectedTextColor;
    else if (m_bHot && ArgbValue(info->dwHotTextColor) != 0)
        color = info->dwHotTextColor;
    const RECT rc = DeflateRect(m_rcItem, m_bOwnTextPadding ? m_rcTextPadding : info->rcTextPadding);
    // The element's own font index is used when set, else the list's itemfont. The owner's
    // uTextStyle is used, not the label's own style.
    const QFont font =
        m_pManager != nullptr ? m_pManager->GetFont(m_iFont >= 0 ? m_iFont : info->nFont) : GetFontOrDefault();
    DrawTextIn(painter, rc, GetText(), color, font, info->uTextStyle);
}

// ---- CListContainerElementUI ----

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"ListContainerElement") || EqualsNoCase(name, L"ListItem"))
        return this;
    return CContainerUI::GetInterface(name);
}

SIZE CListContainerElementUI::EstimateSize(SIZE available)
{
    (void)available;
    return ElementSize(m_cxyFixed);
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    if (!HandleElementEvent(event))
        CContainerUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(QPainter& painter) { PaintElementBk(painter, m_rcItem); }

// ---- CListUI ----

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }

void* CListUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"List"))
        return this;
    return CVerticalLayoutUI::GetInterface(name);
}

void CListUI::RemoveAll()
{
    // The scroll position goes back to the top before the items go, so a refilled list starts
    // unscrolled.
    SetScrollPos(SIZE{});
    CListOwnerUI<CVerticalLayoutUI>::RemoveAll();
}

bool CListUI::SelectItem(int index, bool takeFocus)
{
    // The base also succeeds when the index is already selected, so reselecting still scrolls the
    // element into view.
    if (!CListOwnerUI<CVerticalLayoutUI>::SelectItem(index, takeFocus))
        return false;
    CControlUI* control = GetItemAt(index);
    if (control == nullptr)
        return true;
    // Scrolls by the distance the element sticks out of the visible clip area, so its edge just
    // meets that area. For example, an element top of 80 against an area top of 100 gives -20. An
    // element taller than the area is aligned by its top.
    const RECT area = ItemClipRect(control);
    const RECT& pos = control->GetPos();
    if (pos.top < area.top)
        ScrollBy(0, SatSub(pos.top, area.top));
    else if (pos.bottom > area.bottom)
        ScrollBy(0, SatSub(pos.bottom, area.bottom));
    return true;
}

void CListUI::OnElementPressed(CListElementUI* element)
{
    // With focus on the element, HandleKeyDown walks up from it to this list's scroll range.
    element->AsControl()->SetFocus(); // the keys then scroll this list
    // SelectByUser ignores an index of -1 and reports item-select only when the selection changes.
    SelectByUser(GetItemIndex(element->AsControl()));
}

void CListUI::OnElementClicked(CListElementUI* element)
{
    // The press already selected the element, so item-select comes before item-click.
    if (m_pManager != nullptr)
        m_pManager->SendNotify(element->AsControl(), DUI_MSGTYPE_ITEMCLICK);
}

void CListUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // Item attributes change every element's look, so the whole list repaints.
    if (ApplyListInfoAttribute(m_info, name, value))
        Invalidate();
    else
        CVerticalLayoutUI::SetAttribute(name, value);
}

// ---- CComboUI ----

CComboUI::CComboUI() { m_rcTextPadding = MakeRect(4, 0, 20, 0); }

CComboUI::~CComboUI()
{
    // m_dropDown is a QPointer that turns null once the self-deleting menu closes, so only a menu
    // still open is deleted here.
    if (m_dropDown != nullptr)
        delete m_dropDown.data();
}

LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }

void* CComboUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Combo"))
        return this;
    return CContainerUI::GetInterface(name);
}

// A disabled combo reports no flags, so a press does not focus it and IsCaptionPoint treats it as
// caption.
UINT CComboUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

CDuiString CComboUI::GetText() const
{
    // Gives an empty string when GetItemAt finds nothing at the current selection.
    const CControlUI* selected = GetItemAt(GetCurSel());
    return selected != nullptr ? selected->GetText() : CDuiString();
}

// Unlike the list, the combo selects without moving focus to the element.
void CComboUI::OnElementPressed(CListElementUI* element) { SelectByUser(GetItemIndex(element->AsControl())); }

void CComboUI::OnElementClicked(CListElementUI* element) { (void)element; }

void CComboUI::ShowDropDown()
{
    // No menu opens without a manager and paint widget, while disabled, or with no elements.
    if (m_pManager == nullptr || m_pManager->GetPaintWidget() == nullptr || !IsEnabled() || GetCount() == 0)
        return;
    // A menu still open is deleted first, so at most one drop-down exists.
    if (m_dropDown != nullptr)
        delete m_dropDown.data();
    QWidget* host = m_pManager->GetPaintWidget();
    auto* menu = new QMenu(host);
    // Deleting itself on close also nulls m_dropDown through the QPointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(m_pManager->GetFont(m_info.nFont));
    menu->setMinimumWidth(GetWidth());
    menu->setStyleSheet(QStringLiteral("QMenu { background: #323232; color: #FFFFFF; border: 1px solid #5B5B5B; }"
                                       "QMenu::item { padding: 4px 12px; }"
                                       "QMenu::item:selected { background: #1E90FF; }"));
    for (int i = 0; i < GetCount(); ++i) {
        QAction* action = menu->addAction(QString::fromStdWString(GetItemAt(i)->GetText()));
        action->setCheckable(true);
        action->setChecked(i == m_iCurSel);
        // Each action captures its index; choosing it closes the menu and selects through
        // SelectByUser, so item-select is sent only on a change.
        QObject::connect(action, &QAction::triggered, menu, [this, menu, i] {
            menu->close();
            SelectByUser(i);
        });
    }
    m_dropDown = menu;
    // The menu opens at the box's bottom-left corner, mapped from paint-widget coordinates to the
    // screen.
    menu->popup(host->mapToGlobal(QPoint(m_rcItem.left, m_rcItem.bottom)));
}

void CComboUI::SetPos(RECT rc, bool needInvalidate)
{
    // The elements live in the drop-down; the box itself shows only the selected text.
    CControlUI::SetPos(rc, needInvalidate);
}

void CComboUI::SetEnabled(bool enable)
{
    CContainerUI::SetEnabled(enable);
    // Clears the hot and pushed bits so a re-enabled combo does not show a stale hot image.
    if (!IsEnabled())
        m_uButtonState = 0;
}

void CComboUI::DoEvent(TEventUI& event)
{
    bool released = false;
    if (!TrackPushState(*this, m_uButtonState, event, &released)) {
        CContainerUI::DoEvent(event);
        return;
    }
    // A release of the press tracked by TrackPushState opens the drop-down.
    if (released)
        ShowDropDown();
}

void CComboUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (ApplyListInfoAttribute(m_info, name, value))
        Invalidate();
    else if (ApplyTextStyleAttribute(m_uTextStyle, name, value))
        Invalidate();
    else if (EqualsNoCase(name, L"textpadding"))
        m_rcTextPadding = ParseRect(value);
    else if (EqualsNoCase(name, L"textcolor"))
        m_dwTextColor = ParseColor(value);
    else if (EqualsNoCase(name, L"normalimage"))
        m_sNormalImage = value;
    else if (EqualsNoCase(name, L"hotimage"))
        m_sHotImage = value;
    else if (EqualsNoCase(name, L"disabledimage"))
        m_sDisabledImage = value;
    else
        CContainerUI::SetAttribute(name, value);
}

bool CComboUI::DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl)
{
    // Skipping the container's painting keeps the elements out of the box.
    return CControlUI::DoPaint(painter, paintRect, stopControl);
}

void CComboUI::PaintStatusImage(QPainter& painter)
{
    // The disabled image is tried first, then the hot image while hot or pushed. If that draws
    // nothing, the normal image is tried, and failing that, an arrow is drawn.
    bool imaged = false;
    if (!IsEnabled())
        imaged = DrawImage(painter, m_sDisabledImage);
    else if (m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED))
        imaged = DrawImage(painter, m_sHotImage);
    if (imaged || DrawImage(painter, m_sNormalImage))
        return;
    // The drop arrow.
    const int cx = m_rcItem.right - 11;
    const int cy = (m_rcItem.top + m_rcItem.bottom) / 2;
    QPainterPath arrow;
    arrow.moveTo(cx - 4, cy - 2);
    arrow.lineTo(cx + 4, cy - 2);
    arrow.lineTo(cx, cy + 3);
    arrow.closeSubpath();
    // Save and restore keep antialiasing from leaking into later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(arrow, ToQColor(IsEnabled() ? m_dwTextColor : m_info.dwDisabledTextColor));
    painter.restore();
}

void CComboUI::PaintText(QPainter& painter)
{
    const QFont font = m_pManager != nullptr ? m_pManager->GetFont(m_iFont) : GetFontOrDefault();
    // The constructor's padding keeps 20 px on the right for the arrow, and the end ellipsis
    // shortens text that does not fit.
    DrawTextIn(painter, DeflateRect(m_rcItem, m_rcTextPadding), GetText(),
               IsEnabled() ? m_dwTextColor : m_info.dwDisabledTextColor, font, m_uTextStyle | DT_END_ELLIPSIS);
}

CControlUI* CComboUI::FindControlAt(POINT pt)
{
    (void)pt;
    // No element is ever hit inside the box, since the elements are not laid out there.
    return nullptr;
}

} // namespace DuiLib
