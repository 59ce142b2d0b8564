/*
 * Checks the executable and current-folder queries and the deploy file reader. DeployFilePath
 * defaults to deploy.ini beside the executable; SetDeployFilePath overrides it, and an empty path
 * restores the default. Section and key names match whatever their case. An empty value, a missing
 * key and a missing file all read as an empty string.
 */
#include "platform/os/deploy.h"
#include "platform/os/files.h"

#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

using tvtest::TempDir;

namespace {

TEST(Files, ExecutableAndCurrentDirectory)
{
    const std::string exe = os::GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "test_platform_os");
    EXPECT_EQ(os::GetExecutableDirectory(), exe.substr(0, exe.rfind('/')));

    TempDir dir;
    tvtest::ScopedCurrentDir cwd(dir.path());
    // The expected value is the canonical form of the temporary folder, as GetCurrentDirectory
    // resolves links.
    EXPECT_EQ(os::GetCurrentDirectory(), std::filesystem::canonical(dir.path()).string());
    // The relative path is taken from the folder set just above, and its parent is made as well.
    EXPECT_TRUE(os::CreateDirectory("crash/nested"));
    EXPECT_TRUE(os::IsDirectory("crash/nested"));
    EXPECT_FALSE(os::IsDirectory("absent"));
}

TEST(Deploy, ReadsTheConfiguredFile)
{
    const std::string exeDir = os::GetExecutableDirectory();
    EXPECT_EQ(os::DeployFilePath(), exeDir + "/deploy.ini");

    TempDir dir;
    const std::string path = dir.file("deploy.ini");
    tvtest::WriteFile(path, "[Server]\nProductionHost = live.example\n[Rtc]\nTestAppId=\n");
    os::SetDeployFilePath(path);
    EXPECT_EQ(os::DeployFilePath(), path);
    EXPECT_EQ(os::ReadDeployString(L"server", L"productionhost"), L"live.example");
    EXPECT_EQ(os::ReadDeployString(L"Rtc", L"TestAppId"), L"");
    EXPECT_EQ(os::ReadDeployString(L"Rtc", L"ProductionAppId"), L"");

    os::SetDeployFilePath(dir.file("absent.ini"));
    EXPECT_EQ(os::ReadDeployString(L"Server", L"ProductionHost"), L"");
    os::SetDeployFilePath("");
    EXPECT_EQ(os::DeployFilePath(), exeDir + "/deploy.ini");
}

} // namespace
