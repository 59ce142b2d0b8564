#include "tests/fuzz/fuzz_support.h"

#include "core/log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

fuzz::Transport& CurrentTransport()
{
    static fuzz::Transport transport;
    return transport;
}

} // namespace

// The linker routes every call of net::Perform from another object here (--wrap); the label
// is the wrapped symbol's name.
net::HttpResponse FuzzedPerform(const net::HttpRequest& request) __asm__("__wrap__ZN3net7PerformERKNS_11HttpRequestE");

// Keeps the transport's own rules, so the code above never sees what the real one never hands
// it: a request holding a line break gets no reply, nor does one whose body passes its cap.
net::HttpResponse FuzzedPerform(const net::HttpRequest& request)
{
    net::HttpResponse none;
    bool refused = !CurrentTransport() || net::HasLineBreak(request.url);
    for (const std::string& line : request.headerLines)
        refused = refused || net::HasLineBreak(line);
    if (refused)
        return none;
    net::HttpResponse reply = CurrentTransport()(request);
    return reply.body.size() > request.maxBodyBytes ? none : reply;
}

namespace fuzz {

fs::path CaseFolder() { return fs::current_path() / "a" / "b" / "case"; }

std::vector<Entry> EntriesAround(const fs::path& caseFolder)
{
    std::vector<Entry> entries;
    const std::string way = caseFolder.string();
    for (const auto& entry : fs::recursive_directory_iterator(fs::current_path())) {
        if (way.rfind(entry.path().string(), 0) == 0)
            continue; // a folder on the way down
        entries.push_back({entry.path().lexically_relative(caseFolder), entry.is_symlink()});
    }
    return entries;
}

const std::string& EnterScratchFolder()
{
    static const std::string folder = [] {
        // In /dev/shm where there is one: the syncs of the code under test cost nothing there.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "tvfuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
            std::perror("fuzz scratch folder");
            std::abort();
        }
        SetLogLevel(LOG_FATAL);
        SetLogFile("/dev/null");
        // The folder goes when the fuzzer ends normally; after a finding it is left for a look.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::current_path(ec), ec);
        });
        return pattern;
    }();
    return folder;
}

void ClearFolder(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
}

void SetTransport(Transport transport) { CurrentTransport() = std::move(transport); }

net::HttpResponse JsonReply(const std::string& body)
{
    static const std::string kTypeLine = "Content-Type: ";
    net::HttpResponse reply;
    reply.status = 200;
    std::string type = "application/json;charset=UTF-8";
    reply.body = body;
    if (body.compare(0, kTypeLine.size(), kTypeLine) == 0) {
        const std::size_t end = body.find('\n');
        type = body.substr(kTypeLine.size(), end == std::string::npos ? std::string::npos : end - kTypeLine.size());
        reply.body = end == std::string::npos ? std::string() : body.substr(end + 1);
    }
    reply.headers.emplace_back("Content-Type", type);
    return reply;
}

void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzz
