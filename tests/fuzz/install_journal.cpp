// Install journals: the input is the journal that recovery finds in an installation at start.
// Whatever it says, nothing outside the installation folder is touched: a folder beside it (which
// a link inside the installation points to) keeps its one file, and nothing else appears.
#include "platform/updater/install_journal.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fuzz/fuzz_support.h"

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
    const fs::path inst = folder / "inst";
    fs::create_directories(inst / "update" / ".rollback");
    fs::create_directories(inst / "sub");
    fs::create_directories(folder / "outside");
    tvtest::WriteFile((folder / "outside" / "precious.txt").string(), "precious");
    tvtest::WriteFile((inst / "kept.txt").string(), "kept");
    tvtest::WriteFile((inst / "sub" / "deep.txt").string(), "deep");
    tvtest::WriteFile((inst / "update" / ".rollback" / "0").string(), "saved");
    fs::create_directory_symlink("../outside", inst / "link");
    tvtest::WriteFile((inst / updater::kJournalName).string(), fuzz::Bytes(data, size));
    {
        const updater::InstallLock lock(inst.string());
        updater::RecoverInstall(lock);
    }

    fuzz::Check(tvtest::ReadFile((folder / "outside" / "precious.txt").string()) == "precious",
                "a file outside the installation keeps its bytes");
    for (const fuzz::Entry& entry : fuzz::EntriesAround(folder)) {
        if (entry.Top() != "inst")
            fuzz::Check(entry.relative == "outside" || entry.relative == "outside/precious.txt",
                        "nothing appears outside the installation folder");
    }
    fuzz::ClearFolder(fs::current_path().string());
    return 0;
}
