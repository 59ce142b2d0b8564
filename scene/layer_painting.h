#pragma once
// How the canvas and the live render draw each kind of layer: the draw column of the layer-kind
// table (scene/layer_kinds.h). Each painter draws the layer's source into its pixel rectangle,
// stretched, or fitted by the keep-aspect rule (writing the layer's display rectangle); users
// are copied, images and slides blended; a slideshow of more than one picture gets its arrows.
// A picture of width or height 0 draws nothing and leaves the display rectangle alone.
//
// Scaled copies of pictures can be kept between paints (ScaledPictureCache): a picture is then
// scaled once per (picture, target size) and the copy is drawn while neither changes.
//
// UI thread only. A user's picture is read under its entry's lock, as it is (never through a
// painter of its own), and the lock is held only while it is drawn or scaled.
#include <QImage>
#include <cstdint>
#include <unordered_map>

#include "scene/layer_kinds.h"

class ScaledPictureCache {
public:
    // The part source of picture scaled to size, kept per owner (the source object). serial names
    // the picture's content where the pixels change in place (a user's frames); a new picture,
    // part, serial or size is scaled again.
    const QImage& Get(const void* owner, std::uint64_t serial, const QImage& picture, const QRect& source, QSize size);
    // Entries not asked for between BeginPass and EndPass are dropped at EndPass.
    void BeginPass() { ++pass_; }
    void EndPass();
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t serial = 0;
        qint64 pictureKey = 0;
        QRect source;
        QImage scaled;
        std::uint64_t pass = 0;
    };
    std::unordered_map<const void*, Entry> entries_;
    std::uint64_t pass_ = 0;
};

void DrawTextLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
void DrawUserLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
void DrawImageLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);
void DrawSlideshowLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context);

// The picture entry of a channel user: the observer's local entry for the own uid.
class UserVideoEntry;
UserVideoEntry* FindUserEntry(CVideoFrameObserver* observer, std::uint32_t ownUid, std::uint32_t uid);
