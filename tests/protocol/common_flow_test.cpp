/*
 * Tests the reply handling shared by the business calls, through the live-code join call. The
 * cases cover HTTP status, content type, charset, gzip, resultCode parsing and whether the stored
 * SID changes. The tests also check that an empty code, a null code or a code with a line break
 * sends no request, and that a server that never answers fails within a time bound. Other cases
 * cover a Server with no port, which goes to port 80, and path values, which are percent-encoded
 * as single segments. The live code must never appear in the log.
 */
#include "protocol/business.h"

#include "core/helpers.h"
#include "tests/protocol/server_fixture.h"
#include "tools/devservice/silent_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using protocoltest::Gbk;
using protocoltest::ServerTest;

// The path the join call requests for code 880001. RequestsTo filters the recorded requests by it.
const std::string kJoin = "/meeting/nologin/liveCode/joinMeeting/880001";

// Whether a connection to 127.0.0.1:port is refused.
bool NothingListensOnLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only a failed connect whose errno is ECONNREFUSED counts as refused. A successful connect,
    // or any other error such as a timeout, gives false.
    const bool refused =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

TEST_F(ServerTest, CommonFlowOutcomesThroughTheJoinCall)
{
    // Each case scripts one reply and names the call's result, its error text and the SID stored
    // afterwards. "old" means the SID was left alone. The "no data" case succeeds without writing
    // a SID, and the "other code" case fails with an empty error.
    struct Case {
        const char* name;
        devservice::ScriptedReply reply;
        bool result;
        std::string error;
        std::string sid;
    } cases[] = {
        {"server error", {500, "application/json", "{}", {}, false}, false, Gbk("请检查网络状况"), "old"},
        {"html page",
         {200, "text/html", "<html></html>", {}, false},
         false,
         Gbk("通过直播码加入会议信息转化json失败,请检查返回结果是否是json格式数据"),
         "old"},
        {"json with charset",
         {200, "application/json;charset=UTF-8", R"({"resultCode":1,"data":{"sid":"s-1"}})", {}, false},
         true,
         "",
         "s-1"},
        {"no resultCode",
         {200, "application/json", R"({"data":{"sid":"x"}})", {}, false},
         false,
         Gbk("获取resultCode节点失败,live_code_join_meeting"),
         "old"},
        {"text resultCode",
         {200, "application/json", R"({"resultCode":"1"})", {}, false},
         false,
         Gbk("获取resultCode节点失败,live_code_join_meeting"),
         "old"},
        {"refused with message",
         {200, "application/json", u8R"({"resultCode":0,"resultMsg":"会议已锁定"})", {}, false},
         false,
         Gbk("会议已锁定"),
         "old"},
        {"refused without message",
         {200, "application/json", R"({"resultCode":0})", {}, false},
         false,
         Gbk("请检查网络状况"),
         "old"},
        {"other code", {200, "application/json", R"({"resultCode":7,"resultMsg":"x"})", {}, false}, false, "", "old"},
        {"gzip body",
         {200, "application/json;charset=UTF-8", R"({"resultCode":1,"data":{"sid":"s-gz"}})", {}, true},
         true,
         "",
         "s-gz"},
        {"gbk body",
         {200, "application/json;charset=GBK", Gbk(u8R"({"resultCode":0,"resultMsg":"直播码无效"})"), {}, false},
         false,
         Gbk("直播码无效"),
         "old"},
        {"no data", {200, "application/json", R"({"resultCode":1})", {}, false}, true, "", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The SID is reset before every case, so "old" afterwards proves that this case did not
        // write it.
        settings().SetSID(L"old");
        service->Script("GET", kJoin, c.reply);
        acl::string error;
        EXPECT_EQ(business().live_code_join_meeting("880001", error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(os::WideToUtf8(settings().GetSID()), c.sid);
    }
    // Each case makes exactly one call, so there is one request per case. The headers are checked
    // on the first request only.
    const auto requests = service->RequestsTo(kJoin);
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].target, kJoin);
    EXPECT_EQ(requests[0].Header("User-Agent"), "live/1.08.1227/990/winos/" + GetOsName() + "/acl");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), "gzip");
}

