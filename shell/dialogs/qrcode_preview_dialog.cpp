#include "shell/dialogs/qrcode_preview_dialog.h"

using namespace DuiLib;

CDuiQrcodePreviewDialog::CDuiQrcodePreviewDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiQrcodePreviewDialog::~CDuiQrcodePreviewDialog() = default;

std::wstring QrPreviewBitmapPath() { return CPaintManagerUI::GetResourcePath() + L"qr_preview.bmp"; }
