/*
 * Builds the remote-user list and acts on the director's choice. AddItem turns each record into a
 * skinned row whose tag points at the record, which the dialog then keeps alive in m_records. A
 * click on a row marks that row's option, and OK walks the rows to hand the chosen uid to the
 * owner. InitWindow must run before AddItem, since rows need the list control.
 */
#include "shell/dialogs/remote_user_dialog.h"

#include "rtc/ag_engine_object.h"
#include "widgets/round_head_button_ui.h"

using namespace DuiLib;

// The local check comes first, so the own stream is labelled by number even when it has a name.
// With localUid 1001, uid 1001 gives "本地流1001", and uid 1002 with no name gives "用户1002".
std::wstring RemoteUserLabel(std::uint32_t uid, const std::wstring& name, std::uint32_t localUid)
{
    if (uid == localUid)
        return L"本地流" + std::to_wstring(uid);
    if (!name.empty())
        return name;
    return L"用户" + std::to_wstring(uid);
}

CDuiRemoteUserDialog::CDuiRemoteUserDialog(const CDuiString& skinFile, bool replace)
    : CDuiFrameWindow(skinFile), m_bReplace(replace)
{
}

CDuiRemoteUserDialog::~CDuiRemoteUserDialog() = default;

CControlUI* CDuiRemoteUserDialog::CreateControl(const CDuiString& className)
{
    if (EqualsNoCase(className, L"RoundHeadButton"))
        return new CRoundHeadButtonUI;
    return CDuiFrameWindow::CreateControl(className);
}

void CDuiRemoteUserDialog::InitWindow() { m_pUserList = FindControlAs<CListUI>(L"remote_user_list"); }

void CDuiRemoteUserDialog::AddItem(std::unique_ptr<RemoteUserRecord> record)
{
    if (record == nullptr || m_pUserList == nullptr)
        return;
    CDialogBuilder builder;
    CControlUI* item = builder.Create(L"remote_user_item.xml", CDuiString(), this, &m_PaintManager);
    if (item == nullptr)
        return;
    if (CControlUI* label = m_PaintManager.FindSubControlByName(item, L"user_name")) {
        const std::uint32_t localUid = CAGEngineObject::GetInstance()->GetSelfUID();
        label->SetText(RemoteUserLabel(record->uid, record->name, localUid));
    }
    // The tag is the record's address, and moving the unique_ptr into m_records afterwards keeps
    // that address. When Add fails, the row is deleted here and the record is freed on return.
    item->SetTag(reinterpret_cast<UINT_PTR>(record.get()));
    if (!m_pUserList->Add(item)) {
        delete item;
        return;
    }
    m_records.push_back(std::move(record));
}

void CDuiRemoteUserDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && SenderIs(msg, L"cancelbtn")) {
        Close(IDCANCEL);
        return;
    }
    if (IsClick(msg) && SenderIs(msg, L"okbtn")) {
        OnOk();
    } else if (EqualsNoCase(msg.sType, DUI_MSGTYPE_ITEMCLICK) && m_pUserList != nullptr) {
        // Clicking anywhere on a row selects the option inside it, so the row and its option
        // agree.
        if (COptionUI* option = OptionOf(m_pUserList->GetItemAt(m_pUserList->GetCurSel())))
            option->Selected(true);
    }
    CDuiFrameWindow::Notify(msg);
}

COptionUI* CDuiRemoteUserDialog::OptionOf(CControlUI* item)
{
    if (item == nullptr)
        return nullptr;
    return dynamic_cast<COptionUI*>(m_PaintManager.FindSubControlByName(item, L"user_option"));
}

void CDuiRemoteUserDialog::OnOk()
{
    if (m_pUserList == nullptr || m_pUserOwner == nullptr)
        return;
    // Rows are tried in order. In replace mode the first selected row ends the dialog. In add mode
    // a refusal moves on to the next selected row, and the dialog stays open when none is
    // accepted.
    for (CControlUI* item : m_pUserList->GetItems()) {
        COptionUI* option = OptionOf(item);
        const auto* record = reinterpret_cast<const RemoteUserRecord*>(item->GetTag());
        if (option == nullptr || !option->IsSelected() || record == nullptr)
            continue;
        if (m_bReplace) {
            m_pUserOwner->ReplaceRemoteUser(record->uid);
            Close(IDOK);
            return;
        }
        if (m_pUserOwner->AddRemoteUser(record->uid)) {
            Close(IDOK);
            return;
        }
    }
}
