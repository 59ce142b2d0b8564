#include "shell/dialogs/live_code.h"

#include "core/setting.h"
#include "platform/os/codepage.h"

bool IsLiveCodeSignIn() { return CSetting::GetInstance().GetUserType() == kLiveCodeUserType; }

bool IsLiveCodeHost() { return IsLiveCodeSignIn() && CSetting::GetInstance().GetLiveCodeRole() == kLiveCodeHostRole; }

std::string LiveCodeForServer() { return os::WideToAnsi(CSetting::GetInstance().GetLoginCode()); }
