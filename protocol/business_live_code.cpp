// The live-code and meeting calls of the service's REST server.
#include "protocol/business.h"

#include "core/log.h"
#include "core/setting.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "protocol/reply_integer.h"
#include "protocol/server_call.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <functional>

using net::kLiveCodePath;
using protocol::CallOutcome;
using protocol::CallStep;
using protocol::CallWords;
using protocol::Gbk;
using protocol::IsMissing;
using protocol::Segment;
using protocol::ServerCall;
using protocol::Text;

namespace {

constexpr char kBrowserUserAgent[] = "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                     "Chrome/32.0.1667.0 Safari/537.36";
const char* const kPushAddressKeys[] = {"rtmpPublishUrl", "rtmpPlayUrl", "hlsPlayUrl", "testRtmpPublishUrl",
                                        "testRtmpPlayUrl"};

// A GET of "<liveCode path><call>/<code>".
ServerCall LiveCodeCall(const char* call, const char* liveCode)
{
    ServerCall request;
    // The code is added both raw and encoded: the encoded form goes into the path, and the raw
    // text goes into values, the list of caller texts the call is checked against. For example,
    // call "joinMeeting" with code "X1" gives the live-code path followed by "joinMeeting/X1".
    request.path = kLiveCodePath + call + "/" + Segment(liveCode);
    request.values = {Text(liveCode)};
    return request;
}

// Runs the call; logs and reports the failed shared steps with their texts. The outcome tells
// the caller how far it got.
CallOutcome Run(business& client, const ServerCall& call, const CallWords& words, acl::string& error)
{
    CallOutcome outcome = protocol::RunServerCall(client, call);
    if (outcome.step == CallStep::Answered)
        return outcome;
    // This runs only when the call did not reach an answer. SharedStepError picks the text for the
    // step that failed from words, and only a missing client is logged here. On an answered call,
    // error is left as the caller passed it.
    error = protocol::SharedStepError(outcome, words);
    if (outcome.step == CallStep::NoClient)
        WRITE_LOG(LOG_ERROR, "%s", error.c_str());
    return outcome;
}

// resultCode 0: the server's message, or the network text without one.
bool FailWithResultMessage(const CallOutcome& outcome, acl::string& error)
{
    // ResultMessage fills error with the reply's message and says whether there was one; without a
    // message, the fixed network text is used. The function always returns false, so callers can
    // return its result directly.
    if (!outcome.ResultMessage(error))
        error = Gbk("请检查网络状况");
    return false;
}

// The calls that answer true for resultCode 1 and take the common texts otherwise. A code other
// than 0 and 1 fails without a text, unless otherCodeMessage asks for the server's message.
bool SimpleCall(business& client, const char* call, const char* liveCode, const CallWords& words, acl::string& error,
                bool otherCodeMessage = false, const std::function<void(const CallOutcome&)>& onSuccess = {})
{
    // A missing code fails here, before any request is built.
    if (IsMissing(liveCode)) {
        error = Gbk("直播码为空");
        return false;
    }
    const CallOutcome outcome = Run(client, LiveCodeCall(call, liveCode), words, error);
    if (outcome.step != CallStep::Answered)
        return false;
    // Only resultCode 1 counts as success, and onSuccess runs only in that case, before true is
    // returned. The join call uses it to store the sid.
    if (outcome.resultCode == 1) {
        if (onSuccess)
            onSuccess(outcome);
        return true;
    }
    if (outcome.resultCode == 0)
        return FailWithResultMessage(outcome, error);
    if (otherCodeMessage) {
        // The clear comes first, so a reply without a message leaves error empty instead of
        // holding the caller's earlier text.
        error.clear();
        outcome.ResultMessage(error);
    }
    return false;
}

// The calls whose answer is the status alone; a missing wrapper is logged with logNoClient
// (when given) and nothing is reported to the caller.
bool StatusOnlyCall(business& client, ServerCall call, const char* logNoClient)
{
    call.reading = ServerCall::Reading::StatusOnly;
    const CallOutcome outcome = protocol::RunServerCall(client, call);
    // When logNoClient is null, as for the pause call, a missing client fails silently.
    if (outcome.step == CallStep::NoClient && logNoClient)
        WRITE_LOG(LOG_ERROR, "%s", protocol::ServerAddressError(logNoClient).c_str());
    // Every step other than Answered gives false. No error text is produced, because these calls
    // take none.
    return outcome.step == CallStep::Answered;
}

void ClearMeeting()
{
    // The meeting fields are reset together, so a failed query does not leave the meeting of an
    // earlier successful one in the store.
    CSetting& settings = CSetting::GetInstance();
    settings.SetMeetingID(L"");
    settings.SetMeetingDesc(L"");
    settings.SetMeetingUUID(L"");
    settings.SetString(L"Meeting", L"MeetingStatus", L"");
    settings.SetMeetingRole(-1);
}

void ClearPushAddresses()
{
    CSetting& settings = CSetting::GetInstance();
    // The flag goes back to "false" before the addresses are blanked. The push-info query sets it
    // to "true" only after storing new addresses.
    settings.SetString(L"Flow", L"flag", L"false");
    for (const char* key : kPushAddressKeys)
        settings.SetString(L"Flow", os::Utf8ToWide(key), L"");
}

// The reply for the log, with every address's stream key and query masked.
std::string PushReplyForLog(const CallOutcome& outcome)
{
    // The reply is parsed without exceptions. A reply that is not JSON gives a discarded value,
    // which fails is_object, so nothing is masked before the dump.
    auto reply = nlohmann::ordered_json::parse(outcome.reply.to_string(), nullptr, false);
    if (reply.is_object() && reply.contains("data") && reply["data"].is_object()) {
        // Only string members of data are masked; other values pass through unchanged.
        // ordered_json keeps the reply's key order in the log.
        for (auto& [key, value] : reply["data"].items()) {
            if (value.is_string())
                value = net::MaskPushAddress(value.get<std::string>());
        }
    }
    // The replace handler substitutes invalid UTF-8 instead of throwing. The text is then turned
    // into GBK for the narrow log.
    return Utf8ToGbk(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The live-code query's checks of a successful reply; empty when the director may sign in.
std::string CheckMeeting(const CallOutcome& outcome, std::string (&fields)[5])
{
    // The order of names fixes the indices the caller reads: 0 is the UUID, 1 the meeting ID, 2
    // the description, 3 the role and 4 the status.
    const char* names[] = {"id", "meetingNumber", "name", "currentUserRole", "status"};
    for (int i = 0; i < 5; ++i) {
        // The first missing field ends the check with the generic failure text; the later fields
        // stay unset.
        if (!outcome.DataField(names[i], fields[i]))
            return Gbk("获取直播码信息失败");
    }
    // Only the leading decimal of the role is compared, so "1abc" reads as 1. Any role other than
    // kLiveCodeHostRole is refused.
    if (protocol::LeadingDecimal(fields[3]) != kLiveCodeHostRole)
        return Gbk("晴川台镜不支持嘉宾登录，请使用岚桥会客登录嘉宾");
    // A status that is exactly the text "9" is refused with its own text. Any other status passes.
    if (fields[4] == "9")
        return Gbk("当前直播已经结束");
    return {};
}

// The uid text of data as the settings store keeps it: a value above 2^31-1 keeps its 32-bit
// pattern; a number beyond 32 bits is no uid (0).
int UidFromText(const std::string& text)
{
    const long long value = protocol::LeadingDecimal(text);
    // For example, "3000000000" is within UINT32_MAX and is kept as the int -1294967296. "-5"
    // stays -5. "5000000000" is logged and gives 0.
    if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) {
        WRITE_LOG_UTF8(LOG_WARN, "live_code_get_agora_user_id: uid %s out of range", text.c_str());
        return 0;
    }
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

} // namespace

bool business::live_code_query(const char* live_code, acl::string& error)
{
    // A missing code returns here, before ClearMeeting, so the stored meeting is untouched.
    if (IsMissing(live_code)) {
        error = Gbk("直播码为空");
        return false;
    }
    ServerCall call = LiveCodeCall("queryInfo", live_code);
    // This call alone sends the browser user agent instead of the client's own.
    call.userAgent = kBrowserUserAgent;
    const CallWords words{"live_code_query", "查询直播码信息", "live_code_query"};
    const CallOutcome outcome = Run(*this, call, words, error);
    // A missing client also returns before ClearMeeting. Every later failure clears the meeting.
    if (outcome.step == CallStep::NoClient)
        return false;
    if (outcome.step == CallStep::Answered && outcome.resultCode == 1) {
        std::string fields[5];
        const std::string refusal = CheckMeeting(outcome, fields);
        if (refusal.empty()) {
            CSetting& settings = CSetting::GetInstance();
            // The reply's meetingNumber becomes the meeting ID, and its id becomes the UUID.
            settings.SetMeetingID(protocol::WideFromReply(fields[1]));
            settings.SetMeetingUUID(protocol::WideFromReply(fields[0]));
            settings.SetMeetingDesc(protocol::WideFromReply(fields[2]));
            // The role is stored as its leading decimal, which CheckMeeting has already required
            // to equal kLiveCodeHostRole.
            settings.SetLiveCodeRole(static_cast<int>(protocol::LeadingDecimal(fields[3])));
            settings.SetString(L"Meeting", L"MeetingStatus", protocol::WideFromReply(fields[4]));
            return true;
        }
        // The refusal text replaces anything Run put in error.
        error = refusal;
    } else if (outcome.step == CallStep::Answered && outcome.resultCode == 0) {
        FailWithResultMessage(outcome, error);
    }
    // This is reached after every failed request except a missing client. Codes other than 0 and 1
    // keep whatever error Run left.
    ClearMeeting();
    return false;
}

bool business::live_code_join_meeting(const char* live_code, acl::string& error)
{
    return SimpleCall(*this, "joinMeeting", live_code,
                      {"live_code_query", "通过直播码加入会议信息", "live_code_join_meeting"}, error, false,
                      [](const CallOutcome& outcome) {
                          std::string sid;
                          // A reply without a sid still succeeds and leaves the stored SID as it
                          // was.
                          if (outcome.DataField("sid", sid))
                              CSetting::GetInstance().SetSID(protocol::WideFromReply(sid));
                      });
}

bool business::live_code_start_meeting(const char* live_code, acl::string& error)
{
    // With otherCodeMessage set, codes other than 0 and 1 give the server's message, or an empty
    // error when there is none.
    return SimpleCall(*this, "startMeeting", live_code,
                      {"live_code_query", "通过直播码开始会议信息", "live_code_join_meeting"}, error, true);
}

bool business::live_code_hang_up_meeting(const char* live_code, acl::string& error)
{
    // Codes other than 0 and 1 fail and leave error as the caller passed it.
    return SimpleCall(*this, "hangUpMeeting", live_code,
                      {"live_code_query", "通过直播码开始会议信息", "live_code_join_meeting"}, error);
}

bool business::live_code_leave_meeting(const char* live_code, acl::string& error)
{
    return SimpleCall(*this, "leaveMeeting", live_code,
                      {"live_code_query", "通过直播码离开会议信息", "live_code_leave_meeting"}, error);
}

void business::live_code_init_status(const char* live_code, acl::string& error)
{
    // Only a missing code or a missing client sets error. An answered call and other failures are
    // only logged.
    if (IsMissing(live_code)) {
        error = Gbk("直播码为空");
        return;
    }
    ServerCall call = LiveCodeCall("initStatus", live_code);
    call.reading = ServerCall::Reading::StatusOnly;
    const CallOutcome outcome = protocol::RunServerCall(*this, call);
    if (outcome.step == CallStep::NoClient) {
        error = protocol::ServerAddressError("login");
        WRITE_LOG(LOG_ERROR, "%s", error.c_str());
    } else if (outcome.step == CallStep::Answered) {
        WRITE_LOG_UTF8(LOG_DEBUG, "直播码重置状态成功");
    } else {
        WRITE_LOG_UTF8(LOG_ERROR, "直播码重置状态失败");
    }
}

bool business::live_code_pause_meeting(const char* live_code, int paused)
{
    ServerCall call = LiveCodeCall("pauseMeeting", live_code);
    // The pause value follows as a decimal segment: code "X1" with paused 1 gives
    // ".../pauseMeeting/X1/1". The code is not checked for being missing.
    call.path += "/" + std::to_string(paused);
    return StatusOnlyCall(*this, call, nullptr);
}

bool business::live_code_report_logger(const char* live_code, const char* content, bool success)
{
    ServerCall call;
    call.path = kLiveCodePath + "reportLogger";
    // The texts travel as query parameters, not as path segments.
    call.params = {{"liveCode", Text(live_code)},
                   {"reportType", success ? "pushflow_success" : "pushflow_fail"},
                   {"content", Text(content)}};
    // values takes params[0] and params[2], the two caller texts, so reordering params changes
    // what is checked. reportType is fixed text and is left out.
    call.values = {call.params[0].second, call.params[2].second};
    return StatusOnlyCall(*this, call, "live_code_query_all_pushflowinfo");
}

bool business::live_code_start_pushflow(const char* live_code)
{
    return StatusOnlyCall(*this, LiveCodeCall("startPushflow", live_code), "live_code_query_all_pushflowinfo");
}

bool business::live_code_stop_pushflow(const char* live_code)
{
    return StatusOnlyCall(*this, LiveCodeCall("stopPushflow", live_code), "live_code_query_all_pushflowinfo");
}

bool business::live_code_query_all_pushflowinfo(const char* live_code, acl::string& error)
{
    if (IsMissing(live_code)) {
        error = Gbk("直播码为空");
        return false;
    }
    ServerCall call = LiveCodeCall("getPushflowInfo", live_code);
    // The path ends in the fixed segment "/none" after the code.
    call.path += "/none";
    const CallWords words{"live_code_query_all_pushflowinfo", "查询所有流信息结果", "login"};
    const CallOutcome outcome = Run(*this, call, words, error);
    // Only a failed HTTP status clears the addresses here. A missing client or a JSON failure
    // leaves the stored ones.
    if (outcome.step == CallStep::Status)
        ClearPushAddresses();
    if (outcome.step != CallStep::Answered && outcome.step != CallStep::NoResultCode)
        return false;
    // A reply without a resultCode is still logged, masked, before failing, so malformed answers
    // show in the log.
    WRITE_LOG(LOG_DEBUG, "%s", PushReplyForLog(outcome).c_str());
    if (outcome.step == CallStep::NoResultCode)
        return false;
    if (outcome.resultCode != 1) {
        ClearPushAddresses();
        // Any code other than 1 clears the addresses and takes the server's message, or the fixed
        // unknown-error text.
        if (!outcome.ResultMessage(error))
            error = Gbk("查询所有流信息失败，未知错误");
        return false;
    }
    CSetting& settings = CSetting::GetInstance();
    for (const char* key : kPushAddressKeys) {
        std::string address;
        // Only keys present in data are overwritten; an absent key keeps its earlier value while
        // the flag still turns "true".
        if (outcome.DataField(key, address))
            settings.SetString(L"Flow", os::Utf8ToWide(key), protocol::WideFromReply(address));
    }
    settings.SetString(L"Flow", L"flag", L"true");
    return true;
}

acl::string business::query_meeting_id(const char* room_id, acl::string& error)
{
    if (IsMissing(room_id)) {
        error = Gbk("查询的房间id为空");
        return {};
    }
    ServerCall call;
    call.path = "/meeting/v2/info/queryInfos/" + Segment(room_id);
    // The access token is a query parameter. values holds the room id and the token as raw texts.
    call.params = {{"access_token", os::WideToAnsi(CSetting::GetInstance().GetAccessToken())}};
    call.values = {room_id, call.params[0].second};
    call.setGetMethod = true;
    const CallOutcome outcome = protocol::RunServerCall(*this, call);
    // Steps not listed here, Answered and NoResultCode, go on to the logging below.
    switch (outcome.step) {
    case CallStep::NoClient:
        error = protocol::ServerAddressError("query_all_enable_join_meeting");
        return {};
    case CallStep::Status:
        error = Gbk("查询会议服务失败，返回状态码") + std::to_string(outcome.status);
        return {};
    case CallStep::Json:
        error = Gbk("转化json数据失败,请检查返回结果是否是json格式数据");
        return {};
    default:
        break;
    }
    WRITE_LOG(LOG_DEBUG, "%s", outcome.ReplyForLog().c_str());
    if (outcome.step == CallStep::NoResultCode) {
        error = Gbk("获取resultCode节点失败,query_meeting_id");
        return {};
    }
    // Only 0 fails here. Any other code counts as success, unlike SimpleCall, which requires 1.
    if (outcome.resultCode == 0) {
        if (!outcome.ResultMessage(error))
            error = Gbk("查询会议信息失败，未知错误");
        return {};
    }
    const acl::json_node* id = outcome.reply.first_element("id");
    if (!id) {
        error = Gbk("未查询到相关的会议ID");
        return {};
    }
    // On success, error is left untouched and the id text is returned. Every failure returns an
    // empty string.
    return id->get_text();
}

std::wstring business::query_agora_user_name(const char* meeting_id, unsigned int uid)
{
    ServerCall call;
    // The uid goes into the path as an unsigned decimal, and the meeting id as an encoded segment.
    call.path = "/meeting/user/agoraUser/" + Segment(meeting_id) + "/" + std::to_string(uid) + "/nologin";
    call.values = {Text(meeting_id)};
    call.setGetMethod = true;
    // BodyOnly reading means no resultCode is read. The name is taken from any answered reply and
    // is empty when there is no userName.
    call.reading = ServerCall::Reading::BodyOnly;
    const CallOutcome outcome = protocol::RunServerCall(*this, call);
    if (outcome.step != CallStep::Answered)
        return {};
    WRITE_LOG(LOG_INFO, "%s", outcome.ReplyForLog().c_str());
    const acl::json_node* name = outcome.reply.first_element("userName");
    return name ? protocol::WideFromReply(name->get_text()) : std::wstring();
}

bool business::live_cutpoint_byget(const char* live_code, const char* mark)
{
    ServerCall call = LiveCodeCall("cutPoint", live_code);
    // The mark is encoded into the path and its raw text added to values. An answered call is true
    // whatever the reply holds; the reply is only logged.
    call.path += "/" + Segment(mark);
    call.values.push_back(Text(mark));
    call.setGetMethod = true;
    call.reading = ServerCall::Reading::BodyOnly;
    const CallOutcome outcome = protocol::RunServerCall(*this, call);
    if (outcome.step != CallStep::Answered)
        return false;
    WRITE_LOG(LOG_DEBUG, "live_cutpoint_byget");
    WRITE_LOG(LOG_DEBUG, "%s", outcome.ReplyForLog().c_str());
    return true;
}

std::string business::live_code_get_agora_user_id(const char* live_code)
{
    ServerCall call = LiveCodeCall("getAgoraUserId", live_code);
    call.setGetMethod = true;
    call.reading = ServerCall::Reading::BodyOnly;
    const CallOutcome outcome = protocol::RunServerCall(*this, call);
    // A missing client returns empty, the same as success.
    if (outcome.step == CallStep::NoClient)
        return {};
    // Any other failed step returns the busy text and leaves the stored uid unchanged.
    if (outcome.step != CallStep::Answered)
        return Gbk("服务器繁忙");
    std::string error;
    CSetting& settings = CSetting::GetInstance();
    try {
        const auto reply = nlohmann::json::parse(outcome.reply.to_string());
        // Only code 1 with non-null data stores a uid. Code 1 with null data leaves the stored uid
        // as it was.
        if (protocol::ReplyInteger<int>(reply.at("resultCode"), "resultCode") == 1) {
            if (!reply.at("data").is_null())
                settings.SetAgoraUserID(UidFromText(reply.at("data").get<std::string>()));
        } else {
            settings.SetAgoraUserID(0);
            error = Utf8ToGbk(reply.at("resultMsg").get<std::string>());
        }
    } catch (const std::exception& e) {
        WRITE_LOG_UTF8(LOG_WARN, "live_code_get_agora_user_id: unusable reply: %s", e.what());
        settings.SetAgoraUserID(0);
    }
    return error;
}
