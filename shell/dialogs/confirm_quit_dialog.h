#pragma once
// Asked when the director closes the main window after the broadcast has started: finish the
// broadcast ("finish_live_btn") or only leave it ("leave_live_btn"). OK reports the choice to
// the server for a live-code sign-in and closes with 1, also when the server call fails;
// cancel closes with 2 and the main window stays open. OK with no choice made does nothing.
//
// UI thread; the server calls block it. Skin file "confirm_quit_dialog.xml".
#include "shell/dialogs/dui_frame_window.h"

class CDuiConfirmQuitDialog : public CDuiFrameWindow {
public:
    explicit CDuiConfirmQuitDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiConfirmQuitDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void OnOk();

    DuiLib::COptionUI* m_pFinishLiveBtn = nullptr;
    DuiLib::COptionUI* m_pLeaveLiveBtn = nullptr;
};
