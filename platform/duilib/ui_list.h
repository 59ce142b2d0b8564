#pragma once
// Lists and combo boxes with their elements. A list shows its elements one under the other
// (scrolled like every vertical layout); a combo box shows its selected element's text and offers the
// elements in a drop-down. Clicking an element selects it ("itemselect" when the selection
// changed) and then reports "itemclick"; a selection made by the program reports nothing.
#include <QPointer>

#include "platform/duilib/ui_button.h"
#include "platform/duilib/ui_container.h"

#include <QMenu>

namespace DuiLib {

// The look of a list's elements, set on the list or combo ("item..." attributes).
struct TListInfoUI {
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding;
    ARGB dwTextColor = static_cast<ARGB>(0xFF000000u);
    ARGB dwBkColor = static_cast<ARGB>(0);
    ARGB dwSelectedTextColor = static_cast<ARGB>(0);
    ARGB dwSelectedBkColor = static_cast<ARGB>(0);
    ARGB dwHotTextColor = static_cast<ARGB>(0);
    ARGB dwHotBkColor = static_cast<ARGB>(0);
    ARGB dwDisabledTextColor = static_cast<ARGB>(0xFFA7A6AAu);
    int nItemHeight = 25;
};

// Reads an "item..." attribute into info; false when name is none of them.
bool ApplyListInfoAttribute(TListInfoUI& info, const CDuiString& name, const CDuiString& value);

class CListElementUI;

// What a list element needs of the list or combo it belongs to.
class IListOwnerUI {
public:
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    // A selection made by the program; it reports nothing.
    virtual bool SelectItem(int index, bool takeFocus = false) = 0;
    // The user pressed an element: select it and report.
    virtual void OnElementPressed(CListElementUI* element) = 0;
    // The user released the button over the element it pressed.
    virtual void OnElementClicked(CListElementUI* element) = 0;

protected:
    ~IListOwnerUI() = default;
};

// The part common to both element kinds.
class CListElementUI {
public:
    virtual ~CListElementUI() = default;
    IListOwnerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(IListOwnerUI* owner) { m_pOwner = owner; }
    bool IsSelected() const { return m_bSelected; }
    virtual void SetSelected(bool selected);
    virtual CControlUI* AsControl() = 0;

protected:
    // The element's size: its fixed size, its height the owner's item height unless fixed.
    SIZE ElementSize(SIZE fixed) const;
    // Mouse handling shared by the element kinds; true when the event was used.
    bool HandleElementEvent(TEventUI& event);
    // The element background for its state (selected, hot, normal).
    void PaintElementBk(QPainter& painter, const RECT& rc);

    IListOwnerUI* m_pOwner = nullptr;
    bool m_bSelected = false;
    bool m_bHot = false;
    bool m_bPressed = false;
};

class CListLabelElementUI : public CLabelUI, public CListElementUI {
public:
    CListLabelElementUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    CControlUI* AsControl() override { return this; }

    SIZE EstimateSize(SIZE available) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintText(QPainter& painter) override;

private:
    bool m_bOwnTextPadding = false;
};

class CListContainerElementUI : public CContainerUI, public CListElementUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    CControlUI* AsControl() override { return this; }

    SIZE EstimateSize(SIZE available) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(QPainter& painter) override;
};

// The selection and the element bookkeeping shared by lists and combo boxes, over the
// container class each of them lays its elements out with.
template <class Base>
class CListOwnerUI : public Base, public IListOwnerUI {
public:
    bool AddAt(CControlUI* control, int index) override
    {
        if (!Base::AddAt(control, index))
            return false;
        if (auto* element = dynamic_cast<CListElementUI*>(control))
            element->SetOwner(this);
        if (m_iCurSel >= index)
            ++m_iCurSel;
        return true;
    }

    bool RemoveAt(int index) override
    {
        CControlUI* control = Base::GetItemAt(index);
        if (control == nullptr)
            return false;
        if (auto* element = dynamic_cast<CListElementUI*>(control))
            element->SetOwner(nullptr);
        if (index == m_iCurSel)
            m_iCurSel = -1;
        else if (index < m_iCurSel)
            --m_iCurSel;
        return Base::RemoveAt(index);
    }

    void RemoveAll() override
    {
        for (CControlUI* item : Base::GetItems())
            if (auto* element = dynamic_cast<CListElementUI*>(item))
                element->SetOwner(nullptr);
        m_iCurSel = -1;
        Base::RemoveAll();
    }

    TListInfoUI* GetListInfo() override { return &m_info; }
    int GetCurSel() const override { return m_iCurSel; }

    // Moves the selection mark without reporting it; false for an index past the end or an
    // item that is no element. -1 clears the selection.
    bool SelectItem(int index, bool takeFocus = false) override
    {
        if (index == m_iCurSel)
            return true;
        if (index >= Base::GetCount())
            return false;
        auto* element = index >= 0 ? dynamic_cast<CListElementUI*>(Base::GetItemAt(index)) : nullptr;
        if (index >= 0 && element == nullptr)
            return false;
        if (auto* old = dynamic_cast<CListElementUI*>(Base::GetItemAt(m_iCurSel)))
            old->SetSelected(false);
        m_iCurSel = index;
        if (element != nullptr) {
            element->SetSelected(true);
            if (takeFocus)
                element->AsControl()->SetFocus();
        }
        Base::Invalidate();
        return true;
    }

protected:
    // A selection made by the user: it is reported as "itemselect" when it changed.
    void SelectByUser(int index)
    {
        const int old = m_iCurSel;
        if (index < 0 || index == old || !SelectItem(index))
            return;
        if (Base::m_pManager != nullptr)
            Base::m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
    }

    TListInfoUI m_info;
    int m_iCurSel = -1;
};

class CListUI : public CListOwnerUI<CVerticalLayoutUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    void RemoveAll() override;
    // Also scrolls the selected element into view.
    bool SelectItem(int index, bool takeFocus = false) override;
    void OnElementPressed(CListElementUI* element) override;
    void OnElementClicked(CListElementUI* element) override;

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
};

class CComboUI : public CListOwnerUI<CContainerUI> {
public:
    CComboUI();
    ~CComboUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    UINT GetControlFlags() const override;

    // The selected element's text.
    CDuiString GetText() const override;

    void OnElementPressed(CListElementUI* element) override;
    void OnElementClicked(CListElementUI* element) override;

    // Opens the drop-down under the box.
    void ShowDropDown();
    // The drop-down while it is open (for tests), else null.
    QMenu* GetDropDown() const { return m_dropDown; }

    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetEnabled(bool enable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    // The box alone: its elements are shown by the drop-down.
    bool DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    CControlUI* FindControlAt(POINT pt) override;

private:
    UINT m_uButtonState = 0;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    ARGB m_dwTextColor = static_cast<ARGB>(0xFF000000u);
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sDisabledImage;
    QPointer<QMenu> m_dropDown;
};

} // namespace DuiLib
