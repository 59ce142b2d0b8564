// libQRGenerator.so loaded the way the application loads it, its bitmaps decoded back.
#include <gtest/gtest.h>

#include <QImage>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/qr_decode.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using QRGenerateProc = int (*)(const char*, const char*, int);

QRGenerateProc LoadEntry()
{
    void* module = dlopen(QR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<QRGenerateProc>(dlsym(module, "QRGenerate")) : nullptr;
}

bool IsBlack(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

class QrGeneratorTest : public ::testing::Test {
protected:
    QRGenerateProc generate = LoadEntry();
    tvtest::TempDir dir;
};

TEST_F(QrGeneratorTest, WritesABitmapThatDecodesToTheText)
{
    ASSERT_NE(generate, nullptr);
    const std::string path = dir.file("qr_preview.bmp");
    const std::string text = "rtmp://127.0.0.1:1935/live/preview-880001?sign=a&b=c";
    ASSERT_EQ(generate(text.c_str(), path.c_str(), 200), 0);
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.depth(), 32); // Qt widens the 24-bit file
    EXPECT_EQ(tvtest::DecodeQrCode(path), text);
}

// The code holds the preview's address with its live code: the bitmap is its owner's only,
// also where an older one was readable by everyone, and a power cut leaves a whole picture.
TEST_F(QrGeneratorTest, TheBitmapIsItsOwnersOnlyAndWrittenDurably)
{
    ASSERT_NE(generate, nullptr);
    const std::string path = dir.file("qr_preview.bmp");
    tvtest::WriteFile(path, "an older picture");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    std::vector<tvtest::FsCall> calls;
    {
        const tvtest::FsTrace trace;
        ASSERT_EQ(generate("rtmp://127.0.0.1/preview/880001", path.c_str(), 100), 0);
        calls = trace.Calls();
    }
    struct stat status { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, tvtest::KernelPath(path)));
    EXPECT_EQ(tvtest::DecodeQrCode(path), "rtmp://127.0.0.1/preview/880001");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(QrGeneratorTest, FinderPatternsSitInsideTheQuietZone)
{
    ASSERT_NE(generate, nullptr);
    const std::string path = dir.file("code.bmp");
    // A short text gives version 1 (21 modules) + 8 quiet modules = 29 modules of 10 pixels.
    ASSERT_EQ(generate("880001", path.c_str(), 290), 0);
    QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(290, 290));
    auto module = [&](int mx, int my) { return IsBlack(image, mx * 10 + 5, my * 10 + 5); };
    EXPECT_FALSE(module(0, 0));
    EXPECT_FALSE(module(3, 3));
    for (const auto& corner : {std::pair{4, 4}, std::pair{18, 4}, std::pair{4, 18}}) {
        const auto [cx, cy] = corner;
        EXPECT_TRUE(module(cx, cy)) << cx << "," << cy; // outer ring
        EXPECT_TRUE(module(cx + 6, cy + 6)) << cx << "," << cy;
        EXPECT_FALSE(module(cx + 1, cy + 1)) << cx << "," << cy; // white ring
        EXPECT_TRUE(module(cx + 3, cy + 3)) << cx << "," << cy;  // 3x3 centre
    }
}

TEST_F(QrGeneratorTest, RefusesBadArgumentsWithoutWriting)
{
    ASSERT_NE(generate, nullptr);
    const std::string path = dir.file("none.bmp");
    EXPECT_EQ(generate(nullptr, path.c_str(), 200), -1);
    EXPECT_EQ(generate("", path.c_str(), 200), -1);
    EXPECT_EQ(generate("x", nullptr, 200), -1);
    EXPECT_EQ(generate("x", path.c_str(), 0), -1);
    EXPECT_EQ(generate("x", path.c_str(), 100000), -1);
    EXPECT_EQ(generate(std::string(8000, 'a').c_str(), path.c_str(), 200), -2);
    EXPECT_EQ(generate("x", dir.file("missing/folder/q.bmp").c_str(), 200), -3);
    EXPECT_FALSE(tvtest::FileExists(path));
}

// The application hands the library narrow text of code page 936: a skin folder named 导播 台
// arrives as its GBK bytes, and the bitmap lands in the folder of that name on the UTF-8 file
// system. The text goes into the code as UTF-8.
TEST_F(QrGeneratorTest, NarrowPathAndTextOfTheCodePageAreWrittenAsUtf8)
{
    ASSERT_NE(generate, nullptr);
    const std::string folder = dir.file("\xE5\xAF\xBC\xE6\x92\xAD \xE5\x8F\xB0/skin"); // 导播 台/skin
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string gbkPath = dir.file("\xB5\xBC\xB2\xA5 \xCC\xA8/skin/qr_preview.bmp");
    const std::string gbkText = "rtmp://127.0.0.1/preview/\xD6\xB1\xB2\xA5"; // .../直播
    ASSERT_EQ(generate(gbkText.c_str(), gbkPath.c_str(), 200), 0);
    EXPECT_EQ(tvtest::DecodeQrCode(folder + "/qr_preview.bmp"), "rtmp://127.0.0.1/preview/\xE7\x9B\xB4\xE6\x92\xAD");
    EXPECT_FALSE(tvtest::FileExists(gbkPath)); // no file under the GBK bytes as a name
}

TEST_F(QrGeneratorTest, PathOrTextThatIsNotTextOfTheCodePageIsRefused)
{
    ASSERT_NE(generate, nullptr);
    const std::string broken = dir.file("qr\xFF.bmp");
    EXPECT_EQ(generate("880001", broken.c_str(), 200), -4);
    EXPECT_FALSE(tvtest::FileExists(broken));
    const std::string path = dir.file("qr.bmp");
    EXPECT_EQ(generate("rtmp://h/\xD6", path.c_str(), 200), -4);
    EXPECT_FALSE(tvtest::FileExists(path));
}

} // namespace
