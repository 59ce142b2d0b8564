/*
 * Tests the canvas geometry of the `canvas` namespace: layer rectangles to pixels with edge
 * snapping, picture cropping and fitting, hit tests, drags, keys, wheel, arrow boxes and corner
 * cursors, and the transcoder's regions. Each test builds `LayerData` through the `Layer` helpers,
 * runs a table of cases through one function and compares rectangles as `Show` text. The last test
 * feeds values far beyond the int range and checks that pixel edges and everything derived from
 * them saturate at `INT_MIN` or `INT_MAX`.
 */
#include "scene/canvas_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace canvas;

// A canvas whose fractions of whole pixels are exact in binary.
const RECT kCanvas = MakeRect(0, 0, 1024, 512);

// A rectangle given in pixels of kCanvas.
NormalizedRect Px(int left, int top, int width, int height)
{
    // Dividing by powers of two keeps each pixel exact when it is multiplied back. Px(8, ...)
    // gives 8/1024 = 0.0078125, which turns back into exactly 8 with no rounding in between.
    return {left / 1024.0, top / 512.0, width / 1024.0, height / 512.0};
}

// Starts from EmptyLayer and sets the image type. A layer of the window type with no window is not
// hit, so the test below sets that type by hand.
LayerData Layer(const NormalizedRect& r, bool visible = true)
{
    LayerData layer = EmptyLayer();
    layer.type = LAYER_IMAGE;
    layer.visible = visible ? 1 : 0;
    layer.rect = r;
    return layer;
}

LayerData Layer(double x, double y, double w, double h, bool visible = true)
{
    return Layer(NormalizedRect{x, y, w, h}, visible);
}

// Renders a RECT as "left,top,right,bottom", so a failed comparison prints all four edges.
std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(PixelRectTest, SnapsToCanvasEdgesWithinEightPixels)
{
    struct Case {
        const char* what;
        NormalizedRect r;
        RECT expected;
    };
    // A rectangle within 8 px of a canvas edge moves flush against it and keeps its size. At 916 +
    // 100 = 1016 the right edge is 8 px from 1024, so the rectangle becomes 924..1024. 1e300 times
    // 1024 saturates to INT_MAX.
    const Case cases[] = {
        {"8 px from the left edge: flush", Px(8, 100, 100, 50), MakeRect(0, 100, 100, 150)},
        {"9 px: stays", Px(9, 100, 100, 50), MakeRect(9, 100, 109, 150)},
        {"right edge 8 px away", Px(916, 100, 100, 50), MakeRect(924, 100, 1024, 150)},
        {"top 8 px away", Px(300, 8, 100, 50), MakeRect(300, 0, 400, 50)},
        {"bottom 8 px away", Px(300, 454, 100, 50), MakeRect(300, 462, 400, 512)},
        {"nothing near", Px(300, 150, 100, 50), MakeRect(300, 150, 400, 200)},
        {"huge sizes saturate", {0.0, 0.0, 1e300, 1e300}, MakeRect(0, 0, INT_MAX, INT_MAX)},
    };
    // With no layers and an exclude index of -1, only the canvas edges can snap.
    for (const Case& c : cases)
        EXPECT_EQ(Show(PixelRect(kCanvas, c.r, nullptr, 0, -1)), Show(c.expected)) << c.what;
}

