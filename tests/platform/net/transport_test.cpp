/*
 * Drives net::Perform, the transport beneath the clients, against a DevService that replays
 * scripted replies and records requests, and a SilentListener that accepts connections but never
 * answers. Each test fills a net::HttpRequest with a URL, method, header lines, body, size cap,
 * time-outs and an optional cancel flag, then checks the net::HttpResponse. In the failures tested
 * the status is -1 and the error text is set; otherwise status, headers and body come back, and
 * Utf8Body converts the body by the reply's charset. Input that cannot be sent is expected to fail
 * before any connection, which the service's empty request log confirms.
 */
#include "platform/net/transport.h"

#include "platform/os/codepage.h"
#include "tests/fixtures/big_replies.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/silent_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using devservice::DevService;
using devservice::ScriptedReply;

// The target is appended to the URL by plain concatenation, so tests can pass targets holding line
// breaks.
net::HttpRequest Get(const DevService& service, const std::string& target)
{
    net::HttpRequest request;
    request.url = "http://" + service.HostPort() + target;
    return request;
}

TEST(Transport, RepliesOfEveryKindArriveAsStatusAndUtf8Body)
{
    DevService service;
    ASSERT_TRUE(service.Start());
    const std::string text = u8"{\"msg\":\"直播码为空\"}";
    struct Case {
        const char* name;
        ScriptedReply reply;
        int status;
        std::string utf8Body;
    } cases[] = {
        {"json", {200, "application/json", text, {}, false}, 200, text},
        {"not found", {404, "text/html", "<h1>missing</h1>", {}, false}, 404, "<h1>missing</h1>"},
        {"server error", {500, "application/json", "{}", {}, false}, 500, "{}"},
        {"gzip", {200, "application/json;charset=UTF-8", text, {}, true}, 200, text},
        {"gbk", {200, "application/json; charset=GBK", Utf8ToGbk(text), {}, false}, 200, text},
        {"quoted charset", {200, "text/plain; charset=\"gb2312\"", Utf8ToGbk(text), {}, false}, 200, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case scripts the same path, and the expectations rely on the new reply replacing
        // the previous one.
        service.Script("GET", "/reply", c.reply);
        const net::HttpResponse response = net::Perform(Get(service, "/reply"));
        EXPECT_EQ(response.status, c.status);
        // The GBK and quoted gb2312 bodies must come out as the same UTF-8 text, and the gzip case
        // must arrive inflated.
        EXPECT_EQ(response.Utf8Body(), c.utf8Body);
        // Header lookup ignores case: the lower-case name finds the reply's Content-Type.
        EXPECT_EQ(response.Header("content-type"), c.reply.contentType);
    }
    // The transport asks for gzip on its requests, which lets the compressed replies be sent
    // compressed.
    EXPECT_EQ(service.Requests().back().Header("Accept-Encoding"), "gzip");
}

TEST(Transport, BodiesAboveTheCapAreRefusedWithoutBeingHeld)
{
    DevService service;
    ASSERT_TRUE(service.Start());
    // The cap is 1 MiB, that is 1048576 bytes, the number quoted in the expected error.
    const std::size_t cap = 1 << 20;
    const std::size_t inflated = std::size_t(256) << 20;
    // The compressed zeros stay under the cap on the wire, as the assertion requires, so only the
    // inflated size can trip the cap.
    const std::string bomb = tvtest::GzipOfZeros(inflated);
    ASSERT_LT(bomb.size(), cap); // small on the wire, far above the cap once inflated
    // Exactly cap bytes pass and cap + 1 fail. The compressed row passes at the cap too. The last
    // row sets Content-Encoding by hand with the last reply field false, so the prepared gzip
    // bytes are sent as they are.
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool refused;
    } cases[] = {
        {"at the cap", {200, "text/plain", std::string(cap, 'a'), {}, false}, false},
        {"one byte over", {200, "text/plain", std::string(cap + 1, 'a'), {}, false}, true},
        {"gzip at the cap", {200, "text/plain", std::string(cap, 'a'), {}, true}, false},
        {"gzip inflating past the cap",
         {200, "application/octet-stream", bomb, {{"Content-Encoding", "gzip"}}, false},
         true},
    };
    // The peak resident size before the loop; the final check allows under 64 MiB of growth, well
    // below the 256 MiB a held inflated body would add.
    const long peakBefore = tvtest::PeakResidentKb();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.Script("GET", "/big", c.reply);
        net::HttpRequest request = Get(service, "/big");
        request.maxBodyBytes = cap;
        // A generous total time-out keeps a slow transfer from being reported as a time-out
        // instead of the size refusal.
        request.totalTimeoutMs = 60000;
        const net::HttpResponse response = net::Perform(request);
        EXPECT_EQ(response.status, c.refused ? -1 : 200);
        // A refused body comes back empty, not cut down to the cap.
        EXPECT_EQ(response.body.size(), c.refused ? 0u : cap);
        EXPECT_EQ(response.error, c.refused ? "reply body larger than 1048576 bytes" : "");
    }
    // Holding the inflated body would have raised the peak by 256 MiB.
    EXPECT_LT(tvtest::PeakResidentKb() - peakBefore, 64 * 1024);
}

