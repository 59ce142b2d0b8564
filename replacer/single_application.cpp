/*
 * Guards the replacer through the instance segment. openGuard either creates the segment and polls
 * it every second, or attaches and marks the instance running. sendMessage posts only once
 * openGuard has set the instance running. A second startPolling keeps the existing timer. Each
 * poll quits on a "kill" from another process.
 */
#include "replacer/single_application.h"

#include "replacer/diagnostics.h"
#include "replacer/instance_segment.h"

namespace {
const int kPollMs = 1000;
}

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key) : QApplication(argc, argv)
{
    sharedMemory.setKey(key);
}

void SingleApplication::openGuard()
{
    switch (openInstanceSegment(sharedMemory)) {
    case SegmentRole::Created:
        startPolling();
        break;
    case SegmentRole::Attached:
        running = true;
        break;
    case SegmentRole::None:
        writeDiagnostic("unable to create single instance (" + sharedMemory.errorString().toStdString() +
                        "); it goes on without the guard: it asks no running replacer to quit, and none can ask it");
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
    // The reader passes its own pid, so a "kill" this process posted stays pending for the other
    // replacer rather than ending this one.
    if (takeInstanceMessage(sharedMemory, applicationPid()) == "kill")
        quit();
}
