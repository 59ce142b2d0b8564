#pragma once
// The skinned message box: a title, a message, OK and an optional cancel button, run modally.
// Closes with 1 for OK and 2 for cancel; any other click (the skin's close button) is the
// library's default handling.
#include "shell/dialogs/dui_frame_window.h"

class CDuiMessageBox : public CDuiFrameWindow {
public:
    CDuiMessageBox(const DuiLib::CDuiString& skinFile, const DuiLib::CDuiString& title,
                   const DuiLib::CDuiString& message, int showCancel);
    ~CDuiMessageBox() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    const DuiLib::CDuiString& GetTitle() const { return m_sTitle; }
    const DuiLib::CDuiString& GetMessage() const { return m_sMessage; }

    // The way every caller shows it: "messagebox.xml" over parent, no window name, dialog
    // style, position (0, 0) and size cx x cy, centred, modal. Returns the modal result.
    static UINT Run(HWND parent, const DuiLib::CDuiString& title, const DuiLib::CDuiString& message, int showCancel,
                    int cx, int cy);

private:
    DuiLib::CControlUI* m_pOkBtn = nullptr;
    DuiLib::CControlUI* m_pCancelBtn = nullptr;
    DuiLib::CControlUI* m_pTitleLabel = nullptr;
    DuiLib::CControlUI* m_pMsgLabel = nullptr;
    DuiLib::CDuiString m_sTitle;
    DuiLib::CDuiString m_sMessage;
    int m_nShowCancel = 0;
};
