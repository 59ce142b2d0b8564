#pragma once
// The system's standard prompts and the clipboard, behind one replaceable service: message
// boxes, the open-file dialog, the colour dialog and clipboard text. The default service uses
// QMessageBox, QFileDialog, QColorDialog and QClipboard; tests install their own with
// SetDialogService so that no prompt ever waits for a person.
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "platform/ui/colors.h"
#include "platform/ui/window.h"

// Message box buttons and icons, and the answers, in the Windows numbering.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace ui {

class DialogService {
public:
    virtual ~DialogService() = default;

    // A modal message box over owner (null: no owner). type combines one MB_ button set and
    // at most one MB_ICON; the answer is IDOK, IDCANCEL, IDYES or IDNO. Closing the box
    // without a button answers IDCANCEL (IDNO for MB_YESNO).
    virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

    // A modal open-file dialog. filter is in the "Label|*.a;*.b|Label|*.c|" form. Returns the
    // chosen files (at most one unless multiple), empty when cancelled.
    virtual std::vector<std::wstring> GetOpenFileNames(HWND owner, const std::wstring& filter, bool multiple);

    // The colour dialog starting at initial; true and *chosen set when confirmed.
    virtual bool ChooseColor(HWND owner, COLORREF initial, COLORREF* chosen);

    // Puts the text, whole, on the clipboard; false when the clipboard is not available.
    virtual bool SetClipboardText(const std::wstring& text);
};

// The service in use: the one installed with SetDialogService, else the Qt one.
DialogService& GetDialogService();

// Installs a replacement (not owned); null returns to the Qt service. UI thread only.
void SetDialogService(DialogService* service);

// Makes Qt's own texts of the standard dialogs (the file and colour dialogs, the buttons of
// dialog button boxes) Chinese, as the system's dialogs are on the target systems, whatever the
// desktop's language: installs Qt's zh_CN translations from Qt's translations folder (Debian's
// qttranslations5-l10n). Once per process; later calls only report. False, changing nothing,
// without an application object or when the translations cannot be loaded. UI thread only.
bool InstallStandardDialogTranslations();

// The name filters of a "Label|patterns|..." filter in QFileDialog's form, for example
// "All Format(*.bmp,*.png) (*.bmp *.png)". A filter of an odd number of parts drops the last.
std::vector<std::wstring> ParseFileFilter(const std::wstring& filter);

} // namespace ui
