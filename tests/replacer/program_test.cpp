// The built program, run as a child process the way the application hands over to it: from a
// copy named Halvorin_updating in the installation folder. Every run gets its own TMPDIR, which
// keeps its single-instance segment apart from other tests running at the same time. The tests
// look at the segment through instance_ipc.h, never through a QSharedMemory of their own (which
// would make and remove Qt's key files under a replacer that is starting).
#include "platform/updater/install_journal.h"
#include "platform/updater/install_tree.h"
#include "platform/updater/program_names.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/replacer/file_tree.h"
#include "tests/replacer/instance_ipc.h"
#include "tests/replacer/processes.h"
#include "tests/replacer/zip_maker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <unistd.h>

using tvtest::FileTree;

namespace {

// Bounds of the waits for a replacer to start, quit or act. Generous: a sanitizer build of the
// program starting while many suites run at once may take many seconds; a passing run does not
// wait for them.
const int kProgramWaitMs = 30000;
const int kInstallWaitMs = kProgramWaitMs + 4000; // plus the program's own 4 s delay

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// A program started as the application starts the replacer: with `handed` (descriptors of the
// test) at descriptors 3, 4, ..., and with SIGPIPE at its default action, as a program started
// from the desktop has it. The descriptors are placed in the child: in the test process 3 and 4
// may be Qt's own (its event dispatcher's wake-up descriptor, for one). Like the application's,
// it runs apart from the test runner's process group.
class HandingProcess : public tvtest::OwnGroupProcess {
public:
    explicit HandingProcess(const std::vector<int>& handed)
    {
        // Above the numbers they go to, so that no dup2 overwrites one still to be placed.
        for (const int fd : handed)
            copies_.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
    }

protected:
    void setupChildProcess() override
    {
        OwnGroupProcess::setupChildProcess();
        ::signal(SIGPIPE, SIG_DFL);
        for (std::size_t n = 0; n < copies_.size(); ++n)
            ::dup2(copies_[n].get(), 3 + static_cast<int>(n));
    }

private:
    std::vector<os::UniqueFd> copies_;
};

// Up to 16 bytes waiting in the pipe whose (non-blocking) read end is `fd`; empty when none.
QByteArray pending(int fd)
{
    char bytes[16];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    return got > 0 ? QByteArray(bytes, static_cast<int>(got)) : QByteArray();
}

struct Installation {
    QString to, from, backup, host, replacer, tmp;

    QStringList arguments() const
    {
        return {"-from", from, "-to", to, "-backup", backup, "-host", host, "-type", "live"};
    }
    // Finished: the update folder is gone, and after it the install journal.
    bool updated() const { return !QFileInfo::exists(from) && !QFileInfo::exists(to + '/' + updater::kJournalName); }
    // Another open file of the installation folder, which holds no lock.
    os::UniqueFd folder() const { return updater::OpenFolder(QFile::encodeName(to).toStdString()); }
    // The points the checkpointed build passed (its HALVORIN_TEST_STEP_LOG).
    QByteArray steps() const
    {
        QFile log(tmp + "/steps");
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
};

class ProgramTest : public testing::Test {
protected:
    void SetUp() override { root = QString::fromStdString(tmp.path()); }
    // Replacers are let go and asked to quit the way a newer replacer asks them, so that they
    // remove their segment and its lock themselves; whatever still runs after that is killed,
    // and what killed ones left is removed.
    void TearDown() override
    {
        for (auto& sleeper : sleepers) {
            sleeper->kill();
            sleeper->waitForFinished(5000);
        }
        for (auto& process : processes)
            tvtest::Signal(process->processId(), SIGCONT);
        for (const QString& tmpdir : segmentFolders)
            postKill(tmpdir);
        for (auto& process : processes)
            if (!finished(process.get(), 5000))
                process->kill();
        for (auto& process : processes)
            process->waitForFinished(5000);
        for (const QString& tmpdir : segmentFolders)
            tvtest::RemoveInstanceLeftovers(tmpdir);
    }

