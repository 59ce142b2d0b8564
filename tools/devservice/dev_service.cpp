#include "tools/devservice/dev_service.h"

#include "platform/net/url.h"
#include "tools/devservice/route_groups.h"

#include <strings.h>
#include <zlib.h>

namespace devservice {
namespace {

constexpr char kLoopback[] = "127.0.0.1";

// Returns the value of the first pair whose key matches, or an empty string; found tells an empty
// value apart from a missing key.
std::string FirstOf(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name,
                    bool ignoreCase, bool* found = nullptr)
{
    for (const auto& [key, value] : pairs) {
        if (ignoreCase ? strcasecmp(key.c_str(), name.c_str()) == 0 : key == name) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return {};
}

// The path as the request log shows it: the live code signs a director in, so it is masked as
// in the application's own log; object keys carry it too, so they go whole.
std::string PathForLog(const std::string& path)
{
    if (path.rfind(net::kLiveCodePath, 0) == 0)
        return net::MaskLiveCodePath(path);
    for (const std::string folder : {"/public/", "/deleteAfterDays/"}) {
        if (path.rfind(folder, 0) == 0)
            return folder + "***";
    }
    return path;
}

} // namespace

std::string RecordedRequest::Header(const std::string& name) const { return FirstOf(headers, name, true); }

bool RecordedRequest::HasHeader(const std::string& name) const
{
    bool found = false;
    FirstOf(headers, name, true, &found);
    return found;
}

std::string RecordedRequest::Param(const std::string& name) const { return FirstOf(params, name, false); }

void ReplyJson(httplib::Response& response, int status, const std::string& json)
{
    response.status = status;
    response.set_content(json, "application/json;charset=UTF-8");
}

std::string Gzip(const std::string& bytes)
{
    z_stream stream{};
    // 15 + 16 asks zlib for a gzip wrapper around a 32 KiB window; if setup fails the result is
    // empty.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Sized from deflateBound so one deflate call with Z_FINISH writes the whole stream; total_out
    // then trims it.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

DevService::DevService(Options options) : options_(std::move(options)) { }

DevService::~DevService() { Stop(); }

void DevService::Get(const std::string& pattern, Handler handler) { Route("GET", pattern, std::move(handler)); }

void DevService::Post(const std::string& pattern, Handler handler) { Route("POST", pattern, std::move(handler)); }

void DevService::Delete(const std::string& pattern, Handler handler) { Route("DELETE", pattern, std::move(handler)); }

void DevService::Route(const std::string& method, const std::string& pattern, Handler handler)
{
    // Recording comes first, so requests answered by a script are recorded as well.
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        if (!ApplyScript(request, response))
            handler(request, response);
    };
    // Other method names register nothing; PUT is used only by the catch-all routes in Start.
    if (method == "GET")
        server_.Get(pattern, wrapped);
    else if (method == "POST")
        server_.Post(pattern, wrapped);
    else if (method == "DELETE")
        server_.Delete(pattern, wrapped);
    else if (method == "PUT")
        server_.Put(pattern, wrapped);
}

bool DevService::Start()
{
    if (started_)
        return true;
    InstallRouteGroups(*this);
    // Anything no group answers is still recorded and may be scripted; otherwise 404.
    for (const char* method : {"GET", "POST", "DELETE", "PUT"}) {
        // Registered after the groups, so their more specific patterns are tried first.
        Route(method, ".*", [](const httplib::Request&, httplib::Response& response) {
            ReplyJson(response, 404, R"({"error":"not found"})");
        });
    }
    if (options_.requestLog) {
        server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
            options_.requestLog(request.method + " " + PathForLog(request.path) + " " +
                                std::to_string(response.status));
        });
    }
    // With port 0 httplib picks a free port and returns it, or -1; with a fixed port the bind
    // result becomes that port or -1.
    port_ = options_.port == 0 ? server_.bind_to_any_port(kLoopback)
                               : (server_.bind_to_port(kLoopback, options_.port) ? options_.port : -1);
    if (port_ <= 0) {
        port_ = 0;
        return false;
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // started_ is set even if the loop was not seen running within about five seconds.
    started_ = true;
    return true;
}

void DevService::Stop()
{
    if (!started_)
        return;
    // stop() makes listen_after_bind return, so the join below does not block.
    server_.stop();
    if (thread_.joinable())
        thread_.join();
    started_ = false;
}

void DevService::Record(const httplib::Request& request)
{
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    record.target = request.target;
    record.body = request.body;
    for (const auto& [name, value] : request.params)
        record.params.emplace_back(name, value);
    for (const auto& [name, value] : request.headers)
        record.headers.emplace_back(name, value);
    // A repeated field name keeps only the last file.
    for (const auto& [name, file] : request.files)
        record.form[name] = FormField{file.filename, file.content};
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        requests_.push_back(std::move(record));
    }
    recorded_.notify_all();
}

bool DevService::ApplyScript(const httplib::Request& request, httplib::Response& response) const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Scripts match the method and decoded path exactly, not as patterns, and the query is
    // ignored.
    const auto it = scripts_.find({request.method, request.path});
    if (it == scripts_.end())
        return false;
    const ScriptedReply& reply = it->second;
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    if (reply.gzip) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(Gzip(reply.body), reply.contentType.c_str());
    } else {
        response.set_content(reply.body, reply.contentType.c_str());
    }
    return true;
}

void DevService::Script(const std::string& method, const std::string& path, ScriptedReply reply)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // A later script for the same method and path replaces the earlier one.
    scripts_[{method, path}] = std::move(reply);
}

void DevService::ClearScripts()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    scripts_.clear();
}

std::vector<RecordedRequest> DevService::Requests() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return requests_;
}

std::vector<RecordedRequest> DevService::RequestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    // Filters a copy taken under the lock, so its elements can be moved out.
    for (auto& request : Requests()) {
        if (request.path == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

void DevService::ClearRequests()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    requests_.clear();
}

bool DevService::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(recordMutex_);
    // Counts requests recorded since the last ClearRequests; the predicate is checked first, so it
    // returns at once when enough have arrived, and again after spurious wake-ups.
    return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::optional<StoredObject> DevService::Object(const std::string& key)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Objects are stored under bucket:key, e.g. crash-logs:a.zip with the default bucket.
    const auto it = objects_.find(options_.bucket + ":" + key);
    if (it == objects_.end())
        return std::nullopt;
    return it->second;
}

} // namespace devservice
