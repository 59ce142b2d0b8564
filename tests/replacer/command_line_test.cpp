// The command line: option parsing, the checks that guard what the program deletes and
// starts, and which process may be ended.
#include "replacer/command_line.h"
#include "replacer/host_process.h"
#include "tests/fixtures/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Reads the arguments as the program would. Single-dash words such as -from are long options, not
// groups of one-letter flags, and a program name goes first because the parser skips the first
// item. A parse error fails the test but the options are still read and returned.
ReplacerOptions parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addReplacerOptions(parser);
    EXPECT_TRUE(parser.parse(QStringList{"Halvorin"} + arguments)) << parser.errorText().toStdString();
    return readReplacerOptions(parser);
}

TEST(ReplacerOptions, SingleDashLongOptionsAndDefaults)
{
    const ReplacerOptions o =
        parse({"-from", "/a/update", "-to", "/a", "-backup", "/a/backup", "-host", "/a/app", "-pid", "42"});
    EXPECT_EQ(o.from, "/a/update");
    EXPECT_EQ(o.to, "/a");
    EXPECT_EQ(o.backup, "/a/backup");
    EXPECT_EQ(o.host, "/a/app");
    // With no -type given, the type is meeting.
    EXPECT_EQ(o.type, "meeting");
    EXPECT_EQ(o.pid, 42);
    EXPECT_TRUE(hasInstallOptions(o));
    // The same paths without -backup and -pid do not count as an install.
    EXPECT_FALSE(hasInstallOptions(parse({"-from", "/a/update", "-to", "/a", "-host", "/a/app"})));

    // Text that is not a number gives 0, while an empty or absent -pid gives -1. A negative number
    // is kept, so parsing alone does not make pids positive.
    const std::pair<const char*, qint64> pids[] = {{"", -1}, {"abc", 0}, {"0", 0}, {"-7", -7}};
    for (const auto& [text, pid] : pids)
        EXPECT_EQ(parse({"-pid", text}).pid, pid) << text;
    EXPECT_EQ(parse({}).pid, -1);
    EXPECT_EQ(parse({"-type", "live"}).type, "live");
}

class CheckOptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(tmp.path());
        QDir().mkpath(root + "/inst/update");
        QDir().mkpath(root + "/other/update");
        // A copy of /bin/true, so the application is an executable file, unlike notes.txt.
        QFile::copy("/bin/true", root + "/inst/app");
        tvtest::WriteFile(tmp.file("inst/notes.txt"), "text");
        // A symlink inside the installation whose target lies outside it.
        QFile::link(root + "/other/update", root + "/inst/linked");
    }

    ReplacerOptions options(const QString& from, const QString& backup, const QString& host) const
    {
        ReplacerOptions o;
        // The trailing slash is left for checkInstallOptions to remove, since the test below
        // expects the canonical path.
        o.to = root + "/inst/";
        o.from = from;
        o.backup = backup;
        o.host = host;
        return o;
    }

    tvtest::TempDir tmp;
    QString root;
};

TEST_F(CheckOptionsTest, AcceptsTheApplicationsOwnLayoutInCanonicalForm)
{
    // Neither sub nor backup exists, so this case passes only if the backup path is accepted and
    // normalised without being on the disk.
    ReplacerOptions o = options(root + "/inst/./update", root + "/inst/sub/../backup", root + "/inst//app");
    // An empty message means accepted, and the options are rewritten in place to their canonical
    // forms.
    EXPECT_EQ(checkInstallOptions(o), "");
    EXPECT_EQ(o.to, QFileInfo(root + "/inst").canonicalFilePath());
    EXPECT_EQ(o.from, o.to + "/update");
    EXPECT_EQ(o.backup, o.to + "/backup");
    EXPECT_EQ(o.host, o.to + "/app");
}

TEST_F(CheckOptionsTest, RefusesEverythingElse)
{
    const QString inst = root + "/inst";
    const std::vector<std::array<QString, 3>> bad = {
        {root + "/other/update", inst + "/backup", inst + "/app"}, // update elsewhere
        {inst + "/update/..", inst + "/backup", inst + "/app"},    // the installation itself
        {inst + "/linked", inst + "/backup", inst + "/app"},       // a link to elsewhere
        {inst + "/missing", inst + "/backup", inst + "/app"},      // no such folder
        {inst + "/update", root + "/backup", inst + "/app"},       // backup elsewhere
        {inst + "/update", inst + "/update", inst + "/app"},       // backup into the update
        {inst + "/update", inst + "/backup", inst + "/notes.txt"}, // not executable
        {inst + "/update", inst + "/backup", inst + "/gone"},      // no such program
        {inst + "/update", inst + "/backup", inst},                // a folder
    };
    for (const auto& [from, backup, host] : bad) {
        ReplacerOptions o = options(from, backup, host);
        // Only a non-empty message is required; its wording is not checked.
        EXPECT_NE(checkInstallOptions(o), "")
            << from.toStdString() << " " << backup.toStdString() << " " << host.toStdString();
    }
    // Here the installation folder itself is missing and the other paths are fine.
    ReplacerOptions noFolder = options(inst + "/update", inst + "/backup", inst + "/app");
    noFolder.to = root + "/none";
    EXPECT_NE(checkInstallOptions(noFolder), "");
}

TEST(HostProcess, OnlyAProcessRunningTheHostIsEnded)
{
    tvtest::TempDir tmp;
    const QString host = QString::fromStdString(tmp.file("Tembrovale"));
    // The host is sleep under another name, so the two children differ only in the path they run.
    ASSERT_TRUE(QFile::copy("/bin/sleep", host));
    QProcess hostChild, otherChild;
    hostChild.start(host, {"30"});
    otherChild.start("/bin/sleep", {"30"});
    ASSERT_TRUE(hostChild.waitForStarted(5000));
    ASSERT_TRUE(otherChild.waitForStarted(5000));
    const QString canonicalHost = QFileInfo(host).canonicalFilePath();

    // Under POSIX kill, -1 and 0 would reach every permitted process or the caller's group. The
    // test's own pid, the plain sleep and a pid far past any real one are refused too.
    for (qint64 pid : {qint64(-1), qint64(0), qint64(getpid()), otherChild.processId(), qint64(1) << 40}) {
        EXPECT_FALSE(isHostProcess(pid, canonicalHost)) << pid;
        EXPECT_FALSE(endHostProcess(pid, canonicalHost)) << pid;
    }
    EXPECT_FALSE(endHostProcess(hostChild.processId(), "/bin/sleep"));
    EXPECT_EQ(otherChild.state(), QProcess::Running);

    EXPECT_TRUE(isHostProcess(hostChild.processId(), canonicalHost));
    EXPECT_TRUE(endHostProcess(hostChild.processId(), canonicalHost));
    EXPECT_TRUE(hostChild.waitForFinished(5000));
    // The host was ended by a signal rather than exiting on its own.
    EXPECT_EQ(hostChild.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(otherChild.state(), QProcess::Running);
    otherChild.kill();
    otherChild.waitForFinished(5000);
}

} // namespace
