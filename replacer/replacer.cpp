#include "replacer/replacer.h"

#include "platform/updater/install_journal.h"
#include "replacer/command_line.h"
#include "replacer/diagnostics.h"
#include "replacer/host_process.h"
#include "replacer/progress_widget.h"
#include "replacer/single_application.h"
#include "replacer/update_files.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTranslator>

#include <csignal>
#include <memory>

void initReplacerResources() { Q_INIT_RESOURCE(halvorin); }

namespace {

const char kInstanceKey[] = "pellowen";
// How long a replacer waits for the installation while another replacer (asked to quit) or an
// install or recovery still holds it. A replacer in its wait quits within a second; one that is
// installing lets the installation go when its install is over.
const int kInstallationWaitMs = 60000;

// The process runs with the rights it was given; there is no privilege to raise.
void enableDebugPrivilege() { }

// Exit code 2 for a start that is refused; nothing was done.
int refuse(const QString& reason)
{
    writeDiagnostic(reason.toStdString() + "; nothing was done");
    return 2;
}

// Asks a running replacer to quit, holds the installation (the lock the application handed over
// with the start, else the installation's own, waiting while that replacer or an install or
// recovery still holds it), signs to the application that handed it over that it holds it, ends
// the application, and runs the dialog that installs. The installation is held from before this
// replacer starts (or, started otherwise, from before it ends the application) until the install
// is over: the application started meanwhile says that an update is being installed and ends,
// rather than run among the files being replaced. A replacer that ends before its sign leaves the
// application running on its version.
int install(SingleApplication& app, const ReplacerOptions& options)
{
    updater::TestCheckpoint("started");
    app.openGuard();
    // Only a replacer that is going to install asks a running one to quit.
    if (app.isRunning()) {
        app.sendMessage("kill");
        app.startPolling();
    }
    auto lock = std::make_unique<updater::InstallLock>(lockInstallation(options.to, kInstallationWaitMs));
    if (!lock->Held())
        return refuse(lock->Busy() ? "another install or recovery still holds the installation"
                                   : "the installation folder cannot be locked");
    // The application that handed the lock over ends on this sign.
    lock->SignTakenOver();
    updater::TestCheckpoint("locked");
    endHostProcess(options.pid, options.host);

    ProgressWidget dialog;
    dialog.setArgs(options.from, options.to, options.backup, options.host, options.type);
    dialog.holdInstallation(std::move(lock));
    updater::TestCheckpoint("waiting");
    dialog.exec();
    return 0;
}

} // namespace

void loadStyleSheet(QApplication& app)
{
    QFile file(":/qss/normal.qss");
    if (!file.open(QIODevice::ReadOnly))
        return;
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
}

int runReplacer(int argc, char** argv)
{
    // Its sign and its diagnostics go to pipes whose reader may be gone (an application that
    // ended, a terminal closed): such a write fails, and the replacer goes on with its install.
    ::signal(SIGPIPE, SIG_IGN);
    const QString textError = checkArgumentText(argc, argv);
    if (!textError.isEmpty())
        return refuse(textError);
    initReplacerResources();
    enableDebugPrivilege();
    SingleApplication app(argc, argv, kInstanceKey);
    QCoreApplication::setApplicationName("Qt");
    QCoreApplication::setApplicationVersion("0.1");

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main", "Qt"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addReplacerOptions(parser);
    parser.process(app);

    QTranslator translator;
    if (translator.load(":/language/chinese"))
        QCoreApplication::installTranslator(&translator);
    loadStyleSheet(app);

    ReplacerOptions options = readReplacerOptions(parser);
    if (!hasInstallOptions(options))
        return 0;
    const QString error = checkInstallOptions(options);
    if (!error.isEmpty())
        return refuse(error);

    return install(app, options);
}
