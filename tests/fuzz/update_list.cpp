// The update list: the input is either a whole envelope ({"list": ..., "signature": ...},
// checked against the target's key) or, more usefully, a list document that the target signs
// with that key so the fuzzer reaches the list reader behind the signature check. Whatever is
// accepted names only files that stay inside the update folder and carries their digests.
#include "platform/updater/update_list.h"
#include "platform/updater/update_signing.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>

namespace {

const updater::SigningKey& Key()
{
    static const updater::SigningKey key = updater::GenerateSigningKey();
    return key;
}

bool StaysInside(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(name).lexically_normal();
    return !name.empty() && !path.is_absolute() && !path.empty() && *path.begin() != ".." &&
           name.find('\\') == name.npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzz::Bytes(data, size);
    const bool envelope = input.rfind("{\"list\"", 0) == 0;
    const std::string reply = envelope ? input : updater::SignUpdateList(input, Key().privateKey);
    updater::UpdateList list;
    std::string error;
    if (!updater::ReadSignedUpdateList(reply, Key().publicKey, list, error))
        return 0;
    fuzz::Check(!list.files.empty(), "an accepted list names a file");
    for (const updater::UpdateFile& file : list.files) {
        fuzz::Check(StaysInside(file.name), "an accepted file name stays inside the update folder");
        fuzz::Check(file.sha256.size() == 64, "an accepted file carries its digest");
    }
    bool valid = false;
    (void)updater::CompareVersions(list.version, "1.08.1227", valid);
    return 0;
}
