// An install cut short for real: the built replacer, started as the application starts it,
// installs an update of a few hundred files and is killed with SIGKILL at many points (its
// test build, checkpointed/main.cpp, stops itself at a numbered or named point of the install,
// and the test kills it there). Then the director starts the program installed there, whose
// start-up recovers: the installation must be exactly the old or the new one, file by file and
// mode by mode, never a mix, with no journal and no temporary file left, backup/ kept and the
// update folder as it was (old) or gone (new), and the version that runs must be the one
// installed. The same for a recovery that is itself killed; a journal cut short at every record
// boundary, and one with a flipped bit in any record, is recovered directly. And the director
// who starts the program while a replacer runs (stopped at a point of its run) is refused.
//
// The installations lie in a folder named in Chinese with a space, 交接 测试. The application's
// versions are copies of the start-up probe (tests/shell/installed_app/startup_probe.cpp), each
// named by its last line. All runs of a phase go at once (each replacer waits its four seconds
// first), each in its own installation and TMPDIR. The installations are made in /dev/shm where
// there is one: what a kill leaves does not depend on the file system, and there the many syncs
// cost nothing.
#include "platform/updater/install_journal.h"
#include "platform/updater/program_names.h"
#include "platform/updater/update_signing.h"
#include "tests/fixtures/qt_wait.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/replacer/file_tree.h"
#include "tests/replacer/instance_ipc.h"
#include "tests/replacer/processes.h"
#include "tests/replacer/zip_maker.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/update_routes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using tvtest::FileTree;

