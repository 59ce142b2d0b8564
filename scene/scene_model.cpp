/*
 * Keeps the preview's scenes: stored scene records by name, plus one live layer table that holds
 * the current scene's layers. SwitchScene swaps tables, writing the live one back into the old
 * scene's record and loading the target's. From then on the current scene's stored record is
 * stale, so lookups, deletion and the destructor go to the live table for it. Layer records share
 * raw source pointers, and each removal path releases a source once. Changes reach the host window
 * as posted messages; the source-removed notice goes through SendToParent instead.
 */
#include "scene/scene_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "scene/layer_kinds.h"
#include "scene/layer_sources.h"

namespace {

const NormalizedRect kFullCanvas{0.0, 0.0, 1.0, 1.0};
// This is the uid of the layers built by SizedLayer (text, image and slideshow), which show no
// user.
constexpr std::uint32_t kNoUid = 0xFFFFFFFF;

// A pixel size as a fraction of the canvas side; 0 when the canvas has no size yet, so no
// infinity or NaN ever reaches a layer.
double Fraction(double pixels, LONG side) { return side > 0 ? pixels / side : 0.0; }

bool IsValidIndex(int index, int count) { return index >= 0 && index < count; }

// The log takes narrow text, so the wide message is converted to the code page first.
void LogText(int level, const wchar_t* text) { WRITE_LOG(level, "%s", os::WideToAnsi(text).c_str()); }

} // namespace

CSceneModel::CSceneModel(CVideoFrameObserver* observer, ISceneHost& host, ISceneMessageBox& messageBox)
    : observer_(observer), host_(host), messageBox_(messageBox), live_(new LayerData[kMaxLayers])
{
    // Every slot, used or not, starts as the empty layer, so a copy of the whole table never
    // carries an undefined record.
    std::fill_n(live_.get(), kMaxLayers, EmptyLayer());
}

