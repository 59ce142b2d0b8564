#pragma once
// The application's version text: in the first log record, the update check, the login
// dialog's version label and the main window's title bar.
constexpr wchar_t kAppVersion[] = L"1.08.1227";
// The product name painted in the main window's title bar.
constexpr wchar_t kProductName[] = L"晴川台镜";
