#include "scene/layer_kinds.h"

#include <climits>
#include <gtest/gtest.h>

#include "scene/source_holder.h"
#include "tests/scene/scene_fixtures.h"

namespace {

using scenetest::CountedCapturer;
using scenetest::CountedImage;
using scenetest::CountedShared;
using scenetest::CountedSlideshow;

// A record of the given type whose every counted field holds its own object, each counting its
// deletion in its own slot, so a test sees exactly which field a kind let go of.
struct EveryField {
    explicit EveryField(std::int32_t type)
    {
        layer.type = type;
        layer.capturer = new CountedCapturer(&capturer, 640, 480);
        layer.image = new CountedImage(&image);
        layer.slideshow = new CountedSlideshow(&slideshow);
        layer.sharedSource = new CountedShared(&shared);
    }
    ~EveryField()
    {
        // What the kind did not let go of is freed here, so nothing leaks whatever it did.
        delete layer.capturer;
        delete layer.image;
        delete layer.slideshow;
        delete layer.sharedSource;
    }
    std::vector<int> Deleted() const { return {capturer, image, slideshow, shared}; }

    LayerData layer;
    int capturer = 0, image = 0, slideshow = 0, shared = 0;
};

TEST(LayerKindsTest, RemovalReleasesOnlyTheKindsOwnSource)
{
    struct Case {
        std::int32_t type;
        std::vector<int> deleted; // capturer, image, slideshow, shared
        bool notifies;
    };
    const Case cases[] = {
        {LAYER_PLACEHOLDER, {0, 0, 0, 0}, false},   {LAYER_WINDOW, {0, 0, 0, 0}, false},
        {LAYER_RTC_USER, {0, 0, 0, 0}, true},       {LAYER_CAMERA, {1, 0, 0, 0}, false},
        {LAYER_IMAGE, {0, 1, 0, 0}, false},         {LAYER_VLC_STREAM, {0, 0, 0, 0}, true},
        {LAYER_TEXT, {0, 0, 0, 0}, false}, // its text object: see the holder test        {LAYER_SLIDESHOW, {0, 0, 1, 0}, false},
        {LAYER_SHARED_SOURCE, {0, 0, 0, 1}, false}, {42, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EveryField record(c.type);
        ReleaseLayerSource(record.layer);
        EXPECT_EQ(record.Deleted(), c.deleted);
        EXPECT_EQ(GetLayerKind(c.type).removalNotifies, c.notifies);
    }
}

TEST(LayerKindsTest, TypesOutsideTheTableHaveAnEmptyRow)
{
    for (std::int32_t type : {-2, 10, 42, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(type);
        const LayerKind& kind = GetLayerKind(type);
        EXPECT_EQ(kind.release, nullptr);
        EXPECT_EQ(kind.takeOver, nullptr);
        EXPECT_EQ(kind.nativeSize, nullptr);
        EXPECT_EQ(kind.templateSource, TemplateSource::None);
    }
    for (std::int32_t type = LAYER_PLACEHOLDER; type <= LAYER_SHARED_SOURCE; ++type)
        EXPECT_EQ(GetLayerKind(type).type, type);
}

TEST(LayerKindsTest, NativeSizesComeFromTheSource)
{
    int deleted = 0;
    LayerData camera;
    camera.type = LAYER_CAMERA;
    camera.capturer = new CountedCapturer(&deleted, 640, 480);
    SIZE size;
    ASSERT_TRUE(GetNativeSize(camera, nullptr, &size));
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);
    LayerHolder(camera).reset();
    EXPECT_EQ(deleted, 1);

    LayerData empty; // a kind with a size but no source object, and kinds without a size
    size = SIZE{7, 9};
    for (std::int32_t type : {+LAYER_CAMERA, +LAYER_IMAGE, +LAYER_TEXT, +LAYER_SLIDESHOW, +LAYER_RTC_USER, 42}) {
        empty.type = type;
        EXPECT_FALSE(GetNativeSize(empty, nullptr, &size)) << type;
    }
    EXPECT_EQ(size.cx, 7);
}

TEST(SourceHolderTest, HoldsUntilTakenAndReleasesOnce)
{
    int deleted = 0;
    {
        SourceHolder<CShareImage> image(new CountedImage(&deleted));
    }
    EXPECT_EQ(deleted, 1);

    // A record handed over is the taker's: the holder frees nothing, the taker's release does.
    LayerData layer;
    layer.type = LAYER_SLIDESHOW;
    layer.slideshow = new CountedSlideshow(&deleted);
    LayerHolder held(layer);
    LayerHolder moved(std::move(held));
    EXPECT_FALSE(held.Holds());
    ASSERT_TRUE(moved.Holds());
    LayerData taken = moved.release();
    EXPECT_FALSE(moved.Holds());
    EXPECT_EQ(deleted, 1);
    ReleaseLayerSource(taken);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(taken.slideshow, nullptr);

    // A holder assigned over lets go of what it held; a text caption's object goes with it.
    LayerData caption;
    caption.type = LAYER_TEXT;
    caption.text = new scenetest::Counted<CLayerText>(&deleted);
    LayerHolder first(caption);
    first = LayerHolder();
    EXPECT_FALSE(first.Holds());
    EXPECT_EQ(deleted, 3);
}

} // namespace