CSceneModel::~CSceneModel()
{
    // The stored record of the current scene holds stale copies of the live table: release the
    // live table instead of it, so no object is released twice.
    for (int i = 0; i < count_; ++i)
        ReleaseLayerSource(live_[i]);
    for (auto& [name, scene] : scenes_) {
        if (!scene || (currentStored_ && name == currentName_))
            continue;
        for (int i = 0; i < scene->count; ++i)
            ReleaseLayerSource(scene->layers[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Scenes

bool CSceneModel::HasScene(const std::wstring& name) const { return FindStored(name) != nullptr; }

SceneData* CSceneModel::FindStored(const std::wstring& name) const
{
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second.get();
}

bool CSceneModel::AddScene(const std::wstring& name, bool locked)
{
    if (name.empty()) {
        LogText(LOG_ERROR, L"场景名称为空");
        return false;
    }
    if (scenes_.count(name)) {
        LogText(LOG_WARN, L"已经存在该场景");
        return false;
    }
    auto scene = std::make_unique<SceneData>();
    scene->locked = locked ? 1 : 0;
    scenes_.emplace(name, std::move(scene));
    // lParam 0 marks an added scene; DeleteScene posts 1 once no scene is left.
    Post(WM_SHAREWND_SCENE_CHANGED, 0);
    return true;
}

bool CSceneModel::SwitchScene(const std::wstring& name)
{
    if (name.empty())
        return false;

    // The first switch only adopts the name: the live table as it stands becomes that scene's
    // table, with the stored locked flag. When no scene of that name is stored, currentStored_
    // stays false, and a later switch releases the live layers.
    if (currentName_.empty()) {
        currentName_ = name;
        if (SceneData* scene = FindStored(name)) {
            locked_ = scene->locked;
            currentStored_ = true;
            Post(WM_SHAREWND_SCENE_SWITCHED, locked_);
        }
        return true;
    }
    // A current name whose scene was deleted (and maybe added anew) is switched to for real, so
    // the new record's layers and locked flag are loaded.
    if (name == currentName_ && currentStored_)
        return true;

    SceneData* target = FindStored(name);
    if (!target)
        return false;

    // The live table is set aside before the target's layers overwrite it, so that it can still be
    // written back into the old scene's record.
    std::unique_ptr<LayerData[]> aside(new LayerData[kMaxLayers]);
    std::copy_n(live_.get(), kMaxLayers, aside.get());
    const std::int32_t asideCount = count_;

    std::copy_n(target->layers.get(), kMaxLayers, live_.get());
    count_ = target->count;
    locked_ = target->locked;
    Post(WM_SHAREWND_SCENE_SWITCHED, locked_);

    if (currentStored_) {
        if (SceneData* old = FindStored(currentName_)) {
            std::copy_n(aside.get(), kMaxLayers, old->layers.get());
            old->count = asideCount;
        }
    } else {
        // The live table belonged to no stored scene (its scene was deleted while current, or
        // never stored): its layers go with it, and this was the last use of their sources.
        for (int i = 0; i < asideCount; ++i)
            ReleaseLayerSource(aside[i]);
    }
    // Selection indexes refer to the old table, so the selection is cleared.
    selected_ = -1;
    currentName_ = name;
    currentStored_ = true;
    return true;
}

void CSceneModel::DeleteScene(const std::wstring& name)
{
    auto it = scenes_.find(name);
    if (it != scenes_.end()) {
        if (currentStored_ && name == currentName_) {
            // Removing the live layers one by one releases their sources and gives any removal
            // notices. The stored record's stale copies are then erased without a release.
            const LayerTable live = LiveTable();
            while (count_ > 0)
                RemoveLayerAt(live, 0);
            // The live table, now empty, belongs to no stored scene until the next switch.
            currentStored_ = false;
        } else if (SceneData* scene = it->second.get()) {
            const LayerTable table{&scene->count, scene->layers.get(), false};
            while (scene->count > 0)
                RemoveLayerAt(table, 0);
        }
        scenes_.erase(it);
    }
    // This is posted whenever no scene is left, even when the name was not found.
    if (scenes_.empty())
        Post(WM_SHAREWND_SCENE_CHANGED, 1);
}

// ---------------------------------------------------------------------------------------------
// Adding layers

bool CSceneModel::InsertAtTop(const LayerData& layer)
{
    if (count_ >= kMaxLayers)
        return false;
    // Index 0 is the top. Every layer moves one slot down to make room, which fits because count_
    // is below kMaxLayers.
    std::copy_backward(live_.get(), live_.get() + count_, live_.get() + count_ + 1);
    live_[0] = layer;
    ++count_;
    return true;
}

bool CSceneModel::InsertHeld(LayerHolder& layer)
{
    // The holder gives up the source only after the insert succeeds; when the table is full, the
    // holder keeps it.
    if (!layer.Holds() || !InsertAtTop(layer.Get()))
        return false;
    layer.release();
    return true;
}

bool CSceneModel::InsertLayer(LayerHolder layer) { return InsertHeld(layer); }

bool CSceneModel::AddPlaceholderLayer(const NormalizedRect* rect, int aspectMode, int slotTag)
{
    LayerData layer;
    layer.type = LAYER_PLACEHOLDER;
    SetLayerName(layer, L"未命名");
    if (rect)
        layer.rect = *rect;
    layer.aspectMode = aspectMode;
    layer.slotTag = slotTag;
    layer.visible = 1;
    if (!InsertAtTop(layer))
        return false;
    host_.Repaint();
    return true;
}

LayerData CSceneModel::SizedLayer(std::int32_t type, const wchar_t* name, double width, double height) const
{
    const SIZE client = host_.GetClientSize();
    LayerData layer;
    layer.type = type;
    SetLayerName(layer, name);
    layer.uid = kNoUid;
    layer.visible = 1;
    // Pixel sizes become fractions of the client area: a 320×180 picture on a 1280×720 client gets
    // 0.25×0.25.
    layer.rect.width = Fraction(width, client.cx);
    layer.rect.height = Fraction(height, client.cy);
    return layer;
}

bool CSceneModel::AddTextLayer(SourceHolder<CLayerText> text)
{
    // A null text gives a 0×0 layer.
    LayerData layer =
        SizedLayer(LAYER_TEXT, L"文字", text ? text->GetMeasuredWidth() : 0, text ? text->GetMeasuredHeight() : 0);
    layer.text = text.release();
    LayerHolder held(layer);
    return InsertHeld(held);
}

bool CSceneModel::AddImageLayer(const std::wstring& path)
{
    // A full table is refused before the file is loaded, so no picture is read and no message is
    // shown.
    if (count_ >= kMaxLayers)
        return false;
    SourceHolder<CShareImage> image(new CShareImage);
    if (!image->Init(path)) {
        messageBox_.ShowMessageBox(L"打开图片文件失败", L"提示", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    LayerData layer = SizedLayer(LAYER_IMAGE, L"图片", image->GetWidth(), image->GetHeight());
    layer.image = image.release();
    LayerHolder held(layer);
    if (!InsertHeld(held))
        return false;
    // The new layer is at index 0, and FitLayer scales it to fill the canvas along its longer
    // side.
    FitLayer(0);
    return true;
}

namespace {

SourceHolder<CCycleImageViewer> NewViewer(const std::vector<std::wstring>& paths)
{
    SourceHolder<CCycleImageViewer> viewer(new CCycleImageViewer);
    for (const std::wstring& path : paths)
        viewer->AddImage(path);
    return viewer;
}

} // namespace

SourceHolder<CCycleImageViewer> CSceneModel::CreateSlideshow(const std::vector<std::wstring>& paths)
{
    // An empty path list gives a null holder rather than an empty slideshow.
    return paths.empty() ? nullptr : NewViewer(paths);
}

bool CSceneModel::AddSlideshowLayer(const std::vector<std::wstring>& paths)
{
    if (count_ >= kMaxLayers)
        return false;
    SourceHolder<CCycleImageViewer> viewer = NewViewer(paths);
    // With no paths, the viewer has no pictures and its maximum is 0×0, so FitLayer leaves the
    // zero-sized rectangle as it is.
    LayerData layer = SizedLayer(LAYER_SLIDESHOW, L"图片幻灯片", viewer->GetMaxWidth(), viewer->GetMaxHeight());
    layer.slideshow = viewer.release();
    LayerHolder held(layer);
    if (!InsertHeld(held))
        return false;
    FitLayer(0);
    return true;
}

bool CSceneModel::AddSlideshowLayerAt(const std::vector<std::wstring>& paths, const NormalizedRect* rect,
                                      const std::wstring& name)
{
    if (count_ >= kMaxLayers)
        return false;
    LayerData layer;
    layer.type = LAYER_SLIDESHOW;
    SetLayerName(layer, name);
    if (rect)
        layer.rect = *rect;
    layer.slideshow = NewViewer(paths).release();
    layer.aspectMode = ASPECT_FREE;
    layer.visible = 1;
    LayerHolder held(layer);
    return InsertHeld(held);
}

bool CSceneModel::AddRemoteUserLayer(std::uint32_t uid)
{
    LayerData layer;
    layer.type = LAYER_RTC_USER;
    wchar_t name[32];
    // The name is formatted into 32 wide characters, which hold the prefix and the at most ten
    // digits of the uid.
    std::swprintf(name, sizeof name / sizeof name[0], L"用户%u", uid);
    SetLayerName(layer, name);
    layer.uid = uid;
    layer.visible = 1;
    layer.rect = kFullCanvas;
    return InsertAtTop(layer);
}

// ---------------------------------------------------------------------------------------------
// Operations by scene name and index

CSceneModel::LayerTable CSceneModel::LiveTable() { return LayerTable{&count_, live_.get(), true}; }

bool CSceneModel::FindTable(const std::wstring& name, LayerTable* table)
{
    if (currentStored_ && name == currentName_) {
        *table = LiveTable();
        return true;
    }
    SceneData* scene = FindStored(name);
    if (!scene)
        return false;
    *table = LayerTable{&scene->count, scene->layers.get(), false};
    return true;
}

const LayerData* CSceneModel::FindSceneLayers(const std::wstring& name, int* count) const
{
    *count = 0;
    if (currentStored_ && name == currentName_) {
        *count = count_;
        return live_.get();
    }
    SceneData* scene = FindStored(name);
    if (!scene)
        return nullptr;
    *count = scene->count;
    return scene->layers.get();
}

void CSceneModel::DeleteLayer(const std::wstring& scene, int index)
{
    LayerTable table{};
    if (FindTable(scene, &table))
        RemoveLayerAt(table, index);
    // This is posted whether or not a layer was removed; the moves, MatchScreen and ResetLayerSize
    // do the same.
    Post(WM_SHAREWND_LAYERS_CHANGED, 0);
}

bool CSceneModel::SetLayerVisible(const std::wstring& scene, int index, bool visible)
{
    LayerTable table{};
    if (!FindTable(scene, &table) || !IsValidIndex(index, *table.count))
        return false;
    table.layers[index].visible = visible ? 1 : 0;
    return true;
}

void CSceneModel::MoveLayerUp(const std::wstring& scene, int index)
{
    LayerTable table{};
    // Up means toward index 0, the top of the table.
    if (FindTable(scene, &table) && IsValidIndex(index, *table.count) && index > 0)
        std::swap(table.layers[index], table.layers[index - 1]);
    Post(WM_SHAREWND_LAYERS_CHANGED, 0);
}

void CSceneModel::MoveLayerDown(const std::wstring& scene, int index)
{
    LayerTable table{};
    // Checking index against count − 1 keeps index + 1 inside the table.
    if (FindTable(scene, &table) && IsValidIndex(index, *table.count - 1))
        std::swap(table.layers[index], table.layers[index + 1]);
    Post(WM_SHAREWND_LAYERS_CHANGED, 0);
}

void CSceneModel::MatchScreen(const std::wstring& scene, int index)
{
    LayerTable table{};
    if (FindTable(scene, &table) && IsValidIndex(index, *table.count))
        table.layers[index].rect = kFullCanvas;
    Post(WM_SHAREWND_LAYERS_CHANGED, 0);
}

void CSceneModel::ResetLayerSize(const std::wstring& scene, int index)
{
    LayerTable table{};
    if (FindTable(scene, &table))
        ResetLayerSizeIn(table, index);
    Post(WM_SHAREWND_LAYERS_CHANGED, 0);
}

// ---------------------------------------------------------------------------------------------
// Operations on the current scene

void CSceneModel::MoveLayerToTop(int index)
{
    if (!IsValidIndex(index, count_))
        return;
    // Rotating the range from 0 to index brings the layer to index 0 and moves the layers above it
    // down a slot: index 2 of A B C D gives C A B D.
    std::rotate(live_.get(), live_.get() + index, live_.get() + index + 1);
}

void CSceneModel::MoveLayerToBottom(int index)
{
    if (!IsValidIndex(index, count_))
        return;
    // Rotating the range from index to count moves the layer to the last slot: index 1 of A B C D
    // gives A C D B.
    std::rotate(live_.get() + index, live_.get() + index + 1, live_.get() + count_);
}

bool CSceneModel::ReplaceLayerSource(int index, LayerHolder source)
{
    if (!source.Holds() || !IsValidIndex(index, count_))
        return false;
    LayerData& layer = live_[index];
    const LayerKind& kind = GetLayerKind(source.Get().type);
    ReplaceSource(layer, source.Get());
    // The layer now holds the record's source; a record it could not take keeps it and goes.
    if (kind.takeOver)
        source.release();
    Post(WM_SHAREWND_LAYERS_CHANGED, 0);
    return true;
}

void CSceneModel::RenameLayer(int index, const std::wstring& name)
{
    if (IsValidIndex(index, count_))
        SetLayerName(live_[index], name);
}

void CSceneModel::SyncLayerNames(const ILayerNameSource* tree)
{
    if (!tree)
        return;
    // Names are taken in table order; texts beyond the layer count, and layers beyond the texts,
    // are left alone.
    const std::vector<std::wstring> texts = tree->GetLayerItemTexts(currentName_);
    const std::size_t n = std::min<std::size_t>(texts.size(), static_cast<std::size_t>(count_));
    for (std::size_t k = 0; k < n; ++k)
        SetLayerName(live_[k], texts[k]);
}

void CSceneModel::SelectLayer(int index)
{
    // -1 clears the selection; with no layers, nothing changes.
    if (count_ > 0 && index >= -1 && index < count_)
        selected_ = index;
}

void CSceneModel::ToggleKeepAspect()
{
    if (IsValidIndex(selected_, count_))
        live_[selected_].keepAspect = live_[selected_].keepAspect ? 0 : 1;
}

void CSceneModel::SetAspectMode(int mode)
{
    if (IsValidIndex(selected_, count_))
        live_[selected_].aspectMode = mode;
}

void CSceneModel::FitLayer(int index)
{
    if (!IsValidIndex(index, count_))
        return;
    NormalizedRect& r = live_[index].rect;
    // A zero or non-finite side leaves the rectangle as it is, so no division yields infinity or
    // NaN.
    if (r.width == 0.0 || r.height == 0.0 || !std::isfinite(r.width) || !std::isfinite(r.height))
        return;
    // The longer fraction becomes 1 and the other keeps the ratio, centred: 0.5 × 0.25 becomes 1 ×
    // 0.5 at y 0.25. Equal sides take the second branch and fill the canvas.
    if (r.width > r.height) {
        r.height = r.height / r.width;
        r.width = 1.0;
        r.x = 0.0;
        r.y = (1.0 - r.height) / 2.0;
    } else {
        r.width = r.width / r.height;
        r.height = 1.0;
        r.y = 0.0;
        r.x = (1.0 - r.width) / 2.0;
    }
}

// ---------------------------------------------------------------------------------------------
// Internal routines

void CSceneModel::RemoveLayerAt(const LayerTable& table, int index)
{
    if (!IsValidIndex(index, *table.count))
        return;
    LayerData& layer = table.layers[index];
    // Whether to notify is decided by the removed layer's kind, read before the record is
    // overwritten.
    const bool notify = GetLayerKind(layer.type).removalNotifies;
    ReleaseLayerSource(layer);
    layer.type = LAYER_PLACEHOLDER;

    std::int32_t& count = *table.count;
    // The layers below move up a slot, and the vacated tail is reset to empty layers, so no second
    // copy of a moved source stays in the table.
    std::copy(table.layers + index + 1, table.layers + count, table.layers + index);
    --count;
    std::fill(table.layers + count, table.layers + kMaxLayers, EmptyLayer());
    if (table.live)
        ClampSelection();

    if (notify)
        host_.SendToParent(WM_SHAREWND_SOURCE_REMOVED, 0, 0);
}

void CSceneModel::ClampSelection()
{
    // A selection past the end is cleared, not moved to the last layer.
    if (selected_ >= count_)
        selected_ = -1;
}

void CSceneModel::ResetLayerSizeIn(const LayerTable& table, int index)
{
    if (!IsValidIndex(index, *table.count))
        return;
    const SIZE client = host_.GetClientSize();
    SIZE native;
    // This needs a client area with both sides positive and a native size for the layer; otherwise
    // the rectangle stays as it is.
    if (client.cx <= 0 || client.cy <= 0 || !GetNativeSize(table.layers[index], observer_, &native))
        return;
    NormalizedRect& r = table.layers[index].rect;
    // The layer moves to the top-left at its native pixel size: 640×360 on a 1280×720 client gives
    // 0.5×0.5.
    r.x = 0.0;
    r.y = 0.0;
    r.width = Fraction(native.cx, client.cx);
    r.height = Fraction(native.cy, client.cy);
}

void CSceneModel::Post(UINT msg, LPARAM lParam) { host_.PostToParent(msg, 0, lParam); }
