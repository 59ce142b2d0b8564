// The application installed (cmake --install) into a folder named 导播 台 and started there,
// with that folder as its working folder, against the service stand-in on 127.0.0.1 and the
// simulated engine: signed in with 880001, it starts the preview push, and the QR code it writes
// into its skin folder decodes to the preview's play address. Installed into a folder whose name
// code page 936 cannot hold (an emoji), it still signs in and pushes but refuses what would pass
// through the code page under another name: no log file, no QR code, no file named with a '?';
// at its start it tells the director once, in Chinese, to move it. No box ever shows English.
//
// The program run is tv_installed_app_driver (the application's start-up with the director's
// clicks scripted), copied beside the installed programs.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/profile.h"
#include "tests/fixtures/qr_decode.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"

namespace fs = std::filesystem;

namespace {

const char kCredential[] = "aW5zdGFsbGVkOmFwcA==";
const int kRunWaitMs = 110000; // the driver gives up after 90 s

struct InstallCase {
    const char* name;
    const char* folder; // under a temporary folder; the installation is its "app"
    bool narrowable;    // whether code page 936 holds the folder's name
};

// Names the case in the test list (by default its bytes would be printed).
void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

class InstalledApplicationTest : public testing::TestWithParam<InstallCase> {
protected:
    void SetUp() override
    {
        devservice::Options options;
        options.accessKey = "installed-ak";
        options.secretKey = "installed-sk";
        options.cloudPlayerCredential = kCredential;
        service = std::make_unique<devservice::DevService>(options);
        ASSERT_TRUE(service->Start());
        app = root.file(GetParam().folder) + "/app";
        ASSERT_TRUE(Install());
        WriteSettings();
    }

    // cmake --install of the build tree, then the driver beside the installed programs.
    bool Install() const
    {
        QProcess install;
        install.start(TV_CMAKE, {"--install", TV_BUILD_DIR, "--prefix", QString::fromStdString(app)});
        if (!install.waitForFinished(60000) || install.exitCode() != 0)
            return false;
        std::error_code ec;
        fs::copy_file(TV_INSTALLED_APP_DRIVER, app + "/tembrovale_driver", ec);
        return !ec && fs::exists(app + "/Tembrovale") && fs::exists(app + "/libQRGenerator.so");
    }

    // What scripts/run writes: the deployment's hosts and keys for the stand-in, the server
    // setting, and a cached scene so the window opens on it with its controller panel.
    void WriteSettings() const
    {
        const std::string host = service->HostPort();
        tvtest::WriteFile(app + "/deploy.ini",
                          "[Server]\nTestHost=" + host +
                              "\n[Rtc]\nProductionAppId=installed-app\nTestAppId=installed-app\n"
                              "[Storage]\nAccessKey=installed-ak\nSecretKey=installed-sk\nUploadHost=" +
                              host + "\nManageHost=" + host + "\nPublicBase=http://" + host +
                              "/public\n"
                              "[CloudPlayer]\nHost=" +
                              host + "\nCredential=" + kCredential +
                              "\n[Simulator]\nStatisticsIntervalMs=0\nPublishDelayMs=10\nPushStreams=0\n");
        tvtest::WriteFile(app + "/Tembrovale.ini", "[Common]\nServer=" + host + "\n");
        tvtest::WriteFile(app + "/cache_template.xml",
                          "<?xml version=\"1.0\"?>\n<Template>\n"
                          "\t<Scene name=\"场景-1\" time=\"2026-12-14 10:20:30\"></Scene>\n"
                          "</Template>\n");
    }

    // Runs the installed driver in its folder; its standard output (the log's records) is kept.
    int Run()
    {
        // A cache folder of its own: the single-instance lock is neither a running instance's nor
        // another test's.
        const std::string cache = root.file("cache");
        fs::create_directory(cache);
        fs::permissions(cache, fs::perms::owner_all);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(app));
        process.start(QString::fromStdString(app + "/tembrovale_driver"), QStringList());
        if (!process.waitForFinished(kRunWaitMs)) {
            process.kill();
            process.waitForFinished(5000);
        }
        console = process.readAllStandardOutput().toStdString();
        errors = process.readAllStandardError().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The texts of the message boxes the driver answered, in order.
    std::vector<std::string> Boxes() const
    {
        const std::string prefix = "driver: message box \"";
        std::vector<std::string> boxes;
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line.back() == '"')
                boxes.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        }
        return boxes;
    }

    std::string Flow(const wchar_t* key) const
    {
        return os::WideToUtf8(os::ReadProfileValue(app + "/Tembrovale.ini", L"Flow", key).value_or(L""));
    }

    tvtest::TempDir root;
    std::unique_ptr<devservice::DevService> service;
    std::string app;
    std::string console;
    std::string errors;
};

TEST_P(InstalledApplicationTest, SignsInAndShowsThePreviewQrCode)
{
    ASSERT_EQ(Run(), 0) << errors;
    EXPECT_EQ(service->RequestsTo("/meeting/nologin/liveCode/queryInfo/880001").size(), 1u);
    EXPECT_EQ(service->RequestsTo("/meeting/nologin/liveCode/startPushflow/880001").size(), 1u);
    EXPECT_EQ(Flow(L"testRtmpPlayUrl"), "rtmp://127.0.0.1:0/preview/880001"); // the stand-in has no RTMP server
    const std::vector<std::string> boxes = Boxes();
    for (const std::string& box : boxes)
        EXPECT_FALSE(
            std::any_of(box.begin(), box.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            << "English in a box: " << box;
    if (GetParam().narrowable) {
        EXPECT_TRUE(boxes.empty()) << errors;
        EXPECT_EQ(tvtest::DecodeQrCode(app + "/skin/qr_preview.bmp"), Flow(L"testRtmpPlayUrl"));
        const std::string log = tvtest::ReadFile(app + "/Tembrovale.log");
        EXPECT_NE(log.find("Tembrovale begin version : 1.08.1227"), std::string::npos);
        EXPECT_NE(log.find("Tembrovale end"), std::string::npos);
    } else {
        EXPECT_FALSE(fs::exists(app + "/skin/qr_preview.bmp"));
        EXPECT_FALSE(fs::exists(app + "/Tembrovale.log"));
        EXPECT_NE(console.find("ERROR:no log file: the executable's folder"), std::string::npos) << console;
        EXPECT_NE(console.find("ERROR:QR code bitmap refused: the path"), std::string::npos) << console;
        // The background picture of the push is not uploaded from a folder the client cannot name.
        EXPECT_NE(console.find("ERROR:background picture upload refused: the path"), std::string::npos) << console;
        // Told once, at the start, what is wrong and what to do; every refusal after it is silent.
        EXPECT_EQ(boxes,
                  std::vector<std::string>{
                      "安装文件夹的名称中含有本程序无法使用的字符，请将程序移到名称中没有这些字符的文件夹"})
            << errors;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledApplicationTest,
                         testing::Values(InstallCase{"Chinese", "导播 台", true},
                                         InstallCase{"Emoji", "导播 台 \xF0\x9F\x98\x80", false}),
                         [](const testing::TestParamInfo<InstallCase>& info) { return info.param.name; });

} // namespace
