// The preview's paint: scaled copies kept per picture and size.
#include <QImage>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "scene/layer_painting.h"
#include "scene/share_wnd.h"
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
    // The whole scene drawn by a full pass into a picture of its own.
    QImage FullRender()
    {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        canvas->RenderScene(image, RenderTarget::Preview);
        return image;
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    RecordingParent parent;
    CVideoFrameObserver observer;
    CShareWnd* canvas = nullptr; // owned by parent
    int seed = 0;
    int scenes = 0;
};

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

} // namespace
