#pragma once
// The scroll bar of a container ("vscrollbar", "hscrollbar"): a track with a thumb whose length
// is the visible share of the content and whose place is the scroll position. Dragging the
// thumb scrolls by the same share of the content, a click on the track pages, the wheel goes to
// the container. While the button stays down on the track the paging repeats (a control timer
// of the window: first after kPageRepeatDelayMs, then every kPageRepeatRateMs) as long as the
// pointer is on the track beyond the thumb on the side first pressed; the release ends it.
// The container owns its bars, lays them out along its inner edge and shows them only while its
// content does not fit. Dark look by default; "vscrollbarstyle" and "hscrollbarstyle" give a
// bar its attributes (width or height, bkcolor, thumbcolor, thumbhotcolor, thumbpushedcolor).
#include "platform/duilib/ui_control.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    static constexpr int kDefaultThickness = 8;
    static constexpr int kMinThumbLength = 16;
    static constexpr UINT kPageRepeatDelayMs = 400;
    static constexpr UINT kPageRepeatRateMs = 50;
    // The bar's control timer while the button is held on the track.
    static constexpr UINT kPageTimer = 1;

    CScrollBarUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    UINT GetControlFlags() const override;

    CContainerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(CContainerUI* owner, bool horizontal);
    bool IsHorizontal() const { return m_bHorizontal; }

    // The bar's size across its track: the fixed width of a vertical bar, the fixed height of a
    // horizontal one.
    int GetThickness() const;
    // The scroll range (content length less the visible length), the position in it and the
    // visible length (one page). Set by the owner's layout; they repaint only on a change.
    int GetScrollRange() const { return m_nRange; }
    int GetScrollPos() const { return m_nPos; }
    int GetPageSize() const { return m_nPage; }
    void SetScrollState(int range, int pos, int page);
    // Shows or hides the bar as part of the owner's layout (no relayout of its own).
    void SetShown(bool shown) { m_bVisible = shown; }

    // The thumb in window coordinates (empty without a range).
    RECT GetThumbRect() const;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(QPainter& painter) override;

private:
    // Start and length of the track along the bar, and the thumb's.
    int TrackStart() const;
    int TrackLength() const;
    int ThumbLength() const;
    int Along(POINT pt) const { return m_bHorizontal ? pt.x : pt.y; }
    // Asks the owner to scroll to pos along this bar.
    void ScrollOwnerTo(int pos);
    // Held paging: starts at a press on the track, pages while the pointer is beyond the thumb
    // on the pressed side, ends at the release.
    void StartPaging(POINT pt, bool before);
    void PageTowardPointer();
    void StopPaging();

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 0;
    int m_nPos = 0;
    int m_nPage = 0;
    ARGB m_dwThumbColor;
    ARGB m_dwThumbHotColor;
    ARGB m_dwThumbPushedColor;
    bool m_bHot = false;
    bool m_bDragging = false;
    int m_nDragStart = 0;    // mouse position along the bar when the drag began
    int m_nDragStartPos = 0; // scroll position then
    int m_nPaging = 0;       // while held on the track: -1 paging back, 1 forth; else 0
    bool m_bPagingAtRate = false;
    POINT m_ptPaging; // the pointer while paging
};

} // namespace DuiLib
