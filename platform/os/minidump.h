#pragma once
// The dump writer: the platform's minidump, written from inside a fatal-signal handler. Every
// call here is async-signal-safe: the module list is read from /proc/self/maps with raw reads
// into a static buffer, memory is copied with raw writes, and nothing allocates. One thread
// writes a dump at a time (the handler lets only the first crashing thread in).
//
// Dump format (host byte order): the 8 bytes "TVCRASH1", then records until the end record.
// Every record is a u32 type, a u32 zero and a u64 payload length, followed by the payload:
//   1 header     u32 pid, u32 thread id, i64 UTC seconds, i64 UTC offset seconds, executable path
//   2 signal     i32 signal number, i32 signal code, u64 fault address
//   3 registers  u32 register set (1 = x86-64 general registers, 2 = AArch64 x0-x30, sp, pc,
//                pstate), u32 count, count u64 values
//   4 stack      u64 start address, then the crashing thread's stack bytes from 128 bytes below
//                the stack pointer (at most 1 MiB)
//   5 module     u64 start, u64 end, u32 write flags (after the callback), u32 zero, path
//   6 data       u64 start address, then the bytes of a writable segment of the module before it
//                (only while the module's flags keep ModuleWriteDataSeg)
//   0xFFFF end   empty
// Unreadable memory is written as zero bytes, so every length holds.
#include "platform/os/types.h"

#include <csignal>
#include <cstdint>

// The crashing thread's signal, its details and its register context (a ucontext_t).
struct ExceptionPointers {
    int signalNumber;
    siginfo_t* signalInfo;
    void* context;
};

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
// The callback and its parameter; a null routine writes every thread and module in full.
using MiniDumpCallbackRoutine = BOOL (*)(void* param, const MiniDumpCallbackInput* input,
                                         MiniDumpCallbackOutput* output);
struct MiniDumpCallbackInformation {
    MiniDumpCallbackRoutine routine;
    void* param;
};

// The process as the dump's header names it: taken before the crash (not signal-safe to find).
struct MiniDumpProcess {
    const char* executablePath;
    std::int64_t utcOffsetSeconds;
};

// Writes the dump of the own process into the open file: header, the exception's signal,
// registers and stack (when there is an exception and the callback includes the thread), then
// every module the callback includes. TRUE when every byte was written; after a failed write
// (a full disk) the dump stays short and FALSE is answered.
BOOL MiniDumpWriteDump(int file, const MiniDumpProcess& process, const ExceptionPointers* exception,
                       const MiniDumpCallbackInformation* callback);
