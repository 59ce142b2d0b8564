#include "platform/os/durable_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

const std::size_t kReadChunk = 64 * 1024;
const mode_t kModeBits = 07777;
const int kUniqueNameTries = 100;

// Removes `name` in `folder`; true when it is gone (also when it was missing).
bool RemoveEntry(int folder, const std::string& name)
{
    return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}

// Removes what a failed write left, keeping the errno of the failure.
void Discard(int folder, const std::string& name)
{
    const int error = errno;
    ::unlinkat(folder, name.c_str(), 0);
    errno = error;
}

// Creates `name` exclusively in `folder` with the permission bits `bits` (less the umask).
UniqueFd CreateExclusive(int folder, const std::string& name, mode_t bits)
{
    return UniqueFd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits & kModeBits));
}

// Six letters or digits that no other writer is likely to choose.
std::string RandomSuffix()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix.push_back(kLetters[pick(generator)]);
    return suffix;
}

// Creates a new hidden file beside `leaf` under a name nobody uses; `name` gets its name.
UniqueFd CreateUnique(int folder, const std::string& leaf, mode_t bits, std::string* name)
{
    for (int i = 0; i < kUniqueNameTries; ++i) {
        *name = "." + leaf + "." + RandomSuffix();
        UniqueFd fd = CreateExclusive(folder, *name, bits);
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return UniqueFd();
}

// Fills the new file `fd`, gives it its mode and syncs it.
bool Complete(int fd, const FileFiller& fill, FileMode mode)
{
    return fill(fd) && (mode.keepOld || ::fchmod(fd, mode.bits & kModeBits) == 0) && SyncFd(fd);
}

// The mode the new file gets: an old file's own bits replace `bits` where they are kept.
FileMode ResolveMode(int folder, const std::string& leaf, FileMode mode)
{
    struct stat old { };
    if (mode.keepOld && ::fstatat(folder, leaf.c_str(), &old, 0) == 0)
        return FileMode::Exactly(old.st_mode & kModeBits);
    return mode;
}

// Opens the folder of `path`; `leaf` gets the last component.
UniqueFd OpenFolderOf(const std::string& path, std::string* leaf)
{
    const std::size_t slash = path.rfind('/');
    *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadChunks(int fd, const std::function<bool(const char*, std::size_t)>& chunk)
{
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!chunk(buffer.data(), static_cast<std::size_t>(n)))
            return false;
    }
}

bool SyncFd(int fd) { return ::fsync(fd) == 0; }

FileFiller FillWith(std::string_view bytes)
{
    return [bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); };
}

bool WriteNewFileAt(int folder, const std::string& name, const FileFiller& fill, FileMode mode)
{
    const UniqueFd fd = CreateExclusive(folder, name, mode.bits);
    if (!fd.valid())
        return false;
    if (!Complete(fd.get(), fill, mode)) {
        Discard(folder, name);
        return false;
    }
    return true;
}

bool ReplaceFileAt(int folder, const std::string& leaf, const FileFiller& fill, const ReplaceOptions& options)
{
    if (leaf.empty()) {
        errno = EINVAL;
        return false;
    }
    const FileMode mode = ResolveMode(folder, leaf, options.mode);
    std::string temp = options.temp;
    UniqueFd fd;
    if (temp.empty())
        fd = CreateUnique(folder, leaf, mode.bits, &temp);
    else if (RemoveEntry(folder, temp))
        fd = CreateExclusive(folder, temp, mode.bits);
    if (!fd.valid())
        return false;
    if (!Complete(fd.get(), fill, mode)) {
        Discard(folder, temp);
        return false;
    }
    fd = UniqueFd();
    if (options.written)
        options.written();
    if (::renameat2(folder, temp.c_str(), folder, leaf.c_str(), options.replace ? 0 : RENAME_NOREPLACE) != 0) {
        const bool kept = !options.replace && errno == EEXIST;
        Discard(folder, temp);
        return kept;
    }
    return SyncFd(folder);
}

bool ReplaceFile(const std::string& path, const FileFiller& fill, FileMode mode)
{
    std::string leaf;
    const UniqueFd folder = OpenFolderOf(path, &leaf);
    ReplaceOptions options;
    options.mode = mode;
    return folder.valid() && ReplaceFileAt(folder.get(), leaf, fill, options);
}

} // namespace os
