#include "core/crash_handler.h"

#include "platform/os/files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

constexpr std::uint32_t kRecordHeader = 1;
constexpr std::uint32_t kRecordSignal = 2;
constexpr std::uint32_t kRecordRegisters = 3;
constexpr std::uint32_t kRecordStack = 4;
constexpr std::uint32_t kRecordModule = 5;
constexpr std::uint32_t kRecordData = 6;
constexpr std::uint32_t kRecordEnd = 0xFFFF;

constexpr std::uint64_t kRedZone = 128;
constexpr std::uint64_t kMaxStackBytes = 1u << 20;
constexpr std::uint64_t kMaxSegmentBytes = 16u << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kMaxModuleSegments = 16;

// State taken at installation, read by the signal handler.
char g_exeFolder[PATH_MAX]; // with the trailing '/'; empty until installed
char g_exePath[PATH_MAX];
std::int64_t g_utcOffset = 0;
std::atomic<CrashFilter> g_filter {nullptr};
std::atomic<bool> g_filterLocked {false};
std::atomic<long> g_crashingThread {0};

// Scratch space of the handler; only the one thread that writes the dump uses it.
char g_maps[1 << 20];
const char g_zeros[kPage] = {};

// ---- async-signal-safe text helpers ----

std::size_t Length(const char* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Appends `text` at `out[*used]`; false when it does not fit with its terminating zero.
bool Append(char* out, std::size_t capacity, std::size_t* used, const char* text)
{
    const std::size_t n = Length(text);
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
    std::memcpy(out + 14, ".dmp", 5);
}

std::uint64_t ParseHex(const char*& p)
{
    std::uint64_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<std::uint64_t>(c - 'a' + 10);
        else
            return value;
    }
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ---- the dump writer ----

// Writes through the raw system call: memory of the crashed process is copied as it is, even
// where a sanitizer's interceptor would object to reading it.
class DumpWriter {
public:
    explicit DumpWriter(int fd) : fd_(fd) {}

    void Put(const void* data, std::size_t size) { PutRange(data, size, false); }

    // Memory that may be unreadable in places: a page that cannot be read is written as zeros.
    void PutMemory(std::uint64_t address, std::size_t size)
    {
        while (size > 0) {
            const std::size_t inPage = kPage - static_cast<std::size_t>(address % kPage);
            const std::size_t chunk = size < inPage ? size : inPage;
            PutRange(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), chunk, true);
            address += chunk;
            size -= chunk;
        }
    }

    void BeginRecord(std::uint32_t type, std::uint64_t length)
    {
        const std::uint32_t head[2] = {type, 0};
        Put(head, sizeof head);
        Put(&length, sizeof length);
    }

    template <typename T>
    void PutValue(const T& value) { Put(&value, sizeof value); }

private:
    void PutRange(const void* data, std::size_t size, bool mayFault)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const long n = ::syscall(SYS_write, fd_, p, size);
            if (n > 0) {
                p += n;
                size -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EFAULT && mayFault) {
                PutRange(g_zeros, size, false);
                return;
            } else {
                return; // the disk is full or the file is gone: the dump stays short
            }
        }
    }

    int fd_;
};

// One line of /proc/self/maps.
struct Mapping {
    std::uint64_t start;
    std::uint64_t end;
    bool readable;
    bool writable;
    const char* path; // empty for anonymous memory
};

