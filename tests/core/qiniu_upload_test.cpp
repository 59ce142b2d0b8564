/*
 * Tests the storage uploader and the crash-archive worker against a local dev storage service that
 * each test starts. The fixture gives the service one key pair, writes a deploy.ini that points
 * the upload and manage hosts at it, sends the log to a temp file and creates a small pic.png.
 * MakeUploader reads those deploy settings and passes their keys to a new uploader. The service
 * keeps the objects and requests it received, so a test can check what was stored and also that a
 * refused case sent nothing. The crash-worker tests make the temp folder, or a folder inside it,
 * the working directory, because that is where the worker looks for "crash/".
 */
#include "core/crash_archive_upload.h"
#include "core/log.h"
#include "core/qiniu_impl.h"

#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/silent_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Returns the local date as YYYYMMDD, e.g. 20261213. The crash tests call it before and after an
// upload and accept either key, in case the date changes in between.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d", &local);
    return stamp;
}

class UploadTest : public ::testing::Test {
protected:
    // The service has to start before WriteDeploy, because the deploy file holds
    // service_->HostPort(). The secret "sk-upload" matches the service, so uploads succeed until a
    // test rewrites the deploy file with a different secret.
    void SetUp() override
    {
        devservice::Options options;
        options.accessKey = "ak-upload";
        options.secretKey = "sk-upload";
        service_ = std::make_unique<devservice::DevService>(options);
        ASSERT_TRUE(service_->Start());
        WriteDeploy("sk-upload");
        SetLogFile(dir_.file("test.log").c_str());
        tvtest::WriteFile(dir_.file("pic.png"), "png bytes");
    }
    // The deploy path is process-wide, so it is cleared here and the next test does not read this
    // test's deploy.ini.
    void TearDown() override { os::SetDeployFilePath(""); }

    // An empty uploadHost means the dev service. A non-empty one moves only the uploads, while
    // ManageHost, which receives the expiry requests, always stays on the service.
    void WriteDeploy(const std::string& secret, const std::string& uploadHost = "")
    {
        tvtest::WriteFile(dir_.file("deploy.ini"),
                          "[Storage]\nAccessKey=ak-upload\nSecretKey=" + secret +
                              "\nUploadHost=" + (uploadHost.empty() ? service_->HostPort() : uploadHost) +
                              "\nManageHost=" + service_->HostPort() + "\nPublicBase=http://127.0.0.1/pub\n");
        os::SetDeployFilePath(dir_.file("deploy.ini"));
    }

    // The keys come from whatever deploy file is current, so after WriteDeploy("sk-wrong") the
    // uploader signs with the wrong secret.
    std::unique_ptr<QiniuUploader> MakeUploader()
    {
        auto uploader = QiniuUploader::Create();
        const QiniuDeploySettings deploy = ReadQiniuDeploySettings();
        // Temporaries on purpose: the uploader must keep its own copies.
        uploader->SetKeys(std::string(deploy.accessKey).c_str(), std::string(deploy.secretKey).c_str(),
                          std::string(kStorageBucket).c_str());
        return uploader;
    }

    tvtest::TempDir dir_;
    // Declared after dir_, so it is destroyed first and the service stops before the temp folder
    // goes away.
    std::unique_ptr<devservice::DevService> service_;
};

TEST_F(UploadTest, UploadsUnderTheKeyAndAsksForExpiry)
{
    auto uploader = MakeUploader();
    EXPECT_EQ(ReadQiniuDeploySettings().publicBase, "http://127.0.0.1/pub");
    // An empty string from Upload means success, and the object then holds the local file's bytes.
    EXPECT_EQ(uploader->Upload("livepng/20270101/880001_1.png", dir_.file("pic.png").c_str(), 0), "");
    ASSERT_TRUE(service_->Object("livepng/20270101/880001_1.png"));
    EXPECT_EQ(service_->Object("livepng/20270101/880001_1.png")->content, "png bytes");
    EXPECT_TRUE(uploader->DeleteAfterDays("livepng/20270101/880001_1.png", 30));
    EXPECT_EQ(service_->Object("livepng/20270101/880001_1.png")->deleteAfterDays, 30);
    // The service has no object under this key, so the expiry request fails and DeleteAfterDays
    // returns false.
    EXPECT_FALSE(uploader->DeleteAfterDays("livepng/never", 30));
}

