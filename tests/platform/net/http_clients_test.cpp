/*
 * Exercises two small HTTP clients against a local DevService. HttpBaseAPI is configured by
 * setters and driven by get and post, which return success. http::Request is built from a URL; its
 * send takes a method, body and header lines and returns a response, or throws http::RequestError.
 * The service's recorded requests show which headers and bodies arrived.
 */
#include "platform/net/http_base_api.h"
#include "platform/net/http_client.h"

#include "tools/devservice/dev_service.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpBaseAPI, ThePortOfTheUrlWinsOverSetPort)
{
    devservice::DevService service;
    ASSERT_TRUE(service.Start());
    service.Script("POST", "/report", {200, "application/json", "{}", {}, false});
    service.Script("GET", "/failing", {500, "application/json", "{}", {}, false});

    HttpBaseAPI api;
    // Port 1 is set while the URL carries the service's port; the post below succeeding proves the
    // URL's port is used.
    EXPECT_TRUE(api.set_port(1)); // nothing listens there; the URL's port must be used
    EXPECT_TRUE(api.set_timeout(2));
    EXPECT_TRUE(api.set_user_agent("agent/1"));
    EXPECT_TRUE(api.add_header("Content-Type", "application/json"));
    // A header value holding a line break is refused instead of stored.
    EXPECT_FALSE(api.add_header("X-Bad", "a\r\nb"));
    EXPECT_TRUE(api.post("http://" + service.HostPort() + "/report", R"({"a":"1"})"));
    EXPECT_FALSE(api.get("http://" + service.HostPort() + "/failing"));
    // A 500 reply makes get return false yet leaves the status readable through last_status.
    EXPECT_EQ(api.last_status(), 500);

    // Without a port in the URL the configured one is used.
    HttpBaseAPI byPort;
    byPort.set_port(static_cast<unsigned>(service.port()));
    EXPECT_TRUE(byPort.post("http://127.0.0.1/report", "{}"));
    // Only http is accepted here, so the ftp URL fails without reaching the service; that is why
    // three requests are recorded, not four.
    EXPECT_FALSE(byPort.get("ftp://127.0.0.1/report"));

    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, R"({"a":"1"})");
    EXPECT_EQ(requests[0].Header("User-Agent"), "agent/1");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[2].path, "/report");
}

TEST(HttpClient, AnswersStatusAndBodyAndRaisesEveryFailure)
{
    devservice::DevService service;
    ASSERT_TRUE(service.Start());
    service.Script("DELETE", "/players/1", {404, "application/json", R"({"message":"gone"})", {}, false});
    const http::Request request("http://" + service.HostPort() + "/players/1");
    const http::Response response = request.send("DELETE", "", {"Authorization: Basic abc"});
    // A 404 is not raised: the status and body come back in the response.
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), R"({"message":"gone"})");
    EXPECT_EQ(service.Requests().at(0).Header("Authorization"), "Basic abc");

    // Construction throws for https and for text that is no URL; send throws for a header with a
    // line break, and again once the service is stopped.
    EXPECT_THROW(http::Request("https://127.0.0.1/"), http::RequestError);
    EXPECT_THROW(http::Request("not a url"), http::RequestError);
    EXPECT_THROW(request.send("GET", "", {"X-Bad: a\r\nb"}), http::RequestError);
    service.Stop();
    EXPECT_THROW(request.send("GET", "", {}), http::RequestError);
}

} // namespace
