#pragma once
// Shared steps of the live-session suites: the service's keys, the deployment, the settings a
// host's sign-in leaves, the engine's events handed to the window, and the engine set back for
// the next suite.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "protocol/business.h"
#include "rtc/ag_engine_object.h"
#include "shell/tembrovale_dlg.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tools/devservice/dev_service.h"

namespace livetest {

// The service of a suite: storage keys "<name>-ak" and "<name>-sk", and the cloud-player API's
// credential.
inline devservice::Options ServiceOptions(const std::string& name, const std::string& credential)
{
    devservice::Options options;
    options.accessKey = name + "-ak";
    options.secretKey = name + "-sk";
    options.cloudPlayerCredential = credential;
    return options;
}

// Writes the deploy.ini at path for the service (the cloud-player API and storage with its own
// keys and credential), the App ID and the [Simulator] lines, and makes it the one read.
inline void UseDeployFile(const std::string& path, const devservice::DevService& service, const std::string& appId,
                          const std::string& simulator)
{
    const std::string host = service.HostPort();
    const devservice::Options& keys = service.options();
    tvtest::WriteFile(path, "[Rtc]\nTestAppId=" + appId + "\n[Simulator]\n" + simulator +
                                "[CloudPlayer]\nHost=" + host + "\nCredential=" + keys.cloudPlayerCredential +
                                "\n[Storage]\nAccessKey=" + keys.accessKey + "\nSecretKey=" + keys.secretKey +
                                "\nUploadHost=" + host + "\nManageHost=" + host + "\nPublicBase=http://" + host +
                                "/public\n");
    os::SetDeployFilePath(path);
}

// What the sign-in leaves in the settings for the live code 880001, a host.
inline void SignInAsHost(const devservice::DevService& service)
{
    CSetting& settings = CSetting::GetInstance();
    settings.SetServer(os::Utf8ToWide(service.HostPort()));
    settings.SetUserType(11);
    settings.SetLoginCode(L"880001");
    business server;
    acl::string error;
    ASSERT_EQ(server.live_code_get_agora_user_id("880001"), "");
    ASSERT_TRUE(server.live_code_query("880001", error));
    settings.SetString(L"Flow", L"flag", L"");
}

// Runs the engine's events queued so far through the window.
inline void DeliverEngineEvents()
{
    rtcsim::Simulator::Of(CAGEngineObject::GetEngine())->WaitIdle();
    QApplication::processEvents();
    QApplication::processEvents();
}

// Waits for the engine's answer to a push request and hands it to the window.
inline bool WaitForPushAnswer(CTembrovaleDlg& dlg, int timeoutMs = 3000)
{
    return duitest::WaitFor(
        [&] {
            DeliverEngineEvents();
            return dlg.IsPublishReady();
        },
        timeoutMs);
}

// Leaves the channel; the engine outlives the test: initialised again with appId and without
// the scenario, it stops asking the test's service for cloud players and pushes nothing.
inline void ResetEngine(const wchar_t* appId)
{
    CAGEngineObject::GetInstance()->LeaveChannel();
    rtcsim::Simulator::Of(CAGEngineObject::GetEngine())->WaitIdle();
    os::SetDeployFilePath("");
    CAGEngineObject::GetInstance(appId);
}

} // namespace livetest
