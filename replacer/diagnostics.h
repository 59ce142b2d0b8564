#pragma once
// What the replacer says about its work: one line "Halvorin: <text>" on standard error. The text
// often holds outside input (a path of the command line, the update folder or the install
// journal), so its control characters are written as \xNN, as the application's log writes them:
// a line break in a name cannot start a line of its own.
#include <string>

// `text` is UTF-8.
void writeDiagnostic(const std::string& text);
