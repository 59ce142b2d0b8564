/*
 * Implements the label, text, button and option controls, each extending the one before it. Labels
 * hold the text style, colours and padding and draw text with them. Buttons add a state word (hot,
 * pushed, captured) that TrackPushState updates from mouse events, a click notification when a
 * press is released inside, and per-state background colours, images and text colours chosen at
 * paint time. Options add a selected flag, kept exclusive within a named group through the
 * manager's option group, along with selected variants of the images and colours. Each class's
 * SetAttribute dispatches skin attributes by name and falls back to its base class.
 */
#include "platform/duilib/ui_button.h"

#include "platform/duilib/ui_manager.h"

namespace DuiLib {

// Applies one text-style attribute to style and reports whether name was one of them, so callers
// can fall through to other attributes. Values are matched by substring. For align, "center" sets
// DT_CENTER; a value with neither "center" nor "right" clears both bits. valign works the same way
// with "bottom".
bool ApplyTextStyleAttribute(UINT& style, const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"align")) {
        style &= ~(DT_CENTER | DT_RIGHT);
        if (value.find(L"center") != CDuiString::npos)
            style |= DT_CENTER;
        else if (value.find(L"right") != CDuiString::npos)
            style |= DT_RIGHT;
        return true;
    }
    if (EqualsNoCase(name, L"valign")) {
        style &= ~(DT_VCENTER | DT_BOTTOM);
        if (value.find(L"center") != CDuiString::npos)
            style |= DT_VCENTER;
        else if (value.find(L"bottom") != CDuiString::npos)
            style |= DT_BOTTOM;
        return true;
    }
    if (EqualsNoCase(name, L"wordbreak") || EqualsNoCase(name, L"multiline")) {
        // True makes the text wrap and drops single-line mode; false does the reverse, so the two
        // flags are always set opposite to each other here.
        if (ParseBool(value)) {
            style |= DT_WORDBREAK;
            style &= ~DT_SINGLELINE;
        } else {
            style &= ~DT_WORDBREAK;
            style |= DT_SINGLELINE;
        }
        return true;
    }
    if (EqualsNoCase(name, L"endellipsis")) {
        if (ParseBool(value))
            style |= DT_END_ELLIPSIS;
        else
            style &= ~DT_END_ELLIPSIS;
        return true;
    }
    return false;
}

// ---- CLabelUI ----

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Label"))
        return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(UINT style)
{
    m_uTextStyle = style;
    Invalidate();
}

void CLabelUI::SetTextColor(ARGB color)
{
    m_dwTextColor = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(ARGB color)
{
    m_dwDisabledTextColor = color;
    Invalidate();
}

void CLabelUI::SetTextPadding(RECT rc)
{
    m_rcTextPadding = rc;
    Invalidate();
}

void CLabelUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // Works on a copy so the style is stored, and the label invalidated, only when a text-style
    // attribute matched.
    UINT style = m_uTextStyle;
    if (ApplyTextStyleAttribute(style, name, value))
        SetTextStyle(style);
    else if (EqualsNoCase(name, L"textcolor"))
        SetTextColor(ParseColor(value));
    else if (EqualsNoCase(name, L"disabledtextcolor"))
        SetDisabledTextColor(ParseColor(value));
    else if (EqualsNoCase(name, L"textpadding"))
        SetTextPadding(ParseRect(value));
    else
        CControlUI::SetAttribute(name, value);
}

void CLabelUI::PaintTextWith(QPainter& painter, const CDuiString& text, ARGB color)
{
    // Text is drawn inside the item rectangle shrunk by the padding, using the font from
    // GetFontOrDefault.
    DrawTextIn(painter, DeflateRect(m_rcItem, m_rcTextPadding), text, color, GetFontOrDefault(), m_uTextStyle);
}

void CLabelUI::PaintText(QPainter& painter)
{
    // Disabled labels take the disabled colour; buttons override PaintText to choose the colour by
    // state.
    PaintTextWith(painter, GetText(), IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor);
}

// ---- CTextUI ----

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }

void* CTextUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Text"))
        return this;
    return CLabelUI::GetInterface(name);
}

// ---- CButtonUI ----

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }

void* CButtonUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Button"))
        return this;
    return CLabelUI::GetInterface(name);
}

// Only enabled buttons take tab focus and set the cursor.
UINT CButtonUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

