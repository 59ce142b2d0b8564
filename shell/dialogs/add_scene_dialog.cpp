/*
 * Drives the add-scene dialog's controls. InitWindow looks up the skin's controls once,
 * SetSceneName and AddTemplateItem prepare them before each showing, and Notify routes clicks and
 * selection changes. Selecting the template option enables the combo and copies the chosen
 * template's name into the name edit; a change from any other option disables the combo and
 * restores the remembered proposed name. OK checks the name with the owner, reads the mode and
 * template name, then hides the dialog before handing all three to the owner.
 */
#include "shell/dialogs/add_scene_dialog.h"

#include "shell/dialogs/dui_message_box.h"

using namespace DuiLib;

CDuiAddSceneDialog::CDuiAddSceneDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiAddSceneDialog::~CDuiAddSceneDialog() = default;

void CDuiAddSceneDialog::OnFinalMessage(HWND hwnd) { CDuiFrameWindow::OnFinalMessage(hwnd); }

void CDuiAddSceneDialog::InitWindow()
{
    m_pSceneEdit = FindControlAs<CEditUI>(L"scene_edit");
    m_pKejian16x9 = FindControlAs<COptionUI>(L"kejian_option_16_9");
    m_pKejian4x3 = FindControlAs<COptionUI>(L"kejian_option_4_3");
    m_pDefaultOption = FindControlAs<COptionUI>(L"default_option");
    m_pTemplateOption = FindControlAs<COptionUI>(L"template_option");
    m_pTemplateLayout = m_PaintManager.FindControl(L"template_layout");
    m_pTemplateCombo = FindControlAs<CComboUI>(L"template_combo");
    // The combo stays disabled until Notify sees the template option selected.
    if (m_pTemplateCombo != nullptr)
        m_pTemplateCombo->SetEnabled(false);
}

void CDuiAddSceneDialog::SetSceneName(const CDuiString& name)
{
    if (m_pSceneEdit != nullptr) {
        m_pSceneEdit->SetText(name);
        // Remembered only when the edit exists; Notify puts this text back when another option is
        // selected.
        m_sProposedName = name;
    }
    if (m_pKejian16x9 != nullptr)
        m_pKejian16x9->Selected(true);
    if (m_pTemplateCombo != nullptr)
        m_pTemplateCombo->RemoveAll();
}

void CDuiAddSceneDialog::ShowTemplateLayout(bool show)
{
    if (m_pTemplateLayout != nullptr)
        m_pTemplateLayout->SetVisible(show);
}

void CDuiAddSceneDialog::AddTemplateItem(const CDuiString& templateName)
{
    if (m_pTemplateCombo == nullptr)
        return;
    auto* item = new CListLabelElementUI;
    item->SetText(templateName);
    item->SetFixedHeight(25);
    item->SetFixedWidth(m_pTemplateCombo->GetWidth());
    item->SetAttribute(L"itemtextpadding", L"5,1,5,1");
    m_pTemplateCombo->Add(item);
    // Each added item reselects index 0, so the first template stays selected however many are
    // added.
    m_pTemplateCombo->SelectItem(0, false);
}

void CDuiAddSceneDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && SenderIs(msg, L"cancelbtn")) {
        ShowWindow(false, false);
        return;
    }
    if (IsClick(msg) && SenderIs(msg, L"okbtn")) {
        OnOk();
        return;
    }
    // Every SELECTCHANGED ends here whatever its sender; fromTemplate is true only for the
    // template option, and any other sender disables the combo and restores the proposed name.
    if (EqualsNoCase(msg.sType, DUI_MSGTYPE_SELECTCHANGED)) {
        const bool fromTemplate = SenderIs(msg, L"template_option");
        if (m_pTemplateCombo != nullptr)
            m_pTemplateCombo->SetEnabled(fromTemplate);
        if (fromTemplate)
            SetNameText(m_pTemplateCombo != nullptr ? m_pTemplateCombo->GetText() : CDuiString());
        else
            SetNameText(m_sProposedName);
        return;
    }
    if (EqualsNoCase(msg.sType, DUI_MSGTYPE_ITEMSELECT) && msg.pSender != nullptr && msg.pSender == m_pTemplateCombo)
        SetNameText(m_pTemplateCombo->GetText());
    CDuiFrameWindow::Notify(msg);
}

void CDuiAddSceneDialog::OnOk()
{
    // A missing edit reads as an empty name and is refused like one.
    const CDuiString name = m_pSceneEdit != nullptr ? m_pSceneEdit->GetText() : CDuiString();
    if (name.empty()) {
        RefuseName(L"场景名称不能为空");
        return;
    }
    if (m_pSceneOwner != nullptr && m_pSceneOwner->HasScene(name)) {
        RefuseName(L"已经存在该场景");
        return;
    }
    const int mode = SelectedMode();
    CDuiString templateName;
    if (mode == kAddSceneFromTemplate && m_pTemplateCombo != nullptr)
        templateName = m_pTemplateCombo->GetText();
    // Without an owner OK does nothing: the dialog is neither hidden nor handed anything.
    if (m_pSceneOwner == nullptr)
        return;
    ShowWindow(false, false);
    m_pSceneOwner->AddScene(name, mode, templateName);
}

void CDuiAddSceneDialog::RefuseName(const wchar_t* reason)
{
    CDuiMessageBox::Run(GetHWND(), L"提示", reason, 0, 320, 200);
}

int CDuiAddSceneDialog::SelectedMode()
{
    // Starts from plain, and the 16:9 option has no case below, so 16:9 alone selected, or nothing
    // selected, gives kAddScenePlain.
    int mode = kAddScenePlain;
    for (CControlUI* control : m_PaintManager.GetOptionGroup(L"template")) {
        auto* option = dynamic_cast<COptionUI*>(control);
        if (option == nullptr || !option->IsSelected())
            continue;
        if (option == m_pDefaultOption)
            mode = kAddScenePlain;
        else if (option == m_pKejian4x3)
            mode = kAddSceneCourseware;
        else if (option == m_pTemplateOption)
            mode = kAddSceneFromTemplate;
    }
    return mode;
}

void CDuiAddSceneDialog::SetNameText(const CDuiString& text)
{
    if (m_pSceneEdit != nullptr)
        m_pSceneEdit->SetText(text);
}
