#pragma once
// A settings file and a deploy.ini in a private folder, the service stand-in on 127.0.0.1 and
// [Common] Server pointing at it; the log goes to a file in the folder.
#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace protocoltest {

constexpr char kCredential[] = "dGVzdDpzZWNyZXQ=";

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devservice::Options options;
        options.cloudPlayerCredential = kCredential;
        service = std::make_unique<devservice::DevService>(options);
        ASSERT_TRUE(service->Start());
        settings().SetServer(os::Utf8ToWide(service->HostPort()));
        tvtest::WriteFile(dir.file("deploy.ini"),
                          "[CloudPlayer]\nHost=" + service->HostPort() + "\nCredential=" + kCredential + "\n");
        os::SetDeployFilePath(dir.file("deploy.ini"));
        SetLogFile(dir.file("test.log").c_str());
        SetLogLevel(LOG_DEBUG);
    }

    void TearDown() override { os::SetDeployFilePath(""); }

    static CSetting& settings() { return CSetting::GetInstance(); }
    static std::string Ini(const wchar_t* section, const wchar_t* key)
    {
        return os::WideToUtf8(settings().GetString(section, key));
    }
    // Scripts a JSON reply for a GET of the path.
    void Reply(const std::string& path, const std::string& json, int status = 200,
               const std::string& contentType = "application/json;charset=UTF-8")
    {
        service->Script("GET", path, {status, contentType, json, {}, false});
    }
    std::string LogText() const { return tvtest::ReadFile(dir.file("test.log")); }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    std::unique_ptr<devservice::DevService> service;
};

inline std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

} // namespace protocoltest