// Reads /proc/self/maps into the static buffer and cuts it into zero-terminated lines.
std::size_t LoadMaps()
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t used = 0;
    while (used < sizeof g_maps - 1) {
        const ssize_t n = ::read(fd, g_maps + used, sizeof g_maps - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A line cut off by a full buffer is dropped.
    while (used > 0 && g_maps[used - 1] != '\n')
        --used;
    for (std::size_t i = 0; i < used; ++i)
        if (g_maps[i] == '\n')
            g_maps[i] = '\0';
    return used;
}

// Parses the line at `*offset` and moves past it; false at the end of the buffer.
bool NextMapping(std::size_t size, std::size_t* offset, Mapping* out)
{
    if (*offset >= size)
        return false;
    const char* p = g_maps + *offset;
    *offset += Length(p) + 1;
    out->start = ParseHex(p);
    if (*p == '-')
        ++p;
    out->end = ParseHex(p);
    while (*p == ' ')
        ++p;
    out->readable = p[0] == 'r';
    out->writable = p[0] != '\0' && p[1] == 'w';
    // The path is the sixth field: skip perms, offset, device and inode.
    for (int field = 0; field < 4 && *p; ++field) {
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    out->path = p;
    return true;
}

std::uint64_t StackPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return context->uc_mcontext.sp;
#else
    (void)context;
    return 0;
#endif
}

void WriteRegisters(DumpWriter& out, const ucontext_t* context)
{
#if defined(__x86_64__)
    const std::uint32_t set = 1;
    const std::uint32_t count = NGREG;
    out.BeginRecord(kRecordRegisters, 8 + 8ull * count);
    out.PutValue(set);
    out.PutValue(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.PutValue(static_cast<std::uint64_t>(context->uc_mcontext.gregs[i]));
#elif defined(__aarch64__)
    const std::uint32_t set = 2;
    const std::uint32_t count = 34;
    out.BeginRecord(kRecordRegisters, 8 + 8ull * count);
    out.PutValue(set);
    out.PutValue(count);
    for (int i = 0; i < 31; ++i)
        out.PutValue(static_cast<std::uint64_t>(context->uc_mcontext.regs[i]));
    out.PutValue(static_cast<std::uint64_t>(context->uc_mcontext.sp));
    out.PutValue(static_cast<std::uint64_t>(context->uc_mcontext.pc));
    out.PutValue(static_cast<std::uint64_t>(context->uc_mcontext.pstate));
#else
    (void)out;
    (void)context;
#endif
}

void WriteHeader(DumpWriter& out, std::int64_t utcSeconds)
{
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t tid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    const std::size_t pathLength = Length(g_exePath);
    out.BeginRecord(kRecordHeader, 4 + 4 + 8 + 8 + pathLength);
    out.PutValue(pid);
    out.PutValue(tid);
    out.PutValue(utcSeconds);
    out.PutValue(g_utcOffset);
    out.Put(g_exePath, pathLength);
}

void WriteSignal(DumpWriter& out, const ExceptionPointers* info)
{
    const std::int32_t number = info->signalNumber;
    const std::int32_t code = info->signalInfo ? info->signalInfo->si_code : 0;
    const std::uint64_t address =
        info->signalInfo ? reinterpret_cast<std::uintptr_t>(info->signalInfo->si_addr) : 0;
    out.BeginRecord(kRecordSignal, 4 + 4 + 8);
    out.PutValue(number);
    out.PutValue(code);
    out.PutValue(address);
}

// The registers and the stack bytes of the crashing thread, when the callback includes it.
void WriteCrashingThread(DumpWriter& out, const ExceptionPointers* info, std::size_t mapsSize)
{
    MiniDumpCallbackInput input {IncludeThreadCallback, nullptr};
    MiniDumpCallbackOutput output {0};
    const auto* context = static_cast<const ucontext_t*>(info->context);
    if (!context || !MiniDumpCallback(nullptr, &input, &output))
        return;
    WriteRegisters(out, context);
    const std::uint64_t sp = StackPointer(context);
    std::size_t offset = 0;
    Mapping map {};
    while (sp != 0 && NextMapping(mapsSize, &offset, &map)) {
        if (sp < map.start || sp >= map.end || !map.readable)
            continue;
        const std::uint64_t start = sp - map.start > kRedZone ? sp - kRedZone : map.start;
        const std::uint64_t end = map.end - start > kMaxStackBytes ? start + kMaxStackBytes : map.end;
        out.BeginRecord(kRecordStack, 8 + (end - start));
        out.PutValue(start);
        out.PutMemory(start, static_cast<std::size_t>(end - start));
        return;
    }
}

// One module: the consecutive file mappings of one path.
struct Module {
    const char* path = nullptr;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    Mapping segments[kMaxModuleSegments];
    std::size_t segmentCount = 0;
};

void WriteModule(DumpWriter& out, const Module& module)
{
    MiniDumpCallbackInput input {IncludeModuleCallback, module.path};
    MiniDumpCallbackOutput output {ModuleWriteModule | ModuleWriteDataSeg};
    if (!MiniDumpCallback(nullptr, &input, &output))
        return;
    input.callbackType = ModuleCallback;
    if (!MiniDumpCallback(nullptr, &input, &output))
        return;
    const std::size_t pathLength = Length(module.path);
    const std::uint32_t flags = output.moduleWriteFlags;
    const std::uint32_t zero = 0;
    out.BeginRecord(kRecordModule, 8 + 8 + 4 + 4 + pathLength);
    out.PutValue(module.start);
    out.PutValue(module.end);
    out.PutValue(flags);
    out.PutValue(zero);
    out.Put(module.path, pathLength);
    if (!(flags & ModuleWriteDataSeg))
        return;
    for (std::size_t i = 0; i < module.segmentCount; ++i) {
        const Mapping& segment = module.segments[i];
        const std::uint64_t size =
            segment.end - segment.start > kMaxSegmentBytes ? kMaxSegmentBytes : segment.end - segment.start;
        out.BeginRecord(kRecordData, 8 + size);
        out.PutValue(segment.start);
        out.PutMemory(segment.start, static_cast<std::size_t>(size));
    }
}

bool SamePath(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

void WriteModules(DumpWriter& out, std::size_t mapsSize)
{
    Module module;
    std::size_t offset = 0;
    Mapping map {};
    while (NextMapping(mapsSize, &offset, &map)) {
        if (map.path[0] != '/')
            continue;
        if (!SamePath(module.path, map.path)) {
            if (module.path)
                WriteModule(out, module);
            module.path = map.path;
            module.start = map.start;
            module.segmentCount = 0;
        }
        module.end = map.end;
        if (map.readable && map.writable && module.segmentCount < kMaxModuleSegments)
            module.segments[module.segmentCount++] = map;
    }
    if (module.path)
        WriteModule(out, module);
}

void RestoreDefaultAction(int signalNumber)
{
    struct sigaction action {};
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
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            for (;;)
                ::pause();
        }
        RestoreDefaultAction(signalNumber);
        ::raise(signalNumber);
        return;
    }
    ExceptionPointers info {signalNumber, signalInfo, context};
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
    const std::size_t size = minimum > (256 << 10) ? static_cast<std::size_t>(minimum) : (256u << 10);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0)
        ::munmap(memory, size);
}

