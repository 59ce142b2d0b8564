// check_update against the loopback service: which lists lead to a placed update, and that
// nothing is placed whenever a check fails.
#include "platform/updater/updater.h"

#include "platform/os/deploy.h"
#include "platform/updater/update_signing.h"
#include "tests/fixtures/big_replies.h"
#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/update_routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char kVersion[] = "1.08.1227";

// Each test gets its own started loopback service, a fresh key whose public half is in deploy.ini,
// and the updater pointed at that service's list; `tmp` holds deploy.ini and `work` is the folder
// the update is placed in.
class UpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        key = updater::GenerateSigningKey();
        writeDeploy(key.publicKey);
        set_app_name("live");
        set_app_version(kVersion);
        set_http_host(listUrl().c_str());
    }
    // Clears the deploy path so that later tests do not read a deploy.ini from a removed temporary
    // folder.
    void TearDown() override { os::SetDeployFilePath(""); }

    std::string listUrl() const { return "http://" + service.HostPort() + "/meeting/nologin/upgrade/file/list"; }
    void writeDeploy(const std::string& publicKey)
    {
        tvtest::WriteFile(tmp.file("deploy.ini"), "[Update]\nPublicKey=" + publicKey + "\n");
        os::SetDeployFilePath(tmp.file("deploy.ini"));
    }

    devservice::UpdateRelease release(const std::string& version) const
    {
        devservice::UpdateRelease r;
        r.version = version;
        r.signingKey = key.privateKey;
        // A 70000-byte archive, plus a file in a subfolder with a space in its name, to exercise
        // nested folders and unusual names.
        r.files = {{"Tembrovale-" + version + ".zip", std::string(70000, 'z'), "", ""},
                   {"skin/new skin.xml", "<Window/>", "", ""}};
        return r;
    }

    // Runs check_update in the working folder; `forced` starts out true to see it reset.
    bool check(bool& forced)
    {
        // Restores the earlier current directory when check returns, since check_update places its
        // output relative to the current directory.
        tvtest::ScopedCurrentDir cwd(work.path());
        forced = true;
        return check_update(forced);
    }

    // Requiring the whole working folder to be empty also rules out a leftover download folder.
    bool nothingPlaced() const { return !fs::exists(work.file("update")) && fs::is_empty(work.path()); }

    devservice::DevService service;
    updater::SigningKey key;
    tvtest::TempDir tmp;
    tvtest::TempDir work;
};

TEST_F(UpdaterTest, ANewerVersionIsPlacedInTheUpdateFolder)
{
    // The second pass runs with the first pass's update already in place, so it also checks that a
    // newer check replaces that update.
    for (const bool forcedList : {false, true}) {
        devservice::UpdateRelease r = release("1.08.1300");
        r.forced = forcedList;
        devservice::SetUpdateRelease(service, r);
        // Starts opposite to the list's flag so that the assertion shows check_update copied the
        // flag from the list.
        bool forced = !forcedList;
        EXPECT_TRUE(check(forced));
        EXPECT_EQ(forced, forcedList);
        EXPECT_EQ(tvtest::ReadFile(work.file("update/Tembrovale-1.08.1300.zip")), std::string(70000, 'z'));
        EXPECT_EQ(tvtest::ReadFile(work.file("update/skin/new skin.xml")), "<Window/>");
        EXPECT_FALSE(fs::exists(work.file(".update-download")));
    }
}

// A power cut after a check leaves the update whole or none of it: each file is synced before it
// is renamed into the download folder, every folder of the download is synced before the download
// becomes "update", and the working folder after that rename.
TEST_F(UpdaterTest, TheUpdateIsPlacedDurably)
{
    devservice::SetUpdateRelease(service, release("1.08.1300"));
    std::vector<tvtest::FsCall> calls;
    {
        // The trace records filesystem calls only while it is in scope, so the calls are copied
        // out before it ends.
        const tvtest::FsTrace trace;
        bool forced = false;
        ASSERT_TRUE(check(forced));
        calls = trace.Calls();
    }
    const std::string folder = tvtest::FolderOf(tvtest::KernelPath(work.file("update")));
    const std::string download = folder + "/.update-download";
    for (const char* name : {"/Tembrovale-1.08.1300.zip", "/skin/new skin.xml"})
        EXPECT_TRUE(tvtest::ReplacedDurably(calls, download + name));
    using Kind = tvtest::FsCall::Kind;
    // FindCall gives calls.size() when nothing matches, which is why each index is checked against
    // the size or against another index.
    const std::size_t placed = tvtest::FindCall(calls, Kind::Rename, download);
    ASSERT_LT(placed, calls.size());
    EXPECT_EQ(calls[placed].to, folder + "/update");
    const std::size_t skinMade = tvtest::FindCall(calls, Kind::MakeFolder, download + "/skin");
    ASSERT_LT(skinMade, placed);
    // The search starts at the skin folder's creation, so only a sync of the download made after
    // that folder existed counts, and that sync must come before the rename.
    EXPECT_LT(tvtest::FindCall(calls, Kind::Sync, download, skinMade), placed)
        << "the made folder is in the download for good";
    EXPECT_LT(tvtest::FindCall(calls, Kind::Sync, folder, placed), calls.size())
        << "the working folder is synced after the rename";
}

