// The signed update list: versions, names, and what a signature check refuses. The
// OpenSSL command-line recipe of update_list.h is run once, so the documented way of signing
// a release is known to produce what the updater accepts.
#include "platform/os/base64.h"
#include "platform/updater/update_list.h"
#include "platform/updater/update_signing.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

using updater::UpdateList;

const char kList[] = R"({"app":"live","version":"1.08.1300","forced":true,"files":[)"
                     R"({"name":"pkg/a.zip","url":"/upgrade/files/a.zip","size":3,)"
                     R"("sha256":"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}]})";

// Versions compare as numbers part by part, so leading zeros do not count ("08" equals "8"), 10 is
// above 9 ("1.10" beats "1.9.9"), and a missing trailing part counts as zero ("1.08" equals
// "1.08.0" but is below "1.08.1").
TEST(UpdateList, VersionsCompareNumberByNumber)
{
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"1.08.1227", "1.08.1227", 0},
                 {"1.08.1227", "1.8.1227", 0},
                 {"1.08.1227", "1.08.1300", -1},
                 {"1.10", "1.9.9", 1},
                 {"1.08", "1.08.0", 0},
                 {"1.08", "1.08.1", -1},
                 {"2", "1.99.99", 1}};
    for (const auto& c : cases) {
        bool valid = false;
        EXPECT_EQ(updater::CompareVersions(c.a, c.b, valid), c.expected) << c.a << " " << c.b;
        EXPECT_TRUE(valid);
    }
    // Every one of these must clear `valid`: an empty string, an empty part, a non-digit, a sign
    // or prefix, and a twenty-digit part that is above the largest unsigned 64-bit value.
    for (const char* bad : {"", "1..2", "1.a", "1.2.", ".1", "v1.2", "1.-2", "99999999999999999999"}) {
        bool valid = true;
        updater::CompareVersions(bad, "1.0", valid);
        EXPECT_FALSE(valid) << bad;
    }
}

TEST(UpdateList, NamesStayInsideTheUpdateFolder)
{
    // Dots are allowed inside a name; only a whole ".." part is refused, so "..hidden" and "a..b"
    // pass.
    for (const char* good : {"a.zip", "skin/x.xml", "deep/er/file", "..hidden", "a..b"})
        EXPECT_TRUE(updater::IsSafeRelativePath(good)) << good;
    // Refused: empty, absolute, climbing out with "..", empty parts from "//" or a trailing "/",
    // "." parts, and backslashes.
    for (const char* bad : {"", "/etc/passwd", "../a", "a/../../b", "a//b", "./a", "a/.", "a\\b", "a/"})
        EXPECT_FALSE(updater::IsSafeRelativePath(bad)) << bad;
}

// Round trip with a freshly generated key; the listed upper-case digest is expected back equal to
// Sha256Hex("abc"), whose length of 3 matches the listed size.
TEST(UpdateList, ASignedListIsReadBack)
{
    const updater::SigningKey key = updater::GenerateSigningKey();
    UpdateList list;
    std::string error;
    ASSERT_TRUE(
        updater::ReadSignedUpdateList(updater::SignUpdateList(kList, key.privateKey), key.publicKey, list, error))
        << error;
    EXPECT_EQ(list.app, "live");
    EXPECT_EQ(list.version, "1.08.1300");
    EXPECT_TRUE(list.forced);
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].name, "pkg/a.zip");
    EXPECT_EQ(list.files[0].url, "/upgrade/files/a.zip");
    EXPECT_EQ(list.files[0].size, 3u);
    EXPECT_EQ(list.files[0].sha256, updater::Sha256Hex("abc"));
}

