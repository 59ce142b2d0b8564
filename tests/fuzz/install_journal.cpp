// Install journals: the input is the journal that recovery finds in an installation at start,
// after its first byte, which picks the state an install of a fixed plan was cut short in
// (nothing placed, some, all, committed, committed with its update folder gone). The seeds are
// the real journals of these states; the fuzzer cuts, flips and forges them.
//
// Whatever the journal says, recovery ends and nothing outside the installation folder is
// touched: a folder beside it (which a link inside the installation points to) keeps its one
// file, nothing else appears there, and backup/ keeps its files. A journal that names a path no
// install writes (outside the installation, in update/ or backup/) changes nothing at all.
// Unless the journal is a forgery (whole and well-formed, but saying what no install of this
// state wrote), the installation ends exactly old, exactly new, or untouched, as the outcome
// says: never a mix, never a success over one.
#include "platform/updater/install_journal.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using Kind = updater::JournalEntry::Kind;
using Outcome = updater::RecoveryReport::Outcome;

namespace {

const std::vector<updater::JournalEntry> kPlan = {{Kind::Replaced, 0100640, "a.txt", "update/.rollback/0"},
                                                  {Kind::AddedFolder, 0, "new", ""},
                                                  {Kind::Added, 0, "new/b.txt", ""},
                                                  {Kind::Replaced, 0100755, "c.txt", "update/.rollback/3"}};

// How far the install got.
struct State {
    std::size_t placed;
    bool committed;
    bool updateRemoved;
};
const State kStates[] = {{0, false, false}, {2, false, false}, {4, false, false}, {4, true, false}, {4, true, true}};

void Write(const fs::path& path, const std::string& content, fs::perms mode = fs::perms(0644))
{
    tvtest::WriteFile(path.string(), content);
    fs::permissions(path, mode);
}

// The installation as the install left it in `state`: the old version with the first
// `state.placed` entries of the plan placed, the update folder with the saved old bytes (hard
// links of the old files), and the backups.
void LayOut(const fs::path& inst, const State& state)
{
    fs::create_directories(inst / "sub");
    fs::create_directories(inst / "backup");
    Write(inst / "kept.txt", "kept");
    Write(inst / "sub" / "deep.txt", "deep");
    Write(inst / "a.txt", "old a", fs::perms(0640));
    Write(inst / "c.txt", "old c", fs::perms(0755));
    Write(inst / "backup" / "a.txt", "old a");
    Write(inst / "backup" / "c.txt", "old c");
    fs::create_directory_symlink("../outside", inst / "link");
    if (!state.updateRemoved) {
        fs::create_directories(inst / "update" / ".rollback");
        fs::create_directories(inst / "update" / "new");
        Write(inst / "update" / "a.txt", "new a");
        Write(inst / "update" / "new" / "b.txt", "b");
        Write(inst / "update" / "c.txt", "new c");
        fs::create_hard_link(inst / "a.txt", inst / "update" / ".rollback" / "0");
        fs::create_hard_link(inst / "c.txt", inst / "update" / ".rollback" / "3");
    }
    const auto placeFile = [&](const char* name, const std::string& content, fs::perms mode) {
        Write(inst / (std::string(name) + ".new"), content, mode);
        fs::rename(inst / (std::string(name) + ".new"), inst / name); // the saved hard link keeps the old
    };
    for (std::size_t i = 0; i < state.placed; ++i) {
        if (i == 0)
            placeFile("a.txt", "new a", fs::perms(0640));
        else if (i == 1)
            fs::create_directory(inst / "new");
        else if (i == 2)
            Write(inst / "new" / "b.txt", "b");
        else
            placeFile("c.txt", "new c", fs::perms(0755));
    }
}

// Every entry below `root` (without following links) with its kind, mode and bytes or target;
// the top-level names in `skipped` are left out.
using Tree = std::map<std::string, std::string>;
Tree TreeOf(const fs::path& root, const std::vector<std::string>& skipped = {})
{
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        const std::string top = relative.substr(0, relative.find('/'));
        if (std::find(skipped.begin(), skipped.end(), top) != skipped.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status();
        std::string node = std::to_string(static_cast<int>(status.type())) + " " +
                           std::to_string(static_cast<unsigned>(status.permissions())) + " ";
        if (fs::is_symlink(status))
            node += fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            node += tvtest::ReadFile(it->path().string());
        tree[relative] = node;
    }
    return tree;
}

// A journal that reads whole but says what no install of `state` wrote: another plan (what it
// reads of the plan is not the start of this one), or a commit or an undoing that did not happen.
bool IsForgery(const updater::Journal& journal, const State& state)
{
    if (!journal.damage.empty())
        return false;
    bool samePlan = journal.planned == kPlan.size() && journal.entries.size() <= kPlan.size();
    for (std::size_t i = 0; samePlan && i < journal.entries.size(); ++i) {
        const updater::JournalEntry& entry = journal.entries[i];
        samePlan = entry.kind == kPlan[i].kind && entry.mode == kPlan[i].mode && entry.target == kPlan[i].target &&
                   entry.saved == kPlan[i].saved;
    }
    return !samePlan || (journal.committed && !state.committed) || journal.undone;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const State& state = kStates[data[0] % std::size(kStates)];
    const std::string journal = fuzz::Bytes(data + 1, size - 1);
    const fs::path folder = fuzz::CaseFolder();
    const fs::path inst = folder / "inst";
    fs::create_directories(folder / "outside");
    Write(folder / "outside" / "precious.txt", "precious");
    LayOut(inst, state);
    tvtest::WriteFile((inst / updater::kJournalName).string(), journal);
    const Tree before = TreeOf(inst);
    const Tree backup = TreeOf(inst / "backup");
    Outcome outcome = Outcome::NoJournal;
    {
        const updater::InstallLock lock(inst.string());
        outcome = updater::RecoverInstall(lock).outcome;
    }

    fuzz::Check(tvtest::ReadFile((folder / "outside" / "precious.txt").string()) == "precious",
                "a file outside the installation keeps its bytes");
    for (const fuzz::Entry& entry : fuzz::EntriesAround(folder)) {
        if (entry.Top() != "inst")
            fuzz::Check(entry.relative == "outside" || entry.relative == "outside/precious.txt",
                        "nothing appears outside the installation folder");
    }
    fuzz::Check(TreeOf(inst / "backup") == backup, "backup/ keeps its files");

    const updater::Journal read = updater::ReadJournal(journal);
    if (read.damage.empty() &&
        std::any_of(read.entries.begin(), read.entries.end(),
                    [](const updater::JournalEntry& e) { return !updater::IsJournalTarget(e.target); }))
        fuzz::Check(outcome == Outcome::Refused && TreeOf(inst) == before,
                    "a journal naming a path no install writes changes nothing");
    if (!IsForgery(read, state)) {
        const std::vector<std::string> versionOnly = {"update", "backup"};
        switch (outcome) {
        case Outcome::RolledBack: {
            const fs::path old = folder / "old";
            LayOut(old, {0, false, true});
            fuzz::Check(TreeOf(inst, versionOnly) == TreeOf(old, versionOnly), "rolled back: exactly the old version");
            break;
        }
        case Outcome::Finished: {
            const fs::path whole = folder / "new";
            LayOut(whole, {4, true, true});
            fuzz::Check(TreeOf(inst, versionOnly) == TreeOf(whole, versionOnly), "finished: exactly the new version");
            fuzz::Check(!fs::exists(inst / "update"), "finished: no update folder");
            break;
        }
        case Outcome::Refused:
            fuzz::Check(TreeOf(inst) == before, "refused: nothing changed");
            break;
        default:
            fuzz::Check(false, "a journal an install wrote (cut short or damaged) is recovered or refused");
        }
    }
    fuzz::ClearFolder(fs::current_path().string());
    return 0;
}
