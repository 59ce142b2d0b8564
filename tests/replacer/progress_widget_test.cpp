// The progress dialog: its texts (with the program's translation), the outcome of the update
// step and the restart button; the program's resources.
#include "replacer/progress_widget.h"
#include "replacer/replacer.h"
#include "tests/fixtures/descriptors_set_aside.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/replacer/file_tree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QThread>
#include <QTranslator>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <tuple>

namespace {

class ProgressWidgetTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initReplacerResources();
        translator = new QTranslator;
        ASSERT_TRUE(translator->load(":/language/chinese"));
        QCoreApplication::installTranslator(translator);
    }
    static void TearDownTestSuite()
    {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }

    void SetUp() override
    {
        root = QString::fromStdString(tmp.path());
        layOut("inst");
    }

    // An installation `name` with an update of one file; `to` and `host` name it.
    void layOut(const QString& name)
    {
        to = root + '/' + name;
        host = to + "/Tembrovale";
        tvtest::WriteTree(to + "/update", {{"a.txt", "new"}});
        tvtest::WriteTree(to, {{"Tembrovale", "#!/bin/sh\ntouch \"$PWD/started\"\n"}});
        QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner);
    }

    QString text(const ProgressWidget& w) const { return w.findChild<QLabel*>()->text(); }
    QPushButton* button(const ProgressWidget& w) const { return w.findChild<QPushButton*>("kbrLoginBtn"); }

    static QTranslator* translator;
    tvtest::TempDir tmp;
    QString root, to, host;
};
QTranslator* ProgressWidgetTest::translator = nullptr;

TEST_F(ProgressWidgetTest, ShowsTheSuccessTextOfTheType)
{
    const std::pair<QString, const char*> cases[] = {{"live", "澄岭星屏更新完成."},
                                                     {"meeting", "岚桥会客更新完成"},
                                                     {"", "岚桥会客更新完成"},
                                                     {"Live", "岚桥会客更新完成"}};
    for (const auto& [type, expected] : cases) {
        tvtest::WriteTree(to + "/update", {{"a.txt", "new"}});
        ProgressWidget w;
        EXPECT_EQ(text(w), QString::fromUtf8("更新准备中，请稍后..."));
        EXPECT_EQ(button(w)->text(), QString::fromUtf8("立即体验"));
        EXPECT_TRUE(button(w)->isHidden());
        EXPECT_EQ(w.size(), QSize(282, 140));
        w.setArgs(to + "/update", to, to + "/backup", host, type);
        w.doUpdate();
        EXPECT_EQ(text(w), QString::fromUtf8(expected)) << type.toStdString();
        EXPECT_FALSE(button(w)->isHidden());
        EXPECT_FALSE(QFileInfo::exists(to + "/update"));
    }
}

TEST_F(ProgressWidgetTest, AFailedUpdateSaysSoKeepsTheUpdateAndOffersTheOldVersion)
{
    tvtest::WriteTree(to + "/update", {{"z.txt", "new"}});
    QDir().mkpath(to + "/z.txt"); // a folder where the file belongs: cannot be installed
    ProgressWidget w;
    w.setArgs(to + "/update", to, to + "/backup", host, "live");
    w.doUpdate();
    EXPECT_EQ(text(w), QString::fromUtf8("更新失败"));
    EXPECT_FALSE(button(w)->isHidden());
    EXPECT_TRUE(QFileInfo::exists(to + "/update/z.txt"));
}

// An install cut short before, whose journal is damaged, cannot be made one version: nothing is
// installed over it, and the dialog asks for the program to be installed again.
TEST_F(ProgressWidgetTest, AnInstallThatCannotBeMadeOneVersionAsksForAnotherInstall)
{
    tvtest::WriteTree(to, {{".halvorin-journal", "HVJOURN1 damaged"}});
    ProgressWidget w;
    w.setArgs(to + "/update", to, to + "/backup", host, "live");
    w.doUpdate();
    EXPECT_EQ(text(w), QString::fromUtf8("更新未完成，请重新安装程序"));
    EXPECT_FALSE(button(w)->isHidden());
    EXPECT_EQ(tvtest::ReadTree(to + "/update"), (tvtest::FileTree{{"a.txt", "new"}}));
    EXPECT_FALSE(QFileInfo::exists(to + "/a.txt"));
}

