#include "scene/png_writer.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void PutBe(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Appends one chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data, std::size_t size)
{
    PutBe(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBe(out, static_cast<std::uint32_t>(crc));
}

// The filtered rows: each a filter byte 1 (Sub) and the differences of the RGB bytes.
std::vector<unsigned char> FilteredRows(const QImage& rgb)
{
    const int width = rgb.width();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
    std::vector<unsigned char> rows(rowBytes * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        unsigned char* out = rows.data() + rowBytes * static_cast<std::size_t>(y);
        *out++ = 1;
        unsigned char r = 0, g = 0, b = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const auto nr = static_cast<unsigned char>(qRed(p));
            const auto ng = static_cast<unsigned char>(qGreen(p));
            const auto nb = static_cast<unsigned char>(qBlue(p));
            *out++ = static_cast<unsigned char>(nr - r);
            *out++ = static_cast<unsigned char>(ng - g);
            *out++ = static_cast<unsigned char>(nb - b);
            r = nr;
            g = ng;
            b = nb;
        }
    }
    return rows;
}

bool Deflate(const std::vector<unsigned char>& in, std::vector<unsigned char>* out)
{
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out->resize(size);
    if (compress2(out->data(), &size, in.data(), static_cast<uLong>(in.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    out->resize(size);
    return true;
}

} // namespace

bool WritePngFile(const QImage& picture, const std::string& path)
{
    if (picture.isNull())
        return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<unsigned char> compressed;
    if (!Deflate(FilteredRows(rgb), &compressed))
        return false;

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBe(header, static_cast<std::uint32_t>(rgb.width()));
    PutBe(header, static_cast<std::uint32_t>(rgb.height()));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(file, "IHDR", header.data(), header.size());
    PutChunk(file, "IDAT", compressed.data(), compressed.size());
    PutChunk(file, "IEND", nullptr, 0);

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}
