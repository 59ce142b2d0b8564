#pragma once
// Basic types of the skinned-UI library: its string, events, notifications, control flags and
// window styles. The library draws windows described by XML skin files; see skin_format.md.
#include <cstdint>
#include <string>

#include "platform/os/types.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialog_service.h" // IDOK, IDCANCEL: the results of a modal run
#include "platform/ui/geometry.h"
#include "platform/ui/messages.h"

namespace DuiLib {

// The library's string: UTF-16 text in the program's wide form.
using CDuiString = std::wstring;
using LPCTSTR = const wchar_t*;
using UINT_PTR = std::uintptr_t;

// Comparison of names, classes and notification types without regard to (ASCII) letter case.
bool EqualsNoCase(const CDuiString& a, const CDuiString& b);
// The name in lower case, the key under which case-blind tables store it.
CDuiString ToLowerName(CDuiString name);

// Notification types the library sends.
inline const wchar_t* const DUI_MSGTYPE_CLICK = L"click";
inline const wchar_t* const DUI_MSGTYPE_SELECTCHANGED = L"selectchanged";
inline const wchar_t* const DUI_MSGTYPE_ITEMSELECT = L"itemselect";
inline const wchar_t* const DUI_MSGTYPE_ITEMCLICK = L"itemclick";

// Control events, in the library's numbering: the mouse events lie strictly between
// UIEVENT__MOUSEBEGIN and UIEVENT__MOUSEEND.
enum UIEventType {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SYSKEY,
    UIEVENT__KEYEND,
    UIEVENT__MOUSEBEGIN, // 8
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSEHOVER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_DBLCLICK,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_RBUTTONUP,
    UIEVENT_MBUTTONDOWN,
    UIEVENT_MBUTTONUP,
    UIEVENT__MOUSEEND, // 22
    UIEVENT_KILLFOCUS,
    UIEVENT_SETFOCUS,
    UIEVENT_WINDOWSIZE,
    UIEVENT_SETCURSOR,
    UIEVENT_TIMER,
    UIEVENT__LAST,
};

// Virtual-key codes that UIEVENT_KEYDOWN carries in wParam.
constexpr WPARAM VK_PRIOR = 0x21; // Page Up
constexpr WPARAM VK_NEXT = 0x22;  // Page Down
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;

// Control flags (CControlUI::GetControlFlags).
constexpr UINT UIFLAG_TABSTOP = 0x00000001;
constexpr UINT UIFLAG_SETCURSOR = 0x00000002;

class CControlUI;

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    wchar_t chKey = 0;
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A receiver of notifications (registered with CPaintManagerUI::AddNotifier).
class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

// Window styles in the Windows numbering that callers pass to CWindowWnd::Create.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD UI_WNDSTYLE_DIALOG = 0x96C80000;      // popup dialog with caption and system menu
constexpr DWORD UI_WNDSTYLE_CHILD = 0x56000000;       // child embedded in its parent
constexpr DWORD UI_WNDSTYLE_OWNED_POPUP = 0x10CF0000; // visible overlapped window owned by its parent

// Window messages the library delivers to HandleMessage besides those of platform/ui.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_MOUSEHOVER = 0x02A1;

} // namespace DuiLib
