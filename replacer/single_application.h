#pragma once
// The replacer's application object with its single-instance guard: the first instance
// creates the shared segment, a later one attaches, asks the running one to quit and keeps
// polling as well (see instance_segment.h). The guard is made by openGuard, not with the
// object: the command-line parser ends a start through exit() (-help, -version, an option it does
// not know), which destroys nothing and would leave the segment and its lock in the system.
#include <QApplication>
#include <QSharedMemory>
#include <QString>
#include <QTimer>

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int& argc, char** argv, const QString& key);

    // Creates the segment (and polls it) or attaches to the running instance's. Without a
    // segment the program goes on without the guard and says why on stderr.
    void openGuard();
    // Whether another instance runs (known once openGuard has run).
    bool isRunning() const { return running; }
    // Leaves `message` for the other instance; false when no other instance runs.
    bool sendMessage(const QString& message);
    // Runs checkForMessage every 1000 ms (the first instance does so from its start).
    void startPolling();

signals:
    void messageAvailable(QString message);

public slots:
    // Takes a message of another instance; "kill" quits the application.
    void checkForMessage();

private:
    QSharedMemory sharedMemory;
    bool running = false;
    QTimer* pollTimer = nullptr;
};