TEST(Transport, AHostThatNeverAnswersEndsWithinTheTimeOut)
{
    devservice::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    net::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    // The listener accepts, so the wait that must end is for the reply: 1 s of silence ends it, 2
    // s bounds the whole exchange, and 3.5 s leaves room for scheduling.
    request.connectTimeoutMs = 1000;
    request.ioTimeoutMs = 1000;
    request.totalTimeoutMs = 2000;
    const auto start = std::chrono::steady_clock::now();
    const net::HttpResponse response = net::Perform(request);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.status, -1);
    EXPECT_FALSE(response.error.empty());
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
}

// Cancelled before the call, nothing is sent; cancelled while the host stays silent, the
// exchange ends long before its time-outs would end it.
TEST(Transport, ACancelledExchangeEndsAlthoughTheHostNeverAnswers)
{
    devservice::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    // The flag starts raised, so the first Perform must return "cancelled" without connecting, as
    // a connection count of 0 shows.
    std::atomic<bool> cancel{true};
    net::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    request.ioTimeoutMs = 60000;
    request.totalTimeoutMs = 60000;
    request.cancel = &cancel;
    EXPECT_EQ(net::Perform(request).error, "cancelled");
    EXPECT_EQ(silent.Connections(), 0);

    cancel = false;
    // The canceller waits up to about 5 s for the transport's connection to appear, then raises
    // the flag; the exchange must end with "cancelled" although both time-outs are 60 s.
    std::thread canceller([&] {
        for (int i = 0; i < 5000 && silent.Connections() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel = true;
    });
    const net::HttpResponse response = net::Perform(request);
    canceller.join();
    EXPECT_EQ(response.status, -1);
    EXPECT_EQ(response.error, "cancelled");
    // Exactly one connection: the call cancelled beforehand opened none.
    EXPECT_EQ(silent.Connections(), 1);

    // A flag that stays down changes nothing of the exchange.
    DevService service;
    ASSERT_TRUE(service.Start());
    cancel = false;
    // This reply is compressed and carries status 201, so a lowered flag must leave status,
    // inflation and headers as they would be without it.
    service.Script("GET", "/reply", {201, "application/json", "{\"ok\":1}", {}, true});
    net::HttpRequest answered = Get(service, "/reply");
    answered.cancel = &cancel;
    const net::HttpResponse reply = net::Perform(answered);
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.Utf8Body(), "{\"ok\":1}");
    EXPECT_EQ(reply.Header("Content-Type"), "application/json");
}

TEST(Transport, ValuesHoldingLineBreaksAreRefusedBeforeSending)
{
    DevService service;
    ASSERT_TRUE(service.Start());
    net::HttpRequest inUrl = Get(service, "/a\r\nX-Injected: 1");
    net::HttpRequest inHeader = Get(service, "/a");
    inHeader.headerLines = {"X-Value: a\r\nX-Injected: 1"};
    net::HttpRequest inMethod = Get(service, "/a");
    // A method holding a line break is refused like the URL and header cases.
    inMethod.method = "GET / HTTP/1.1\r\n";
    for (const auto* request : {&inUrl, &inHeader, &inMethod}) {
        const net::HttpResponse response = net::Perform(*request);
        EXPECT_EQ(response.status, -1);
        EXPECT_FALSE(response.error.empty());
    }
    EXPECT_TRUE(service.Requests().empty());
}

TEST(Transport, ProxyVariablesOfTheEnvironmentAreIgnored)
{
    DevService service;
    ASSERT_TRUE(service.Start());
    devservice::SilentListener proxy;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Both spellings point at a listener that never answers; a 200 from the service shows the
    // transport connected directly. The variables are removed before the checks, so a failing
    // expectation cannot leave them set for later tests.
    setenv("http_proxy", proxyUrl.c_str(), 1);
    setenv("HTTP_PROXY", proxyUrl.c_str(), 1);
    const net::HttpResponse response = net::Perform(Get(service, "/meeting/nologin/liveCode/queryInfo/880001"));
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(service.Requests().size(), 1u);
}

TEST(Transport, MethodsAndBodiesReachTheServer)
{
    DevService service;
    ASSERT_TRUE(service.Start());
    net::HttpRequest post = Get(service, "/echo");
    post.method = "POST";
    post.body = R"({"a":1})";
    post.headerLines = {"Content-Type: application/json", "X-Extra: yes"};
    net::HttpRequest remove = Get(service, "/echo");
    remove.method = "DELETE";
    // "/echo" is not scripted, so the service answers 404; only the recorded methods, bodies and
    // headers matter here.
    EXPECT_EQ(net::Perform(post).status, 404);
    EXPECT_EQ(net::Perform(remove).status, 404);
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[0].Header("X-Extra"), "yes");
    // The body is sent without an Expect header.
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
    EXPECT_EQ(requests[1].method, "DELETE");
}

} // namespace
