// Tembrovale: the director's console. The process is the application object's start-up.
#include <QApplication>

#include "platform/os/memory_policy.h"
#include "shell/tembrovale_app.h"

int main(int argc, char* argv[])
{
    // Before any thread runs: every go-live and stop would otherwise leave the memory of its
    // playback and push behind.
    os::KeepLargeBlocksMapped();
    QApplication application(argc, argv);
    CTembrovaleApp theApp;
    theApp.InitInstance();
    return 0;
}
