#pragma once
// Containers and layouts. A container owns its items. CContainerUI stacks every item over its
// inner area; the vertical and horizontal layouts share their length among the items (fixed
// sizes first, the rest split evenly); a tab layout shows one item at a time. Floating items
// are placed by their "pos" relative to the container.
//
// A layout whose items do not fit scrolls along its direction: the wheel, the keys (arrows,
// Page Up/Down, Home, End) and, with "vscrollbar" / "hscrollbar", a scroll bar (ui_scrollbar.h)
// move the items. Items are painted, hit and shown (editors included) only within their
// container's item area: nothing of an item appears outside its container.
#include <vector>

#include "platform/duilib/ui_control.h"

namespace DuiLib {

class CScrollBarUI;

class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    // The container interface.
    virtual CControlUI* GetItemAt(int index) const;
    virtual int GetItemIndex(CControlUI* control) const;
    virtual bool SetItemIndex(CControlUI* control, int index);
    virtual int GetCount() const;
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Takes the item out of the tree and deletes it (after the current event when the item
    // belongs to a window, so a handler may still use it).
    virtual bool Remove(CControlUI* control);
    virtual bool RemoveAt(int index);
    virtual void RemoveAll();
    // The items as stored, whatever GetCount reports.
    const std::vector<CControlUI*>& GetItems() const { return m_items; }

    RECT GetInset() const { return m_rcInset; }
    void SetInset(RECT rc);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);

    // Scrolling: the position (x, y) within the range, which is 0 along an axis whose items fit.
    SIZE GetScrollPos() const { return m_szScrollPos; }
    SIZE GetScrollRange() const { return m_szScrollRange; }
    // Moves the items to the position, kept within the range.
    virtual void SetScrollPos(SIZE pos);
    // Scrolls by the given amounts (pixels).
    void ScrollBy(int dx, int dy);
    // Gives the container its scroll bars or takes them away.
    void EnableScrollBar(bool vertical, bool horizontal);
    CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

    // Where the item is painted, hit and shown: the inner area less the shown scroll bars for a
    // laid-out item, the whole container for a floating one.
    RECT ItemClipRect(const CControlUI* item) const;

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl) override;

    // The item under a point (the deepest visible one), or null.
    virtual CControlUI* FindControlAt(POINT pt);

protected:
    RECT InnerRect() const;
    // Places a floating item by its "pos" relative to this container.
    void PlaceFloatItem(CControlUI* item);
    void PlaceFloatItems();
    void ReleaseItem(CControlUI* control);
    // Lays the items out one after the other along the direction, scrolled, with the scroll
    // bar of that direction shown when they do not fit.
    void LayoutLinearItems(bool vertical);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;

private:
    // The area the items get once the bar of that direction takes its room when the content
    // (the items' total length) does not fit; sets the scroll range and the bars.
    RECT LayoutScrollBars(RECT area, bool vertical, int content);
    void ApplyScrollBarStyle(CScrollBarUI* bar, const CDuiString& style);
    bool HandleScrollKey(const TEventUI& event);

    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
    CDuiString m_sVerticalScrollBarStyle;
    CDuiString m_sHorizontalScrollBarStyle;
    SIZE m_szScrollPos;
    SIZE m_szScrollRange;
    RECT m_rcItemArea; // the inner area less the shown scroll bars, after the last layout
};

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
};

class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    // Removing the shown item shows the one that takes its place (or the new last one).
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    int GetCurSel() const { return m_iCurSel; }
    // Shows the item at index and hides the others; false for an index out of range.
    virtual bool SelectItem(int index);
    bool SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoInit() override;

private:
    int m_iCurSel = -1;
    int m_iInitialSel = -1;
};

// The length a run of items needs along one axis: fixed lengths, paddings and the child
// padding between them (items without a fixed length count 0), saturated at INT_MAX.
int MeasureLinear(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding, bool vertical);
// Lays out a run of items along one axis: fixed lengths first, the rest shared evenly.
// Used by the vertical and horizontal layouts and the lists.
void LayoutLinear(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding, bool vertical,
                  int scrollOffset = 0);

} // namespace DuiLib
