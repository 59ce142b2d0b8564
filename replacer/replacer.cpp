#include "replacer/replacer.h"

#include "replacer/command_line.h"
#include "replacer/diagnostics.h"
#include "replacer/host_process.h"
#include "replacer/progress_widget.h"
#include "replacer/single_application.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTranslator>

void initReplacerResources() { Q_INIT_RESOURCE(halvorin); }

namespace {

const char kInstanceKey[] = "pellowen";

// The process runs with the rights it was given; there is no privilege to raise.
void enableDebugPrivilege() { }

// Exit code 2 for a command line that is refused; nothing was done.
int refuse(const QString& reason)
{
    writeDiagnostic(reason.toStdString() + "; nothing was done");
    return 2;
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

    // Only a replacer that is going to install asks a running one to quit.
    if (app.isRunning()) {
        app.sendMessage("kill");
        app.startPolling();
    }
    endHostProcess(options.pid, options.host);

    ProgressWidget dialog;
    dialog.setArgs(options.from, options.to, options.backup, options.host, options.type);
    dialog.exec();
    return 0;
}
