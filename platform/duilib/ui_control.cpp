/*
 * Implements the base control: it holds a control's state, turns skin attributes into setter
 * calls, asks its manager for repaints and relayouts, and paints itself in layers. Each setter
 * stores its value and then calls Invalidate when only the look changes, or NeedParentUpdate when
 * size or placement changes. SetManager must run before any of these requests reach a window,
 * because without a manager they do nothing. Events arrive through Event into DoEvent, and mouse
 * events a control does not handle climb the parent chain. DoPaint clips to the control and then
 * paints background colour, background image, status image, text and border in that order.
 */
#include "platform/duilib/ui_control.h"

#include <QPainterPath>

#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_render.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    // Only a control that has joined a manager reports itself to that manager as it is destroyed.
    if (m_pManager != nullptr)
        m_pManager->ReapObjects(this);
}

LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

void* CControlUI::GetInterface(const CDuiString& name) { return EqualsNoCase(name, L"Control") ? this : nullptr; }

UINT CControlUI::GetControlFlags() const { return 0; }

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    m_pManager = manager;
    m_pParent = parent;
    // Init runs at most once per control because of m_bInited. Re-parenting later, or calling with
    // init false or a null manager, leaves it unrun until a later call meets all three conditions.
    if (init && m_pManager != nullptr && !m_bInited) {
        m_bInited = true;
        Init();
    }
}

void CControlUI::Init() { DoInit(); }

void CControlUI::SetText(const CDuiString& text)
{
    // An unchanged value returns early, so repeated skin or program writes cost no repaint.
    if (m_sText == text)
        return;
    m_sText = text;
    Invalidate();
}

CDuiString CControlUI::GetVirtualWnd() const
{
    // Walks from this control up to the root and returns the first non-empty name, so a
    // container's virtualwnd covers every descendant that has none of its own.
    for (const CControlUI* c = this; c != nullptr; c = c->m_pParent)
        if (!c->m_sVirtualWnd.empty())
            return c->m_sVirtualWnd;
    return CDuiString();
}

void CControlUI::SetVisible(bool visible)
{
    if (m_bVisible == visible)
        return;
    m_bVisible = visible;
    // A control that is hidden while it holds focus hands focus back to the manager first, so that
    // no invisible control keeps receiving key input.
    if (m_bFocused && !visible && m_pManager != nullptr)
        m_pManager->SetFocus(nullptr);
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enable)
{
    if (m_bEnabled == enable)
        return;
    m_bEnabled = enable;
    Invalidate();
}

void CControlUI::SetFocus()
{
    if (m_pManager != nullptr)
        m_pManager->SetFocus(this);
}

void CControlUI::SetFloat(bool isFloat)
{
    if (m_bFloat == isFloat)
        return;
    m_bFloat = isFloat;
    NeedParentUpdate();
}

bool CControlUI::IsReallyVisible() const
{
    // One hidden ancestor is enough to make the result false, even when this control's own flag is
    // true.
    for (const CControlUI* c = this; c != nullptr; c = c->m_pParent)
        if (!c->IsVisible())
            return false;
    return true;
}

void CControlUI::SetPos(RECT rc, bool needInvalidate)
{
    // Inverted edges collapse to a zero size instead of a negative one: a rect whose right is 5
    // and left is 10 is stored with right 10, giving width 0.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    // The size check comes before the equality test, so a rect that only differs by its inverted
    // edge can still count as unchanged.
    if (m_rcItem == rc)
        return;
    m_rcItem = rc;
    if (needInvalidate)
        Invalidate();
}

void CControlUI::SetPadding(RECT rc)
{
    m_rcPadding = rc;
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx)
{
    // A negative width is ignored. Zero is accepted and, per EstimateSize's contract, means fill.
    if (cx < 0)
        return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0)
        return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetFloatPos(RECT rc)
{
    m_rcFloat = rc;
    // A rect 100 wide and 30 high sets the fixed size to 100x30, while a zero or negative extent
    // keeps whatever fixed size was set before.
    m_cxyFixed.cx = RectWidth(rc) > 0 ? RectWidth(rc) : m_cxyFixed.cx;
    m_cxyFixed.cy = RectHeight(rc) > 0 ? RectHeight(rc) : m_cxyFixed.cy;
    NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE available)
{
    (void)available;
    // The available space is ignored, so a plain control always asks for its fixed size.
    return m_cxyFixed;
}

void CControlUI::SetBkColor(ARGB color)
{
    m_dwBackColor = color;
    Invalidate();
}

void CControlUI::SetBorderColor(ARGB color)
{
    m_dwBorderColor = color;
    Invalidate();
}

void CControlUI::SetBorderSize(int size)
{
    m_nBorderSize = size;
    Invalidate();
}

void CControlUI::SetFont(int index)
{
    m_iFont = index;
    Invalidate();
}

void CControlUI::SetBkImage(const CDuiString& image)
{
    m_sBkImage = image;
    Invalidate();
}

void CControlUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"name")) {
        SetName(value);
    } else if (EqualsNoCase(name, L"text")) {
        SetText(value);
    } else if (EqualsNoCase(name, L"tooltip")) {
        SetToolTip(value);
    } else if (EqualsNoCase(name, L"userdata")) {
        SetUserData(value);
    } else if (EqualsNoCase(name, L"virtualwnd")) {
        SetVirtualWnd(value);
    } else if (EqualsNoCase(name, L"pos")) {
        SetFloatPos(ParseRect(value));
    } else if (EqualsNoCase(name, L"float")) {
        SetFloat(ParseBool(value));
    } else if (EqualsNoCase(name, L"padding")) {
        SetPadding(ParseRect(value));
    } else if (EqualsNoCase(name, L"width")) {
        SetFixedWidth(ParseInt(value));
    } else if (EqualsNoCase(name, L"height")) {
        SetFixedHeight(ParseInt(value));
    } else if (EqualsNoCase(name, L"visible")) {
        SetVisible(ParseBool(value));
    } else if (EqualsNoCase(name, L"enabled")) {
        SetEnabled(ParseBool(value));
    } else if (EqualsNoCase(name, L"mouse")) {
        SetMouseEnabled(ParseBool(value));
    } else if (EqualsNoCase(name, L"bkcolor")) {
        SetBkColor(ParseColor(value));
    } else if (EqualsNoCase(name, L"bordercolor")) {
        SetBorderColor(ParseColor(value));
    } else if (EqualsNoCase(name, L"bordersize")) {
        SetBorderSize(ParseInt(value));
    } else if (EqualsNoCase(name, L"borderround")) {
        // There is no setter for the corner size, so it is stored here directly and followed by a
        // repaint.
        m_cxyBorderRound = ParseSize(value);
        Invalidate();
    } else if (EqualsNoCase(name, L"bkimage")) {
        SetBkImage(value);
    } else if (EqualsNoCase(name, L"font")) {
        SetFont(ParseInt(value));
    }
}

void CControlUI::ApplyAttributeList(const CDuiString& list)
{
    // Parses name="value" pairs in order, for example `name="ok" text="OK"`. Each pair goes to
    // SetAttribute as soon as it is read, so pairs before a malformed one stay applied.
    size_t i = 0;
    while (i < list.size()) {
        // Characters at or below a space, control characters included, separate pairs. Blanks
        // before '=' stay part of the name.
        while (i < list.size() && list[i] <= L' ')
            ++i;
        const size_t eq = list.find(L'=', i);
        if (eq == CDuiString::npos)
            return;
        const CDuiString name = list.substr(i, eq - i);
        // A value must begin right after '=' with a quote, and it ends at the next quote, so a
        // value cannot itself contain a quote.
        if (eq + 1 >= list.size() || list[eq + 1] != L'"')
            return;
        const size_t close = list.find(L'"', eq + 2);
        if (close == CDuiString::npos)
            return;
        SetAttribute(name, list.substr(eq + 2, close - eq - 2));
        i = close + 1;
    }
}

void CControlUI::Invalidate()
{
    if (m_pManager != nullptr)
        m_pManager->Invalidate();
}

void CControlUI::NeedUpdate()
{
    if (m_pManager != nullptr)
        m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() { NeedUpdate(); }

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

void CControlUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
    } else if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
    } else if (event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND && m_pParent != nullptr) {
        // Mouse input a plain control does not use goes to its container (lists react to it).
        m_pParent->DoEvent(event);
    }
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

bool CControlUI::DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl)
{
    (void)stopControl;
    // paintRect is already within every container above: the clip replaces the painter's
    // instead of adding one more clip to it per level.
    const QRect clip = ToQRect(paintRect).intersected(ToQRect(m_rcItem));
    // A control entirely outside the area still returns true, so painting of the siblings after it
    // goes on.
    if (clip.isEmpty())
        return true;
    painter.save();
    // Save and restore keep this clip and every layer's pen from leaking into the next sibling
    // that is painted.
    painter.setClipRect(clip, Qt::ReplaceClip);
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    // The border is painted last so that it lies over the background, image and text.
    PaintBorder(painter);
    painter.restore();
    return true;
}

void CControlUI::PaintBkColor(QPainter& painter)
{
    // A colour whose value is 0 counts as unset and paints nothing.
    if (ArgbValue(m_dwBackColor) == 0)
        return;
    const QRect box = ToQRect(m_rcItem);
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        QPainterPath path;
        // Corner radii are half of borderround: a value of 8,8 gives radii of 4.
        path.addRoundedRect(box, m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, ToQColor(m_dwBackColor));
        painter.restore();
        return;
    }
    painter.fillRect(box, ToQColor(m_dwBackColor));
}

void CControlUI::PaintBkImage(QPainter& painter) { DrawImage(painter, m_sBkImage); }

void CControlUI::PaintStatusImage(QPainter& painter) { (void)painter; }

void CControlUI::PaintText(QPainter& painter) { (void)painter; }

void CControlUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize <= 0 || ArgbValue(m_dwBorderColor) == 0)
        return;
    painter.save();
    QPen pen(ToQColor(m_dwBorderColor));
    pen.setWidth(m_nBorderSize);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the box is inset by half the width. With a size of 3 the
    // box moves in by 1.5 on each side, and the stroke fills exactly the control's outer edge.
    const double half = m_nBorderSize / 2.0;
    const QRectF box = QRectF(ToQRect(m_rcItem)).adjusted(half, half, -half, -half);
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawRoundedRect(box, m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
    } else {
        painter.drawRect(box);
    }
    painter.restore();
}

bool CControlUI::DrawImage(QPainter& painter, const CDuiString& image)
{
    if (image.empty())
        return false;
    const ImageSpec spec = ParseImageSpec(image);
    return DrawImageSpec(painter, m_rcItem, image, CPaintManagerUI::ResolveResource(spec.file));
}

QFont CControlUI::GetFontOrDefault() const
{
    // Without a manager the font falls back to a fixed family at size 12, and m_iFont is ignored.
    return m_pManager != nullptr ? m_pManager->GetFont(m_iFont) : QFont(ResolveFontFamily(L"微软雅黑"), 12);
}

} // namespace DuiLib
