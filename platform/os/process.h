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
// Starting another program: StartProgram starts one with an argument list (never through a
// shell), with /dev/null as its standard input, the caller's standard output and error, the
// descriptors handed to it and no other descriptor of the caller, in a session of its own; the
// caller does not wait for it. StartProcess does the same for narrow text of the ANSI code page
// (936), as the command line it stands in for takes it; the program gets UTF-8.
// StartAndAwaitSign starts a program that is to say when it is ready to go on alone (the
// replacer, once it holds the installation) and waits for that.
#include <chrono>
#include <string>
#include <vector>

namespace os {

class NamedMutex {
public:
    // Takes the lock; while another process holds it, tries again until `wait` has passed (a
    // holder that lets it go within a moment, such as a start being refused, is waited out).
    explicit NamedMutex(const std::string& name, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when another process (or another NamedMutex of this one) holds the name (at the end of
    // the wait).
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

// The descriptor number at which a started program finds the first descriptor its starter
// handed over to it (StartOptions::handed); the next ones follow it.
constexpr int kHandedDescriptor = 3;

struct StartOptions {
    // Descriptors of the caller that the program gets as the same open files, the first at
    // kHandedDescriptor, each next one at the number after: what is held through them (an flock
    // for instance) stays held while either process keeps them open.
    std::vector<int> handed;
    // The program's working folder (UTF-8); empty: the caller's.
    std::string workingFolder;
};

// Starts program (a path) with argv[1..] = arguments, all UTF-8. Returns the program's process
// id, or 0 when it was not started (it could not be executed, for instance), with errno saying
// why. A caller that lives on after the program reaps it (waitpid).
int StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const StartOptions& options = {});

// StartProgram for a program and arguments in narrow text of the code page, passed on in UTF-8.
// Nothing is started (errno EILSEQ) when one of them is not text of the code page: its UTF-8
// form would name another file.
int StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const StartOptions& options = {});

// Starts the program as StartProcess does, with the write end of a pipe handed to it after the
// descriptors of `options` (at kHandedDescriptor + options.handed.size()); the program signs
// by writing one byte to it once it is ready to go on alone. Waits for that sign, for the
// pipe's end (every process that holds it closed it), for the program's own end (also while a
// child of it still holds the pipe) or for `waitMs`, whichever comes first. True on the sign: the
// program runs on, and the caller does not wait for it. The sign is the started process's own
// (after an exec too) or that of a process it started; a byte written before the program ended
// counts; a program that started another and ended before its sign has ended, whatever that other
// one signs afterwards.
// Otherwise the program's whole process group (it leads one of its own: itself and whatever it
// started, unless that left the group) is ended (SIGKILL), the caller waits until each of them
// has ended, so that none holds what was handed over any more, and reaps the program; `failure`
// says how it ended ("it ended with exit code 1 before its sign", "it gave no sign within 30000
// ms and was ended", ...).
bool StartAndAwaitSign(const std::string& program, const std::vector<std::string>& arguments, StartOptions options,
                       int waitMs, std::string* failure);

// Copies the file, replacing the target, keeping the permission bits; false on any failure,
// with errno saying why.
bool CopyFileOver(const std::string& from, const std::string& to);

} // namespace os
