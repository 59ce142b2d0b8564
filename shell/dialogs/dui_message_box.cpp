/*
 * Shows a modal message box. InitWindow copies the constructor's title and message into the skin's
 * labels and hides cancel when showCancel is 0. Notify turns OK and cancel clicks into modal
 * results, and Run builds, creates, centres and runs one as a local.
 */
#include "shell/dialogs/dui_message_box.h"

using namespace DuiLib;

CDuiMessageBox::CDuiMessageBox(const CDuiString& skinFile, const CDuiString& title, const CDuiString& message,
                               int showCancel)
    : CDuiFrameWindow(skinFile), m_sTitle(title), m_sMessage(message), m_nShowCancel(showCancel)
{
}

CDuiMessageBox::~CDuiMessageBox() = default;

void CDuiMessageBox::InitWindow()
{
    m_pOkBtn = m_PaintManager.FindControl(L"ok_btn");
    m_pCancelBtn = m_PaintManager.FindControl(L"cancel_btn");
    m_pTitleLabel = m_PaintManager.FindControl(L"title_label");
    m_pMsgLabel = m_PaintManager.FindControl(L"msg_label");
    if (m_pTitleLabel != nullptr)
        m_pTitleLabel->SetText(m_sTitle);
    if (m_pMsgLabel != nullptr)
        m_pMsgLabel->SetText(m_sMessage);
    if (m_pCancelBtn != nullptr)
        m_pCancelBtn->SetVisible(m_nShowCancel != 0);
}

void CDuiMessageBox::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && msg.pSender != nullptr) {
        // Senders are compared with the pointers found in InitWindow. A skin lacking a button
        // leaves that pointer null, and the sender check above keeps null from ever matching it.
        if (msg.pSender == m_pOkBtn) {
            Close(IDOK);
            return;
        }
        if (msg.pSender == m_pCancelBtn) {
            Close(IDCANCEL);
            return;
        }
    }
    CDuiFrameWindow::Notify(msg);
}

UINT CDuiMessageBox::Run(HWND parent, const CDuiString& title, const CDuiString& message, int showCancel, int cx,
                         int cy)
{
    // The box lives on this stack frame, so ShowModal must return before Run does.
    CDuiMessageBox box(L"messagebox.xml", title, message, showCancel);
    if (box.GetHWND() == nullptr)
        box.Create(parent, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, cx, cy);
    box.CenterWindow();
    return box.ShowModal();
}
