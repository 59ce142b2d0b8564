/*
 * Writes a crash dump of the own process in the flat record format, from inside a fatal-signal
 * handler. MiniDumpWriteDump reads /proc/self/maps once into the static g_maps buffer. It then
 * emits the magic and the header; with an exception, the signal and the crashing thread's
 * registers and stack; then the modules and the end record. The stack search and the module walk
 * both reparse the same zero-terminated lines through NextMapping, so the buffer must be loaded
 * before either runs. Every byte goes through DumpWriter, which remembers any failed write.
 * Callback decides which thread and modules are included and which module parts are written.
 */
#include "platform/os/minidump.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kRecordHeader = 1;
constexpr std::uint32_t kRecordSignal = 2;
constexpr std::uint32_t kRecordRegisters = 3;
constexpr std::uint32_t kRecordStack = 4;
constexpr std::uint32_t kRecordModule = 5;
constexpr std::uint32_t kRecordData = 6;
constexpr std::uint32_t kRecordEnd = 0xFFFF;

// The 128 bytes below the stack pointer are copied too, the size of the x86-64 red zone.
constexpr std::uint64_t kRedZone = 128;
// Bounds keep a dump finite: at most 1 MiB of stack and 16 MiB per writable segment; a module
// keeps at most 16 writable segments and drops later ones.
constexpr std::uint64_t kMaxStackBytes = 1u << 20;
constexpr std::uint64_t kMaxSegmentBytes = 16u << 20;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kMaxModuleSegments = 16;

// Scratch space of the handler; only the one thread that writes the dump uses it.
char g_maps[1 << 20];
// One page of zeros, written in place of a page the write call could not read.
const char g_zeros[kPage] = {};

// Reads lowercase hex digits and leaves p at the first other character; "7f00-7f10" yields 0x7f00
// with p at '-'.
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

// Writes through the raw system call: memory of the crashed process is copied as it is, even
// where a sanitizer's interceptor would object to reading it.
class DumpWriter {
public:
    explicit DumpWriter(int fd) : fd_(fd) { }

    // False once a write failed (the disk is full or the file is gone).
    bool Complete() const { return complete_; }

    // Put is for the dump's own bytes, so a fault here is counted as a failure, not zero-filled.
    void Put(const void* data, std::size_t size) { PutRange(data, size, false); }

    // Memory that may be unreadable in places: a page that cannot be read is written as zeros.
    void PutMemory(std::uint64_t address, std::size_t size)
    {
        while (size > 0) {
            // Chunks end at page boundaries, so a fault zero-fills only its own page. Address
            // 0x1ff0 with size 0x30 gives a 0x10-byte chunk up to 0x2000, then a 0x20-byte chunk.
            const std::size_t inPage = kPage - static_cast<std::size_t>(address % kPage);
            const std::size_t chunk = size < inPage ? size : inPage;
            PutRange(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), chunk, true);
            address += chunk;
            size -= chunk;
        }
    }

    // The length is declared before the payload, so the caller must then write exactly that many
    // bytes.
    void BeginRecord(std::uint32_t type, std::uint64_t length)
    {
        const std::uint32_t head[2] = {type, 0};
        Put(head, sizeof head);
        Put(&length, sizeof length);
    }

    template <typename T>
    void PutValue(const T& value)
    {
        Put(&value, sizeof value);
    }

private:
    void PutRange(const void* data, std::size_t size, bool mayFault)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // A partial write advances p and loops for the rest; EINTR retries the same bytes.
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
                complete_ = false; // the disk is full or the file is gone: the dump stays short
                return;
            }
        }
    }

    int fd_;
    // complete_ only goes from true to false, so one failed write marks the whole dump as short.
    bool complete_ = true;
};

// The dump's callback; without a routine every thread and module is written in full.
class Callback {
public:
    explicit Callback(const MiniDumpCallbackInformation* information) : information_(information) { }

    // With no information or no routine, every question is answered yes and output keeps its
    // defaults. Otherwise the routine may rewrite output, and its FALSE excludes the item.
    bool Ask(int type, const char* modulePath, MiniDumpCallbackOutput* output) const
    {
        if (!information_ || !information_->routine)
            return true;
        const MiniDumpCallbackInput input{type, modulePath};
        return information_->routine(information_->param, &input, output) != FALSE;
    }

private:
    const MiniDumpCallbackInformation* information_;
};