bool CButtonUI::Activate()
{
    // When the base activation refuses, no click is sent.
    if (!CControlUI::Activate())
        return false;
    if (m_pManager != nullptr)
        m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::SetEnabled(bool enable)
{
    CControlUI::SetEnabled(enable);
    // Clears hot, pushed and captured, so a button that is enabled again later does not start in
    // an old state.
    if (!IsEnabled())
        m_uButtonState = 0;
}

// Reports whether the event was handled; on false, the caller passes it on to the label's handler.
// releasedInside becomes true only for a button-up that ends a captured press with the pointer
// still inside.
bool TrackPushState(CControlUI& control, UINT& state, const TEventUI& event, bool* releasedInside)
{
    *releasedInside = false;
    const bool inside = PtInRect(control.GetPos(), event.ptMouse);
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        // A press inside captures the mouse, so later moves and the release are tracked even
        // outside the control.
        if (control.IsEnabled() && inside)
            state |= UISTATE_PUSHED | UISTATE_CAPTURED;
        break;
    case UIEVENT_MOUSEMOVE:
        // Moves and releases without a capture count as handled, with no repaint.
        if (!(state & UISTATE_CAPTURED))
            return true;
        // Dragging out of a captured press unpushes it, and dragging back in pushes it again.
        if (inside)
            state |= UISTATE_PUSHED;
        else
            state &= ~UISTATE_PUSHED;
        break;
    case UIEVENT_BUTTONUP:
        if (!(state & UISTATE_CAPTURED))
            return true;
        // Pressing inside, dragging out and releasing outside clears the state and leaves
        // releasedInside false, so no click follows.
        state &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        *releasedInside = inside;
        break;
    case UIEVENT_MOUSEENTER:
        if (control.IsEnabled())
            state |= UISTATE_HOT;
        break;
    case UIEVENT_MOUSELEAVE:
        state &= ~UISTATE_HOT;
        break;
    default:
        return false;
    }
    // Each handled event that reaches this point repaints the control.
    control.Invalidate();
    return true;
}

void CButtonUI::DoEvent(TEventUI& event)
{
    bool released = false;
    if (!TrackPushState(*this, m_uButtonState, event, &released)) {
        CLabelUI::DoEvent(event);
        return;
    }
    // Only a release that completes a press inside activates the button; other events the tracker
    // handled stop here.
    if (released)
        Activate();
}

void CButtonUI::SetNormalImage(const CDuiString& image)
{
    m_sNormalImage = image;
    Invalidate();
}

void CButtonUI::SetHotImage(const CDuiString& image)
{
    m_sHotImage = image;
    Invalidate();
}

void CButtonUI::SetPushedImage(const CDuiString& image)
{
    m_sPushedImage = image;
    Invalidate();
}

void CButtonUI::SetDisabledImage(const CDuiString& image)
{
    m_sDisabledImage = image;
    Invalidate();
}

void CButtonUI::SetForeImage(const CDuiString& image)
{
    m_sForeImage = image;
    Invalidate();
}

void CButtonUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"normalimage"))
        SetNormalImage(value);
    else if (EqualsNoCase(name, L"hotimage"))
        SetHotImage(value);
    else if (EqualsNoCase(name, L"pushedimage"))
        SetPushedImage(value);
    else if (EqualsNoCase(name, L"disabledimage"))
        SetDisabledImage(value);
    else if (EqualsNoCase(name, L"foreimage"))
        SetForeImage(value);
    else if (EqualsNoCase(name, L"hotforeimage"))
        m_sHotForeImage = value;
    else if (EqualsNoCase(name, L"hotbkcolor"))
        m_dwHotBkColor = ParseColor(value);
    else if (EqualsNoCase(name, L"pushedbkcolor"))
        m_dwPushedBkColor = ParseColor(value);
    else if (EqualsNoCase(name, L"hottextcolor"))
        m_dwHotTextColor = ParseColor(value);
    else if (EqualsNoCase(name, L"pushedtextcolor"))
        m_dwPushedTextColor = ParseColor(value);
    else
        CLabelUI::SetAttribute(name, value);
}

namespace {

// Returns the first colour with a non-zero value, or 0 when none is set; for example, {0, hot,
// text} gives hot.
ARGB FirstSet(std::initializer_list<ARGB> colors)
{
    for (ARGB c : colors)
        if (ArgbValue(c) != 0)
            return c;
    return static_cast<ARGB>(0);
}

} // namespace

void CButtonUI::PaintBkColor(QPainter& painter)
{
    const ARGB normal = m_dwBackColor;
    // Swaps the state colour into m_dwBackColor for the base painter, which reads that field, then
    // restores the normal colour. A pushed button with no pushed colour falls back to the hot
    // colour.
    if ((m_uButtonState & UISTATE_PUSHED) && ArgbValue(m_dwPushedBkColor) != 0)
        m_dwBackColor = m_dwPushedBkColor;
    else if ((m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) && ArgbValue(m_dwHotBkColor) != 0)
        m_dwBackColor = m_dwHotBkColor;
    CControlUI::PaintBkColor(painter);
    m_dwBackColor = normal;
}