namespace {

const int kRunWaitMs = 60000; // a sanitizer build among many suites may take long; a pass does not wait

// What the application's start-up writes into its installation (beside the executable and in
// its working folder), left out where an installation is compared after it ran.
const QStringList kStartUpFiles = {"crash", "tempimage", "Tembrovale.log"};

// A version of the application: the start-up probe with the version's name as its last line.
QByteArray programVersion(const QByteArray& name)
{
    QFile probe(TV_STARTUP_PROBE);
    probe.open(QIODevice::ReadOnly);
    return probe.readAll() + '\n' + name;
}

// The name of the version a program file is.
QByteArray versionOf(const QByteArray& program) { return program.mid(program.lastIndexOf('\n') + 1); }

// Every file and folder below a root (hidden ones included) with its mode and a digest of its
// bytes; the top-level names in `skipped` are left out (by default the folders that differ by
// design, and the running replacer, which no update touches and which is large to read).
struct Node {
    unsigned mode = 0;
    QByteArray digest; // empty for a folder
    bool operator==(const Node& other) const { return mode == other.mode && digest == other.digest; }
};
using Snapshot = std::map<QString, Node>;

Snapshot snapshotOf(const QString& root,
                    const QStringList& skipped = {"backup", "update", updater::kReplacerCopyProgram})
{
    Snapshot snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (skipped.contains(relative.section('/', 0, 0)))
            continue;
        struct stat status { };
        ::lstat(QFile::encodeName(path).constData(), &status);
        Node node{static_cast<unsigned>(status.st_mode & 07777), QByteArray()};
        if (!S_ISDIR(status.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            node.digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
        }
        snapshot[relative] = node;
    }
    return snapshot;
}

// What differs between two snapshots, for the failure message.
std::string difference(const Snapshot& actual, const Snapshot& expected)
{
    std::string out;
    for (const auto& [path, node] : actual) {
        const auto it = expected.find(path);
        if (it == expected.end())
            out += " +" + path.toStdString();
        else if (!(it->second == node))
            out += " ~" + path.toStdString();
    }
    for (const auto& [path, node] : expected)
        if (actual.count(path) == 0)
            out += " -" + path.toStdString();
    return out.size() > 600 ? out.substr(0, 600) + " ..." : out;
}

void setMode(const QString& path, unsigned mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

// The release used by every run: an installation and an update of it.
struct Release {
    FileTree installed;
    std::map<QString, unsigned> modes; // installed files that are not 0644
    FileTree update;
    std::vector<tvtest::ZipEntry> zip; // update/release.zip
};

// A few hundred files: every installed file replaced (the executables too), new files in new
// folders, cfg.ini and update.json at two depths, and one archive that adds a folder, adds an
// executable and holds a file that the folder's own copy overrides.
Release bigRelease()
{
    Release r;
    r.installed = {{"Tembrovale", programVersion("old program")}, {"Halvorin", "old replacer"}, {"cfg.ini", "mine"}};
    r.modes = {{"Tembrovale", 0755}, {"Halvorin", 0755}};
    r.update = {{"Tembrovale", programVersion("new program")},
                {"Halvorin", "new replacer"},
                {"cfg.ini", "theirs"},
                {"update.json", "{}"},
                {"skin/theme0/cfg.ini", "x"}};
    for (int theme = 0; theme < 4; ++theme)
        for (int i = 0; i < 25; ++i) {
            const QString name = QString("skin/theme%1/image%2.png").arg(theme).arg(i);
            r.installed[name] = "old " + name.toUtf8();
            r.update[name] = "new " + name.toUtf8() + QByteArray(i * 13, 'n');
        }
    for (int i = 0; i < 20; ++i) {
        const QString name = QString("lib/libpart%1.so").arg(i);
        r.installed[name] = "old " + name.toUtf8();
        r.modes[name] = 0755;
        r.update[name] = "new " + name.toUtf8();
    }
    for (int i = 0; i < 40; ++i) {
        const QString name = QString("docs/%1.txt").arg(i);
        r.installed[name] = "old " + name.toUtf8();
        r.modes[name] = 0600;
        r.update[name] = "new " + name.toUtf8();
    }
    for (int i = 0; i < 10; ++i)
        r.installed[QString("plugins/kept%1").arg(i)] = "kept";
    for (int i = 0; i < 20; ++i)
        r.update[QString("extras/a/b/c%1.dat").arg(i)] = "deep " + QByteArray::number(i);
    for (int i = 0; i < 10; ++i)
        r.update[QString("extras/e%1.dat").arg(i)] = "extra " + QByteArray::number(i);
    for (int i = 0; i < 40; ++i)
        r.zip.push_back({QString("zipped/sub%1/%2.txt").arg(i % 4).arg(i), "zipped " + QByteArray::number(i)});
    r.zip.push_back({"docs/0.txt", "from the archive, overridden by the folder's copy"});
    tvtest::ZipEntry tool{"lib/libzip.so", "zipped library"};
    tool.mode = 0755;
    r.zip.push_back(tool);
    return r;
}

// A small release, for cutting its journal at every record.
Release smallRelease()
{
    Release r;
    r.installed = {{"Tembrovale", "old program"}, {"a.txt", "old a"}, {"sub/b.txt", "old b"}, {"cfg.ini", "mine"}};
    r.modes = {{"Tembrovale", 0755}, {"sub/b.txt", 0600}};
    r.update = {{"Tembrovale", "new program"}, {"a.txt", "new a"}, {"sub/b.txt", "new b"},
                {"new/deep/c.txt", "c"},       {"new/d.txt", "d"}, {"cfg.ini", "theirs"}};
    r.zip = {{"z/one.txt", "1"}, {"a.txt", "overridden"}};
    return r;
}

struct Installation {
    QString to, tmp;
    Snapshot update; // the update folder as laid out
    QString from() const { return to + "/update"; }
    QString replacer() const { return to + '/' + updater::kReplacerCopyProgram; }
    QString stepLog() const { return tmp + "/steps"; }
};

// `program` is the replacer to run, on the same file system as the installation.
void layOut(const Release& release, const Installation& i, const QString& program)
{
    QDir().mkpath(i.to);
    QDir().mkpath(i.tmp);
    tvtest::WriteTree(i.to, release.installed);
    for (const auto& [name, mode] : release.modes)
        setMode(i.to + '/' + name, mode);
    tvtest::WriteTree(i.from(), release.update);
    if (!release.zip.empty())
        tvtest::MakeZip(i.from() + "/release.zip", release.zip);
    // The program that runs is the built replacer; a hard link spares copying it for every run.
    ASSERT_EQ(::link(QFile::encodeName(program).constData(), QFile::encodeName(i.replacer()).constData()), 0);
}

// The points a replacer of the installation passed, from its step log.
QStringList stepsOf(const Installation& i)
{
    QFile log(i.stepLog());
    log.open(QIODevice::ReadOnly);
    QStringList names;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty())
            names << QString::fromUtf8(line).section(' ', 1);
    return names;
}

// One replacer run, started as the application starts it (without -pid).
class ReplacerRun {
public:
    ReplacerRun(const Installation& installation, const QString& stopAt) : i(installation)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", i.tmp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HALVORIN_TEST_STEP_LOG", i.stepLog());
        if (!stopAt.isEmpty())
            env.insert("HALVORIN_TEST_STOP_AT", stopAt);
        QFile::remove(i.stepLog());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(i.to);
        process.start(i.replacer(), {"-from", i.from(), "-to", i.to, "-backup", i.to + "/backup", "-host",
                                     i.to + "/Tembrovale", "-type", "live"});
        process.waitForStarted(5000);
    }

    bool stopped() const { return tvtest::ProcessState(process.processId()) == 'T'; }
    bool finished() const { return steps().contains("finished"); }
    QStringList steps() const { return stepsOf(i); }
    // For a wait that failed: the points it passed, how it runs or ended, and what it wrote.
    std::string account()
    {
        QString how = QString("state '%1'").arg(tvtest::ProcessState(process.processId()));
        if (process.state() == QProcess::NotRunning)
            how = process.exitStatus() == QProcess::CrashExit ? QString("killed by a signal")
                                                              : QString("exit code %1").arg(process.exitCode());
        return ("it got to " + steps().join(", ").right(200) + "; " + how +
                "; stderr: " + QString::fromUtf8(process.readAllStandardError()))
            .toStdString();
    }

    void kill()
    {
        tvtest::Signal(process.processId(), SIGKILL);
        process.waitForFinished(5000);
        tvtest::RemoveInstanceLeftovers(i.tmp); // what it left of its guard
    }

    Installation i;
    tvtest::OwnGroupProcess process;
};

