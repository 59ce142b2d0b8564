#pragma once
// The main window's geometry without a window: the picture-in-picture layout presets, where
// every control goes for a client size, how a dragged frame is corrected so that the canvas
// stays 16:9, and which part of the frameless window a point hits. Pure functions, any thread.
#include "platform/os/types.h"
#include "platform/ui/frame_cursor.h"
#include "platform/ui/geometry.h"
#include "scene/layer_data.h"

// ---- Layout presets: rectangle A for the layer tagged 2121, B for the one tagged 2122, and
// the aspect mode applying the preset gives each.
constexpr std::int32_t kSlotTagA = 2121;
constexpr std::int32_t kSlotTagB = 2122;

struct LayoutPreset {
    NormalizedRect a;
    NormalizedRect b;
    std::int32_t modeA = ASPECT_FREE;
    std::int32_t modeB = ASPECT_FREE;
};

// The four presets as written (preset 0 starts at 0.035156, 0.163888).
extern const LayoutPreset kLayoutPresetTable[4];

// Gives every layer tagged 2121 preset's A and modeA, every one tagged 2122 B and modeB.
void ApplyLayoutPresetTo(const LayoutPreset& preset, LayerData* layers, int count);

// ---- Layout of the controls for a client size.
constexpr int kMinWindowWidth = 1281;
constexpr int kMinWindowHeight = 724;
constexpr double kMinDraggedHeight = 724.5822129718175;
constexpr int kCanvasLeft = 201;
constexpr int kCanvasTop = 114;
constexpr int kWidthAroundCanvas = 480;
constexpr int kHeightAroundCanvas = 274;

// The height of a 16:9 canvas of that width, rounded up.
int CanvasHeightForWidth(int width);

enum class SlotVisibility { Unchanged, Shown, Hidden };

struct LayoutSlot {
    bool placed = false; // false: the control is neither moved nor shown/hidden
    RECT rect;
    SlotVisibility visibility = SlotVisibility::Unchanged;
};

// What the layout depends on besides the size.
struct MainLayoutState {
    bool liveCodeSignIn = false; // the push-flow button is placed only for a live-code sign-in
    int joinState = 0;
    bool previewPush = false;
    bool publishActive = false;
};

struct MainLayout {
    LayoutSlot minButton;
    LayoutSlot closeButton;
    LayoutSlot pushFlowButton;
    LayoutSlot addSceneButton;
    LayoutSlot sceneTree;
    LayoutSlot canvas;
    LayoutSlot link;
    LayoutSlot templateButton;
    LayoutSlot stopButton;
    LayoutSlot saveAsWindow;
    LayoutSlot controllerPanel;
    LayoutSlot liveWindow;
};

MainLayout ComputeMainLayout(int clientWidth, int clientHeight, const MainLayoutState& state);

// ---- Sizing: the edge being dragged, in the Windows numbering.
constexpr UINT WMSZ_LEFT = 1;
constexpr UINT WMSZ_RIGHT = 2;
constexpr UINT WMSZ_TOP = 3;
constexpr UINT WMSZ_TOPLEFT = 4;
constexpr UINT WMSZ_TOPRIGHT = 5;
constexpr UINT WMSZ_BOTTOM = 6;
constexpr UINT WMSZ_BOTTOMLEFT = 7;
constexpr UINT WMSZ_BOTTOMRIGHT = 8;

// Corrects the dragged window rectangle: never narrower than 1281 or lower than 724, and the
// other dimension following so the canvas keeps 16:9.
void AdjustSizingRect(UINT edge, RECT* rect);

// ---- Hit-testing, with the codes of platform/ui/frame_cursor.h.
// The frame part under a screen point of the borderless window: an edge within 3 pixels, a
// corner within 10 pixels of both edges, else the client area (HTNOWHERE outside the window).
LRESULT HitTestFrame(const RECT& window, POINT point);

// The sizing edge (WMSZ_) a frame hit code drags; 0 for anything else.
UINT SizingEdgeForHit(LRESULT hit);

// The new window rectangle when the frame part hit is dragged by (dx, dy) from start: the
// dragged edges move, then the result is corrected as a sizing rectangle. HTCAPTION moves the
// whole window.
RECT DragFrame(LRESULT hit, const RECT& start, int dx, int dy);