TEST_F(UpdaterTest, TheSameOrAnOlderVersionOrAnotherAppIsNoUpdate)
{
    // The same version written with "8" instead of "08" is still equal, so it is no update either;
    // `forced` must also be reset to false.
    for (const char* version : {kVersion, "1.8.1227", "1.08.1226", "1.07.9999"}) {
        devservice::SetUpdateRelease(service, release(version));
        bool forced = true;
        EXPECT_FALSE(check(forced)) << version;
        EXPECT_FALSE(forced);
        EXPECT_TRUE(nothingPlaced()) << version;
    }
    // A higher version is still refused when the list names another app.
    devservice::UpdateRelease other = release("2.0");
    other.app = "meeting";
    devservice::SetUpdateRelease(service, other);
    bool forced = true;
    EXPECT_FALSE(check(forced));
    EXPECT_TRUE(nothingPlaced());
}

TEST_F(UpdaterTest, NothingIsPlacedWhenACheckFails)
{
    const updater::SigningKey stranger = updater::GenerateSigningKey();
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The cases run in order and their effects stay in place: "no key in deploy.ini" empties the
    // key, and the next case writes it back.
    const Case cases[] = {
        {"no release", [] {}},
        {"signed by another key",
         [&] {
             devservice::UpdateRelease r = release("1.08.1300");
             r.signingKey = stranger.privateKey;
             devservice::SetUpdateRelease(service, r);
         }},
        {"digest mismatch",
         [&] {
             devservice::UpdateRelease r = release("1.08.1300");
             // The second file is listed with a digest its content cannot have, so the download
             // finishes but the check must fail.
             r.files[1].listedSha256 = std::string(64, 'a');
             devservice::SetUpdateRelease(service, r);
         }},
        {"no key in deploy.ini",
         [&] {
             devservice::SetUpdateRelease(service, release("1.08.1300"));
             writeDeploy("");
         }},
        {"list address that is not text of the code page",
         [&] {
             devservice::SetUpdateRelease(service, release("1.08.1300"));
             writeDeploy(key.publicKey);
             set_http_host((listUrl() + "\xD6").c_str()); // read with a '?' it is the list's address
         }},
    };
    // Since no earlier case succeeds, the working folder must still be empty after each one.
    for (const Case& c : cases) {
        c.arrange();
        bool forced = true;
        EXPECT_FALSE(check(forced)) << c.what;
        EXPECT_FALSE(forced) << c.what;
        EXPECT_TRUE(nothingPlaced()) << c.what;
    }
}

// The installation's folder is the current directory, whatever its name: the update lands in
// its own update folder and a replaced executable's mode is found there.
TEST_F(UpdaterTest, AnInstallationInAFolderNamedInChineseWithASpaceGetsItsUpdate)
{
    const std::string installation = work.file("导播 台");
    fs::create_directories(installation + "/skin");
    // The existing executable has mode 0755, which the replacement in the update folder is
    // expected to take on.
    tvtest::WriteFile(installation + "/Tembrovale", "old");
    fs::permissions(installation + "/Tembrovale", fs::perms(0755));
    devservice::UpdateRelease r = release("1.08.1300");
    r.files.push_back({"Tembrovale", "new", "", ""});
    devservice::SetUpdateRelease(service, r);
    tvtest::ScopedCurrentDir cwd(installation);
    bool forced = true;
    ASSERT_TRUE(check_update(forced));
    EXPECT_EQ(tvtest::ReadFile(installation + "/update/skin/new skin.xml"), "<Window/>");
    EXPECT_EQ(fs::status(installation + "/update/Tembrovale").permissions(), fs::perms(0755));
    EXPECT_FALSE(fs::exists(installation + "/.update-download"));
}