TEST(PixelRectTest, SnapsLeftAndTopEdgesOntoTheFirstNeighbourOnly)
{
    // Layer 0 is placed by the table; A (200,100)-(400,200), B (500,300)-(700,350) and
    // C (300,120)-(402,180) are fixed neighbours.
    const std::vector<LayerData> base = {Layer(Px(0, 0, 0, 0)), Layer(Px(200, 100, 200, 100)),
                                         Layer(Px(500, 300, 200, 50)), Layer(Px(300, 120, 102, 60))};
    struct Case {
        const char* what;
        NormalizedRect moving;
        RECT expected;
    };
    // Only the moving left and top edges snap, and only onto a neighbour's right or bottom edge
    // whose range on the other axis overlaps. In the first case, left 405 is 5 px from A's right
    // (400), and y 75..125 overlaps A's 100..200, so left becomes 400 and the width stays 50. In
    // the last case, C's right (402) is nearer at 3 px, but A comes first in the array and wins.
    const Case cases[] = {
        {"left edge 5 px right of A, ranges overlap", Px(405, 75, 50, 50), MakeRect(400, 75, 450, 125)},
        {"vertical ranges apart: no move", Px(405, 250, 50, 25), MakeRect(405, 250, 455, 275)},
        {"closed ranges touching count", Px(405, 200, 50, 50), MakeRect(400, 200, 450, 250)},
        {"top edge 6 px under A's bottom", Px(250, 206, 50, 25), MakeRect(250, 200, 300, 225)},
        {"a right edge near a left edge does not snap", Px(145, 150, 50, 25), MakeRect(145, 150, 195, 175)},
        {"A snaps first, C is not asked", Px(405, 150, 50, 50), MakeRect(400, 150, 450, 200)},
    };
    for (const Case& c : cases) {
        std::vector<LayerData> layers = base;
        // Slot 0 holds the moving rectangle itself. Passing 0 as the exclude index keeps it from
        // snapping onto its own edges.
        layers[0].rect = c.moving;
        EXPECT_EQ(Show(PixelRect(kCanvas, c.moving, layers.data(), 4, 0)), Show(c.expected)) << c.what;
    }
    // Hidden neighbours and excludeIndex -1 never snap.
    std::vector<LayerData> hidden = base;
    // With A and C hidden, only B is left, and B's ranges do not reach (405,75).
    hidden[1].visible = 0;
    hidden[3].visible = 0;
    EXPECT_EQ(Show(PixelRect(kCanvas, Px(405, 75, 50, 50), hidden.data(), 4, 0)), "405,75,455,125");
    // A is visible here, yet nothing snaps, because the exclude index is -1.
    EXPECT_EQ(Show(PixelRect(kCanvas, Px(405, 75, 50, 50), base.data(), 4, -1)), "405,75,455,125");
}

TEST(PixelRectTest, KeepAspectNeighboursSnapWithTheirDisplayRectangle)
{
    std::vector<LayerData> layers = {Layer(Px(0, 0, 0, 0)), Layer(Px(200, 100, 400, 100))};
    layers[1].keepAspect = 1;
    // The layer's rect reaches 600, but its display rect ends at 400. A left edge at 404 snaps to
    // 400, so the display rect is the one used.
    layers[1].displayRect = Px(200, 100, 200, 100); // right edge at 400 instead of 600
    EXPECT_EQ(Show(PixelRect(kCanvas, Px(404, 120, 50, 25), layers.data(), 2, 0)), "400,120,450,145");
}

TEST(FitTest, CropsToTheAspectModeOutsideTheTolerance)
{
    struct Case {
        int sw, sh, mode;
        QRect crop;
    };
    // 640x480 cut to 16:9 keeps 640x360, and (480-360)/2 = 60 rows come off the top. 4000/3001 =
    // 1.33289 lies within 0.0005 of 4/3, so it is left whole. 1600/1201 is 0.0011 off, so it is
    // cut to 1200 rows with offset (1201-1200)/2 = 0 in integers. 1920x1080 to 4:3 gives 1440 wide
    // at (1920-1440)/2 = 240. A 1x1 picture at 16:9 gets 1*9/16 = 0 rows.
    const Case cases[] = {
        {640, 480, ASPECT_16_9, QRect(0, 60, 640, 360)},
        {4000, 3001, ASPECT_4_3, QRect(0, 0, 4000, 3001)}, // within 0.0005 of 4:3
        {1600, 1201, ASPECT_4_3, QRect(0, 0, 1600, 1200)}, // 1201 - 1200 = 1, halved to 0
        {1920, 1080, ASPECT_4_3, QRect(240, 0, 1440, 1080)},
        {1000, 1000, ASPECT_FREE, QRect(0, 0, 1000, 1000)},
        {1, 1, ASPECT_16_9, QRect(0, 0, 1, 0)}, // nothing left to draw
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropSource(c.sw, c.sh, c.mode), c.crop) << c.sw << "x" << c.sh << " mode " << c.mode;
}

