#pragma once
// What the fuzz targets share: a private working folder, a quiet log, the network transport
// replaced by a handler that answers with the fuzzer's bytes, and the check that ends a run
// as a finding.
//
// The transport: every target that links fuzz_support is linked with
// --wrap=<net::Perform>, so each request of the real code (request wrapper, header-only client,
// HttpBaseAPI, updater) reaches the handler set here instead of libcurl. Everything above the
// transport is the program's own code. Single-threaded, as libFuzzer runs a target.
#include "platform/net/transport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// The fuzzer's input as text.
inline std::string Bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Creates a private temporary folder once (in /dev/shm where there is one), makes it the
// current directory and drops log records below FATAL. Returns the folder's path.
const std::string& EnterScratchFolder();

// The folder a case works in: three levels below the current (scratch) folder, so that a path
// climbing out of it by up to three levels still lands where EntriesAround sees it.
std::filesystem::path CaseFolder();

// An entry of the scratch folder, named relative to the case folder.
struct Entry {
    std::filesystem::path relative;
    bool link = false;

    std::string Top() const { return relative.empty() ? std::string() : relative.begin()->string(); }
};

// Everything below the scratch folder except the folders on the way down to the case folder.
std::vector<Entry> EntriesAround(const std::filesystem::path& caseFolder);

// Removes everything inside the folder (not the folder itself), never following a link.
void ClearFolder(const std::string& folder);

// Answers the program's requests; without a handler every request gets no reply (status -1).
// As the real transport does, a request holding a line break gets no reply, nor a reply whose
// body is longer than the request's maxBodyBytes.
using Transport = std::function<net::HttpResponse(const net::HttpRequest&)>;
void SetTransport(Transport transport);

// A reply with status 200 and a JSON content type carrying the body; a body that starts with
// a line "Content-Type: <type>" sends that type (and the rest as the body) instead.
net::HttpResponse JsonReply(const std::string& body);

// Ends the run as a finding, naming what failed, when the condition does not hold.
void Check(bool condition, const char* what);

} // namespace fuzz
