/*
 * Runs the template manager. Run lists the stored templates and adds one skinned item for each,
 * tagged with the address of a record that m_records owns. A click finds its item by walking up
 * from the sender, then switches the item's tab between the normal and rename pages, renames
 * through the template store, or shows the delete confirmation beside the button. The confirmation
 * posts its answer back, and on OK HandleCustomMessage deletes the current template and its item.
 * Any click, item click or regained focus first hides the confirmation.
 */
#include "shell/dialogs/manage_template_dialog.h"

#include <algorithm>

#include "platform/ui/dialog_service.h"
#include "scene/template_manager.h"

using namespace DuiLib;

namespace {

// Page indices of each item's "tab_template" tab layout.
constexpr int kNormalPage = 0;
constexpr int kRenamePage = 1;

} // namespace

CDuiDeleteTip::CDuiDeleteTip(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiDeleteTip::~CDuiDeleteTip() = default;

void CDuiDeleteTip::Notify(TNotifyUI& msg)
{
    // Before SetManager, clicks on the tip reach only the base.
    if (IsClick(msg) && m_pManager != nullptr) {
        if (SenderIs(msg, L"ok_btn"))
            m_pManager->PostMessage(WM_DELETE_TIP_OK);
        else if (SenderIs(msg, L"cancel_btn"))
            m_pManager->PostMessage(WM_DELETE_TIP_CANCEL);
    }
    CDuiFrameWindow::Notify(msg);
}

CDuiManageTemplateDialog::CDuiManageTemplateDialog(const CDuiString& skinFile)
    : CDuiFrameWindow(skinFile), m_deleteTip(L"delete_tip.xml")
{
}

CDuiManageTemplateDialog::~CDuiManageTemplateDialog() = default;

UINT CDuiManageTemplateDialog::Run(HWND parent)
{
    // The list is read before the dialog exists, and items are added only after Create, when
    // InitWindow has already found the list.
    const auto templates = CTemplateManager::GetInstance().List(false);
    CDuiManageTemplateDialog dialog(L"manage_template.xml");
    if (dialog.GetHWND() == nullptr)
        dialog.Create(parent, nullptr, UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
    dialog.CenterWindow();
    for (const auto& [name, time] : templates)
        dialog.AddTemplateItem(name, time);
    return dialog.ShowModal();
}

void CDuiManageTemplateDialog::InitWindow()
{
    m_pTemplateList = FindControlAs<CListUI>(L"template_list");
    // The tip is created here so that its owner is the manager's window. It starts at zero size
    // and is placed and sized only when a delete button is clicked.
    m_deleteTip.Create(GetHWND(), nullptr, UI_WNDSTYLE_OWNED_POPUP, 0, 0, 0, 0, 0);
    m_deleteTip.SetManager(this);
}

void CDuiManageTemplateDialog::AddTemplateItem(const CDuiString& name, const CDuiString& time)
{
    // The record is made first so that its address can become the item's tag. If the item is not
    // added, the unique_ptr frees the record on return.
    auto record = std::make_unique<TemplateItemRecord>(TemplateItemRecord{name, time});
    CDialogBuilder builder;
    CControlUI* item = builder.Create(L"template_item.xml", CDuiString(), nullptr, &m_PaintManager);
    if (item == nullptr)
        return;
    if (CControlUI* label = FindItemControl(item, L"template_name_label"))
        label->SetText(name);
    if (CControlUI* label = FindItemControl(item, L"template_time_label"))
        label->SetText(time);
    if (CControlUI* edit = FindItemControl(item, L"template_name_edit"))
        edit->SetText(name);
    item->SetTag(reinterpret_cast<UINT_PTR>(record.get()));
    // A built item that the list refuses, or that has no list, is deleted here. Only an added item
    // keeps its record in m_records.
    if (m_pTemplateList == nullptr || !m_pTemplateList->Add(item)) {
        delete item;
        return;
    }
    m_records.push_back(std::move(record));
}

CControlUI* CDuiManageTemplateDialog::FindItemControl(CControlUI* item, const CDuiString& name)
{
    if (item == nullptr || name.empty())
        return nullptr;
    return m_PaintManager.FindSubControlByName(item, name);
}

LRESULT CDuiManageTemplateDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // When the manager regains focus, any open confirmation is hidden before the base handles the
    // message.
    if (msg == WM_SETFOCUS)
        HideTip();
    return CDuiFrameWindow::HandleMessage(msg, wParam, lParam);
}

LRESULT CDuiManageTemplateDialog::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // OK deletes and then falls through. Both answers hide the tip and mark the message handled,
    // and any other message goes to the base.
    if (msg == WM_DELETE_TIP_OK) {
        DeleteCurrent();
    } else if (msg != WM_DELETE_TIP_CANCEL) {
        return CDuiFrameWindow::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    HideTip();
    handled = TRUE;
    return 0;
}

void CDuiManageTemplateDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg)) {
        // Every click hides the tip first. A delete click then shows it again at its new place.
        HideTip();
        if (SenderIs(msg, L"cancelbtn")) {
            Close(IDCANCEL);
            return;
        }
        if (SenderIs(msg, L"rename_btn")) {
            OnRename(msg.pSender);
        } else if (SenderIs(msg, L"delete_btn")) {
            OnDeleteClick(msg.pSender);
        } else if (SenderIs(msg, L"rename_okbtn") || SenderIs(msg, L"rename_cancelbtn")) {
            // Both rename buttons return the item to the normal page; only OK renames.
            OnRenameAnswer(msg.pSender, SenderIs(msg, L"rename_okbtn"));
        }
    } else if (EqualsNoCase(msg.sType, DUI_MSGTYPE_ITEMCLICK)) {
        HideTip();
        OnItemClick();
    }
    // Every notification except cancel also reaches the base.
    CDuiFrameWindow::Notify(msg);
}

