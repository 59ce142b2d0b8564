// Renders the login dialog offscreen into a PNG file, to show its look in the documentation.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "shell/dialogs/login_dialog.h"

// Takes only the output path. Exits with 2 on wrong arguments, and with 1 when the skin cannot be
// built or the file cannot be written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    // The overwrite flag 0 keeps any platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CDuiLoginDialog dialog(L"login_dialog.xml");
    if (dialog.Create(nullptr, L"login_dialog", DuiLib::UI_WNDSTYLE_DIALOG, 0, 600, 400, 100, 54) == nullptr) {
        std::fprintf(stderr, "the login dialog's skin could not be built\n");
        return 1;
    }
    dialog.SetVersion(L"1.08.1227");
    // The image format follows the output file's suffix.
    if (!dialog.GetWidget()->grab().toImage().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
