/*
 * Installs handlers for fatal signals that write a dump file named by local time into the
 * executable's folder, after which the process dies by the same signal. InstallCrashHandler copies
 * the executable's path, its folder and the UTC offset into fixed buffers, sets up an alternate
 * stack, registers OnFatalSignal, then sets and locks CrashExceptionFilter as the filter. On a
 * signal, OnFatalSignal lets one thread call the filter, which builds the path with the text
 * helpers and calls WriteMiniDump, whose callback MiniDumpCallback decides what each module
 * contributes. After the filter the default action is restored and the signal is raised again.
 */
#include "core/crash_handler.h"

#include "platform/os/ascii.h"
#include "platform/os/files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// State taken at installation, read by the signal handler.
char g_exeFolder[PATH_MAX]; // with the trailing '/'; empty until installed
char g_exePath[PATH_MAX];
std::int64_t g_utcOffset = 0;
std::atomic<CrashFilter> g_filter{nullptr};
std::atomic<bool> g_filterLocked{false};
// Thread id of the first thread to enter the handler; 0 while none has.
std::atomic<long> g_crashingThread{0};

// ---- async-signal-safe text helpers ----

// Appends `text` at `out[*used]`; false when it does not fit with its terminating zero.
bool Append(char* out, std::size_t capacity, std::size_t* used, const char* text)
{
    const std::size_t n = std::strlen(text);
    // Room must remain for the terminating zero: with capacity 10 and 4 chars used, at most 5 more
    // fit.
    if (*used + n + 1 > capacity)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        out[*used + i] = text[i];
    *used += n;
    out[*used] = '\0';
    return true;
}

void PutDigits(char* out, int value, int width)
{
    // Fills exactly `width` digits from the right, padding with zeros: 7 at width 2 gives "07";
    // higher digits are dropped.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// "YYYYMMDDhhmmss.dmp" into out[19].
void FormatDumpName(char* out, const std::tm& t)
{
    PutDigits(out, (t.tm_year + 1900) % 10000, 4);
    PutDigits(out + 4, t.tm_mon + 1, 2);
    PutDigits(out + 6, t.tm_mday, 2);
    PutDigits(out + 8, t.tm_hour, 2);
    PutDigits(out + 10, t.tm_min, 2);
    PutDigits(out + 12, t.tm_sec, 2);
    // 14 digits plus ".dmp" and its zero make 19 bytes; copying 5 bytes brings the terminator
    // along.
    std::memcpy(out + 14, ".dmp", 5);
}

void RestoreDefaultAction(int signalNumber)
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

// The signal handler. The first thread to crash writes the dump; a fault inside the handler
// itself ends the process at once; another thread crashing meanwhile waits for the end.
void OnFatalSignal(int signalNumber, siginfo_t* signalInfo, void* context)
{
    const int savedErrno = errno;
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    // A thread already recorded as crashing is either another thread, which waits forever for the
    // process to end, or this one faulting again inside the handler, which dies at once by the
    // default action.
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            for (;;)
                ::pause();
        }
        RestoreDefaultAction(signalNumber);
        ::raise(signalNumber);
        return;
    }
    ExceptionPointers info{signalNumber, signalInfo, context};
    if (const CrashFilter filter = g_filter.load())
        filter(&info);
    RestoreDefaultAction(signalNumber);
    errno = savedErrno;
    // Pending until the handler returns; a fault would recur on return anyway, a raised signal
    // (abort) would not.
    ::raise(signalNumber);
}

void InstallAlternateStack()
{
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    // At least 256 KiB, or the system minimum when that is larger; mmap rather than the heap gives
    // the stack its own pages.
    const std::size_t size = minimum > (256 << 10) ? static_cast<std::size_t>(minimum) : (256u << 10);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    // If the stack cannot be installed its memory is returned, and handlers with SA_ONSTACK run on
    // the thread's normal stack.
    if (::sigaltstack(&stack, nullptr) != 0)
        ::munmap(memory, size);
}

void CaptureInstallState()
{
    const std::string path = os::GetExecutablePath();
    const std::string folder = os::GetExecutableDirectory();
    // Copied now so the handler needs no allocation; a path too long for the buffer is left empty.
    if (!path.empty() && path.size() < sizeof g_exePath)
        std::memcpy(g_exePath, path.c_str(), path.size() + 1);
    // Needs room for the folder, a '/' and a zero; when it does not fit, g_exeFolder stays empty
    // and no dump is written.
    if (!folder.empty() && folder.size() + 1 < sizeof g_exeFolder) {
        std::memcpy(g_exeFolder, folder.c_str(), folder.size());
        g_exeFolder[folder.size()] = '/';
        g_exeFolder[folder.size() + 1] = '\0';
    }
    // The offset of now; a change of daylight saving time during the run is not followed.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;
}

} // namespace

