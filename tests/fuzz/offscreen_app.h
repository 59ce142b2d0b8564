#pragma once
// The Qt application of the fuzz targets that build pictures or widgets: offscreen, made once
// in LLVMFuzzerInitialize and kept for the whole run.
#include <QApplication>

#include <cstdlib>

namespace fuzz {

inline void StartOffscreenApplication()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

} // namespace fuzz
