/*
 * Ends the uses of layer sources for the holders. Each SourceRelease overload calls the object's
 * own use-ending method (Uninit for a media file) and deletes the object only when that call
 * reports the last use. A shared source goes to the shared-source list, and a text object is
 * deleted outright. LayerHolder keeps a record with a holds flag: moving transfers both and leaves
 * the source empty, release hands the record out and clears the flag, and reset frees the sources
 * through ReleaseLayerSource only while the flag is set.
 */
#include "scene/source_holder.h"

#include <utility>

#include "scene/av_player.h"
#include "scene/layer_kinds.h"
#include "scene/layer_sources.h"
#include "scene/share_media.h"
#include "scene/shared_source_list.h"
#include "scene/video_capturer.h"
#include "scene/videos/vlc_player.h"

namespace {

// Deletes the object when ending this use was its last one.
template <typename Source>
void EndUse(Source* source, bool last)
{
    if (last)
        delete source;
}

} // namespace

void SourceRelease::operator()(CShareImage* source) const { EndUse(source, source->Release()); }

void SourceRelease::operator()(CCycleImageViewer* source) const { EndUse(source, source->Release()); }

void SourceRelease::operator()(CVideoCapturer* source) const { EndUse(source, source->Release()); }

void SourceRelease::operator()(CShareMedia* source) const { EndUse(source, source->Uninit()); }

void SourceRelease::operator()(CAVPlayer* source) const { EndUse(source, source->Release()); }

void SourceRelease::operator()(CVLCPlayer* source) const { EndUse(source, source->Release()); }

void SourceRelease::operator()(SharedSource* source) const { SharedSourceList::GetInstance().Release(source); }

void SourceRelease::operator()(CLayerText* source) const { delete source; }

// ---------------------------------------------------------------------------------------------
// LayerHolder

LayerHolder::LayerHolder(const LayerData& layer) : layer_(layer), holds_(true) { }

LayerHolder::~LayerHolder() { reset(); }

LayerHolder::LayerHolder(LayerHolder&& other) noexcept : layer_(other.layer_), holds_(other.holds_)
{
    other.layer_ = EmptyLayer();
    other.holds_ = false;
}

LayerHolder& LayerHolder::operator=(LayerHolder&& other) noexcept
{
    // The current record is released first and then swapped, so other ends up empty and not
    // holding.
    if (this != &other) {
        reset();
        std::swap(layer_, other.layer_);
        std::swap(holds_, other.holds_);
    }
    return *this;
}

LayerData LayerHolder::release()
{
    LayerData taken = layer_;
    layer_ = EmptyLayer();
    holds_ = false;
    return taken;
}

void LayerHolder::reset()
{
    if (!holds_)
        return;
    // release empties the holder before the source is let go, so a second reset finds nothing
    // held.
    LayerData layer = release();
    ReleaseLayerSource(layer);
}
