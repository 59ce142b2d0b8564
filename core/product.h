#pragma once
// The application's name: the caption of its own message boxes and the product name painted in
// the main window's title bar.
constexpr wchar_t kProductName[] = L"晴川台镜";