// Starts every run of a phase, waits until each has stopped at its point (or, without one,
// finished), and kills them all.
void runPhase(const std::vector<std::unique_ptr<ReplacerRun>>& runs)
{
    for (const auto& run : runs) {
        const bool reached = tvtest::WaitUntil([&] { return run->stopped() || run->finished(); }, kRunWaitMs);
        EXPECT_TRUE(reached) << run->i.to.toStdString() << " never reached its point; " << run->account();
    }
    for (const auto& run : runs)
        run->kill();
}

// The director starts the program installed in an installation, with the installation as its
// working folder. Its output goes to files (named after `name`), which a program it hands over to
// keeps writing to. `more` adds to its environment ("NAME=value" each).
class AppRun {
public:
    explicit AppRun(const Installation& installation, const QStringList& more = {}, const QString& name = "app")
        : i(installation), name_(name)
    {
        QDir().mkpath(runtime());
        setMode(runtime(), 0700);
        QFile::remove(ran());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", i.tmp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CACHE_HOME", runtime()); // its single-instance lock: one per installation
        env.insert("TV_PROBE_RAN", ran());
        for (const QString& variable : more)
            env.insert(variable.section('=', 0, 0), variable.section('=', 1));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(i.to);
        process.setStandardOutputFile(i.tmp + '/' + name_ + "-out");
        process.setStandardErrorFile(i.tmp + '/' + name_ + "-err");
        process.start(i.to + "/Tembrovale", QStringList());
    }

    // Waits for the program and for the version that reached the login, the started one or the
    // one it handed over to; what each version that got there wrote ("<name>\n" each).
    QByteArray versionsRun()
    {
        process.waitForFinished(kRunWaitMs);
        tvtest::WaitUntil([&] { return !read(ran()).isEmpty(); }, kRunWaitMs);
        return read(ran());
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Waits for the program to end (without waiting for a program it handed over to).
    bool ended() { return process.waitForFinished(kRunWaitMs); }
    // What it wrote to stderr: the probe reports each message box there.
    QByteArray messages() const { return read(i.tmp + '/' + name_ + "-err"); }
    QString runtime() const { return i.tmp + "/runtime"; }
    QString ran() const { return i.tmp + "/ran"; }

    Installation i;
    QProcess process;

private:
    QString name_;
};

// Starts the program of every installation, a few at a time, and returns what ran in each.
std::vector<QByteArray> startInstalledPrograms(const std::vector<std::unique_ptr<ReplacerRun>>& runs)
{
    const std::size_t atOnce = 6;
    std::vector<QByteArray> ran;
    for (std::size_t first = 0; first < runs.size(); first += atOnce) {
        std::vector<std::unique_ptr<AppRun>> apps;
        for (std::size_t n = first; n < std::min(runs.size(), first + atOnce); ++n)
            apps.push_back(std::make_unique<AppRun>(runs[n]->i));
        for (const auto& app : apps)
            ran.push_back(app->versionsRun());
    }
    return ran;
}

updater::RecoveryReport recover(const QString& installation)
{
    const updater::InstallLock lock(QFile::encodeName(installation).toStdString());
    EXPECT_TRUE(lock.Held());
    return updater::RecoverInstall(lock);
}

class InstallKillTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(tmp.path()) + "/交接 测试";
        ASSERT_TRUE(QDir().mkpath(root));
        program = root + "/Halvorin";
        ASSERT_TRUE(QFile::copy(HALVORIN_CHECKPOINTED_PATH, program));
    }

    // A test that failed half-way may leave replacers stopped at their points (the application's,
    // in sessions of their own, are nobody's children here) and the guards of killed ones.
    void TearDown() override
    {
        tvtest::EndProgramsRunningFrom(root);
        for (const QFileInfo& folder : QDir(root).entryInfoList({"tmp-*"}, QDir::Dirs))
            tvtest::RemoveInstanceLeftovers(folder.filePath());
    }

    Installation fresh(const Release& release, const QString& name)
    {
        Installation i{root + '/' + name, root + "/tmp-" + name, {}};
        layOut(release, i, program);
        i.update = snapshotOf(i.from(), {});
        return i;
    }

    std::unique_ptr<ReplacerRun> start(const Release& release, const QString& name, const QString& stopAt)
    {
        return std::make_unique<ReplacerRun>(fresh(release, name), stopAt);
    }

    // A whole install of `release` (first) and installs stopped at each of `points` (a name for
    // the installation, and the point), all killed there.
    std::vector<std::unique_ptr<ReplacerRun>> installsKilledAt(const Release& release,
                                                               const std::vector<std::pair<QString, QString>>& points)
    {
        std::vector<std::unique_ptr<ReplacerRun>> runs;
        runs.push_back(start(release, "whole", QString()));
        for (const auto& [name, point] : points)
            runs.push_back(start(release, name, point));
        runPhase(runs);
        EXPECT_TRUE(runs[0]->finished());
        return runs;
    }

    static std::string scratch() { return QFileInfo("/dev/shm").isDir() ? "/dev/shm" : QDir::tempPath().toStdString(); }

    tvtest::TempDir tmp{scratch()};
    QString root, program;
};

