// The preview's paint: scaled copies kept per picture and size, and a kept back buffer drawn
// again only where users' frames changed, pixel for pixel as a whole pass draws it.
//
// A note on texts: the first pass after new glyphs joined Qt's glyph cache can draw the edges of
// other texts a level or two apart from every later pass (whole passes differ among themselves
// so), so a picture is compared after a pass that drew the scene as it now is.
#include <QImage>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "scene/layer_painting.h"
#include "scene/layer_sources.h"
#include "scene/repaint_tracker.h"
#include "scene/share_wnd.h"
#include "scene/source_holder.h"
#include "scene/video_frame_observer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/canvas_fixtures.h"
#include "tests/scene/scene_fixtures.h"

namespace {

using scenetest::RecordingParent;

constexpr std::uint32_t kGuestA = 701; // 640x360
constexpr std::uint32_t kGuestB = 702; // 480x360
constexpr int kWidth = 1024;
constexpr int kHeight = 576;

// Pixels in which two pictures differ.
int Differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

// A 1024x576 canvas with an observer of two guests, each with a first frame.
class RepaintTest : public testing::Test {
protected:
    void SetUp() override
    {
        canvas = new CShareWnd(&observer, &parent);
        canvas->Create(&parent, MakeRect(0, 0, kWidth, kHeight));
        Restart();
    }

    // Both guests as they joined, with a first frame each, and a new empty scene current.
    void Restart()
    {
        for (const std::uint32_t uid : {kGuestA, kGuestB})
            observer.RemoveUser(uid);
        observer.AddUser(kGuestA, 640, 360);
        observer.AddUser(kGuestB, 480, 360);
        NewFrame(kGuestA);
        NewFrame(kGuestB);
        const std::wstring scene = L"S" + std::to_wstring(++scenes);
        canvas->AddScene(scene, false);
        canvas->SwitchScene(scene);
    }

    // A frame of the guest's size with a pattern that follows a new seed: other pixels each time.
    void NewFrame(std::uint32_t uid)
    {
        int w = 0;
        int h = 0;
        observer.FindUser(uid)->GetSize(&w, &h);
        scenetest::I420Frame pattern(w, h, 0, 0, 0);
        ++seed;
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col)
                pattern.yPlane[row * pattern.yStride + col] =
                    static_cast<std::uint8_t>(16 + (col * 3 + row * 5 + seed * 40) % 220);
        }
        for (int row = 0; row < (h + 1) / 2; ++row) {
            for (int col = 0; col < (w + 1) / 2; ++col) {
                pattern.uPlane[row * pattern.cStride + col] = static_cast<std::uint8_t>(64 + (col + seed * 17) % 128);
                pattern.vPlane[row * pattern.cStride + col] = static_cast<std::uint8_t>(192 - (row + seed * 29) % 128);
            }
        }
        agora::media::VideoFrame frame = pattern.Frame();
        observer.onRenderVideoFrame(uid, frame);
    }

    void Place(const NormalizedRect& r, bool keepAspect)
    {
        canvas->GetLayers()[0].rect = r;
        canvas->GetLayers()[0].keepAspect = keepAspect ? 1 : 0;
    }
    void AddUser(std::uint32_t uid, const NormalizedRect& r, bool keepAspect = true)
    {
        ASSERT_TRUE(canvas->AddRemoteUserLayer(uid));
        Place(r, keepAspect);
    }
    void AddText(const std::wstring& words, const NormalizedRect& r)
    {
        SourceHolder<CLayerText> text(new CLayerText);
        text->text = words;
        text->fontSize = 24;
        text->color = MakeARGB(255, 250, 240, 20);
        ASSERT_TRUE(canvas->AddTextLayer(std::move(text)));
        Place(r, true);
    }
    void AddSlideshow(const NormalizedRect& r, bool keepAspect)
    {
        ASSERT_TRUE(canvas->AddSlideshowLayer({scenetest::MakePicture(dir, "s1.png", 160, 90, Qt::darkCyan),
                                               scenetest::MakePicture(dir, "s2.png", 120, 90, Qt::darkRed)}));
        Place(r, keepAspect);
    }
    void AddPlaceholder(const NormalizedRect& r) { ASSERT_TRUE(canvas->AddPlaceholderLayer(&r, 0, 0)); }

    // The scene of the repaint tests, top first: 0 a caption away from the guests, 1 a caption
    // across guest B's top edge (selected), 2 guest B stretched over A's lower right, 3 a
    // placeholder across A's right edge, 4 guest A fitted in the left half (a 512x288 frame at
    // 20,57), 5 a stretched slideshow over the whole canvas.
    void MakeScene()
    {
        AddSlideshow({0.0, 0.0, 1.0, 1.0}, false);
        AddUser(kGuestA, {0.02, 0.1, 0.5, 0.5});
        AddPlaceholder({0.45, 0.2, 0.2, 0.2});
        AddUser(kGuestB, {0.4, 0.45, 0.35, 0.35}, false);
        AddText(L"直播 Live", {0.42, 0.4, 0.3, 0.1});
        AddText(L"字幕 caption", {0.6, 0.9, 0.35, 0.08});
        canvas->SelectLayer(1);
    }

    // The whole scene drawn by a full pass into a picture of its own.
    QImage FullRender()
    {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        canvas->RenderScene(image, RenderTarget::Preview);
        return image;
    }

    // The back buffer's pixel, written behind the canvas's back: a mark that shows whether a
    // paint draws that pixel again.
    QRgb& BackBufferPixel(int x, int y)
    {
        auto* line = const_cast<uchar*>(canvas->BackBuffer().constScanLine(y));
        return reinterpret_cast<QRgb*>(line)[x];
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    RecordingParent parent;
    CVideoFrameObserver observer;
    CShareWnd* canvas = nullptr; // owned by parent
    int seed = 0;
    int scenes = 0;
};

