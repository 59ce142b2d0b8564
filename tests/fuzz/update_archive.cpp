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
    const fs::path folder = fuzz::CaseFolder();
    fs::create_directories(folder / "update");
    tvtest::WriteFile((folder / "update" / "u.zip").string(), fuzz::Bytes(data, size));
    const QString install = QString::fromStdString((folder / "install").string());
    extractZips(QString::fromStdString((folder / "update").string()), install);

    for (const fuzz::Entry& entry : fuzz::EntriesAround(folder)) {
        fuzz::Check(!entry.link, "no symbolic link is made");
        fuzz::Check(entry.Top() == "install" || entry.relative == "update" || entry.relative == "update/u.zip",
                    "nothing is written outside the installation folder");
    }
    fuzz::ClearFolder(fs::current_path().string());
    return 0;
}