    Installation install(const QString& name)
    {
        Installation i;
        i.to = root + '/' + name;
        i.from = i.to + "/update";
        i.backup = i.to + "/backup";
        i.host = i.to + "/Tembrovale";
        i.replacer = i.to + '/' + updater::kReplacerCopyProgram;
        i.tmp = root + "/tmp-" + name;
        QDir().mkpath(i.tmp);
        tvtest::WriteTree(i.to, {{"x.txt", "old x"}, {"cfg.ini", "mine"}});
        tvtest::WriteTree(i.from, {{"b.txt", "b"}, {"cfg.ini", "theirs"}});
        tvtest::MakeZip(i.from + "/a.zip", {{"x.txt", "new x"}, {"sub/y.txt", "y"}});
        EXPECT_TRUE(QFile::copy("/bin/sleep", i.host));
        EXPECT_TRUE(QFile::copy(HALVORIN_PATH, i.replacer));
        return i;
    }

    static void expectInstalled(const Installation& i)
    {
        FileTree tree = tvtest::ReadTree(i.to);
        tree.erase("Tembrovale");
        tree.erase(updater::kReplacerCopyProgram);
        EXPECT_EQ(tree, (FileTree{{"x.txt", "new x"},
                                  {"sub/y.txt", "y"},
                                  {"b.txt", "b"},
                                  {"cfg.ini", "mine"},
                                  {"backup/x.txt", "old x"}}));
    }