TEST(FitTest, FitsTheCropIntoTheFrameCentredOnTheLongAxis)
{
    std::vector<LayerData> layers = {Layer(0.0, 0.0, 0.5, 0.5)};
    layers[0].keepAspect = 1;
    // A 0.5 x 0.5 layer on 1280x720 gives a 640x360 frame.
    const RECT canvas = MakeRect(0, 0, 1280, 720);
    Fit fit;
    // 640x480 in a 640x360 frame: height-limited, 480 wide, centred horizontally.
    ASSERT_TRUE(FitPicture(canvas, layers.data(), 1, 0, 640, 480, &fit));
    EXPECT_EQ(fit.source, QRect(0, 0, 640, 480));
    EXPECT_DOUBLE_EQ(fit.display.width, 480.0 / 1280);
    EXPECT_DOUBLE_EQ(fit.display.height, 0.5);
    // The scale is 360/480 = 0.75, so the picture is 480 wide, centred at (640-480)/2 = 80. The
    // normalized display width is 480/1280.
    EXPECT_EQ(Show(fit.target), "80,0,560,360");

    // 1280x360 in the same frame: width-limited, moved down to the middle.
    ASSERT_TRUE(FitPicture(canvas, layers.data(), 1, 0, 1280, 360, &fit));
    // The scale is 640/1280 = 0.5, so the picture is 180 tall, centred at (360-180)/2 = 90.
    EXPECT_EQ(Show(fit.target), "0,90,640,270");

    // A picture of width or height 0 has nothing to fit.
    EXPECT_FALSE(FitPicture(canvas, layers.data(), 1, 0, 0, 480, &fit));
    EXPECT_FALSE(FitPicture(canvas, layers.data(), 1, 0, 640, 0, &fit));
    EXPECT_FALSE(FitPicture(MakeRect(0, 0, 0, 0), layers.data(), 1, 0, 640, 480, &fit));
    layers[0].rect = {0, 0, 0, 0};
    // A layer of zero size still succeeds, with a display width of 0.
    ASSERT_TRUE(FitPicture(canvas, layers.data(), 1, 0, 640, 480, &fit));
    EXPECT_EQ(fit.display.width, 0.0);
}

