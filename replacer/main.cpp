// Halvorin, the update file replacer.
#include "replacer/command_line.h"
#include "replacer/replacer.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const QString error = checkArgumentText(argc, argv);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "Halvorin: %s; nothing was done\n", qUtf8Printable(error));
        return 2;
    }
    return runReplacer(argc, argv);
}
