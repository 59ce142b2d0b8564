#pragma once
// Popup menus, the platform's menu handles: a list of items (commands, separators, sub-menus),
// each with flags, an id and a data word, shown by our own popup host (menu_host.h).
// Owner-drawn items are measured and drawn by the menu's MeasureItem and DrawItem, which
// derived menus replace. The chosen command reaches the
// owner window as a posted WM_COMMAND with the id in the low word of wParam.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "platform/ui/owner_draw.h"
#include "platform/ui/window.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_TYPE = 0x0010;

class CMenu;

struct MENUITEMINFO {
    UINT fMask = 0;
    UINT fType = 0; // the item's MF_ type and state flags
    UINT wID = 0;
    CMenu* hSubMenu = nullptr;
    std::uintptr_t dwItemData = 0;
    std::wstring text;
};

class CMenu {
public:
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        CMenu* subMenu = nullptr; // not owned
        std::uintptr_t data = 0;
        std::wstring text;
    };

    CMenu() = default;
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreatePopupMenu();
    // Forgets every item; the menu can be created again.
    BOOL DestroyMenu();
    bool IsCreated() const { return created_; }

    // Appends an item: a command (id), a separator, or, with MF_OWNERDRAW, an item whose data
    // word is handed to MeasureItem and DrawItem; text is what a plain item shows.
    BOOL AppendMenu(UINT flags, UINT id, std::uintptr_t data, const std::wstring& text = std::wstring());
    // Appends an item that opens popup (MF_POPUP is added).
    BOOL AppendPopupMenu(UINT flags, CMenu* popup, std::uintptr_t data, const std::wstring& text = std::wstring());

    int GetMenuItemCount() const { return created_ ? static_cast<int>(items_.size()) : -1; }
    BOOL GetMenuItemInfo(UINT position, MENUITEMINFO* info) const;
    // Changes the data word and the sub-menu of an item (the fields info->fMask names).
    BOOL SetMenuItemInfo(UINT position, const MENUITEMINFO& info);
    CMenu* GetSubMenu(int position) const;
    const Item* GetItem(int position) const;

    // Shows the menu at the screen point (x, y) (placed as PlacePopupMenu says) and waits until
    // it closes. The chosen command
    // is posted to owner as WM_COMMAND; with TPM_RETURNCMD it is returned instead. Returns the
    // command with TPM_RETURNCMD (0 when nothing was chosen), otherwise TRUE when the menu was
    // shown.
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner);

    // Owner-draw entry points; the plain menu draws its items itself and ignores them.
    virtual void MeasureItem(MEASUREITEMSTRUCT* measure);
    virtual void DrawItem(DRAWITEMSTRUCT* draw);

private:
    bool created_ = false;
    std::vector<Item> items_;
};