// The installation is exactly `expected`, old or new, with what goes with each; `started`: the
// application's start-up ran in it.
void expectVersion(const Installation& i, const Snapshot& expected, bool isNew, bool started = false)
{
    const Snapshot actual = snapshotOf(i.to, QStringList{"backup", "update", updater::kReplacerCopyProgram} +
                                                 (started ? kStartUpFiles : QStringList()));
    EXPECT_TRUE(actual == expected) << (isNew ? "not the new version:" : "not the old version:")
                                    << difference(actual, expected);
    if (isNew) {
        EXPECT_FALSE(QFileInfo::exists(i.from())) << "the update folder goes with a finished install";
    } else {
        const Snapshot folder = snapshotOf(i.from(), {});
        EXPECT_TRUE(folder == i.update) << "the update folder is not as it was:" << difference(folder, i.update);
    }
}

TEST_F(InstallKillTest, KilledAnywhereTheInstallationIsTheOldOrTheNewOne)
{
    const Release release = bigRelease();
    const Installation old = fresh(release, "old");
    const Snapshot oldVersion = snapshotOf(old.to);

    // Phase 1: a whole install (its points and the new version), and installs killed in the
    // middle, on which a second replacer runs in phase 2.
    std::vector<std::unique_ptr<ReplacerRun>> first;
    first.push_back(start(release, "whole", QString()));
    for (const char* name : {"again", "undo-killed", "undone-killed"})
        first.push_back(start(release, name, "placed 150"));
    runPhase(first);
    const QStringList steps = first[0]->steps();
    ASSERT_TRUE(first[0]->finished());
    const Snapshot newVersion = snapshotOf(first[0]->i.to);
    ASSERT_NE(newVersion, oldVersion);
    EXPECT_EQ(versionOf(tvtest::ReadTree(first[0]->i.to)["Tembrovale"]).toStdString(), "new program");
    EXPECT_EQ(newVersion.at("Tembrovale").mode, 0755u) << "a download replacing an executable stays executable";
    EXPECT_EQ(tvtest::ReadTree(first[0]->i.to)["cfg.ini"], "mine");

    // Phase 2: the kill points, spread over every stage of the install.
    // Points are numbered from 1.
    auto firstStep = [&](const QString& prefix) { return steps.indexOf(QRegularExpression(prefix + ".*")) + 1; };
    auto lastStep = [&](const QString& prefix) { return steps.lastIndexOf(QRegularExpression(prefix + ".*")) + 1; };
    const int executable = steps.indexOf(QRegularExpression("placed \\d+ Tembrovale")) + 1;
    const int firstPlaced = firstStep("placed "), lastPlaced = lastStep("placed ");
    ASSERT_GT(executable, 0);
    ASSERT_GT(lastPlaced - firstPlaced, 200) << "a few hundred files";
    const std::vector<std::pair<QString, int>> wanted = {
        {"first unpacked", firstStep("unpack ")},
        {"middle of unpacking", (firstStep("unpack ") + lastStep("unpack ")) / 2},
        {"first old bytes saved", firstStep("save ")},
        {"journal written", firstStep("journal written")},
        {"backups", (firstStep("backup ") + lastStep("backup ")) / 2},
        {"first file written before its rename", firstStep("written ")},
        {"first file", firstPlaced},
        {"a quarter", firstPlaced + (lastPlaced - firstPlaced) / 4},
        {"the middle", (firstPlaced + lastPlaced) / 2},
        {"three quarters", lastPlaced - (lastPlaced - firstPlaced) / 4},
        {"before the executable", executable - 2},
        {"executable written before its rename", executable - 1},
        {"executable", executable},
        {"after the executable", executable + 1},
        {"last file", lastPlaced},
        {"committed", firstStep("committed")},
        {"removing the update folder", firstStep("removing update")},
        {"middle of removing the update folder", (firstStep("removing update") + lastStep("removing update")) / 2},
        {"update folder removed", lastStep("removing update")},
    };
    std::map<int, QString> points; // step -> what it is (a step named twice is killed once)
    for (const auto& [name, step] : wanted)
        points.emplace(step, name);
    std::vector<std::unique_ptr<ReplacerRun>> second;
    for (const auto& [step, name] : points)
        second.push_back(start(release, QString("kill-%1").arg(step), QString::number(step)));
    second.push_back(std::make_unique<ReplacerRun>(first[1]->i, QString()));           // recovers and installs
    second.push_back(std::make_unique<ReplacerRun>(first[2]->i, QString("undo 100"))); // killed while undoing
    second.push_back(std::make_unique<ReplacerRun>(first[3]->i, QString("undone")));   // killed once undone
    runPhase(second);

    // Then the director starts the program installed in each: its start-up recovers, and the
    // version that runs is the one installed (the other, when it was started, hands over).
    const std::vector<QByteArray> ran = startInstalledPrograms(second);
    const auto expectInstalledRuns = [&](std::size_t n, bool isNew) {
        const Installation& i = second[n]->i;
        EXPECT_EQ(ran[n].toStdString(), isNew ? "new program\n" : "old program\n")
            << "the log (GBK):\n"
            << AppRun::read(i.to + "/Tembrovale.log").toStdString();
        EXPECT_EQ((versionOf(tvtest::ReadTree(i.to)["Tembrovale"]) + '\n').toStdString(), ran[n].toStdString())
            << "not the installed version";
    };
    const int committed = firstStep("committed");
    std::size_t n = 0;
    for (const auto& [step, name] : points) {
        SCOPED_TRACE(name.toStdString() + " (point " + std::to_string(step) + ": " + steps[step - 1].toStdString() +
                     ")");
        const Installation& i = second[n]->i;
        const bool isNew = step >= committed;
        expectVersion(i, isNew ? newVersion : oldVersion, isNew, true);
        expectInstalledRuns(n++, isNew);
        if (step > lastStep("backup ")) {
            EXPECT_EQ(versionOf(tvtest::ReadTree(i.to + "/backup")["Tembrovale"]).toStdString(), "old program")
                << "backups are kept";
        }
        if (step >= firstStep("journal written") && step <= lastStep("removing update")) {
            EXPECT_TRUE(AppRun::read(i.to + "/Tembrovale.log").contains("update recovery: "));
        }
    }
    {
        SCOPED_TRACE("a second replacer recovers, then installs");
        const Installation& i = second[points.size()]->i;
        EXPECT_TRUE(second[points.size()]->steps().contains("undone"));
        expectVersion(i, newVersion, true, true);
        expectInstalledRuns(points.size(), true);
    }
    for (n = points.size() + 1; n < second.size(); ++n) {
        const Installation& i = second[n]->i;
        SCOPED_TRACE("recovery killed at " + second[n]->steps().last().toStdString());
        expectVersion(i, oldVersion, false, true);
        expectInstalledRuns(n, false);
    }
}

