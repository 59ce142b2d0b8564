#include "replacer/progress_widget.h"

#include "platform/os/process.h"
#include "replacer/frameless_helper.h"
#include "replacer/shadow_widget.h"
#include "replacer/update_files.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const int kUpdateDelayMs = 4000;
const int kSpacing = 20;
} // namespace

ProgressWidget::ProgressWidget(QWidget* parent)
    : QDialog(parent), tipLabel(new QLabel(this)), restartButton(new QPushButton(this))
{
    auto* content = new QVBoxLayout;
    content->addSpacing(kSpacing);
    content->addWidget(tipLabel, 0, Qt::AlignCenter);
    content->addSpacing(kSpacing);
    content->addWidget(restartButton, 0, Qt::AlignCenter);
    content->addSpacing(kSpacing);
    tipLabel->setAlignment(Qt::AlignCenter);
    restartButton->setText(tr("restart"));
    restartButton->setObjectName("kbrLoginBtn");
    restartButton->setFixedWidth(150);

    auto* shadow = new ShadowWidget(this);
    shadow->setLayout(content);
    shadow->setObjectName("loginDockWidget");
    shadow->setShadowWidth(6);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shadow);

    auto* frame = new FrameLessHelper(this);
    frame->attachWidget(this);
    frame->setMovable(true);
    frame->setResizable(false);

    setFixedSize(282, 140);
    setAttribute(Qt::WA_TranslucentBackground);

    tipLabel->setText(tr("updating"));
    restartButton->hide();
    connect(restartButton, &QPushButton::clicked, this, &ProgressWidget::onRestart);
}

void ProgressWidget::setArgs(const QString& from, const QString& to, const QString& backup, const QString& host,
                             const QString& type)
{
    this->from = from;
    this->to = to;
    this->backup = backup;
    this->host = host;
    this->type = type;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5% early; the ended application is promised the full delay.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &ProgressWidget::doUpdate);
    timer->start(kUpdateDelayMs);
}

void ProgressWidget::holdInstallation(std::unique_ptr<updater::InstallLock> lock) { installLock = std::move(lock); }

void ProgressWidget::doUpdate()
{
    const InstallOutcome outcome =
        installLock ? installUpdate(*installLock, from, to, backup) : installUpdate(from, to, backup);
    // The install is over: the application may start again (the restart button starts it).
    installLock.reset();
    // A failed update leaves the old installation as it was and keeps the update folder; the
    // button then starts the old version. An install that could not be made one version asks
    // for the program to be installed again.
    switch (outcome) {
    case InstallOutcome::Installed:
        tipLabel->setText(type == "live" ? tr("live update succeed") : tr("update succeed"));
        break;
    case InstallOutcome::NotInstalled:
        tipLabel->setText(tr("update failed"));
        break;
    case InstallOutcome::Unfinished:
        tipLabel->setText(tr("update unfinished"));
        break;
    }
    restartButton->show();
}

void ProgressWidget::onRestart()
{
    // A program of its own, in a session of its own, with no descriptor of the replacer's but its
    // standard output and error; the replacer ends at once and does not wait for it.
    os::StartOptions options;
    options.workingFolder = QFile::encodeName(to).toStdString();
    os::StartProgram(QFile::encodeName(host).toStdString(), {}, options);
    accept();
}
