#pragma once
// The geometry of the preview canvas, without a window: a layer's fractional rectangle turned
// into pixels with snapping to the canvas edges and to neighbouring layers, the fit rule of
// keep-aspect layers, hit-testing, mouse drags and resizes, key nudges and wheel scaling.
//
// Everything here is a pure function of its arguments (plain values and the layer table it is
// given); the canvas window (CShareWnd) and the live render translate their events and call it.
// Pixel rectangles are RECTs with exclusive right and bottom edges as the drawing layer keeps
// them; every double-to-int conversion truncates toward zero through TruncToInt, and pixel
// arithmetic on edges far outside the canvas (a template's x="1e300") saturates at the int
// range. No result holds a NaN or an infinity.
#include <QRect>

#include "platform/ui/geometry.h"
#include "scene/layer_data.h"

namespace canvas {

// Edges closer than this (in pixels, inclusive) snap together.
constexpr int kSnapDistance = 8;
// Half the side of the box around a corner of the selected layer that grabs the corner.
constexpr int kCornerReach = 5;
// Side of the selection handles and of the resize-cursor boxes inside the corners.
constexpr int kHandleSize = 5;
// Side of the slideshow arrows.
constexpr int kArrowSize = 64;

// Mouse drag zones of the selected layer.
enum DragZone : int {
    ZONE_NONE = 0,
    ZONE_MOVE = 1,
    ZONE_TOP_LEFT = 2,
    ZONE_TOP_RIGHT = 3,
    ZONE_BOTTOM_LEFT = 4,
    ZONE_BOTTOM_RIGHT = 5,
};

// Steps 1 and 2 of the conversion: the fractions scaled into the canvas, then the rectangle
// moved (never resized) flush with a canvas edge that lies within kSnapDistance.
RECT SnapToCanvas(const RECT& canvas, const NormalizedRect& r);

// The full conversion: SnapToCanvas, then, unless excludeIndex is -1, moved onto the right or
// bottom edge of the first other visible layer of the table (index order) whose edge lies within
// kSnapDistance of this one's left or top edge over an overlapping range. A keep-aspect
// neighbour counts with its display rectangle.
RECT PixelRect(const RECT& canvas, const NormalizedRect& r, const LayerData* layers, int count, int excludeIndex);

// The part of a sw x sh picture that a keep-aspect layer shows: the whole picture, or for
// AspectMode 4:3 and 16:9 the centred crop to that ratio when the picture's ratio is more than
// 0.0005 away from it.
QRect CropSource(int sw, int sh, int aspectMode);

// The fit rule of a keep-aspect layer for a sw x sh picture.
struct Fit {
    QRect source;           // the crop of the picture that is drawn
    NormalizedRect display; // the layer's new display rectangle
    RECT target;            // where the crop is drawn, in canvas pixels
};
// False (nothing to draw, display rectangle to be left alone) for a picture or crop of width or
// height 0, an empty canvas, or a layer size that gives no finite scale.
bool FitPicture(const RECT& canvas, const LayerData* layers, int count, int index, int sw, int sh, Fit* fit);

// Closed-interval containment (edges included), as hit-testing counts it.
bool ContainsInclusive(const RECT& r, POINT p);

struct HitResult {
    int selected;   // the selected index afterwards, -1 for none
    int zone;       // DragZone
    double offsetX; // where in the hit layer the point lies, as fractions of the canvas
    double offsetY;
};

// Which layer a click at p selects and which part of it the click grabbed. layers[0] is the top
// layer; hidden layers and window layers whose window is gone are passed over. When no layer
// lies under p the previous selection (and the previous offset) stays for the zone test, so a
// click just outside a corner of the selected layer still grabs the corner.
HitResult HitTest(SIZE client, const LayerData* layers, int count, int selected, double offsetX, double offsetY,
                  POINT p);

// A size raised to at least 0.001 in magnitude, keeping its sign (0 becomes 0.001).
double ClampSize(double size);

// Moves or resizes rect for the mouse at p: zone 1 moves by the drag offset (stopping at the left
// and top edges only); corners keep the layer's shape following the vertical position, or with
// shift resize freely around the fixed opposite corner.
void ApplyDrag(NormalizedRect& rect, int zone, POINT p, SIZE client, bool shift, double offsetX, double offsetY);

enum class ArrowKey { Left, Up, Right, Down };
// Nudges the position by 0.005 of the canvas, clamped to [0, 1].
void ApplyKey(NormalizedRect& rect, ArrowKey key);

// Scales width and height by 1.015 for a positive wheel delta and by 0.985 otherwise.
void ApplyWheel(NormalizedRect& rect, int delta);

// The two arrow boxes of a slideshow layer drawn at pixels a.
RECT PreviousArrowBox(const RECT& a);
RECT NextArrowBox(const RECT& a);

// The resize cursor over the selected layer's handles.
enum class CornerCursor { None, NorthWestSouthEast, NorthEastSouthWest };
CornerCursor CursorAt(const RECT& selection, POINT p);

// The four selection handles inside the corners (top-left, top-right, bottom-right,
// bottom-left).
void HandleBoxes(const RECT& selection, RECT out[4]);

// A user's region of the transcoded picture, as the layout takes it (no edge is computed, so a
// region far outside the picture holds no overflow).
struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Region& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The region, in pixels of an output picture of outW x outH, where the transcoder places a user
// whose picture is ew x eh, for a layer at rect: fitted into the layer's box keeping the
// picture's ratio when the layer keeps its aspect freely, or its mode is 16:9 (4:3) and the
// picture lies within 0.05 of that ratio; the whole box otherwise.
Region TranscodingRegion(const NormalizedRect& rect, bool keepAspect, int aspectMode, int ew, int eh, int outW,
                         int outH);

} // namespace canvas
