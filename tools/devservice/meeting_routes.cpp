// The service's REST server: live-code calls, meeting look-ups and the quality reports, answered
// from the sample meetings with the reply envelope {resultCode, resultMsg, data}.
#include "tools/devservice/dev_service.h"
#include "tools/devservice/route_groups.h"
#include "tools/devservice/sample_data.h"

#include <nlohmann/json.hpp>

namespace devservice {
namespace {

using Json = nlohmann::ordered_json;

// Prefix of the live-code calls; each route appends the call name and "/" before the code capture,
// so queryInfo answers /meeting/nologin/liveCode/queryInfo/880001.
const std::string kLiveCode = "/meeting/nologin/liveCode/";

// Every reply goes out as HTTP 200; success or refusal shows only in resultCode, and data stays
// null unless a value is passed.
void Envelope(httplib::Response& response, int resultCode, const std::string& message, const Json& data = nullptr)
{
    Json reply;
    reply["resultCode"] = resultCode;
    reply["resultMsg"] = message;
    reply["data"] = data;
    ReplyJson(response, 200, reply.dump());
}

// resultCode 1 marks success, always with the same message text.
void Success(httplib::Response& response, const Json& data = nullptr) { Envelope(response, 1, "成功", data); }

// resultCode 0 with null data, sent whenever a live code names none of the sample meetings.
void UnknownCode(httplib::Response& response) { Envelope(response, 0, "直播码不存在"); }

// A handler for a path whose first capture is the live code; unknown codes are refused.
DevService::Handler
ForMeeting(std::function<void(const SampleMeeting&, const httplib::Request&, httplib::Response&)> answer)
{
    // The live code must be the path's first regex capture; the answer runs only for a known
    // meeting, which it receives by reference from the static sample list.
    return [answer = std::move(answer)](const httplib::Request& request, httplib::Response& response) {
        const SampleMeeting* meeting = FindMeetingByCode(request.matches[1]);
        if (!meeting)
            return UnknownCode(response);
        answer(*meeting, request, response);
    };
}

Json MeetingInfo(const SampleMeeting& meeting)
{
    Json data;
    data["id"] = meeting.id;
    data["meetingNumber"] = meeting.meetingNumber;
    data["name"] = meeting.name;
    data["currentUserRole"] = meeting.currentUserRole;
    data["status"] = meeting.status;
    return data;
}

Json PushAddresses(const SampleAddresses& addresses)
{
    Json data;
    data["rtmpPublishUrl"] = addresses.rtmpPublishUrl;
    data["rtmpPlayUrl"] = addresses.rtmpPlayUrl;
    data["hlsPlayUrl"] = addresses.hlsPlayUrl;
    data["testRtmpPublishUrl"] = addresses.testRtmpPublishUrl;
    data["testRtmpPlayUrl"] = addresses.testRtmpPlayUrl;
    return data;
}

} // namespace

void AddMeetingRoutes(DevService& service)
{
    // One path segment: anything up to the next slash.
    const std::string code = "([^/]+)";
    service.Get(kLiveCode + "queryInfo/" + code, ForMeeting([](const SampleMeeting& meeting, auto&, auto& response) {
                    Success(response, MeetingInfo(meeting));
                }));
    service.Get(kLiveCode + "joinMeeting/" + code, ForMeeting([](const SampleMeeting& meeting, auto&, auto& response) {
                    Success(response, Json{{"sid", meeting.sid}});
                }));
    // These six calls only check the code and reply success with null data; nothing about the
    // meeting changes.
    for (const char* call :
         {"startMeeting", "hangUpMeeting", "leaveMeeting", "initStatus", "startPushflow", "stopPushflow"}) {
        service.Get(kLiveCode + call + "/" + code,
                    ForMeeting([](const SampleMeeting&, auto&, auto& response) { Success(response); }));
    }
    // The last segment must be an integer, possibly negative, for the path to match; its value is
    // never read.
    service.Get(kLiveCode + "pauseMeeting/" + code + "/(-?[0-9]+)",
                ForMeeting([](const SampleMeeting&, auto&, auto& response) { Success(response); }));
    service.Get(kLiveCode + "cutPoint/" + code + "/([^/]+)",
                ForMeeting([](const SampleMeeting&, auto&, auto& response) { Success(response); }));
    // The path must end in the literal "/none"; the port is read from the options on each request,
    // so port 0 yields addresses on port 0.
    service.Get(kLiveCode + "getPushflowInfo/" + code + "/none",
                ForMeeting([&service](const SampleMeeting& meeting, auto&, auto& response) {
                    Success(response, PushAddresses(SampleAddressesOf(meeting, service.options().rtmpPort)));
                }));
    // The sign-in asks with the application's User-Agent and gets the director's uid; the second
    // look-up, made for a cloud player, comes without one and gets a uid of its own each time.
    service.Get(kLiveCode + "getAgoraUserId/" + code,
                ForMeeting([&service](const SampleMeeting& meeting, const httplib::Request& request, auto& response) {
                    if (request.has_header("User-Agent"))
                        return Success(response, meeting.agoraUserId);
                    // NewCloudPlayerUid is called with stateMutex held, because the server may run
                    // handlers on several threads at once.
                    std::lock_guard<std::mutex> lock(service.stateMutex());
                    Success(response, service.NewCloudPlayerUid());
                }));
    service.Get(kLiveCode + "queryMeetingData/" + code,
                ForMeeting([](const SampleMeeting&, auto&, auto& response) { Success(response, Json::object()); }));
    // Here the live code comes from the query string (?liveCode=...); a missing parameter reads as
    // empty and is refused as an unknown code.
    service.Get(kLiveCode + "reportLogger", [](const httplib::Request& request, httplib::Response& response) {
        if (!FindMeetingByCode(request.get_param_value("liveCode")))
            return UnknownCode(response);
        Success(response);
    });
    service.Post(kLiveCode + "collectDpiGrade", [](const httplib::Request& request, httplib::Response& response) {
        // Parsed without exceptions: a malformed body becomes a discarded value, fails is_object
        // and gets resultCode 0 with the parameter-error message.
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("liveCode") || !body["liveCode"].is_string())
            return Envelope(response, 0, "参数错误");
        if (!FindMeetingByCode(body["liveCode"].get<std::string>()))
            return UnknownCode(response);
        Success(response);
    });
    service.Get("/meeting/v2/info/queryInfos/([^/]+)",
                [](const httplib::Request& request, httplib::Response& response) {
                    // Matches the meeting number or the id, so 6001000001 and
                    // 5f0c6d2e-0000-4000-8000-600100000100 find the same meeting.
                    const SampleMeeting* meeting = FindMeeting(request.matches[1]);
                    if (!meeting)
                        return Envelope(response, 0, "会议不存在");
                    Success(response, Json{{"id", meeting->id}, {"meetingNumber", meeting->meetingNumber}});
                });
    service.Get("/meeting/user/agoraUser/([^/]+)/([0-9]+)/nologin",
                [](const httplib::Request& request, httplib::Response& response) {
                    if (!FindMeeting(request.matches[1]))
                        return Envelope(response, 0, "会议不存在");
                    // The second capture, digits only, follows a fixed prefix:
                    // /meeting/user/agoraUser/6001000001/42/nologin yields that prefix followed by
                    // "42".
                    Success(response, Json{{"userName", "嘉宾" + std::string(request.matches[2])}});
                });
}

} // namespace devservice
