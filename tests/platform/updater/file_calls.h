#pragma once
// The calls that change or sync the file system (fsync, unlinkat, renameat, fchmod, fchmodat),
// as the code linked into this test program makes them: the program is linked with --wrap for
// each, and while a FileCalls lives every such call is recorded, then made. Single-threaded.
#include <string>
#include <vector>

namespace tvtest {

struct FileCall {
    std::string op;   // the call's name
    std::string path; // the file or folder it acts on: the descriptor's path, with the name joined
};

class FileCalls {
public:
    FileCalls();
    ~FileCalls();
    FileCalls(const FileCalls&) = delete;
    FileCalls& operator=(const FileCalls&) = delete;

    // The index of the first call `op` on `path` at or after `from`; -1 when there is none.
    long Find(const std::string& op, const std::string& path, long from = 0) const;

    std::vector<FileCall> calls;
};

} // namespace tvtest
