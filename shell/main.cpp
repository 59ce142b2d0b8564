// Tembrovale: the director's console. The process is the application object's start-up.
#include <QApplication>

#include "shell/tembrovale_app.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CTembrovaleApp theApp;
    theApp.InitInstance();
    return 0;
}
