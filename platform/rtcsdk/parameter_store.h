#pragma once
// What the simulated engine keeps of its parameters, the record of every setter call, and the
// engine's own small log (opened when the parameter "rtc.log_file" names a file).
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/rtcsdk/simulator.h"

namespace rtcsim {
namespace detail {

class ParameterStore {
public:
    ~ParameterStore();

    int SetInt(const char* key, int value);
    int SetString(const char* key, const char* value);
    int SetObject(const char* key, const char* value);
    int SetParameters(const char* json);

    // Records a push or layout request of the engine (kind "call", key: its name) in the same
    // order as the setters, so that tests see what came first.
    void RecordCall(const char* name);

    std::vector<ParameterRecord> Log();
    std::string Value(const std::string& key);        // JSON text, "" when unset
    bool Flag(const std::string& key, bool fallback); // a kept boolean, or fallback

    // One line in the engine's own log, when it has one. Never pass addresses or secrets.
    void WriteLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void Record(const char* kind, const char* key, const char* text);
    void Keep(const std::string& key, nlohmann::json value); // mutex_ held

    std::mutex mutex_;
    std::vector<ParameterRecord> log_;
    nlohmann::json values_ = nlohmann::json::object();
    std::FILE* logFile_ = nullptr;
};

} // namespace detail
} // namespace rtcsim
