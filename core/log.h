#pragma once
// The application's one log: records to standard output and to a rolling file beside the
// executable. Outside text (server replies, SDK messages) is only ever an argument, never the
// format.
#include <ctime>
#include <functional>
#include <string>

enum LogLevel {
    LOG_TRACE = 1,
    LOG_DEBUG = 2,
    LOG_INFO = 3,
    LOG_PROMPT = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
};

int WriteLog(const char* file, int line, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

void SetLogLevel(int level);
// The log file's name as narrow text of the ANSI code page (936); the file is opened by its
// UTF-8 form. A name that is not text of the code page leaves no file (an ERROR record says so
// on standard output); an empty one ends writing to a file.
void SetLogFile(const char* path);
// The executable's folder as narrow text of the code page, without the trailing '/'; empty when
// it cannot be had or holds a character the code page lacks.
std::string GetExeDirectory();
double GetTimeOfDay();            // local wall-clock seconds since the epoch, with microseconds
long long GetCurrentTimeMillis(); // local wall-clock milliseconds since the epoch

// The minimum level for a LogLevel setting text: "DEBUG" 2, "INFO" 3, "WARN" 5, "ERROR" 6
// (any letter case), anything else 2.
int LogLevelFromName(const std::string& name);

// The local time a record carries: the date and time of the current second and the
// milliseconds of the same reading. Tests fix it; an empty clock restores the real one.
struct LogTimestamp {
    std::tm local;
    int millis;
};
using LogClock = std::function<LogTimestamp()>;
void SetLogClockForTesting(LogClock clock);

namespace logdetail {
// The caller's repository-relative source path with backslashes, built at compile time.
template <std::size_t N>
struct SourcePath {
    char text[N];
    constexpr explicit SourcePath(const char (&path)[N]) : text{}
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = path[i] == '/' ? '\\' : path[i];
    }
};
} // namespace logdetail

#define LOG_SOURCE_FILE                                                                                                \
    ([]() -> const char* {                                                                                             \
        static constexpr ::logdetail::SourcePath<sizeof(__FILE__)> path(__FILE__);                                     \
        return path.text;                                                                                              \
    }())

#define WRITE_LOG(level, ...) WriteLog(LOG_SOURCE_FILE, __LINE__, (level), __VA_ARGS__)