TEST(HitTestTest, SelectsTheTopLayerAndGrabsCornersFirst)
{
    const SIZE client{1000, 500};
    // On a 1000x500 client, 0.1 of the width and 0.1 of the height put layer 0 at
    // (100,50)-(300,150).
    const std::vector<LayerData> layers = {Layer(0.1, 0.1, 0.2, 0.2), Layer(0.2, 0.2, 0.2, 0.2),
                                           Layer(0.6, 0.6, 0.2, 0.2, false)};
    // Layer 0: (100,50)-(300,150); layer 1: (200,100)-(400,200).
    struct Case {
        const char* what;
        int selectedBefore;
        POINT p;
        int selected;
        int zone;
    };
    // Where layers overlap, the smaller index wins. The selected layer's corners reach a few
    // pixels beyond its edges: 4 px out is a hit and 6 px is not. Layer 2 covers
    // (600,300)-(800,400) but is hidden, so (700,350) hits nothing.
    const Case cases[] = {
        {"overlap: the smaller index", -1, {250, 120}, 0, ZONE_MOVE},
        {"only the lower layer", -1, {350, 180}, 1, ZONE_MOVE},
        {"edges included", -1, {400, 200}, 1, ZONE_BOTTOM_RIGHT},
        {"4 px outside the top-left corner of the selection", 0, {96, 46}, 0, ZONE_TOP_LEFT},
        {"6 px outside: nothing", 0, {94, 44}, -1, ZONE_NONE},
        {"top-right corner", 0, {303, 47}, 0, ZONE_TOP_RIGHT},
        {"bottom-left corner", 0, {100, 150}, 0, ZONE_BOTTOM_LEFT},
        {"empty canvas clears the selection", 1, {900, 20}, -1, ZONE_NONE},
        {"hidden layers are passed over", -1, {700, 350}, -1, ZONE_NONE},
    };
    for (const Case& c : cases) {
        const HitResult hit = HitTest(client, layers.data(), 3, c.selectedBefore, 0, 0, c.p);
        EXPECT_EQ(hit.selected, c.selected) << c.what;
        EXPECT_EQ(hit.zone, c.zone) << c.what;
    }
    // The offset is the click's distance from the layer's top-left in normalized units:
    // (150-100)/1000 = 0.05 and (75-50)/500 = 0.05.
    const HitResult hit = HitTest(client, layers.data(), 3, -1, 0, 0, {150, 75});
    EXPECT_DOUBLE_EQ(hit.offsetX, 0.05);
    EXPECT_DOUBLE_EQ(hit.offsetY, 0.05);
    // With a count of 0, nothing is hit even when the previous selection is 2.
    EXPECT_EQ(HitTest(client, layers.data(), 0, 2, 0, 0, {150, 75}).selected, -1);

    // A window layer whose window is gone cannot be hit.
    std::vector<LayerData> windows = {Layer(0.1, 0.1, 0.2, 0.2)};
    windows[0].type = LAYER_WINDOW;
    EXPECT_EQ(HitTest(client, windows.data(), 1, -1, 0, 0, {150, 75}).selected, -1);
}

