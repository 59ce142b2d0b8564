#pragma once
// Text and button controls: label, text, button and option.
#include "platform/duilib/ui_control.h"
#include "platform/duilib/ui_render.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    virtual void SetTextStyle(UINT style);
    UINT GetTextStyle() const { return m_uTextStyle; }
    ARGB GetTextColor() const { return m_dwTextColor; }
    virtual void SetTextColor(ARGB color);
    ARGB GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetDisabledTextColor(ARGB color);
    RECT GetTextPadding() const { return m_rcTextPadding; }
    virtual void SetTextPadding(RECT rc);

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintText(QPainter& painter) override;

protected:
    // Draws text in the control's rectangle less its text padding.
    void PaintTextWith(QPainter& painter, const CDuiString& text, ARGB color);

    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    ARGB m_dwTextColor = static_cast<ARGB>(0xFF000000u);
    ARGB m_dwDisabledTextColor = static_cast<ARGB>(0xFFA7A6AAu);
    RECT m_rcTextPadding;
};

// A label whose text wraps over several lines.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
};

// Button states.
constexpr UINT UISTATE_FOCUSED = 0x01;
constexpr UINT UISTATE_SELECTED = 0x02;
constexpr UINT UISTATE_DISABLED = 0x04;
constexpr UINT UISTATE_HOT = 0x08;
constexpr UINT UISTATE_PUSHED = 0x10;
constexpr UINT UISTATE_CAPTURED = 0x40;

// A button sends "click" when the left button is pressed and released over it.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    UINT GetControlFlags() const override;

    bool Activate() override;
    void SetEnabled(bool enable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;

    UINT GetButtonState() const { return m_uButtonState; }
    CDuiString GetNormalImage() const { return m_sNormalImage; }
    void SetNormalImage(const CDuiString& image);
    void SetHotImage(const CDuiString& image);
    void SetPushedImage(const CDuiString& image);
    void SetDisabledImage(const CDuiString& image);
    void SetForeImage(const CDuiString& image);
    void SetHotBkColor(ARGB color) { m_dwHotBkColor = color; }
    void SetHotTextColor(ARGB color) { m_dwHotTextColor = color; }
    void SetPushedTextColor(ARGB color) { m_dwPushedTextColor = color; }

protected:
    // The state image and colours; options put their selected look over these.
    virtual ARGB CurrentTextColor() const;

    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sDisabledImage;
    CDuiString m_sForeImage;
    CDuiString m_sHotForeImage;
    ARGB m_dwHotBkColor = static_cast<ARGB>(0);
    ARGB m_dwPushedBkColor = static_cast<ARGB>(0);
    ARGB m_dwHotTextColor = static_cast<ARGB>(0);
    ARGB m_dwPushedTextColor = static_cast<ARGB>(0);
};

// An option reports "click" in its old state and then changes: one of a group becomes
// selected (its group mates unselected), an ungrouped one toggles. Every change of state is
// reported as "selectchanged".
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override = default;
    LPCTSTR GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    CDuiString GetGroup() const { return m_sGroupName; }
    void SetGroup(const CDuiString& group);
    bool IsSelected() const { return m_bSelected; }
    virtual void Selected(bool selected, bool sendNotify = true);

    bool Activate() override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;

    void SetSelectedImage(const CDuiString& image)
    {
        m_sSelectedImage = image;
        Invalidate();
    }

protected:
    ARGB CurrentTextColor() const override;

    bool m_bSelected = false;
    CDuiString m_sGroupName;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
    CDuiString m_sSelectedForeImage;
    ARGB m_dwSelectedBkColor = static_cast<ARGB>(0);
    ARGB m_dwSelectedTextColor = static_cast<ARGB>(0);
};

// Tracks the pushed and hot states of a button-like control through mouse events; false for
// other events. *releasedInside is set when the button was released over the control.
bool TrackPushState(CControlUI& control, UINT& state, const TEventUI& event, bool* releasedInside);

// Reads the library's text alignment attributes ("align", "valign", "wordbreak",
// "endellipsis") into style; false when name is none of them.
bool ApplyTextStyleAttribute(UINT& style, const CDuiString& name, const CDuiString& value);

} // namespace DuiLib