// The application started at any moment of the replacer's run: once the replacer holds the
// installation (before it ends the application), in its wait, and at each stage of the install
// until it is over (each replacer stopped there). Every start says that an update is being
// installed and ends before the login, so no version runs among the files being replaced; then
// the replacers go on, each installation ends exactly new, and the new version is what starts.
TEST_F(InstallKillTest, TheApplicationStartedWhileTheReplacerRunsIsRefused)
{
    Release release = smallRelease();
    release.installed["Tembrovale"] = programVersion("old program");
    release.update["Tembrovale"] = programVersion("new program");
    const QStringList points = {"locked", "waiting",   "unpack",          "journal written",
                                "placed", "committed", "removing update", "finished"};
    std::vector<std::unique_ptr<ReplacerRun>> runs;
    runs.push_back(start(release, "whole", QString()));
    for (const QString& point : points)
        runs.push_back(start(release, "at " + point, point));
    for (std::size_t n = 1; n < runs.size(); ++n)
        ASSERT_TRUE(tvtest::WaitUntil([&] { return runs[n]->stopped(); }, kRunWaitMs))
            << points[n - 1].toStdString() << " never reached; " << runs[n]->account();

    std::vector<std::unique_ptr<AppRun>> apps;
    for (std::size_t n = 1; n < runs.size(); ++n)
        apps.push_back(std::make_unique<AppRun>(runs[n]->i));
    for (std::size_t n = 0; n < apps.size(); ++n) {
        SCOPED_TRACE("started at " + points[n].toStdString());
        ASSERT_TRUE(apps[n]->ended());
        EXPECT_EQ(AppRun::read(apps[n]->ran()).toStdString(), "")
            << "a version reached the login; its log: "
            << AppRun::read(runs[n + 1]->i.to + "/Tembrovale.log").toStdString()
            << "; the replacer: " << runs[n + 1]->account();
        EXPECT_TRUE(
            apps[n]->messages().contains("probe: message box \"晴川台镜(青禾)正在安装更新，请在更新完成后再启动\""))
            << apps[n]->messages().toStdString();
    }
    for (const QString& program : tvtest::ProgramsRunningFrom(root))
        EXPECT_FALSE(program.contains("/Tembrovale")) << program.toStdString() << " runs";

    for (const auto& run : runs)
        tvtest::Signal(run->process.processId(), SIGCONT);
    for (const auto& run : runs) {
        const std::string to = QFile::encodeName(run->i.to).toStdString();
        EXPECT_TRUE(tvtest::WaitUntil([&] { return run->finished() && !updater::InstallLock(to).Busy(); }, kRunWaitMs))
            << run->i.to.toStdString() << ": " << run->account();
    }
    const Snapshot newVersion = snapshotOf(runs[0]->i.to);
    EXPECT_EQ(versionOf(tvtest::ReadTree(runs[0]->i.to)["Tembrovale"]).toStdString(), "new program");
    const std::vector<QByteArray> ran = startInstalledPrograms(runs);
    for (std::size_t n = 1; n < runs.size(); ++n) {
        SCOPED_TRACE("started at " + points[n - 1].toStdString());
        expectVersion(runs[n]->i, newVersion, true, true);
        EXPECT_EQ(ran[n].toStdString(), "new program\n");
    }
    for (const auto& run : runs)
        run->kill();
}