TEST_F(UpdaterTest, AFailedCheckKeepsAnEarlierDownload)
{
    devservice::SetUpdateRelease(service, release("1.08.1300"));
    bool forced = false;
    ASSERT_TRUE(check(forced));

    // This release's archive fails its digest check, so this check must fail while the 1.08.1300
    // download is left untouched.
    devservice::UpdateRelease bad = release("1.08.1400");
    bad.files[0].listedSha256 = std::string(64, '0');
    devservice::SetUpdateRelease(service, bad);
    EXPECT_FALSE(check(forced));
    EXPECT_TRUE(fs::exists(work.file("update/Tembrovale-1.08.1300.zip")));
    EXPECT_FALSE(fs::exists(work.file("update/Tembrovale-1.08.1400.zip")));

    // A successful check replaces the whole update folder, so nothing from 1.08.1300 stays behind.
    devservice::SetUpdateRelease(service, release("1.08.1500"));
    EXPECT_TRUE(check(forced));
    EXPECT_FALSE(fs::exists(work.file("update/Tembrovale-1.08.1300.zip")));
    EXPECT_TRUE(fs::exists(work.file("update/Tembrovale-1.08.1500.zip")));
}

TEST_F(UpdaterTest, RepliesAreCutAtTheSizeTheListDeclares)
{
    devservice::UpdateRelease r = release("1.08.1300");
    // The skin file is listed at 1000 bytes; the scripted replies below stand in for its download.
    r.files[1].content = std::string(1000, 'x');
    devservice::SetUpdateRelease(service, r);
    const std::string fileTarget = "/upgrade/files/skin/new skin.xml";
    // 256 << 20 is 268435456 bytes (256 MiB) of zeros once inflated.
    const std::size_t inflated = std::size_t(256) << 20;
    struct Case {
        const char* what;
        devservice::ScriptedReply reply;
    } cases[] = {
        {"a byte more than listed", {200, "application/octet-stream", std::string(1001, 'x'), {}, false}},
        {"gzip inflating far past the listed size",
         {200, "application/octet-stream", tvtest::GzipOfZeros(inflated), {{"Content-Encoding", "gzip"}}, false}},
    };
    // Measured before the cases, so the rise compared below covers both replies.
    const long peakBefore = tvtest::PeakResidentKb();
    for (const Case& c : cases) {
        service.Script("GET", fileTarget, c.reply);
        bool forced = true;
        EXPECT_FALSE(check(forced)) << c.what;
        EXPECT_TRUE(nothingPlaced()) << c.what;
    }
    // Holding the inflated reply would have raised the peak by 256 MiB.
    EXPECT_LT(tvtest::PeakResidentKb() - peakBefore, 64 * 1024);
    ASSERT_EQ(service.Requests().back().path, fileTarget); // the scripts were what was fetched
}

TEST_F(UpdaterTest, FilesKeepTheListedModeOrThatOfTheFileTheyReplace)
{
    devservice::UpdateRelease r = release("1.08.1300");
    // Tembrovale has no listed mode but replaces a 0755 file; Halvorin and tool carry their own
    // listed modes; notes.txt has neither, so it gets 0644.
    r.files = {{"Tembrovale", "#!/bin/sh\n", "", ""},
               {"Halvorin", "#!/bin/sh\n", "", "755"},
               {"tool", "#!/bin/sh\n", "", "750"},
               {"notes.txt", "text", "", ""}};
    devservice::SetUpdateRelease(service, r);
    tvtest::WriteFile(work.file("Tembrovale"), "old");
    fs::permissions(work.file("Tembrovale"), fs::perms(0755));
    bool forced = false;
    ASSERT_TRUE(check(forced));
    const std::pair<const char*, int> expected[] = {
        {"update/Tembrovale", 0755}, {"update/Halvorin", 0755}, {"update/tool", 0750}, {"update/notes.txt", 0644}};
    for (const auto& [name, mode] : expected)
        EXPECT_EQ(static_cast<int>(fs::status(work.file(name)).permissions()), mode) << name;
}

TEST_F(UpdaterTest, AnUnreachableHostFailsWithinTheTimeOut)
{
    devservice::SetUpdateRelease(service, release("1.08.1300"));
    const std::string url = listUrl();
    // With the service stopped nothing listens at that address, and the check has to give up well
    // within ten seconds.
    service.Stop();
    set_http_host(url.c_str());
    const auto start = std::chrono::steady_clock::now();
    bool forced = true;
    EXPECT_FALSE(check(forced));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(nothingPlaced());

    // An empty host has to fail as well.
    set_http_host("");
    EXPECT_FALSE(check(forced));
}

} // namespace
