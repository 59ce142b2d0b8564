#pragma once
// The save-as button window embedded in the main window, and the popup that its button opens
// just below it with two choices: save the current scene as a template, manage the templates.
// The popup's buttons carry the virtual-window name "template_selects", so their notifications
// reach the notify pump CTemplateNotify, which hides the popup and calls the owner.
//
// The popup is made with the window (InitWindow) and lives as long as the save-as window
// object. UI thread only; the owner is not owned and must outlive the window.
#include <memory>

#include "shell/dialogs/dui_frame_window.h"

// What the template choices ask of the main window.
class ITemplateMenuOwner {
public:
    virtual void OnSaveTemplate() = 0;
    virtual void OnManageTemplate() = 0;

protected:
    ~ITemplateMenuOwner() = default;
};

class CTemplateNotify : public DuiLib::CNotifyPump {
public:
    CTemplateNotify() = default;

    void SetPopup(CDuiFrameWindow* popup) { m_pPopup = popup; }
    void SetOwner(ITemplateMenuOwner* owner) { m_pMenuOwner = owner; }
    void OnClick(DuiLib::TNotifyUI& msg);

protected:
    const MessageMap& GetMessageMap() const override;

private:
    CDuiFrameWindow* m_pPopup = nullptr;
    ITemplateMenuOwner* m_pMenuOwner = nullptr;
};

class CDuiSaveAsWindow : public CDuiFrameWindow {
public:
    explicit CDuiSaveAsWindow(const DuiLib::CDuiString& skinFile);
    ~CDuiSaveAsWindow() override;

    void SetOwner(ITemplateMenuOwner* owner) { m_pMenuOwner = owner; }
    // Gives the popup this window's owner; called right after SetOwner.
    void SyncPopupOwner();
    void ShowPopup(bool show);
    CDuiFrameWindow* GetPopup() const { return m_pPopup.get(); }

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    static constexpr int kPopupWidth = 165;
    static constexpr int kPopupHeight = 80;

private:
    void PlacePopupUnder(DuiLib::CControlUI* button);

    ITemplateMenuOwner* m_pMenuOwner = nullptr;
    CTemplateNotify m_notify;
    std::unique_ptr<CDuiFrameWindow> m_pPopup;
};
