#pragma once
// The replacer's application object with its single-instance guard: the first instance
// creates the shared segment, a later one attaches, asks the running one to quit and keeps
// polling as well (see instance_segment.h).
#include <QApplication>
#include <QSharedMemory>
#include <QString>
#include <QTimer>

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int& argc, char** argv, const QString& key);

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
