#pragma once
// The scene model of the preview canvas: the layers of the current scene in a fixed live table
// of 64 slots, every other scene as a stored record in a SceneMap keyed by name, the name and
// locked-layout flag of the current scene, the selected layer and the publishing flag.
//
// While a scene is current its layers live in the live table and its stored record is not
// consulted; switching to another scene writes the live table back into that record. An
// operation that names a scene acts on the live table for the current scene and on the stored
// record otherwise.
//
// The model runs without a window: the canvas (CShareWnd) owns it and gives it an ISceneHost
// (client size, repaint, messages to the canvas's parent) and an ISceneMessageBox. Everything
// runs on the UI thread; the model has no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "platform/ui/geometry.h"
#include "scene/layer_data.h"
#include "scene/source_holder.h"

class CVideoFrameObserver;

// Messages to the canvas's parent (absolute numbers).
constexpr UINT WM_SHAREWND_SELECT = 2026;         // sent; wParam = new selected index, -1 none
constexpr UINT WM_SHAREWND_SOURCE_REMOVED = 3030; // sent; a layer of type 1 or 6 was removed
constexpr UINT WM_SHAREWND_SCENE_SWITCHED = 3031; // posted; lParam = the new scene's locked flag
constexpr UINT WM_SHAREWND_SCENE_CHANGED = 3032;  // posted; lParam 0 scene added, 1 none left
constexpr UINT WM_SHAREWND_LAYERS_CHANGED = 3033; // posted; lParam 0

// What the canvas window provides to its model.
class ISceneHost {
public:
    // The canvas client area in pixels.
    virtual SIZE GetClientSize() const = 0;
    virtual void Repaint() = 0;
    // PostMessage / SendMessage to the canvas's parent window.
    virtual BOOL PostToParent(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~ISceneHost() = default;
};

// The plain message box the model shows (type: MB_ buttons and icon).
class ISceneMessageBox {
public:
    virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) = 0;

protected:
    ~ISceneMessageBox() = default;
};

// The scene tree's layer rows, as SyncLayerNames reads them.
class ILayerNameSource {
public:
    // The texts of the layer rows under the scene row named sceneName, in row order; empty when
    // there is no such row.
    virtual std::vector<std::wstring> GetLayerItemTexts(const std::wstring& sceneName) const = 0;

protected:
    ~ILayerNameSource() = default;
};

class CSceneModel {
public:
    // observer: the frame observer that gives RTC-user layers their native size (may be null).
    CSceneModel(CVideoFrameObserver* observer, ISceneHost& host, ISceneMessageBox& messageBox);
    // Releases the sources of every scene, as removal does, and frees the stored records.
    ~CSceneModel();
    CSceneModel(const CSceneModel&) = delete;
    CSceneModel& operator=(const CSceneModel&) = delete;

    // ---- Scenes
    // Creates an empty scene; false for an empty or existing name. Does not make it current.
    bool AddScene(const std::wstring& name, bool locked);
    bool SwitchScene(const std::wstring& name);
    // Releases every layer of the scene and removes it.
    void DeleteScene(const std::wstring& name);
    bool HasNoScene() const { return scenes_.empty(); }
    BYTE GetSceneFlag() const { return locked_; }

    // ---- Adding layers to the current scene: each inserts at index 0 and refuses (false,
    // nothing changed) when the scene already holds 64 layers. None changes the selection.
    // Sources come in holders: the new layer takes them, and a refused add releases them.
    //
    // An exact copy of the held record (a template's or a cached scene's layer).
    bool InsertLayer(LayerHolder layer);
    bool AddPlaceholderLayer(const NormalizedRect* rect, int aspectMode, int slotTag);
    // The layer takes over the text object; the caller has measured it (CLayerText::Draw).
    bool AddTextLayer(SourceHolder<CLayerText> text);
    // Shows "打开图片文件失败" and adds nothing when the file is not a readable picture.
    bool AddImageLayer(const std::wstring& path);
    bool AddSlideshowLayer(const std::vector<std::wstring>& paths);
    bool AddSlideshowLayerAt(const std::vector<std::wstring>& paths, const NormalizedRect* rect,
                             const std::wstring& name);
    bool AddRemoteUserLayer(std::uint32_t uid);
    // A viewer of the paths for ReplaceLayerSource, or null for an empty list; adds no layer.
    SourceHolder<CCycleImageViewer> CreateSlideshow(const std::vector<std::wstring>& paths);