// One line of /proc/self/maps.
struct Mapping {
    std::uint64_t start;
    std::uint64_t end;
    bool readable;
    bool writable;
    // Points into g_maps, so it is valid only until the maps are loaded again.
    const char* path; // empty for anonymous memory
};

// Reads /proc/self/maps into the static buffer and cuts it into zero-terminated lines.
std::size_t LoadMaps()
{
    // Raw open and read with no stdio or allocation, since this runs inside a signal handler.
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
    // Newlines become terminators, so each line parses as a C string and mapping paths can point
    // straight into the buffer.
    for (std::size_t i = 0; i < used; ++i)
        if (g_maps[i] == '\n')
            g_maps[i] = '\0';
    // Zero means no maps were read; then neither a stack record nor any module record is written.
    return used;
}

// Parses the line at `*offset` and moves past it; false at the end of the buffer.
bool NextMapping(std::size_t size, std::size_t* offset, Mapping* out)
{
    if (*offset >= size)
        return false;
    const char* p = g_maps + *offset;
    *offset += std::strlen(p) + 1;
    // A line reads "7f00-7f10 rw-p 00000000 08:01 1234 /usr/lib/x.so": start, end after the '-',
    // then the permission letters.
    out->start = ParseHex(p);
    if (*p == '-')
        ++p;
    out->end = ParseHex(p);
    while (*p == ' ')
        ++p;
    out->readable = p[0] == 'r';
    // p[0] is tested first so a line ending right after the addresses is not read past its
    // terminator.
    out->writable = p[0] != '\0' && p[1] == 'w';
    // The path is the sixth field: skip perms, offset, device and inode.
    for (int field = 0; field < 4 && *p; ++field) {
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    // For anonymous memory nothing follows the inode, so path points at the terminator.
    // Pseudo-paths such as [stack] start with '['.
    out->path = p;
    return true;
}

// Returns 0 on other architectures, which makes WriteCrashingThread skip the stack record.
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
    // The payload is 4 bytes of set and 4 of count, then 8 per register.
    out.BeginRecord(kRecordRegisters, 8 + 8ull * count);
    out.PutValue(set);
    out.PutValue(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.PutValue(static_cast<std::uint64_t>(context->uc_mcontext.gregs[i]));
#elif defined(__aarch64__)
    const std::uint32_t set = 2;
    // 34 values: x0-x30, sp, pc and pstate, as written below.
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

void WriteHeader(DumpWriter& out, const MiniDumpProcess& process, std::int64_t utcSeconds)
{
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t tid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    // A null executablePath writes an empty path and keeps the header well formed.
    const char* path = process.executablePath ? process.executablePath : "";
    const std::size_t pathLength = std::strlen(path);
    // The path has no terminator; a reader takes its length from the record length.
    out.BeginRecord(kRecordHeader, 4 + 4 + 8 + 8 + pathLength);
    out.PutValue(pid);
    out.PutValue(tid);
    out.PutValue(utcSeconds);
    out.PutValue(process.utcOffsetSeconds);
    out.Put(path, pathLength);
}

void WriteSignal(DumpWriter& out, const ExceptionPointers* info)
{
    const std::int32_t number = info->signalNumber;
    // Without signal details, the code and the fault address are written as zero.
    const std::int32_t code = info->signalInfo ? info->signalInfo->si_code : 0;
    const std::uint64_t address = info->signalInfo ? reinterpret_cast<std::uintptr_t>(info->signalInfo->si_addr) : 0;
    out.BeginRecord(kRecordSignal, 4 + 4 + 8);
    out.PutValue(number);
    out.PutValue(code);
    out.PutValue(address);
}

// The registers and the stack bytes of the crashing thread, when the callback includes it.
void WriteCrashingThread(DumpWriter& out, const ExceptionPointers* info, const Callback& ask, std::size_t mapsSize)
{
    MiniDumpCallbackOutput output{0};
    const auto* context = static_cast<const ucontext_t*>(info->context);
    if (!context || !ask.Ask(IncludeThreadCallback, nullptr, &output))
        return;
    WriteRegisters(out, context);
    const std::uint64_t sp = StackPointer(context);
    std::size_t offset = 0;
    Mapping map{};
    // The stack is the readable mapping holding the stack pointer. A zero pointer, or no such
    // mapping, leaves only the registers.
    while (sp != 0 && NextMapping(mapsSize, &offset, &map)) {
        if (sp < map.start || sp >= map.end || !map.readable)
            continue;
        // Start 128 bytes below sp but not below the mapping; end at the mapping's end, at most 1
        // MiB past start. Sp 0x7000100 in 0x7000000-0x7021000 gives 0x7000080 to 0x7021000.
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
    // Only readable and writable mappings are kept here; start and end span every mapping of the
    // path, gaps included.
    Mapping segments[kMaxModuleSegments];
    std::size_t segmentCount = 0;
};

void WriteModule(DumpWriter& out, const Module& module, const Callback& ask)
{
    // The defaults ask for the module and its data. Both questions share output, so the second
    // sees what the first set, and refusing either drops the module.
    MiniDumpCallbackOutput output{ModuleWriteModule | ModuleWriteDataSeg};
    if (!ask.Ask(IncludeModuleCallback, module.path, &output) || !ask.Ask(ModuleCallback, module.path, &output))
        return;
    const std::size_t pathLength = std::strlen(module.path);
    const std::uint32_t flags = output.moduleWriteFlags;
    const std::uint32_t zero = 0;
    out.BeginRecord(kRecordModule, 8 + 8 + 4 + 4 + pathLength);
    out.PutValue(module.start);
    out.PutValue(module.end);
    out.PutValue(flags);
    out.PutValue(zero);
    out.Put(module.path, pathLength);
    // Data records follow their module record directly; that order ties them to it.
    if (!(flags & ModuleWriteDataSeg))
        return;
    for (std::size_t i = 0; i < module.segmentCount; ++i) {
        const Mapping& segment = module.segments[i];
        // Each segment is clamped to 16 MiB from its start, and the record length matches the
        // clamp.
        const std::uint64_t size =
            segment.end - segment.start > kMaxSegmentBytes ? kMaxSegmentBytes : segment.end - segment.start;
        out.BeginRecord(kRecordData, 8 + size);
        out.PutValue(segment.start);
        out.PutMemory(segment.start, static_cast<std::size_t>(size));
    }
}

// A null path never matches, so the first file mapping starts a module.
bool SamePath(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

void WriteModules(DumpWriter& out, const Callback& ask, std::size_t mapsSize)
{
    Module module;
    std::size_t offset = 0;
    Mapping map{};
    while (NextMapping(mapsSize, &offset, &map)) {
        // Only file-backed mappings, whose path starts with '/', form modules.
        if (map.path[0] != '/')
            continue;
        // Mappings are grouped only while consecutive, so a path seen again later becomes a second
        // module.
        if (!SamePath(module.path, map.path)) {
            if (module.path)
                WriteModule(out, module, ask);
            module.path = map.path;
            module.start = map.start;
            module.segmentCount = 0;
        }
        module.end = map.end;
        if (map.readable && map.writable && module.segmentCount < kMaxModuleSegments)
            module.segments[module.segmentCount++] = map;
    }
    // The last module has no following path to close it, so it is written here.
    if (module.path)
        WriteModule(out, module, ask);
}

} // namespace

BOOL MiniDumpWriteDump(int file, const MiniDumpProcess& process, const ExceptionPointers* exception,
                       const MiniDumpCallbackInformation* callback)
{
    // The UTC offset comes precomputed in process; only the current seconds are read here.
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Loaded once and shared by the stack search and the module walk.
    const std::size_t mapsSize = LoadMaps();
    const Callback ask(callback);
    DumpWriter out(file);
    out.Put("TVCRASH1", 8);
    WriteHeader(out, process, now.tv_sec);
    if (exception) {
        WriteSignal(out, exception);
        WriteCrashingThread(out, exception, ask, mapsSize);
    }
    WriteModules(out, ask, mapsSize);
    out.BeginRecord(kRecordEnd, 0);
    // Writes after a failure are still attempted, but Complete stays false, so FALSE is returned.
    return out.Complete() ? TRUE : FALSE;
}
