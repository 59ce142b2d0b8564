#pragma once
// The crash handler: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) it writes
// "%04d%02d%02d%02d%02d%02d.dmp", named after the local time, beside the executable and then
// dies by the same signal. Everything that runs inside the signal handler is async-signal-safe:
// the executable's folder and the UTC offset are taken at installation, the module list is read
// from /proc/self/maps with raw reads into a static buffer, and nothing allocates.
//
// Dump format (host byte order): the 8 bytes "TVCRASH1", then records until the end record.
// Every record is a u32 type, a u32 zero and a u64 payload length, followed by the payload:
//   1 header     u32 pid, u32 thread id, i64 UTC seconds, i64 UTC offset seconds, executable path
//   2 signal     i32 signal number, i32 signal code, u64 fault address
//   3 registers  u32 register set (1 = x86-64 general registers, 2 = AArch64 x0-x30, sp, pc,
//                pstate), u32 count, count u64 values
//   4 stack      u64 start address, then the crashing thread's stack bytes from 128 bytes below
//                the stack pointer (at most 1 MiB)
//   5 module     u64 start, u64 end, u32 write flags (after MiniDumpCallback), u32 zero, path
//   6 data       u64 start address, then the bytes of a writable segment of the module before it
//                (only while the module's flags keep ModuleWriteDataSeg)
//   0xFFFF end   empty
// Unreadable memory is written as zero bytes, so every length holds.
#include "platform/os/types.h"

#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

// The crashing thread's signal, its details and its register context (a ucontext_t).
struct ExceptionPointers {
    int signalNumber;
    siginfo_t* signalInfo;
    void* context;
};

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

// Creates (or replaces) the file with mode 0600 and writes the dump; does nothing more when the
// file cannot be created.
void WriteMiniDump(ExceptionPointers* info, const char* path);

// Callbacks asked while the dump is written: whether to include the crashing thread and each
// module, and which parts of a module to write.
enum MiniDumpCallbackType {
    ModuleCallback = 0,
    ThreadCallback = 1,
    ThreadExCallback = 2,
    IncludeThreadCallback = 3,
    IncludeModuleCallback = 4,
    MemoryCallback = 5,
};
enum ModuleWriteFlags : unsigned {
    ModuleWriteModule = 0x1,
    ModuleWriteDataSeg = 0x2, // the module's writable segments are written into the dump
};
struct MiniDumpCallbackInput {
    int callbackType;
    const char* modulePath; // module callbacks only
};
struct MiniDumpCallbackOutput {
    unsigned moduleWriteFlags;
};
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
