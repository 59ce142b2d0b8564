#include "tools/devservice/dev_service.h"
#include "tools/devservice/sample_data.h"

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/storage/auth.h"
#include "protocol/business.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <set>

namespace {

using devservice::DevService;

// The keys match the storage::Credentials the storage tests sign with, and the cloud-player
// credential is the same string the Basic Authorization header must carry in the cloud-player
// test.
devservice::Options StorageOptions()
{
    devservice::Options options;
    options.accessKey = "ak-test";
    options.secretKey = "sk-test";
    options.cloudPlayerCredential = "dXNlcjpwYXNz";
    return options;
}

// Seconds on the system clock, the unit put-policy deadlines use. Now() + 60 gives a live token
// and Now() - 60 an expired one.
std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The file part's content, "zip bytes", is what Object() and GET /public/<key> return later. Its
// file name a.zip plays no part in where the object is stored: only the key field decides that.
httplib::Result Upload(httplib::Client& client, const std::string& token, const std::string& key)
{
    httplib::MultipartFormDataItems items = {
        {"token", token, "", ""}, {"key", key, "", ""}, {"file", "zip bytes", "a.zip", "application/octet-stream"}};
    return client.Post("/", items);
}

TEST(DevService, RecordsRequestsAndScriptedRepliesWinOverRoutes)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    devservice::Options options;
    // The callback can run on the service's own threads while this thread reads the vector, so
    // each push holds the mutex.
    options.requestLog = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(line);
    };
    DevService service(options);
    ASSERT_TRUE(service.Start());
    // The service has no port until Start has run, so port() is read only after it.
    ASSERT_GT(service.port(), 0);
    httplib::Client client("127.0.0.1", service.port());
    // One connection: its requests are answered, and logged, one after the other. On connections
    // of their own the line of one answer may come after the next request's.
    client.set_keep_alive(true);

    auto sample = client.Get("/meeting/nologin/liveCode/queryInfo/880001");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->status, 200);
    // The sample data answers this code with resultCode 1 and the meeting number that
    // FindMeetingByCode gives for "880001".
    const auto reply = nlohmann::json::parse(sample->body);
    EXPECT_EQ(reply["resultCode"], 1);
    EXPECT_EQ(reply["data"]["meetingNumber"], devservice::FindMeetingByCode("880001")->meetingNumber);

    // The scripted reply is keyed by method and path only. The request below adds "?x=a%20b" and
    // still gets the 503, so the query plays no part in matching.
    service.Script("GET", "/meeting/nologin/liveCode/queryInfo/880001",
                   {503, "text/html", "<html>busy</html>", {}, false});
    auto scripted = client.Get("/meeting/nologin/liveCode/queryInfo/880001?x=a%20b", {{"X-Probe", "1"}});
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->status, 503);
    EXPECT_EQ(scripted->body, "<html>busy</html>");

    auto unknown = client.Get("/no/such/path");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // Object keys carry the live code: "livepng/<date>/<code>_<tick>.png", also Base64-encoded.
    ASSERT_TRUE(client.Get("/public/livepng/20261213/880001_42.png"));
    // This request carries no management Authorization header, so the route refuses it with the
    // 401 seen in the log below.
    ASSERT_TRUE(client.Post("/deleteAfterDays/Y3Jhc2gtbG9nczpsaXZlcG5nLzg4MDAwMV80Mi5wbmc=/30"));

    const auto requests = service.Requests();
    // Five requests in order: the sample, the scripted one, the unknown path, the public object
    // and the expiry. target keeps the raw query, Param gives the decoded value, and Header finds
    // "X-Probe" when asked for "x-probe".
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].target, "/meeting/nologin/liveCode/queryInfo/880001?x=a%20b");
    EXPECT_EQ(requests[1].Param("x"), "a b");
    EXPECT_EQ(requests[1].Header("x-probe"), "1");
    EXPECT_EQ(requests[2].path, "/no/such/path");

    // Each log line is method, masked path and status. The whole public path and the whole expiry
    // path become "***" because the live code sits inside the key, even in its encoded form.
    service.Stop(); // every answer, and so every log line, is done
    // The live code never shows, as in the application's own log.
    EXPECT_EQ(log, (std::vector<std::string>{"GET /meeting/nologin/liveCode/queryInfo/*** 200",
                                             "GET /meeting/nologin/liveCode/queryInfo/*** 503", "GET /no/such/path 404",
                                             "GET /public/*** 404", "POST /deleteAfterDays/*** 401"}));
}

