#pragma once
// The save-template dialog: asks for a template name and hands it to its owner, which stores
// the current scene under it. Run modally as a local of the owner's handler; closes with 1
// after a successful save and 2 after cancel, and stays open for another name while the name
// is empty or the owner declined. UI thread only.
#include "shell/dialogs/dui_frame_window.h"

// What the save-template dialog asks of its owner.
class ISaveTemplateOwner {
public:
    // Stores the current scene as a template of that name; ask: question before overwriting.
    virtual bool SaveTemplate(const std::wstring& name, bool ask) = 0;

protected:
    ~ISaveTemplateOwner() = default;
};

class CDuiSaveTemplateDialog : public CDuiFrameWindow {
public:
    explicit CDuiSaveTemplateDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiSaveTemplateDialog() override;

    void SetOwner(ISaveTemplateOwner* owner) { m_pTemplateOwner = owner; }

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void OnOk();

    ISaveTemplateOwner* m_pTemplateOwner = nullptr;
    DuiLib::CEditUI* m_pTemplateEdit = nullptr;
};
