#pragma once
// The crash handler: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) it writes
// "%04d%02d%02d%02d%02d%02d.dmp", named after the local time, beside the executable and then
// dies by the same signal. Everything that runs inside the signal handler is async-signal-safe:
// the executable's folder and the UTC offset are taken at installation, nothing allocates, and
// the dump writer makes only raw reads and writes.
//
// The dump itself is written by the platform's dump writer (platform/os/minidump.h), which
// asks MiniDumpCallback below about the thread and each module.
#include "platform/os/minidump.h"
#include "platform/os/types.h"

#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

// A crash filter runs in the signal handler, so it may only make async-signal-safe calls.
// Its answer is kept for the record: the process ends after the filter in every case.
using CrashFilter = int (*)(ExceptionPointers* info);

// Takes the executable's folder and the UTC offset, installs the signal handlers on an
// alternate stack for the calling thread, sets CrashExceptionFilter as the filter and locks it.
// Further calls change nothing.
void InstallCrashHandler();

// Writes the dump beside the executable; answers 1. Without a folder known (the handler not
// installed, or no '/' in the executable's path) nothing is written.
int CrashExceptionFilter(ExceptionPointers* info);

// Creates (or replaces) the file with mode 0600 and writes the dump with MiniDumpWriteDump and
// MiniDumpCallback; does nothing more when the file cannot be created.
void WriteMiniDump(ExceptionPointers* info, const char* path);

// Keeps the data segments of ntdll only and clears that flag for every other module.
BOOL MiniDumpCallback(void* param, const MiniDumpCallbackInput* input, MiniDumpCallbackOutput* output);

// True when the file name of the path, without folder and extension, is "ntdll" in any case.
bool IsNtdllModule(const char* path);

// The one entry point through which the program (or anything it loads) sets the crash filter.
// It answers the filter it replaces. Once LockUnhandledExceptionFilter has run it routes to
// NullSetUnhandledExceptionFilter: the installed filter stays and the caller gets null back.
CrashFilter SetUnhandledExceptionFilter(CrashFilter filter);
int LockUnhandledExceptionFilter(); // 1 once the filter is locked
CrashFilter NullSetUnhandledExceptionFilter(CrashFilter filter);

// The dump file name for a local time, e.g. "20270201090503.dmp".
std::string CrashDumpFileName(const std::tm& localTime);

// The local date and time of a UTC instant for a fixed UTC offset, computed without the C
// library's time zone code (which is not async-signal-safe).
std::tm CrashLocalTime(std::int64_t utcSeconds, std::int64_t utcOffsetSeconds);
