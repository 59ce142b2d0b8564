#pragma once
// Shows the QR code of the preview play address: its skin ("qrcode_preview.xml") shows the
// bitmap "qr_preview.bmp" of the skin folder, which the main window writes just before it
// runs the dialog modally; the picture is read from the file each time the dialog is shown.
// When there is no picture to read (no code could be made: no QR library, or an address or a
// folder the code page cannot hold), the dialog shows no square to scan and no instruction to
// scan it, but the skin's line saying that no code could be made. The skin's close button ends
// the run. UI thread.
#include "shell/dialogs/dui_frame_window.h"

class CDuiQrcodePreviewDialog : public CDuiFrameWindow {
public:
    explicit CDuiQrcodePreviewDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiQrcodePreviewDialog() override;

    void InitWindow() override;
};

// The file the QR code is written to and the dialog's skin shows: "qr_preview.bmp" in the skin
// folder.
std::wstring QrPreviewBitmapPath();