void CaptureInstallState()
{
    const std::string path = os::GetExecutablePath();
    const std::string folder = os::GetExecutableDirectory();
    if (!path.empty() && path.size() < sizeof g_exePath)
        std::memcpy(g_exePath, path.c_str(), path.size() + 1);
    if (!folder.empty() && folder.size() + 1 < sizeof g_exeFolder) {
        std::memcpy(g_exeFolder, folder.c_str(), folder.size());
        g_exeFolder[folder.size()] = '/';
        g_exeFolder[folder.size() + 1] = '\0';
    }
    // The offset of now; a change of daylight saving time during the run is not followed.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;
}

} // namespace

void InstallCrashHandler()
{
    static std::atomic<bool> installed {false};
    if (installed.exchange(true))
        return;
    CaptureInstallState();
    InstallAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
    SetUnhandledExceptionFilter(CrashExceptionFilter);
    LockUnhandledExceptionFilter();
}

int CrashExceptionFilter(ExceptionPointers* info)
{
    if (g_exeFolder[0] == '\0')
        return 1;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[19];
    FormatDumpName(name, CrashLocalTime(now.tv_sec, g_utcOffset));
    char path[PATH_MAX];
    std::size_t used = 0;
    path[0] = '\0';
    if (Append(path, sizeof path, &used, g_exeFolder) && Append(path, sizeof path, &used, name))
        WriteMiniDump(info, path);
    return 1;
}

void WriteMiniDump(ExceptionPointers* info, const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::size_t mapsSize = LoadMaps();
    DumpWriter out(fd);
    out.Put("TVCRASH1", 8);
    WriteHeader(out, now.tv_sec);
    if (info) {
        WriteSignal(out, info);
        WriteCrashingThread(out, info, mapsSize);
    }
    WriteModules(out, mapsSize);
    out.BeginRecord(kRecordEnd, 0);
    ::close(fd);
}

BOOL MiniDumpCallback(void* /*param*/, const MiniDumpCallbackInput* input, MiniDumpCallbackOutput* output)
{
    if (!input || !output)
        return FALSE;
    switch (input->callbackType) {
    case ModuleCallback:
        if ((output->moduleWriteFlags & ModuleWriteDataSeg) && !IsNtdllModule(input->modulePath))
            output->moduleWriteFlags &= ~static_cast<unsigned>(ModuleWriteDataSeg);
        return TRUE;
    case ThreadCallback:
    case ThreadExCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
        return TRUE;
    default:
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
    const std::size_t length = dot ? static_cast<std::size_t>(dot - name) : Length(name);
    const char expected[] = "ntdll";
    if (length != sizeof expected - 1)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (FoldAscii(name[i]) != expected[i])
            return false;
    return true;
}

CrashFilter SetUnhandledExceptionFilter(CrashFilter filter)
{
    if (g_filterLocked.load())
        return NullSetUnhandledExceptionFilter(filter);
    return g_filter.exchange(filter);
}

int LockUnhandledExceptionFilter()
{
    g_filterLocked.store(true);
    return 1;
}

CrashFilter NullSetUnhandledExceptionFilter(CrashFilter /*filter*/)
{
    return nullptr;
}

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
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    std::tm t {};
    t.tm_year = static_cast<int>(year - 1900);
    t.tm_mon = static_cast<int>(month - 1);
    t.tm_mday = static_cast<int>(day);
    t.tm_hour = static_cast<int>(secondOfDay / 3600);
    t.tm_min = static_cast<int>(secondOfDay % 3600 / 60);
    t.tm_sec = static_cast<int>(secondOfDay % 60);
    return t;
}
