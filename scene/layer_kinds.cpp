#include "scene/layer_kinds.h"

#include <QWidget>
#include <algorithm>
#include <iterator>

#include "platform/ui/window.h"
#include "scene/av_player.h"
#include "scene/layer_painting.h"
#include "scene/layer_sources.h"
#include "scene/share_media.h"
#include "scene/shared_source_list.h"
#include "scene/source_holder.h"
#include "scene/video_capturer.h"
#include "scene/video_frame_observer.h"
#include "scene/videos/vlc_player.h"

namespace {

// ---- The counted source of each kind: which field holds it, and how the layer lets go of it.

template <typename Source, Source* LayerData::*Field>
const void* Held(const LayerData& layer)
{
    return layer.*Field;
}

// Ends the layer's use of the source in the field and clears the field; the holder's deleter
// knows how each source class ends a use.
template <typename Source, Source* LayerData::*Field>
void Release(LayerData& layer)
{
    SourceHolder<Source> ended(layer.*Field);
    layer.*Field = nullptr;
}

// ---- Replacement: what the layer receives from a record of each kind.

// Clears every source pointer and the window, so that the layer holds only what the new kind
// gives it (the old source was released or is what the new kind hands back).
void ClearSources(LayerData& layer, std::int32_t type)
{
    layer.type = type;
    layer.keepAspect = 1;
    layer.window = nullptr;
    layer.capturer = nullptr;
    layer.media = nullptr;
    layer.image = nullptr;
    layer.avPlayer = nullptr;
    layer.vlcPlayer = nullptr;
    layer.slideshow = nullptr;
    layer.sharedSource = nullptr;
    layer.text = nullptr;
}

void TakeWindow(LayerData& layer, const LayerData& from)
{
    ClearSources(layer, LAYER_WINDOW);
    layer.window = from.window;
    layer.windowFlag = 1;
    layer.windowRect = from.windowRect;
}

void TakeUser(LayerData& layer, const LayerData& from)
{
    ClearSources(layer, LAYER_RTC_USER);
    layer.uid = from.uid;
    layer.aspectMode = ASPECT_FREE;
}

void TakeCamera(LayerData& layer, const LayerData& from)
{
    ClearSources(layer, LAYER_CAMERA);
    layer.capturer = from.capturer;
    std::copy_n(from.path, kLayerPathSize, layer.path);
}

void TakeImage(LayerData& layer, const LayerData& from)
{
    ClearSources(layer, LAYER_IMAGE);
    layer.image = from.image;
}

void TakeSlideshow(LayerData& layer, const LayerData& from)
{
    ClearSources(layer, LAYER_SLIDESHOW);
    layer.slideshow = from.slideshow;
}

void TakeShared(LayerData& layer, const LayerData& from)
{
    ClearSources(layer, LAYER_SHARED_SOURCE);
    layer.sharedSource = from.sharedSource;
    layer.sharedSourceInfo = from.sharedSourceInfo;
}

// ---- Native sizes.

template <typename Source, Source* LayerData::*Field>
bool SourceSize(const LayerData& layer, CVideoFrameObserver* /*observer*/, SIZE* size)
{
    const Source* source = layer.*Field;
    if (!source)
        return false;
    size->cx = source->GetWidth();
    size->cy = source->GetHeight();
    return true;
}

bool WindowSize(const LayerData& layer, CVideoFrameObserver* /*observer*/, SIZE* size)
{
    auto* widget = qobject_cast<QWidget*>(GetWindowObject(layer.window));
    if (!widget)
        return false;
    size->cx = widget->width();
    size->cy = widget->height();
    return true;
}

bool UserSize(const LayerData& layer, CVideoFrameObserver* observer, SIZE* size)
{
    UserVideoEntry* entry = observer ? observer->FindUser(layer.uid) : nullptr;
    if (!entry)
        return false;
    int width = 0;
    int height = 0;
    entry->GetSize(&width, &height);
    size->cx = width;
    size->cy = height;
    return true;
}

#define TV_COUNTED(Source, field) &Held<Source, &LayerData::field>, &Release<Source, &LayerData::field>

// clang-format off
constexpr LayerKind kKinds[] = {
    // type, held source and its release, released by any replacement, removal notifies,
    // take over, native size, template source, draw, look
    {LAYER_PLACEHOLDER, nullptr, nullptr, false, false,
     nullptr, nullptr, TemplateSource::None, nullptr, nullptr},
    {LAYER_WINDOW, nullptr, nullptr, false, false,
     &TakeWindow, &WindowSize, TemplateSource::None, nullptr, nullptr},
    {LAYER_RTC_USER, nullptr, nullptr, false, true,
     &TakeUser, &UserSize, TemplateSource::Uid, &DrawUserLayer, &LookOfUser},
    {LAYER_CAMERA, TV_COUNTED(CVideoCapturer, capturer), true, false,
     &TakeCamera, &SourceSize<CVideoCapturer, &LayerData::capturer>, TemplateSource::None, nullptr, nullptr},
    {LAYER_MEDIA_FILE, TV_COUNTED(CShareMedia, media), false, false,
     nullptr, &SourceSize<CShareMedia, &LayerData::media>, TemplateSource::None, nullptr, nullptr},
    {LAYER_IMAGE, TV_COUNTED(CShareImage, image), false, false,
     &TakeImage, &SourceSize<CShareImage, &LayerData::image>, TemplateSource::None, &DrawImageLayer, &LookOfImage},
    {LAYER_AV_PLAYER, TV_COUNTED(CAVPlayer, avPlayer), false, false,
     nullptr, nullptr, TemplateSource::None, nullptr, nullptr},
    {LAYER_VLC_STREAM, TV_COUNTED(CVLCPlayer, vlcPlayer), false, true,
     nullptr, &SourceSize<CVLCPlayer, &LayerData::vlcPlayer>, TemplateSource::None, nullptr, nullptr},
    {LAYER_TEXT, TV_COUNTED(CLayerText, text), false, false,
     nullptr, nullptr, TemplateSource::Text, &DrawTextLayer, &LookOfText},
    {LAYER_SLIDESHOW, TV_COUNTED(CCycleImageViewer, slideshow), false, false,
     &TakeSlideshow, nullptr, TemplateSource::SlideshowPaths, &DrawSlideshowLayer, &LookOfSlideshow},
    {LAYER_SHARED_SOURCE, TV_COUNTED(SharedSource, sharedSource), true, false,
     &TakeShared, nullptr, TemplateSource::None, nullptr, nullptr},
};
// clang-format on

#undef TV_COUNTED

constexpr LayerKind kUnknownKind{0,       nullptr, nullptr, false, false, nullptr, nullptr, TemplateSource::None,
                                 nullptr, nullptr};

// The table is indexed by type + 1; every row must sit at its own type.
constexpr bool RowsInTypeOrder()
{
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (kKinds[i].type != static_cast<std::int32_t>(i) - 1)
            return false;
    }
    return true;
}
static_assert(RowsInTypeOrder(), "layer kinds are listed in type order from the placeholder on");

