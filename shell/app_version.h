#pragma once
// The application's version text: in the first log record, the update check, the login
// dialog's version label and the main window's title bar; and the product name with it.
#include "core/product.h"

constexpr wchar_t kAppVersion[] = L"1.08.1227";
