/*
 * Carries out the tree operations of install_tree.h on open folder descriptors. OpenParent walks a
 * checked relative path one folder at a time with O_NOFOLLOW, and yields the parent descriptor and
 * leaf name that the other calls take. Copies stream one descriptor into a new file through the
 * CopyFrom filler, handed to the durable writers of platform/os. DuplicateEntry, RestoreEntry and
 * RemoveTree build on StatEntry and RemoveFile, and a missing entry shows as errno ENOENT.
 */
#include "platform/updater/install_tree.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <vector>

namespace updater {

namespace {

// Masks st_mode down to the rwx bits, dropping the file type and the setuid, setgid and sticky
// bits before a mode reaches a new file.
const mode_t kPermissionBits = 0777;

// Writes the bytes read from `from` to `to`.
os::FileFiller CopyFrom(int from)
{
    // The descriptor is captured by value, so `from` must stay open until the filler has run;
    // CopyFile holds `in` for the whole write.
    return [from](int to) {
        return ReadChunks(from, [to](const char* data, size_t size) { return os::WriteAll(to, data, size); });
    };
}

// A synced copy of the link `fromLeaf` (its target text, never followed).
bool CopyLink(int fromParent, const std::string& fromLeaf, int toParent, const std::string& toLeaf)
{
    char target[PATH_MAX];
    // One byte is kept back for the terminator, since readlinkat does not write one.
    const ssize_t n = ::readlinkat(fromParent, fromLeaf.c_str(), target, sizeof target - 1);
    if (n < 0)
        return false;
    target[n] = '\0';
    return ::symlinkat(target, toParent, toLeaf.c_str()) == 0;
}

bool CopyFile(int fromParent, const std::string& fromLeaf, int toParent, const std::string& toLeaf, mode_t mode)
{
    const UniqueFd in(::openat(fromParent, fromLeaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return in.valid() &&
           os::WriteNewFileAt(toParent, toLeaf, CopyFrom(in.get()), os::FileMode::Exactly(mode & kPermissionBits));
}

bool ErrnoIsMissing() { return errno == ENOENT; }

} // namespace

bool IsPlainRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Each '/'-separated part is checked, so "a//b" and "a/" fail on their empty part and
        // "a/./b" fails on ".".
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

UniqueFd OpenFolder(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenSubfolder(int parent, const std::string& name)
{
    return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool OpenParent(int root, const std::string& relative, UniqueFd* parent, std::string* leaf)
{
    if (!IsPlainRelativePath(relative)) {
        errno = EINVAL;
        return false;
    }
    // A duplicate of root, so replacing `folder` during the walk never closes the caller's
    // descriptor; for "a/b/c" the loop opens a, then b inside it, and leaves "c" as the leaf,
    // while a path without '/' keeps this duplicate as the parent.
    UniqueFd folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string part = relative.substr(start, slash - start);
        UniqueFd next = OpenSubfolder(folder.get(), part);
        if (!next.valid()) {
            const int error = errno; // ENOENT missing, ELOOP or ENOTDIR not a plain folder
            // Closing the descriptor can overwrite errno, so the failed open's error is saved
            // before and put back after.
            folder = UniqueFd();
            errno = error;
            return false;
        }
        folder = std::move(next);
        start = slash + 1;
    }
    *leaf = relative.substr(start);
    *parent = std::move(folder);
    return parent->valid();
}

bool StatEntry(int parent, const std::string& leaf, struct stat* status)
{
    return ::fstatat(parent, leaf.c_str(), status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PlaceCopy(int parent, const std::string& leaf, const std::string& temp, int source, mode_t mode, bool replace,
               const std::function<void()>& written)
{
    os::ReplaceOptions options;
    options.mode = os::FileMode::Exactly(mode & kPermissionBits);
    options.temp = temp;
    options.replace = replace;
    options.written = written;
    return os::ReplaceFileAt(parent, leaf, CopyFrom(source), options);
}

bool DuplicateEntry(int fromParent, const std::string& fromLeaf, int toParent, const std::string& toLeaf)
{
    struct stat status { };
    if (!StatEntry(fromParent, fromLeaf, &status))
        return false;
    // Only an entry with a single name is hard-linked; if linkat fails, the code falls through to
    // copying by type, and a folder or any other kind of entry gives false.
    if (status.st_nlink == 1 && ::linkat(fromParent, fromLeaf.c_str(), toParent, toLeaf.c_str(), 0) == 0)
        return true;
    if (S_ISLNK(status.st_mode))
        return CopyLink(fromParent, fromLeaf, toParent, toLeaf);
    return S_ISREG(status.st_mode) && CopyFile(fromParent, fromLeaf, toParent, toLeaf, status.st_mode);
}

bool RestoreEntry(int savedParent, const std::string& savedLeaf, int parent, const std::string& leaf,
                  const std::string& temp)
{
    // A leftover temp is removed first because DuplicateEntry creates its target and fails on an
    // existing one; a missing temp counts as removed.
    if (!RemoveFile(parent, temp) || !DuplicateEntry(savedParent, savedLeaf, parent, temp))
        return false;
    // renameat puts the copy over `leaf` in one step; on failure the temp is removed so a later
    // call starts clean.
    if (::renameat(parent, temp.c_str(), parent, leaf.c_str()) != 0) {
        RemoveFile(parent, temp);
        return false;
    }
    return SyncFd(parent);
}

bool RemoveFile(int parent, const std::string& leaf)
{
    return ::unlinkat(parent, leaf.c_str(), 0) == 0 || ErrnoIsMissing();
}

bool RemoveTree(int parent, const std::string& leaf, const std::function<void()>& removed)
{
    struct stat status { };
    if (!StatEntry(parent, leaf, &status))
        return ErrnoIsMissing();
    if (S_ISDIR(status.st_mode)) {
        const UniqueFd folder = OpenSubfolder(parent, leaf);
        if (!folder.valid())
            return false;
        std::vector<std::string> names;
        // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate
        // is listed while `folder` stays open for removing the children.
        const int listing = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (dir == nullptr) {
            if (listing >= 0)
                ::close(listing);
            return false;
        }
        // All names are read before anything is removed, so the removals do not disturb the
        // listing.
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        bool all = true;
        for (const std::string& name : names)
            all = RemoveTree(folder.get(), name, removed) && all;
        if (!all || (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) != 0 && !ErrnoIsMissing()))
            return false;
    } else if (!RemoveFile(parent, leaf)) {
        return false;
    }
    if (removed)
        removed();
    return true;
}

} // namespace updater