TEST_F(UploadTest, RefusedUploadsReportCodeAndReasonAndLogWithoutSecrets)
{
    WriteDeploy("sk-wrong");
    auto uploader = MakeUploader();
    // The service rejects the token signed with "sk-wrong". The failure comes back as the code and
    // reason text, and the log records the reason without either key.
    EXPECT_EQ(uploader->Upload("k.png", dir_.file("pic.png").c_str(), 0), "code:401,reason:bad token");
    const std::string log = tvtest::ReadFile(dir_.file("test.log"));
    EXPECT_NE(log.find(Utf8ToGbk(u8"七牛上传失败:bad token")), std::string::npos);
    EXPECT_EQ(log.find("sk-wrong"), std::string::npos);
    EXPECT_EQ(log.find("ak-upload"), std::string::npos);
    // A local file that does not exist is reported as code -1. Its reason text varies, so only the
    // prefix is compared.
    const std::string missing = uploader->Upload("k.png", dir_.file("none.png").c_str(), 0);
    EXPECT_EQ(missing.rfind("code:-1,reason:", 0), 0u) << missing;
}

// Keys and paths come in code page 936 and go out in UTF-8; text that is not of the code page is
// refused before any request (with a '?' in its place it would name another file or object).
TEST_F(UploadTest, KeysAndPathsThatAreNotTextOfTheCodePageAreRefused)
{
    auto uploader = MakeUploader();
    const std::string path = dir_.file("pic.png");
    // 0xFF cannot start a GBK character, so the key has no UTF-8 form. On the next line the path
    // ends on a lone lead byte 0xD6.
    EXPECT_EQ(uploader->Upload("k\xFF.png", path.c_str(), 0), kUploadPathRefused);
    EXPECT_EQ(uploader->Upload("k.png", (path + "\xD6").c_str(), 0), kUploadPathRefused);
    EXPECT_FALSE(uploader->DeleteAfterDays("k\xFF.png", 30));
    // An empty request list shows the refusals happened without any network traffic.
    EXPECT_TRUE(service_->Requests().empty());
    EXPECT_NE(tvtest::ReadFile(dir_.file("test.log")).find("ERROR:upload refused"), std::string::npos);
}