TEST(DragTest, MovesAndResizesAsTheZoneAndShiftSay)
{
    const SIZE client{1000, 500};
    struct Case {
        const char* what;
        NormalizedRect before;
        int zone;
        POINT p;
        bool shift;
        NormalizedRect after;
    };
    // Without shift, a corner takes its new height from the point's y and keeps the old
    // width/height ratio, while the opposite edges stay put. For top-left at (0,150): y = 0.3, the
    // bottom stays 0.4, height = 0.1, width = 0.2, x = 0.6 - 0.2 = 0.4. A zero-height start has no
    // ratio, so its width stays. With shift, each axis follows the point on its own, and a point
    // past the opposite edge changes nothing.
    const Case cases[] = {
        {"bottom-right keeps the shape",
         {0.2, 0.2, 0.4, 0.2},
         ZONE_BOTTOM_RIGHT,
         {600, 250},
         false,
         {0.2, 0.2, 0.6, 0.3}},
        {"top-left keeps the shape and the bottom-right corner",
         {0.2, 0.2, 0.4, 0.2},
         ZONE_TOP_LEFT,
         {0, 150},
         false,
         {0.4, 0.3, 0.2, 0.1}},
        {"top-right", {0.2, 0.2, 0.4, 0.2}, ZONE_TOP_RIGHT, {0, 50}, false, {0.2, 0.1, 0.6, 0.3}},
        {"bottom-left", {0.2, 0.2, 0.4, 0.2}, ZONE_BOTTOM_LEFT, {0, 150}, false, {0.4, 0.2, 0.2, 0.1}},
        {"height 0: the width stays", {0.2, 0.2, 0.4, 0.0}, ZONE_BOTTOM_RIGHT, {0, 200}, false, {0.2, 0.2, 0.4, 0.2}},
        {"height clamped to 0.001", {0.2, 0.2, 0.4, 0.2}, ZONE_BOTTOM_RIGHT, {0, 100}, false, {0.2, 0.2, 0.002, 0.001}},
        {"shift bottom-right: top-left stays",
         {0.2, 0.2, 0.4, 0.2},
         ZONE_BOTTOM_RIGHT,
         {700, 450},
         true,
         {0.2, 0.2, 0.5, 0.7}},
        {"shift top-left past the right edge: nothing",
         {0.2, 0.2, 0.4, 0.2},
         ZONE_TOP_LEFT,
         {650, 50},
         true,
         {0.2, 0.2, 0.4, 0.2}},
        {"shift top-left", {0.2, 0.2, 0.4, 0.2}, ZONE_TOP_LEFT, {100, 50}, true, {0.1, 0.1, 0.5, 0.3}},
        {"shift top-right", {0.2, 0.2, 0.4, 0.2}, ZONE_TOP_RIGHT, {900, 50}, true, {0.2, 0.1, 0.7, 0.3}},
        {"shift bottom-left", {0.2, 0.2, 0.4, 0.2}, ZONE_BOTTOM_LEFT, {100, 400}, true, {0.1, 0.2, 0.5, 0.6}},
        {"move stops at the left and top", {0.2, 0.2, 0.4, 0.2}, ZONE_MOVE, {10, 10}, false, {0.0, 0.0, 0.4, 0.2}},
        {"move past the right is not stopped",
         {0.2, 0.2, 0.4, 0.2},
         ZONE_MOVE,
         {990, 450},
         false,
         {0.94, 0.85, 0.4, 0.2}},
    };
    for (const Case& c : cases) {
        NormalizedRect r = c.before;
        // The 0.05 grab offsets apply to the move cases. 10/1000 - 0.05 is negative and clamps to
        // 0, while 990/1000 - 0.05 = 0.94 has no clamp on the right.
        ApplyDrag(r, c.zone, c.p, client, c.shift, 0.05, 0.05);
        EXPECT_NEAR(r.x, c.after.x, 1e-9) << c.what;
        EXPECT_NEAR(r.y, c.after.y, 1e-9) << c.what;
        EXPECT_NEAR(r.width, c.after.width, 1e-9) << c.what;
        EXPECT_NEAR(r.height, c.after.height, 1e-9) << c.what;
    }
}

TEST(DragTest, ClampKeysAndWheel)
{
    // Magnitudes below 0.001 become 0.001 with their sign kept (0 becomes positive). Larger sizes
    // pass through unchanged.
    const std::pair<double, double> clamps[] = {
        {0.0, 0.001}, {0.0005, 0.001}, {-0.0005, -0.001}, {0.5, 0.5}, {-0.2, -0.2}};
    for (const auto& [in, out] : clamps)
        EXPECT_EQ(ClampSize(in), out) << in;

    struct KeyCase {
        NormalizedRect before;
        ArrowKey key;
        double x, y;
    };
    // An arrow key moves the rectangle by 0.005 and clamps its position to 0..1, so 0.998 + 0.005
    // gives 1.0.
    const KeyCase keys[] = {
        {{0.998, 0.5, 0.1, 0.1}, ArrowKey::Right, 1.0, 0.5}, {{0.5, 0.5, 0.1, 0.1}, ArrowKey::Right, 0.505, 0.5},
        {{0.003, 0.5, 0.1, 0.1}, ArrowKey::Left, 0.0, 0.5},  {{0.5, 0.004, 0.1, 0.1}, ArrowKey::Up, 0.5, 0.0},
        {{0.5, 0.996, 0.1, 0.1}, ArrowKey::Down, 0.5, 1.0},  {{0.5, 0.5, 0.1, 0.1}, ArrowKey::Down, 0.5, 0.505},
    };
    for (const KeyCase& k : keys) {
        NormalizedRect r = k.before;
        ApplyKey(r, k.key);
        EXPECT_NEAR(r.x, k.x, 1e-12);
        EXPECT_NEAR(r.y, k.y, 1e-12);
    }

    NormalizedRect up{0.1, 0.2, 0.5, 0.5};
    // One notch of 120 scales both sizes by 1.5% (0.5 * 1.015 = 0.5075) and leaves the position
    // alone.
    ApplyWheel(up, 120);
    EXPECT_NEAR(up.width, 0.5075, 1e-12);
    EXPECT_NEAR(up.height, 0.5075, 1e-12);
    EXPECT_EQ(up.x, 0.1);
    NormalizedRect down{0.1, 0.2, 0.5, 0.5};
    ApplyWheel(down, -120);
    EXPECT_NEAR(down.width, 0.4925, 1e-12);
}

