#pragma once
// A loopback stand-in of the service's REST server, the cloud-player API and the object
// storage, for tests (in process, port 0) and for scripts/run (the devservice program).
//
// It listens on 127.0.0.1 only. Every request is recorded; a test can script the reply of a
// method and path, which then wins over the route that would answer it. Route groups live in
// their own files and are installed by InstallRouteGroups (route_groups.cpp) when the service
// starts; a group registers handlers with Get/Post/Delete, which record the request and apply
// scripts before the group's handler runs.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace devservice {

struct Options {
    int port = 0;        // 0: any free port
    std::string dataDir; // uploaded objects are also written here when set
    // The RTMP server on 127.0.0.1 that the sample meetings' push and play addresses name; 0:
    // there is none, and the addresses name port 0 (sample_data.h).
    int rtmpPort = 0;
    // Object storage: the keys the tokens and management requests must be signed with, and the
    // bucket they must name. Empty keys refuse every signed request.
    std::string accessKey;
    std::string secretKey;
    std::string bucket = "crash-logs";
    // Cloud-player API: the Base64 credential the Basic authorization must carry; empty
    // refuses every call.
    std::string cloudPlayerCredential;
    // Called with "METHOD path status" once each request has been answered (on a server
    // thread); the query and the body, which may carry tokens, are left out, and the path shows
    // no live code: "/meeting/nologin/liveCode/<call>/***", "/public/***",
    // "/deleteAfterDays/***".
    std::function<void(const std::string& line)> requestLog;
};

struct FormField {
    std::string filename;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;   // decoded
    std::string target; // path and query exactly as sent
    std::string body;
    std::vector<std::pair<std::string, std::string>> params; // decoded query parameters in order
    std::vector<std::pair<std::string, std::string>> headers;
    std::map<std::string, FormField> form; // multipart fields by name

    std::string Header(const std::string& name) const; // first of that name (any case), or ""
    bool HasHeader(const std::string& name) const;
    std::string Param(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string contentType = "application/json;charset=UTF-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool gzip = false; // send the body gzip-compressed with Content-Encoding: gzip
};

struct StoredObject {
    std::string content;
    int deleteAfterDays = 0; // 0: no expiry asked
};

struct CloudPlayer {
    std::string appId;
    std::string id;
    std::string body; // the create request's body
};

class DevService {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit DevService(Options options = {});
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // Installs the route groups, binds 127.0.0.1 and serves on a thread of its own.
    bool Start();
    void Stop();

    int port() const { return port_; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    const Options& options() const { return options_; }

    // Route registration for groups (and for tests that need a route of their own); call
    // before Start. Patterns are httplib regular expressions over the decoded path.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Delete(const std::string& pattern, Handler handler);

    // Replies for method and decoded path, until ClearScripts.
    void Script(const std::string& method, const std::string& path, ScriptedReply reply);
    void ClearScripts();

    std::vector<RecordedRequest> Requests() const;
    // The requests of that decoded path, in arrival order.
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    void ClearRequests();
    // Waits until at least count requests were recorded; false after the time-out.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    // State of the built-in groups, guarded by stateMutex().
    std::mutex& stateMutex() { return stateMutex_; }
    std::map<std::string, StoredObject>& objects() { return objects_; } // by "bucket:key"
    std::vector<CloudPlayer>& players() { return players_; }
    // Ids are never handed out twice, also after a delete.
    std::string NewPlayerId() { return "player-" + std::to_string(++playerSerial_); }
    // The RTC uid of a cloud player, as text: never one of a sample meeting's directors, never
    // handed out twice.
    std::string NewCloudPlayerUid() { return std::to_string(kFirstCloudPlayerUid + cloudPlayerUids_++); }
    static constexpr unsigned long long kFirstCloudPlayerUid = 30001;
    std::optional<StoredObject> Object(const std::string& key); // in the configured bucket

private:
    void Route(const std::string& method, const std::string& pattern, Handler handler);
    void Record(const httplib::Request& request);
    bool ApplyScript(const httplib::Request& request, httplib::Response& response) const;

    Options options_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    bool started_ = false;

    mutable std::mutex recordMutex_;
    mutable std::condition_variable recorded_;
    std::vector<RecordedRequest> requests_;
    std::map<std::pair<std::string, std::string>, ScriptedReply> scripts_;

    std::mutex stateMutex_;
    std::map<std::string, StoredObject> objects_;
    std::vector<CloudPlayer> players_;
    unsigned long long playerSerial_ = 0;
    unsigned long long cloudPlayerUids_ = 0;
};

// Writes a JSON reply.
void ReplyJson(httplib::Response& response, int status, const std::string& json);

// The gzip form of the bytes (used for scripted gzip replies).
std::string Gzip(const std::string& bytes);

} // namespace devservice
