/*
 * Moves layer names and paths between strings and the fixed, terminated arrays of LayerData, and
 * builds a scene's 64-slot table.
 */
#include "scene/layer_data.h"

#include <algorithm>

namespace {

template <std::size_t N>
std::wstring ReadFixed(const wchar_t (&field)[N])
{
    // Stops at the first terminator, or takes all N units when there is none.
    return std::wstring(field, std::find(field, field + N, L'\0'));
}

template <std::size_t N>
void WriteFixed(wchar_t (&field)[N], const std::wstring& text)
{
    // At most N - 1 units are kept and the rest is zero-filled, so the field always ends in a
    // terminator; e.g. a 300-character name keeps 255.
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
    std::fill(field + length, field + N, L'\0');
}

} // namespace

std::wstring GetLayerName(const LayerData& layer) { return ReadFixed(layer.name); }

void SetLayerName(LayerData& layer, const std::wstring& name) { WriteFixed(layer.name, name); }

std::wstring GetLayerPath(const LayerData& layer) { return ReadFixed(layer.path); }

void SetLayerPath(LayerData& layer, const std::wstring& path) { WriteFixed(layer.path, path); }

// Every slot starts all zero, keepAspect included.
SceneData::SceneData() : layers(new LayerData[kMaxLayers]) { std::fill_n(layers.get(), kMaxLayers, EmptyLayer()); }

// The unique_ptr frees the table; no layer source is released.
SceneData::~SceneData() { count = 0; }
