/*
 * Keeps a popup menu as a created flag and an ordered vector of items, each holding flags, an id,
 * a data word, text and a sub-menu pointer. Creating and destroying switch the flag, and
 * appending, item lookup, item info and tracking all fail while it is clear. TrackPopupMenu hands
 * the menu to RunPopupMenu, which shows it in a local loop, then returns the chosen id or posts it
 * to the owner as WM_COMMAND. MeasureItem and DrawItem do nothing here.
 */
#include "platform/ui/menu.h"

#include "platform/ui/menu_host.h"
#include "platform/ui/messages.h"

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu()
{
    // Creating an already created menu fails and keeps its items.
    if (created_)
        return FALSE;
    created_ = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (!created_)
        return FALSE;
    items_.clear();
    created_ = false;
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, std::uintptr_t data, const std::wstring& text)
{
    // MF_POPUP is refused here, so a popup item is only made by AppendPopupMenu, which always
    // stores a sub-menu.
    if (!created_ || (flags & MF_POPUP))
        return FALSE;
    Item item;
    item.flags = flags;
    item.id = id;
    item.data = data;
    item.text = text;
    items_.push_back(std::move(item));
    return TRUE;
}

BOOL CMenu::AppendPopupMenu(UINT flags, CMenu* popup, std::uintptr_t data, const std::wstring& text)
{
    if (!created_ || !popup || popup == this)
        return FALSE;
    Item item;
    item.flags = flags | MF_POPUP;
    item.subMenu = popup;
    item.data = data;
    item.text = text;
    items_.push_back(std::move(item));
    return TRUE;
}

const CMenu::Item* CMenu::GetItem(int position) const
{
    // Positions are zero-based: with 3 items, -1 and 3 both give null.
    if (!created_ || position < 0 || position >= static_cast<int>(items_.size()))
        return nullptr;
    return &items_[static_cast<size_t>(position)];
}

BOOL CMenu::GetMenuItemInfo(UINT position, MENUITEMINFO* info) const
{
    const Item* item = GetItem(static_cast<int>(position));
    if (!item || !info)
        return FALSE;
    // Only the fields named in fMask are written; the others keep the caller's values.
    if (info->fMask & MIIM_TYPE) {
        info->fType = item->flags;
        info->text = item->text;
    }
    if (info->fMask & MIIM_ID)
        info->wID = item->id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = item->subMenu;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = item->data;
    return TRUE;
}

BOOL CMenu::SetMenuItemInfo(UINT position, const MENUITEMINFO& info)
{
    if (!GetItem(static_cast<int>(position)))
        return FALSE;
    // GetItem has already checked the created flag and the range, so this index is in bounds.
    Item& item = items_[position];
    if (info.fMask & MIIM_DATA)
        item.data = info.dwItemData;
    if (info.fMask & MIIM_SUBMENU) {
        item.subMenu = info.hSubMenu;
        // Clearing the sub-menu also drops MF_POPUP, making the item a plain one; setting a
        // sub-menu does not add MF_POPUP.
        if (!item.subMenu)
            item.flags &= ~MF_POPUP;
    }
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    const Item* item = GetItem(position);
    return item ? item->subMenu : nullptr;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner)
{
    if (!created_)
        return FALSE;
    // RunPopupMenu returns 0 when the menu is dismissed or has no items.
    const UINT id = RunPopupMenu(this, flags, QPoint(x, y));
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(id);
    // Id 0 posts nothing. Only the low 16 bits of the id fit in the low word, so id 0x12345 posts
    // wParam 0x2345, with a high word of 0.
    if (id != 0 && !(flags & TPM_NONOTIFY))
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return TRUE;
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT*) { }

void CMenu::DrawItem(DRAWITEMSTRUCT*) { }
