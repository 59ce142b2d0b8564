#pragma once
// The video dialog: takes the address of a network stream that the vendor's cloud player is to
// pull into the channel. Shown without a modal run and reused; OK and cancel only hide it. In
// network-only mode (the only mode the main window uses) the local-file choice is hidden and OK
// hands the address to the owner; otherwise OK does nothing. UI thread only.
#include <string>

#include "shell/dialogs/dui_frame_window.h"

// What the video dialog asks of its owner.
class IRebroadcastOwner {
public:
    virtual void StartRebroadcast(const std::wstring& streamUrl) = 0;

protected:
    ~IRebroadcastOwner() = default;
};

class CDuiVideoDialog : public CDuiFrameWindow {
public:
    CDuiVideoDialog(const DuiLib::CDuiString& skinFile, bool networkOnly);
    ~CDuiVideoDialog() override;

    void SetOwner(IRebroadcastOwner* owner) { m_pRebroadcastOwner = owner; }
    // 2 from construction; nothing changes it.
    int GetResult() const { return m_nResult; }

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void OpenLocalFile();
    void ShowSource(bool local);

    IRebroadcastOwner* m_pRebroadcastOwner = nullptr;
    DuiLib::CControlUI* m_pLocalLayout = nullptr;
    DuiLib::CControlUI* m_pNetLayout = nullptr;
    DuiLib::COptionUI* m_pLocalOption = nullptr;
    DuiLib::COptionUI* m_pNetOption = nullptr;
    DuiLib::COptionUI* m_pMuteOption = nullptr;
    DuiLib::CEditUI* m_pLocalEdit = nullptr;
    DuiLib::CEditUI* m_pNetEdit = nullptr;
    DuiLib::CControlUI* m_pLocalLabel = nullptr;
    bool m_bNetworkOnly = false;
    int m_nResult = IDCANCEL;
};
