/*
 * Draws and drives one scroll bar of a container. The owner's layout pushes range, position and
 * page through SetScrollState, and the thumb's length and place are worked out from them again on
 * every paint and hit test. Input never writes m_nPos: thumb drags, track presses and held paging
 * all go through ScrollOwnerTo, so the bar's own position changes only through SetScrollState.
 * Held paging keeps m_nPaging, m_ptPaging and the control timer kPageTimer shared across the
 * press, timer, mouse-move and release events; StartPaging arms the timer and StopPaging kills it.
 */
#include "platform/duilib/ui_scrollbar.h"

#include <QPainterPath>
#include <algorithm>

#include "platform/duilib/ui_container.h"
#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_render.h"

namespace DuiLib {

CScrollBarUI::CScrollBarUI()
    : m_dwThumbColor(static_cast<ARGB>(0xFF4A4A4Au)), m_dwThumbHotColor(static_cast<ARGB>(0xFF6A6A6Au)),
      m_dwThumbPushedColor(static_cast<ARGB>(0xFF8A8A8Au))
{
    m_dwBackColor = static_cast<ARGB>(0xFF262626u);
    // Hidden until the owner's layout calls SetShown.
    m_bVisible = false;
}

LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

void* CScrollBarUI::GetInterface(const CDuiString& name)
{
    return EqualsNoCase(name, L"ScrollBar") ? this : CControlUI::GetInterface(name);
}

// Not a draggable part of a caption band.
UINT CScrollBarUI::GetControlFlags() const { return UIFLAG_SETCURSOR; }

void CScrollBarUI::SetOwner(CContainerUI* owner, bool horizontal)
{
    m_pOwner = owner;
    m_bHorizontal = horizontal;
}

int CScrollBarUI::GetThickness() const
{
    const int fixed = m_bHorizontal ? GetFixedHeight() : GetFixedWidth();
    // A fixed size of 0 or less means none was set, so the bar falls back to kDefaultThickness.
    return fixed > 0 ? fixed : kDefaultThickness;
}

void CScrollBarUI::SetScrollState(int range, int pos, int page)
{
    // Inputs are normalised before the equality test, so a repeated state that clamps to the same
    // values does not repaint; for example (100, 150, 40) stores position 100.
    range = std::max(range, 0);
    pos = std::clamp(pos, 0, range);
    page = std::max(page, 0);
    if (range == m_nRange && pos == m_nPos && page == m_nPage)
        return;
    m_nRange = range;
    m_nPos = pos;
    m_nPage = page;
    Invalidate();
}

int CScrollBarUI::TrackStart() const { return m_bHorizontal ? m_rcItem.left : m_rcItem.top; }

int CScrollBarUI::TrackLength() const { return m_bHorizontal ? GetWidth() : GetHeight(); }

int CScrollBarUI::ThumbLength() const
{
    const int track = TrackLength();
    // With nothing to scroll the thumb would fill the track, but GetThumbRect returns an empty
    // rect for that case anyway.
    if (m_nRange <= 0)
        return track;
    // The thumb takes page/(page+range) of the track, at least kMinThumbLength and at most the
    // track. Track 200, page 300, range 100 gives 200*300/400 = 150; page 10, range 990 gives 2,
    // raised to 16. The sum and product are done in long long so they cannot overflow int.
    const long long total = static_cast<long long>(m_nPage) + m_nRange;
    const int share = static_cast<int>(static_cast<long long>(track) * m_nPage / total);
    return std::min(track, std::max(share, kMinThumbLength));
}

RECT CScrollBarUI::GetThumbRect() const
{
    // An empty rect hides the thumb in painting and makes PageTowardPointer do nothing.
    if (m_nRange <= 0 || TrackLength() <= 0)
        return RECT{};
    const int thumb = ThumbLength();
    // The position maps linearly onto the free track. With track 200, thumb 150, position 40 and
    // range 100, travel is 50*40/100 = 20 pixels past TrackStart.
    const long long travel = static_cast<long long>(TrackLength() - thumb) * m_nPos / m_nRange;
    const int start = TrackStart() + static_cast<int>(travel);
    RECT rc = m_rcItem;
    if (m_bHorizontal) {
        rc.left = start;
        rc.right = start + thumb;
    } else {
        rc.top = start;
        rc.bottom = start + thumb;
    }
    return rc;
}

void CScrollBarUI::ScrollOwnerTo(int pos)
{
    if (m_pOwner == nullptr)
        return;
    // Only the coordinate along this bar is replaced; the other axis keeps the owner's current
    // position, and the value goes to the owner as given.
    SIZE scroll = m_pOwner->GetScrollPos();
    (m_bHorizontal ? scroll.cx : scroll.cy) = pos;
    m_pOwner->SetScrollPos(scroll);
}

void CScrollBarUI::StartPaging(POINT pt, bool before)
{
    // The first page happens at once; the timer then repeats it after kPageRepeatDelayMs.
    m_nPaging = before ? -1 : 1;
    // Cleared so that the first tick switches the timer to the faster rate.
    m_bPagingAtRate = false;
    m_ptPaging = pt;
    PageTowardPointer();
    if (m_pManager != nullptr)
        m_pManager->SetTimer(this, kPageTimer, kPageRepeatDelayMs);
}

void CScrollBarUI::PageTowardPointer()
{
    const RECT thumb = GetThumbRect();
    // The timer keeps running through these cases; each tick simply does nothing while the pointer
    // is off the bar, the bar is disabled or there is nothing to scroll.
    if (m_nPaging == 0 || !IsEnabled() || IsRectEmpty(thumb) || !PtInRect(m_rcItem, m_ptPaging))
        return;
    const int at = Along(m_ptPaging);
    // Back paging needs the pointer before the thumb's leading edge, forward paging at or past its
    // trailing edge, so paging halts once the thumb reaches the pointer. Forward from position 40
    // with page 30 asks for 70.
    const bool beyond = m_nPaging < 0 ? at < (m_bHorizontal ? thumb.left : thumb.top)
                                      : at >= (m_bHorizontal ? thumb.right : thumb.bottom);
    if (beyond)
        ScrollOwnerTo(m_nPos + m_nPaging * m_nPage);
}

void CScrollBarUI::StopPaging()
{
    // A release after a thumb drag lands here with no timer set, so nothing is killed.
    if (m_nPaging == 0)
        return;
    m_nPaging = 0;
    if (m_pManager != nullptr)
        m_pManager->KillTimer(this, kPageTimer);
}

void CScrollBarUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
        // A double click counts as another press, so quick clicks on the track each page.
        if (!IsEnabled() || m_nRange <= 0)
            return;
        const RECT thumb = GetThumbRect();
        if (PtInRect(thumb, event.ptMouse)) {
            m_bDragging = true;
            // The press point and the starting position are kept, so every move is computed from
            // the start and rounding never adds up.
            m_nDragStart = Along(event.ptMouse);
            m_nDragStartPos = m_nPos;
            Invalidate();
        } else {
            // Presses on the thumb were taken above, so a track press pages back when it lands
            // before the thumb and forward otherwise.
            StartPaging(event.ptMouse, Along(event.ptMouse) < (m_bHorizontal ? thumb.left : thumb.top));
        }
        return;
    }
    case UIEVENT_TIMER:
        if (event.wParam != kPageTimer)
            return;
        // The first tick comes after kPageRepeatDelayMs and re-arms the same timer id at
        // kPageRepeatRateMs; later ticks skip this step.
        if (!m_bPagingAtRate && m_pManager != nullptr) {
            m_bPagingAtRate = true;
            m_pManager->SetTimer(this, kPageTimer, kPageRepeatRateMs);
        }
        PageTowardPointer();
        return;
    case UIEVENT_MOUSEMOVE: {
        // Paging follows the pointer, so moving it over the thumb pauses paging and moving back
        // resumes it.
        if (m_nPaging != 0)
            m_ptPaging = event.ptMouse;
        const int free = TrackLength() - ThumbLength();
        if (!m_bDragging || free <= 0)
            return;
        const long long moved = static_cast<long long>(Along(event.ptMouse)) - m_nDragStart;
        // Pixels map back to scroll units as range over free track: free 50, range 100 and a
        // 10-pixel move give +20. long long keeps moved*range from overflowing, and the clamp
        // keeps the result within 0..range.
        const long long pos = m_nDragStartPos + moved * m_nRange / free;
        ScrollOwnerTo(static_cast<int>(std::clamp<long long>(pos, 0, m_nRange)));
        return;
    }
    case UIEVENT_BUTTONUP:
        StopPaging();
        m_bDragging = false;
        Invalidate();
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        // The hot state chooses the thumb colour in PaintStatusImage.
        m_bHot = event.Type == UIEVENT_MOUSEENTER;
        Invalidate();
        return;
    default:
        // The wheel and the keys scroll the owner.
        const bool scrolling = event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_KEYDOWN;
        if (m_pOwner != nullptr && scrolling)
            m_pOwner->DoEvent(event);
        else
            CControlUI::DoEvent(event);
    }
}

void CScrollBarUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (EqualsNoCase(name, L"thumbcolor"))
        m_dwThumbColor = ParseColor(value);
    else if (EqualsNoCase(name, L"thumbhotcolor"))
        m_dwThumbHotColor = ParseColor(value);
    else if (EqualsNoCase(name, L"thumbpushedcolor"))
        m_dwThumbPushedColor = ParseColor(value);
    else
        CControlUI::SetAttribute(name, value);
    // Any attribute repaints, including those handled by the base class.
    Invalidate();
}

void CScrollBarUI::PaintStatusImage(QPainter& painter)
{
    const RECT thumb = GetThumbRect();
    if (IsRectEmpty(thumb))
        return;
    // Pressed wins over hot, which wins over normal, so the pressed colour stays for the whole
    // drag even if the pointer leaves the bar.
    const ARGB color = m_bDragging ? m_dwThumbPushedColor : m_bHot ? m_dwThumbHotColor : m_dwThumbColor;
    QPainterPath path;
    // The thumb is inset by one pixel with radius-3 corners; save and restore keep the
    // antialiasing hint from reaching later painting.
    path.addRoundedRect(QRectF(ToQRect(thumb)).adjusted(1, 1, -1, -1), 3, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, ToQColor(color));
    painter.restore();
}

} // namespace DuiLib
