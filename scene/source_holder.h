#pragma once
// Ownership of layer sources before a scene takes them.
//
// SourceHolder<T> holds one source object from its creation until a layer record takes it: when
// the holder goes away still holding the object, it ends that use (Release(), Uninit() for a
// media file, the shared-source list for a shared source) and deletes the object on its last
// use; a text object, which carries no use count, is deleted. A holder is emptied with release()
// at the moment a record takes the object.
//
// LayerHolder does the same for a whole layer record: it owns the source the record's kind holds
// (scene/layer_kinds.h) until a scene table takes the record
// (CSceneModel::InsertLayer, ReplaceLayerSource). A refused or cancelled add therefore never
// leaks, and since the holder hands the record over exactly once, never frees twice.
//
// Holders are move-only and used on the UI thread.
#include <memory>

#include "scene/layer_data.h"

struct SourceRelease {
    void operator()(CShareImage* source) const;
    void operator()(CCycleImageViewer* source) const;
    void operator()(CVideoCapturer* source) const;
    void operator()(CShareMedia* source) const;
    void operator()(CAVPlayer* source) const;
    void operator()(CVLCPlayer* source) const;
    void operator()(SharedSource* source) const;
    void operator()(CLayerText* source) const;
};

template <typename Source>
using SourceHolder = std::unique_ptr<Source, SourceRelease>;

class LayerHolder {
public:
    LayerHolder() = default;
    // Takes ownership of the record's sources.
    explicit LayerHolder(const LayerData& layer);
    ~LayerHolder();
    LayerHolder(LayerHolder&& other) noexcept;
    LayerHolder& operator=(LayerHolder&& other) noexcept;
    LayerHolder(const LayerHolder&) = delete;
    LayerHolder& operator=(const LayerHolder&) = delete;

    bool Holds() const { return holds_; }
    // The record (all zero when nothing is held).
    const LayerData& Get() const { return layer_; }
    // Hands the record over: the taker owns its sources from now on and the holder is empty.
    LayerData release();
    // Lets go of what is held: the record's source is released as a removal releases it.
    void reset();

private:
    LayerData layer_ = EmptyLayer();
    bool holds_ = false;
};
