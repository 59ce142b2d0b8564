/*
 * Turns fractional layer rectangles into canvas pixels and turns mouse, key and wheel input into
 * edits of those fractions. Pixel placement starts with SnapToCanvas, and PixelRect adds snapping
 * to neighbouring layers. FitPicture and HitTest both go through PixelRect, so drawing and
 * clicking see the same rectangles. The drag, key and wheel functions edit a NormalizedRect in
 * place, and a drag is committed only when every field stays finite. Edge arithmetic widens to
 * long long and saturates back to LONG, so edges far off the canvas do not wrap.
 */
#include "scene/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace canvas {

namespace {

constexpr double kNudge = 0.005;
// Smallest magnitude ClampSize leaves a width or height, so a corner drag never leaves a height of
// 0 for the next KeepShapeDrag to scale from.
constexpr double kMinSize = 0.001;
constexpr double kRatioTolerance = 0.0005;

// Saturating int arithmetic for edges far outside the canvas.
LONG Clamp(long long value) { return static_cast<LONG>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// Sums in long long, then saturates, so an edge near INT_MAX plus a handle size gives INT_MAX
// instead of wrapping.
LONG Plus(LONG a, long long b) { return Clamp(a + b); }

// The difference is taken in long long, so INT_MIN against INT_MAX still gives the true gap.
long long Distance(LONG a, LONG b) { return std::llabs(static_cast<long long>(a) - b); }

// Each edge saturates on its own, so a rectangle pushed past the int range can come out narrower
// than it went in.
void Shift(RECT& r, long long dx, long long dy)
{
    r.left = Clamp(r.left + dx);
    r.right = Clamp(r.right + dx);
    r.top = Clamp(r.top + dy);
    r.bottom = Clamp(r.bottom + dy);
}

// The closed ranges [a0, a1] and [b0, b1] (either may run backwards) share a point.
bool Overlap(LONG a0, LONG a1, LONG b0, LONG b1)
{
    // Both ranges are ordered with min and max first, so [10, 0] and [5, 20] overlap, and touching
    // ends such as [0, 5] and [5, 9] count as overlapping.
    return std::max(std::min(a0, a1), std::min(b0, b1)) <= std::min(std::max(a0, a1), std::max(b0, b1));
}

bool InBox(LONG x, LONG y, LONG left, LONG top, LONG right, LONG bottom)
{
    // All four sides are closed: a point on the right or bottom edge is inside.
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Moves r onto o's right or bottom edge; true when it moved.
bool SnapToNeighbour(RECT& r, const RECT& o)
{
    // Only r's left and top edges are tested, against o's right and bottom edges. The two tests
    // are independent, so r can snap on both axes in one call. The vertical test reads r's left
    // and right after the horizontal shift; e.g. r.left 105 against o.right 100 is 5 apart and
    // moves r left by 5.
    bool moved = false;
    if (Distance(r.left, o.right) <= kSnapDistance && Overlap(r.top, r.bottom, o.top, o.bottom)) {
        Shift(r, static_cast<long long>(o.right) - r.left, 0);
        moved = true;
    }
    if (Distance(r.top, o.bottom) <= kSnapDistance && Overlap(r.left, r.right, o.left, o.right)) {
        Shift(r, 0, static_cast<long long>(o.bottom) - r.top);
        moved = true;
    }
    return moved;
}

// One axis of the crop: keep the ratio's long side, cut the other and centre it.
QRect CropToRatio(int sw, int sh, double ratio, double inverse)
{
    // The caller guarantees sh > 0. At or below the target ratio the picture is too tall, so the
    // width stays and the height is cut; e.g. 640x480 for 16:9 gives ch 360 at y 60.
    const double a = static_cast<double>(sw) / sh;
    if (std::fabs(a - ratio) <= kRatioTolerance)
        return QRect(0, 0, sw, sh);
    if (a <= ratio) {
        const int ch = TruncToInt(sw * inverse);
        return QRect(0, (sh - ch) / 2, sw, ch);
    }
    // The picture is too wide, so the height stays and the width is cut; e.g. 1920x1080 for 4:3
    // gives cw 1440 at x 240.
    const int cw = TruncToInt(sh * ratio);
    return QRect((sw - cw) / 2, 0, cw, sh);
}

// The drag and fit code commit a rectangle only when this holds for all four fields.
bool IsFinite(const NormalizedRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

} // namespace

// Each edge is truncated, and right and bottom are measured from the already truncated left and
// top; e.g. a canvas 0..1000 with x 0.1234 and width 0.5 gives left 123 and right 623.
RECT SnapToCanvas(const RECT& c, const NormalizedRect& r)
{
    const double w = RectWidth(c);
    const double h = RectHeight(c);
    RECT out;
    out.left = TruncToInt(c.left + w * r.x);
    out.top = TruncToInt(c.top + h * r.y);
    out.right = TruncToInt(out.left + w * r.width);
    out.bottom = TruncToInt(out.top + h * r.height);

    // The left edge wins: the right edge is tried only when the left did not snap, and top wins
    // over bottom the same way. Only shifts are applied, so a layer wider than the canvas keeps
    // its width.
    if (Distance(out.left, c.left) <= kSnapDistance)
        Shift(out, static_cast<long long>(c.left) - out.left, 0);
    else if (Distance(c.right, out.right) <= kSnapDistance)
        Shift(out, static_cast<long long>(c.right) - out.right, 0);
    if (Distance(out.top, c.top) <= kSnapDistance)
        Shift(out, 0, static_cast<long long>(c.top) - out.top);
    else if (Distance(c.bottom, out.bottom) <= kSnapDistance)
        Shift(out, 0, static_cast<long long>(c.bottom) - out.bottom);
    return out;
}

// A null table or excludeIndex -1 gives the canvas-snapped rectangle only.
RECT PixelRect(const RECT& c, const NormalizedRect& r, const LayerData* layers, int count, int excludeIndex)
{
    RECT out = SnapToCanvas(c, r);
    if (excludeIndex == -1 || !layers)
        return out;
    // The loop stops at the first neighbour that moved the rectangle, so later layers in index
    // order are never tried. Neighbours are snapped to the canvas only, not to each other.
    for (int i = 0; i < count; ++i) {
        const LayerData& other = layers[i];
        if (i == excludeIndex || !other.visible)
            continue;
        // A keep-aspect neighbour counts with its fitted display rectangle, so the snap follows
        // the picture as drawn rather than the frame.
        const RECT o = SnapToCanvas(c, other.keepAspect ? other.displayRect : other.rect);
        if (SnapToNeighbour(out, o))
            break;
    }
    return out;
}

// Non-positive sizes return at once, with negatives raised to 0, so no ratio is ever divided by
// zero.
QRect CropSource(int sw, int sh, int aspectMode)
{
    if (sw <= 0 || sh <= 0)
        return QRect(0, 0, std::max(sw, 0), std::max(sh, 0));
    switch (aspectMode) {
    case ASPECT_4_3:
        return CropToRatio(sw, sh, 4.0 / 3.0, 3.0 / 4.0);
    case ASPECT_16_9:
        return CropToRatio(sw, sh, 16.0 / 9.0, 9.0 / 16.0);
    // ASPECT_FREE and any unknown mode keep the whole picture.
    default:
        return QRect(0, 0, sw, sh);
    }
}

// index must be a valid entry of layers, since it is read without a bounds check. fit is written
// only when true is returned.
bool FitPicture(const RECT& c, const LayerData* layers, int count, int index, int sw, int sh, Fit* fit)
{
    const LayerData& layer = layers[index];
    const QRect crop = CropSource(sw, sh, layer.aspectMode);
    const double w = RectWidth(c);
    const double h = RectHeight(c);
    if (crop.width() <= 0 || crop.height() <= 0 || w <= 0 || h <= 0)
        return false;

    const NormalizedRect& r = layer.rect;
    const double scaleX = w * r.width / crop.width();
    const double scaleY = h * r.height / crop.height();
    // The smaller scale makes the crop fit inside the frame; e.g. a 1000x1000 canvas, a frame of
    // 0.5 x 0.5 and a 1600x900 crop give scaleX 0.3125 and scaleY about 0.556. The scale is
    // 0.3125, so the display is 0.5 x 0.28125.
    const double scale = std::min(scaleX, scaleY);
    const bool widthLimited = scaleX < scaleY;
    const NormalizedRect display{r.x, r.y, crop.width() * scale / w, crop.height() * scale / h};
    if (!IsFinite(display))
        return false;

    fit->source = crop;
    fit->display = display;
    // The display keeps the frame's x and y. Only the pixel target is snapped, with this layer
    // left out of its own neighbour search, and then centred along the axis with spare room; in
    // the example the target moves down by trunc(1000 * 0.21875 / 2) = 109.
    fit->target = PixelRect(c, display, layers, count, index);
    if (widthLimited)
        Shift(fit->target, 0, TruncToInt(h * (r.height - display.height) / 2.0));
    else
        Shift(fit->target, TruncToInt(w * (r.width - display.width) / 2.0), 0);
    return true;
}

bool ContainsInclusive(const RECT& r, POINT p) { return InBox(p.x, p.y, r.left, r.top, r.right, r.bottom); }

// Layers are scanned in index order, so the top-most visible layer under p wins. The offset is
// measured from that layer's snapped left and top, as fractions of the client size.
HitResult HitTest(SIZE client, const LayerData* layers, int count, int selected, double offsetX, double offsetY,
                  POINT p)
{
    HitResult hit{selected, ZONE_NONE, offsetX, offsetY};
    if (count <= 0) {
        hit.selected = -1;
        return hit;
    }
    const RECT c = MakeRect(0, 0, client.cx, client.cy);
    for (int i = 0; i < count; ++i) {
        const LayerData& layer = layers[i];
        if (!layer.visible || (layer.type == LAYER_WINDOW && !IsWindow(layer.window)))
            continue;
        const RECT r = PixelRect(c, layer.rect, layers, count, i);
        if (ContainsInclusive(r, p)) {
            hit.selected = i;
            hit.offsetX = client.cx > 0 ? (static_cast<double>(p.x) - r.left) / client.cx : 0.0;
            hit.offsetY = client.cy > 0 ? (static_cast<double>(p.y) - r.top) / client.cy : 0.0;
            break;
        }
    }
    // When nothing was hit, the incoming selection is kept; a selection of -1 or outside the table
    // ends with no selection and ZONE_NONE.
    if (hit.selected < 0 || hit.selected >= count) {
        hit.selected = -1;
        return hit;
    }

    // The rectangle is recomputed with the same PixelRect call, so a point that hit a layer always
    // falls inside s. Corners are tested before the body. A reach of 5 gives an 11-pixel square
    // around each corner.
    const RECT s = PixelRect(c, layers[hit.selected].rect, layers, count, hit.selected);
    const POINT corners[4] = {{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
    const int zones[4] = {ZONE_TOP_LEFT, ZONE_TOP_RIGHT, ZONE_BOTTOM_LEFT, ZONE_BOTTOM_RIGHT};
    for (int k = 0; k < 4; ++k) {
        const POINT q = corners[k];
        if (Distance(p.x, q.x) <= kCornerReach && Distance(p.y, q.y) <= kCornerReach) {
            hit.zone = zones[k];
            return hit;
        }
    }
    if (ContainsInclusive(s, p)) {
        hit.zone = ZONE_MOVE;
        return hit;
    }
    // Reached only when nothing was hit and p is near no corner of the kept selection.
    hit.selected = -1;
    return hit;
}

// E.g. -0.0004 becomes -0.001 and 0.0 becomes 0.001, while infinities pass through unchanged.
double ClampSize(double size)
{
    if (std::isnan(size))
        return kMinSize;
    if (std::fabs(size) < kMinSize)
        return size < 0 ? -kMinSize : kMinSize;
    return size;
}

namespace {

// Corner drags without Shift: the height follows the mouse, the width keeps the shape.
void KeepShapeDrag(NormalizedRect& r, int zone, double fy)
{
    // Right and bottom are read before any change, so a top drag keeps the bottom fixed and a
    // left-corner drag keeps the right fixed; e.g. a 0.4 x 0.2 layer dragged to height 0.3 gets
    // width 0.6.
    const double right = r.x + r.width;
    const double bottom = r.y + r.height;
    const double h0 = r.height;
    const bool top = zone == ZONE_TOP_LEFT || zone == ZONE_TOP_RIGHT;
    if (top) {
        r.y = fy;
        r.height = ClampSize(bottom - fy);
    } else {
        r.height = ClampSize(fy - r.y);
    }
    // A layer of height 0 has no shape to keep: its width stays.
    if (h0 != 0.0)
        r.width = r.width * r.height / h0;
    if (zone == ZONE_TOP_LEFT || zone == ZONE_BOTTOM_LEFT)
        r.x = right - r.width;
}

// b - a without overflow, for pixel edges that saturated far outside the canvas.
double Span(LONG a, LONG b) { return static_cast<double>(b) - a; }

// Corner drags with Shift: the opposite corner stays, width and height follow the mouse.
void FreeDrag(NormalizedRect& r, int zone, POINT p, double w, double h)
{
    // The fixed edges are truncated to pixels, and the new sizes are measured from them; e.g. x
    // 0.1234 in a 1000-wide canvas counts as 123. A corner moves only while the mouse stays
    // strictly beyond both opposite edges, so the layer never flips. Edges moving toward the
    // origin also need the mouse coordinate above 0.
    const int left = TruncToInt(w * r.x);
    const int top = TruncToInt(h * r.y);
    const int right = TruncToInt((r.x + r.width) * w);
    const int bottom = TruncToInt((r.y + r.height) * h);
    switch (zone) {
    case ZONE_TOP_LEFT:
        if (p.x < right && p.y < bottom && p.x > 0 && p.y > 0)
            r = {p.x / w, p.y / h, Span(p.x, right) / w, Span(p.y, bottom) / h};
        break;
    case ZONE_TOP_RIGHT:
        if (p.x > left && p.y < bottom && p.y > 0)
            r = {r.x, p.y / h, Span(left, p.x) / w, Span(p.y, bottom) / h};
        break;
    case ZONE_BOTTOM_LEFT:
        if (p.x < right && p.y > top && p.x > 0)
            r = {p.x / w, r.y, Span(p.x, right) / w, Span(top, p.y) / h};
        break;
    case ZONE_BOTTOM_RIGHT:
        if (p.y > top && p.x > left)
            r = {r.x, r.y, Span(left, p.x) / w, Span(top, p.y) / h};
        break;
    default:
        break;
    }
}

} // namespace

// Works on a copy, so a result holding a NaN or an infinity leaves rect as it was. An empty client
// area, or a zone outside 1 to 5, changes nothing.
void ApplyDrag(NormalizedRect& rect, int zone, POINT p, SIZE client, bool shift, double offsetX, double offsetY)
{
    if (client.cx <= 0 || client.cy <= 0)
        return;
    const double w = client.cx;
    const double h = client.cy;
    const double fx = p.x / w;
    const double fy = p.y / h;
    NormalizedRect r = rect;
    // Keeping the grab offset holds the grabbed point under the mouse; e.g. fx 0.30 with offset
    // 0.05 puts x at 0.25.
    if (zone == ZONE_MOVE) {
        r.x = std::max(fx - offsetX, 0.0);
        r.y = std::max(fy - offsetY, 0.0);
    } else if (zone >= ZONE_TOP_LEFT && zone <= ZONE_BOTTOM_RIGHT) {
        if (shift)
            FreeDrag(r, zone, p, w, h);
        else
            KeepShapeDrag(r, zone, fy);
    }
    if (IsFinite(r))
        rect = r;
}

// Each step stops at the bound; e.g. x 0.003 nudged left becomes 0. A NaN coordinate fails the
// comparison and is set to the bound itself.
void ApplyKey(NormalizedRect& rect, ArrowKey key)
{
    switch (key) {
    case ArrowKey::Left:
        rect.x = rect.x - kNudge > 0.0 ? rect.x - kNudge : 0.0;
        break;
    case ArrowKey::Up:
        rect.y = rect.y - kNudge > 0.0 ? rect.y - kNudge : 0.0;
        break;
    case ArrowKey::Right:
        rect.x = rect.x + kNudge < 1.0 ? rect.x + kNudge : 1.0;
        break;
    case ArrowKey::Down:
        rect.y = rect.y + kNudge < 1.0 ? rect.y + kNudge : 1.0;
        break;
    }
}

void ApplyWheel(NormalizedRect& rect, int delta)
{
    // A delta of 0 shrinks. The position is kept, so the layer grows and shrinks from its top-left
    // corner.
    const double factor = delta > 0 ? 1.015 : 0.985;
    const double width = rect.width * factor;
    const double height = rect.height * factor;
    // Both sizes are dropped together when either product overflows to infinity.
    if (std::isfinite(width) && std::isfinite(height)) {
        rect.width = width;
        rect.height = height;
    }
}

namespace {

// E.g. top 100 and bottom 300 give 200 - 32 = 168.
LONG ArrowTop(const RECT& a) { return Clamp((static_cast<long long>(a.bottom) - a.top) / 2 + a.top - kArrowSize / 2); }

} // namespace

// A 64-pixel square flush with a's left edge; NextArrowBox mirrors it at the right edge, at the
// same height.
RECT PreviousArrowBox(const RECT& a)
{
    const LONG top = ArrowTop(a);
    return MakeRect(a.left, top, Plus(a.left, kArrowSize), Plus(top, kArrowSize));
}

RECT NextArrowBox(const RECT& a)
{
    const LONG top = ArrowTop(a);
    return MakeRect(Plus(a.right, -kArrowSize), top, a.right, Plus(top, kArrowSize));
}

// Corners are measured inward with saturating sums. out runs clockwise from top-left, so CursorAt
// pairs the diagonals as boxes 0 and 2 and boxes 1 and 3.
void HandleBoxes(const RECT& s, RECT out[4])
{
    const LONG innerLeft = Plus(s.left, kHandleSize);
    const LONG innerTop = Plus(s.top, kHandleSize);
    const LONG innerRight = Plus(s.right, -kHandleSize);
    const LONG innerBottom = Plus(s.bottom, -kHandleSize);
    out[0] = MakeRect(s.left, s.top, innerLeft, innerTop);
    out[1] = MakeRect(innerRight, s.top, s.right, innerTop);
    out[2] = MakeRect(innerRight, innerBottom, s.right, s.bottom);
    out[3] = MakeRect(s.left, innerBottom, innerLeft, s.bottom);
}

CornerCursor CursorAt(const RECT& s, POINT p)
{
    RECT boxes[4];
    HandleBoxes(s, boxes);
    // Top-left and bottom-right share a cursor, and so do top-right and bottom-left.
    if (PtInRect(boxes[0], p) || PtInRect(boxes[2], p))
        return CornerCursor::NorthWestSouthEast;
    if (PtInRect(boxes[1], p) || PtInRect(boxes[3], p))
        return CornerCursor::NorthEastSouthWest;
    return CornerCursor::None;
}

Region TranscodingRegion(const NormalizedRect& rect, bool keepAspect, int aspectMode, int ew, int eh, int outW,
                         int outH)
{
    // The box is built from truncated products; e.g. outW 1280, x 0.25 and width 0.5 give px 320
    // and pw 640.
    const int px = TruncToInt(outW * rect.x);
    const int py = TruncToInt(outH * rect.y);
    const int pw = TruncToInt(outW * rect.width);
    const int ph = TruncToInt(outH * rect.height);
    const Region whole{px, py, pw, ph};
    // Without a known picture size there is nothing to fit.
    if (ew <= 0 || eh <= 0)
        return whole;
    const double a = static_cast<double>(ew) / eh;
    const double box = static_cast<double>(pw) / ph;
    // For the 4:3 and 16:9 modes only the mode and the ratio are read, not keepAspect.
    const bool fits = (keepAspect && aspectMode == ASPECT_FREE) ||
                      (aspectMode == ASPECT_16_9 && std::fabs(a - 16.0 / 9.0) < 0.05) ||
                      (aspectMode == ASPECT_4_3 && std::fabs(a - 4.0 / 3.0) < 0.05);
    if (!fits)
        return whole;
    // A picture wider than the box keeps the box width, with a centred, shorter height; e.g.
    // 640x480 and a 1920x1080 picture give h2 360 at 60 below py.
    if (a > box) {
        const int h2 = TruncToInt(pw / a);
        return {px, Plus(py, (static_cast<long long>(ph) - h2) / 2), pw, h2};
    }
    // Otherwise the height stays, with a centred, narrower width; e.g. 640x480 and a 1000x1000
    // picture give w2 480 at 80 right of px.
    const int w2 = TruncToInt(ph * a);
    return {Plus(px, (static_cast<long long>(pw) - w2) / 2), py, w2, ph};
}

} // namespace canvas