CControlUI* CDuiManageTemplateDialog::FindItemOf(CControlUI* control) const
{
    // The walk starts at the parent, so the sender itself is never matched. The first ancestor
    // that is a list element named "template_item" is the item.
    for (CControlUI* up = control != nullptr ? control->GetParent() : nullptr; up != nullptr; up = up->GetParent()) {
        if (CDuiString(up->GetClass()) == L"ListContainerElementUI" && up->GetName() == L"template_item")
            return up;
    }
    return nullptr;
}

TemplateItemRecord* CDuiManageTemplateDialog::RecordOf(CControlUI* item)
{
    // The tag holds the record address set in AddTemplateItem, or 0 once the item's template is
    // deleted.
    return item != nullptr ? reinterpret_cast<TemplateItemRecord*>(item->GetTag()) : nullptr;
}

void CDuiManageTemplateDialog::ShowPage(CControlUI* item, int page)
{
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(FindItemControl(item, L"tab_template")))
        tab->SelectItem(page);
}

void CDuiManageTemplateDialog::OnRename(CControlUI* sender)
{
    // The previous current item returns to its normal page. A null item is fine, because
    // FindItemControl then returns null.
    ShowPage(m_pCurItem, kNormalPage);
    m_pCurItem = FindItemOf(sender);
    m_pCurRecord = RecordOf(m_pCurItem);
    ShowPage(m_pCurItem, kRenamePage);
}

void CDuiManageTemplateDialog::OnDeleteClick(CControlUI* sender)
{
    CControlUI* item = FindItemOf(sender);
    // With no item found, the record becomes null while the old item stays current. A later
    // DeleteCurrent then does nothing.
    m_pCurRecord = RecordOf(item);
    if (item != nullptr)
        m_pCurItem = item;
    if (m_deleteTip.GetHWND() == nullptr)
        return;
    // The tip, 100 x 30, is centred horizontally on the button's left edge and sits just above it.
    // For a button whose top-left maps to screen (500, 300), the tip spans (450, 270) to (550,
    // 300).
    const RECT& rc = sender->GetPos();
    const POINT corner = ClientToScreen(POINT{rc.left, rc.top});
    m_deleteTip.MoveWindow(corner.x - 50, corner.y - 30, 100, 30, true);
    m_deleteTip.ShowWindow(true, true);
}