TEST(DragTest, ArrowBoxesAndCursorsExcludeRightAndBottomEdges)
{
    const RECT a = MakeRect(100, 100, 400, 300); // cy = 200
    // The arrow boxes are 64 px square, centred on cy (168 = 200 - 32). They sit against the inner
    // left and right edges: 100..164 and 336..400.
    EXPECT_EQ(Show(PreviousArrowBox(a)), "100,168,164,232");
    EXPECT_EQ(Show(NextArrowBox(a)), "336,168,400,232");

    // A corner reaches 5 px inward from its first pixel (100..104, while 105 misses). Right and
    // bottom are exclusive, so (399,299) is the bottom-right corner and x = 400 is outside.
    const std::pair<POINT, CornerCursor> cursors[] = {
        {{100, 100}, CornerCursor::NorthWestSouthEast},
        {{104, 104}, CornerCursor::NorthWestSouthEast},
        {{105, 104}, CornerCursor::None},
        {{399, 299}, CornerCursor::NorthWestSouthEast},
        {{395, 100}, CornerCursor::NorthEastSouthWest},
        {{100, 299}, CornerCursor::NorthEastSouthWest},
        {{400, 100}, CornerCursor::None},
        {{250, 200}, CornerCursor::None},
    };
    for (const auto& [p, cursor] : cursors)
        EXPECT_EQ(CursorAt(a, p), cursor) << p.x << "," << p.y;
}

