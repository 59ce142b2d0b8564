#pragma once
// The application object and everything the process does from its start until the main window
// opens, and after it has closed: the single-instance guard, the working folders, the crash
// handler, the log file and level, the skin folder, the update check with the hand-off to the
// update replacer, the live-code login and the main window.
//
// InitInstance runs on the UI thread (a QApplication must exist) and always returns FALSE:
// the process ends when it returns. The steps that reach outside the process — prompts go
// through ui::DialogService — are the virtual members of CTembrovaleApp, so that tests replace
// the updater, the start of the replacer, the login and the main window.
#include <string>
#include <vector>

#include "platform/os/types.h"

// The name of the single-instance lock.
constexpr char kSingleInstanceName[] = "qv_live_broadcast_mutex";

// The replacer's argument list for a current directory, the running executable and the
// process id: -from <cwd>/update -to <cwd> -backup <cwd>/backup -host <exe> -pid <pid>
// -type live. Like the whole command line, narrow text of the ANSI code page.
std::vector<std::string> ReplacerArguments(const std::string& currentDirectory, const std::string& executable, int pid);
// The same command line as one text, every path in double quotes, for the log.
std::string ReplacerCommandLine(const std::string& program, const std::vector<std::string>& arguments);

class CTembrovaleApp {
public:
    CTembrovaleApp() = default;
    virtual ~CTembrovaleApp() = default;

    BOOL InitInstance();

protected:
    // The updater library: name, version and list address, then the check.
    virtual bool CheckUpdate(const std::string& listAddress, bool& forced);
    // The program and its arguments are narrow text of the code page (os::StartProcess).
    virtual bool StartReplacer(const std::string& program, const std::vector<std::string>& arguments);
    // The login dialog run modally; 2 means cancelled.
    virtual UINT RunLogin();
    virtual void RunMainWindow();

private:
    void PrepareFolders(const std::string& currentDirectory);
    void StartLogging();
    // True when the replacer was started and the application is to end.
    bool HandOverToUpdate(const std::string& currentDirectory);
    bool CopyAndStartReplacer(const std::string& currentDirectory, const std::string& narrowCurrentDirectory,
                              const std::string& narrowExecutable, bool forced);
};
