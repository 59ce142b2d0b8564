/*
 * Tests the storage signing helpers, a storage client talking to a local dev service, and host
 * settings read from a deployment file. The fixture starts a fresh dev service with known keys for
 * each test and writes a small binary file for upload. Clients point both upload and management
 * hosts at that service, so each test can check stored objects and recorded requests directly.
 * Failure cases check the service's HTTP code and reason, and the local code -1 used for errors
 * that never get a reply.
 */
#include "platform/storage/auth.h"
#include "platform/storage/client.h"

#include "platform/os/base64.h"
#include "platform/os/deploy.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/silent_listener.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Turns raw digest bytes into lowercase hex, two digits per byte from the high and low nibble, so
// 0xA7 gives "a7". Empty input gives an empty string.
std::string Hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps bytes at 0x80 and above from going negative before the
    // shift.
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

TEST(StorageAuth, HmacSha1)
{
    EXPECT_EQ(Hex(storage::HmacSha1("Jefe", "what do ya want for nothing?")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(StorageAuth, UploadTokenCarriesTheSignedPolicy)
{
    const storage::Credentials keys{"ak", "sk"};
    const std::string policy = storage::PutPolicyJson("crash-logs:a/b.zip", 1700000000);
    // Keys appear in a fixed order, scope then deadline, with no spaces, because the token signs
    // these exact bytes.
    EXPECT_EQ(policy, R"({"scope":"crash-logs:a/b.zip","deadline":1700000000})");
    const std::string token = storage::UploadToken(keys, policy);
    const std::string encodedPolicy = os::UrlSafeBase64Encode(policy);
    // The signature is taken over the base64url-encoded policy, not the raw JSON, and the token
    // joins access key, signature and encoded policy with colons.
    EXPECT_EQ(token, "ak:" + os::UrlSafeBase64Encode(storage::HmacSha1("sk", encodedPolicy)) + ":" + encodedPolicy);
    // Management requests sign the path plus a newline followed by the body, which is empty here.
    EXPECT_EQ(storage::ManagementAuthorization(keys, "/deleteAfterDays/x/3", ""),
              "QBox ak:" + os::UrlSafeBase64Encode(storage::HmacSha1("sk", "/deleteAfterDays/x/3\n")));
}

class StorageClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devservice::Options options;
        options.accessKey = "ak";
        options.secretKey = "sk";
        service_ = std::make_unique<devservice::DevService>(options);
        ASSERT_TRUE(service_->Start());
        // The explicit length keeps the embedded NUL bytes. The same literal is compared byte for
        // byte after upload.
        tvtest::WriteFile(file_, std::string("PK\0\x01binary", 9));
    }

    storage::StorageClient Client(const std::string& secret) const
    {
        // The same dev service serves as both upload and management host. Only the secret varies,
        // so tests can make a bad signature.
        return storage::StorageClient({"ak", secret}, "crash-logs", {service_->HostPort(), service_->HostPort()});
    }

    // dir_ is declared before file_ because members initialize in declaration order, and file_ is
    // built from dir_.
    tvtest::TempDir dir_;
    std::string file_ = dir_.file("a.zip");
    std::unique_ptr<devservice::DevService> service_;
};

TEST_F(StorageClientTest, UploadsAFormTheServiceAcceptsAndSetsExpiry)
{
    const storage::Result upload = Client("sk").PutFile("tembrovale/20270101/a.zip", file_);
    EXPECT_TRUE(upload.ok()) << upload.code << " " << upload.message;
    const auto stored = service_->Object("tembrovale/20270101/a.zip");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, std::string("PK\0\x01binary", 9));
    // The first recorded request is the multipart upload form.
    const auto request = service_->Requests().at(0);
    EXPECT_EQ(request.form.at("file").filename, "a.zip");
    EXPECT_EQ(request.form.at("key").content, "tembrovale/20270101/a.zip");

    const storage::Result expiry = Client("sk").DeleteAfterDays("tembrovale/20270101/a.zip", 30);
    EXPECT_TRUE(expiry.ok()) << expiry.code << " " << expiry.message;
    EXPECT_EQ(service_->Object("tembrovale/20270101/a.zip")->deleteAfterDays, 30);
}

TEST_F(StorageClientTest, FailuresCarryTheServiceCodeAndReason)
{
    // A wrong secret is rejected with the service's 401 code and its reason text.
    const storage::Result badKey = Client("wrong").PutFile("k", file_);
    EXPECT_EQ(badKey.code, 401);
    EXPECT_EQ(badKey.message, "bad token");
    EXPECT_EQ(Client("wrong").DeleteAfterDays("k", 30).code, 401);
    // The management call on a key that was never stored gets the service's own 612 code.
    EXPECT_EQ(Client("sk").DeleteAfterDays("never-uploaded", 30).code, 612);

    // A local file that cannot be read fails with -1 and a message before anything is sent.
    const storage::Result missing = Client("sk").PutFile("k", dir_.file("missing.zip"));
    EXPECT_EQ(missing.code, -1);
    EXPECT_FALSE(missing.message.empty());
    const storage::StorageClient noHosts({"ak", "sk"}, "crash-logs", {"", "evil.test/x?"});
    EXPECT_EQ(noHosts.PutFile("k", file_).code, -1);
    EXPECT_EQ(noHosts.DeleteAfterDays("k", 30).code, -1);
    EXPECT_FALSE(service_->Object("k"));
}

// A storage host that accepts and never answers holds an upload no longer than its time limit,
// and a cancelled upload sends nothing more.
TEST_F(StorageClientTest, AnUploadToASilentHostEndsAtItsTimeLimitOrWhenCancelled)
{
    devservice::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(silent.port());
    // The fourth argument is the time limit. With 300 the call ends with a "timed out" message
    // after one connection.
    const storage::Result limited =
        storage::StorageClient({"ak", "sk"}, "crash-logs", {host, host}, 300).PutFile("k", file_);
    EXPECT_EQ(limited.code, -1);
    EXPECT_NE(limited.message.find("timed out"), std::string::npos) << limited.message;
    EXPECT_EQ(silent.Connections(), 1);

    // The cancel flag is already set, so the upload returns "cancelled". The connection count
    // stays at 1, showing no new connection was opened.
    const std::atomic<bool> cancel{true};
    const storage::Result cancelled =
        storage::StorageClient({"ak", "sk"}, "crash-logs", {host, host}).PutFile("k", file_, &cancel);
    EXPECT_EQ(cancelled.code, -1);
    EXPECT_EQ(cancelled.message, "cancelled");
    EXPECT_EQ(silent.Connections(), 1);
}

TEST(StorageEndpoints, ComeFromTheDeploymentFile)
{
    tvtest::TempDir dir;
    tvtest::WriteFile(dir.file("deploy.ini"), "[Storage]\nUploadHost=127.0.0.1:9001\nManageHost=rs.local\n");
    os::SetDeployFilePath(dir.file("deploy.ini"));
    const storage::Endpoints endpoints = storage::ReadStorageEndpoints();
    // The path is reset right after reading, before the checks, so the global setting does not
    // point into dir after it is removed.
    os::SetDeployFilePath("");
    EXPECT_EQ(endpoints.uploadHost, "127.0.0.1:9001");
    EXPECT_EQ(endpoints.manageHost, "rs.local");
}

} // namespace
