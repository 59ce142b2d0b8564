#pragma once
// Window messages: the one message model of the application (engine events, canvas and tree
// messages, dialog messages, menu commands).
//
// PostMessage(hwnd, msg, wParam, lParam)
//   Queues the message for the window and returns at once; callable from any thread, never
//   waits for the UI thread. Messages to one window are delivered in the order they were
//   posted (per posting thread; posts from different threads interleave in the order their
//   PostMessage calls happened). Delivery is a custom QEvent handled on the UI thread, so it
//   also runs inside nested event loops (modal dialogs, message boxes, menus).
//   Returns FALSE, queuing nothing, for a null, unknown or destroyed handle, or when there is
//   no application object any more; the caller then still owns what wParam/lParam point to.
//   On TRUE the receiver owns the payload: its handler frees it when called, and a message
//   that is never delivered (the window died first, or the application ended) is freed by the
//   free routine registered for its number.
//
// SendMessage(hwnd, msg, wParam, lParam)
//   Calls the window's HandleMessage directly and returns its result. UI thread only; from
//   another thread, or for an unknown handle, nothing is called and the result is 0.
//
// Free routines
//   A family of posted records (for example every engine-event record) has one routine that
//   frees a record given its message; RegisterMessageFreeRoutine binds it to a range of
//   message numbers. The receiving handlers call FreeMessagePayload (or the routine itself),
//   and the undelivered-message path calls the same routine, so there is exactly one piece of
//   code per family that knows how to free. The routine is looked up when the message is
//   posted; register it before the first post.
//
// Message and command numbers are the documented absolute numbers (WM_USER = 0x400). A menu
// command reaches its owner as WM_COMMAND with the item id in the low word of wParam
// (SendCommand).
#include "platform/os/types.h"
#include "platform/ui/window.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND with the command id in the low word of wParam and notifyCode in the high
// word; lParam is 0 (a menu) or the sending control's handle.
LRESULT SendCommand(HWND hwnd, UINT commandId, WORD notifyCode = 0, HWND control = nullptr);

// Frees what a message of this number carries. Called on whatever thread drops the message:
// the UI thread normally, the posting thread never.
using MessageFreeRoutine = void (*)(UINT msg, WPARAM wParam, LPARAM lParam);

// Binds routine to the message numbers first..last (inclusive). A later registration wins for
// the numbers it covers; a null routine removes the binding. Any thread.
void RegisterMessageFreeRoutine(UINT first, UINT last, MessageFreeRoutine routine);

// Frees a message's payload with the routine registered for msg; nothing when there is none.
void FreeMessagePayload(UINT msg, WPARAM wParam, LPARAM lParam);
