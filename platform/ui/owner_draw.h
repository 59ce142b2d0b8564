#pragma once
// The records of owner-drawn controls and menu items: what to measure and what to draw.
#include "platform/os/types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

class CDC;

// Kinds of owner-drawn controls.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_BUTTON = 4;

// Item states of a draw request.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;

// Draw actions.
constexpr UINT ODA_DRAWENTIRE = 0x0001;

struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    std::uintptr_t itemData = 0;
};

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CDC* pDC = nullptr; // the device context to draw into; null draws nothing
    RECT rcItem;
    std::uintptr_t itemData = 0;
};
