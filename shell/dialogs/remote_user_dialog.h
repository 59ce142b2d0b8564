#pragma once
// The remote-user dialog: lists the channel's users (and the director's own stream) so that
// the director picks one for a new channel-user layer (add mode) or as the new source of the
// selected layer (replace mode). Filled with AddItem between creation and the modal run; OK
// calls the owner for the selected user and closes with 1 (in add mode only when the owner
// accepted); cancel closes with 2. The dialog owns the records handed to it. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/dialogs/dui_frame_window.h"

// One entry of the list.
struct RemoteUserRecord {
    std::wstring unused;
    std::uint32_t uid = 0;
    std::wstring name; // display name; empty when unknown
};

// What the remote-user dialog asks of its owner.
class IRemoteUserOwner {
public:
    // Adds a channel-user layer for uid; false when refused.
    virtual bool AddRemoteUser(std::uint32_t uid) = 0;
    // Makes the selected layer show uid.
    virtual void ReplaceRemoteUser(std::uint32_t uid) = 0;

protected:
    ~IRemoteUserOwner() = default;
};

class CDuiRemoteUserDialog : public CDuiFrameWindow {
public:
    // replace: false adds a new layer, true replaces the selected layer's source.
    CDuiRemoteUserDialog(const DuiLib::CDuiString& skinFile, bool replace);
    ~CDuiRemoteUserDialog() override;

    void SetOwner(IRemoteUserOwner* owner) { m_pUserOwner = owner; }

    // Appends one list item built from "remote_user_item.xml" and labelled "本地流<uid>" for the
    // local user, the display name, or "用户<uid>"; a null record or an unbuildable item adds
    // nothing.
    void AddItem(std::unique_ptr<RemoteUserRecord> record);

    DuiLib::CListUI* GetUserList() const { return m_pUserList; }

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const DuiLib::CDuiString& className) override;

private:
    void OnOk();
    DuiLib::COptionUI* OptionOf(DuiLib::CControlUI* item);

    IRemoteUserOwner* m_pUserOwner = nullptr;
    DuiLib::CListUI* m_pUserList = nullptr;
    bool m_bReplace = false;
    std::vector<std::unique_ptr<RemoteUserRecord>> m_records;
};

// The list label of a user: "本地流<uid>" for the local user, else the display name when it is
// not empty, else "用户<uid>".
std::wstring RemoteUserLabel(std::uint32_t uid, const std::wstring& name, std::uint32_t localUid);