    // Starts a replacer (or `program`) for the installation; `handed` are the descriptors it
    // finds at 3, 4, ... as the application hands them over, and it starts with SIGPIPE at its
    // default action.
    QProcess* run(const Installation& i, const QStringList& arguments, const QString& program = QString(),
                  QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                  const std::vector<int>& handed = {})
    {
        auto process = std::make_unique<HandingProcess>(handed);
        env.insert("TMPDIR", i.tmp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(i.to);
        process->start(program.isEmpty() ? i.replacer : program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        processes.push_back(std::move(process));
        segmentFolders.insert(i.tmp);
        return processes.back().get();
    }

    // The checkpointed build of the replacer for the installation, stopping at `stops`.
    QProcess* runCheckpointed(const Installation& i, const QString& stops, const std::vector<int>& handed = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVORIN_TEST_STOP_AT", stops);
        env.insert("HALVORIN_TEST_STEP_LOG", i.tmp + "/steps");
        return run(i, i.arguments(), HALVORIN_CHECKPOINTED_PATH, env, handed);
    }

    // Whether the checkpointed replacer stops with `steps` passed; false as soon as it passes
    // another point or ends.
    static bool stoppedAfter(const Installation& i, QProcess* replacer, const QByteArray& steps)
    {
        waitUntil(
            [&] {
                const QByteArray passed = i.steps();
                return !steps.startsWith(passed) || replacer->state() == QProcess::NotRunning ||
                       (passed == steps && tvtest::ProcessState(replacer->processId()) == 'T');
            },
            kProgramWaitMs);
        return i.steps() == steps && tvtest::ProcessState(replacer->processId()) == 'T';
    }

    QProcess* sleeper(const Installation& i)
    {
        auto process = std::make_unique<QProcess>();
        process->start(i.host, {"60"});
        EXPECT_TRUE(process->waitForStarted(5000));
        sleepers.push_back(std::move(process));
        return sleepers.back().get();
    }

    // The state byte of the segment of the replacers whose TMPDIR is `tmpdir`; 0 when there is none.
    static char segmentState(const QString& tmpdir) { return tvtest::InstanceSegmentState(tmpdir); }

    static void postKill(const QString& tmpdir)
    {
        tvtest::PostInstanceKill(tmpdir, QCoreApplication::applicationPid());
    }

    static bool finished(QProcess* p, int ms)
    {
        return waitUntil([p] { return p->state() == QProcess::NotRunning; }, ms);
    }

    tvtest::TempDir tmp;
    QString root;
    std::vector<std::unique_ptr<HandingProcess>> processes; // replacers
    std::vector<std::unique_ptr<QProcess>> sleepers;        // stand-ins of the application
    std::set<QString> segmentFolders;
};

TEST_F(ProgramTest, WithoutOptionsOrWithBadOnesNothingHappens)
{
    const Installation i = install("inst");
    QProcess* host = sleeper(i);
    const QString pid = QString::number(host->processId());

    QProcess* bare = run(i, {});
    ASSERT_TRUE(finished(bare, kProgramWaitMs));
    EXPECT_EQ(bare->exitCode(), 0);

    const QStringList bad[] = {
        {"-from", root, "-to", i.to, "-backup", i.backup, "-host", i.host},
        {"-from", i.from, "-to", i.to, "-backup", root + "/backup", "-host", i.host},
        {"-from", i.from, "-to", i.to, "-backup", i.backup, "-host", i.to + "/x.txt"},
    };
    for (const QStringList& arguments : bad) {
        QProcess* p = run(i, arguments + QStringList{"-pid", pid});
        ASSERT_TRUE(finished(p, kProgramWaitMs));
        EXPECT_EQ(p->exitCode(), 2);
        EXPECT_TRUE(p->readAllStandardError().contains("nothing was done"));
    }
    EXPECT_EQ(host->state(), QProcess::Running);
    EXPECT_FALSE(i.updated());
}

// A start that ends before it installs leaves nothing of a single-instance guard in the system,
// also one that ends through exit() inside the command-line parser, which destroys nothing: its
// help, its version and an option it does not know.
TEST_F(ProgramTest, AStartThatDoesNotInstallLeavesNoSegment)
{
    const Installation i = install("inst");
    const QStringList starts[] = {
        {}, {"-help"}, {"-version"}, {"-nosuch"}, {"-from", root, "-to", i.to, "-backup", i.backup, "-host", i.host}};
    for (const QStringList& arguments : starts) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        ASSERT_TRUE(finished(run(i, arguments), kProgramWaitMs));
        for (const auto object : {tvtest::InstanceObject::Segment, tvtest::InstanceObject::Lock})
            EXPECT_FALSE(QFileInfo::exists(tvtest::InstanceKeyFile(i.tmp, object)));
    }
}

// What the replacer writes on stderr names outside paths (of its command line, of an install
// journal); their control characters come out as \xNN, never as a line break of their own.
TEST_F(ProgramTest, ControlCharactersOfPathsInItsOutputAreEscaped)
{
    const Installation i = install("inst");
    QProcess* badPath = run(i, {"-from", i.from, "-to", i.to + "/no\nsuch", "-backup", i.backup, "-host", i.host});
    ASSERT_TRUE(finished(badPath, kProgramWaitMs));
    EXPECT_EQ(badPath->exitCode(), 2);
    const QByteArray refused = badPath->readAllStandardError();
    EXPECT_TRUE(refused.contains("/no\\x0Asuch is not a folder")) << refused.toStdString();

    // An interrupted install's journal names a file where there is a folder: recovery leaves it,
    // says so, and the update is installed.
    const std::string journal = updater::EncodeJournalStart({{updater::JournalEntry::Kind::Added, 0, "odd\nname", ""}});
    tvtest::WriteTree(i.to, {{updater::kJournalName, QByteArray::fromStdString(journal)}});
    QDir().mkpath(i.to + "/odd\nname");
    QProcess* replacer = run(i, i.arguments());
    ASSERT_TRUE(waitUntil([&] { return i.updated(); }, kInstallWaitMs));
    postKill(i.tmp); // all it wrote is read once it has ended
    ASSERT_TRUE(finished(replacer, kProgramWaitMs));
    const QByteArray output = replacer->readAllStandardError();
    EXPECT_TRUE(output.contains("Halvorin: left odd\\x0Aname: a folder where the update added a file\n"))
        << output.toStdString();
    EXPECT_FALSE(output.contains("odd\n"));

    // An update whose file meets a folder of its name is not installed; the planner says why.
    const Installation clash = install("clash");
    tvtest::WriteTree(clash.from, {{"odd\nname", "new"}});
    QDir().mkpath(clash.to + "/odd\nname");
    QProcess* planner = run(clash, clash.arguments());
    QByteArray planned;
    ASSERT_TRUE(waitUntil(
        [&] {
            planned += planner->readAllStandardError();
            return planned.contains("nothing installed");
        },
        kInstallWaitMs));
    EXPECT_TRUE(planned.contains("Halvorin: nothing installed: odd\\x0Aname: the installation has a folder there"))
        << planned.toStdString();
    EXPECT_FALSE(planned.contains("odd\n"));
}

// The test build's checkpoints are not in the installed program: it inherits the application's
// environment, and what is set there for the tests neither stops it nor makes it write a file.
TEST_F(ProgramTest, TheInstalledProgramHasNoTestCheckpoints)
{
    const Installation i = install("inst");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORIN_TEST_STOP_AT", "1");
    env.insert("HALVORIN_TEST_STEP_LOG", i.tmp + "/steps");
    QProcess* replacer = run(i, i.arguments(), QString(), env);
    ASSERT_TRUE(waitUntil([&] { return i.updated(); }, kInstallWaitMs));
    expectInstalled(i);
    EXPECT_FALSE(QFileInfo::exists(i.tmp + "/steps"));
    EXPECT_EQ(replacer->state(), QProcess::Running);
}

TEST_F(ProgramTest, EndsTheHostThenInstallsAfterFourSeconds)
{
    const Installation i = install(QString::fromUtf8("导播 台")); // the command line is UTF-8
    QProcess* host = sleeper(i);
    QElapsedTimer clock;
    clock.start();
    QProcess* replacer = run(i, i.arguments() + QStringList{"-pid", QString::number(host->processId())});

    EXPECT_TRUE(finished(host, kProgramWaitMs));
    EXPECT_FALSE(i.updated());
    ASSERT_TRUE(waitUntil([&] { return i.updated(); }, kInstallWaitMs));
    EXPECT_GE(clock.elapsed(), 3900);
    expectInstalled(i);
    EXPECT_EQ(replacer->state(), QProcess::Running) << "the dialog waits for the restart";
}

// A command line whose paths are not UTF-8 (here the GBK bytes of 导播 台) is refused whole:
// read with replacement characters it would name another folder, and one of that name exists.
TEST_F(ProgramTest, PathsThatAreNotUtf8AreRefused)
{
    const QByteArray gbkName("\xB5\xBC\xB2\xA5 \xCC\xA8");
    const Installation decoy = install(QString::fromUtf8(gbkName));
    const QString script =
        "to=\"$(printf '%s/\\265\\274\\262\\245 \\314\\250' \"$1\")\"; "
        "exec \"$0\" -from \"$to/update\" -to \"$to\" -backup \"$to/backup\" -host \"$to/Tembrovale\"";
    QProcess* p = run(decoy, {"-c", script, decoy.replacer, root}, "/bin/sh");
    ASSERT_TRUE(finished(p, kProgramWaitMs));
    EXPECT_EQ(p->exitCode(), 2);
    EXPECT_TRUE(p->readAllStandardError().contains("argument 2 is not UTF-8 text; nothing was done"));
    EXPECT_FALSE(decoy.updated());
}

TEST_F(ProgramTest, PidsThatDoNotNameTheHostAreLeftAlone)
{
    std::vector<std::pair<Installation, QProcess*>> runs;
    for (const QString& pid : {QString(), QString("abc"), QString("0")}) {
        const Installation i = install("inst" + QString::number(runs.size()));
        runs.emplace_back(i, run(i, i.arguments() + QStringList{"-pid", pid}));
    }
    // Its own pid, with itself as the host: the only check left is "not this process".
    Installation self = install("self");
    self.host = self.replacer;
    runs.emplace_back(
        self, run(self, QStringList{"-c", "exec \"$0\" \"$@\" -pid $$", self.replacer} + self.arguments(), "/bin/sh"));
    QProcess* bystander = sleeper(runs.front().first);

    for (const auto& [i, replacer] : runs) {
        EXPECT_TRUE(waitUntil([&] { return i.updated(); }, kInstallWaitMs)) << i.to.toStdString();
        EXPECT_EQ(replacer->state(), QProcess::Running) << i.to.toStdString();
    }
    EXPECT_EQ(bystander->state(), QProcess::Running);
}

// The first replacer (the test build) stops as soon as it holds the installation, before it ends
// its application and before its wait. A second one, started for another application, asks it to
// quit and waits for the installation: it ends its application only once it holds it. The first,
// let go, takes the message before its update step and quits; the second installs.
TEST_F(ProgramTest, ASecondInstanceEndsTheFirstAndInstalls)
{
    const Installation i = install("inst");
    QProcess* firstHost = sleeper(i);
    QProcess* secondHost = sleeper(i);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORIN_TEST_STOP_AT", "locked");
    env.insert("HALVORIN_TEST_STEP_LOG", i.tmp + "/steps");
    QProcess* first = run(i, i.arguments() + QStringList{"-pid", QString::number(firstHost->processId())},
                          HALVORIN_CHECKPOINTED_PATH, env);
    ASSERT_TRUE(waitUntil([&] { return tvtest::ProcessState(first->processId()) == 'T'; }, kProgramWaitMs))
        << first->readAllStandardError().toStdString();
    EXPECT_TRUE(tvtest::IsAlive(firstHost->processId())) << "the installation is held before the application is ended";
    EXPECT_TRUE(updater::InstallLock(QFile::encodeName(i.to).toStdString()).Busy());

    QProcess* second = run(i, i.arguments() + QStringList{"-pid", QString::number(secondHost->processId())});
    ASSERT_TRUE(waitUntil([&] { return segmentState(i.tmp) == '1'; }, kProgramWaitMs))
        << "no message for the first; the second said: " << second->readAllStandardError().toStdString()
        << "; the first said: " << first->readAllStandardError().toStdString();
    EXPECT_TRUE(tvtest::IsAlive(secondHost->processId())) << "ended while the first held the installation";
    tvtest::Signal(first->processId(), SIGCONT);
    // The dialog never closes by itself: a normal exit is the "kill" taking effect.
    ASSERT_TRUE(finished(first, kProgramWaitMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(tvtest::ReadTree(i.tmp)["steps"], "1 started\n2 locked\n3 waiting\n") << "the first began to install";

    ASSERT_TRUE(waitUntil([&] { return i.updated(); }, kInstallWaitMs));
    expectInstalled(i);
    EXPECT_TRUE(finished(secondHost, kProgramWaitMs));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(segmentState(i.tmp), '0') << "the second one consumed nothing of its own";
}

TEST_F(ProgramTest, ASegmentLeftByAKilledReplacerIsRecovered)
{
    const Installation i = install("inst");
    QProcess* killed = run(i, i.arguments());
    ASSERT_TRUE(waitUntil([&] { return segmentState(i.tmp) == '0'; }, kProgramWaitMs))
        << "no segment; the replacer said: " << killed->readAllStandardError().toStdString();
    killed->kill();
    ASSERT_TRUE(finished(killed, 5000));

    QProcess* next = run(i, i.arguments());
    ASSERT_TRUE(waitUntil([&] { return i.updated(); }, kInstallWaitMs)) << next->readAllStandardError().toStdString();
    expectInstalled(i);
    EXPECT_EQ(next->state(), QProcess::Running);
    // A new segment: no "kill" was left for a replacer that no longer runs.
    EXPECT_EQ(segmentState(i.tmp), '0');
}

// A start whose segment fails with a key error tries again. Here the key file of the segment's
// lock is a link to nothing: open finds it (it exists) and ftok does not (it is gone), as when
// another replacer removes that file between the two, and it stays so until the test removes it
// while the replacer waits to try again. Left in place, every try fails: the replacer says why
// and installs without its guard.
TEST_F(ProgramTest, AKeyErrorOnTheSegmentIsTriedAgainAndOtherwiseSaid)
{
    const Installation i = install("inst");
    const QString lockFile = tvtest::InstanceKeyFile(i.tmp, tvtest::InstanceObject::Lock);
    ASSERT_TRUE(QFile::link(i.tmp + "/gone", lockFile));
    QProcess* replacer = runCheckpointed(i, "instance segment retry");
    ASSERT_TRUE(stoppedAfter(i, replacer, "1 started\n2 instance segment retry\n"))
        << i.steps().toStdString() << replacer->readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::remove(lockFile));
    tvtest::Signal(replacer->processId(), SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return segmentState(i.tmp) == '0'; }, kProgramWaitMs))
        << "no segment after the second try; " << i.steps().toStdString()
        << replacer->readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return i.steps().contains("waiting"); }, kProgramWaitMs));
    EXPECT_FALSE(replacer->readAllStandardError().contains("single instance"));

    const Installation unguarded = install("unguarded");
    ASSERT_TRUE(
        QFile::link(unguarded.tmp + "/gone", tvtest::InstanceKeyFile(unguarded.tmp, tvtest::InstanceObject::Lock)));
    QProcess* alone = run(unguarded, unguarded.arguments());
    QByteArray said;
    ASSERT_TRUE(waitUntil(
        [&] {
            said += alone->readAllStandardError();
            return unguarded.updated() || alone->state() == QProcess::NotRunning;
        },
        kInstallWaitMs))
        << said.toStdString();
    expectInstalled(unguarded);
    EXPECT_TRUE(
        said.contains("Halvorin: unable to create single instance (QSharedMemoryPrivate::initKey: unable to set "
                      "key on lock); it goes on without the guard"))
        << said.toStdString();
    EXPECT_EQ(segmentState(unguarded.tmp), 0);
    alone->kill();
}