// An installation of the old program whose update list (from the service stand-in) offers a
// forced update to the new one; `replacer` is the file installed as the replacer.
class HandOverInstallation {
public:
    HandOverInstallation(const QString& root, const QString& name, const QByteArray& replacer)
        : i{root + '/' + name, root + "/tmp-" + name, {}}
    {
        started = service.Start();
        const updater::SigningKey key = updater::GenerateSigningKey();
        devservice::UpdateRelease release;
        release.version = "1.08.1300";
        release.forced = true;
        release.signingKey = key.privateKey;
        release.files = {{"Tembrovale", programVersion("new program").toStdString(), "", "755"}};
        devservice::SetUpdateRelease(service, release);
        QDir().mkpath(i.tmp);
        tvtest::WriteTree(
            i.to, {{"Tembrovale", programVersion("old program")},
                   {"Halvorin", replacer},
                   {"deploy.ini", QByteArray::fromStdString("[Update]\nPublicKey=" + key.publicKey + "\n")},
                   {"Tembrovale.ini", QByteArray::fromStdString("[Common]\nServer=" + service.HostPort() + "\n")}});
        setMode(i.to + "/Tembrovale", 0755);
        setMode(i.to + "/Halvorin", 0755);
    }

    QByteArray log() const { return AppRun::read(i.to + "/Tembrovale.log"); }

    devservice::DevService service;
    bool started = false;
    Installation i;
};

// The application's own hand-over, through the real programs: the start-up downloads a forced
// update from the service and starts the replacer with the installation locked. The replacer
// takes that lock over, so the installation is never unlocked from then on, and the application
// ends by itself once the replacer signs that it holds it (the replacer stopped right after, so
// it has not ended the application). Then, with the replacer in its wait (stopped there), the
// director starts the program several times at once and answers none of the notices: each start
// is told that an update is being installed, and none holds a lock while its notice is open. So
// once the replacer has installed the downloaded update, the new version started by hand runs,
// while those notices are still open.
TEST_F(InstallKillTest, TheApplicationHandsTheInstallationOverLockedToTheReplacer)
{
    QFile replacerFile(program);
    ASSERT_TRUE(replacerFile.open(QIODevice::ReadOnly));
    HandOverInstallation handOver(root, "hand-over", replacerFile.readAll());
    ASSERT_TRUE(handOver.started);
    const Installation& i = handOver.i;

    // The replacer stops once it holds the installation, before it would end the application,
    // and again in its wait.
    AppRun first(i, {"HALVORIN_TEST_STOP_AT=locked,waiting", "HALVORIN_TEST_STEP_LOG=" + i.stepLog()});
    ASSERT_TRUE(first.ended());
    EXPECT_EQ(AppRun::read(first.ran()).toStdString(), "") << "the version that hands over reached the login";
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit) << "it ended on the replacer's sign, by itself";
    qint64 replacer = 0;
    const auto stoppedAt = [&](const QStringList& steps) {
        return tvtest::WaitUntil(
            [&] {
                const QList<qint64> pids = tvtest::ProcessesRunning(i.replacer());
                replacer = pids.isEmpty() ? 0 : pids.first();
                return replacer != 0 && tvtest::ProcessState(replacer) == 'T' && stepsOf(i) == steps;
            },
            kRunWaitMs);
    };
    ASSERT_TRUE(stoppedAt({"started", "locked"})) << "the replacer did not stop once it held the installation; "
                                                  << stepsOf(i).join(", ").toStdString() << "; the log (GBK):\n"
                                                  << handOver.log().toStdString();
    tvtest::Signal(replacer, SIGCONT);
    ASSERT_TRUE(stoppedAt({"started", "locked", "waiting"})) << stepsOf(i).join(", ").toStdString();
    EXPECT_FALSE(handOver.log().contains("did not take the installation over")) << handOver.log().toStdString();

    const QByteArray notice = "probe: message box \"晴川台镜(青禾)正在安装更新，请在更新完成后再启动\"";
    std::vector<std::unique_ptr<AppRun>> during;
    for (int n = 0; n < 4; ++n)
        during.push_back(std::make_unique<AppRun>(i, QStringList{"TV_PROBE_HOLD_PROMPTS=1"}, QString("held%1").arg(n)));
    for (const auto& start : during)
        EXPECT_TRUE(tvtest::WaitUntil([&] { return start->messages().contains(notice); }, kRunWaitMs))
            << start->messages().toStdString();

    tvtest::Signal(replacer, SIGCONT);
    const std::string to = QFile::encodeName(i.to).toStdString();
    EXPECT_TRUE(tvtest::WaitUntil([&] { return stepsOf(i).contains("finished") && !updater::InstallLock(to).Busy(); },
                                  kRunWaitMs))
        << "the replacer got to " << stepsOf(i).join(", ").right(200).toStdString();
    EXPECT_EQ(versionOf(tvtest::ReadTree(i.to)["Tembrovale"]).toStdString(), "new program");
    AppRun after(i);
    EXPECT_EQ(after.versionsRun().toStdString(), "new program\n");
    for (const auto& start : during) {
        EXPECT_TRUE(tvtest::IsAlive(start->process.processId())) << "a notice was closed before its time";
        start->process.closeWriteChannel(); // the director answers it
        EXPECT_TRUE(start->ended());
        EXPECT_EQ(start->messages().count(notice), 1) << start->messages().toStdString();
    }
    EXPECT_EQ(AppRun::read(after.ran()).toStdString(), "new program\n") << "a refused start reached the login";
    // The replacer's dialog stays open: TearDown ends it and removes its guard.
}

