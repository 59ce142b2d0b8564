// The quality reports (through HttpBaseAPI), the second uid lookup and the cloud-player calls
// (through the header-only HTTP client).
#include "protocol/business.h"

#include "core/helpers.h"
#include "core/log.h"
#include "platform/net/http_base_api.h"
#include "platform/net/http_client.h"
#include "platform/net/transport.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "protocol/reply_integer.h"
#include "protocol/server_call.h"

#include <nlohmann/json.hpp>

#include <iostream>

using net::kLiveCodePath;
using protocol::Segment;
using protocol::Text;

namespace {

// A report to the server through HttpBaseAPI; the library's answers are not used. A Server
// setting that is not a host[:port] sends nothing: "host:8080?" would ask the path "/?/…".
void SendReport(business& client, const std::string& method, const std::string& path, const std::string& body)
{
    const std::optional<std::string> server = NarrowServer("quality report");
    // NarrowServer gives nothing for a Server setting that is not a host[:port], and the report is
    // dropped silently here.
    if (!server)
        return;
    const std::string url = "http://" + *server + path;
    HttpBaseAPI api;
    api.set_port(80);
    api.set_timeout(2);
    api.set_user_agent(client.get_user_agent());
    api.add_header("Content-Type", "application/json");
    // Only "POST" sends the body; any other method is sent as a GET and the body is ignored.
    if (method == "POST")
        api.post(url, body);
    else
        api.get(url);
}

bool AnyLineBreak(std::initializer_list<const char*> values)
{
    for (const char* value : values) {
        // Null values are skipped, not refused.
        if (value && net::HasLineBreak(value))
            return true;
    }
    return false;
}

std::string CloudPlayerUrl(const std::string& path)
{
    // The host is read from deploy.ini on each call, so a change there takes effect on the next
    // request.
    return "http://" + os::WideToUtf8(os::ReadDeployString(L"CloudPlayer", L"Host")) + path;
}

std::string AuthorizationLine()
{
    // The credential is sent exactly as stored, with no encoding added.
    return "Authorization: Basic " + os::WideToUtf8(os::ReadDeployString(L"CloudPlayer", L"Credential"));
}

const std::string kJsonContentLine = "Content-Type: application/json";

// A value for a cloud-player path segment; one holding a line break is refused.
std::string CheckedSegment(const char* value)
{
    // Throwing lets each caller's catch treat the refusal like a network failure, before any
    // request is sent.
    if (value && net::HasLineBreak(value))
        throw http::RequestError("refused a value holding a line break");
    return Segment(value);
}

std::string BodyText(const http::Response& response) { return std::string(response.body.begin(), response.body.end()); }

// Prints the reply body the way the cloud-player calls report it, and returns it.
std::string PrintBody(const http::Response& response)
{
    std::string body = BodyText(response);
    std::cout << body << std::endl;
    return body;
}

void PrintFailure(const std::exception& e) { std::cerr << "Request failed, error: " << e.what() << std::endl; }

} // namespace

void business::collect_dpi_grade(const char* live_code, const char* sid, int audio_grade, int video_sd, int video_hd,
                                 int video_hdp)
{
    nlohmann::ordered_json body;
    // The GBK inputs become UTF-8 for the JSON, and the numbers are sent as strings: audio_grade 3
    // becomes "3".
    body["liveCode"] = GbkToUtf8(Text(live_code));
    body["sid"] = GbkToUtf8(Text(sid));
    body["audioGrade"] = std::to_string(audio_grade);
    body["videoHD"] = std::to_string(video_hd);
    body["videoHDP"] = std::to_string(video_hdp);
    body["videoSD"] = std::to_string(video_sd);
    SendReport(*this, "POST", kLiveCodePath + "collectDpiGrade",
               body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void business::query_meeting_data(const char* live_code, const char* sid)
{
    if (AnyLineBreak({live_code, sid})) {
        WRITE_LOG(LOG_WARN, "query_meeting_data: refused a value holding a line break");
        return;
    }
    // Both values are encoded, the sid into the query string. Values holding a line break were
    // refused above.
    SendReport(*this, "GET", kLiveCodePath + "queryMeetingData/" + Segment(live_code) + "?sid=" + Segment(sid), {});
}

std::string business::http_get_agora_user_id(const char* host, const char* live_code)
{
    try {
        // The host is inserted unencoded; only the live code is checked and encoded.
        const http::Request request("http://" + Text(host) + kLiveCodePath + "getAgoraUserId/" +
                                    CheckedSegment(live_code));
        const std::string body = PrintBody(request.send("GET", {}, {kJsonContentLine}));
        const auto reply = nlohmann::json::parse(body);
        (void)protocol::ReplyInteger<int>(reply.at("resultCode"), "resultCode");
        return reply.at("data").get<std::string>();
    } catch (const std::exception& e) {
        PrintFailure(e);
        return {};
    }
}

bool business::create_cloud_player(const char* app_id, const char* stream_url, const char* channel_name,
                                   const char* token, const char* uid)
{
    try {
        nlohmann::json body;
        body["player"] = {{"channelName", GbkToUtf8(Text(channel_name))},
                          {"idleTimeout", 300},
                          {"name", "test"},
                          {"playTs", 0},
                          {"streamUrl", GbkToUtf8(Text(stream_url))},
                          {"token", GbkToUtf8(Text(token))},
                          {"uid", GbkToUtf8(Text(uid))}};
        const http::Request request(
            CloudPlayerUrl("/cn/v1/projects/" + CheckedSegment(app_id) + "/cloud-player/players"));
        // Any reply body is printed before parsing, even one that fails to parse.
        const std::string reply = PrintBody(request.send("POST", body.dump(), {kJsonContentLine, AuthorizationLine()}));
        // Only a reply that is JSON counts as received; its content is not used.
        const auto parsed = nlohmann::json::parse(reply);
        (void)parsed;
        return true;
    } catch (const std::exception& e) {
        PrintFailure(e);
        return false;
    }
}

bool business::delete_cloud_player(const char* app_id, const char* player_id)
{
    try {
        const http::Request request(CloudPlayerUrl("/cn/v1/projects/" + CheckedSegment(app_id) +
                                                   "/cloud-player/players/" + CheckedSegment(player_id)));
        // Only status 200 counts as deleted; the body is not read.
        return request.send("DELETE", {}, {AuthorizationLine()}).status == 200;
    } catch (const std::exception& e) {
        PrintFailure(e);
        return false;
    }
}

std::string business::query_cloud_player(const char* app_id)
{
    try {
        const http::Request request(CloudPlayerUrl("/v1/projects/" + CheckedSegment(app_id) + "/cloud-player/players"));
        const auto reply =
            nlohmann::json::parse(PrintBody(request.send("GET", {}, {kJsonContentLine, AuthorizationLine()})));
        // When totalSize is above 0 but players is empty, at(0) throws and the result is empty.
        if (protocol::ReplyInteger<long long>(reply.at("totalSize"), "totalSize") > 0)
            return reply.at("players").at(0).at("id").get<std::string>();
        return {};
    } catch (const std::exception& e) {
        PrintFailure(e);
        return {};
    }
}
