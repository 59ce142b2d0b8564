// Update archives: the input is a zip file in the update folder, which the replacer unpacks into
// the installation folder. Whatever the archive holds, nothing may appear outside the
// installation folder (the update folder keeps only its archive) and no symbolic link may be
// made.
#include "replacer/update_files.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fuzz/fuzz_support.h"

#include <QString>
#include <filesystem>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Three folders deep, so that an entry climbing out by up to three levels is still seen.
    const fs::path scratch = fs::current_path();
    const fs::path folder = scratch / "a" / "b" / "case";
    fs::create_directories(folder / "update");
    tvtest::WriteFile((folder / "update" / "u.zip").string(), fuzz::Bytes(data, size));
    const QString install = QString::fromStdString((folder / "install").string());
    extractZips(QString::fromStdString((folder / "update").string()), install);

    for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
        if (folder.string().rfind(entry.path().string(), 0) == 0)
            continue; // the folders on the way down
        const fs::path relative = entry.path().lexically_relative(folder);
        const std::string top = relative.empty() ? std::string() : relative.begin()->string();
        fuzz::Check(!entry.is_symlink(), "no symbolic link is made");
        fuzz::Check(top == "install" || relative == "update" || relative == "update/u.zip",
                    "nothing is written outside the installation folder");
    }
    fuzz::ClearFolder(scratch.string());
    return 0;
}
