/*
 * Exercises the scene's picture, slideshow, caption and other layer sources against real files
 * written to a temporary folder and drawn onto a small black Qt canvas. Pictures come from the
 * shared MakePicture fixture and unreadable ones from MakeGarbage. Each drawing test counts the
 * pixels that are no longer black to tell where a source drew. Most source tests end with Release,
 * which is expected to report the last use, and the log-backed test reads the log file back to see
 * the releases written there.
 */
#include "scene/layer_sources.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/log.h"
#include "platform/os/codepage.h"
#include "scene/av_player.h"
#include "scene/share_media.h"
#include "scene/shared_source_list.h"
#include "scene/video_capturer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/scene_fixtures.h"

namespace {

using scenetest::MakePicture;

// Writes a file with a picture extension but text content, so loading has to fail on its bytes
// rather than its name; the path is returned wide, as the sources take it.
std::wstring MakeGarbage(const tvtest::TempDir& dir, const std::string& name)
{
    tvtest::WriteFile(dir.file(name), "this is not a picture");
    return os::Utf8ToWide(dir.file(name));
}

// A 100x60 black canvas; RGB32 carries no alpha, so any drawn pixel other than pure black shows up
// in CountNonBlack.
QImage Canvas()
{
    QImage canvas(100, 60, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}

// Counts the pixels in area that differ from pure black. QRect's right and bottom are inclusive,
// so the loops cover every pixel of the rectangle, e.g. QRect(0, 0, 50, 60) covers columns 0 to
// 49.
int CountNonBlack(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) != QColor(Qt::black).rgb();
    return n;
}

TEST(SlideshowTest, StepsAroundTheirPictures)
{
    tvtest::TempDir dir;
    // Where Next from the last picture and Prev from the first must land: with 3 pictures Next
    // wraps from 2 to 0 and Prev wraps from 0 back to 2; with one picture both stay on 0.
    struct Case {
        int pictures;
        int nextFromLast;
        int prevFromFirst;
    };
    for (const Case& c : {Case{3, 0, 2}, Case{1, 0, 0}}) {
        SCOPED_TRACE(c.pictures);
        CCycleImageViewer viewer;
        for (int i = 0; i < c.pictures; ++i)
            viewer.AddImage(MakePicture(dir, "p" + std::to_string(i) + ".png", 10 + i, 10));
        EXPECT_EQ(viewer.GetCount(), c.pictures);
        // Steps from index 0 to the last index, so the following Next starts from the end.
        for (int i = 0; i < c.pictures - 1; ++i)
            viewer.Next();
        EXPECT_EQ(viewer.GetCurrentIndex(), c.pictures - 1);
        viewer.Next();
        EXPECT_EQ(viewer.GetCurrentIndex(), c.nextFromLast);
        viewer.Prev();
        EXPECT_EQ(viewer.GetCurrentIndex(), c.prevFromFirst);
        EXPECT_TRUE(viewer.Release());
    }
}

TEST(SlideshowTest, WithoutPicturesShowsNothing)
{
    CCycleImageViewer viewer;
    EXPECT_EQ(viewer.GetCount(), 0);
    // An empty viewer has no current image, and Draw, Next and Prev must run without drawing
    // anything.
    EXPECT_EQ(viewer.GetCurrentImage(), nullptr);
    EXPECT_EQ(viewer.GetCurrentWidth(), 0);
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    viewer.Draw(painter, MakeRect(0, 0, 100, 60));
    painter.end();
    EXPECT_EQ(CountNonBlack(canvas, canvas.rect()), 0);
    viewer.Next();
    viewer.Prev();
    EXPECT_EQ(viewer.GetCurrentImage(), nullptr);
}

TEST(SlideshowTest, UnreadableFilesTakeAnEmptyPlace)
{
    tvtest::TempDir dir;
    CCycleImageViewer viewer;
    viewer.AddImage(MakePicture(dir, "a.png", 40, 30, Qt::red));
    viewer.AddImage(MakeGarbage(dir, "bad.png"));
    viewer.AddImage(os::Utf8ToWide(dir.path())); // a folder is never read as a picture
    viewer.AddImage(MakePicture(dir, "b.png", 20, 50, Qt::green));
    viewer.AddImage(L"");

    // Each of the five paths keeps a place, readable or not; the maxima come only from the two
    // real pictures, width 40 from a.png and height 50 from b.png.
    EXPECT_EQ(viewer.GetCount(), 5);
    EXPECT_EQ(viewer.GetMaxWidth(), 40u);
    EXPECT_EQ(viewer.GetMaxHeight(), 50u);
    EXPECT_EQ(viewer.GetPaths().size(), 5u);

    // Next moves from a.png to bad.png, whose place holds an image object of zero size that draws
    // nothing.
    viewer.Next();
    ASSERT_NE(viewer.GetCurrentImage(), nullptr);
    EXPECT_EQ(viewer.GetCurrentWidth(), 0);
    EXPECT_EQ(viewer.GetCurrentHeight(), 0);
    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        viewer.Draw(painter, MakeRect(0, 0, 100, 60));
    }
    EXPECT_EQ(CountNonBlack(canvas, canvas.rect()), 0);

