#pragma once
// File operations confined to one folder tree (the installation), for the install of an update
// and its recovery.
//
// A path inside the tree is relative to the tree's open folder and is walked one component at
// a time without following links: an absolute path, an empty, "." or ".." component, and a
// folder on the way that is a link or no folder are refused. So nothing outside the tree is
// reached, whatever the path says.
//
// Files are placed durably (os::ReplaceFileAt): their bytes go to a temporary name beside the
// target, are synced, renamed over the target, and the folder is synced after the rename; a
// power cut then leaves the old file or the complete new one, never an empty one.
#include "platform/os/durable_file.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace updater {

// The descriptor and sync helpers of platform/os, by the names the install code uses.
using os::ReadChunks;
using os::SyncFd;
using os::UniqueFd;

// A relative path of plain names joined by single '/': not empty, not absolute, no empty, "."
// or ".." component, no NUL byte.
bool IsPlainRelativePath(const std::string& path);

// Opens a folder by its path (the root of a tree).
UniqueFd OpenFolder(const std::string& path);

// Opens the folder `name` directly in `parent` without following a link; invalid when it is
// missing (errno ENOENT), a link (ELOOP) or no folder (ENOTDIR).
UniqueFd OpenSubfolder(int parent, const std::string& name);

// The folder that holds `relative` inside the tree `root`, opened without following a link at
// any component, and the name of the last component. False when the path is not plain
// (errno EINVAL) or a folder on the way is missing (ENOENT), a link (ELOOP) or no folder.
bool OpenParent(int root, const std::string& relative, UniqueFd* parent, std::string* leaf);

// lstat of `leaf` in `parent`; false when it does not exist (or cannot be read).
bool StatEntry(int parent, const std::string& leaf, struct stat* status);

// Writes the bytes read from `source` to `temp` in `parent` with the permission bits of `mode`
// (0777 at most), syncs it and renames it to `leaf`, then syncs `parent`. With `replace` off an
// existing `leaf` is kept (and true returned) and the temporary file goes. `written` is called
// between the sync and the rename.
bool PlaceCopy(int parent, const std::string& leaf, const std::string& temp, int source, mode_t mode, bool replace,
               const std::function<void()>& written = {});

// Makes `toLeaf` in `toParent` (which must not exist) the same content as `fromLeaf` in
// `fromParent`: a hard link when `fromLeaf` is its only name, else (and where the file system
// refuses a link) a synced copy (a regular file with its mode, a link as a link). So a file that
// has another name, perhaps outside the tree, is never linked further. Links are never followed.
bool DuplicateEntry(int fromParent, const std::string& fromLeaf, int toParent, const std::string& toLeaf);

// Replaces `leaf` in `parent` with the entry `savedLeaf` in `savedParent` (a link, or a synced
// copy, through the temporary name `temp`), then syncs `parent`.
bool RestoreEntry(int savedParent, const std::string& savedLeaf, int parent, const std::string& leaf,
                  const std::string& temp);

// Removes `leaf` (not a folder) from `parent`; true when it is gone (also when it was missing).
bool RemoveFile(int parent, const std::string& leaf);

// Removes `leaf` in `parent` with everything below it, never following a link; `removed` is
// called after each entry that went. True when it is gone (also when it was missing).
bool RemoveTree(int parent, const std::string& leaf, const std::function<void()>& removed = {});

} // namespace updater
