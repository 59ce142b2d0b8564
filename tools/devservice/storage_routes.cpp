// Object storage: the form upload (token, key, file) on "/", verified against the configured
// keys and bucket, the management request that sets an object's expiry, and the bucket's public
// address "/public/<key>" that serves what was uploaded.
#include "tools/devservice/dev_service.h"
#include "tools/devservice/route_groups.h"

#include "platform/net/url.h"
#include "platform/os/base64.h"
#include "platform/storage/auth.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace devservice {
namespace {

// Both keys come from --deploy; without it they are empty.
storage::Credentials CredentialsOf(const DevService& service)
{
    return storage::Credentials{service.options().accessKey, service.options().secretKey};
}

std::int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The error text of a token that does not allow this upload; empty when it does.
std::string CheckUploadToken(const DevService& service, const std::string& token, const std::string& key)
{
    const auto credentials = CredentialsOf(service);
    // With either key empty no token passes, whatever it holds.
    if (credentials.accessKey.empty() || credentials.secretKey.empty())
        return "bad token";
    // The token is "<signature>:<policy>", split at the last colon; the signature part must equal
    // storage::Sign over the policy text while it is still encoded.
    const auto last = token.rfind(':');
    if (last == std::string::npos)
        return "bad token";
    const std::string encodedPolicy = token.substr(last + 1);
    if (token.substr(0, last) != storage::Sign(credentials, encodedPolicy))
        return "bad token";
    std::string policyText;
    // Only a policy whose signature matched is decoded; it must be URL-safe Base64 of JSON with a
    // string scope and an integer deadline.
    if (!os::UrlSafeBase64Decode(encodedPolicy, policyText))
        return "bad token";
    const auto policy = nlohmann::json::parse(policyText, nullptr, false);
    if (!policy.is_object() || !policy.contains("scope") || !policy["scope"].is_string() ||
        !policy.contains("deadline") || !policy["deadline"].is_number_integer())
        return "invalid put policy";
    const std::string scope = policy["scope"].get<std::string>();
    const std::string& bucket = service.options().bucket;
    // A scope of the bucket alone allows any key; "bucket:key" allows only that key: with bucket
    // b, scope "b:a.png" lets key a.png through and refuses c.png.
    if (scope != bucket && scope != bucket + ":" + key)
        return "scope doesn't match";
    // The deadline is in Unix seconds; a deadline equal to the current second still passes.
    if (policy["deadline"].get<std::int64_t>() < NowSeconds())
        return "token out of date";
    return {};
}

// Uploaded objects are kept under the data folder with the whole "bucket:key" percent-encoded
// into one file name, so no key reaches outside the folder.
void KeepOnDisk(const DevService& service, const std::string& entry, const std::string& content)
{
    // Without --data the objects live only in the in-memory map.
    if (service.options().dataDir.empty())
        return;
    const std::filesystem::path folder = std::filesystem::path(service.options().dataDir) / "objects";
    std::error_code ec;
    // Errors creating the folder are ignored; the upload reply never reports on the disk copy.
    std::filesystem::create_directories(folder, ec);
    std::ofstream(folder / net::PercentEncode(entry), std::ios::binary) << content;
}

void Upload(DevService& service, const httplib::Request& request, httplib::Response& response)
{
    // All three multipart fields must be present, or the reply is 400 before any token check.
    if (!request.has_file("token") || !request.has_file("key") || !request.has_file("file"))
        return ReplyJson(response, 400, R"({"error":"token, key and file are required"})");
    const std::string key = request.get_file_value("key").content;
    const std::string problem = CheckUploadToken(service, request.get_file_value("token").content, key);
    if (!problem.empty())
        return ReplyJson(response, 401, nlohmann::json{{"error", problem}}.dump());
    // Objects are stored under "bucket:key"; a second upload of the same key replaces the content
    // and resets deleteAfterDays to 0.
    const std::string entry = service.options().bucket + ":" + key;
    const std::string& content = request.get_file_value("file").content;
    {
        std::lock_guard<std::mutex> lock(service.stateMutex());
        service.objects()[entry] = StoredObject{content, 0};
    }
    // The disk write happens after the lock is released, so stateMutex is not held during file
    // I/O.
    KeepOnDisk(service, entry, content);
    nlohmann::ordered_json reply;
    reply["key"] = key;
    reply["size"] = content.size();
    ReplyJson(response, 200, reply.dump());
}

void DeleteAfterDays(DevService& service, const httplib::Request& request, httplib::Response& response)
{
    const auto credentials = CredentialsOf(service);
    // The expected header is built from the request target (path with query) and the body, so a
    // change to either makes it differ.
    const std::string expected = storage::ManagementAuthorization(credentials, request.target, request.body);
    if (credentials.accessKey.empty() || request.get_header_value("Authorization") != expected)
        return ReplyJson(response, 401, R"({"error":"bad token"})");
    std::string entry;
    // The first capture is the URL-safe Base64 of the "bucket:key" entry that the upload stored.
    if (!os::UrlSafeBase64Decode(request.matches[1], entry))
        return ReplyJson(response, 400, R"({"error":"invalid entry"})");
    // The route's regex limits the days to one to six digits, so stoi cannot overflow an int.
    const int days = std::stoi(request.matches[2]);
    std::lock_guard<std::mutex> lock(service.stateMutex());
    const auto it = service.objects().find(entry);
    // An unknown entry gets status 612 and its expiry is left unset.
    if (it == service.objects().end())
        return ReplyJson(response, 612, R"({"error":"no such file or directory"})");
    it->second.deleteAfterDays = days;
    ReplyJson(response, 200, "{}");
}

} // namespace

void AddStorageRoutes(DevService& service)
{
    service.Post("/", [&service](const httplib::Request& request, httplib::Response& response) {
        Upload(service, request, response);
    });
    service.Post("/deleteAfterDays/([A-Za-z0-9_=-]+)/([0-9]{1,6})",
                 [&service](const httplib::Request& request, httplib::Response& response) {
                     DeleteAfterDays(service, request, response);
                 });
    service.Get("/public/(.+)", [&service](const httplib::Request& request, httplib::Response& response) {
        // Everything after /public/ is passed to service.Object unchanged.
        const auto object = service.Object(request.matches[1]);
        if (!object)
            return ReplyJson(response, 404, R"({"error":"no such file or directory"})");
        response.set_content(object->content, "application/octet-stream");
    });
}

} // namespace devservice
