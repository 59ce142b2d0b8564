#pragma once
// The crash-archive worker: once per run it uploads every "*.zip" file directly in the folder
// "crash" of the current directory under "tembrovale/<yyyymmdd>/<file name>" and deletes each
// archive whose upload succeeded; the others stay for the next run. Symbolic links are neither
// uploaded nor deleted, wherever they point.
//
// Stopping: the stop flag is read before each archive and, through the upload client, while an
// upload runs. Once it is set no further archive is started and the upload in flight is
// abandoned within 50 ms; that archive stays in "crash" for the next run, whatever part of it
// reached the storage.
#include "platform/os/types.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

// The worker's procedure, run once on the calling thread; stop may be null (never stopped).
// Returns 0.
UINT UploadCrashArchivesProc(const std::atomic<bool>* stop = nullptr);

// The worker's thread as the main window owns it: started once, stopped by the window's
// teardown, which waits for it only briefly.
//
// Threads: Start and Stop are called on one thread (the UI thread). When Stop stops waiting
// before the worker ended, the thread goes on alone until its abandoned upload returns (within
// 50 ms of the stop as a rule; at most the upload's time limit). What it touches meanwhile is
// either its own (the stop flag and the promise it shares with the worker, its uploader) or
// never destroyed (the logger, libcurl's global state), so it meets neither a destroyed window
// nor static destruction.
class CrashArchiveWorker {
public:
    static constexpr std::chrono::milliseconds kStopWait{1000};

    CrashArchiveWorker() = default;
    CrashArchiveWorker(const CrashArchiveWorker&) = delete;
    CrashArchiveWorker& operator=(const CrashArchiveWorker&) = delete;
    // Stop(kStopWait).
    ~CrashArchiveWorker();

    // Starts the run on a thread of its own; does nothing when it was started before.
    void Start();
    // Sets the stop flag and waits up to `wait` for the run to end. True when it ended (the
    // thread is joined) or never started; false when the thread was left to end alone. Calling
    // it again does no harm.
    bool Stop(std::chrono::milliseconds wait = kStopWait);

private:
    std::shared_ptr<std::atomic<bool>> stop_; // null until started
    std::future<void> ended_;                 // ready once the run returned
    std::thread thread_;
};
