#pragma once
// The application's one log: records to standard output and to a rolling file beside the
// executable, in GBK. Outside text (server replies, SDK messages) is only ever an argument,
// never the format.
//
// Two entries, one for each encoding of the text handed in:
// - WRITE_LOG_UTF8 (WriteLogUtf8): the format and every text argument are UTF-8, as text written
//   in our sources is, and as Qt, JSON and file names give it; the message is converted to GBK
//   here. Every record with Chinese text of ours goes through it.
// - WRITE_LOG (WriteLog): for text that already is GBK (the server layer's error texts, replies
//   converted for the log, wide text narrowed with os::WideToAnsi). Its format must be an ASCII
//   literal and no argument may be a literal: the macro refuses both at compile time, so text of
//   our sources cannot reach the log through it unconverted. scripts/check-log-text finds UTF-8
//   conversions handed to it.
// A control character of a message is written as \xNN (so a line break in outside text cannot
// forge a record); then a message is cut to 3966 bytes and a record to 4095, never inside a GBK
// character.
#include <ctime>
#include <functional>
#include <string>
#include <type_traits>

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
int WriteLogUtf8(const char* file, int line, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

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
// The caller's repository-relative source path with backslashes, built at compile time. The
// build maps the source folder away; a compiler cache may hand the compiler a path relative to
// the build folder instead, whose leading "../" and "./" go here.
template <std::size_t N>
struct SourcePath {
    char text[N];
    constexpr explicit SourcePath(const char (&path)[N]) : text{}
    {
        std::size_t from = 0;
        while (path[from] == '.' && (path[from + 1] == '/' || (path[from + 1] == '.' && path[from + 2] == '/')))
            from += path[from + 1] == '/' ? 2 : 3;
        for (std::size_t i = from; i < N; ++i)
            text[i - from] = path[i] == '/' ? '\\' : path[i];
    }
};

constexpr bool IsAscii(const char* text)
{
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) > 0x7F)
            return false;
    return true;
}

// The argument types of a narrow record; a char array is a literal (or a buffer that may hold
// anything), so it is refused.
template <typename... Args>
struct NarrowArguments {
    static constexpr bool kNoCharArray =
        !(... || (std::is_array_v<std::remove_reference_t<Args>> &&
                  std::is_same_v<std::remove_cv_t<std::remove_extent_t<std::remove_reference_t<Args>>>, char>));
};
template <typename... Args>
NarrowArguments<Args...> ArgumentsOf(Args&&...); // only named in decltype

template <bool asciiFormat, typename Arguments>
constexpr bool CheckNarrowRecord()
{
    static_assert(asciiFormat, "WRITE_LOG takes an ASCII format: write a record with text of our sources in it "
                               "with WRITE_LOG_UTF8");
    static_assert(Arguments::kNoCharArray, "WRITE_LOG takes no literal argument: put ASCII text into the format, "
                                           "or write the record with WRITE_LOG_UTF8");
    return true;
}

} // namespace logdetail

#define LOG_SOURCE_FILE                                                                                                \
    ([]() -> const char* {                                                                                             \
        static constexpr ::logdetail::SourcePath<sizeof(__FILE__)> path(__FILE__);                                     \
        return path.text;                                                                                              \
    }())

// A record of GBK text; the format is an ASCII literal, no argument a literal (checked).
#define WRITE_LOG(level, format, ...)                                                                                  \
    (static_cast<void>(::logdetail::CheckNarrowRecord<::logdetail::IsAscii(format),                                    \
                                                      decltype(::logdetail::ArgumentsOf(__VA_ARGS__))>()),             \
     WriteLog(LOG_SOURCE_FILE, __LINE__, (level), format __VA_OPT__(, ) __VA_ARGS__))

// A record of UTF-8 text, converted to GBK by the logger.
#define WRITE_LOG_UTF8(level, ...) WriteLogUtf8(LOG_SOURCE_FILE, __LINE__, (level), __VA_ARGS__)
