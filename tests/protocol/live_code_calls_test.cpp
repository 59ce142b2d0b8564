/*
 * Tests the individual live-code calls against the scripted development service. For each call the
 * tests check what it writes into the Meeting, Flow and agora-uid settings on success and on each
 * kind of failure. They also check the error text it returns, the headers and paths it sends, and
 * that stream keys, tokens and codes stay out of the log. Before each case, the settings are
 * seeded with sentinel values. This shows whether a call left a field alone, cleared it or
 * overwrote it.
 */
#include "protocol/business.h"

#include "tests/fixtures/strict_gbk.h"
#include "tests/protocol/server_fixture.h"
#include "tools/devservice/sample_data.h"

#include <climits>

namespace {

using protocoltest::Gbk;
using protocoltest::ServerTest;

const std::string kQuery = "/meeting/nologin/liveCode/queryInfo/880001";
const std::string kPush = "/meeting/nologin/liveCode/getPushflowInfo/880001/none";
const std::string kUid = "/meeting/nologin/liveCode/getAgoraUserId/880001";

// Builds a successful query reply. The role is spliced in unquoted as a JSON number and the status
// as a string. With withName false the "name" field is dropped, which the query treats as a
// failure.
std::string MeetingReply(const std::string& role, const std::string& status, bool withName = true)
{
    return std::string(R"({"resultCode":1,"data":{"id":"uuid-1","meetingNumber":"6001","currentUserRole":)") + role +
           (withName ? u8R"(,"name":"发布会")" : "") + R"(,"status":")" + status + R"("}})";
}

TEST_F(ServerTest, LiveCodeQueryStoresTheMeetingOrClearsIt)
{
    struct Case {
        const char* name;
        std::string reply;
        bool result;
        std::string error;
        std::string meetingId;
        int meetingRole; // -1 after a failure; 5 stands for "not written"
    } cases[] = {
        {"host", MeetingReply("1", "1"), true, "", "6001", 5},
        {"running status 90", MeetingReply("1", "90"), true, "", "6001", 5},
        {"guest", MeetingReply("2", "1"), false, Gbk("晴川台镜不支持嘉宾登录，请使用岚桥会客登录嘉宾"), "", -1},
        {"ended", MeetingReply("1", "9"), false, Gbk("当前直播已经结束"), "", -1},
        {"missing name", MeetingReply("1", "1", false), false, Gbk("获取直播码信息失败"), "", -1},
        {"refused", u8R"({"resultCode":0,"resultMsg":"直播码不存在"})", false, Gbk("直播码不存在"), "", -1},
        {"other code", R"({"resultCode":3,"resultMsg":"x"})", false, "", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These three sentinels show what the query touches. MeetingID becomes "6001" on success
        // and "" on failure. MeetingRole stays 5 on success and becomes -1 on failure.
        // LiveCodeRole becomes 1 on success and stays 7 on failure.
        settings().SetMeetingID(L"before");
        settings().SetMeetingRole(5);
        settings().SetLiveCodeRole(7);
        Reply(kQuery, c.reply);
        acl::string error;
        EXPECT_EQ(business().live_code_query("880001", error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Ini(L"Meeting", L"MeetingID"), c.meetingId);
        EXPECT_EQ(settings().GetInt(L"Meeting", L"MeetingRole"), c.meetingRole);
        if (c.result) {
            EXPECT_EQ(Ini(L"Meeting", L"MeetingUUID"), "uuid-1");
            EXPECT_EQ(os::WideToUtf8(settings().GetMeetingDesc()), u8"发布会");
            EXPECT_EQ(settings().GetLiveCodeRole(), 1);
            // The status is stored as the server sent it: "1" for the host case and "90" for the
            // running one.
            EXPECT_EQ(Ini(L"Meeting", L"MeetingStatus"), c.name == std::string("host") ? "1" : "90");
        } else {
            EXPECT_EQ(Ini(L"Meeting", L"MeetingUUID"), "");
            EXPECT_EQ(Ini(L"Meeting", L"MeetingStatus"), "");
            EXPECT_EQ(settings().GetLiveCodeRole(), 7);
        }
    }
    const auto request = service->RequestsTo(kQuery).at(0);
    // The query sends a browser-style User-Agent, unlike the "live/…" agent of the join call.
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                            "Gecko) Chrome/32.0.1667.0 Safari/537.36");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
}

TEST_F(ServerTest, PushAddressesAreStoredOneByOneAndClearedOnFailure)
{
    // Index 0 is the publish address. The loop below checks indexes 1 to 4 as "the others".
    const wchar_t* keys[] = {L"rtmpPublishUrl", L"rtmpPlayUrl", L"hlsPlayUrl", L"testRtmpPublishUrl",
                             L"testRtmpPlayUrl"};
    // "kept" means the seeded value was untouched. A parse failure or a missing resultCode leaves
    // all six entries alone. A non-200 status, a refusal or any other code sets flag "false" and
    // clears all five addresses. A success writes only the addresses present and sets flag "true".
    struct Case {
        const char* name;
        devservice::ScriptedReply reply;
        bool result;
        std::string error;
        std::string flag;
        std::string publish; // rtmpPublishUrl afterwards
        std::string others;  // the four other addresses afterwards
    } cases[] = {
        {"only one address",
         {200,
          "application/json",
          R"({"resultCode":1,"data":{"rtmpPublishUrl":"rtmp://127.0.0.1/live/k?sign=s"}})",
          {},
          false},
         true,
         "",
         "true",
         "rtmp://127.0.0.1/live/k?sign=s",
         "kept"},
        {"status 502", {502, "text/html", "bad gateway", {}, false}, false, Gbk("请检查网络状况"), "false", "", ""},
        {"html",
         {200, "text/html", "<html/>", {}, false},
         false,
         Gbk("查询所有流信息结果转化json失败,请检查返回结果是否是json格式数据"),
         "kept",
         "kept",
         "kept"},
        {"no resultCode",
         {200, "application/json", "{}", {}, false},
         false,
         Gbk("获取resultCode节点失败,login"),
         "kept",
         "kept",
         "kept"},
        {"refused",
         {200, "application/json", u8R"({"resultCode":0,"resultMsg":"无推流地址"})", {}, false},
         false,
         Gbk("无推流地址"),
         "false",
         "",
         ""},
        {"other code without message",
         {200, "application/json", R"({"resultCode":2})", {}, false},
         false,
         Gbk("查询所有流信息失败，未知错误"),
         "false",
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All five addresses and the flag are reseeded with "kept" before each case.
        for (const wchar_t* key : keys)
            settings().SetString(L"Flow", key, L"kept");
        settings().SetString(L"Flow", L"flag", L"kept");
        service->Script("GET", kPush, c.reply);
        acl::string error;
        EXPECT_EQ(business().live_code_query_all_pushflowinfo("880001", error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Ini(L"Flow", L"flag"), c.flag);
        EXPECT_EQ(Ini(L"Flow", L"rtmpPublishUrl"), c.publish);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(Ini(L"Flow", keys[i]), c.others) << os::WideToUtf8(keys[i]);
    }
}

// Uses the service's default data for code 880001. The stored addresses must match the sample. The
// log may show the address only up to "live/", masked with "***". Neither the sign nor the code's
// stream path may appear.
TEST_F(ServerTest, PushAddressReplyIsLoggedWithoutStreamKeys)
{
    acl::string error;
    ASSERT_TRUE(business().live_code_query_all_pushflowinfo("880001", error));
    const auto sample = devservice::SampleAddressesOf(*devservice::FindMeetingByCode("880001"), 0);
    EXPECT_EQ(Ini(L"Flow", L"rtmpPublishUrl"), sample.rtmpPublishUrl);
    EXPECT_EQ(Ini(L"Flow", L"testRtmpPlayUrl"), sample.testRtmpPlayUrl);
    const std::string log = LogText();
    EXPECT_NE(log.find("rtmp://127.0.0.1:0/live/***"), std::string::npos);
    EXPECT_EQ(log.find("devsign"), std::string::npos);
    EXPECT_EQ(log.find("live/880001"), std::string::npos);
}

TEST_F(ServerTest, OwnUidLookupStoresTheUidOrItsFailureValues)
{
    // The uid comes from text data parsed by its leading digits: "42abc" gives 42 and "abc" gives
    // 0. A value above int range wraps, so 3000000000 is stored as 3000000000 − 4294967296 =
    // −1294967296. Beyond 32 bits, the call stores 0 and logs a warning. Null data and a 503 leave
    // the uid at 99. Numeric data, a bad resultCode, a refusal or HTML stores 0. Only a refusal
    // with text and the 503 return an error.
    struct Case {
        const char* name;
        devservice::ScriptedReply reply;
        std::string error;
        int uid; // 99: left as it was
    } cases[] = {
        {"text uid", {200, "application/json", R"({"resultCode":1,"data":"123456"})", {}, false}, "", 123456},
        {"above int range",
         {200, "application/json", R"({"resultCode":1,"data":"3000000000"})", {}, false},
         "",
         static_cast<int>(3000000000u)},
        {"leading digits", {200, "application/json", R"({"resultCode":1,"data":"42abc"})", {}, false}, "", 42},
        {"no digits", {200, "application/json", R"({"resultCode":1,"data":"abc"})", {}, false}, "", 0},
        {"null data", {200, "application/json", R"({"resultCode":1,"data":null})", {}, false}, "", 99},
        {"numeric data", {200, "application/json", R"({"resultCode":1,"data":123456})", {}, false}, "", 0},
        // The server's words in the warning reach the log as GBK.
        {"beyond 32 bits", {200, "application/json", u8R"({"resultCode":1,"data":"99999999999号"})", {}, false}, "", 0},
        // A resultCode that is no integer in range is an unusable reply, never a cast.
        {"huge resultCode", {200, "application/json", R"({"resultCode":1e20,"data":"1"})", {}, false}, "", 0},
        {"resultCode past int", {200, "application/json", R"({"resultCode":4294967297,"data":"7"})", {}, false}, "", 0},
        {"fractional resultCode", {200, "application/json", R"({"resultCode":1.5,"data":"7"})", {}, false}, "", 0},
        {"refused",
         {200, "application/json", u8R"({"resultCode":0,"resultMsg":"无此用户"})", {}, false},
         Gbk("无此用户"),
         0},
        {"refused without text", {200, "application/json", R"({"resultCode":0})", {}, false}, "", 0},
        {"html", {200, "text/html", "<html/>", {}, false}, "", 0},
        {"busy", {503, "application/json", "{}", {}, false}, Gbk("服务器繁忙"), 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The uid is reset to the sentinel 99 before each case.
        settings().SetAgoraUserID(99);
        service->Script("GET", kUid, c.reply);
        EXPECT_EQ(business().live_code_get_agora_user_id("880001"), c.error);
        EXPECT_EQ(settings().GetAgoraUserID(), c.uid);
    }
    // The whole log must decode as strict GBK. If it does not, BadLine shows the first line that
    // fails.
    const tvtest::GbkReading log = tvtest::ReadStrictGbk(LogText());
    ASSERT_TRUE(log.ok) << log.BadLine(LogText());
    EXPECT_NE(log.utf8.find(u8"live_code_get_agora_user_id: uid 99999999999号 out of range"), std::string::npos);
}

TEST_F(ServerTest, MeetingIdLookupSendsTheTokenAndReadsTheFirstId)
{
    // The token holds a space and a '&'. This shows that they are sent as %20 and %26 in the
    // access_token query, and that the raw token never reaches the log.
    tvtest::WriteFile(dir.file("Tembrovale.ini"), "[Common]\nServer=" + service->HostPort() + "\nAccessToken=t k&n\n");
    const std::string path = "/meeting/v2/info/queryInfos/6001000001";
    acl::string error;
    // On success the call returns the id of the meeting with number 6001000001 from the service's
    // data.
    EXPECT_EQ(business().query_meeting_id("6001000001", error), devservice::FindMeeting("6001000001")->id);
    EXPECT_EQ(error, "");
    EXPECT_EQ(service->RequestsTo(path).at(0).target, path + "?access_token=t%20k%26n");
    EXPECT_EQ(LogText().find("t k&n"), std::string::npos);

    struct Case {
        const char* name;
        devservice::ScriptedReply reply;
        std::string error;
    } cases[] = {
        {"status", {404, "application/json", "{}", {}, false}, Gbk("查询会议服务失败，返回状态码404")},
        {"html", {200, "text/html", "x", {}, false}, Gbk("转化json数据失败,请检查返回结果是否是json格式数据")},
        {"no resultCode", {200, "application/json", "{}", {}, false}, Gbk("获取resultCode节点失败,query_meeting_id")},
        {"refused", {200, "application/json", R"({"resultCode":0})", {}, false}, Gbk("查询会议信息失败，未知错误")},
        {"no id", {200, "application/json", R"({"resultCode":1,"data":{}})", {}, false}, Gbk("未查询到相关的会议ID")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rescripted for each case. Every failure returns "" with a message of
        // its own.
        service->Script("GET", path, c.reply);
        error.clear();
        EXPECT_EQ(business().query_meeting_id("6001000001", error), "");
        EXPECT_EQ(error, c.error);
    }
    error.clear();
    // An empty meeting number fails with its own message.
    EXPECT_EQ(business().query_meeting_id("", error), "");
    EXPECT_EQ(error, Gbk("查询的房间id为空"));
}

TEST_F(ServerTest, StatusOnlyCallsAndLookupsOfNamesAndCutPoints)
{
    EXPECT_TRUE(business().live_code_pause_meeting("880001", -1));
    EXPECT_TRUE(business().live_code_report_logger("880001", "pushlish stream is failed , error code : 17", false));
    EXPECT_TRUE(business().live_code_start_pushflow("880001"));
    EXPECT_TRUE(business().live_code_stop_pushflow("880001"));
    EXPECT_TRUE(business().live_cutpoint_byget("880001", "begin"));
    // The unsigned uid 4000000000 is printed in full in both the name and the path, not wrapped to
    // a negative int.
    EXPECT_EQ(business().query_agora_user_name("6001000001", 4000000000u), L"嘉宾4000000000");
    Reply("/meeting/nologin/liveCode/stopPushflow/880001", "{}", 500);
    // A 500 reply makes the stop call return false.
    EXPECT_FALSE(business().live_code_stop_pushflow("880001"));
    Reply("/meeting/user/agoraUser/6001000001/7/nologin", "{}", 404);
    EXPECT_EQ(business().query_agora_user_name("6001000001", 7), L"");

    const auto requests = service->Requests();
    // Counting the rescripted stop and the failed name lookup, there are eight requests. Index 3
    // is the first stop.
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[0].target, "/meeting/nologin/liveCode/pauseMeeting/880001/-1");
    // With false, the report is sent as reportType pushflow_fail, and the content is
    // percent-encoded into the query.
    EXPECT_EQ(requests[1].target, "/meeting/nologin/liveCode/reportLogger?liveCode=880001&reportType=pushflow_fail"
                                  "&content=pushlish%20stream%20is%20failed%20%2C%20error%20code%20%3A%2017");
    EXPECT_EQ(requests[2].target, "/meeting/nologin/liveCode/startPushflow/880001");
    EXPECT_EQ(requests[4].target, "/meeting/nologin/liveCode/cutPoint/880001/begin");
    EXPECT_EQ(requests[5].target, "/meeting/user/agoraUser/6001000001/4000000000/nologin");
}

TEST_F(ServerTest, MeetingStateCallsTreatOtherResultCodesTheirOwnWay)
{
    struct Case {
        const char* name;
        // The three calls share one signature, so each case calls its member through a pointer on
        // a fresh client.
        bool (business::*call)(const char*, acl::string&);
        std::string path;
        std::string otherCodeError;
    } cases[] = {
        {"start", &business::live_code_start_meeting, "startMeeting", Gbk("稍后再试")},
        {"hang up", &business::live_code_hang_up_meeting, "hangUpMeeting", ""},
        {"leave", &business::live_code_leave_meeting, "leaveMeeting", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        business client;
        acl::string error;
        EXPECT_TRUE((client.*c.call)("880001", error));
        EXPECT_EQ(error, "");
        // A reply with code 4 makes every call fail. Only the start call returns the server's
        // message as its error.
        Reply("/meeting/nologin/liveCode/" + c.path + "/880001", u8R"({"resultCode":4,"resultMsg":"稍后再试"})");
        EXPECT_FALSE((client.*c.call)("880001", error));
        EXPECT_EQ(error, c.otherCodeError);
    }
    acl::string error;
    // A success and a 500 alike leave the error empty, and the outcome is only logged. An empty
    // code is the one case that writes an error.
    business().live_code_init_status("880001", error);
    EXPECT_EQ(error, "");
    EXPECT_NE(LogText().find(Gbk("直播码重置状态成功")), std::string::npos);
    // A failed reset is only logged; the error text belongs to the missing code and server.
    Reply("/meeting/nologin/liveCode/initStatus/880001", "{}", 500);
    business().live_code_init_status("880001", error);
    EXPECT_EQ(error, "");
    EXPECT_NE(LogText().find(Gbk("直播码重置状态失败")), std::string::npos);
    business().live_code_init_status("", error);
    EXPECT_EQ(error, Gbk("直播码为空"));
}

} // namespace
