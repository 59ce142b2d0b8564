/*
 * Checks conversions between UTF-8, code page 936 narrow text and wide strings. The plain
 * converters put '?' where a character cannot be carried and stop at the first zero byte of narrow
 * text. The path converters return std::nullopt instead of losing or cutting anything.
 */
#include "platform/os/codepage.h"

#include <gtest/gtest.h>

namespace {

// 直播 in GBK and in UTF-8; € is 0x80 in code page 936.
const std::string kGbkLive = "\xD6\xB1\xB2\xA5";
const std::string kUtf8Live = "\xE7\x9B\xB4\xE6\x92\xAD";
const std::string kUtf8Euro = "\xE2\x82\xAC";
const std::string kUtf8Emoji = "\xF0\x9F\x98\x80";

// A failure label, the text given to the converter, and the exact text it must return.
struct Case {
    const char* what;
    std::string input;
    std::string expected;
};

TEST(CodePage, Utf8ToGbk)
{
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "abc 123", "abc 123"},
        {"cjk", kUtf8Live, kGbkLive},
        {"euro", kUtf8Euro, "\x80"},
        {"emoji becomes one replacement", "a" + kUtf8Emoji + "b", "a?b"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"cut-off sequence at the end", "ab\xE7\x9B", "ab?"},
        {"overlong slash", "x\xC0\xAFy", "x??y"},
        {"encoded surrogate", "\xED\xA0\x80!",
         "??"
         "?!"},
        {"read up to the first zero", std::string("ok\0gone", 7), "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToGbk(c.input), c.expected) << c.what;
}

TEST(CodePage, GbkToUtf8)
{
    // A lead byte followed by a byte that cannot trail it becomes '?', and the digit is kept, not
    // swallowed. Stopping at the zero leaves only the first character's UTF-8 bytes.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "abc", "abc"},
        {"cjk", kGbkLive, kUtf8Live},
        {"euro", "\x80", kUtf8Euro},
        {"lead byte before a digit keeps the digit",
         "\xD6"
         "1",
         "?1"},
        {"lone lead byte at the end", "ok\xD6", "ok?"},
        {"byte outside the code page",
         "a\xFF"
         "b",
         "a?b"},
        {"read up to the first zero", std::string("\xD6\xB1\0\xB2\xA5", 5), "\xE7\x9B\xB4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GbkToUtf8(c.input), c.expected) << c.what;
}

TEST(CodePage, WideConversions)
{
    // WideToAnsi also turns a character outside the code page into a single '?', as at the emoji
    // below.
    EXPECT_EQ(os::WideToAnsi(L"直播 live"), kGbkLive + " live");
    EXPECT_EQ(os::AnsiToWide(kGbkLive + "!"), L"直播!");
    EXPECT_EQ(os::WideToAnsi(L"a\U0001F600b"), "a?b");

    EXPECT_EQ(os::WideToUtf8(L"直播\u20AC\U0001F600"), kUtf8Live + kUtf8Euro + kUtf8Emoji);
    EXPECT_EQ(os::Utf8ToWide(kUtf8Live + kUtf8Emoji), L"直播\U0001F600");
    // A surrogate or a value past U+10FFFF is no character.
    EXPECT_EQ(os::WideToUtf8(std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}), "a??");
    // Wide text keeps embedded zeros: only the narrow converters stop at the first one.
    EXPECT_EQ(os::WideToUtf8(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

// Paths carried between the code page and UTF-8 whole or not at all: never a '?' in place of a
// character, never cut at a zero.
TEST(CodePage, PathsCrossWholeOrNotAtAll)
{
    const std::string gbkFolder = "/srv/\xB5\xBC\xB2\xA5 \xCC\xA8/app"; // /srv/导播 台/app
    const std::string utf8Folder = "/srv/\xE5\xAF\xBC\xE6\x92\xAD \xE5\x8F\xB0/app";
    EXPECT_EQ(os::PathAnsiToUtf8(gbkFolder), utf8Folder);
    EXPECT_EQ(os::PathUtf8ToAnsi(utf8Folder), gbkFolder);
    EXPECT_EQ(os::PathWideToAnsi(L"/srv/导播 台/app"), gbkFolder);
    EXPECT_EQ(os::PathAnsiToUtf8("a?b"), "a?b"); // a real '?' is a character like any other
    EXPECT_EQ(os::PathAnsiToUtf8(""), "");

    // These are the inputs for which GbkToUtf8 above writes '?'; here each must fail instead, and
    // so must an embedded zero, rather than cutting the path.
    const struct {
        const char* what;
        std::string text;
    } notGbk[] = {
        {"lead byte before a digit", "\xD6"
                                     "1"},
        {"lone lead byte at the end", "ok\xD6"},
        {"byte outside the code page", "a\xFF"
                                       "b"},
        {"zero inside", std::string("a\0b", 3)},
    };
    for (const auto& c : notGbk)
        EXPECT_EQ(os::PathAnsiToUtf8(c.text), std::nullopt) << c.what;

    // UTF-8 that the code page cannot carry (emoji, hangul) or that is malformed fails as a path,
    // where Utf8ToGbk would write '?'.
    const struct {
        const char* what;
        std::string text;
    } notNarrowable[] = {
        {"emoji", "/srv/" + kUtf8Emoji + "/app"}, {"hangul", "/srv/\xED\x95\x9C"},
        {"stray continuation byte", "a\x80z"},    {"cut-off sequence", "ab\xE7\x9B"},
        {"encoded surrogate", "\xED\xA0\x80"},    {"zero inside", std::string("a\0b", 3)},
    };
    for (const auto& c : notNarrowable)
        EXPECT_EQ(os::PathUtf8ToAnsi(c.text), std::nullopt) << c.what;
    // The wide path form refuses the same kinds: a character outside the code page, a lone
    // surrogate, an embedded zero.
    EXPECT_EQ(os::PathWideToAnsi(L"/srv/\U0001F600/app"), std::nullopt);
    EXPECT_EQ(os::PathWideToAnsi(L"/srv/한"), std::nullopt);
    EXPECT_EQ(os::PathWideToAnsi(std::wstring{L'a', static_cast<wchar_t>(0xD800)}), std::nullopt);
    EXPECT_EQ(os::PathWideToAnsi(std::wstring(L"a\0b", 3)), std::nullopt);
}

} // namespace