TEST_F(UploadTest, ExpiryRequestsWithoutKeyOrDaysAreNeverSent)
{
    auto uploader = MakeUploader();
    // The cases are a null key, an empty key, zero days and negative days.
    const std::pair<const char*, int> cases[] = {{nullptr, 30}, {"", 30}, {"k", 0}, {"k", -1}};
    for (const auto& [key, days] : cases)
        EXPECT_FALSE(uploader->DeleteAfterDays(key, days));
    EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(UploadTest, CrashWorkerUploadsTopLevelZipsAndDeletesOnlyWhatArrived)
{
    namespace fs = std::filesystem;
    tvtest::ScopedCurrentDir cwd(dir_.path());
    UploadCrashArchivesProc(); // no crash folder: nothing happens
    EXPECT_TRUE(service_->Requests().empty());

    // x.zip is a folder holding inner.zip, b.txt has the wrong suffix, and link.zip is a symlink
    // to a file outside crash. Only a.zip should go up.
    fs::create_directories(dir_.file("crash/x.zip"));
    tvtest::WriteFile(dir_.file("crash/a.zip"), "archive a");
    tvtest::WriteFile(dir_.file("crash/b.txt"), "notes");
    tvtest::WriteFile(dir_.file("crash/x.zip/inner.zip"), "nested");
    tvtest::WriteFile(dir_.file("secret.txt"), "not an archive");
    fs::create_symlink(dir_.file("secret.txt"), dir_.file("crash/link.zip"));

    // The first run uses a wrong secret: the upload is refused and a.zip stays, so an archive is
    // deleted only after it was stored.
    WriteDeploy("sk-wrong");
    UploadCrashArchivesProc();
    EXPECT_TRUE(tvtest::FileExists(dir_.file("crash/a.zip")));

    WriteDeploy("sk-upload");
    const std::string before = Today();
    UploadCrashArchivesProc();
    const std::string after = Today();
    EXPECT_FALSE(tvtest::FileExists(dir_.file("crash/a.zip")));
    EXPECT_TRUE(tvtest::FileExists(dir_.file("crash/b.txt")));
    EXPECT_TRUE(tvtest::FileExists(dir_.file("crash/x.zip/inner.zip")));
    EXPECT_TRUE(fs::is_symlink(dir_.file("crash/link.zip")));
    const bool stored = service_->Object("tembrovale/" + before + "/a.zip").has_value() ||
                        service_->Object("tembrovale/" + after + "/a.zip").has_value();
    EXPECT_TRUE(stored);
    const auto uploads = service_->RequestsTo("/");
    // Exactly two uploads: the refused one and the accepted one for a.zip. None of the other
    // entries was ever sent.
    ASSERT_EQ(uploads.size(), 2u); // one refused, one accepted; nothing else was sent
    EXPECT_EQ(uploads[1].form.at("file").content, "archive a");
}

// In a working folder named 导播 台 an archive named in Chinese goes up under its UTF-8 key and
// is deleted; one whose name the code page cannot hold (an emoji) is left alone, with a record.
TEST_F(UploadTest, CrashWorkerInAFolderNamedInChinese)
{
    namespace fs = std::filesystem;
    const std::string folder = dir_.file("导播 台");
    fs::create_directories(folder + "/crash");
    tvtest::WriteFile(folder + "/crash/现场 一.zip", "archive one");
    // This name has no form in code page 936, so the worker refuses it before sending anything.
    tvtest::WriteFile(folder + "/crash/\xF0\x9F\x98\x80.zip", "archive two");
    tvtest::ScopedCurrentDir cwd(folder);
    const std::string before = Today();
    UploadCrashArchivesProc();
    const std::string after = Today();
    const bool stored = service_->Object("tembrovale/" + before + "/现场 一.zip").has_value() ||
                        service_->Object("tembrovale/" + after + "/现场 一.zip").has_value();
    EXPECT_TRUE(stored);
    EXPECT_FALSE(tvtest::FileExists(folder + "/crash/现场 一.zip"));
    EXPECT_EQ(tvtest::ReadFile(folder + "/crash/\xF0\x9F\x98\x80.zip"), "archive two");
    // A single upload shows the second archive never left the machine.
    EXPECT_EQ(service_->RequestsTo("/").size(), 1u);
    EXPECT_NE(tvtest::ReadFile(dir_.file("test.log")).find("ERROR:crash archive upload refused: the path"),
              std::string::npos);
}

// Occurrences of the text in the test's log.
int LogCount(const std::string& log, const std::string& text)
{
    int count = 0;
    // The search restarts one byte after each hit, so overlapping matches count too: "aa" appears
    // twice in "aaa".
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

bool WaitFor(const std::function<bool()>& done)
{
    // Polls about 5000 times with a 1 ms sleep between checks. The final check after the loop
    // still counts a condition that turns true at the very end.
    for (int i = 0; i < 5000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A storage host that accepts and never answers: a stop leaves the upload in flight at once and
// starts no other; every archive stays for the next run. A worker whose owner stopped waiting
// ends alone, touching nothing of its owner.
TEST_F(UploadTest, AStoppedCrashWorkerKeepsItsArchivesAndEndsAtOnce)
{
    tvtest::ScopedCurrentDir cwd(dir_.path());
    devservice::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    // Only uploads go to the silent listener. It accepts the connection but never answers, so the
    // first upload hangs.
    WriteDeploy("sk-upload", "127.0.0.1:" + std::to_string(silent.port()));
    const std::vector<std::string> archives = {"crash/a.zip", "crash/b.zip", "crash/c.zip"};
    std::filesystem::create_directories(dir_.file("crash"));
    for (const std::string& archive : archives)
        tvtest::WriteFile(dir_.file(archive), "archive");
    // Converted to GBK, because the log stores its records in that code page.
    const std::string cancelled = Utf8ToGbk(u8"七牛上传失败:cancelled");

    CrashArchiveWorker worker;
    worker.Start();
    // One connection means the first archive's upload is in flight.
    ASSERT_TRUE(WaitFor([&] { return silent.Connections() == 1; }));
    EXPECT_TRUE(worker.Stop());
    EXPECT_TRUE(worker.Stop()); // again: nothing left to stop
    // Still one connection after Stop, so no second archive was attempted.
    EXPECT_EQ(silent.Connections(), 1);
    EXPECT_EQ(LogCount(tvtest::ReadFile(dir_.file("test.log")), cancelled), 1);

    {
        CrashArchiveWorker abandoned;
        abandoned.Start();
        ASSERT_TRUE(WaitFor([&] { return silent.Connections() == 2; }));
        // A zero timeout returns false because the worker has not ended yet. The worker object is
        // then destroyed while its upload is still pending.
        EXPECT_FALSE(abandoned.Stop(std::chrono::milliseconds(0)));
    }
    // The second cancelled record shows the abandoned worker still ended its upload after its
    // owner was gone.
    EXPECT_TRUE(WaitFor([&] { return LogCount(tvtest::ReadFile(dir_.file("test.log")), cancelled) == 2; }));
    EXPECT_EQ(silent.Connections(), 2);
    for (const std::string& archive : archives)
        EXPECT_TRUE(tvtest::FileExists(dir_.file(archive))) << archive;
    // Stopping a worker that never started has nothing to wait for and returns true.
    EXPECT_TRUE(CrashArchiveWorker().Stop()); // never started
}

} // namespace
