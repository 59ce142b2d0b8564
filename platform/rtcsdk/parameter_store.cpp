/*
 * Keeps the parameters as one JSON object, a record of every setter and request call, and an
 * optional log file. Each setter records its call, checks its arguments, then stores the value
 * through Keep under the mutex. Keep opens the file that WriteLog appends to.
 */
#include "platform/rtcsdk/parameter_store.h"

#include <cstdarg>
#include <ctime>

namespace rtcsim {
namespace detail {

namespace {

constexpr char kLogFileKey[] = "rtc.log_file";

bool ParseJson(const char* text, nlohmann::json& out)
{
    // A null text fails; parsing without exceptions marks text that is not JSON as discarded.
    if (!text)
        return false;
    out = nlohmann::json::parse(text, nullptr, false);
    return !out.is_discarded();
}

} // namespace

ParameterStore::~ParameterStore()
{
    if (logFile_)
        std::fclose(logFile_);
}

void ParameterStore::Record(const char* kind, const char* key, const char* text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back({kind, key ? key : "", text ? text : ""});
}

void ParameterStore::RecordCall(const char* name) { Record("call", name, ""); }

int ParameterStore::SetInt(const char* key, int value)
{
    // The call is recorded before the checks, so rejected calls also appear in Log. An empty or
    // null key returns -ERR_INVALID_ARGUMENT, that is -2.
    Record("int", key, std::to_string(value).c_str());
    if (!key || !*key)
        return -agora::rtc::ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    Keep(key, value);
    return 0;
}

int ParameterStore::SetString(const char* key, const char* value)
{
    Record("string", key, value);
    // A null value is refused, but an empty string is stored.
    if (!key || !*key || !value)
        return -agora::rtc::ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    Keep(key, value);
    return 0;
}

int ParameterStore::SetObject(const char* key, const char* value)
{
    Record("object", key, value);
    nlohmann::json parsed;
    if (!key || !*key || !ParseJson(value, parsed))
        return -agora::rtc::ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    Keep(key, std::move(parsed));
    return 0;
}

int ParameterStore::SetParameters(const char* json)
{
    Record("json", "", json);
    nlohmann::json parsed;
    if (!ParseJson(json, parsed) || !parsed.is_object())
        return -agora::rtc::ERR_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    // Each top-level member is kept as if set alone, so an "rtc.log_file" member opens the log
    // too.
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        Keep(it.key(), it.value());
    return 0;
}

void ParameterStore::Keep(const std::string& key, nlohmann::json value)
{
    // Only a string value touches the file. The old file is closed, an empty path leaves no log,
    // and a failed open leaves logFile_ null so that WriteLog writes nothing.
    if (key == kLogFileKey && value.is_string()) {
        if (logFile_)
            std::fclose(logFile_);
        const std::string path = value.get<std::string>();
        logFile_ = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    }
    values_[key] = std::move(value);
}

std::vector<ParameterRecord> ParameterStore::Log()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::string ParameterStore::Value(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    // dump returns JSON text, so a kept string "a" comes back with its quotes and the number 5 as
    // "5".
    return it == values_.end() ? std::string() : it->dump();
}

bool ParameterStore::Flag(const std::string& key, bool fallback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    // Only a JSON boolean counts; a kept 1 or "true" gives fallback.
    return it != values_.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void ParameterStore::WriteLog(const char* format, ...)
{
    // The lock is held for the whole line so that lines from different threads do not interleave,
    // and each line is flushed at once.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!logFile_)
        return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(logFile_, "%s ", stamp);
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile_, format, args);
    va_end(args);
    std::fputc('\n', logFile_);
    std::fflush(logFile_);
}

} // namespace detail
} // namespace rtcsim
