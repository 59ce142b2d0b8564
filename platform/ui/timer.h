#pragma once
// Window timers over Qt's timers. A timer belongs to a window and is named by an id the caller
// chooses (the documented timer numbers). Each period delivers WM_TIMER to the window's
// HandleMessage on the UI thread with the id in wParam and 0 in lParam; timers keep firing
// inside nested event loops. Setting an id that is already running restarts it with the new
// period; periods under 10 ms are raised to 10 ms. A window's timers end when it is
// unregistered. UI thread only.
#include <cstdint>

#include "platform/os/types.h"
#include "platform/ui/window.h"

using UINT_PTR = std::uintptr_t;

// Returns id on success, 0 for an unknown handle (a zero id is accepted but then
// indistinguishable from failure, as callers expect of this interface).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);

// Stops the window's timer id; FALSE when there was no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
