#pragma once
// Owned descriptors, whole reads and writes, and the durable replacement of a file: the one way
// every file the programs keep is written (the settings, the templates, the QR picture, the
// install journal, the update's unpacked and installed files and their backups).
//
// A file is replaced whole: its new bytes go to a new temporary file beside it (created
// exclusively, so never an existing file or a link), every byte is written (again after a
// short write or an interrupted call), the file gets its mode and is synced, is renamed over
// the target, and the folder is synced after the rename. A power cut then leaves the old file
// or the complete new one, never an empty or a partial one. A failure before the rename leaves
// the old file and no temporary file; a failure to sync the folder after it is reported too,
// with the new file in place.
//
// Any thread; nothing is shared between calls. Errors are returned as false, with errno set by
// the call that failed.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace os {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) { }
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) { }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// Writes all `size` bytes; false on an error or when nothing more can be written.
bool WriteAll(int fd, const char* data, std::size_t size);

// Reads `fd` to its end, handing each chunk read to `chunk`; false on a read error or when
// `chunk` returns false.
bool ReadChunks(int fd, const std::function<bool(const char*, std::size_t)>& chunk);

bool SyncFd(int fd);

// Writes the new file's bytes through its descriptor; false when they could not all be written.
using FileFiller = std::function<bool(int fd)>;

// The filler that writes `bytes` (which must outlive it).
FileFiller FillWith(std::string_view bytes);

// The permission bits a written file gets.
struct FileMode {
    // Exactly `bits`, whatever the umask and the replaced file.
    static FileMode Exactly(mode_t bits) { return {bits, false}; }
    // The replaced file's own bits; a new file gets `bits` less the process's umask, as any
    // file the process creates.
    static FileMode KeepOld(mode_t bits) { return {bits, true}; }

    mode_t bits = 0600;
    bool keepOld = false;
};

// Creates `name` in the open folder `folder` (it must not exist; a link there is not followed),
// fills it, gives it its mode and syncs it. On failure a file it created is removed again.
bool WriteNewFileAt(int folder, const std::string& name, const FileFiller& fill, FileMode mode);

struct ReplaceOptions {
    FileMode mode;
    // The temporary file's name in the folder, for a caller that must find a temporary file
    // left by a process that died (it holds a lock on the folder meanwhile): a leftover of
    // that name is removed first. Empty: a new unique name beside the target.
    std::string temp;
    // Off: an existing target is kept (true is returned) and the new file goes.
    bool replace = true;
    // Called once the new file is synced, before its rename.
    std::function<void()> written;
};

// Replaces `leaf` in the open folder `folder` as set out above. The folder is the caller's:
// nothing outside it is reached, and no link is followed but the target's own (for its old
// mode); a link at the target is itself replaced.
bool ReplaceFileAt(int folder, const std::string& leaf, const FileFiller& fill, const ReplaceOptions& options);

// Replaces the file at `path` (its folder taken as the path names it) with a unique temporary
// name.
bool ReplaceFile(const std::string& path, const FileFiller& fill, FileMode mode);

} // namespace os
