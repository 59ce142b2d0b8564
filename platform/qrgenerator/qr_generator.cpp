#include "platform/qrgenerator/qr_generator.h"

#include "platform/os/codepage.h"
#include "platform/os/durable_file.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kQuietZone = 4;
constexpr int kMinSize = 21;
constexpr int kMaxSize = 4096;

constexpr unsigned kUtf8Eci = 26; // the ECI designator of UTF-8

// The code holds what it is given, the preview's address with its live code: readable by its
// owner only.
constexpr mode_t kBitmapMode = 0600;

struct CodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

struct InputDeleter {
    void operator()(QRinput* input) const { QRinput_free(input); }
};

// The code of the bytes in byte mode. Text beyond ASCII is marked as UTF-8, so that scanners do
// not take it for another charset; a code for plain ASCII carries no mark.
std::unique_ptr<QRcode, CodeDeleter> Encode(const std::string& utf8)
{
    const std::unique_ptr<QRinput, InputDeleter> input(QRinput_new2(0, QR_ECLEVEL_M));
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const bool ascii = std::all_of(bytes, bytes + utf8.size(), [](unsigned char c) { return c < 0x80; });
    if (!input || (!ascii && QRinput_appendECIheader(input.get(), kUtf8Eci) != 0) ||
        QRinput_append(input.get(), QR_MODE_8, static_cast<int>(utf8.size()), bytes) != 0)
        return nullptr;
    return std::unique_ptr<QRcode, CodeDeleter>(QRcode_encodeInput(input.get()));
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The BMP file of a size x size picture: dark(x, y) tells whether a pixel (top-down) is black.
template <class Dark>
std::vector<std::uint8_t> MakeBitmap(int size, Dark dark)
{
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(size) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(size);
    std::vector<std::uint8_t> out;
    out.reserve(54 + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4); // BITMAPINFOHEADER
    PutLe(out, static_cast<std::uint32_t>(size), 4);
    PutLe(out, static_cast<std::uint32_t>(size), 4); // positive: bottom-up rows
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4); // no compression
    PutLe(out, pixelBytes, 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int row = size - 1; row >= 0; --row) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t value = dark(x, row) ? 0 : 255;
            out.insert(out.end(), 3, value);
        }
        out.insert(out.end(), rowBytes - static_cast<std::uint32_t>(size) * 3, 0);
    }
    return out;
}

} // namespace

int QRGenerate(const char* text, const char* bmpPath, int size)
{
    if (text == nullptr || *text == '\0' || bmpPath == nullptr || *bmpPath == '\0' || size < kMinSize ||
        size > kMaxSize)
        return -1;
    const std::optional<std::string> content = os::PathAnsiToUtf8(text);
    const std::optional<std::string> path = os::PathAnsiToUtf8(bmpPath);
    if (!content || !path)
        return -4;
    const std::unique_ptr<QRcode, CodeDeleter> code = Encode(*content);
    if (!code)
        return -2;
    const int modules = code->width + 2 * kQuietZone;
    auto dark = [&](int x, int y) {
        const int mx = static_cast<int>(static_cast<long long>(x) * modules / size) - kQuietZone;
        const int my = static_cast<int>(static_cast<long long>(y) * modules / size) - kQuietZone;
        if (mx < 0 || my < 0 || mx >= code->width || my >= code->width)
            return false;
        return (code->data[my * code->width + mx] & 1) != 0;
    };
    const std::vector<std::uint8_t> bitmap = MakeBitmap(size, dark);
    const std::string_view bytes(reinterpret_cast<const char*>(bitmap.data()), bitmap.size());
    return os::ReplaceFile(*path, os::FillWith(bytes), os::FileMode::Exactly(kBitmapMode)) ? 0 : -3;
}
