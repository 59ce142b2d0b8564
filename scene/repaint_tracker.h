#pragma once
// Which part of the preview's kept back buffer a paint has to draw again.
//
// Each paint pass describes the scene before it draws: its look (everything the picture depends
// on but the buffer's size and the users' frames: the selection, every layer record and what its
// kind's look adds, scene/layer_kinds.h) and each layer's frame serial. While the buffer's size
// and the look are those of the last pass, the buffer still holds that pass's picture, and the
// only change is new frames; so only where the layers with a new frame were drawn needs drawing
// again. The pass then draws all layers there, bottom up as always, clipped to one rectangle at
// a time, and leaves the rest of the buffer alone: the pixels come out as a full pass would draw
// them.
//
// A full pass is planned for the first paint, for a new buffer size, for any other change of the
// look and when a layer that would be drawn again scales its picture while drawing (such a
// drawing is placed by its clip, so a clipped one might differ). Rectangles clip pixel by pixel
// exactly as the full canvas does; overlapping areas are merged into one rectangle.
//
// UI thread only, like the canvas that owns it.
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "scene/layer_kinds.h"

class RepaintTracker {
public:
    struct Plan {
        bool full = true;
        // For a partial pass: the rectangles to draw again, each drawn on its own (none: the
        // buffer is up to date).
        std::vector<QRect> areas;
    };

    // Plans the pass over a buffer of that size. frames holds the frame serial of each layer of
    // the table, in table order.
    Plan Begin(QSize buffer, LookWords look, std::vector<std::uint64_t> frames);
    // What the pass drew of the layer at that index: recorded for every layer of a full pass and
    // for the layers a partial pass draws again.
    void Record(int index, const LayerPaintRecord& record);
    // Whether a partial pass draws the layer at that index within area.
    bool Touches(int index, const QRect& area) const;

private:
    // The rectangles where the layers with a new frame were drawn, merged until none overlap.
    std::vector<QRect> ChangedAreas(const std::vector<std::uint64_t>& frames) const;
    bool ScaledWhileDrawnWithin(const std::vector<QRect>& areas) const;

    bool valid_ = false;
    QSize size_;
    LookWords look_;
    std::vector<std::uint64_t> frames_;
    std::vector<LayerPaintRecord> records_;
};