// A replacer that ends before it holds the installation (one that exits at once, a damaged one)
// is no hand-over: the application says so in an ERROR record and goes on to the login with the
// version it has, and the downloaded update stays for the next start.
TEST_F(InstallKillTest, AReplacerThatEndsBeforeTakingOverLeavesTheProgramRunning)
{
    const std::pair<const char*, QByteArray> replacers[] = {
        {"exits-at-once", "#!/bin/sh\nexit 1\n"},
        {"damaged", QByteArray("\x7f"
                               "ELF") +
                        QByteArray(64, '\0')},
    };
    for (const auto& [name, replacer] : replacers) {
        SCOPED_TRACE(name);
        HandOverInstallation handOver(root, name, replacer);
        ASSERT_TRUE(handOver.started);
        AppRun run(handOver.i);
        EXPECT_EQ(run.versionsRun().toStdString(), "old program\n") << handOver.log().toStdString();
        EXPECT_TRUE(handOver.log().contains("ERROR:the replacer did not take the installation over ("))
            << handOver.log().toStdString();
        EXPECT_EQ(versionOf(tvtest::ReadTree(handOver.i.from())["Tembrovale"]).toStdString(), "new program");
        EXPECT_FALSE(updater::InstallLock::IsBusy(QFile::encodeName(handOver.i.to).toStdString()));
    }
}

// An installed file that has another name outside the installation (a hard link) is saved as
// a copy of its own, never linked further: killed before and after that file is replaced, the
// install recovers to the old version, and the file outside keeps its bytes and mode.
TEST_F(InstallKillTest, AFileWithANameOutsideTheInstallationRecoversAndThatNameIsUntouched)
{
    const Release release = smallRelease();
    const Snapshot oldVersion = snapshotOf(fresh(release, "old").to);
    std::vector<std::unique_ptr<ReplacerRun>> runs;
    for (const char* point : {"journal written", "placed 2"}) {
        const Installation i = fresh(release, QString(point).replace(' ', '-'));
        ASSERT_EQ(::link(QFile::encodeName(i.to + "/a.txt").constData(),
                         QFile::encodeName(i.tmp + "/outside-a.txt").constData()),
                  0);
        runs.push_back(std::make_unique<ReplacerRun>(i, point));
    }
    runPhase(runs);
    EXPECT_EQ(tvtest::ReadTree(runs[1]->i.to)["a.txt"], "new a") << "killed once a.txt was replaced";
    for (const auto& run : runs) {
        SCOPED_TRACE(run->steps().last().toStdString());
        EXPECT_EQ(recover(run->i.to).outcome, updater::RecoveryReport::Outcome::RolledBack);
        expectVersion(run->i, oldVersion, false);
        const QString outside = run->i.tmp + "/outside-a.txt";
        EXPECT_EQ(AppRun::read(outside), "old a");
        struct stat status { };
        ASSERT_EQ(::lstat(QFile::encodeName(outside).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, oldVersion.at("a.txt").mode);
    }
}

// Where each record of a journal ends.
std::vector<qint64> recordEnds(const QByteArray& journal)
{
    std::vector<qint64> ends;
    for (qint64 at = 8; at + 8 <= journal.size();) {
        quint32 size = 0;
        for (int b = 0; b < 4; ++b)
            size |= static_cast<quint32>(static_cast<unsigned char>(journal[static_cast<int>(at) + b])) << (8 * b);
        at += 8 + size;
        ends.push_back(at);
    }
    return ends;
}

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.isDir())
            QDir().mkpath(target);
        else if (info.fileName() == updater::kReplacerCopyProgram)
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData());
        else
            QFile::copy(path, target);
        struct stat status { };
        ::lstat(QFile::encodeName(path).constData(), &status);
        setMode(target, status.st_mode & 07777);
    }
}

// Everything in the installation but the running replacer, for telling that nothing changed.
Snapshot wholeSnapshot(const Installation& i) { return snapshotOf(i.to, {updater::kReplacerCopyProgram}); }

