// The main window's geometry tables: layout presets, control placement, sizing, hit-testing.
#include <gtest/gtest.h>

#include "shell/main_window_geometry.h"

namespace {

TEST(LayoutPresets, OnlyTheTwoTaggedLayersChange)
{
    // Tag B goes on the first layer and tag A on the second, so the preset has to match layers by
    // their tags and not by their positions: layer 0 must get the preset's b rectangle and layer 1
    // its a rectangle.
    LayerData layers[3];
    layers[0].slotTag = kSlotTagB;
    layers[1].slotTag = kSlotTagA;
    layers[2].slotTag = 0;
    // This untagged layer must keep both its full-canvas rectangle and its aspect mode. The last
    // expectation shows that mode is ASPECT_FREE.
    layers[2].rect = {0, 0, 1, 1};
    ApplyLayoutPresetTo(kLayoutPresetTable[1], layers, 3);
    EXPECT_EQ(layers[0].rect, kLayoutPresetTable[1].b);
    EXPECT_EQ(layers[0].aspectMode, ASPECT_4_3);
    EXPECT_EQ(layers[1].rect, kLayoutPresetTable[1].a);
    EXPECT_EQ(layers[2].rect, (NormalizedRect{0, 0, 1, 1}));
    EXPECT_EQ(layers[2].aspectMode, ASPECT_FREE);
}

TEST(MainLayout, ControlsFollowTheClientSize)
{
    MainLayoutState state;
    state.liveCodeSignIn = true;
    // At 1281 x 725 the canvas starts one pixel right of the 200-wide tree and is 801 wide. 801 x
    // 9 / 16 = 450.56 gives a height of 451, and the controller panel starts where the canvas
    // ends, at 114 + 451 = 565.
    const MainLayout layout = ComputeMainLayout(1281, 725, state);
    EXPECT_EQ(layout.minButton.rect, MakeRect(1211, 15, 1241, 45));
    EXPECT_EQ(layout.closeButton.rect, MakeRect(1246, 15, 1276, 45));
    // Unchanged means the layout places the close button but does not decide whether it shows. The
    // push-flow button, by contrast, is set to Shown.
    EXPECT_EQ(layout.closeButton.visibility, SlotVisibility::Unchanged);
    EXPECT_EQ(layout.pushFlowButton.rect, MakeRect(1101, 15, 1195, 45));
    EXPECT_EQ(layout.pushFlowButton.visibility, SlotVisibility::Shown);
    EXPECT_EQ(layout.addSceneButton.rect, MakeRect(170, 78, 188, 96));
    EXPECT_EQ(layout.sceneTree.rect, MakeRect(0, 114, 200, 725));
    EXPECT_EQ(layout.canvas.rect, MakeRect(201, 114, 201 + 801, 114 + 451)); // 450.56 rounded up
    EXPECT_EQ(layout.link.visibility, SlotVisibility::Hidden);
    EXPECT_EQ(layout.templateButton.visibility, SlotVisibility::Hidden);
    EXPECT_EQ(layout.stopButton.rect, MakeRect(1023, 279, 1133, 319));
    EXPECT_EQ(layout.saveAsWindow.rect, MakeRect(893, 62, 993, 112));
    EXPECT_EQ(layout.controllerPanel.rect, MakeRect(201, 565, 1002, 705));
    EXPECT_EQ(layout.liveWindow.rect, MakeRect(1016, 114, 1271, 254));
    EXPECT_EQ(layout.liveWindow.visibility, SlotVisibility::Shown);
}

TEST(MainLayout, PushFlowButtonOnlyForLiveCodeLogins)
{
    MainLayoutState state;
    state.liveCodeSignIn = false;
    // Without a live-code sign-in the push-flow button is not placed at all, which goes further
    // than leaving it hidden.
    EXPECT_FALSE(ComputeMainLayout(1281, 724, state).pushFlowButton.placed);
}

TEST(MainLayout, StopButtonShowsOnlyWhileJoinedPublishingAndNotPreviewing)
{
    struct Case {
        int joinState;
        bool previewPush;
        bool publishActive;
        SlotVisibility expected;
    };
    // Join states 1 and 2 both show the stop button. Join state 0, a preview push or an inactive
    // publish each hide it.
    const Case cases[] = {
        {2, false, true, SlotVisibility::Shown},   {1, false, true, SlotVisibility::Shown},
        {0, false, true, SlotVisibility::Hidden},  {2, true, true, SlotVisibility::Hidden},
        {2, false, false, SlotVisibility::Hidden},
    };
    for (const Case& c : cases) {
        MainLayoutState state;
        state.joinState = c.joinState;
        state.previewPush = c.previewPush;
        state.publishActive = c.publishActive;
        // The three fields go into the failure message as plain numbers, the bools as 0 or 1.
        EXPECT_EQ(ComputeMainLayout(1281, 724, state).stopButton.visibility, c.expected)
            << c.joinState << c.previewPush << c.publishActive;
    }
}

TEST(Sizing, KeepsTheCanvasAtSixteenByNine)
{
    struct Case {
        UINT edge;
        RECT dragged;
        RECT expected;
    };
    // In these cases the canvas is the window's width less 480, and the window's height is the
    // canvas height plus 274. So 1281 gives 801 x 451 and 725, 1600 gives 1120 x 630 and 904, and
    // 1280 gives 800 x 450 and 724. A side drag is held to at least 1281 wide, a top or bottom
    // drag to at least 724 high.
    const Case cases[] = {
        // Right edge of a 1281-pixel window: canvas 801 x 451, window 725 high.
        {WMSZ_RIGHT, MakeRect(0, 0, 1281, 700), MakeRect(0, 0, 1281, 725)},
        // Narrower than the minimum: the dragged side edge goes back to 1281.
        {WMSZ_RIGHT, MakeRect(10, 20, 1010, 700), MakeRect(10, 20, 1291, 745)},
        {WMSZ_LEFT, MakeRect(300, 20, 1300, 700), MakeRect(19, 20, 1300, 745)},
        {WMSZ_BOTTOMLEFT, MakeRect(300, 0, 1300, 900), MakeRect(19, 0, 1300, 725)},
        // Wider: height follows, rounded up.
        {WMSZ_TOPRIGHT, MakeRect(0, 0, 1600, 10), MakeRect(0, 0, 1600, 904)},
        // Bottom edge up to 700: height back to 724 and width 1280, one less than the sides keep.
        {WMSZ_BOTTOM, MakeRect(0, 0, 1281, 700), MakeRect(0, 0, 1280, 724)},
        {WMSZ_BOTTOM, MakeRect(0, 0, 1281, 904), MakeRect(0, 0, 1600, 904)},
        // Top edge: the top moves instead of the bottom, the right edge follows.
        {WMSZ_TOP, MakeRect(5, 100, 1281, 800), MakeRect(5, 76, 1285, 800)},
    };
    for (const Case& c : cases) {
        RECT r = c.dragged;
        // AdjustSizingRect rewrites the rectangle in place. It moves only the dragged side and the
        // side that follows it; for a right or bottom drag the left and top stay put.
        AdjustSizingRect(c.edge, &r);
        EXPECT_EQ(r, c.expected) << "edge " << c.edge << " -> " << r.left << "," << r.top << "," << r.right << ","
                                 << r.bottom;
    }
}

TEST(HitTest, EdgesWinOverCornersAndCornersSpanTenPixels)
{
    const RECT window = MakeRect(100, 200, 1381, 924);
    struct Case {
        POINT point;
        LRESULT expected;
    };
    // The window covers x 100 to 1380 and y 200 to 923. A point in the outer edge band, such as
    // (100, 200) or (103, 205), counts as an edge even inside a corner. (104, 204) to (110, 210)
    // is the top-left corner, and one pixel further, (111, 210), is client area. (99, 500) lies
    // outside the window.
    const Case cases[] = {
        {{100, 200}, HTLEFT},      {{103, 205}, HTLEFT},       {{1380, 500}, HTRIGHT},       {{500, 203}, HTTOP},
        {{500, 923}, HTBOTTOM},    {{104, 204}, HTTOPLEFT},    {{110, 210}, HTTOPLEFT},      {{111, 210}, HTCLIENT},
        {{1372, 206}, HTTOPRIGHT}, {{106, 915}, HTBOTTOMLEFT}, {{1373, 918}, HTBOTTOMRIGHT}, {{700, 500}, HTCLIENT},
        {{99, 500}, HTNOWHERE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestFrame(window, c.point), c.expected) << c.point.x << "," << c.point.y;
}

TEST(HitTest, DraggingAFrameEdgeResizesThroughTheSizingRules)
{
    const RECT start = MakeRect(0, 0, 1281, 725);
    // A caption drag moves the whole 1281 x 725 rectangle by the offset. Edge drags go through the
    // sizing rules: 100 pixels narrower snaps back to 1281 x 725, and 319 wider gives 1600 x 904.
    // A client drag changes nothing.
    EXPECT_EQ(DragFrame(HTCAPTION, start, 30, 40), MakeRect(30, 40, 1311, 765));
    EXPECT_EQ(DragFrame(HTRIGHT, start, -100, 0), MakeRect(0, 0, 1281, 725));
    EXPECT_EQ(DragFrame(HTRIGHT, start, 319, 0), MakeRect(0, 0, 1600, 904));
    EXPECT_EQ(DragFrame(HTCLIENT, start, 10, 10), start);
}

} // namespace
