/*
 * Checks the acl wrapper layer: acl::json parsing, lookup and serialisation, and acl::http_request
 * building a request from header settings and reading the reply body in a chosen charset. Each
 * HTTP test starts its own DevService, scripts a reply for a method and path, then reads back the
 * recorded requests to see what reached the server. The JSON tests require three things: numbers
 * keep their literal text, null reads as empty text, and lookups return the first match in
 * document order.
 */
#include "platform/net/acl.h"

#include "platform/os/codepage.h"
#include "tools/devservice/dev_service.h"

#include <gtest/gtest.h>

namespace {

TEST(AclJson, FindsFirstElementsInDocumentOrderAndKeepsLiterals)
{
    acl::json tree(
        R"({"resultCode":1,"data":{"id":"m-1","list":[{"id":"inner"}],"price":1.50,"big":18446744073709551615,
        "neg":-7,"flag":true,"none":null},"id":"last"})");
    ASSERT_TRUE(tree.valid());
    ASSERT_NE(tree.first_element("id"), nullptr);
    // first_element searches nested objects too, but "data" holds "m-1" before the entry inside
    // "list" and before the trailing top-level "id", so document order yields "m-1".
    EXPECT_STREQ(tree.first_element("id")->get_text(), "m-1");
    EXPECT_EQ(tree.first_element("missing"), nullptr);

    struct Case {
        const char* path;
        const char* text;
        const long long* int64;
    };
    // Only integers within the signed 64-bit range give a non-null get_int64; "1.50", the value
    // above that range and true all give null, so those rows carry nullptr.
    const long long one = 1, minusSeven = -7;
    const Case cases[] = {
        {"resultCode", "1", &one},       {"data/price", "1.50", nullptr}, {"data/big", "18446744073709551615", nullptr},
        {"data/neg", "-7", &minusSeven}, {"data/flag", "true", nullptr},  {"data/none", "", nullptr},
        {"data/id", "m-1", nullptr},
    };
    for (const auto& c : cases) {
        const acl::json_node* node = tree.first_element_by_path(c.path);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_STREQ(node->get_text(), c.text) << c.path;
        if (c.int64) {
            ASSERT_NE(node->get_int64(), nullptr) << c.path;
            EXPECT_EQ(*node->get_int64(), *c.int64) << c.path;
        } else {
            EXPECT_EQ(node->get_int64(), nullptr) << c.path;
        }
    }
    // A path starts at the top level: "list/id" is no top-level member.
    EXPECT_EQ(tree.first_element_by_path("list/id"), nullptr);
    // A path segment does not step into an array element, so even the full path to the object
    // inside "list" finds nothing.
    EXPECT_EQ(tree.first_element_by_path("data/list/id"), nullptr);
}

TEST(AclJson, SerialisesInDocumentOrderWithLiteralsAndRefusesNonJson)
{
    const std::string text = R"({"z":1,"a":[1.0,"x\"y",null,false],"m":{"k":"直播"}})";
    acl::json tree(text);
    // The round trip is byte for byte: member order, the literal "1.0", the escaped quote and the
    // non-ASCII text all come back unchanged.
    EXPECT_EQ(tree.to_string(), text);

    acl::json broken;
    for (const char* bad : {"", "<html>", "{\"a\":1", "{\"a\":1} trailing"}) {
        // Empty input, markup, an unclosed object and text after a complete object are each
        // refused, and each refusal leaves the tree invalid with empty output.
        EXPECT_FALSE(broken.update(bad)) << bad;
        EXPECT_FALSE(broken.valid());
        EXPECT_EQ(broken.to_string(), "");
    }

    // Nesting is bounded, so a hostile reply is refused instead of exhausting the stack.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(broken.update(nested(512)));
    EXPECT_EQ(broken.to_string(), nested(512));
    // 512 levels of nesting is the limit; one more is refused.
    EXPECT_FALSE(broken.update(nested(513)));
    EXPECT_FALSE(broken.update(nested(200000)));
    EXPECT_FALSE(broken.valid());
}

TEST(AclHttpRequest, SendsPathParamsAndEntriesAndReadsTheReply)
{
    devservice::DevService service;
    ASSERT_TRUE(service.Start());
    // The body is sent in GBK and labelled so; get_body with "UTF-8" must convert it before
    // parsing for the text to compare equal.
    service.Script("GET", "/p/x", {200, "application/json; charset=GBK", Utf8ToGbk(u8R"({"msg":"成功"})"), {}, false});
    acl::http_request request(service.HostPort(), 2, 2, true);
    request.request_header().set_url("/p/x?sid=a%20b&flag");
    request.request_header().add_param("content", "a b,c");
    // The same entry is added twice with the last argument true; the recorded header keeps only
    // the second value.
    request.request_header().add_entry("User-Agent", "first", true);
    request.request_header().add_entry("User-Agent", "second", true);
    request.request_header().set_content_type("application/json");
    ASSERT_TRUE(request.request(nullptr, 0));
    EXPECT_EQ(request.http_status(), 200);
    acl::json reply;
    ASSERT_TRUE(request.get_body(reply, "UTF-8"));
    EXPECT_STREQ(reply.first_element("msg")->get_text(), u8"成功");

    const auto recorded = service.Requests().at(0);
    EXPECT_EQ(recorded.method, "GET");
    // The query already on the URL is kept as given, the bare "flag" gains "=", and add_param's
    // value is appended after '&' with space encoded as %20 and comma as %2C.
    EXPECT_EQ(recorded.target, "/p/x?sid=a%20b&flag=&content=a%20b%2Cc");
    EXPECT_EQ(recorded.Header("User-Agent"), "second");
    EXPECT_EQ(recorded.Header("Content-Type"), "application/json");
}

TEST(AclHttpRequest, RefusesBadAddressesAndLineBreaksWithoutSending)
{
    devservice::DevService service;
    ASSERT_TRUE(service.Start());
    const std::string longHost(60, 'a');
    struct Case {
        std::string addr;
        std::string param;
    } cases[] = {
        {"127.0.0.1:0", "v"},
        {"127.0.0.1:", "v"},
        {"127.0.0.1", "v"},
        {longHost + ":" + std::to_string(service.port()), "v"},
        {"evil.test/x@127.0.0.1:" + std::to_string(service.port()), "v"},
        {service.HostPort(), "a\r\nX-Injected: 1"},
    };
    for (const auto& c : cases) {
        acl::http_request request(c.addr, 2, 2, true);
        request.request_header().set_url("/p");
        request.request_header().add_param("v", c.param);
        // The addresses have no usable port, are too long, or put '/' and '@' before the host; the
        // last case has a valid address but a value with a line break. Every case must fail with
        // status -1, and the empty request log shows none was sent.
        EXPECT_FALSE(request.request(nullptr, 0)) << c.addr;
        EXPECT_EQ(request.http_status(), -1) << c.addr;
    }
    EXPECT_TRUE(service.Requests().empty());
}

} // namespace
