/*
 * Chooses, as the window is built, between showing the QR picture with its scan tip and showing
 * only the missing-code line.
 */
#include "shell/dialogs/qrcode_preview_dialog.h"

#include "platform/os/codepage.h"

using namespace DuiLib;

CDuiQrcodePreviewDialog::CDuiQrcodePreviewDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiQrcodePreviewDialog::~CDuiQrcodePreviewDialog() = default;

void CDuiQrcodePreviewDialog::InitWindow()
{
    // The image cache is asked with the UTF-8 form of the skin-folder path.
    const bool hasCode = CImageCache::Instance().Get(os::WideToUtf8(QrPreviewBitmapPath())) != nullptr;
    ShowControl(m_PaintManager.FindControl(L"qrcode_image"), hasCode);
    ShowControl(m_PaintManager.FindControl(L"qrcode_tip"), hasCode);
    ShowControl(m_PaintManager.FindControl(L"qrcode_missing"), !hasCode);
}

std::wstring QrPreviewBitmapPath() { return CPaintManagerUI::GetResourcePath() + L"qr_preview.bmp"; }