constexpr QRgb kMark = 0xFF123456;
// Inside guest A's picture and nothing above it, and inside nothing but the slideshow.
const QPoint kInA(100, 200);
const QPoint kOutside(900, 60);

TEST_F(RepaintTest, OneGuestInTwoLayersIsScaledOncePerSizeAndFrame)
{
    AddUser(kGuestA, {0.0, 0.0, 0.5, 0.5});
    AddUser(kGuestA, {0.6, 0.6, 0.25, 0.25});
    AddUser(kGuestA, {0.5, 0.0, 0.5, 0.5}); // the size of the first
    FullRender();
    const ScaledPictureCache& cache = canvas->PictureCache();
    EXPECT_EQ(cache.Size(), 2u);
    const std::uint64_t scalings = cache.Scalings();
    EXPECT_EQ(scalings, 2u);

    FullRender();
    EXPECT_EQ(cache.Scalings(), scalings); // nothing new: every copy is reused

    NewFrame(kGuestA);
    FullRender();
    EXPECT_EQ(cache.Scalings(), scalings + 2); // one per size
    EXPECT_EQ(cache.Size(), 2u);
}

// A frame's copy is scaled on one thread, Qt's smooth scale unchanged: the pixels are those Qt
// makes when it spreads the work over its pool.
TEST(ScaledPictureCacheTest, FramesAreScaledAsQtScalesThem)
{
    std::mt19937 random(24);
    QImage frame(640, 360, QImage::Format_BGR888);
    for (int y = 0; y < frame.height(); ++y) {
        uchar* line = frame.scanLine(y);
        for (int x = 0; x < frame.width() * 3; ++x)
            line[x] = static_cast<uchar>(random());
    }
    ScaledPictureCache cache;
    for (const QRect& part : {frame.rect(), QRect(80, 0, 480, 360)}) {
        const QImage expected = frame.copy(part)
                                    .scaled(QSize(403, 227), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(cache.Get(1, frame, part, QSize(403, 227)), expected);
    }
}

TEST_F(RepaintTest, NewFramesRedrawOnlyTheirGuestsPixelForPixel)
{
    MakeScene();
    canvas->PaintBackBuffer();
    canvas->PaintBackBuffer(); // the display rectangles settled in the first
    BackBufferPixel(kInA.x(), kInA.y()) = kMark;
    BackBufferPixel(kOutside.x(), kOutside.y()) = kMark;

    NewFrame(kGuestA);
    canvas->PaintBackBuffer();
    EXPECT_NE(BackBufferPixel(kInA.x(), kInA.y()), kMark);
    EXPECT_EQ(BackBufferPixel(kOutside.x(), kOutside.y()), kMark); // not drawn again
    const QImage full = FullRender();
    BackBufferPixel(kOutside.x(), kOutside.y()) = full.pixel(kOutside);
    EXPECT_EQ(Differences(canvas->BackBuffer(), full), 0);

    // Both guests, whose areas overlap, and then no new frame at all.
    NewFrame(kGuestA);
    NewFrame(kGuestB);
    canvas->PaintBackBuffer();
    EXPECT_EQ(Differences(canvas->BackBuffer(), FullRender()), 0);
    BackBufferPixel(kInA.x(), kInA.y()) = kMark;
    canvas->PaintBackBuffer();
    EXPECT_EQ(BackBufferPixel(kInA.x(), kInA.y()), kMark);
}

// Anything but a frame changes the look of the scene: the next paint draws everything.
TEST_F(RepaintTest, AnyOtherChangeRedrawsEverything)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"slideshow step", [this] { canvas->GetLayers()[5].slideshow->Next(); }},
        {"caption text", [this] { canvas->GetLayers()[0].text->text = L"新的字幕"; }},
        {"caption colour", [this] { canvas->GetLayers()[0].text->color = MakeARGB(255, 1, 2, 3); }},
        {"layer moved", [this] { canvas->GetLayers()[2].rect.x += 0.01; }},
        {"layer hidden", [this] { canvas->GetLayers()[3].visible = 0; }},
        {"selection", [this] { canvas->SelectLayer(4); }},
        {"aspect mode", [this] { canvas->GetLayers()[4].aspectMode = ASPECT_4_3; }},
        {"guest resized",
         [this] {
             observer.ResizeUser(kGuestA, 320, 240);
             NewFrame(kGuestA);
         }},
        {"guest left", [this] { observer.RemoveUser(kGuestB); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        MakeScene();
        canvas->PaintBackBuffer();
        canvas->PaintBackBuffer();
        BackBufferPixel(kOutside.x(), kOutside.y()) = kMark;
        c.change();
        FullRender(); // Qt's glyph cache takes in new glyphs (see the suite's note)
        canvas->PaintBackBuffer();
        EXPECT_NE(BackBufferPixel(kOutside.x(), kOutside.y()), kMark);
        EXPECT_EQ(Differences(canvas->BackBuffer(), FullRender()), 0);
    }
}

