#pragma once
// The replacer's dialog: a small frameless panel that shows "updating", installs the update
// four seconds after it opened (the ended application has that long to let go of its files),
// then shows the outcome and a button that starts the application again (the new version, or
// after a failure the old one, which the failed installation left as it was; or, when an
// install cut short could not be made one version, the installation as it is, with the text
// that asks for the program to be installed again). Given the installation's lock, it holds the
// installation until the install is over, whatever its outcome, and lets it go before the button
// shows.
#include "platform/updater/install_journal.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;

class ProgressWidget : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWidget(QWidget* parent = nullptr);

    // Stores the checked command-line values and arms the update step.
    void setArgs(const QString& from, const QString& to, const QString& backup, const QString& host,
                 const QString& type);
    // Keeps the lock of the installation folder (taken before the application was ended) until
    // the update step has installed; without it the update step locks the folder itself.
    void holdInstallation(std::unique_ptr<updater::InstallLock> lock);
    // The update step: installs, lets the installation go, then shows the success text for
    // `type` or the failure text, and the restart button.
    void doUpdate();

public slots:
    // Starts the application as a process of its own (in the installation folder) and closes.
    void onRestart();

private:
    QLabel* tipLabel;
    QPushButton* restartButton;
    QString host;
    QString from;
    QString to;
    QString backup;
    QString type;
    std::unique_ptr<updater::InstallLock> installLock;
};
