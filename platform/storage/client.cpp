/*
 * Sends uploads and expiry requests to the object-storage service over plain HTTP. StorageClient
 * holds the credentials, the bucket and two hosts read from deployment settings. PutFile reads the
 * whole local file and posts it as a multipart form with a freshly signed upload token;
 * DeleteAfterDays posts a signed management request that sets an object's expiry. Both check their
 * host first and turn the reply into a Result through FromReply.
 */
#include "platform/storage/client.h"

#include "platform/net/transport.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace storage {
namespace {

constexpr long kConnectTimeoutMs = 2000;
constexpr long kStallTimeoutMs = 10000;
// Each upload token stays valid for an hour from the moment it is signed.
constexpr std::int64_t kTokenLifetimeSeconds = 3600;

// "host" or "host:port" with a valid host and port.
bool IsValidHostPort(const std::string& hostPort)
{
    net::HttpUrl parsed;
    // Rejects characters that would add a path, query, fragment or user part, then lets the URL
    // parser check the host and port; "host:9000" passes and "user@host" fails.
    return !hostPort.empty() && hostPort.find_first_of("/?#@") == std::string::npos &&
           net::ParseHttpUrl("http://" + hostPort + "/", parsed);
}

bool ReadWholeFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only a read error counts: an empty file leaves in good and returns true with empty content,
    // because the failbit from inserting nothing is set on buffer, not on in.
    if (in.bad())
        return false;
    content = buffer.str();
    return true;
}

std::string Boundary()
{
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    // 24 characters, each drawn from 36, give the boundary its random tail.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string boundary = "----TembrovaleFormBoundary";
    for (int i = 0; i < 24; ++i)
        boundary += kChars[pick(device)];
    return boundary;
}

// A form field's name or file name inside a quoted header parameter.
std::string QuotedParameter(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
    return out;
}

std::string FormPart(const std::string& boundary, const std::string& disposition, const std::string& content,
                     const std::string& contentType = {})
{
    std::string part = "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
    if (!contentType.empty())
        part += "Content-Type: " + contentType + "\r\n";
    // A blank line separates the part's headers from its content; the trailing CRLF comes before
    // the next delimiter.
    return part + "\r\n" + content + "\r\n";
}

std::string BaseName(const std::string& path)
{
    // Only '/' counts as a separator; a path without one is returned whole.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The service's reply as a result: 200 is success, anything else carries the "error" member of
// its JSON body, or the body itself when it has none.
Result FromReply(const net::HttpResponse& reply)
{
    Result result;
    result.code = reply.status;
    // A negative status is a transport failure, and the message is the transport's error text.
    if (reply.status < 0) {
        result.message = reply.error;
        return result;
    }
    if (reply.status == 200)
        return result;
    const std::string body = reply.Utf8Body();
    // Parsing without exceptions yields a discarded value on bad JSON, which fails is_object and
    // falls back to the body.
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
        result.message = parsed["error"].get<std::string>();
    else
        result.message = body.substr(0, 256);
    return result;
}

std::int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

Endpoints ReadStorageEndpoints()
{
    return Endpoints{os::WideToUtf8(os::ReadDeployString(L"Storage", L"UploadHost")),
                     os::WideToUtf8(os::ReadDeployString(L"Storage", L"ManageHost"))};
}

StorageClient::StorageClient(Credentials credentials, std::string bucket, Endpoints endpoints, long uploadTimeLimitMs)
    : credentials_(std::move(credentials)), bucket_(std::move(bucket)), endpoints_(std::move(endpoints)),
      uploadTimeLimitMs_(uploadTimeLimitMs)
{
}

Result StorageClient::PutFile(const std::string& key, const std::string& localPath,
                              const std::atomic<bool>* cancel) const
{
    // The host is checked before the file is read, so an unconfigured client does no file I/O.
    if (!IsValidHostPort(endpoints_.uploadHost))
        return Result{-1, "no valid upload host configured"};
    std::string content;
    if (!ReadWholeFile(localPath, content))
        return Result{-1, "cannot read the local file"};

    const std::string token =
        UploadToken(credentials_, PutPolicyJson(bucket_ + ":" + key, NowSeconds() + kTokenLifetimeSeconds));
    const std::string boundary = Boundary();
    net::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + endpoints_.uploadHost + "/";
    request.headerLines.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    request.body = FormPart(boundary, "name=\"token\"", token) + FormPart(boundary, "name=\"key\"", key) +
                   FormPart(boundary, "name=\"file\"; filename=\"" + QuotedParameter(BaseName(localPath)) + "\"",
                            content, "application/octet-stream") +
                   "--" + boundary + "--\r\n";
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.ioTimeoutMs = kStallTimeoutMs;
    // The caller sets the total limit, and cancel may end the request before it.
    request.totalTimeoutMs = uploadTimeLimitMs_;
    request.cancel = cancel;
    return FromReply(net::Perform(request));
}

Result StorageClient::DeleteAfterDays(const std::string& key, int days) const
{
    if (!IsValidHostPort(endpoints_.manageHost))
        return Result{-1, "no valid management host configured"};
    // The path is signed exactly as it is sent, with bucket and key encoded together as one entry.
    const std::string path = "/deleteAfterDays/" + EncodedEntry(bucket_, key) + "/" + std::to_string(days);
    net::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + endpoints_.manageHost + path;
    request.headerLines.push_back("Content-Type: application/x-www-form-urlencoded");
    // The form body is empty, so the signed text is the path followed by a single newline.
    request.headerLines.push_back("Authorization: " + ManagementAuthorization(credentials_, path, {}));
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.ioTimeoutMs = kStallTimeoutMs;
    // 12 seconds in all: the connect limit plus one stall period.
    request.totalTimeoutMs = kConnectTimeoutMs + kStallTimeoutMs;
    return FromReply(net::Perform(request));
}

} // namespace storage
