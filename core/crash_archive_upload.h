#pragma once
// The crash-archive worker: once per run it uploads every "*.zip" file directly in the folder
// "crash" of the current directory under "tembrovale/<yyyymmdd>/<file name>" and deletes each
// archive whose upload succeeded; the others stay for the next run. Symbolic links are neither
// uploaded nor deleted, wherever they point.
#include "platform/os/types.h"

// The worker thread's procedure; the argument is not used. Returns 0.
UINT UploadCrashArchivesProc(void* unused = nullptr);