// The push-address call names the RTMP server the stand-in was given, and port 0, on which
// nothing can listen, when it has none: never the default RTMP port, where another program may be.
TEST(DevService, PushAddressesNameTheGivenRtmpServerOrNone)
{
    // One service per case, because rtmpPort is fixed when the service is built.
    struct Case {
        int rtmpPort;
        const char* code;
        std::vector<std::string> addresses; // publish, play, hls, preview publish, preview play
    };
    const std::vector<Case> cases = {
        {0,
         "880001",
         {"rtmp://127.0.0.1:0/live/880001?sign=devsign-880001", "rtmp://127.0.0.1:0/live/880001",
          "http://127.0.0.1:0/live/880001.m3u8", "rtmp://127.0.0.1:0/preview/880001?sign=devsign-880001",
          "rtmp://127.0.0.1:0/preview/880001"}},
        {41935,
         "880002",
         {"rtmp://127.0.0.1:41935/live/880002?sign=devsign-880002", "rtmp://127.0.0.1:41935/live/880002",
          "http://127.0.0.1:0/live/880002.m3u8", "rtmp://127.0.0.1:41935/preview/880002?sign=devsign-880002",
          "rtmp://127.0.0.1:41935/preview/880002"}},
    };
    // hlsPlayUrl stays on port 0 in both cases, so it does not follow rtmpPort. Only the four RTMP
    // addresses do, and the publish ones carry "sign=devsign-<code>".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtmpPort);
        devservice::Options options;
        options.rtmpPort = c.rtmpPort;
        DevService service(options);
        ASSERT_TRUE(service.Start());
        httplib::Client client("127.0.0.1", service.port());
        auto reply = client.Get(std::string("/meeting/nologin/liveCode/getPushflowInfo/") + c.code + "/none");
        ASSERT_TRUE(reply);
        const auto data = nlohmann::json::parse(reply->body)["data"];
        std::vector<std::string> addresses;
        for (const char* key : {"rtmpPublishUrl", "rtmpPlayUrl", "hlsPlayUrl", "testRtmpPublishUrl", "testRtmpPlayUrl"})
            addresses.push_back(data.value(key, "(missing)"));
        EXPECT_EQ(addresses, c.addresses);
    }
}

