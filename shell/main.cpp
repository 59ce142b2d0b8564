// Tembrovale: the director's console. The process is the application object's start-up.
#include <QApplication>

#include "shell/tembrovale_app.h"

int main(int argc, char* argv[])
{
    // First, before any thread runs: the application object sets the process's allocator policy.
    CTembrovaleApp theApp;
    QApplication application(argc, argv);
    theApp.InitInstance();
    return 0;
}
