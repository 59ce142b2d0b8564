#pragma once
// How the canvas and the live render draw each kind of layer: the draw column of the layer-kind
// table (scene/layer_kinds.h). Each painter draws the layer's source into its pixel rectangle,
// stretched, or fitted by the keep-aspect rule (writing the layer's display rectangle); users
// are copied, images and slides blended; a slideshow of more than one picture gets its arrows.
// A picture of width or height 0 draws nothing and leaves the display rectangle alone. When the
// context carries a paint record, every painter adds the rectangles it draws into to it.
//
// Scaled copies of pictures can be kept between paints (ScaledPictureCache): a picture is then
// scaled once per (picture, part, target size), so a picture shown in several layers of one size
// is scaled once, and the copy is drawn while neither changes. A copy of a picture up to full-HD
// size is scaled whole on one thread of Qt's pool while the caller waits (the same pixels as Qt
// spreading it over the pool, at a fraction of the CPU time for a video frame).
//
// The look functions (the look column of the layer-kind table) describe what a layer's drawing
// reads besides its record, so that a pass can tell whether the scene still looks as it did.
//
// UI thread only. A user's picture is read under its entry's lock, as it is (never through a
// painter of its own), and the lock is held only while it is drawn, scaled (also when a pool
// thread scales it for the waiting UI thread) or looked at.
#include <QImage>
#include <cstdint>
#include <map>
#include <tuple>

#include "scene/layer_kinds.h"

class ScaledPictureCache {
public:
    // The part source of picture scaled to size. Copies are kept per (picture, part, size): the
    // picture by its QImage::cacheKey, which a new picture always changes; serial names the
    // content of a picture whose pixels change in place (a user's frames), so a new serial scales
    // the same picture again.
    const QImage& Get(std::uint64_t serial, const QImage& picture, const QRect& source, QSize size);
    // Copies not asked for between BeginPass and EndPass are dropped at EndPass.
    void BeginPass() { ++pass_; }
    void EndPass();
    std::size_t Size() const { return entries_.size(); }
    // How many copies were scaled so far.
    std::uint64_t Scalings() const { return scalings_; }

private:
    // cacheKey, part x, y, width, height, target width, height.
    using Key = std::tuple<qint64, int, int, int, int, int, int>;
    struct Entry {
        std::uint64_t serial = 0;
        QImage scaled;
        std::uint64_t pass = 0;
    };
    std::map<Key, Entry> entries_;
    std::uint64_t pass_ = 0;
    std::uint64_t scalings_ = 0;
};

// Appends the layer's record fields that drawing reads, and what its kind's look adds; returns
// the kind's frame serial (see LayerKind::look).
std::uint64_t AppendLayerLook(const LayerData& layer, const LayerDrawContext& context, LookWords& words);

void DrawTextLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
void DrawUserLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
void DrawImageLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
void DrawSlideshowLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);

std::uint64_t LookOfText(const LayerData& layer, const LayerDrawContext& context, LookWords& words);
std::uint64_t LookOfUser(const LayerData& layer, const LayerDrawContext& context, LookWords& words);
std::uint64_t LookOfImage(const LayerData& layer, const LayerDrawContext& context, LookWords& words);
std::uint64_t LookOfSlideshow(const LayerData& layer, const LayerDrawContext& context, LookWords& words);

// The picture entry of a channel user: the observer's local entry for the own uid.
class UserVideoEntry;
UserVideoEntry* FindUserEntry(CVideoFrameObserver* observer, std::uint32_t ownUid, std::uint32_t uid);