    // Back on a.png; drawing into the smaller target must paint red inside it while (5, 5),
    // outside it, stays black.
    viewer.Prev();
    {
        QPainter painter(&canvas);
        viewer.Draw(painter, MakeRect(10, 10, 30, 30));
    }
    EXPECT_EQ(canvas.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::black));

    // The last release frees the pictures; the paths stay.
    EXPECT_TRUE(viewer.Release());
    EXPECT_EQ(viewer.GetCount(), 0);
    EXPECT_EQ(viewer.GetCurrentImage(), nullptr);
    EXPECT_EQ(viewer.GetPaths().size(), 5u);
}

TEST(ShareImageTest, LoadsDrawsAndReleases)
{
    tvtest::TempDir dir;
    CShareImage image;
    EXPECT_TRUE(image.Init(MakePicture(dir, "a.png", 32, 16, Qt::yellow)));
    EXPECT_EQ(image.GetWidth(), 32);
    EXPECT_EQ(image.GetHeight(), 16);

    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        image.Draw(painter, MakeRect(50, 20, 70, 30));
    }
    // The picture is stretched into the target: a point inside it turns yellow, and the strip left
    // of x 50 stays black.
    EXPECT_EQ(canvas.pixelColor(60, 25), QColor(Qt::yellow));
    EXPECT_EQ(CountNonBlack(canvas, QRect(0, 0, 50, 60)), 0);

    EXPECT_TRUE(image.Release());
    // After Release the picture is gone and the sizes read 0.
    EXPECT_EQ(image.GetPicture(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_TRUE(image.Release()); // nothing left to free, still the last use
}

TEST(ShareImageTest, RefusesWhatIsNotAPicture)
{
    tvtest::TempDir dir;
    // Four inputs that are no picture: text content, a missing file, a folder and an empty path;
    // each must leave the image empty with zero size.
    for (const std::wstring& path : {MakeGarbage(dir, "x.png"), os::Utf8ToWide(dir.file("missing.png")),
                                     os::Utf8ToWide(dir.path()), std::wstring()}) {
        CShareImage image;
        EXPECT_FALSE(image.Init(path));
        EXPECT_EQ(image.GetPicture(), nullptr);
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
    }
}

TEST(ShareImageTest, DeletingWithoutReleaseFreesThePicture)
{
    tvtest::TempDir dir;
    auto* image = new CShareImage;
    ASSERT_TRUE(image->Init(MakePicture(dir, "a.png", 8, 8)));
    delete image; // the sanitizer build reports the picture if it were left behind
}

TEST(LayerTextTest, ScaledFontSize)
{
    struct Case {
        unsigned size;
        float box;
        float target;
        int expected;
    };
    // The expected size is size * target / box truncated to int, e.g. 14 * 60 / 50 = 16.8 gives
    // 16. A box or target of zero or below, or a size of zero, gives 0, and 4000000000 * 2 / 1 is
    // beyond int, so the result is clamped to INT_MAX.
    const Case cases[] = {
        {14, 50, 100, 28},
        {14, 50, 75, 21},
        {14, 50, 60, 16}, // 16.8 truncated
        {14, 0, 100, 0},
        {14, -3, 100, 0},
        {14, 50, 0, 0},
        {14, 50, -10, 0},
        {0, 50, 100, 0},
        {1, 50, 10, 0},               // 0.2 truncates to nothing to draw
        {4000000000u, 1, 2, INT_MAX}, // saturates instead of overflowing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.box << " " << c.target);
        EXPECT_EQ(CLayerText::ScaledFontSize(c.size, c.box, c.target), c.expected);
    }
}

TEST(LayerTextTest, MeasuresThenDrawsInsideItsTarget)
{
    CLayerText text;
    text.text = L"Caption 文字";
    text.fontSize = 20;
    text.color = MakeARGB(255, 255, 255, 255);

    QImage canvas = Canvas();
    QPainter painter(&canvas);
    // A zero-sized target measures the text without painting it: the measured size becomes nonzero
    // while the canvas stays black.
    text.Draw(painter, 0, 0, 0, 0);
    EXPECT_GT(text.GetMeasuredWidth(), 0);
    EXPECT_GT(text.GetMeasuredHeight(), 0);
    EXPECT_EQ(CountNonBlack(canvas, canvas.rect()), 0);

    text.Draw(painter, 10, 10, 60, 30);
    painter.end();
    EXPECT_GT(CountNonBlack(canvas, QRect(10, 10, 60, 30)), 0);
    // Blacking out the target on a copy shows the text stayed inside it, since any pixel drawn
    // outside would survive.
    QImage outside = canvas.copy();
    QPainter cover(&outside);
    cover.fillRect(QRect(10, 10, 60, 30), Qt::black);
    cover.end();
    EXPECT_EQ(CountNonBlack(outside, outside.rect()), 0);
}

TEST(LayerTextTest, EmptyTextDrawsNothing)
{
    CLayerText text;
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    text.Draw(painter, 0, 0, 100, 60);
    painter.end();
    EXPECT_EQ(text.GetMeasuredWidth(), 0);
    EXPECT_EQ(text.GetMeasuredHeight(), 0);
    EXPECT_EQ(CountNonBlack(canvas, canvas.rect()), 0);
}

TEST(LayerTextTest, AssignmentCopiesEverythingButTheMeasuredSize)
{
    CLayerText source;
    source.text = L"abc";
    source.fontFamily = L"微软雅黑";
    source.fontSize = 30;
    source.color = MakeARGB(255, 1, 2, 3);
    source.bold = source.italic = source.underline = 1;
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    // Drawing gives the source a measured size, so the copy's measured width of 0 shows that
    // assignment does not carry it over.
    source.Draw(painter, 0, 0, 0, 0);
    painter.end();

    CLayerText copy;
    copy = source;
    EXPECT_EQ(copy.text, L"abc");
    EXPECT_EQ(copy.fontFamily, L"微软雅黑");
    EXPECT_EQ(copy.fontSize, 30u);
    EXPECT_EQ(ArgbValue(copy.color), 0xFF010203u);
    EXPECT_EQ(copy.bold + copy.italic + copy.underline, 3);
    EXPECT_EQ(copy.GetMeasuredWidth(), 0);

    // A fresh caption's defaults: its family, size 14 and opaque red.
    CLayerText defaults;
    EXPECT_EQ(defaults.fontFamily, L"宋体");
    EXPECT_EQ(defaults.fontSize, 14u);
    EXPECT_EQ(ArgbValue(defaults.color), 0xFFFF0000u);
}

// The sources nothing creates keep their release behaviour.
TEST(OtherSourcesTest, ReleasesEndTheirLastUse)
{
    tvtest::TempDir dir;
    SetLogFile(dir.file("sources.log").c_str());
    // Debug level makes the capturer's debug lines reach the file, where they are searched for at
    // the end.
    SetLogLevel(LOG_DEBUG);
    CVideoCapturer capturer(640, 480);
    EXPECT_EQ(capturer.GetWidth(), 640);
    EXPECT_EQ(capturer.GetHeight(), 480);
    EXPECT_TRUE(capturer.Release());
    EXPECT_EQ(CVideoCapturer().GetWidth(), 0);

    CShareMedia media;
    EXPECT_TRUE(media.Uninit());
    EXPECT_EQ(media.GetWidth(), 0);

    CAVPlayer player;
    EXPECT_TRUE(player.Release());
    EXPECT_TRUE(player.IsStopped());
    EXPECT_FALSE(player.Release()); // already shut down

    const std::string log = tvtest::ReadFile(dir.file("sources.log"));
    SetLogFile("");
    for (const char* text : {"DEBUG:CVideoCapturer sub_ref : 0", "DEBUG:CVideoCapturer deleted",
                             "INFO:CShareMedia::Uninit begin", "INFO:CShareMedia::Uninit end"})
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

TEST(OtherSourcesTest, SharedSourceListDeletesOnTheLastUse)
{
    int deleted = 0;
    SharedSourceList& list = SharedSourceList::GetInstance();
    auto* source = new scenetest::CountedShared(&deleted);
    // Two uses: the first Release only lowers the count and keeps the entry, and the second
    // deletes the source and drops it from the list.
    source->useCount = 2;
    list.Add(source);
    list.Release(source);
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(list.Contains(source));
    list.Release(source);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(list.Contains(source));
    // Releasing null must be tolerated.
    list.Release(nullptr);
}

} // namespace
