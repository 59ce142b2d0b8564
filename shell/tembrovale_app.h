#pragma once
// The application object and everything the process does from its start until the main window
// opens, and after it has closed: the single-instance guard, the working folders, the crash
// handler, the log file and level, the skin folder, the recovery of an update install that was
// cut short (platform/updater/install_journal.h), the update check with the hand-off to the
// update replacer, the live-code login and the main window.
//
// The application object is the process's first object, made before the Qt application and any
// thread: its construction fixes the allocator's policy for large blocks
// (os::KeepLargeBlocksMapped), without which every broadcast would leave its memory behind.
//
// InitInstance runs on the UI thread (a QApplication must exist) and always returns FALSE:
// the process ends when it returns. The steps that reach outside the process — prompts go
// through ui::DialogService — are the virtual members of CTembrovaleApp, so that tests replace
// the updater, the start of the replacer, the login and the main window.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/types.h"

namespace os {
class NamedMutex;
}

// The name of the single-instance lock.
constexpr char kSingleInstanceName[] = "qv_live_broadcast_mutex";
// How long the application waits for the replacer's sign that it holds the installation. A
// replacer signs within a fraction of a second of its start; the bound is for one that hangs, and
// is generous for a slow machine.
constexpr int kReplacerSignWaitMs = 30000;
// How long a start that finds the program running watches the installation's lock before it says
// that an update is being installed: the running program's own start looks at the installation
// for milliseconds, the replacer holds it for seconds.
constexpr std::chrono::milliseconds kUpdateLockWatch{1000};
// How long this version waits for its single-instance lock when it takes it again after a
// hand-over that did not happen: a start being refused meanwhile holds it for a moment.
constexpr std::chrono::milliseconds kInstanceLockRetake{1000};

// The replacer's argument list for a current directory, the running executable and the
// process id: -from <cwd>/update -to <cwd> -backup <cwd>/backup -host <exe> -pid <pid>
// -type live. Like the whole command line, narrow text of the ANSI code page.
std::vector<std::string> ReplacerArguments(const std::string& currentDirectory, const std::string& executable, int pid);
// The same command line as one text, every path in double quotes, for the log.
std::string ReplacerCommandLine(const std::string& program, const std::vector<std::string>& arguments);

class CTembrovaleApp {
public:
    // Sets the process's policies before any thread runs: the allocator's (os::KeepLargeBlocksMapped)
    // and a broken pipe's: the records copied to standard output, which may be a pipe nobody reads
    // any more (a program the hand-over starts inherits the first one's), are lost there instead
    // of ending the process.
    CTembrovaleApp();
    virtual ~CTembrovaleApp() = default;

    BOOL InitInstance();

protected:
    // The updater library: name, version and list address, then the check.
    virtual bool CheckUpdate(const std::string& listAddress, bool& forced);
    // The program and its arguments are narrow text of the code page; `installLock` is the
    // descriptor of the held lock of the installation, which the replacer gets at
    // os::kHandedDescriptor and takes over (updater::InstallLock::TakeOver). True once the
    // replacer has signed that it holds the installation (os::StartAndAwaitSign); a replacer that
    // could not be started, ended before its sign or gave none within kReplacerSignWaitMs is
    // ended and reaped, and an ERROR record says which (false).
    virtual bool StartReplacer(const std::string& program, const std::vector<std::string>& arguments, int installLock);
    // Whether the file at `program` is the running program itself (not a file that replaced it).
    virtual bool IsInstalledProgram(const std::string& program);
    // Starts the installed program, with no arguments, in the working folder; the path is narrow
    // text of the code page (os::StartProcess).
    virtual bool StartInstalledProgram(const std::string& program);
    // The login dialog run modally; 2 means cancelled.
    virtual UINT RunLogin();
    virtual void RunMainWindow();

private:
    enum class UpdateRecovery {
        Done,           // nothing to recover, or the installation is one version again
        NoUpdateCheck,  // recovery failed (the director was told), or the folder cannot be
                        // locked: the update folder must stay
        OtherInstalled, // recovered, and the installed program is no longer this one
        Installing,     // the replacer is installing: the start ends
    };

    // A start that found the single-instance lock held: told that an update is being installed
    // when the installation stays locked for kUpdateLockWatch (the holder is then a start being
    // refused as well, which lets the lock go at once), else that the program is running (the
    // running program's own start may hold the installation for a moment). It touches nothing
    // else.
    void RefuseSecondStart(const std::string& currentDirectory);
    // Logs that an update is being installed and tells the director; the start then ends. Called
    // holding no lock, so that the program started after the install runs while this notice is
    // still open.
    void RefuseDuringUpdate();
    void PrepareFolders(const std::string& currentDirectory);
    // Makes the installation one version again when an update install was cut short; tells
    // the director when it cannot. Installing: an install is running, and nothing of it is held.
    UpdateRecovery RecoverUpdateInstall(const std::string& currentDirectory);
    // Gives the single-instance lock up and starts the installed program; true when started
    // (the lock is taken again otherwise).
    bool HandOverToInstalled(std::unique_ptr<os::NamedMutex>& instance);
    // Takes the single-instance lock again after a hand-over that did not start its program,
    // waiting kInstanceLockRetake for a start that holds it for a moment; a WARN record says when
    // this version goes on without it.
    void TakeInstanceLockAgain(std::unique_ptr<os::NamedMutex>& instance);
    void StartLogging();
    // True when the replacer was started and the application is to end.
    bool HandOverToUpdate(const std::string& currentDirectory, std::unique_ptr<os::NamedMutex>& instance);
    // Locks the installation, gives the single-instance lock up and starts the replacer with the
    // installation's lock, so that from before the replacer starts until its install is over a
    // start of the application is told that an update is being installed; true once the replacer
    // holds the installation (otherwise the single-instance lock is taken again and the
    // installation let go: this version goes on). A replacer that cannot be copied gets an ERROR
    // record (and the director's message box when he chose the update).
    bool CopyAndStartReplacer(const std::string& currentDirectory, const std::string& narrowCurrentDirectory,
                              const std::string& narrowExecutable, bool forced,
                              std::unique_ptr<os::NamedMutex>& instance);
};