void CDuiManageTemplateDialog::OnRenameAnswer(CControlUI* sender, bool ok)
{
    // The item is found again from the sender rather than taken from m_pCurItem, since other
    // clicks may have changed the current item.
    m_pCurItem = FindItemOf(sender);
    m_pCurRecord = RecordOf(m_pCurItem);
    ShowPage(m_pCurItem, kNormalPage);
    auto* edit = dynamic_cast<CEditUI*>(FindItemControl(m_pCurItem, L"template_name_edit"));
    if (edit == nullptr || m_pCurRecord == nullptr)
        return;
    if (ok)
        RenameTo(m_pCurItem, edit);
    else
        edit->SetText(m_pCurRecord->name);
}

void CDuiManageTemplateDialog::RenameTo(CControlUI* item, CEditUI* edit)
{
    const CDuiString newName = edit->GetText();
    const CDuiString oldName = m_pCurRecord->name;
    // An unchanged name touches neither the store nor the label.
    if (newName == oldName)
        return;
    CTemplateManager& store = CTemplateManager::GetInstance();
    // Names are checked against the store's current list, not the records, so a template renamed
    // elsewhere still counts as taken.
    const auto templates = store.List(false);
    const bool taken = std::any_of(templates.begin(), templates.end(),
                                   [&newName](const auto& entry) { return entry.first == newName; });
    if (taken) {
        ui::GetDialogService().MessageBox(GetHWND(), L"模板名已经存在", L"提示", MB_OK);
        edit->SetText(oldName);
        return;
    }
    // If the store refuses, the edit reverts with no message, and the record and label keep the
    // old name.
    if (!store.Rename(oldName, newName)) {
        edit->SetText(oldName);
        return;
    }
    m_pCurRecord->name = newName;
    if (CControlUI* label = FindItemControl(item, L"template_name_label"))
        label->SetText(newName);
}

void CDuiManageTemplateDialog::OnItemClick()
{
    if (m_pTemplateList == nullptr)
        return;
    CControlUI* clicked = m_pTemplateList->GetItemAt(m_pTemplateList->GetCurSel());
    // Clicking another item returns the current one to its normal page. The current item itself is
    // kept.
    if (m_pCurItem != nullptr && m_pCurItem != clicked)
        ShowPage(m_pCurItem, kNormalPage);
}

void CDuiManageTemplateDialog::DeleteCurrent()
{
    if (m_pCurItem == nullptr || m_pCurRecord == nullptr)
        return;
    // When the store fails to delete, the list, the records and the current item stay as they
    // were.
    if (!CTemplateManager::GetInstance().Delete(m_pCurRecord->name, false))
        return;
    // The pointer is kept only for the comparison, because erasing the owner frees the record.
    const TemplateItemRecord* gone = m_pCurRecord;
    const auto owned =
        std::find_if(m_records.begin(), m_records.end(), [gone](const auto& record) { return record.get() == gone; });
    if (owned != m_records.end())
        m_records.erase(owned);
    m_pCurRecord = nullptr;
    // The tag is cleared before removal, so the item never holds a freed record address.
    m_pCurItem->SetTag(0);
    if (m_pTemplateList != nullptr)
        m_pTemplateList->Remove(m_pCurItem);
    m_pCurItem = nullptr;
}

void CDuiManageTemplateDialog::HideTip()
{
    // The tip has a window only after InitWindow created it.
    if (m_deleteTip.GetHWND() != nullptr)
        m_deleteTip.ShowWindow(false, false);
}