TEST_F(ServerTest, MissingCodesAndLineBreaksNeverReachTheService)
{
    acl::string error;
    EXPECT_FALSE(business().live_code_join_meeting("", error));
    EXPECT_EQ(error, Gbk("直播码为空"));
    error.clear();
    EXPECT_FALSE(business().live_code_join_meeting(nullptr, error));
    EXPECT_EQ(error, Gbk("直播码为空"));

    // A live code holding a line break is refused; the call fails like an unreachable server.
    error.clear();
    // The CR LF would split the request line into a forged header if it were sent.
    EXPECT_FALSE(business().live_code_join_meeting("880001\r\nX-Injected: 1", error));
    EXPECT_EQ(error, Gbk("请检查网络状况"));

    // None of the three calls above reached the service.
    EXPECT_TRUE(service->Requests().empty());
    // The refusal is logged, the live code masked: it signs the director in.
    const std::string log = LogText();
    EXPECT_NE(log.find("refused a request to /meeting/nologin/liveCode/joinMeeting/***"), std::string::npos);
    // The code must be absent from the whole log, not just from the refusal record.
    EXPECT_EQ(log.find("880001"), std::string::npos);
}

TEST_F(ServerTest, AServerThatNeverAnswersFailsWithinTheTimeOut)
{
    devservice::SilentListener silent;
    settings().SetServer(L"127.0.0.1:" + std::to_wstring(silent.port()));
    acl::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(business().live_code_join_meeting("880001", error));
    // The steady clock is immune to wall-clock changes. The 4.5 s bound only proves that the call
    // gives up rather than hanging on the silent listener.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    EXPECT_EQ(error, Gbk("请检查网络状况"));
    // The failure is logged, the live code masked.
    const std::string log = LogText();
    EXPECT_NE(log.find("request to /meeting/nologin/liveCode/joinMeeting/*** failed"), std::string::npos);
    EXPECT_EQ(log.find("880001"), std::string::npos);
}

// The production Server is written as a bare host name: its calls go to HTTP's own port.
TEST_F(ServerTest, AServerWithoutAPortIsCalledOnPortEighty)
{
    devservice::Options options;
    options.port = 80;
    devservice::DevService onPortEighty(options);
    settings().SetServer(L"127.0.0.1");
    acl::string error;
    // Start succeeds only when this process may bind port 80. In that case the one request must
    // have arrived there.
    if (onPortEighty.Start()) {
        business().live_code_join_meeting("880001", error);
        EXPECT_EQ(onPortEighty.RequestsTo(kJoin).size(), 1u) << "the call did not reach 127.0.0.1:80";
        return;
    }
    // Port 80 is not ours to listen on (only a privileged user may): the call must at least
    // have tried it, which the transport's reason for the failure names.
    if (!NothingListensOnLoopback(80))
        GTEST_SKIP() << "another program listens on 127.0.0.1:80, and this user may not";
    EXPECT_FALSE(business().live_code_join_meeting("880001", error));
    EXPECT_NE(LogText().find("port 80"), std::string::npos) << LogText();
}

TEST_F(ServerTest, ValuesEnterPathsAsSingleEncodedSegments)
{
    acl::string error;
    // '/' and '?' become %2F and %3F, so the code stays one segment with no query. An empty code
    // leaves an empty segment ("//"). '&' and '=' in the cut point are encoded as well.
    business().live_code_join_meeting("a/b?c", error);
    business().live_code_pause_meeting("", 1);
    business().live_cutpoint_byget("880001", "end&x=1");
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/meeting/nologin/liveCode/joinMeeting/a%2Fb%3Fc");
    EXPECT_TRUE(requests[0].params.empty());
    EXPECT_EQ(requests[1].target, "/meeting/nologin/liveCode/pauseMeeting//1");
    EXPECT_EQ(requests[2].target, "/meeting/nologin/liveCode/cutPoint/880001/end%26x%3D1");
}

} // namespace
