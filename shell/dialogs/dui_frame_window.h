#pragma once
// The base of every skinned window of the application: a library window whose whole layout
// comes from one skin file, registered under the one window class "DuiFrameWindow". A window
// whose handlers call back on the main dialog declares the few calls it makes as a narrow owner
// interface beside it and takes its owner with a SetOwner of its own; the base knows no owner.
//
// How callers create and run one:
//   1. construct it with its skin file name (and its own arguments);
//   2. when GetHWND() is null, Create(parent, name or nullptr, style, 0, x, y, cx, cy) with
//      UI_WNDSTYLE_DIALOG for dialogs, UI_WNDSTYLE_CHILD for windows embedded in the main
//      dialog, UI_WNDSTYLE_OWNED_POPUP for owned popups (the skin's size wins over cx, cy);
//   3. the window's own SetOwner, for windows that call back;
//   4. CenterWindow for dialogs;
//   5. ShowModal (1 for OK, 2 for cancel) or ShowWindow for member windows.
#include "platform/duilib/duilib.h"

class CDuiFrameWindow : public DuiLib::WindowImplBase {
public:
    explicit CDuiFrameWindow(const DuiLib::CDuiString& skinFile);
    ~CDuiFrameWindow() override;

    DuiLib::LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // The skin folder: the program's folder followed by "skin/".
    virtual DuiLib::CDuiString GetSkinFolder();

protected:
    // The skin's control of that name when it is of kind T, else null.
    template <class T>
    T* FindControlAs(const wchar_t* name)
    {
        return dynamic_cast<T*>(m_PaintManager.FindControl(name));
    }

    DuiLib::CDuiString m_sSkinFile;
    DuiLib::CDuiString m_sWindowClassName;
};

// True for a click notification (the type compared without regard to letter case).
bool IsClick(const DuiLib::TNotifyUI& msg);
// True when the notification's sender has that name (without regard to letter case).
bool SenderIs(const DuiLib::TNotifyUI& msg, const wchar_t* name);
// Shows or hides the control; nothing for none (a skin without it).
void ShowControl(DuiLib::CControlUI* control, bool show);
