/*
 * Writes each diagnostic as one escaped, prefixed line on standard error.
 */
#include "replacer/diagnostics.h"

#include "platform/os/ascii.h"

#include <cstdio>

void writeDiagnostic(const std::string& text)
{
    std::fprintf(stderr, "Halvorin: %s\n", os::EscapeControls(text).c_str());
}
