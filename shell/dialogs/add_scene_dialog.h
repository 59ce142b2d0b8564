#pragma once
// The add-scene dialog: the name of a new scene and its kind (plain, courseware, or a copy of a
// stored template chosen in a combo box). A member window of the main window, created hidden
// once and prepared each time it is shown (SetSceneName, then ShowTemplateLayout or
// AddTemplateItem). OK hides it and hands (name, mode, template name) to its owner; an empty
// name or the name of an existing scene is refused with a message and the dialog stays; cancel
// hides it. UI thread only; the owner is not owned and must outlive the window.
#include "shell/dialogs/dui_frame_window.h"

// Scene kinds handed to IAddSceneOwner::AddScene.
enum AddSceneMode { kAddScenePlain = 0, kAddSceneCourseware = 1, kAddSceneFromTemplate = 2 };

// What the add-scene dialog asks of its owner.
class IAddSceneOwner {
public:
    virtual void AddScene(const std::wstring& name, int mode, const std::wstring& templateName) = 0;
    virtual bool HasScene(const std::wstring& name) const = 0;

protected:
    ~IAddSceneOwner() = default;
};

class CDuiAddSceneDialog : public CDuiFrameWindow {
public:
    explicit CDuiAddSceneDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiAddSceneDialog() override;

    void SetOwner(IAddSceneOwner* owner) { m_pSceneOwner = owner; }

    // Fills the name edit with the proposed name and remembers it, selects the 16:9 courseware
    // option and empties the template combo.
    void SetSceneName(const DuiLib::CDuiString& name);
    void ShowTemplateLayout(bool show);
    // Appends a template name to the combo and selects the combo's first item (a selection
    // made by the program, which does not touch the name edit).
    void AddTemplateItem(const DuiLib::CDuiString& templateName);

    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void OnOk();
    // Shows why the name cannot be taken; the dialog stays open.
    void RefuseName(const wchar_t* reason);
    // The mode of the selected option of the group "template"; the last selected one wins.
    int SelectedMode();
    void SetNameText(const DuiLib::CDuiString& text);

    IAddSceneOwner* m_pSceneOwner = nullptr;
    DuiLib::CEditUI* m_pSceneEdit = nullptr;
    DuiLib::COptionUI* m_pKejian16x9 = nullptr;
    DuiLib::COptionUI* m_pKejian4x3 = nullptr;
    DuiLib::COptionUI* m_pDefaultOption = nullptr;
    DuiLib::COptionUI* m_pTemplateOption = nullptr;
    DuiLib::CControlUI* m_pTemplateLayout = nullptr;
    DuiLib::CComboUI* m_pTemplateCombo = nullptr;
    DuiLib::CDuiString m_sProposedName;
};
