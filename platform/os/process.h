#pragma once
// The single-instance guard and the start of another program.
//
// NamedMutex: a lock named by the program, held from construction until destruction. It is an
// exclusive flock on "<name>.lock" in the user's lock folder (LockDirectory), so a second
// process that asks for the same name learns that the first one runs; the lock goes with the
// process, also when it dies. The folder is used only when it is a folder (no link) of this user
// that nobody else may write to: another local user who made it first could otherwise block the
// start or watch it. Without such a folder, or when the lock file cannot be made, no lock is
// taken: Held() says so, and the caller decides (the application goes on as the only instance
// and logs a warning).
//
// StartProcess: starts a program with an argument list (never through a shell), detached from
// the caller's standard input; the caller does not wait for it. Like the command line it stands
// in for, it takes narrow text of the ANSI code page (936); the program gets it as UTF-8.
#include <string>
#include <vector>

namespace os {

class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when another process (or another NamedMutex of this one) holds the name.
    bool AlreadyExists() const { return alreadyExists_; }
    // True while this object holds the lock; false when another holds it or none could be taken.
    bool Held() const { return fd_ >= 0; }
    // Gives the lock up at once (the destructor does it otherwise).
    void Close();

private:
    int fd_ = -1;
    bool alreadyExists_ = false;
};

// The folder of the named locks: "tembrovale" in the user's cache folder ($XDG_CACHE_HOME when
// it is an absolute path, else "$HOME/.cache"), each created with mode 0700 when missing; empty
// when no home folder is known. Never the shared temporary folder, where another user could make
// it first. Not $XDG_RUNTIME_DIR: a session sets it and a start from elsewhere (a terminal of
// another login, a scheduled start) may not, and two starts that lock in different folders would
// both run.
std::string LockDirectory();

// The descriptor number at which a started program finds the one descriptor its starter handed
// over to it (StartProcess's `handed`).
constexpr int kHandedDescriptor = 3;

// Starts program (a path) with argv[1..] = arguments, all narrow text of the code page, passed
// on in UTF-8; true when the program was started. Nothing is started when one of them is not
// text of the code page (its UTF-8 form would name another file). With `handed` (a descriptor
// of the caller, >= 0), the program gets the same open file at kHandedDescriptor: what is held
// through it, an flock for instance, stays held while either process keeps it open.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, int handed = -1);

// Copies the file, replacing the target, keeping the permission bits; false on any failure.
bool CopyFileOver(const std::string& from, const std::string& to);

} // namespace os
