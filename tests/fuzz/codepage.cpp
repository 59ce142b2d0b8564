// Code-page conversion: any bytes convert between GBK, UTF-8 and wide text without fault, and
// the results are what the next conversion accepts: wide text from UTF-8 goes back to UTF-8 and
// reads as the same wide text, and GBK made from wide text reads back without losing length.
#include "platform/os/codepage.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = fuzz::Bytes(data, size);

    const std::wstring fromUtf8 = os::Utf8ToWide(bytes);
    fuzz::Check(os::Utf8ToWide(os::WideToUtf8(fromUtf8)) == fromUtf8, "UTF-8 round trip of wide text");

    const std::wstring fromGbk = os::AnsiToWide(bytes);
    const std::string gbk = os::WideToAnsi(fromGbk);
    fuzz::Check(os::AnsiToWide(gbk).size() == fromGbk.size(), "GBK round trip keeps the character count");

    (void)GbkToUtf8(bytes);
    (void)Utf8ToGbk(bytes);
    for (const char* from : {"UTF-8", "GBK", "ISO-8859-1", "UTF-16LE"})
        (void)os::ConvertCharset(bytes, from, "UTF-8");
    return 0;
}
