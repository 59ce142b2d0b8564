#pragma once
// The layer-kind table: one row per LayerType that says how a layer of that kind behaves, so that
// code which behaves per kind asks the table instead of switching on the type again.
//
// A row gives: the counted source object the kind holds, how removal releases it, whether its
// removal is reported to the canvas's parent, what a replacement of that kind hands to the layer
// it replaces into, its native pixel size, what a template file keeps of it, and how the canvas
// and the live render draw it. A column that does not apply to a kind is null (or false).
//
// The table is constant and built at compile time; GetLayerKind never fails: a type outside the
// table (a template file can carry any number) gets a row in which every column is empty, so such
// a layer holds, releases, sizes and draws nothing.
//
// Everything here runs on the UI thread, like the scene model it serves.
#include <QRect>
#include <cstdint>
#include <vector>

#include "platform/os/types.h"
#include "platform/ui/geometry.h"
#include "scene/layer_data.h"

class QImage;
class QPainter;
class CVideoFrameObserver;
class ScaledPictureCache;

// What a paint pass learns of the layer being drawn, when it asks.
struct LayerPaintRecord {
    // Covers every pixel the layer's painter drew into (clipping aside).
    QRect bounds;
    // A picture was scaled while it was drawn, not taken from the scaled copies: such a drawing
    // may place its pixels differently when it is clipped differently.
    bool scaledWhileDrawn = false;
};

// What the drawing of a layer reads besides its record, as words to compare (LayerKind::look).
using LookWords = std::vector<std::uint64_t>;

// What the drawing of a layer may need besides the layer itself. The paint pass fills it once
// per pass; new needs of the painters are added here as fields.
struct LayerDrawContext {
    // Pictures of channel users, by uid (null: users draw nothing).
    CVideoFrameObserver* observer = nullptr;
    // The director's own uid, whose picture is the observer's local entry.
    std::uint32_t ownUid = 0;
    // The picture drawn into, in pixels, and the table of the layer being drawn (index), which
    // the fit rule snaps against.
    RECT canvas;
    LayerData* layers = nullptr;
    int count = 0;
    int index = -1;
    // Scaled copies kept between passes (null: every picture is scaled as it is drawn).
    ScaledPictureCache* cache = nullptr;
    // The slideshow arrows; null or empty ones are not drawn.
    const QImage* previousArrow = nullptr;
    const QImage* nextArrow = nullptr;
    // Where the painter reports what it drew (null: nowhere).
    LayerPaintRecord* record = nullptr;
};

// What a template file keeps of a layer's source besides its frame, type and name.
enum class TemplateSource {
    None,           // nothing: the layer comes back without a source
    Text,           // the text object's text, family, size and colour
    SlideshowPaths, // the slideshow's picture paths
    Uid,            // the channel user's uid
};

struct LayerKind {
    std::int32_t type;

    // The source object a layer of this kind holds (null when it holds none).
    const void* (*heldSource)(const LayerData& layer);
    // Ends the layer's use of that source, deleting the object on its last use (a text object,
    // which carries no use count, is deleted), and clears the pointer. Null: the kind holds no
    // object (channel users, windows, placeholders).
    void (*release)(LayerData& layer);
    // True when the source is let go even by a replacement that the layer cannot take (the
    // camera and the shared source).
    bool releasedByAnyReplacement;
    // True when removing a layer of this kind is reported to the canvas's parent
    // (WM_SHAREWND_SOURCE_REMOVED).
    bool removalNotifies;
    // The layer takes the source of a replacement record of this kind: the type, the source and
    // the fields that go with it; every other source pointer of the layer is cleared and its
    // frame, name, visibility and slot tag stay. Null: a record of this kind replaces nothing.
    void (*takeOver)(LayerData& layer, const LayerData& replacement);
    // The source's own size in pixels; false (size untouched) when it has none or the layer
    // holds no source. observer gives channel users their picture size and may be null.
    bool (*nativeSize)(const LayerData& layer, CVideoFrameObserver* observer, SIZE* size);
    TemplateSource templateSource;

    // Draws the layer's source into target (canvas pixels) with painter; the painter writes the
    // layer's display rectangle when it fits a keep-aspect picture. Null: the kind draws nothing
    // of its own (the paint pass still draws placeholders' frames and the selection).
    void (*draw)(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
    // Appends to words what draw reads besides the layer record (the text and its font, the
    // picture shown and its size), so that equal records with equal words draw equal pixels,
    // except for a picture that changes on its own: the serial of a user's frame is returned
    // instead (0 for the other kinds). Null for kinds that draw nothing.
    std::uint64_t (*look)(const LayerData& layer, const LayerDrawContext& context, LookWords& words);
};

// The row of a type; the empty row for a type outside the table.
const LayerKind& GetLayerKind(std::int32_t type);

// Releases the source object a layer holds, by its kind, deleting it on its last use and
// clearing the pointer.
void ReleaseLayerSource(LayerData& layer);

// Gives the layer the source of another record (the canvas's "replace source"): the old source
// is released unless the layer goes on holding the same object; a record of a kind that cannot
// replace changes nothing but lets go of a camera or shared source.
void ReplaceSource(LayerData& layer, const LayerData& replacement);

// The native pixel size of the layer's source; false when it has none.
bool GetNativeSize(const LayerData& layer, CVideoFrameObserver* observer, SIZE* size);
