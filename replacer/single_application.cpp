#include "replacer/single_application.h"

#include "replacer/instance_segment.h"

#include <QDebug>

namespace {
const int kPollMs = 1000;
}

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key) : QApplication(argc, argv)
{
    sharedMemory.setKey(key);
    switch (openInstanceSegment(sharedMemory)) {
    case SegmentRole::Created:
        startPolling();
        break;
    case SegmentRole::Attached:
        running = true;
        break;
    case SegmentRole::None:
        qDebug() << "Unable to create single instance.";
        break;
    }
}

bool SingleApplication::sendMessage(const QString& message)
{
    if (!running)
        return false;
    return postInstanceMessage(sharedMemory, message, applicationPid());
}

void SingleApplication::startPolling()
{
    if (pollTimer)
        return;
    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
    pollTimer->start(kPollMs);
}

void SingleApplication::checkForMessage()
{
    if (takeInstanceMessage(sharedMemory, applicationPid()) == "kill")
        quit();
}
