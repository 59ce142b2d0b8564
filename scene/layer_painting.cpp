#include "scene/layer_painting.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cstring>

#include "scene/canvas_geometry.h"
#include "scene/layer_sources.h"
#include "scene/video_frame_observer.h"

namespace {

// A scaled copy larger than this many times the picture drawn into is not kept: drawing scales
// it directly (a layer zoomed far beyond the canvas must not allocate gigabytes).
constexpr long long kMaxCachedArea = 4;

// Parts of at most this many pixels (a full-HD video frame) are scaled on one thread.
constexpr long long kOneThreadArea = 1920LL * 1080;

bool IsDrawable(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

// The part smoothly scaled to size, premultiplied. Qt spreads a smooth scale, and the conversion
// before it, over its global thread pool unless it already runs on one of the pool's threads;
// for a picture of a video frame's size, waking those threads costs more than the work (about
// three times the CPU time of scaling two guests' frames at ten paints a second). So a part of
// that size is scaled whole on one pool thread, where Qt does it in line, pixel for pixel the
// same. The caller waits, so what it holds (a user's picture lock) is held throughout.
QImage ScaleSmoothly(const QImage& part, QSize size)
{
    auto scale = [&part, size] {
        return part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    if (static_cast<long long>(part.width()) * part.height() > kOneThreadArea || !pool ||
        pool->contains(QThread::currentThread()))
        return scale();
    QImage scaled;
    QSemaphore done;
    pool->start([&] {
        scaled = scale();
        done.release();
    });
    done.acquire();
    return scaled;
}

// Adds what a painter drew into to the pass's record, when it keeps one.
void Report(const LayerDrawContext& context, const QRect& drawn, bool scaledWhileDrawn = false)
{
    if (!context.record)
        return;
    context.record->bounds |= drawn;
    context.record->scaledWhileDrawn = context.record->scaledWhileDrawn || scaledWhileDrawn;
}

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
    const bool cached = context.cache && area <= limit;
    painter.setCompositionMode(blend ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    if (cached) {
        painter.drawImage(to.topLeft(), context.cache->Get(serial, picture, source, size));
    } else {
        painter.drawImage(to, picture, source);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Report(context, to, !cached);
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

void DrawArrow(QPainter& painter, const LayerDrawContext& context, const QImage* arrow, const RECT& box)
{
    if (!arrow || arrow->isNull())
        return;
    painter.drawImage(ToQRect(box), *arrow, QRect(0, 0, canvas::kArrowSize, canvas::kArrowSize));
    Report(context, ToQRect(box));
}

// ---- Looks

void AddDouble(LookWords& words, double value)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value, "a double fills one word");
    std::memcpy(&bits, &value, sizeof bits);
    words.push_back(bits);
}

void AddRect(LookWords& words, const NormalizedRect& r)
{
    for (const double value : {r.x, r.y, r.width, r.height})
        AddDouble(words, value);
}

void AddPointer(LookWords& words, const void* pointer)
{
    words.push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

// The length, then every character.
void AddText(LookWords& words, const std::wstring& text)
{
    words.push_back(text.size());
    for (const wchar_t c : text)
        words.push_back(static_cast<std::uint64_t>(c));
}

// A picture by its identity (QImage::cacheKey, 0 for none) and size.
void AddPicture(LookWords& words, qint64 key, QSize size)
{
    words.push_back(static_cast<std::uint64_t>(key));
    words.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(size.width())) << 32 |
                    static_cast<std::uint32_t>(size.height()));
}

void AddPicture(LookWords& words, const QImage* picture)
{
    AddPicture(words, picture ? picture->cacheKey() : 0, picture ? picture->size() : QSize());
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
        entry.scaled = ScaleSmoothly(source == picture.rect() ? picture : picture.copy(source), size);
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

std::uint64_t AppendLayerLook(const LayerData& layer, const LayerDrawContext& context, LookWords& words)
{
    words.push_back(static_cast<std::uint32_t>(layer.type));
    words.push_back(static_cast<std::uint64_t>(layer.visible != 0) << 1 | (layer.keepAspect != 0));
    words.push_back(static_cast<std::uint32_t>(layer.aspectMode));
    words.push_back(layer.uid);
    AddRect(words, layer.rect);
    AddRect(words, layer.displayRect);
    const LayerKind& kind = GetLayerKind(layer.type);
    return kind.look ? kind.look(layer, context, words) : 0;
}

// ---------------------------------------------------------------------------------------------
// The painters of the layer kinds

UserVideoEntry* FindUserEntry(CVideoFrameObserver* observer, std::uint32_t ownUid, std::uint32_t uid)
{
    if (!observer)
        return nullptr;
    return uid == ownUid ? observer->GetLocalUser() : observer->FindUser(uid);
}

void DrawTextLayer(QPainter& painter, const RECT& target, LayerData& layer, const LayerDrawContext& context)
{
    if (!layer.text)
        return;
    layer.text->Draw(painter, static_cast<float>(target.left), static_cast<float>(target.top),
                     static_cast<float>(RectWidth(target)), static_cast<float>(RectHeight(target)));
    Report(context, ToQRect(target)); // the text is clipped to its target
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
        DrawArrow(painter, context, context.previousArrow, canvas::PreviousArrowBox(target));
        DrawArrow(painter, context, context.nextArrow, canvas::NextArrowBox(target));
    }
}

// ---------------------------------------------------------------------------------------------
// The looks of the layer kinds

std::uint64_t LookOfText(const LayerData& layer, const LayerDrawContext& /*context*/, LookWords& words)
{
    AddPointer(words, layer.text);
    if (const CLayerText* text = layer.text) {
        AddText(words, text->text);
        AddText(words, text->fontFamily);
        words.push_back(text->fontSize);
        words.push_back(ArgbValue(text->color));
        words.push_back(static_cast<std::uint64_t>(text->bold) << 16 | static_cast<std::uint64_t>(text->italic) << 8 |
                        text->underline);
    }
    return 0;
}

std::uint64_t LookOfUser(const LayerData& layer, const LayerDrawContext& context, LookWords& words)
{
    UserVideoEntry* entry = FindUserEntry(context.observer, context.ownUid, layer.uid);
    AddPointer(words, entry);
    std::uint64_t serial = 0;
    qint64 key = 0;
    QSize size;
    if (entry) {
        // The picture's identity, size and serial, read together under its lock.
        entry->DrawPicture([&](const QImage& picture) {
            serial = entry->FrameSerial();
            key = picture.cacheKey();
            size = picture.size();
        });
    }
    AddPicture(words, key, size);
    return serial;
}

std::uint64_t LookOfImage(const LayerData& layer, const LayerDrawContext& /*context*/, LookWords& words)
{
    AddPointer(words, layer.image);
    AddPicture(words, layer.image ? layer.image->GetPicture() : nullptr);
    return 0;
}

std::uint64_t LookOfSlideshow(const LayerData& layer, const LayerDrawContext& /*context*/, LookWords& words)
{
    AddPointer(words, layer.slideshow);
    if (const CCycleImageViewer* show = layer.slideshow) {
        words.push_back(static_cast<std::uint32_t>(show->GetCount()));
        AddPicture(words, show->GetCurrentImage());
    }
    return 0;
}