// Each case must fail and must also leave a message in `error`.
TEST(UpdateList, RefusesWhatIsNotSignedByTheKey)
{
    const updater::SigningKey key = updater::GenerateSigningKey();
    const updater::SigningKey other = updater::GenerateSigningKey();
    const std::string envelope = updater::SignUpdateList(kList, key.privateKey);

    const nlohmann::json signedList = nlohmann::json::parse(envelope);
    // A real signature by the same key, but over a different list, so a valid signature alone is
    // not enough; it has to match the list it travels with.
    nlohmann::json otherSignature = signedList;
    otherSignature["signature"] =
        nlohmann::json::parse(updater::SignUpdateList(R"({"app":"live","version":"9"})", key.privateKey))["signature"];
    nlohmann::json changedList = signedList;
    // Index 33 of kList is the last digit of the version, so the list becomes "1.08.1309": still
    // well-formed JSON, and only the signature check can refuse it.
    changedList["list"] = os::Base64Encode(std::string(kList).replace(33, 1, "9"));

    const struct {
        const char* what;
        std::string envelope;
        std::string publicKey;
    } cases[] = {
        {"other key", envelope, other.publicKey},
        {"no key", envelope, ""},
        {"short key", envelope, os::Base64Encode("0123456789")},
        {"signature of another list", otherSignature.dump(), key.publicKey},
        {"changed list", changedList.dump(), key.publicKey},
        {"not an envelope", kList, key.publicKey},
        {"not JSON", "<html>", key.publicKey},
    };
    for (const auto& c : cases) {
        UpdateList list;
        std::string error;
        EXPECT_FALSE(updater::ReadSignedUpdateList(c.envelope, c.publicKey, list, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Every list here carries a valid signature, so each refusal has to come from checking its
// content: no files, a bad version, no app, a non-boolean `forced`, an unsafe name, a short
// digest, or a negative size.
TEST(UpdateList, RefusesSignedButMalformedLists)
{
    const updater::SigningKey key = updater::GenerateSigningKey();
    const std::string file = R"({"name":"a.zip","url":"/f","size":3,"sha256":")" + updater::Sha256Hex("abc") + "\"}";
    const std::string lists[] = {
        R"({"app":"live","version":"1.2","files":[]})",
        R"({"app":"live","version":"1.x","files":[)" + file + "]}",
        R"({"version":"1.2","files":[)" + file + "]}",
        R"({"app":"live","version":"1.2","forced":"yes","files":[)" + file + "]}",
        R"({"app":"live","version":"1.2","files":[{"name":"../a.zip","url":"/f","size":3,"sha256":")" +
            updater::Sha256Hex("abc") + "\"}]}",
        R"({"app":"live","version":"1.2","files":[{"name":"a.zip","url":"/f","size":3,"sha256":"abc"}]})",
        R"({"app":"live","version":"1.2","files":[{"name":"a.zip","url":"/f","size":-3,"sha256":")" +
            updater::Sha256Hex("abc") + "\"}]}",
    };
    std::vector<std::string> badModes;
    // Modes refused: setuid bits, digits that are not octal, an empty string, a JSON number
    // instead of a string, and letters; a plain string such as "755" is accepted elsewhere.
    for (const char* mode : {R"("4755")", R"("789")", R"("")", R"(493)", R"("rwx")"})
        badModes.push_back(R"({"app":"live","version":"1.2","files":[{"name":"a","url":"/f","size":3,"sha256":")" +
                           updater::Sha256Hex("abc") + R"(","mode":)" + mode + "}]}");
    std::vector<std::string> all(std::begin(lists), std::end(lists));
    all.insert(all.end(), badModes.begin(), badModes.end());
    for (const std::string& text : all) {
        UpdateList list;
        std::string error;
        EXPECT_FALSE(
            updater::ReadSignedUpdateList(updater::SignUpdateList(text, key.privateKey), key.publicKey, list, error))
            << text;
    }
}

// Returns everything the command wrote to standard output, or an empty string if popen fails; the
// command's exit status is not looked at.
std::string Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(UpdateList, TheCommandLineRecipeMakesAnAcceptedList)
{
    tvtest::TempDir tmp;
    tvtest::WriteFile(tmp.file("list.json"), kList);
    // Quoted so that a temporary path containing spaces stays one shell word.
    const std::string dir = "'" + tmp.path() + "'";
    ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + dir + "/signing.pem").c_str()), 0);
    // The DER form of an Ed25519 public key ends with the 32 raw key bytes, so tail keeps only
    // those, and base64 gives the key in the form ReadSignedUpdateList takes.
    std::string publicKey =
        Shell("openssl pkey -in " + dir + "/signing.pem -pubout -outform DER | tail -c 32 | base64");
    // base64 ends its output with a newline, which would otherwise become part of the key.
    while (!publicKey.empty() && publicKey.back() == '\n')
        publicKey.pop_back();
    // Ed25519 signs the raw file, hence -rawin; -w0 keeps each base64 value on one line so that
    // printf can put both into one JSON envelope.
    const std::string envelope =
        Shell("cd " + dir +
              " && sig=$(openssl pkeyutl -sign -inkey signing.pem -rawin -in list.json | base64 -w0)"
              " && printf '{\"list\":\"%s\",\"signature\":\"%s\"}' \"$(base64 -w0 list.json)\" \"$sig\"");

    UpdateList list;
    std::string error;
    EXPECT_TRUE(updater::ReadSignedUpdateList(envelope, publicKey, list, error)) << error << envelope;
    EXPECT_EQ(list.version, "1.08.1300");
}

} // namespace
