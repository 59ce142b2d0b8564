// The whole update check with the network replaced: the input's first part is the release
// description, which the target signs with the key it put in deploy.ini and serves as the update
// list; every later part (parts are separated by a line "--") answers the next file download.
// The check may place an update, but nothing may appear outside "update/" and no download
// folder may be left behind.
#include "platform/os/deploy.h"
#include "platform/updater/update_signing.h"
#include "platform/updater/updater.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kListUrl[] = "http://127.0.0.1:9/meeting/nologin/upgrade/file/list";

const updater::SigningKey& Key()
{
    static const updater::SigningKey key = updater::GenerateSigningKey();
    return key;
}

std::vector<std::string> Parts(const std::string& input)
{
    static const std::string kSeparator = "\n--\n";
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find(kSeparator, start);
        parts.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + kSeparator.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = fuzz::EnterScratchFolder();
    std::ofstream(folder + "/deploy.ini") << "[Update]\nPublicKey=" << Key().publicKey << "\n";
    os::SetDeployFilePath(folder + "/deploy.ini");
    set_app_name("live");
    set_app_version("1.08.1227");
    set_http_host(kListUrl);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = Parts(fuzz::Bytes(data, size));
    const std::string envelope = updater::SignUpdateList(parts[0], Key().privateKey);
    std::size_t nextFile = 1;
    fuzz::SetTransport([&](const net::HttpRequest& request) {
        net::HttpResponse reply;
        reply.status = 200;
        if (request.url == kListUrl)
            reply.body = envelope;
        else if (nextFile < parts.size())
            reply.body = parts[nextFile++];
        else
            reply.status = 404;
        return reply;
    });
    bool forced = false;
    const bool placed = check_update(forced);
    fuzz::SetTransport(nullptr);

    const fs::path scratch = fs::current_path();
    for (const auto& entry : fs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        fuzz::Check(name == "deploy.ini" || name == "update", "nothing is written outside the update folder");
    }
    fuzz::Check(placed == fs::is_directory(scratch / "update"), "an update folder exactly when one was placed");
    std::error_code ec;
    fs::remove_all(scratch / "update", ec);
    return 0;
}
