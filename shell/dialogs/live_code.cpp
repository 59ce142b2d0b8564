/*
 * Reads the stored login code afresh on every call and converts it to ANSI.
 */
#include "shell/dialogs/live_code.h"

#include "core/setting.h"
#include "platform/os/codepage.h"

std::string LiveCodeForServer() { return os::WideToAnsi(CSetting::GetInstance().GetLoginCode()); }