void CButtonUI::PaintStatusImage(QPainter& painter)
{
    bool drawn = false;
    // Each branch records whether it drew. A pushed button without a pushed image shows the hot
    // image, and a state with no image of its own falls back to the normal image.
    if (!IsEnabled())
        drawn = DrawImage(painter, m_sDisabledImage);
    else if (m_uButtonState & UISTATE_PUSHED)
        drawn = DrawImage(painter, m_sPushedImage) || DrawImage(painter, m_sHotImage);
    else if (m_uButtonState & UISTATE_HOT)
        drawn = DrawImage(painter, m_sHotImage);
    if (!drawn)
        DrawImage(painter, m_sNormalImage);
    // The hot fore image replaces the fore image only while the button is hot and only when that
    // image draws.
    if (!((m_uButtonState & UISTATE_HOT) && DrawImage(painter, m_sHotForeImage)))
        DrawImage(painter, m_sForeImage);
}

ARGB CButtonUI::CurrentTextColor() const
{
    // Disabled takes precedence over every other state.
    if (!IsEnabled())
        return m_dwDisabledTextColor;
    if (m_uButtonState & UISTATE_PUSHED)
        return FirstSet({m_dwPushedTextColor, m_dwHotTextColor, m_dwTextColor});
    if (m_uButtonState & UISTATE_HOT)
        return FirstSet({m_dwHotTextColor, m_dwTextColor});
    return m_dwTextColor;
}

void CButtonUI::PaintText(QPainter& painter) { PaintTextWith(painter, GetText(), CurrentTextColor()); }

// ---- COptionUI ----

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }

void* COptionUI::GetInterface(const CDuiString& name)
{
    if (EqualsNoCase(name, L"Option"))
        return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetGroup(const CDuiString& group)
{
    m_sGroupName = group;
    Invalidate();
}

void COptionUI::Selected(bool selected, bool sendNotify)
{
    // Returning early when nothing changes stops the mutual deselection from recursing and
    // suppresses duplicate notifications.
    if (m_bSelected == selected)
        return;
    m_bSelected = selected;
    Invalidate();
    if (m_pManager == nullptr)
        return;
    if (selected && !m_sGroupName.empty()) {
        // Selecting one member deselects every other member of the group, and each of them sends
        // its own notification when sendNotify is set.
        for (CControlUI* mate : m_pManager->GetOptionGroup(m_sGroupName))
            if (mate != this)
                static_cast<COptionUI*>(mate)->Selected(false, sendNotify);
    }
    if (sendNotify)
        m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
}

bool COptionUI::Activate()
{
    if (!CButtonUI::Activate())
        return false;
    // A grouped option only selects, so clicking the selected one keeps it selected; an ungrouped
    // option toggles.
    if (!m_sGroupName.empty())
        Selected(true);
    else
        Selected(!m_bSelected);
    return true;
}

void COptionUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"group"))
        SetGroup(value);
    else if (EqualsNoCase(name, L"selected"))
        Selected(ParseBool(value));
    else if (EqualsNoCase(name, L"selectedimage"))
        SetSelectedImage(value);
    else if (EqualsNoCase(name, L"selectedhotimage"))
        m_sSelectedHotImage = value;
    else if (EqualsNoCase(name, L"selectedforeimage"))
        m_sSelectedForeImage = value;
    else if (EqualsNoCase(name, L"selectedbkcolor"))
        m_dwSelectedBkColor = ParseColor(value);
    else if (EqualsNoCase(name, L"selectedtextcolor"))
        m_dwSelectedTextColor = ParseColor(value);
    else
        CButtonUI::SetAttribute(name, value);
}

void COptionUI::PaintBkColor(QPainter& painter)
{
    // A selected option with a selected colour paints that colour directly and skips the button's
    // hot and pushed colours; otherwise the button's state logic applies.
    if (m_bSelected && ArgbValue(m_dwSelectedBkColor) != 0) {
        const ARGB normal = m_dwBackColor;
        m_dwBackColor = m_dwSelectedBkColor;
        CControlUI::PaintBkColor(painter);
        m_dwBackColor = normal;
        return;
    }
    CButtonUI::PaintBkColor(painter);
}

void COptionUI::PaintStatusImage(QPainter& painter)
{
    if (m_bSelected) {
        const bool hot = (m_uButtonState & UISTATE_HOT) != 0;
        // Tries the hot selected image first and then the selected image; the fore image is drawn
        // only once one of them has drawn. If neither draws, the option paints like a button.
        if ((hot && DrawImage(painter, m_sSelectedHotImage)) || DrawImage(painter, m_sSelectedImage)) {
            if (!DrawImage(painter, m_sSelectedForeImage))
                DrawImage(painter, m_sForeImage);
            return;
        }
    }
    CButtonUI::PaintStatusImage(painter);
}

ARGB COptionUI::CurrentTextColor() const
{
    // The selection colour applies only to enabled options; disabled ones still get the disabled
    // colour through the button.
    if (m_bSelected && IsEnabled() && ArgbValue(m_dwSelectedTextColor) != 0)
        return m_dwSelectedTextColor;
    return CButtonUI::CurrentTextColor();
}

} // namespace DuiLib