// What the application hands over: the open installation folder at descriptor 3, the write end
// of the sign's pipe at 4 (its read end, non-blocking, stays with the test).
struct HandOver {
    os::UniqueFd folder, signRead, signWrite;
    std::vector<int> handed() const { return {folder.get(), signWrite.get()}; }
};

HandOver handOverOf(const Installation& i)
{
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    return {i.folder(), os::UniqueFd(ends[0]), os::UniqueFd(ends[1])};
}

// The replacer signs once it holds the installation, never before: here the installation is
// held elsewhere (by the test) when the replacer starts with another open file of it at
// descriptor 3, which holds nothing. It waits for the installation and signs once it has taken
// it over. A regular file at descriptor 4 is no pipe to sign on: nothing is written to it.
TEST_F(ProgramTest, ItSignsOnlyOnceItHoldsTheInstallation)
{
    const Installation i = install("inst");
    auto elsewhere = std::make_unique<updater::InstallLock>(QFile::encodeName(i.to).toStdString());
    ASSERT_TRUE(elsewhere->Held());
    HandOver handOver = handOverOf(i);
    QProcess* replacer = runCheckpointed(i, "installation busy,locked", handOver.handed());
    handOver.signWrite = os::UniqueFd();
    ASSERT_TRUE(stoppedAfter(i, replacer, "1 started\n2 installation busy\n"))
        << i.steps().toStdString() << replacer->readAllStandardError().toStdString();
    EXPECT_EQ(pending(handOver.signRead.get()), "") << "a sign while the installation was held elsewhere";

    elsewhere.reset();
    tvtest::Signal(replacer->processId(), SIGCONT);
    ASSERT_TRUE(stoppedAfter(i, replacer, "1 started\n2 installation busy\n3 locked\n"))
        << i.steps().toStdString() << replacer->readAllStandardError().toStdString();
    EXPECT_EQ(pending(handOver.signRead.get()), "\x01") << "no sign once it held the installation";
    EXPECT_TRUE(updater::InstallLock(QFile::encodeName(i.to).toStdString()).Busy());

    const Installation toFile = install("file");
    const os::UniqueFd folder = toFile.folder();
    const os::UniqueFd file(
        ::open(QFile::encodeName(toFile.tmp + "/sign").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    QProcess* signless = runCheckpointed(toFile, "locked", {folder.get(), file.get()});
    ASSERT_TRUE(stoppedAfter(toFile, signless, "1 started\n2 locked\n"))
        << toFile.steps().toStdString() << signless->readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(toFile.tmp + "/sign").size(), 0);
}

// An application that ends (or dies) before it reads the sign leaves a pipe without a reader:
// the sign fails there, and the replacer, started with SIGPIPE at its default action, installs.
TEST_F(ProgramTest, ASignNobodyReadsDoesNotEndIt)
{
    const Installation i = install("inst");
    HandOver handOver = handOverOf(i);
    handOver.signRead = os::UniqueFd();
    QProcess* replacer = run(i, i.arguments(), QString(), QProcessEnvironment::systemEnvironment(), handOver.handed());
    handOver.signWrite = os::UniqueFd();
    ASSERT_TRUE(waitUntil([&] { return i.updated() || replacer->state() == QProcess::NotRunning; }, kInstallWaitMs))
        << replacer->readAllStandardError().toStdString();
    ASSERT_EQ(replacer->state(), QProcess::Running)
        << (replacer->exitStatus() == QProcess::CrashExit ? "killed by a signal" : "ended by itself");
    expectInstalled(i);
}

} // namespace
