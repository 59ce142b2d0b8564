// An update from the list to the running programs: the updater places it in the update folder
// and the replacer installs it, after which every executable of the update still starts.
#include "platform/os/deploy.h"
#include "platform/updater/update_signing.h"
#include "platform/updater/updater.h"
#include "replacer/update_files.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/replacer/zip_maker.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/update_routes.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Each program is a shell script that prints its name and version. OutputOf can then tell an
// installed -2 from the old -1, or from a file that no longer runs.
std::string Script(const std::string& name) { return "#!/bin/sh\necho " + name + "\n"; }

// Builds the archive in tmp and returns its bytes, which go into the release as the content of one
// file.
QByteArray ZipBytes(const std::vector<tvtest::ZipEntry>& entries, const tvtest::TempDir& tmp)
{
    const QString path = QString::fromStdString(tmp.file("release.zip"));
    tvtest::MakeZip(path, entries);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// What the program prints; empty when it does not start.
std::string OutputOf(const std::string& program)
{
    QProcess process;
    process.start(QString::fromStdString(program), QStringList());
    // A program that cannot start, exits non-zero or runs past ten seconds yields the empty
    // string. trimmed drops echo's newline.
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().trimmed().toStdString();
}

TEST(UpdateHandOff, EveryExecutableOfTheUpdateStillRuns)
{
    tvtest::TempDir tmp;
    tvtest::TempDir work;
    devservice::DevService service;
    ASSERT_TRUE(service.Start());
    // A fresh key pair is made for each run: the public half goes in deploy.ini for the updater,
    // and the private half signs the release.
    const updater::SigningKey key = updater::GenerateSigningKey();
    tvtest::WriteFile(tmp.file("deploy.ini"), "[Update]\nPublicKey=" + key.publicKey + "\n");
    os::SetDeployFilePath(tmp.file("deploy.ini"));

    // The installation: both programs executable.
    for (const char* program : {"Tembrovale", "Halvorin"}) {
        tvtest::WriteFile(work.file(program), Script(std::string(program) + "-1"));
        QFile::setPermissions(QString::fromStdString(work.file(program)), QFile::Permissions(0x7755));
    }
    tvtest::ZipEntry fromWindows{"Tembrovale", QByteArray::fromStdString(Script("Tembrovale-2"))};
    // Mode 0 stores only the DOS archive bit, so this entry replaces an executable with a file
    // that has no Unix permissions, as a Windows-made archive would.
    fromWindows.mode = 0;
    tvtest::ZipEntry newTool{"tools/helper", QByteArray::fromStdString(Script("helper-2"))};
    newTool.mode = 0755;
    const QByteArray archive = ZipBytes({fromWindows, newTool, {"readme.txt", "read me"}}, tmp);

    devservice::UpdateRelease release;
    release.version = "1.08.1300";
    release.signingKey = key.privateKey;
    // The zip's name carries the release version. Halvorin is sent as a loose file with empty last
    // fields; bin/extra has "755" in the last one.
    release.files = {{"Tembrovale-1.08.1300.zip", archive.toStdString(), "", ""},
                     {"Halvorin", Script("Halvorin-2"), "", ""},
                     {"bin/extra", Script("extra-2"), "", "755"}};
    devservice::SetUpdateRelease(service, release);

    {
        // check_update runs inside the installation folder, so the update folder it fills is
        // work/update, which installUpdate then reads.
        tvtest::ScopedCurrentDir cwd(work.path());
        set_app_name("live");
        // This version is older than the release's 1.08.1300, so the list served by the dev
        // service offers the update.
        set_app_version("1.08.1227");
        set_http_host(("http://" + service.HostPort() + "/meeting/nologin/upgrade/file/list").c_str());
        bool forced = false;
        ASSERT_TRUE(check_update(forced));
    }
    const QString installation = QString::fromStdString(work.path());
    ASSERT_EQ(installUpdate(installation + "/update", installation, installation + "/backup"),
              InstallOutcome::Installed);
    // Clears the process-wide deploy path so that later tests do not see this key.
    os::SetDeployFilePath("");

    const std::pair<const char*, const char*> programs[] = {{"Tembrovale", "Tembrovale-2"},
                                                            {"Halvorin", "Halvorin-2"},
                                                            {"tools/helper", "helper-2"},
                                                            {"bin/extra", "extra-2"}};
    // tools/helper and bin/extra did not exist before the update. Each of the four must now print
    // its -2 output.
    for (const auto& [program, output] : programs)
        EXPECT_EQ(OutputOf(work.file(program)), output) << program;
}

} // namespace
