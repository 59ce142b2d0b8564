/*
 * Geometry with no window and no state. The preset table is applied to tagged layers.
 * ComputeMainLayout places every control for a client size, with the canvas height following its
 * width at 16:9. For the frame, a point goes through HitTestFrame, SizingEdgeForHit and DragFrame,
 * and AdjustSizingRect then corrects the result so the canvas keeps its ratio.
 */
#include "shell/main_window_geometry.h"

// Aspect modes of A and B: preset 0 gives 4:3 and 16:9, preset 1 both 4:3, preset 2 both 16:9,
// preset 3 16:9 and 4:3.
const LayoutPreset kLayoutPresetTable[4] = {
    {{0.035156, 0.163888, 0.25, 0.333333}, {0.30859375, 0.1638888, 0.65625, 0.65695}, ASPECT_4_3, ASPECT_16_9},
    {{0.04921875, 0.16666666, 0.296875, 0.3958333},
     {0.37265625, 0.16666666, 0.578125, 0.7638888},
     ASPECT_4_3,
     ASPECT_4_3},
    {{0.03515625, 0.16666666, 0.25, 0.25}, {0.30859375, 0.16666666, 0.65625, 0.65695}, ASPECT_16_9, ASPECT_16_9},
    {{0.05078, 0.16666666, 0.296875, 0.2972222},
     {0.37265625, 0.16666666, 0.578125, 0.7708333},
     ASPECT_16_9,
     ASPECT_4_3},
};

void ApplyLayoutPresetTo(const LayoutPreset& preset, LayerData* layers, int count)
{
    // Layers with any other tag keep their rectangle and mode, every layer that shares a tag gets
    // the same slot, and a count of 0 changes nothing.
    for (int i = 0; i < count; ++i) {
        LayerData& layer = layers[i];
        if (layer.slotTag == kSlotTagA) {
            layer.rect = preset.a;
            layer.aspectMode = preset.modeA;
        } else if (layer.slotTag == kSlotTagB) {
            layer.rect = preset.b;
            layer.aspectMode = preset.modeB;
        }
    }
}

int CanvasHeightForWidth(int width)
{
    // The product is taken in 64 bits so width * 9 cannot overflow. Adding 15 rounds up, and a
    // negative product truncates toward zero, which also rounds up. Example: 801 gives 7209, and
    // (7209 + 15) / 16 = 451.
    const long long product = static_cast<long long>(width) * 9;
    return static_cast<int>(product >= 0 ? (product + 15) / 16 : product / 16);
}

namespace {

LayoutSlot Place(int x, int y, int cx, int cy, SlotVisibility visibility = SlotVisibility::Unchanged)
{
    LayoutSlot slot;
    slot.placed = true;
    slot.rect = MakeRect(x, y, x + cx, y + cy);
    slot.visibility = visibility;
    return slot;
}

} // namespace

MainLayout ComputeMainLayout(int w, int h, const MainLayoutState& state)
{
    MainLayout layout;
    layout.minButton = Place(w - 70, 15, 30, 30, SlotVisibility::Shown);
    // The close button is moved but keeps its visibility. The push-flow button stays unplaced, and
    // so untouched, unless the sign-in was by live code.
    layout.closeButton = Place(w - 35, 15, 30, 30);
    if (state.liveCodeSignIn)
        layout.pushFlowButton = Place(w - 180, 15, 94, 30, SlotVisibility::Shown);
    layout.addSceneButton = Place(170, 78, 18, 18);
    layout.sceneTree = Place(0, kCanvasTop, 200, h - kCanvasTop);
    // The canvas gets everything but the 480 pixels around it, so a client 1281 wide gives a
    // canvas of 801 by 451.
    const int canvasWidth = w - kWidthAroundCanvas;
    layout.canvas = Place(kCanvasLeft, kCanvasTop, canvasWidth, CanvasHeightForWidth(canvasWidth));
    layout.link = Place(w - 388, 80, 100, 20, SlotVisibility::Hidden);
    layout.templateButton = Place(w - 388, 60, 110, 54, SlotVisibility::Hidden);
    // The stop button shows only when the join state is nonzero, no preview is being pushed and
    // publishing is active.
    const bool showStop = state.joinState != 0 && !state.previewPush && state.publishActive;
    layout.stopButton = Place(w - 258, 279, 110, 40, showStop ? SlotVisibility::Shown : SlotVisibility::Hidden);
    layout.saveAsWindow = Place(w - 388, 62, 100, 50, SlotVisibility::Shown);
    layout.controllerPanel = Place(kCanvasLeft, h - 160, canvasWidth, 140);
    layout.liveWindow = Place(w - 265, 114, 255, 140, SlotVisibility::Shown);
    return layout;
}

