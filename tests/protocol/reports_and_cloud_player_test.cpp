/*
 * Tests the requests of the quality reports, the checks on the Server address and the cloud-player
 * calls, all against the development service. The tests check exact bodies, methods, paths and
 * headers. A line break in a value must stop its request. An invalid Server setting must block all
 * requests and be logged masked. A uid or player id counts only from a reply whose numbers are
 * integers in range. The credential must never reach the log.
 */
#include "protocol/business.h"

#include "core/helpers.h"
#include "platform/os/codepage.h"
#include "tests/protocol/server_fixture.h"

namespace {

using protocoltest::Gbk;
using protocoltest::ServerTest;

// This is the path of the player list. The create and delete calls use it with a "/cn" prefix.
const std::string kPlayers = "/v1/projects/app-1/cloud-player/players";

TEST_F(ServerTest, QualityReportsCarryTheDocumentedBodyAndHeaders)
{
    // The quote in the live code checks JSON escaping. The sid is passed as GBK and must arrive as
    // UTF-8. The four numbers are sent as strings, and the 20 lands in videoSD.
    business().collect_dpi_grade("88\"0001", Gbk(u8"会话").c_str(), 40, 20, 0, 0);
    business().query_meeting_data("880001", "sid 1");
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/meeting/nologin/liveCode/collectDpiGrade");
    EXPECT_EQ(
        requests[0].body,
        u8R"({"liveCode":"88\"0001","sid":"会话","audioGrade":"40","videoHD":"0","videoHDP":"0","videoSD":"20"})");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("User-Agent"), "live/1.08.1227/990/winos/" + GetOsName() + "/acl");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/meeting/nologin/liveCode/queryMeetingData/880001?sid=sid%201");

    business().query_meeting_data("880001", "s\r\nX-Injected: 1");
    // A CR LF in the sid stops the request: the count stays at two.
    EXPECT_EQ(service->Requests().size(), 2u);
}

