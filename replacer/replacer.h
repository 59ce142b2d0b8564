#pragma once
// The replacer program (Halvorin): checks its command line, ends the application, shows the
// progress dialog that installs the update, and returns the exit code.
//
// Exit codes: 0 after the dialog closed, and when from, to, backup or host is missing (then
// nothing is done); 2 when an argument is not UTF-8 text or the values do not pass
// checkInstallOptions (nothing is ended or installed; the reason goes to stderr). -help and
// -version print and exit as usual.

// Registers the program's resources (translation, style sheet) built into this library.
void initReplacerResources();

class QApplication;
// Sets the style sheet ":/qss/normal.qss" on the application (nothing when it is missing).
void loadStyleSheet(QApplication& app);

// The whole program, from its command line to its exit code.
int runReplacer(int argc, char** argv);