TEST(DevService, UploadTokenIsCheckedAgainstKeysBucketAndDeadline)
{
    DevService service(StorageOptions());
    ASSERT_TRUE(service.Start());
    httplib::Client client("127.0.0.1", service.port());
    const storage::Credentials good{"ak-test", "sk-test"};
    const storage::Credentials wrongSecret{"ak-test", "other"};
    // The scope is either the bare bucket or "bucket:key". An upload passes only if the token is
    // signed with the right secret, the bucket is crash-logs, any key in the scope equals the
    // uploaded key "k/a.zip", and the deadline is still ahead.
    struct Case {
        const char* name;
        storage::Credentials credentials;
        std::string scope;
        std::int64_t deadline;
        int status;
    } cases[] = {
        {"valid", good, "crash-logs:k/a.zip", Now() + 60, 200},
        {"bucket-wide scope", good, "crash-logs", Now() + 60, 200},
        {"wrong secret", wrongSecret, "crash-logs:k/a.zip", Now() + 60, 401},
        {"other key in scope", good, "crash-logs:k/b.zip", Now() + 60, 401},
        {"other bucket", good, "photos:k/a.zip", Now() + 60, 401},
        {"expired", good, "crash-logs:k/a.zip", Now() - 60, 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto token = storage::UploadToken(c.credentials, storage::PutPolicyJson(c.scope, c.deadline));
        auto result = Upload(client, token, "k/a.zip");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
    }
    // Only the accepted uploads are stored. k/b.zip was never uploaded, so its public URL gives
    // 404.
    ASSERT_TRUE(service.Object("k/a.zip"));
    EXPECT_EQ(service.Object("k/a.zip")->content, "zip bytes");
    EXPECT_EQ(client.Get("/public/k/a.zip")->body, "zip bytes");
    EXPECT_EQ(client.Get("/public/k/b.zip")->status, 404);
}

TEST(DevService, ExpiryRequestNeedsTheManagementSignatureAndAnExistingObject)
{
    DevService service(StorageOptions());
    ASSERT_TRUE(service.Start());
    httplib::Client client("127.0.0.1", service.port());
    const storage::Credentials keys{"ak-test", "sk-test"};
    // An object must exist first: the test expects expiry of a key with no stored object to give
    // 612.
    ASSERT_EQ(Upload(client, storage::UploadToken(keys, storage::PutPolicyJson("crash-logs", Now() + 60)), "x")->status,
              200);

    // Builds the path from EncodedEntry("crash-logs", key), signs that path with an empty body,
    // and returns only the HTTP status.
    auto expire = [&](const storage::Credentials& credentials, const std::string& key) {
        const std::string path = "/deleteAfterDays/" + storage::EncodedEntry("crash-logs", key) + "/30";
        return client
            .Post(path.c_str(), {{"Authorization", storage::ManagementAuthorization(credentials, path, "")}}, "",
                  "application/x-www-form-urlencoded")
            ->status;
    };
    // A bad signature is refused with 401 before the key is looked up.
    EXPECT_EQ(expire({"ak-test", "wrong"}, "x"), 401);
    EXPECT_EQ(expire(keys, "missing"), 612);
    EXPECT_EQ(expire(keys, "x"), 200);
    // A successful request records the day count on the stored object.
    EXPECT_EQ(service.Object("x")->deleteAfterDays, 30);
}

TEST(DevService, CloudPlayerCallsNeedTheBasicCredential)
{
    DevService service(StorageOptions());
    ASSERT_TRUE(service.Start());
    httplib::Client client("127.0.0.1", service.port());
    const std::string body = R"({"player":{"channelName":"c","streamUrl":"rtmp://127.0.0.1/s","token":"","uid":"7"}})";

    // A Basic credential other than the configured one gives 401 before the body is read.
    EXPECT_EQ(client
                  .Post("/cn/v1/projects/app/cloud-player/players", {{"Authorization", "Basic d3Jvbmc6d3Jvbmc="}}, body,
                        "application/json")
                  ->status,
              401);
    const httplib::Headers auth = {{"Authorization", "Basic dXNlcjpwYXNz"}};
    EXPECT_EQ(client.Post("/cn/v1/projects/app/cloud-player/players", auth, body, "application/json")->status, 200);
    // Players are listed on the path without the "/cn" prefix, while create and delete use it.
    const auto list = nlohmann::json::parse(client.Get("/v1/projects/app/cloud-player/players", auth)->body);
    ASSERT_EQ(list["totalSize"], 1);
    // What the player was created with, for the simulated engine to let it join.
    EXPECT_EQ(list["players"][0]["channelName"], "c");
    EXPECT_EQ(list["players"][0]["uid"], "7");
    EXPECT_EQ(list["players"][0]["streamUrl"], "rtmp://127.0.0.1/s");
    const std::string id = list["players"][0]["id"];
    EXPECT_EQ(client.Delete(("/cn/v1/projects/app/cloud-player/players/" + id).c_str(), auth)->status, 200);
    // A second delete of the same id finds nothing and gives 404.
    EXPECT_EQ(client.Delete(("/cn/v1/projects/app/cloud-player/players/" + id).c_str(), auth)->status, 404);

    // After a delete, new players still get ids of their own: deleting one leaves the other.
    for (int i = 0; i < 3; ++i)
        client.Post("/cn/v1/projects/app/cloud-player/players", auth, body, "application/json");
    const auto three = nlohmann::json::parse(client.Get("/v1/projects/app/cloud-player/players", auth)->body);
    ASSERT_EQ(three["totalSize"], 3);
    // Three players are created, the first is deleted and one more is created. Three must remain
    // with three distinct ids, so the new id repeats no survivor's.
    const std::string first = three["players"][0]["id"];
    EXPECT_EQ(client.Delete(("/cn/v1/projects/app/cloud-player/players/" + first).c_str(), auth)->status, 200);
    client.Post("/cn/v1/projects/app/cloud-player/players", auth, body, "application/json");
    const auto after = nlohmann::json::parse(client.Get("/v1/projects/app/cloud-player/players", auth)->body);
    ASSERT_EQ(after["totalSize"], 3);
    std::set<std::string> ids;
    for (const auto& player : after["players"])
        ids.insert(player["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 3u);
}

// The sign-in's look-up (the application's User-Agent) gets the director's uid; the second
// look-up, made for a cloud player, gets a new uid every time.
TEST(DevService, CloudPlayerUidLookupsGetUidsOfTheirOwn)
{
    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd(dir.path());
    DevService service;
    ASSERT_TRUE(service.Start());
    CSetting& settings = CSetting::GetInstance();
    settings.SetServer(os::Utf8ToWide(service.HostPort()));

    business server;
    const std::string host = service.HostPort();
    const std::string first = server.http_get_agora_user_id(host.c_str(), "880001");
    EXPECT_EQ(server.live_code_get_agora_user_id("880001"), "");
    const std::string second = server.http_get_agora_user_id(host.c_str(), "880002");
    // The settings end up holding the sample meeting's uid for 880001. The strings returned by the
    // look-ups differ from each other and from every sample meeting's uid.
    EXPECT_EQ(settings.GetAgoraUserID(), std::stoi(devservice::FindMeetingByCode("880001")->agoraUserId));
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const auto& meeting : devservice::SampleMeetings()) {
        EXPECT_NE(first, meeting.agoraUserId);
        EXPECT_NE(second, meeting.agoraUserId);
    }
    EXPECT_EQ(server.http_get_agora_user_id(host.c_str(), "990000"), ""); // unknown code: data is null
}

} // namespace