void InstallCrashHandler()
{
    static std::atomic<bool> installed{false};
    // Only the first call installs; later calls return at once.
    if (installed.exchange(true))
        return;
    // Runs before the handlers are registered, so a signal never finds the buffers half-filled.
    CaptureInstallState();
    InstallAlternateStack();
    struct sigaction action { };
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
    SetUnhandledExceptionFilter(CrashExceptionFilter);
    // Once locked, later calls of SetUnhandledExceptionFilter leave CrashExceptionFilter in place.
    LockUnhandledExceptionFilter();
}

int CrashExceptionFilter(ExceptionPointers* info)
{
    // Not installed, or the folder did not fit: no dump; the filter still returns 1.
    if (g_exeFolder[0] == '\0')
        return 1;
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[19];
    // The stored offset is added by hand, so no time-zone lookup happens inside the signal
    // handler.
    FormatDumpName(name, CrashLocalTime(now.tv_sec, g_utcOffset));
    char path[PATH_MAX];
    std::size_t used = 0;
    path[0] = '\0';
    // A name that would not fit after the folder writes no dump.
    if (Append(path, sizeof path, &used, g_exeFolder) && Append(path, sizeof path, &used, name))
        WriteMiniDump(info, path);
    return 1;
}

void WriteMiniDump(ExceptionPointers* info, const char* path)
{
    // O_NOFOLLOW makes open fail when the final path component is a symbolic link; O_TRUNC
    // overwrites a dump from the same second.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const MiniDumpProcess process{g_exePath, g_utcOffset};
    const MiniDumpCallbackInformation callback{MiniDumpCallback, nullptr};
    MiniDumpWriteDump(fd, process, info, &callback);
    ::close(fd);
}

BOOL MiniDumpCallback(void* /*param*/, const MiniDumpCallbackInput* input, MiniDumpCallbackOutput* output)
{
    if (!input || !output)
        return FALSE;
    switch (input->callbackType) {
    case ModuleCallback:
        // Data segments are dropped from every module whose name is not ntdll; the flag is left as
        // it was for ntdll.
        if ((output->moduleWriteFlags & ModuleWriteDataSeg) && !IsNtdllModule(input->modulePath))
            output->moduleWriteFlags &= ~static_cast<unsigned>(ModuleWriteDataSeg);
        return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
        return TRUE;
    default:
        // Other callback types, and null input or output, return FALSE.
        return FALSE;
    }
}

bool IsNtdllModule(const char* path)
{
    if (!path)
        return false;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '.')
            dot = p;
    const std::size_t length = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    const char expected[] = "ntdll";
    if (length != sizeof expected - 1)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (os::AsciiToLower(name[i]) != expected[i])
            return false;
    return true;
}

CrashFilter SetUnhandledExceptionFilter(CrashFilter filter)
{
    // Once locked, the call goes to the null variant, which changes nothing and returns null;
    // unlocked, it returns the previous filter.
    if (g_filterLocked.load())
        return NullSetUnhandledExceptionFilter(filter);
    return g_filter.exchange(filter);
}

int LockUnhandledExceptionFilter()
{
    g_filterLocked.store(true);
    return 1;
}

CrashFilter NullSetUnhandledExceptionFilter(CrashFilter /*filter*/) { return nullptr; }

std::string CrashDumpFileName(const std::tm& localTime)
{
    char name[19];
    FormatDumpName(name, localTime);
    return name;
}

// Days to a civil date in the proleptic Gregorian calendar (era arithmetic over 400-year
// cycles), valid for every date the clock can give.
std::tm CrashLocalTime(std::int64_t utcSeconds, std::int64_t utcOffsetSeconds)
{
    const std::int64_t local = utcSeconds + utcOffsetSeconds;
    std::int64_t days = local / 86400;
    std::int64_t secondOfDay = local % 86400;
    // Division truncates toward zero, so a negative time moves back a day: -1 gives day -1 at
    // second 86399, 1969-12-31 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Shifts day 0 from 1970-01-01 to 0000-03-01 so each year starts in March and the leap day
    // falls last; traced, UTC 0 with offset 28800 gives era 4, day of era 135080, year of era 369,
    // day of year 306, mp 10, hence 1970-01-01 08:00:00.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    std::tm t{};
    t.tm_year = static_cast<int>(year - 1900);
    t.tm_mon = static_cast<int>(month - 1);
    t.tm_mday = static_cast<int>(day);
    t.tm_hour = static_cast<int>(secondOfDay / 3600);
    t.tm_min = static_cast<int>(secondOfDay % 3600 / 60);
    t.tm_sec = static_cast<int>(secondOfDay % 60);
    return t;
}