// The address table of the Server setting: only a host[:port] (net::IsValidServerAddress) is
// a server. Anything else a hand edit may leave is refused whole, with an ERROR record per use
// that shows it masked: read as port 8080 the sign-in would go out, and the reports would ask
// the path "/?/…" or "/x/…" of the server.
TEST_F(ServerTest, AServerThatIsNoHostPortGetsNoRequest)
{
    const std::string port = std::to_string(service->port());
    const struct {
        const char* name;
        std::string server;
        // The shown form is cut after the first '/' or '?' and masked there. Other bad forms are
        // shown whole.
        std::string shown; // as the ERROR records show it
    } cases[] = {
        {"'?'", "127.0.0.1:" + port + "?", "127.0.0.1:" + port + "?***"},
        {"path", "127.0.0.1:" + port + "/x", "127.0.0.1:" + port + "/***"},
        {"query", "127.0.0.1:" + port + "?a=1", "127.0.0.1:" + port + "?***"},
        {"space", "127.0.0.1: " + port, "127.0.0.1: " + port},
        {"empty port", "127.0.0.1:", "127.0.0.1:"},
        {"no number", "127.0.0.1:abc", "127.0.0.1:abc"},
        {"port out of range", "127.0.0.1:99999", "127.0.0.1:99999"},
        {"path before the port", "evil.test/x?:80", "evil.test/***"},
        // A '?' in place of the emoji would read as the query of the first rows.
        {"character GBK lacks", "127.0.0.1:" + port + u8"\U0001F389", "127.0.0.1:" + port + "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings().SetServer(os::Utf8ToWide(c.server));
        // The log length is noted first, so each case reads only the records it wrote itself.
        const std::size_t logged = LogText().size();
        business().collect_dpi_grade("880001", "sid-1", 40, 20, 0, 0);
        business().query_meeting_data("880001", "sid-1");
        acl::string error;
        EXPECT_FALSE(business().live_code_query("880001", error)); // the sign-in
        EXPECT_EQ(error, Gbk("获取服务器地址信息错误,live_code_query"));
        const std::string log = LogText().substr(logged);
        // The report and the other calls each write their own ERROR record for the same bad
        // setting.
        for (const std::string use : {"quality report", "server call"}) {
            const std::string record =
                "ERROR:" + use + " refused: the Server setting \"" + c.shown + "\" is not a host[:port]";
            EXPECT_NE(log.find(record), std::string::npos) << record;
        }
        EXPECT_NE(log.find("ERROR:" + Gbk("获取服务器地址信息错误,live_code_query")), std::string::npos);
    }
    // None of the 27 calls across the nine cases reached the service.
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(ServerTest, SecondUidLookupReturnsDataOrNothing)
{
    // The second look-up is made for a cloud player: the service gives it a uid of its own.
    EXPECT_EQ(business().http_get_agora_user_id(service->HostPort().c_str(), "880001"),
              std::to_string(devservice::DevService::kFirstCloudPlayerUid));
    EXPECT_EQ(service->Requests().at(0).Header("Content-Type"), "application/json");
    EXPECT_EQ(business().http_get_agora_user_id(service->HostPort().c_str(), "unknown"), "");
    Reply("/meeting/nologin/liveCode/getAgoraUserId/880001", "<html/>", 200, "text/html");
    EXPECT_EQ(business().http_get_agora_user_id(service->HostPort().c_str(), "880001"), "");
    // An empty host gives "" just like an unknown code or an HTML reply.
    EXPECT_EQ(business().http_get_agora_user_id("", "880001"), "");
    // The uid is only taken from a reply whose resultCode is an integer in range.
    for (const char* reply : {R"({"resultCode":-1e10,"data":"5"})", R"({"resultCode":2147483648,"data":"5"})",
                              R"({"resultCode":0.5,"data":"5"})"}) {
        SCOPED_TRACE(reply);
        Reply("/meeting/nologin/liveCode/getAgoraUserId/880001", reply);
        EXPECT_EQ(business().http_get_agora_user_id(service->HostPort().c_str(), "880001"), "");
    }
}

TEST_F(ServerTest, CreatedPlayerBodyIsCompactAlphabeticalWithBasicAuthorization)
{
    // The body is compact with keys in alphabetical order. idleTimeout, name and playTs are fixed
    // values, and the GBK channel name arrives as UTF-8.
    EXPECT_TRUE(business().create_cloud_player("app-1", "rtmp://127.0.0.1/live/s", Gbk(u8"频道").c_str(), "", "4321"));
    const auto request = service->RequestsTo("/cn" + kPlayers).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, u8R"({"player":{"channelName":"频道","idleTimeout":300,"name":"test","playTs":0,)"
                            R"("streamUrl":"rtmp://127.0.0.1/live/s","token":"","uid":"4321"}})");
    EXPECT_EQ(request.Header("Authorization"), std::string("Basic ") + protocoltest::kCredential);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");

    // Only a reply that parses counts as received.
    service->Script("POST", "/cn" + kPlayers, {502, "text/html", "<html>bad gateway</html>", {}, false});
    // A 502 HTML page does not parse, so the create call returns false.
    EXPECT_FALSE(business().create_cloud_player("app-1", "rtmp://127.0.0.1/live/s", "c", "", "1"));
}

TEST_F(ServerTest, PlayerListYieldsTheFirstIdOrNothing)
{
    struct Case {
        const char* name;
        devservice::ScriptedReply reply;
        std::string id;
    } cases[] = {
        {"none", {200, "application/json", R"({"totalSize":0,"players":[]})", {}, false}, ""},
        {"two",
         {200, "application/json", R"({"totalSize":2,"players":[{"id":"p-1"},{"id":"p-2"}]})", {}, false},
         "p-1"},
        {"count without list", {200, "application/json", R"({"totalSize":1,"players":[]})", {}, false}, ""},
        {"numeric id", {200, "application/json", R"({"totalSize":1,"players":[{"id":5}]})", {}, false}, ""},
        {"huge count", {200, "application/json", R"({"totalSize":1e300,"players":[{"id":"p"}]})", {}, false}, ""},
        {"fractional count", {200, "application/json", R"({"totalSize":1.5,"players":[{"id":"p"}]})", {}, false}, ""},
        {"count past range",
         {200, "application/json", R"({"totalSize":9223372036854775808,"players":[{"id":"p"}]})", {}, false},
         ""},
        {"error page", {502, "text/html", "<html>bad gateway</html>", {}, false}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->Script("GET", kPlayers, c.reply);
        EXPECT_EQ(business().query_cloud_player("app-1"), c.id);
    }
    const auto request = service->RequestsTo(kPlayers).at(0);
    EXPECT_EQ(request.Header("Authorization"), std::string("Basic ") + protocoltest::kCredential);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
}

TEST_F(ServerTest, PlayersAreCreatedListedAndDeletedOnTheService)
{
    ASSERT_TRUE(business().create_cloud_player("app-1", "rtmp://127.0.0.1/live/s", "6001", "", "4321"));
    const std::string id = business().query_cloud_player("app-1");
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(business().delete_cloud_player("app-1", id.c_str()));
    // The player is already gone, so the second delete meets a 404 and returns false.
    EXPECT_FALSE(business().delete_cloud_player("app-1", id.c_str())); // 404 now
    EXPECT_EQ(business().query_cloud_player("app-1"), "");
    // The CR LF id is refused before any request, which is why only two deletes reach the player's
    // path below.
    EXPECT_FALSE(business().delete_cloud_player("app-1", "p\r\nX: 1"));

    const auto deletes = service->RequestsTo("/cn" + kPlayers + "/" + id);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].method, "DELETE");
    // A DELETE carries no body, so it sends no Content-Type.
    EXPECT_FALSE(deletes[0].HasHeader("Content-Type"));

    // deploy.ini points the player calls at the service with a wrong credential. The 401 makes the
    // delete fail, and the real credential must not appear in the log.
    tvtest::WriteFile(dir.file("deploy.ini"), "[CloudPlayer]\nHost=" + service->HostPort() + "\nCredential=wrong\n");
    EXPECT_FALSE(business().delete_cloud_player("app-1", "player-1")); // refused: 401
    const std::string log = LogText();
    EXPECT_EQ(log.find(protocoltest::kCredential), std::string::npos);
}

} // namespace
