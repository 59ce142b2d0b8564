// Base64 in both alphabets: the encoding of every padding length, the round trip of any byte,
// and the texts each decoder refuses (the standard one wants its padding, the URL-safe one not).
#include "platform/os/base64.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Pair {
    std::string raw;
    std::string encoded;
};

struct Codec {
    std::string (*encode)(const std::string&);
    bool (*decode)(const std::string&, std::string&);
};

const Codec kStandard{os::Base64Encode, os::Base64Decode};
const Codec kUrlSafe{os::UrlSafeBase64Encode, os::UrlSafeBase64Decode};

// Every pair encodes and decodes both ways; every byte value survives a round trip, so each
// position of the alphabet is written and read; every refused text is refused.
void Check(const Codec& codec, const std::vector<Pair>& pairs, const std::vector<std::string>& refused)
{
    for (const auto& [raw, encoded] : pairs) {
        EXPECT_EQ(codec.encode(raw), encoded);
        std::string decoded;
        EXPECT_TRUE(codec.decode(encoded, decoded)) << encoded;
        EXPECT_EQ(decoded, raw) << encoded;
    }
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    std::string decoded;
    ASSERT_TRUE(codec.decode(codec.encode(allBytes), decoded));
    EXPECT_EQ(decoded, allBytes);
    for (const std::string& text : refused) {
        std::string out;
        EXPECT_FALSE(codec.decode(text, out)) << '"' << text << '"';
    }
}

TEST(Base64, StandardAlphabetIsPadded)
{
    Check(kStandard,
          {{"f", "Zg=="},
           {"fo", "Zm8="},
           {"foo", "Zm9v"},
           {"foobar", "Zm9vYmFy"},
           {"\xfb\xff", "+/8="},
           {"\xfb\xef\xbf", "+++/"},
           {std::string("\0\xff\x10\x80", 4), "AP8QgA=="}},
          {"", "Zg", "Zm8", "abc", "ab!d", "-_8=", "Z===", "Zg==Zg==", "Zm9v    ", "Zm 9"});
}

TEST(Base64, UrlSafeAlphabetTakesPaddingOrNot)
{
    Check(kUrlSafe,
          {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8="}, {"\xfb\xef\xbf", "---_"}},
          {"a+b/", "Z", "Z===", "Zg===", "Zm9vZ", "Zg==Zg==", "Zm 9"});
    for (const Pair& unpadded : {Pair{"f", "Zg"}, Pair{"fo", "Zm8"}, Pair{"\xfb\xff", "-_8"}}) {
        std::string decoded;
        EXPECT_TRUE(os::UrlSafeBase64Decode(unpadded.encoded, decoded)) << unpadded.encoded;
        EXPECT_EQ(decoded, unpadded.raw) << unpadded.encoded;
    }
}

} // namespace
