/*
 * Records the calls that change or sync files while a FileCalls object lives, then makes each one.
 * The constructor points a file-level pointer at the new object and the destructor clears it; each
 * __wrap_ function appends a FileCall through that pointer, then returns what its __real_ call
 * returns. Find scans the recorded list.
 */
#include "tests/platform/updater/file_calls.h"

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tvtest {

namespace {

FileCalls* recording = nullptr;

std::string PathOf(int fd)
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the returned length bounds the string; when it
    // fails, the path is empty.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n < 0 ? std::string() : std::string(path, static_cast<std::size_t>(n));
}

void Record(const char* op, int fd, const char* name = nullptr)
{
    // Without a name the descriptor's own path is recorded; with one it is joined, so a folder at
    // /a with name b gives /a/b.
    if (recording)
        recording->calls.push_back({op, name ? PathOf(fd) + "/" + name : PathOf(fd)});
}

} // namespace

FileCalls::FileCalls() { recording = this; }
FileCalls::~FileCalls() { recording = nullptr; }

long FileCalls::Find(const std::string& op, const std::string& path, long from) const
{
    for (std::size_t i = static_cast<std::size_t>(from); i < calls.size(); ++i)
        if (calls[i].op == op && calls[i].path == path)
            return static_cast<long>(i);
    return -1;
}

} // namespace tvtest

extern "C" {
int __real_fsync(int fd);
int __real_unlinkat(int dirfd, const char* name, int flags);
int __real_renameat(int fromDir, const char* from, int toDir, const char* to);
int __real_fchmod(int fd, mode_t mode);
int __real_fchmodat(int dirfd, const char* name, mode_t mode, int flags);

int __wrap_fsync(int fd)
{
    tvtest::Record("fsync", fd);
    return __real_fsync(fd);
}
int __wrap_unlinkat(int dirfd, const char* name, int flags)
{
    tvtest::Record("unlinkat", dirfd, name);
    return __real_unlinkat(dirfd, name, flags);
}
int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to)
{
    // A rename is recorded under its destination, so Find looks it up by the new path.
    tvtest::Record("renameat", toDir, to);
    return __real_renameat(fromDir, from, toDir, to);
}
int __wrap_fchmod(int fd, mode_t mode)
{
    tvtest::Record("fchmod", fd);
    return __real_fchmod(fd, mode);
}
int __wrap_fchmodat(int dirfd, const char* name, mode_t mode, int flags)
{
    tvtest::Record("fchmodat", dirfd, name);
    return __real_fchmodat(dirfd, name, mode, flags);
}
}