// A copy of the killed installation whose journal holds `journal`.
Installation copyWithJournal(const Installation& killed, const QString& to, const QByteArray& journal)
{
    const Installation i{to, killed.tmp, killed.update};
    copyTree(killed.to, i.to);
    QFile file(i.to + '/' + updater::kJournalName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(journal);
    return i;
}

QByteArray journalOf(const Installation& i)
{
    QFile file(i.to + '/' + updater::kJournalName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The installation after a recovery is what its outcome says: the old version, the new one, or,
// when recovery refused, exactly as it was (`before`), journal and all.
void expectOutcome(const Installation& i, const updater::RecoveryReport& report, const Snapshot& before,
                   const Snapshot& oldVersion, const Snapshot& newVersion)
{
    using Outcome = updater::RecoveryReport::Outcome;
    switch (report.outcome) {
    case Outcome::RolledBack:
        expectVersion(i, oldVersion, false);
        break;
    case Outcome::Finished:
        expectVersion(i, newVersion, true);
        break;
    case Outcome::Refused: {
        const Snapshot after = wholeSnapshot(i);
        EXPECT_TRUE(after == before) << "a refused recovery changed:" << difference(after, before);
        break;
    }
    default:
        ADD_FAILURE() << "recovery ended " << static_cast<int>(report.outcome);
    }
}

TEST_F(InstallKillTest, AJournalCutShortAfterItsPlanRecoversToOneVersion)
{
    const Release release = smallRelease();
    const Snapshot oldVersion = snapshotOf(fresh(release, "old").to);
    // Killed with nothing placed yet, and with everything placed.
    const auto runs = installsKilledAt(release, {{"planned", "journal written"}, {"committed", "committed"}});
    const Snapshot newVersion = snapshotOf(runs[0]->i.to);

    for (std::size_t r = 1; r < runs.size(); ++r) {
        const Installation& killed = runs[r]->i;
        const QByteArray journal = journalOf(killed);
        const updater::Journal read = updater::ReadJournal(journal.toStdString());
        ASSERT_TRUE(read.damage.empty()) << read.damage;
        const qint64 planEnd = recordEnds(journal)[read.entries.size()];

        // Every record boundary, and a cut inside every record.
        std::vector<qint64> cuts = {0, 4, 8};
        qint64 previous = 8;
        for (const qint64 end : recordEnds(journal)) {
            cuts.push_back((previous + end) / 2);
            cuts.push_back(end);
            previous = end;
        }
        for (const qint64 cut : cuts) {
            // Once something is placed, the complete plan is on disk: a cut can only take
            // records after it (the plan is synced and renamed into place before any change).
            if (r == 2 && cut < planEnd)
                continue;
            SCOPED_TRACE(killed.to.toStdString() + " cut at " + std::to_string(cut) + " of " +
                         std::to_string(journal.size()));
            const Installation i =
                copyWithJournal(killed, root + QString("/cut-%1-%2").arg(r).arg(cut), journal.left(cut));
            const Snapshot before = wholeSnapshot(i);
            const updater::RecoveryReport report = recover(i.to);
            // No install leaves a plan cut short: such a journal is damaged, and nothing changes.
            EXPECT_EQ(report.outcome, cut < planEnd                     ? updater::RecoveryReport::Outcome::Refused
                                      : r == 2 && cut == journal.size() ? updater::RecoveryReport::Outcome::Finished
                                                                        : updater::RecoveryReport::Outcome::RolledBack);
            expectOutcome(i, report, before, oldVersion, newVersion);
            QDir(i.to).removeRecursively();
        }
    }
}

// One flipped bit in any record of a real install's journal, before and after its commit: the
// installation ends exactly old, exactly new, or untouched; never a mix, and never a success
// over one. Only a bad last record is a write cut short; the rest is damage.
TEST_F(InstallKillTest, AJournalWithAFlippedBitEndsOldNewOrUntouched)
{
    const Release release = smallRelease();
    const Snapshot oldVersion = snapshotOf(fresh(release, "old").to);
    const auto first =
        installsKilledAt(release, {{"planned", "journal written"}, {"placed", "placed 3"}, {"committed", "committed"}});
    const Snapshot newVersion = snapshotOf(first[0]->i.to);
    // Killed once the update folder (and the saved old bytes in it) is gone, before the journal.
    const int removed = first[0]->steps().lastIndexOf("removing update") + 1;
    ASSERT_GT(removed, 0);
    std::vector<std::unique_ptr<ReplacerRun>> second;
    second.push_back(start(release, "removed", QString::number(removed)));
    runPhase(second);

    using Outcome = updater::RecoveryReport::Outcome;
    const std::pair<ReplacerRun*, Outcome> runs[] = {
        {first[1].get(), Outcome::Refused}, // its last record is in the plan
        {first[2].get(), Outcome::RolledBack},
        {first[3].get(), Outcome::RolledBack}, // the commit is the bad record: a write cut short
        {second[0].get(), Outcome::Refused},   // the same, but the old bytes are gone
    };
    for (const auto& [run, lastRecordCut] : runs) {
        const Installation& killed = run->i;
        const QByteArray journal = journalOf(killed);
        ASSERT_TRUE(updater::ReadJournal(journal.toStdString()).damage.empty());
        const std::vector<qint64> ends = recordEnds(journal);
        qint64 recordStart = 8;
        for (std::size_t record = 0; record < ends.size(); recordStart = ends[record++]) {
            const bool last = record + 1 == ends.size();
            // The last byte of the payload, and the lowest bit of the length.
            for (const qint64 at : {ends[record] - 1, recordStart}) {
                SCOPED_TRACE(killed.to.toStdString() + ": record " + std::to_string(record) + " of " +
                             std::to_string(ends.size()) + ", bit flipped at byte " + std::to_string(at));
                QByteArray bytes = journal;
                bytes[static_cast<int>(at)] = static_cast<char>(bytes[static_cast<int>(at)] ^ 1);
                const Installation i = copyWithJournal(
                    killed, root + QString("/flip-%1-%2").arg(QFileInfo(killed.to).fileName()).arg(at), bytes);
                const Snapshot before = wholeSnapshot(i);
                const updater::RecoveryReport report = recover(i.to);
                EXPECT_EQ(report.outcome, last && at != recordStart ? lastRecordCut : Outcome::Refused);
                expectOutcome(i, report, before, oldVersion, newVersion);
                QDir(i.to).removeRecursively();
            }
        }
    }
}

} // namespace