const void* HeldSource(const LayerData& layer)
{
    const LayerKind& kind = GetLayerKind(layer.type);
    return kind.heldSource ? kind.heldSource(layer) : nullptr;
}

} // namespace

const LayerKind& GetLayerKind(std::int32_t type)
{
    const std::int64_t index = static_cast<std::int64_t>(type) + 1;
    if (index < 0 || index >= static_cast<std::int64_t>(std::size(kKinds)))
        return kUnknownKind;
    return kKinds[index];
}

void ReleaseLayerSource(LayerData& layer)
{
    const LayerKind& kind = GetLayerKind(layer.type);
    if (kind.release)
        kind.release(layer);
}

void ReplaceSource(LayerData& layer, const LayerData& replacement)
{
    const LayerKind& oldKind = GetLayerKind(layer.type);
    const LayerKind& newKind = GetLayerKind(replacement.type);
    if (!newKind.takeOver) {
        if (oldKind.releasedByAnyReplacement)
            ReleaseLayerSource(layer);
        return;
    }
    // The layer was the last user of its old source unless it goes on holding the same object
    // (the stored record of the current scene only holds stale copies of the live table).
    const void* old = HeldSource(layer);
    if (old && old != HeldSource(replacement))
        ReleaseLayerSource(layer);
    newKind.takeOver(layer, replacement);
}

bool GetNativeSize(const LayerData& layer, CVideoFrameObserver* observer, SIZE* size)
{
    const LayerKind& kind = GetLayerKind(layer.type);
    return kind.nativeSize && kind.nativeSize(layer, observer, size);
}
