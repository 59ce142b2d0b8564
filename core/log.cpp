#include "core/log.h"

#include "platform/os/ascii.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxMessage = 3966;
constexpr std::size_t kMaxRecord = 4095;
// A UTF-8 character takes at most four bytes and gives at least one GBK byte, so this much
// UTF-8 always fills a whole message.
constexpr std::size_t kMaxUtf8Message = 4 * kMaxMessage;
constexpr long kRollThreshold = 10 * 1024 * 1024;
constexpr int kRolledCopies = 9;

struct LevelStyle {
    const char* name;
    const char* colour; // ANSI escape for a terminal; null keeps the normal colour
};

LevelStyle StyleOf(int level)
{
    switch (level) {
    case LOG_TRACE:
        return {"TRACE", nullptr};
    case LOG_DEBUG:
        return {"DEBUG", nullptr};
    case LOG_INFO:
        return {"INFO", nullptr};
    case LOG_PROMPT:
        return {"PROMPT", "\033[1;37m"};
    case LOG_WARN:
        return {"WARN", "\033[1;32m"};
    case LOG_ERROR:
        return {"ERROR", "\033[1;31m"};
    case LOG_FATAL:
        return {"FATAL", "\033[1;31m"};
    default:
        return {"", nullptr};
    }
}

// One reading of the clock: the local date and time, and the microseconds of the same second.
struct LocalReading {
    std::tm local;
    long long localSeconds; // the local date and time read as if it were UTC
    long micros;
};

LocalReading ReadLocalClock()
{
    struct timeval now { };
    ::gettimeofday(&now, nullptr);
    LocalReading reading{};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &reading.local);
    reading.localSeconds = static_cast<long long>(now.tv_sec) + reading.local.tm_gmtoff;
    reading.micros = static_cast<long>(now.tv_usec);
    return reading;
}

LogTimestamp NowLocal()
{
    const LocalReading reading = ReadLocalClock();
    return {reading.local, static_cast<int>(reading.micros / 1000)};
}

// The encoding of the text a caller hands in.
enum class SourceText { Gbk, Utf8 };

// The formatted text, cut to at most limit bytes.
__attribute__((format(printf, 1, 0))) std::string Format(const char* format, va_list args, std::size_t limit)
{
    std::string text(limit + 1, '\0');
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(length < 0 ? 0 : std::min(static_cast<std::size_t>(length), limit));
    return text;
}

// Cuts GBK text to at most limit bytes, never between the two bytes of a character.
void CutGbk(std::string& text, std::size_t limit)
{
    std::size_t kept = 0;
    while (kept < text.size()) {
        const auto lead = static_cast<unsigned char>(text[kept]);
        const std::size_t width = lead >= 0x81 && lead <= 0xFE && kept + 1 < text.size() ? 2 : 1;
        if (kept + width > limit)
            break;
        kept += width;
    }
    text.resize(kept);
}

// The message of one record as GBK: UTF-8 text is converted, control characters escaped, then
// the message is cut.
__attribute__((format(printf, 2, 0))) std::string Message(SourceText source, const char* format, va_list args)
{
    // One byte more than is kept shows whether the last kept byte begins a character.
    std::string message =
        os::EscapeControls(source == SourceText::Utf8 ? Utf8ToGbk(Format(format, args, kMaxUtf8Message))
                                                      : Format(format, args, kMaxMessage + 1));
    CutGbk(message, kMaxMessage);
    return message;
}

class Logger {
public:
    static Logger& Instance()
    {
        // Never destroyed: worker threads may still log while static objects go away.
        static Logger* logger = new Logger;
        return *logger;
    }

    std::atomic<int> minimumLevel{LOG_DEBUG};

    // False when the name is not text of the code page: then there is no file.
    bool SetFile(const char* path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CloseFile();
        const std::optional<std::string> utf8 = os::PathAnsiToUtf8(path ? path : "");
        fileName_ = utf8.value_or(std::string());
        return utf8.has_value();
    }

    void SetClock(LogClock clock)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clock_ = std::move(clock);
    }

    __attribute__((format(printf, 6, 0))) int Write(const char* file, int line, int level, SourceText source,
                                                    const char* format, va_list args)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string message = Message(source, format, args);

        const LogTimestamp stamp = clock_ ? clock_() : NowLocal();
        const LevelStyle style = StyleOf(level);
        char head[kMaxRecord + 1];
        std::snprintf(
            head, sizeof head, "%02d-%02d-%02d %02d:%02d:%02d:%d:[%s,%d]:%d:%s:", stamp.local.tm_year + 1900 - 2000,
            stamp.local.tm_mon + 1, stamp.local.tm_mday, stamp.local.tm_hour, stamp.local.tm_min, stamp.local.tm_sec,
            stamp.millis, file ? file : "", line, static_cast<int>(::gettid()), style.name);
        std::string record = head + message;
        CutGbk(record, kMaxRecord);

        PrintToConsole(record.c_str(), style.colour);
        AppendToFile(record.c_str());
        return static_cast<int>(record.size());
    }

