/*
 * Wires the save-as button to its template popup. InitWindow builds the popup once, as an owned
 * popup of this window, and routes its buttons' clicks through m_notify. A click on "save_as_btn"
 * places the popup below that button and shows it. A choice in the popup hides it and calls the
 * owner handed over by SyncPopupOwner.
 */
#include "shell/dialogs/save_as_window.h"

using namespace DuiLib;

const CNotifyPump::MessageMap& CTemplateNotify::GetMessageMap() const
{
    static const MessageMap map = {
        {DUI_MSGTYPE_CLICK, CDuiString(), MakeHandler<CTemplateNotify, &CTemplateNotify::OnClick>()},
    };
    return map;
}

void CTemplateNotify::OnClick(TNotifyUI& msg)
{
    if (m_pPopup != nullptr)
        m_pPopup->ShowWindow(false, false);
    if (m_pMenuOwner == nullptr)
        return;
    if (SenderIs(msg, L"save_as_btn"))
        m_pMenuOwner->OnSaveTemplate();
    else if (SenderIs(msg, L"manage_btn"))
        m_pMenuOwner->OnManageTemplate();
}

CDuiSaveAsWindow::CDuiSaveAsWindow(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiSaveAsWindow::~CDuiSaveAsWindow() = default;

void CDuiSaveAsWindow::SyncPopupOwner() { m_notify.SetOwner(m_pMenuOwner); }

void CDuiSaveAsWindow::ShowPopup(bool show)
{
    if (m_pPopup != nullptr && m_pPopup->GetHWND() != nullptr)
        m_pPopup->ShowWindow(show, show);
}

void CDuiSaveAsWindow::InitWindow()
{
    if (m_pPopup == nullptr)
        m_pPopup = std::make_unique<CDuiFrameWindow>(L"save_as_selects.xml");
    if (m_pPopup->GetHWND() != nullptr)
        return;
    m_pPopup->Create(GetHWND(), nullptr, UI_WNDSTYLE_OWNED_POPUP, 0, 0, 0, kPopupWidth, kPopupHeight);
    m_pPopup->AddVirtualWnd(L"template_selects", &m_notify);
    m_pPopup->ShowWindow(false, false);
    m_notify.SetPopup(m_pPopup.get());
}

void CDuiSaveAsWindow::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && SenderIs(msg, L"save_as_btn"))
        PlacePopupUnder(msg.pSender);
    CDuiFrameWindow::Notify(msg);
}

void CDuiSaveAsWindow::PlacePopupUnder(CControlUI* button)
{
    if (m_pPopup == nullptr || m_pPopup->GetHWND() == nullptr)
        return;
    const RECT& rc = button->GetPos();
    const POINT corner = ClientToScreen(POINT{rc.right, rc.bottom});
    // The popup's left edge sits 145 px left of the button's right edge. With the corner at (500,
    // 300), it spans 355 to 520 across and 300 to 380 down.
    m_pPopup->MoveWindow(corner.x - 145, corner.y, kPopupWidth, kPopupHeight, true);
    m_pPopup->ShowWindow(true, true);
}
