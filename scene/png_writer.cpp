/*
 * Writes a picture as a PNG file over zlib. The RGB32 copy of the picture goes row by row through
 * FilterRow into one deflate stream, and WriteImageData cuts the stream's output into IDAT chunks
 * through PngFile. PngFile owns the open file, frames each chunk with its length and CRC, and
 * keeps one success flag that every write feeds. WritePngFile writes the signature and IHDR first
 * and IEND last, then hands the data's result to Finish.
 */
#include "scene/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Deflated data is written out in IDAT chunks of this size, so no buffer grows with the picture.
constexpr std::size_t kChunkSize = 64 * 1024;

// Big-endian, as PNG stores chunk lengths, CRCs and the IHDR sizes.
void PutBe(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

class PngFile {
public:
    explicit PngFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) { }
    ~PngFile()
    {
        if (file_)
            std::fclose(file_);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    // Once a write fails, the short-circuit skips every later write and the flag stays false.
    void Write(const unsigned char* data, std::size_t size) { ok_ = ok_ && std::fwrite(data, 1, size, file_) == size; }

    // One chunk: length, type, data and the CRC of type and data.
    void Chunk(const char type[4], const unsigned char* data, std::size_t size)
    {
        unsigned char head[8];
        PutBe(head, static_cast<std::uint32_t>(size));
        for (int i = 0; i < 4; ++i)
            head[4 + i] = static_cast<unsigned char>(type[i]);
        // The CRC starts from zlib's initial value and covers the four type bytes and the data,
        // not the length.
        uLong crc = crc32(0L, head + 4, 4);
        if (size)
            crc = crc32(crc, data, static_cast<uInt>(size));
        unsigned char tail[4];
        PutBe(tail, static_cast<std::uint32_t>(crc));
        Write(head, sizeof head);
        if (size)
            Write(data, size);
        Write(tail, sizeof tail);
    }

    // Closes the file; a file that could not be written completely is removed.
    bool Finish(bool ok)
    {
        ok = ok && ok_ && std::fclose(file_) == 0;
        file_ = nullptr;
        // Removing a failed file leaves no truncated PNG at the path.
        if (!ok)
            std::remove(path_.c_str());
        return ok;
    }

private:
    std::string path_;
    std::FILE* file_;
    bool ok_ = true;
};

// Filter type 1 (Sub) of one row: each RGB byte minus the one of the pixel to its left.
void FilterRow(const QRgb* line, int width, unsigned char* out)
{
    *out++ = 1;
    // The left neighbours start at 0, so the first pixel is stored as it is. For example, red
    // bytes 10, 30, 25 come out as 10, 20, 251, because 25 − 30 wraps to 251.
    unsigned char r = 0, g = 0, b = 0;
    for (int x = 0; x < width; ++x) {
        const auto nr = static_cast<unsigned char>(qRed(line[x]));
        const auto ng = static_cast<unsigned char>(qGreen(line[x]));
        const auto nb = static_cast<unsigned char>(qBlue(line[x]));
        *out++ = static_cast<unsigned char>(nr - r);
        *out++ = static_cast<unsigned char>(ng - g);
        *out++ = static_cast<unsigned char>(nb - b);
        r = nr;
        g = ng;
        b = nb;
    }
}

// Deflates the filtered rows into IDAT chunks.
bool WriteImageData(const QImage& rgb, PngFile& file)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        return false;
    std::vector<unsigned char> row(static_cast<std::size_t>(rgb.width()) * 3 + 1);
    std::vector<unsigned char> out(kChunkSize);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    bool ok = true;
    // There is one pass more than there are rows. The pass at y == height adds no input and only
    // finishes the stream.
    for (int y = 0; ok && y <= rgb.height(); ++y) {
        const bool last = y == rgb.height();
        if (!last) {
            FilterRow(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)), rgb.width(), row.data());
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
        }
        int status = Z_OK;
        // For a row, deflate runs until all of the row's bytes are taken; for the finish, it runs
        // until Z_STREAM_END. Each time the 64 KiB buffer fills, it goes out as one IDAT chunk,
        // and the finish also writes out the partial rest.
        do {
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            ok = status != Z_STREAM_ERROR;
            if (stream.avail_out == 0 || (last && status == Z_STREAM_END)) {
                file.Chunk("IDAT", out.data(), out.size() - stream.avail_out);
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
            }
        } while (ok && (last ? status != Z_STREAM_END : stream.avail_in > 0));
    }
    deflateEnd(&stream);
    return ok;
}

} // namespace

bool WritePngFile(const QImage& picture, const std::string& path)
{
    if (picture.isNull())
        return false;
    // RGB32 makes every scan line an array of QRgb whatever the source format, so FilterRow reads
    // every picture the same way.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    PngFile file(path);
    if (!file.IsOpen())
        return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.Write(kSignature, sizeof kSignature);
    unsigned char header[13];
    PutBe(header, static_cast<std::uint32_t>(rgb.width()));
    PutBe(header + 4, static_cast<std::uint32_t>(rgb.height()));
    // 8 bits per sample, RGB, deflate, adaptive filtering, no interlace.
    const unsigned char rest[5] = {8, 2, 0, 0, 0};
    std::copy(rest, rest + 5, header + 8);
    file.Chunk("IHDR", header, sizeof header);
    const bool ok = WriteImageData(rgb, file);
    file.Chunk("IEND", nullptr, 0);
    return file.Finish(ok);
}