TEST(TranscodingRegionTest, FitsUsersOnlyWhenTheModeAllows)
{
    struct Case {
        const char* what;
        NormalizedRect rect;
        bool keepAspect;
        int mode;
        int ew, eh;
        Region region;
    };
    // A 0.5 box on 1280x720 is 640x360. With keep-aspect in free mode, 640x480 is fitted into the
    // box as 480x360 at x = 80, and 1600x400 as 640x160 at y = (360-160)/2 = 100. 16:9 mode gives
    // the whole box even with keep-aspect. 4:3 mode fits even without it.
    const Case cases[] = {
        {"4:3 in a 16:9 half, free mode", {0, 0, 0.5, 0.5}, true, ASPECT_FREE, 640, 480, Region{80, 0, 480, 360}},
        {"wide picture in a square box", {0, 0, 0.5, 0.5}, true, ASPECT_FREE, 1600, 400, Region{0, 100, 640, 160}},
        {"free mode without keep-aspect: the box",
         {0, 0, 0.5, 0.5},
         false,
         ASPECT_FREE,
         640,
         480,
         Region{0, 0, 640, 360}},
        {"16:9 mode with a 4:3 picture: the box",
         {0.5, 0.5, 0.5, 0.5},
         true,
         ASPECT_16_9,
         640,
         480,
         Region{640, 360, 640, 360}},
        {"4:3 mode with a 4:3 picture fits", {0, 0, 0.5, 0.5}, false, ASPECT_4_3, 640, 480, Region{80, 0, 480, 360}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscodingRegion(c.rect, c.keepAspect, c.mode, c.ew, c.eh, 1280, 720), c.region) << c.what;
}

// A template may hold any number (x="1e300"): pixel edges saturate at the int range, and what
// is computed from them saturates too instead of overflowing (the sanitizer build checks the
// arithmetic itself).
TEST(FarOutsideTest, WorkOnSaturatedEdgesSaturates)
{
    const SIZE client{1024, 512};
    const double kMin = INT_MIN;
    // From far left and top to far right and bottom: the layer covers the canvas.
    const LayerData everywhere[] = {Layer(-1e300, -1e300, 1e301, 1e301)};
    // x = -1e300 with width 1e301 runs from far left to far right, so all four edges saturate.
    const RECT all = PixelRect(kCanvas, everywhere[0].rect, everywhere, 1, 0);
    ASSERT_EQ(Show(all), Show(MakeRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)));
    const HitResult hit = HitTest(client, everywhere, 1, -1, 0.0, 0.0, POINT{10, 20});
    EXPECT_EQ(hit.selected, 0);
    EXPECT_EQ(hit.zone, ZONE_MOVE);
    // The offset is computed in double from the saturated left edge: (10 - INT_MIN)/1024.
    EXPECT_DOUBLE_EQ(hit.offsetX, (10 - kMin) / 1024);
    EXPECT_DOUBLE_EQ(hit.offsetY, (20 - kMin) / 512);
    // The midpoint of INT_MIN and INT_MAX comes out as -1, so the 64-px box starts at -1 - 32 =
    // -33.
    EXPECT_EQ(PreviousArrowBox(all).top, -33);

    NormalizedRect dragged = everywhere[0].rect;
    ApplyDrag(dragged, ZONE_TOP_RIGHT, POINT{500, 100}, client, true, 0.0, 0.0);
    // With shift, the top-right drag measures the new width from the saturated left edge to x =
    // 500 in pixels, divided by the 1024-px client.
    EXPECT_DOUBLE_EQ(dragged.width, (500 - kMin) / 1024);

    // Beyond the right and bottom edges: the handles, arrows and fitted picture stay there.
    const NormalizedRect beyond{1e300, 1e300, 0.5, 0.5};
    const RECT far = PixelRect(kCanvas, beyond, nullptr, 0, -1);
    // A left of 1e300 already saturates, so right and bottom cannot go further, and the rectangle
    // collapses onto one point.
    ASSERT_EQ(Show(far), Show(MakeRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX)));
    RECT handles[4];
    HandleBoxes(far, handles);
    EXPECT_EQ(Show(handles[0]), Show(far));
    // Handle 0 collapses onto the point, while handle 2 reaches 5 px back from it.
    EXPECT_EQ(Show(handles[2]), Show(MakeRect(INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX)));
    // The next-arrow box keeps its 64 px width and its 32 px above the centre. Its bottom stops at
    // INT_MAX instead of passing it.
    EXPECT_EQ(Show(NextArrowBox(far)), Show(MakeRect(INT_MAX - 64, INT_MAX - 32, INT_MAX, INT_MAX)));
    LayerData fitted[] = {Layer(beyond)};
    fitted[0].keepAspect = 1;
    Fit fit;
    // The fitted target collapses onto the same saturated point as the layer.
    ASSERT_TRUE(FitPicture(kCanvas, fitted, 1, 0, 640, 360, &fit));
    EXPECT_EQ(Show(fit.target), Show(far));

    // The transcoder's regions of such layers.
    EXPECT_EQ(TranscodingRegion(beyond, true, ASPECT_FREE, 640, 480, 1280, 720), (Region{INT_MAX, INT_MAX, 480, 360}));
    // A height of -1e300 times 720 saturates to INT_MIN. Centring the 160-row picture gives
    // (INT_MIN - 160)/2 = -1073741904, with no overflow.
    EXPECT_EQ(TranscodingRegion({0, 0, 0.5, -1e300}, true, ASPECT_FREE, 1600, 400, 1280, 720),
              (Region{0, -1073741904, 640, 160}));
}

} // namespace
