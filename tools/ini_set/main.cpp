// ini-set: sets one value of an ini file exactly as Tembrovale's settings store would write it,
// for scripts that prepare a working folder (scripts/run points [Common] Server at the service
// stand-in).
//
//   ini-set FILE SECTION KEY VALUE
//
// The file is read and rewritten by the program's own profile functions: section and key names
// match whatever their case and the blanks around '=', the value goes into the first section of
// that name (the one the program reads), Windows line ends become plain ones, every other line
// stays as it was, and the file keeps its mode (a new one gets 0600). Exits 0 when the value was
// written, 1 when it could not be (the reason on stderr), 2 on a wrong call.
#include "platform/os/codepage.h"
#include "platform/os/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: ini-set FILE SECTION KEY VALUE\n");
        return 2;
    }
    const std::wstring file = os::Utf8ToWide(argv[1]);
    errno = 0;
    if (!WritePrivateProfileStringW(os::Utf8ToWide(argv[2]).c_str(), os::Utf8ToWide(argv[3]).c_str(),
                                    os::Utf8ToWide(argv[4]).c_str(), file.c_str())) {
        std::fprintf(stderr, "ini-set: %s: [%s] %s not written%s%s\n", argv[1], argv[2], argv[3],
                     errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
        return 1;
    }
    return 0;
}
