#include "scene/layer_painting.h"

#include <QPainter>

#include "scene/canvas_geometry.h"
#include "scene/layer_sources.h"
#include "scene/video_frame_observer.h"

namespace {

// A scaled copy larger than this many times the picture drawn into is not kept: drawing scales
// it directly (a layer zoomed far beyond the canvas must not allocate gigabytes).
constexpr long long kMaxCachedArea = 4;

bool IsDrawable(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

// The part source of the picture into dest: through the cache when there is one and the copy is
// of a sensible size, else scaled while drawn (the pass's painter scales smoothly).
void Blit(QPainter& painter, const LayerDrawContext& context, std::uint64_t serial, const QImage& picture,
          const QRect& source, const RECT& dest, bool blend)
{
    if (!IsDrawable(dest) || source.isEmpty())
        return;
    const QSize size(RectWidth(dest), RectHeight(dest));
    const long long area = static_cast<long long>(size.width()) * size.height();
    const long long limit = kMaxCachedArea * RectWidth(context.canvas) * RectHeight(context.canvas);
    const QRect to = ToQRect(dest);
    painter.setCompositionMode(blend ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    if (context.cache && area <= limit) {
        painter.drawImage(to.topLeft(), context.cache->Get(serial, picture, source, size));
    } else {
        painter.drawImage(to, picture, source);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Draws the picture stretched over target, or fitted when the layer keeps its aspect (writing
// its display rectangle). False when nothing could be drawn.
bool DrawPicture(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context,
                 std::uint64_t serial, const QImage& picture, bool blend)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return false;
    if (!layer.keepAspect) {
        Blit(painter, context, serial, picture, picture.rect(), target, blend);
        return true;
    }
    canvas::Fit fit;
    if (!canvas::FitPicture(context.canvas, context.layers, context.count, context.index, picture.width(),
                            picture.height(), &fit))
        return false;
    layer.displayRect = fit.display;
    Blit(painter, context, serial, picture, fit.source, fit.target, blend);
    return true;
}

void DrawArrow(QPainter& painter, const QImage* arrow, const RECT& box)
{
    if (!arrow || arrow->isNull())
        return;
    painter.drawImage(ToQRect(box), *arrow, QRect(0, 0, canvas::kArrowSize, canvas::kArrowSize));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ScaledPictureCache

const QImage& ScaledPictureCache::Get(std::uint64_t serial, const QImage& picture, const QRect& source, QSize size)
{
    const Key key(picture.cacheKey(), source.x(), source.y(), source.width(), source.height(), size.width(),
                  size.height());
    Entry& entry = entries_[key];
    if (entry.scaled.isNull() || entry.serial != serial) {
        const QImage part = source == picture.rect() ? picture : picture.copy(source);
        entry.scaled = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        entry.serial = serial;
        ++scalings_;
    }
    entry.pass = pass_;
    return entry.scaled;
}

void ScaledPictureCache::EndPass()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.pass != pass_)
            it = entries_.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------------------------
// The painters of the layer kinds

UserVideoEntry* FindUserEntry(CVideoFrameObserver* observer, std::uint32_t ownUid, std::uint32_t uid)
{
    if (!observer)
        return nullptr;
    return uid == ownUid ? observer->GetLocalUser() : observer->FindUser(uid);
}

void DrawTextLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& /*context*/)
{
    if (layer.text)
        layer.text->Draw(painter, static_cast<float>(target.left), static_cast<float>(target.top),
                         static_cast<float>(RectWidth(target)), static_cast<float>(RectHeight(target)));
}

void DrawUserLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context)
{
    UserVideoEntry* entry = FindUserEntry(context.observer, context.ownUid, layer.uid);
    if (!entry)
        return;
    entry->DrawPicture([&](const QImage& picture) {
        DrawPicture(painter, target, layer, context, entry->FrameSerial(), picture, false);
    });
}

void DrawImageLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context)
{
    if (layer.image && layer.image->GetPicture())
        DrawPicture(painter, target, layer, context, 0, *layer.image->GetPicture(), true);
}

void DrawSlideshowLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context)
{
    CCycleImageViewer* show = layer.slideshow;
    if (!show)
        return;
    const QImage* picture = show->GetCurrentImage();
    const bool drawn = picture && DrawPicture(painter, target, layer, context, 0, *picture, true);
    // With keep-aspect the arrows come only with a drawn picture.
    if (show->GetCount() > 1 && (drawn || !layer.keepAspect)) {
        DrawArrow(painter, context.previousArrow, canvas::PreviousArrowBox(target));
        DrawArrow(painter, context.nextArrow, canvas::NextArrowBox(target));
    }
}