private:
    Logger() = default;

    // A terminal shows the record as its text, in colour, as a console shows text of its code
    // page; anywhere else standard output gets the file's GBK bytes.
    static void PrintToConsole(const char* record, const char* colour)
    {
        if (!::isatty(STDOUT_FILENO)) {
            std::printf("%s\r\n", record);
        } else {
            const std::string text = GbkToUtf8(record);
            std::printf(colour ? "%s%s\033[0m\r\n" : "%s%s\r\n", colour ? colour : "", text.c_str());
        }
        std::fflush(stdout);
    }

    void AppendToFile(const char* record)
    {
        if (fileName_.empty())
            return;
        if (!file_) {
            file_ = std::fopen(fileName_.c_str(), "ae");
            if (!file_)
                return;
        }
        std::fprintf(file_, "%s\n", record);
        std::fflush(file_);
        if (std::ftell(file_) > kRollThreshold)
            Roll();
    }

    // The current file becomes ".1", every copy moves up by one, the former ".9" goes.
    void Roll()
    {
        CloseFile();
        std::remove(CopyName(kRolledCopies).c_str());
        for (int i = kRolledCopies; i >= 2; --i)
            std::rename(CopyName(i - 1).c_str(), CopyName(i).c_str());
        std::rename(fileName_.c_str(), CopyName(1).c_str());
        file_ = std::fopen(fileName_.c_str(), "we");
    }

    std::string CopyName(int number) const { return fileName_ + "." + std::to_string(number); }

    void CloseFile()
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }

    std::mutex mutex_;
    std::string fileName_; // as the file system takes it: UTF-8
    std::FILE* file_ = nullptr;
    LogClock clock_;
};

} // namespace

namespace {

__attribute__((format(printf, 5, 0))) int WriteRecord(SourceText source, const char* file, int line, int level,
                                                      const char* format, va_list args)
{
    Logger& logger = Logger::Instance();
    if (level < logger.minimumLevel.load(std::memory_order_relaxed))
        return 0;
    return logger.Write(file, line, level, source, format, args);
}

} // namespace

int WriteLog(const char* file, int line, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = WriteRecord(SourceText::Gbk, file, line, level, format, args);
    va_end(args);
    return length;
}

int WriteLogUtf8(const char* file, int line, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = WriteRecord(SourceText::Utf8, file, line, level, format, args);
    va_end(args);
    return length;
}

void SetLogLevel(int level) { Logger::Instance().minimumLevel.store(level); }

// The name is narrow text of the code page; the file is opened by its UTF-8 form.
void SetLogFile(const char* path)
{
    if (!Logger::Instance().SetFile(path))
        WRITE_LOG(LOG_ERROR, "log file refused: its name is not text of code page 936");
}

void SetLogClockForTesting(LogClock clock) { Logger::Instance().SetClock(std::move(clock)); }

std::string GetExeDirectory()
{
    static std::mutex mutex;
    static std::string directory;
    std::lock_guard<std::mutex> lock(mutex);
    if (directory.empty())
        directory = os::PathUtf8ToAnsi(os::GetExecutableDirectory()).value_or(std::string());
    return directory;
}

// Both read the local wall clock: the local date and time counted as seconds since the epoch.
double GetTimeOfDay()
{
    const LocalReading reading = ReadLocalClock();
    return static_cast<double>(reading.localSeconds) + reading.micros / 1e6;
}

long long GetCurrentTimeMillis()
{
    const LocalReading reading = ReadLocalClock();
    return reading.localSeconds * 1000 + reading.micros / 1000;
}

int LogLevelFromName(const std::string& name)
{
    static const struct {
        const char* name;
        int level;
    } kLevels[] = {{"DEBUG", LOG_DEBUG}, {"INFO", LOG_INFO}, {"WARN", LOG_WARN}, {"ERROR", LOG_ERROR}};
    for (const auto& entry : kLevels)
        if (::strcasecmp(name.c_str(), entry.name) == 0)
            return entry.level;
    return LOG_DEBUG;
}