namespace {

bool DragsLeft(UINT edge) { return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT; }

bool DragsRight(UINT edge) { return edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT; }

// The window height that keeps a 16:9 canvas for a window width.
int HeightForWindowWidth(int width) { return CanvasHeightForWidth(width - kWidthAroundCanvas) + kHeightAroundCanvas; }

// The window width that keeps a 16:9 canvas for a window height (integer part).
int WidthForWindowHeight(int height)
{
    // 12 + 200 + 268 is the same 480 as kWidthAroundCanvas, and the fraction is dropped. A height
    // of 900 gives 626 * 16 / 9 = 1112.9, plus 480, so 1592.
    return TruncToInt((height - kHeightAroundCanvas) * 16.0 / 9.0 + 12 + 200 + 268);
}

} // namespace

void AdjustSizingRect(UINT edge, RECT* rect)
{
    // Corner drags also take this branch, so for them the width governs and the bottom is
    // recomputed from the top, whatever dy did.
    if (DragsLeft(edge) || DragsRight(edge)) {
        // A width at or under the minimum becomes exactly 1281 by moving the dragged side, and
        // 1281 then gives a height of 451 + 274 = 725.
        if (RectWidth(*rect) <= kMinWindowWidth) {
            if (DragsLeft(edge))
                rect->left = rect->right - kMinWindowWidth;
            else
                rect->right = rect->left + kMinWindowWidth;
        }
        rect->bottom = rect->top + HeightForWindowWidth(RectWidth(*rect));
    } else if (edge == WMSZ_BOTTOM || edge == WMSZ_TOP) {
        // An integer height of 724 or less becomes 724, the truncated minimum.
        if (RectHeight(*rect) <= kMinDraggedHeight) {
            if (edge == WMSZ_BOTTOM)
                rect->bottom = rect->top + TruncToInt(kMinDraggedHeight);
            else
                rect->top = rect->bottom - TruncToInt(kMinDraggedHeight);
        }
        rect->right = rect->left + WidthForWindowHeight(RectHeight(*rect));
    }
}

LRESULT HitTestFrame(const RECT& window, POINT p)
{
    if (!PtInRect(window, p))
        return HTNOWHERE;
    const int left = p.x - window.left;
    const int right = window.right - 1 - p.x;
    const int top = p.y - window.top;
    const int bottom = window.bottom - 1 - p.y;
    // Edges are tested before corners. A point within 3 pixels of two edges reports one edge, left
    // or right first, so corners are returned only for points 4 to 10 pixels from both edges.
    if (left <= 3)
        return HTLEFT;
    if (right <= 3)
        return HTRIGHT;
    if (top <= 3)
        return HTTOP;
    if (bottom <= 3)
        return HTBOTTOM;
    if (top <= 10 && left <= 10)
        return HTTOPLEFT;
    if (top <= 10 && right <= 10)
        return HTTOPRIGHT;
    if (bottom <= 10 && left <= 10)
        return HTBOTTOMLEFT;
    if (bottom <= 10 && right <= 10)
        return HTBOTTOMRIGHT;
    return HTCLIENT;
}

UINT SizingEdgeForHit(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
        return WMSZ_LEFT;
    case HTRIGHT:
        return WMSZ_RIGHT;
    case HTTOP:
        return WMSZ_TOP;
    case HTTOPLEFT:
        return WMSZ_TOPLEFT;
    case HTTOPRIGHT:
        return WMSZ_TOPRIGHT;
    case HTBOTTOM:
        return WMSZ_BOTTOM;
    case HTBOTTOMLEFT:
        return WMSZ_BOTTOMLEFT;
    case HTBOTTOMRIGHT:
        return WMSZ_BOTTOMRIGHT;
    default:
        return 0;
    }
}

RECT DragFrame(LRESULT hit, const RECT& start, int dx, int dy)
{
    RECT r = start;
    if (hit == HTCAPTION) {
        OffsetRect(r, dx, dy);
        return r;
    }
    const UINT edge = SizingEdgeForHit(hit);
    // A hit that drags no edge, such as the client area, returns the rectangle unchanged.
    if (edge == 0)
        return r;
    if (DragsLeft(edge))
        r.left += dx;
    if (DragsRight(edge))
        r.right += dx;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        r.top += dy;
    if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
        r.bottom += dy;
    AdjustSizingRect(edge, &r);
    return r;
}
