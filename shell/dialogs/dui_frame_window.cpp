/*
 * Supplies the library base with what it needs to build a skinned window: the skin file given at
 * construction, the fixed window class name and a skin folder under the program's folder.
 * Creation, notifications and the final message go straight to the library base. The free helpers
 * let every dialog test a click by its type and sender name, and show or hide controls that a skin
 * may lack.
 */
#include "shell/dialogs/dui_frame_window.h"

using namespace DuiLib;

CDuiFrameWindow::CDuiFrameWindow(const CDuiString& skinFile)
    : m_sSkinFile(skinFile), m_sWindowClassName(L"DuiFrameWindow")
{
}

CDuiFrameWindow::~CDuiFrameWindow() = default;

LPCTSTR CDuiFrameWindow::GetWindowClassName() const { return m_sWindowClassName.c_str(); }

void CDuiFrameWindow::OnFinalMessage(HWND hwnd) { WindowImplBase::OnFinalMessage(hwnd); }

CDuiString CDuiFrameWindow::GetSkinFile() { return m_sSkinFile; }

LRESULT CDuiFrameWindow::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    return WindowImplBase::OnCreate(msg, wParam, lParam, handled);
}

void CDuiFrameWindow::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

CDuiString CDuiFrameWindow::GetSkinFolder() { return CPaintManagerUI::GetInstancePath() + L"skin/"; }

bool IsClick(const TNotifyUI& msg) { return EqualsNoCase(msg.sType, DUI_MSGTYPE_CLICK); }

bool SenderIs(const TNotifyUI& msg, const wchar_t* name)
{
    // A notification without a sender never matches, so handlers can test names without a null
    // check of their own.
    return msg.pSender != nullptr && EqualsNoCase(msg.pSender->GetName(), name);
}

void ShowControl(CControlUI* control, bool show)
{
    if (control != nullptr)
        control->SetVisible(show);
}