// Given the installation's lock (taken before the application was ended), the dialog holds it
// through the install and lets it go once the install is over, whatever its outcome: the
// application started then, by the button or by hand, is not refused.
TEST_F(ProgressWidgetTest, HoldsTheInstallationUntilTheInstallIsOver)
{
    const std::tuple<QString, std::function<void()>, const char*> cases[] = {
        {"installed", [] {}, "澄岭星屏更新完成."},
        {"not installed", [this] { QDir().mkpath(to + "/a.txt"); }, "更新失败"},
        {"unfinished",
         [this] {
             tvtest::WriteTree(to, {{".halvorin-journal", "HVJOURN1 damaged"}});
         },
         "更新未完成，请重新安装程序"},
    };
    for (const auto& [name, prepare, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        layOut(name);
        prepare();
        const std::string folder = QFile::encodeName(to).toStdString();
        auto lock = std::make_unique<updater::InstallLock>(folder);
        ASSERT_TRUE(lock->Held());
        ProgressWidget w;
        w.setArgs(to + "/update", to, to + "/backup", host, "live");
        w.holdInstallation(std::move(lock));
        EXPECT_TRUE(updater::InstallLock(folder).Busy());
        w.doUpdate();
        EXPECT_EQ(text(w), QString::fromUtf8(expected));
        EXPECT_TRUE(updater::InstallLock(folder).Held()) << "still held once the install is over";
    }
}

// The restarted program is a program of its own: it runs in the installation and gets nothing of
// the replacer's open files, also not what the replacer found at descriptors 3 and 4 when that was
// not the installation handed over (here another folder and a file, open across exec).
TEST_F(ProgressWidgetTest, RestartStartsTheHostInTheInstallationWithNoDescriptorOfOursAndCloses)
{
    tvtest::WriteTree(to, {{"Tembrovale", "#!/bin/sh\nexec ls -l /proc/self/fd > \"$PWD/started\"\n"}});
    QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner);
    QDir().mkpath(root + "/other");
    tvtest::WriteTree(root, {{"file", "x"}});
    {
        tvtest::DescriptorsSetAside replacers({3, 4});
        ASSERT_TRUE(
            tvtest::DescriptorsSetAside::Place(::open(QFile::encodeName(root + "/other").constData(), O_RDONLY), 3));
        ASSERT_TRUE(
            tvtest::DescriptorsSetAside::Place(::open(QFile::encodeName(root + "/file").constData(), O_RDONLY), 4));
        ProgressWidget w;
        w.setArgs(to + "/update", to, to + "/backup", host, "live");
        w.holdInstallation(std::make_unique<updater::InstallLock>(
            updater::InstallLock::TakeOver(QFile::encodeName(to).toStdString())));
        w.doUpdate();
        w.show();
        button(w)->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray listing;
    while (!listing.contains("/proc/") && timer.elapsed() < 10000) {
        QThread::msleep(20);
        listing = tvtest::ReadTree(to)["started"];
    }
    QStringList open; // "<descriptor> -> <what it names>", but the one ls reads its listing with
    for (const QByteArray& line : listing.split('\n')) {
        const int arrow = line.indexOf(" -> ");
        if (arrow >= 0 && !line.mid(arrow + 4).startsWith("/proc/"))
            open << QString::fromUtf8(line.mid(line.lastIndexOf(' ', arrow - 1) + 1));
    }
    ASSERT_EQ(open.size(), 3) << listing.toStdString();
    EXPECT_EQ(open[0], "0 -> /dev/null");
    EXPECT_TRUE(open[1].startsWith("1 -> ") && open[2].startsWith("2 -> ")) << listing.toStdString();
}

TEST_F(ProgressWidgetTest, TheUpdateRunsFourSecondsAfterSetArgs)
{
    ProgressWidget w;
    w.setArgs(to + "/update", to, to + "/backup", host, "live");
    QElapsedTimer timer;
    timer.start();
    while (QFileInfo::exists(to + "/update") && timer.elapsed() < 8000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFileInfo::exists(to + "/update"));
    EXPECT_GE(timer.elapsed(), 3990); // never early, also on a loaded machine
}

TEST(ReplacerResources, StyleSheetIsCompressedAndApplies)
{
    initReplacerResources();
    const QResource qss(":/qss/normal.qss");
    ASSERT_TRUE(qss.isValid());
    EXPECT_NE(qss.compressionAlgorithm(), QResource::NoCompression);

    const QString previous = qApp->styleSheet();
    loadStyleSheet(*qApp);
    QLabel label("x");
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 16);
    QPushButton button;
    button.setObjectName("kbrLoginBtn");
    button.ensurePolished();
    EXPECT_EQ(button.font().pixelSize(), 14);
    qApp->setStyleSheet(previous);
}

} // namespace
