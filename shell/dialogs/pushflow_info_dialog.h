#pragma once
// The push-flow information window: the live RTMP push address, the RTMP play address and the
// HLS play address, each copied to the clipboard by its option; "liveStatusOption" starts the
// broadcast on the server or resets its status. A member window of the main window, created
// hidden and shown on demand; "cancelbtn" hides it again. Each showing calls Refresh.
//
// UI thread; the server calls block it and their failures are not shown. After a click on a
// copy option the option is selected exactly when its address reached the clipboard. Skin
// file "pushflow_info_dialog.xml".
#include "shell/dialogs/dui_frame_window.h"

class CDuiPushFlowInfoDialog : public CDuiFrameWindow {
public:
    explicit CDuiPushFlowInfoDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiPushFlowInfoDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // Fills the three addresses from [Flow] (asking the server first unless [Flow] flag is
    // "true"; empty when it cannot tell them) and unselects the copy options.
    void Refresh();
    // Puts the text on the clipboard whole (no narrowing to the code page, which would put a '?'
    // in place of a character it lacks): 1 on success, 0 when it could not.
    int CopyToClipboard(const std::wstring& text);

private:
    // The edit whose address a copy option copies; null for any other control.
    DuiLib::CEditUI* EditOfCopyOption(const DuiLib::CControlUI* control) const;
    void OnCopyClicked(DuiLib::COptionUI* option, DuiLib::CEditUI* edit);
    void OnLiveStatusClicked();
    void FillAddresses(bool fromSettings);

    DuiLib::CEditUI* m_pRtmpPushflowEdit = nullptr;
    DuiLib::CEditUI* m_pRtmpPlayEdit = nullptr;
    DuiLib::CEditUI* m_pHlsPlayEdit = nullptr;
    DuiLib::COptionUI* m_pRtmpPushOption = nullptr;
    DuiLib::COptionUI* m_pRtmpPlayOption = nullptr;
    DuiLib::COptionUI* m_pHlsPlayOption = nullptr;
    DuiLib::COptionUI* m_pLiveStatusOption = nullptr;

    // The copy option clicked last and whether its copy succeeded: the option toggles itself
    // after the click, and its change then settles on this result.
    DuiLib::COptionUI* m_pPendingCopy = nullptr;
    bool m_bPendingCopied = false;
};
