#pragma once
// The replacer program (Halvorin): checks its command line, locks the installation (see
// updater::InstallLock), signs to the application that started it that it holds the
// installation, ends the application, shows the progress dialog that installs the update, and
// returns the exit code. The lock is taken before the application is ended and held
// until the install is over, so that the application started meanwhile refuses to run; while
// another replacer or an install or recovery holds it, the replacer waits for it up to 60 s.
// SIGPIPE is ignored: a sign or a line on stderr to a pipe nobody reads fails, nothing more.
//
// Exit codes: 0 after the dialog closed, and when from, to, backup or host is missing (then
// nothing is done); 2 when an argument is not UTF-8 text, the values do not pass
// checkInstallOptions, or the installation cannot be locked (nothing is ended or installed; the
// reason goes to stderr). -help and -version print and exit as usual.

// Registers the program's resources (translation, style sheet) built into this library.
void initReplacerResources();

class QApplication;
// Sets the style sheet ":/qss/normal.qss" on the application (nothing when it is missing).
void loadStyleSheet(QApplication& app);

// The whole program, from its command line to its exit code.
int runReplacer(int argc, char** argv);
