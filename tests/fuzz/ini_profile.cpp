// The ini profile: the input's first three lines are a section, a key and a value, the rest is
// the file as it stands. Every file reads without fault; a write either is refused and leaves
// the file as it was, or stores a value that is found again, and writing the same once more
// leaves the file byte for byte as it was (a name that is never found again would make every
// write append another copy).
#include "platform/os/codepage.h"
#include "platform/os/profile.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string TakeLine(std::string& text)
{
    const std::size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text = fuzz::Bytes(data, size);
    // As the C interface sees them: up to the first NUL.
    const std::wstring section = os::Utf8ToWide(TakeLine(text)).c_str();
    const std::wstring key = os::Utf8ToWide(TakeLine(text)).c_str();
    const std::wstring value = os::Utf8ToWide(TakeLine(text)).c_str();
    const std::string path = "fuzz.ini";
    const std::wstring file = os::Utf8ToWide(path);
    tvtest::WriteFile(path, text);

    wchar_t buffer[256];
    GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer, 256, file.c_str());
    GetPrivateProfileIntW(section.c_str(), key.c_str(), 0, file.c_str());

    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str())) {
        fuzz::Check(tvtest::ReadFile(path) == text, "a refused write leaves the file as it was");
        return 0;
    }
    const std::string written = tvtest::ReadFile(path);
    const auto stored = os::ReadProfileValue(path, section, key);
    fuzz::Check(stored.has_value(), "a stored value is found again");
    fuzz::Check(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()),
                "the same write succeeds again");
    fuzz::Check(tvtest::ReadFile(path) == written, "the same write again leaves the file unchanged");
    fuzz::Check(os::ReadProfileValue(path, section, key) == stored, "the value reads the same");

    fuzz::Check(WritePrivateProfileStringW(section.c_str(), key.c_str(), nullptr, file.c_str()), "a key is removed");
    fuzz::Check(WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file.c_str()), "a section is removed");
    return 0;
}
