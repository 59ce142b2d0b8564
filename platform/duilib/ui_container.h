#pragma once
// Containers and layouts. A container owns its items. CContainerUI stacks every item over its
// inner area; the vertical and horizontal layouts share their length among the items (fixed
// sizes first, the rest split evenly); a tab layout shows one item at a time. Floating items
// are placed by their "pos" relative to the container.
#include <vector>

#include "platform/duilib/ui_control.h"

namespace DuiLib {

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

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    bool DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl) override;

    // The item under a point (the deepest visible one), or null.
    virtual CControlUI* FindControlAt(POINT pt);

protected:
    RECT InnerRect() const;
    // Places a floating item by its "pos" relative to this container.
    void PlaceFloatItem(CControlUI* item);
    void ReleaseItem(CControlUI* control);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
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

// Lays out a run of items along one axis: fixed lengths first, the rest shared evenly.
// Used by the vertical and horizontal layouts and the lists.
void LayoutLinear(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding,
                  bool vertical, int scrollOffset = 0);

} // namespace DuiLib
