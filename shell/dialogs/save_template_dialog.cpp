/*
 * On OK, reads the template name and passes it to the owner with the overwrite question turned on;
 * cancel closes at once.
 */
#include "shell/dialogs/save_template_dialog.h"

#include "shell/dialogs/dui_message_box.h"

using namespace DuiLib;

CDuiSaveTemplateDialog::CDuiSaveTemplateDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiSaveTemplateDialog::~CDuiSaveTemplateDialog() = default;

void CDuiSaveTemplateDialog::InitWindow() { m_pTemplateEdit = FindControlAs<CEditUI>(L"template_edit"); }

void CDuiSaveTemplateDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && SenderIs(msg, L"cancelbtn")) {
        Close(IDCANCEL);
        return;
    }
    if (IsClick(msg) && SenderIs(msg, L"okbtn")) {
        OnOk();
        return;
    }
    CDuiFrameWindow::Notify(msg);
}

void CDuiSaveTemplateDialog::OnOk()
{
    if (m_pTemplateOwner == nullptr || m_pTemplateEdit == nullptr)
        return;
    const CDuiString name = m_pTemplateEdit->GetText();
    // An empty name only shows a notice, and the dialog stays open for input.
    if (name.empty()) {
        CDuiMessageBox::Run(GetHWND(), L"提示", L"请输入模板名称", 0, 400, 200);
        return;
    }
    // Only a true result closes with IDOK; a declined save leaves the name there for editing.
    if (m_pTemplateOwner->SaveTemplate(name, true))
        Close(IDOK);
}