// A layer that scales its picture while it is drawn (far larger than the canvas) under a guest
// makes a new frame repaint everything: its pixels depend on where the drawing is clipped.
TEST_F(RepaintTest, PicturesScaledWhileDrawnAreNeverClipped)
{
    ASSERT_TRUE(canvas->AddImageLayer(scenetest::MakePicture(dir, "huge.png", 64, 36, Qt::darkGreen)));
    Place({-1.0, -1.0, 3.0, 3.0}, false); // 9 times the canvas
    AddUser(kGuestA, {0.1, 0.1, 0.4, 0.4});
    canvas->PaintBackBuffer();
    canvas->PaintBackBuffer();
    BackBufferPixel(kOutside.x(), kOutside.y()) = kMark;
    NewFrame(kGuestA);
    canvas->PaintBackBuffer();
    EXPECT_NE(BackBufferPixel(kOutside.x(), kOutside.y()), kMark);
}

TEST(RepaintTrackerTest, PlansFromLookFramesAndWhatWasDrawn)
{
    RepaintTracker tracker;
    const QSize size(100, 100);
    const LookWords look{1, 2, 3};
    auto record = [&](int index, QRect bounds, bool scaled = false) {
        LayerPaintRecord r;
        r.bounds = bounds;
        r.scaledWhileDrawn = scaled;
        tracker.Record(index, r);
    };
    EXPECT_TRUE(tracker.Begin(size, look, {5, 6, 7}).full); // the first pass
    record(0, QRect(0, 0, 10, 10));
    record(1, QRect(5, 5, 10, 10));
    record(2, QRect(50, 50, 10, 10));

    RepaintTracker::Plan plan = tracker.Begin(size, look, {5, 6, 7});
    EXPECT_FALSE(plan.full);
    EXPECT_TRUE(plan.areas.empty());

    plan = tracker.Begin(size, look, {8, 6, 9});
    EXPECT_FALSE(plan.full);
    EXPECT_EQ(plan.areas, (std::vector<QRect>{QRect(0, 0, 10, 10), QRect(50, 50, 10, 10)}));
    EXPECT_TRUE(tracker.Touches(1, plan.areas[0]));
    EXPECT_FALSE(tracker.Touches(1, plan.areas[1]));

    plan = tracker.Begin(size, look, {9, 7, 9}); // overlapping areas merge
    EXPECT_EQ(plan.areas, (std::vector<QRect>{QRect(0, 0, 15, 15)}));

    EXPECT_TRUE(tracker.Begin(size, {1, 2, 4}, {9, 7, 9}).full);           // another look
    EXPECT_TRUE(tracker.Begin(QSize(99, 100), {1, 2, 4}, {9, 7, 9}).full); // another buffer
    EXPECT_TRUE(tracker.Begin(QSize(99, 100), {1, 2, 4}, {9, 7}).full);    // a layer less
    record(0, QRect(0, 0, 10, 10));
    record(1, QRect(0, 0, 90, 90), true);
    EXPECT_TRUE(tracker.Begin(QSize(99, 100), {1, 2, 4}, {1, 7}).full); // a scaled drawing in the area
}

} // namespace
