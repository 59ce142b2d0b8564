#pragma once
// The main window's scene, template and layer commands without the window: they keep the
// canvas's scene model, the scene tree and the cached scene file ("cache_template.xml") in step.
// Every command changes the canvas first, mirrors the change in the tree, and saves the scene
// it changed into the cache file again; a command that is refused halfway leaves the three in
// agreement (no tree row without its layer, no layer without its row).
//
// CTembrovaleDlg owns one and forwards its handlers to it; the window-bound parts (the panel,
// the timer, the layout) are reached through ISceneCommandHost, the dialogs stay in the window.
// The canvas (a CSceneModel, which CShareWnd is), the tree, the current scene name and the
// scene-row map are the window's members, held here by reference. Sources a command creates are held (scene/source_holder.h) until the
// canvas takes them, so a refused add never leaks.
//
// UI thread only. Errors are shown through the platform dialog service (message boxes).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "scene/scene_model.h"
#include "scene/scene_tree_ctrl.h"
#include "scene/source_holder.h"

class CVideoFrameObserver;
class CLayerText;
struct LayoutPreset;

// What the commands need of the main window.
class ISceneCommandHost {
public:
    virtual void ResizeLayout() = 0;
    virtual void Invalidate() = 0;
    // The controller panel: shown with focus or hidden; its normal source buttons (true) or its
    // courseware buttons (false).
    virtual void ShowPanel(bool show) = 0;
    virtual void ShowSlideshowButton(bool normal) = 0;
    // Starts TIMER_FIRST_SCENE, which opens the add-scene dialog.
    virtual void StartFirstSceneTimer() = 0;
    virtual const LayoutPreset& GetLayoutPreset(int n) const = 0;
    virtual void MuteRemoteAudio(std::uint32_t uid, bool mute) = 0;
    virtual std::uint32_t GetOwnUid() const = 0;

protected:
    ~ISceneCommandHost() = default;
};

// The process-wide counters of the commands.
struct SceneCommandCounters {
    int* sceneName;  // number of the next proposed "场景-%d" (1 at start)
    int* background; // next courseware background (1 at start)
};

class CSceneCommands {
public:
    CSceneCommands(CSceneModel& canvas, CSceneTreeCtrl& tree, ISceneCommandHost& host, CVideoFrameObserver& observer,
                   std::wstring& currentScene, std::map<std::wstring, HTREEITEM>& sceneRows,
                   SceneCommandCounters counters);

    // ---- scenes and templates
    // mode: 0 plain, 1 courseware, 2 a copy of the template templateName.
    void AddScene(const std::wstring& name, int mode, const std::wstring& templateName);
    // A layer row under the current scene for the layer the caller has just put on its top: the
    // row's eye shows whether that layer is shown. saveCache: the current scene is saved again.
    bool AddItem(const std::wstring& text, bool saveCache);
    void LoadCacheTemplate();
    bool SaveTemplate(const std::wstring& name, bool ask);
    // Saves the canvas's scene of that name as the cache entry of that name.
    bool SaveCacheTemplate(const std::wstring& name);
    // Copies the tree's row texts of the current scene into the layer names.
    void SyncLayerNames();
    void DeleteScene();
    // The next free "场景-%d"; the counter is left on that number.
    std::wstring ProposeSceneName();

    // ---- canvas and tree messages
    void OnShareWndSelect(int index);
    void OnShareWndSceneChanged(LPARAM what);
    void OnShareWndLayersChanged();
    void OnScenePlay(const std::wstring& scene);
    // The eye of a layer row of the scene was clicked (the tree's selected layer index names
    // the row); wasShown: the eye before the click, as the tree's posted record holds it. The
    // layer and the eye both take the other state, and the scene is cached again.
    void OnSceneVisiable(const std::wstring& scene, bool wasShown);
    void OnSceneDelete(const std::wstring& scene);
    void OnTreeSelectChanged(const std::wstring& scene, int index);
    void OnUpdateTree(const std::wstring& scene, int index);

    // ---- layers and sources
    // Measures the text object and hands it to the canvas; one the canvas refuses goes with its
    // holder.
    bool AddText(SourceHolder<CLayerText> text);
    bool AddImage(const std::wstring& path);
    bool AddSlideshow(const std::vector<std::wstring>& paths);
    bool AddRemoteUser(std::uint32_t uid);
    void ReplaceRemoteUser(std::uint32_t uid);
    // The selected layer shows a slideshow of the paths; false when none could be built.
    bool ReplaceWithImages(const std::vector<std::wstring>& paths);
    void ChangeBackground();
    void MatchScreen();
    void ResetSize();
    void MoveTop();
    void MoveBottom();
    void MoveUp();
    void MoveDown();
    void DeleteLayer();
    void ToggleKeepAspect();
    void SetAspectMode(int mode);

private:
    // Adds the scene to the canvas, switches to it and gives it its tree row; false (canvas
    // and tree as before) when either refuses.
    bool AddSceneWithRow(const std::wstring& name, bool locked);
    // Inserts the held layers (top first), last first, each followed by its row; what the
    // canvas refuses is released.
    void InsertLayers(std::vector<LayerHolder>& layers);
    void AddCoursewareLayout();
    // The selected layer goes to the top or the bottom of its scene, its row with it; on the
    // canvas's scene the top layer is selected afterwards.
    struct LayerEnd;
    static const LayerEnd kTop;
    static const LayerEnd kBottom;
    void MoveToEnd(const LayerEnd& end);
    // The replaced layer's row and the layer itself get the text.
    void RenameReplacedLayer(int index, const std::wstring& text);
    // Saves the scene a tree command changed: its own cache entry.
    void SaveChangedScene(const std::wstring& scene);

    CSceneModel& canvas_;
    CSceneTreeCtrl& tree_;
    ISceneCommandHost& host_;
    CVideoFrameObserver& observer_;
    std::wstring& currentScene_;
    std::map<std::wstring, HTREEITEM>& sceneRows_;
    SceneCommandCounters counters_;
};