    // ---- Operations on a named scene (current or stored). An unknown name or an index outside
    // 0..count-1 changes nothing; the notification is posted all the same.
    void DeleteLayer(const std::wstring& scene, int index);
    // Shows or hides the layer; posts nothing. True when the scene holds the layer.
    bool SetLayerVisible(const std::wstring& scene, int index, bool visible);
    void MoveLayerUp(const std::wstring& scene, int index);
    void MoveLayerDown(const std::wstring& scene, int index);
    void MatchScreen(const std::wstring& scene, int index);
    void ResetLayerSize(const std::wstring& scene, int index);

    // ---- Operations on the current scene
    void MoveLayerToTop(int index);
    void MoveLayerToBottom(int index);
    // Gives the layer the source of the held record, keeping its rect, name, visibility and slot
    // (see ReplaceSource in scene/layer_kinds.h). A source the layer does not take is released
    // with the holder. False, with nothing changed, for an index outside the current scene or an
    // empty holder.
    bool ReplaceLayerSource(int index, LayerHolder source);
    // Gives the layer the name its tree row shows (cut as every layer name is); posts nothing.
    void RenameLayer(int index, const std::wstring& name);
    // Writes the tree's row texts of the current scene into the layer names.
    void SyncLayerNames(const ILayerNameSource* tree);
    // index -1 clears the selection; an index outside -1..count-1 changes nothing.
    void SelectLayer(int index);
    void ToggleKeepAspect();
    void SetAspectMode(int mode);
    void SetPublishing(bool publishing) { publishing_ = publishing ? 1 : 0; }
    bool IsPublishing() const { return publishing_ != 0; }
    // Makes the layer as large as the canvas allows, keeping its ratio, centred on the other
    // axis; unchanged when its width or height is zero.
    void FitLayer(int index);

    // ---- Read access for the canvas, the live composition, the layout presets and the store
    int GetLayerCount() const { return count_; }
    LayerData* GetLayers() { return live_.get(); }
    const LayerData* GetLayers() const { return live_.get(); }
    int GetSelectedLayer() const { return selected_; }
    const std::wstring& GetCurrentSceneName() const { return currentName_; }
    const SceneMap& GetScenes() const { return scenes_; }
    bool HasScene(const std::wstring& name) const;
    CVideoFrameObserver* GetFrameObserver() const { return observer_; }
    // The up-to-date layers of a scene: the live table for the current scene, the stored record
    // otherwise; null (count 0) for an unknown name.
    const LayerData* FindSceneLayers(const std::wstring& name, int* count) const;

private:
    // The layers and count of one scene, live or stored.
    struct LayerTable {
        std::int32_t* count;
        LayerData* layers;
        bool live;
    };

    bool FindTable(const std::wstring& name, LayerTable* table);
    LayerTable LiveTable();
    SceneData* FindStored(const std::wstring& name) const;
    bool InsertAtTop(const LayerData& layer);
    // Inserts the held record at the top; the table takes its sources only when it fits.
    bool InsertHeld(LayerHolder& layer);
    // A visible layer of the type and name sized width x height pixels of the canvas.
    LayerData SizedLayer(std::int32_t type, const wchar_t* name, double width, double height) const;

    void RemoveLayerAt(const LayerTable& table, int index);
    void ResetLayerSizeIn(const LayerTable& table, int index);
    void ClampSelection();
    void Post(UINT msg, LPARAM lParam);

    CVideoFrameObserver* observer_;
    ISceneHost& host_;
    ISceneMessageBox& messageBox_;

    std::unique_ptr<LayerData[]> live_;
    std::int32_t count_ = 0;
    std::wstring currentName_;
    // False while the current name names no stored scene (it was deleted while current, or it
    // was never added): the live table then belongs to no record and is never written back.
    bool currentStored_ = false;
    SceneMap scenes_;
    BYTE locked_ = 0;
    int selected_ = -1;
    BYTE publishing_ = 0;
};
