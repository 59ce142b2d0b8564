#pragma once
// The crash handler: on a fatal signal it writes "%04d%02d%02d%02d%02d%02d.dmp" beside the
// executable (our own dump format, async-signal-safe), then dies by the same signal.
#include <csignal>
#include <string>

struct ExceptionPointers; // the crashing thread's signal, fault address and context

void InstallCrashHandler();
int CrashExceptionFilter(ExceptionPointers* info);
void WriteMiniDump(ExceptionPointers* info, const char* path);
bool IsNtdllModule(const char* path);
int LockUnhandledExceptionFilter();

// The dump file name for a local time, e.g. "20270201090503.dmp".
std::string CrashDumpFileName(const std::tm& localTime);
