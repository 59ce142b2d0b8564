#pragma once
// The base of every control of a skinned window: a rectangle in the window's client area with
// a name, text, colours, images and a place in the window's control tree. Controls paint with
// QPainter into the window's back buffer and receive the library's events (TEventUI).
#include <QFont>
#include <QPainter>

#include "platform/duilib/ui_defs.h"

namespace DuiLib {

class CPaintManagerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // Identity.
    virtual CDuiString GetName() const { return m_sName; }
    virtual void SetName(const CDuiString& name) { m_sName = name; }
    virtual LPCTSTR GetClass() const;
    // This control when it offers the named interface ("Control"), else null.
    virtual void* GetInterface(const CDuiString& name);
    virtual UINT GetControlFlags() const;

    // Tree.
    CPaintManagerUI* GetManager() const { return m_pManager; }
    CControlUI* GetParent() const { return m_pParent; }
    // Joins the control to a window's manager and places it under parent; with init, Init()
    // runs once the control knows both.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    virtual void Init();
    virtual void DoInit() { }

    // Text.
    virtual CDuiString GetText() const { return m_sText; }
    virtual void SetText(const CDuiString& text);
    CDuiString GetToolTip() const { return m_sToolTip; }
    void SetToolTip(const CDuiString& text) { m_sToolTip = text; }
    CDuiString GetUserData() const { return m_sUserData; }
    void SetUserData(const CDuiString& text) { m_sUserData = text; }

    // A value the program attaches (it holds pointers).
    UINT_PTR GetTag() const { return m_pTag; }
    void SetTag(UINT_PTR tag) { m_pTag = tag; }

    // The virtual window whose notifications this control's events are routed to: its own
    // "virtualwnd" attribute, else that of the nearest ancestor that has one.
    CDuiString GetVirtualWnd() const;
    void SetVirtualWnd(const CDuiString& name) { m_sVirtualWnd = name; }

    // State.
    virtual bool IsVisible() const { return m_bVisible; }
    virtual void SetVisible(bool visible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool enable = true);
    virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
    virtual void SetMouseEnabled(bool enable = true) { m_bMouseEnabled = enable; }
    virtual bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool isFloat = true);
    // True when the control and every ancestor are visible.
    bool IsReallyVisible() const;

    // Geometry (client coordinates of the window).
    virtual const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    int GetX() const { return m_rcItem.left; }
    int GetY() const { return m_rcItem.top; }
    int GetWidth() const { return RectWidth(m_rcItem); }
    int GetHeight() const { return RectHeight(m_rcItem); }
    RECT GetPadding() const { return m_rcPadding; }
    void SetPadding(RECT rc);
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    virtual void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    virtual void SetFixedHeight(int cy);
    // The floating position relative to the parent's top-left corner ("pos").
    RECT GetFloatPos() const { return m_rcFloat; }
    void SetFloatPos(RECT rc);
    // The size the control asks its layout for; 0 in a dimension means "fill".
    virtual SIZE EstimateSize(SIZE available);

    // Looks.
    ARGB GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(ARGB color);
    ARGB GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(ARGB color);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int size);
    CDuiString GetBkImage() const { return m_sBkImage; }
    virtual void SetBkImage(const CDuiString& image);
    // The skin font by index ("font"); -1 is the window's default font.
    int GetFont() const { return m_iFont; }
    virtual void SetFont(int index);

    virtual void SetAttribute(const CDuiString& name, const CDuiString& value);
    // name="value" pairs separated by blanks, as the skin's Default elements hold them.
    void ApplyAttributeList(const CDuiString& list);

    // Repaint and relayout requests.
    void Invalidate();
    void NeedUpdate();
    void NeedParentUpdate();

    // Events and actions.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);
    virtual bool Activate();

    // Painting; false stops painting at stopControl.
    virtual bool DoPaint(QPainter& painter, const RECT& paintRect, CControlUI* stopControl);
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter);
    virtual void PaintText(QPainter& painter);
    virtual void PaintBorder(QPainter& painter);

    // Draws a skin image reference into the control's rectangle; false when it could not.
    bool DrawImage(QPainter& painter, const CDuiString& image);

    // Called after layout for controls that own a native Qt widget (edits) with the part of the
    // window where the control may show (client coordinates; empty when it must not show).
    virtual void SyncNativeWidget(const QRect& visibleArea) { (void)visibleArea; }

protected:
    QFont GetFontOrDefault() const;

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    CDuiString m_sVirtualWnd;
    UINT_PTR m_pTag = 0;
    RECT m_rcItem;
    RECT m_rcPadding;
    RECT m_rcFloat;
    SIZE m_cxyFixed;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bInited = false;
    ARGB m_dwBackColor = static_cast<ARGB>(0);
    ARGB m_dwBorderColor = static_cast<ARGB>(0);
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound;
    CDuiString m_sBkImage;
    int m_iFont = -1;
};

// Control that has no own look beyond the base ("Control" element; an image with "bkimage").

} // namespace DuiLib
