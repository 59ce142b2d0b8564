/*
 * Checks the text helpers used by the transport and by logging: percent encoding and decoding,
 * splitting of URLs, host:port text and server addresses, masking of push addresses, paths and log
 * text, Content-Type parsing and conversion to UTF-8. The tests are table driven: each row pairs
 * an input with the one result the helper must give, and every failure message names the input.
 * One test switches LC_CTYPE to a Latin-1 locale built for the run, to show that encoding and host
 * checks do not follow the process locale.
 */
#include "platform/net/charset.h"
#include "platform/net/url.h"

#include "tests/fixtures/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(PercentEncode, KeepsUnreservedAndEncodesEverythingElse)
{
    // Only ASCII letters, digits and "-._~" pass unchanged; every other byte becomes '%' and two
    // upper-case hex digits, so "/" becomes %2F and a space %20.
    const std::pair<std::string, std::string> cases[] = {
        {"880001", "880001"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a/b?c", "a%2Fb%3Fc"},
        {"a b,c&d=e#f%", "a%20b%2Cc%26d%3De%23f%25"},
        {"\r\n", "%0D%0A"},
        {"\xD6\xB1", "%D6%B1"},
        {"", ""},
    };
    // Each pair is checked both ways, so decoding an encoding must return the raw bytes, control
    // characters and bytes above 0x7F included.
    for (const auto& [raw, encoded] : cases) {
        EXPECT_EQ(net::PercentEncode(raw), encoded) << raw;
        EXPECT_EQ(net::PercentDecode(encoded), raw) << encoded;
    }
    // Malformed escapes, either non-hex digits or a '%' with too few digits, are copied through
    // unchanged instead of failing the decode.
    EXPECT_EQ(net::PercentDecode("%zz%4"), "%zz%4");
}

// The application runs in the user's locale; in a Latin-1 one 0xD6 is a letter to <cctype>,
// yet it must still be encoded and never pass as part of a host name.
TEST(PercentEncode, IsTheSameInAnEightBitLocale)
{
    tvtest::TempDir dir;
    // localedef writes a Latin-1 locale into the temporary folder, and LOCPATH lets setlocale find
    // it under the name "latin1"; if it cannot be built, the test is skipped, not failed.
    const std::string build = "localedef -i C -f ISO-8859-1 '" + dir.file("latin1") + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        GTEST_SKIP() << "no Latin-1 locale can be built on this system";
    setenv("LOCPATH", dir.path().c_str(), 1);
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    const bool switched = std::setlocale(LC_CTYPE, "latin1") != nullptr;
    // Results are taken while the locale is active; the previous locale and LOCPATH are restored
    // before any ASSERT can return early and leave them changed.
    const std::string encoded = net::PercentEncode("\xD6\xB1-1");
    const bool hostAccepted = net::IsValidHostName("h\xD6st");
    std::setlocale(LC_CTYPE, previous.c_str());
    unsetenv("LOCPATH");
    ASSERT_TRUE(switched);
    EXPECT_EQ(encoded, "%D6%B1-1");
    EXPECT_FALSE(hostAccepted);
}

TEST(ParseHttpUrl, SplitsGoodUrlsAndRefusesTheRest)
{
    // The rows match the scheme without regard to case and accept only http and https. A missing
    // port reads as 0, an empty path becomes "/" with any query kept after it, and a fragment is
    // dropped. User information, a port of 0, above 65535 or empty, an empty host, a line break
    // and a missing scheme are refused.
    struct Case {
        std::string url;
        bool ok;
        std::string host;
        int port;
        std::string target;
    } cases[] = {
        {"http://127.0.0.1:8080/a/b?c=d", true, "127.0.0.1", 8080, "/a/b?c=d"},
        {"HTTP://example.test", true, "example.test", 0, "/"},
        {"http://h?x=1", true, "h", 0, "/?x=1"},
        {"https://h/p#frag", true, "h", 0, "/p"},
        {"ftp://h/", false, "", 0, ""},
        {"http://user@h/", false, "", 0, ""},
        {"http://h:0/", false, "", 0, ""},
        {"http://h:70000/", false, "", 0, ""},
        {"http://h:/", false, "", 0, ""},
        {"http:///path", false, "", 0, ""},
        {"http://h/a\r\nb", false, "", 0, ""},
        {"h/path", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        net::HttpUrl url;
        // After a refusal url is not checked, so those rows leave host, port and target empty.
        EXPECT_EQ(net::ParseHttpUrl(c.url, url), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(url.host, c.host) << c.url;
            EXPECT_EQ(url.port, c.port) << c.url;
            EXPECT_EQ(url.target, c.target) << c.url;
        }
    }
}

// The port text is what follows the first ':', even when empty or not a number: its reader
// decides what it means.
TEST(SplitHostPort, SplitsAtTheFirstColon)
{
    // port is nullopt only when there is no ':'; otherwise it holds everything after the first
    // one, so "h:1:2" gives "1:2" and "h:" gives an empty string.
    const struct {
        std::string address;
        std::string host;
        std::optional<std::string> port;
    } cases[] = {
        {"h", "h", std::nullopt}, {"h:80", "h", "80"},    {"h:", "h", ""},           {":80", "", "80"},
        {"h:1:2", "h", "1:2"},    {"", "", std::nullopt}, {"h: +80x", "h", " +80x"},
    };
    for (const auto& c : cases) {
        const net::HostPort parts = net::SplitHostPort(c.address);
        EXPECT_EQ(parts.host, c.host) << c.address;
        EXPECT_EQ(parts.port, c.port) << c.address;
    }
}

// What the settings may keep as the server and the transport takes: a host and a port number.
TEST(SplitServerAddress, TakesAHostWithAnOptionalPort)
{
    const struct {
        std::string server;
        bool ok;
        std::string host;
        int port;
    } cases[] = {
        {"10.0.0.5:8080", true, "10.0.0.5", 8080},
        {"media-01.example.com", true, "media-01.example.com", 0},
        {"localhost:65535", true, "localhost", 65535},
        {"x.com:00080", true, "x.com", 80},
        {std::string(60, 'a'), true, std::string(60, 'a'), 0}, // "host:80" is 63 characters
        {std::string(58, 'a') + ":8080", true, std::string(58, 'a'), 8080},
        {std::string(61, 'a'), false, "", 0}, // one more than the transport takes
        {std::string(59, 'a') + ":8080", false, "", 0},
        {"", false, "", 0},
        {"bad host", false, "", 0},
        {"http://x.com", false, "", 0},
        {"x.com:0", false, "", 0},
        {"x.com:65536", false, "", 0},
        {"x.com:", false, "", 0},
        {"x.com: 80", false, "", 0},
        {"x.com:+80", false, "", 0},
        {"x.com:80x", false, "", 0},
        {"x.com:000080", false, "", 0},
        {"1.2.3.999", false, "", 0},
        {"x.com:8080/path", false, "", 0},
        {"-x.com", false, "", 0},
        {"a..b", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host = "before";
        int port = -1;
        // Both functions must agree on every row, and a refusal must leave host and port
        // untouched, which the sentinels "before" and -1 detect.
        EXPECT_EQ(net::SplitServerAddress(c.server, host, port), c.ok) << c.server;
        EXPECT_EQ(net::IsValidServerAddress(c.server), c.ok) << c.server;
        EXPECT_EQ(host, c.ok ? c.host : "before") << c.server;
        EXPECT_EQ(port, c.ok ? c.port : -1) << c.server;
    }
}

// Nothing that signs a push in may reach a log: user information, stream key, query.
TEST(MaskPushAddress, HidesUserInformationStreamKeyAndQuery)
{
    // User information up to the '@' becomes "***@". The last path segment, trailing '/' ignored,
    // becomes "***", and the query and fragment are dropped. An address with no path keeps its
    // host. Without a scheme, a single word or user@host is masked whole; a query with no path
    // keeps its '?' followed by "***".
    const std::pair<std::string, std::string> cases[] = {
        {"rtmp://h:1935/app/key?auth=x", "rtmp://h:1935/app/***"},
        {"rtmp://user:secret@h:1935/app/key", "rtmp://***@h:1935/app/***"},
        {"rtmp://user:secret@h:1935", "rtmp://***@h:1935"},
        {"rtmp://user@h/app/key#part", "rtmp://***@h/app/***"},
        {"rtmp://h/app/a@b?next=/x", "rtmp://h/app/***"}, // an '@' in the path is no user information
        {"http://h?token=x", "http://h?***"},
        {"rtmp://h/", "rtmp://h/***"},
        {"rtmp://h/app/key/", "rtmp://h/app/***"}, // a trailing '/' does not make the key a folder
        {"rtmp://h/app/key//?auth=x", "rtmp://h/app/***"},
        {"rtmp://h//", "rtmp://h/***"},
        {"rtmp://h", "rtmp://h"},
        {"127.0.0.1:1935/live/880001?sign=x", "127.0.0.1:1935/live/***"},
        {"user:secret@h/live/880001", "***@h/live/***"},
        {"live/880001", "live/***"},
        {"880001", "***"},
        {"user:secret@h", "***"},
        {"not an address", "***"},
        {"", ""},
    };
    for (const auto& [address, masked] : cases)
        EXPECT_EQ(net::MaskPushAddress(address), masked) << address;
}

TEST(ParseContentType, ReadsSubtypeAndCharset)
{
    // The rows trim spaces around each part, match the "charset" name without regard to case,
    // strip quotes from its value and ignore later parameters; a value without '/' gives empty
    // type and subtype.
    struct Case {
        std::string header, type, subtype, charset;
    } cases[] = {
        {"application/json", "application", "json", ""},
        {"application/json;charset=UTF-8", "application", "json", "UTF-8"},
        {" text/html ; Charset=\"gbk\" ; q=1", "text", "html", "gbk"},
        {"json", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const net::ContentType parsed = net::ParseContentType(c.header);
        EXPECT_EQ(parsed.type, c.type) << c.header;
        EXPECT_EQ(parsed.subtype, c.subtype) << c.header;
        EXPECT_EQ(parsed.charset, c.charset) << c.header;
    }
}

TEST(ConvertToUtf8, ConvertsNamedCharsetsAndKeepsTheRest)
{
    EXPECT_EQ(net::ConvertToUtf8("\xD6\xB1\xB2\xA5", "GBK"), u8"直播");
    EXPECT_EQ(net::ConvertToUtf8(u8"直播", "utf-8"), u8"直播");
    // An unknown charset name returns the input unchanged rather than empty text.
    EXPECT_EQ(net::ConvertToUtf8("abc", "no-such-charset"), "abc");
    // A broken sequence costs one '?', not the text.
    EXPECT_EQ(net::ConvertToUtf8("a\xFF"
                                 "b",
                                 "GBK"),
              "a?b");
    // A multibyte sequence cut off at the end also becomes one '?'.
    EXPECT_EQ(net::ConvertToUtf8("ok\xD6", "gb2312"), "ok?");
    // The explicit length keeps the leading zero byte, which a C string would end at.
    EXPECT_EQ(net::ConvertToUtf8(std::string("\x00\x41\x76\xF4", 4), "UTF-16BE"), u8"A直");
}

// The live code signs the director in: under the live-code folder nothing after the call's
// name reaches a log; every other path stays as it is.
TEST(MaskAddressesIn, MasksEveryWordThatMayBeAnAddress)
{
    // Words are split at spaces, quotes, brackets, angle brackets and line breaks, and each word
    // is masked like a push address. A lone "user@host" becomes "***", a quoted "a/b" loses its
    // last segment, and text with no such word stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"Failed to open rtmp://127.0.0.1/live/880001 Connection refused",
         "Failed to open rtmp://127.0.0.1/live/*** Connection refused"},
        {"VLC is unable to open the MRL 'rtmp://h/app/key/'. Check the log",
         "VLC is unable to open the MRL 'rtmp://h/app/***'. Check the log"},
        {"(rtmp://u:p@h/app/k)\n<http://h/x?token=t>", "(rtmp://***@h/app/***)\n<http://h/***>"},
        {"user@host said \"a/b\"", "*** said \"a/***\""},
        // A password may hold an '@': the user information ends at the last one.
        {"open rtmp://u:p@ss@h/app/k failed", "open rtmp://***@h/app/*** failed"},
        // A '#' ends the host and the path: the fragment is hidden, the key is the segment before it.
        {"at http://h#token=t now", "at http://h#*** now"},
        {"at rtmp://h/app/key#frag/x now", "at rtmp://h/app/*** now"},
        {"no address here: 3 of 4", "no address here: 3 of 4"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(net::MaskAddressesIn(text), masked) << text;
}

TEST(MaskLiveCodePath, HidesWhatFollowsTheCallName)
{
    // Only paths that begin with the live-code folder are masked. The call name is kept, and
    // everything after the '/' or '?' that follows it becomes "***", however many segments there
    // are. A call with nothing after it, any other folder, or the same folder deeper in the path
    // stays unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/meeting/nologin/liveCode/joinMeeting/880001", "/meeting/nologin/liveCode/joinMeeting/***"},
        {"/meeting/nologin/liveCode/pauseMeeting/880001/1", "/meeting/nologin/liveCode/pauseMeeting/***"},
        {"/meeting/nologin/liveCode/queryMeetingData/880001?sid=s", "/meeting/nologin/liveCode/queryMeetingData/***"},
        {"/meeting/nologin/liveCode/reportLogger?code=880001", "/meeting/nologin/liveCode/reportLogger?***"},
        {"/meeting/nologin/liveCode/collectDpiGrade", "/meeting/nologin/liveCode/collectDpiGrade"},
        {"/meeting/nologin/upgrade/file/list", "/meeting/nologin/upgrade/file/list"},
        {"/x/meeting/nologin/liveCode/joinMeeting/880001", "/x/meeting/nologin/liveCode/joinMeeting/880001"},
        {"", ""},
    };
    for (const auto& [path, masked] : cases)
        EXPECT_EQ(net::MaskLiveCodePath(path), masked) << path;
}

} // namespace
