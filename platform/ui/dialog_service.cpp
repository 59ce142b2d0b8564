/*
 * Runs the service's prompts as modal Qt dialogs, each parented to the widget behind the owner
 * handle, and turns each outcome back into the Windows-style answers the header defines.
 * GetDialogService hands out a replacement installed with SetDialogService, or else one Qt service
 * built on first use. GetOpenFileNames depends on ParseFileFilter to turn the pipe-separated
 * filter into QFileDialog's name filters.
 */
#include "platform/ui/dialog_service.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace ui {
namespace {

// The replacement set by SetDialogService. It is not owned; null selects the Qt service.
DialogService* g_installed = nullptr;

QWidget* OwnerWidget(HWND owner)
{
    if (owner == nullptr)
        return nullptr;
    // qobject_cast yields null when the handle's object is not a QWidget, so the dialog then opens
    // without a parent, as for a null owner.
    return qobject_cast<QWidget*>(GetWindowObject(owner));
}

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

QMessageBox::Icon IconOf(UINT type)
{
    // The icon sits in bits 4 to 7, so MB_YESNO | MB_ICONWARNING (0x34) masks to 0x30 and shows
    // Warning; no icon bits, or an unlisted value, gives NoIcon.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int DialogService::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    QMessageBox box(IconOf(type), Q(caption), Q(text), QMessageBox::NoButton, OwnerWidget(owner));
    // The button set is in the low four bits. Every value other than MB_YESNO, including MB_OK,
    // gets the accept button; only MB_OKCANCEL adds a reject button.
    const UINT buttons = type & 0x0F;
    if (buttons == MB_YESNO) {
        box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        QAbstractButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        // Escape presses the No button, so dismissing the box counts as No.
        box.setEscapeButton(no);
        box.exec();
        // clickedButton is null when the box closes without a button, which answers IDNO, the same
        // as any button that is not in the Yes role.
        return box.clickedButton() != nullptr && box.buttonRole(box.clickedButton()) == QMessageBox::YesRole ? IDYES
                                                                                                             : IDNO;
    }
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (buttons == MB_OKCANCEL)
        box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() != nullptr && box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole ? IDOK
                                                                                                            : IDCANCEL;
}

std::vector<std::wstring> DialogService::GetOpenFileNames(HWND owner, const std::wstring& filter, bool multiple)
{
    QFileDialog dialog(OwnerWidget(owner));
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    // An empty or unpaired filter yields no entries, and the dialog then keeps its own default
    // filter.
    for (const std::wstring& f : ParseFileFilter(filter))
        filters << Q(f);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    std::vector<std::wstring> chosen;
    if (dialog.exec() != QDialog::Accepted)
        return chosen;
    for (const QString& file : dialog.selectedFiles())
        chosen.push_back(file.toStdWString());
    return chosen;
}

bool DialogService::ChooseColor(HWND owner, COLORREF initial, COLORREF* chosen)
{
    // getColor returns an invalid colour on cancel. The chosen colour loses its alpha when it
    // becomes a COLORREF.
    const QColor color = QColorDialog::getColor(ColorRefToQColor(initial), OwnerWidget(owner));
    if (!color.isValid())
        return false;
    // chosen may be null; confirmation is still reported as true.
    if (chosen != nullptr)
        *chosen = QColorToColorRef(color);
    return true;
}

bool DialogService::SetClipboardText(const std::wstring& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(Q(text));
    return true;
}

DialogService& GetDialogService()
{
    static DialogService qtService;
    return g_installed != nullptr ? *g_installed : qtService;
}

void SetDialogService(DialogService* service) { g_installed = service; }

bool InstallStandardDialogTranslations()
{
    // Set only after a successful install, so a call that failed to load leaves later calls free
    // to try again.
    static bool installed = false;
    if (installed)
        return true;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return false;
    // Parented to the application so that it outlives this function once released; on a failed
    // load the unique_ptr deletes it on return.
    auto translator = std::make_unique<QTranslator>(application);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        return false;
    installed = QCoreApplication::installTranslator(translator.release()); // owned by the application
    return installed;
}

std::vector<std::wstring> ParseFileFilter(const std::wstring& filter)
{
    std::vector<std::wstring> parts;
    std::wstring current;
    // Every '|' ends a part, and empty parts between adjacent bars are kept so labels and patterns
    // stay paired. A trailing empty part after the final bar is not added.
    for (wchar_t c : filter) {
        if (c == L'|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);

    std::vector<std::wstring> filters;
    // Parts are taken as label/pattern pairs: "Images|*.bmp;*.png|" gives {"Images",
    // "*.bmp;*.png"}, which becomes "Images (*.bmp *.png)". A lone last label is skipped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::wstring patterns = parts[i + 1];
        // QFileDialog separates the patterns of one filter with spaces.
        for (wchar_t& c : patterns)
            if (c == L';')
                c = L' ';
        filters.push_back(parts[i] + L" (" + patterns + L")");
    }
    return filters;
}

} // namespace ui
