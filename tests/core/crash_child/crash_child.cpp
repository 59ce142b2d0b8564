// Installs the crash handler and then crashes the way the first argument asks. The crash suite
// runs a copy of this program from a temporary folder, where the dump is expected.
#include "core/crash_handler.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull()
{
    volatile int* volatile pointer = nullptr;
    *pointer = 42;
}

// A filter that a later library might try to put in place; it leaves a mark if it ever runs.
int Intruder(ExceptionPointers*)
{
    const int fd = open("intruder-ran", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashHandler();
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "replace") == 0) {
        if (SetUnhandledExceptionFilter(Intruder) != nullptr)
            return 3;
        WriteThroughNull();
    }
    if (std::strcmp(mode, "null") == 0)
        WriteThroughNull();
    if (std::strcmp(mode, "abort") == 0)
        std::abort();
    if (std::strcmp(mode, "thread") == 0) {
        std::thread worker(WriteThroughNull);
        worker.join();
    }
    return 2;
}
