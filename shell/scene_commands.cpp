// The scene and template half of the commands.
#include "shell/scene_commands.h"

#include <algorithm>

#include "platform/duilib/ui_manager.h"
#include "platform/ui/dialog_service.h"
#include "scene/template_manager.h"
#include "shell/handler_log.h"
#include "shell/main_window_geometry.h"

CSceneCommands::CSceneCommands(CSceneModel& canvas, CSceneTreeCtrl& tree, ISceneCommandHost& host,
                               CVideoFrameObserver& observer, std::wstring& currentScene,
                               std::map<std::wstring, HTREEITEM>& sceneRows, SceneCommandCounters counters)
    : canvas_(canvas), tree_(tree), host_(host), observer_(observer), currentScene_(currentScene),
      sceneRows_(sceneRows), counters_(counters)
{
}

// ---------------------------------------------------------------- scenes

bool CSceneCommands::AddSceneWithRow(const std::wstring& name, bool locked)
{
    if (!canvas_.AddScene(name, locked))
        return false;
    SceneTreeItem item;
    item.text = name;
    item.sceneName = name;
    const HTREEITEM row = tree_.AddItem(item, TVI_ROOT, TVI_FIRST);
    if (row == nullptr) {
        canvas_.DeleteScene(name);
        return false;
    }
    canvas_.SwitchScene(name);
    sceneRows_[name] = row;
    currentScene_ = name;
    tree_.SetCurrentSceneName(name);
    return true;
}

void CSceneCommands::AddScene(const std::wstring& name, int mode, const std::wstring& templateName)
{
    if (name.empty())
        return;
    if (mode == 0) {
        host_.ShowSlideshowButton(true);
        AddSceneWithRow(name, false);
    } else if (mode == 1) {
        if (AddSceneWithRow(name, true)) {
            tree_.AddProtectedScene(name);
            host_.ShowSlideshowButton(false);
            AddCoursewareLayout();
            SaveCacheTemplate(currentScene_);
        }
    } else if (mode == 2) {
        host_.ShowSlideshowButton(true);
        std::vector<LayerHolder> layers;
        if (CTemplateManager::GetInstance().TakeTemplate(templateName, &layers) && AddSceneWithRow(name, false)) {
            InsertLayers(layers);
            SaveCacheTemplate(currentScene_); // kept for the next start like every edited scene
        }
    }
    host_.ResizeLayout();
}

void CSceneCommands::AddCoursewareLayout()
{
    const LayoutPreset& preset = host_.GetLayoutPreset(0);
    const NormalizedRect whole{0, 0, 1, 1};
    const std::wstring background = DuiLib::CPaintManagerUI::GetInstancePath() + L"images/bg0.png";
    if (canvas_.AddSlideshowLayerAt({background}, &whole, L"背景"))
        AddItem(L"背景", false);
    if (canvas_.AddPlaceholderLayer(&preset.a, ASPECT_4_3, kSlotTagA))
        AddItem(L"未命名", false);
    if (canvas_.AddPlaceholderLayer(&preset.b, ASPECT_16_9, kSlotTagB))
        AddItem(L"未命名", false);
}

void CSceneCommands::InsertLayers(std::vector<LayerHolder>& layers)
{
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        const std::wstring name = GetLayerName(layer->Get());
        if (canvas_.InsertLayer(std::move(*layer))) // what the canvas refuses, it releases
            AddItem(name, false);
    }
}

bool CSceneCommands::AddItem(const std::wstring& text, bool saveCache)
{
    HandlerLog log("CTembrovaleDlg::AddItem");
    SceneTreeItem item;
    item.text = text;
    item.sceneName = currentScene_;
    int count = 0; // the row is the current scene's first, as its new layer is the top one
    const LayerData* layers = canvas_.FindSceneLayers(currentScene_, &count);
    item.visible = count == 0 || layers[0].visible ? 1 : 0;
    const auto row = sceneRows_.find(currentScene_);
    const bool inserted = row != sceneRows_.end() && tree_.AddItem(item, row->second, TVI_FIRST) != nullptr;
    if (inserted)
        tree_.ExpandItem(row->second);
    if (saveCache)
        SaveCacheTemplate(currentScene_);
    return inserted;
}

void CSceneCommands::LoadCacheTemplate()
{
    CTemplateManager& store = CTemplateManager::GetInstance();
    if (!store.Load(true) || store.GetCacheScenes().empty()) {
        host_.StartFirstSceneTimer();
        return;
    }
    host_.ShowSlideshowButton(true);
    std::vector<std::wstring> names;
    for (const auto& entry : store.GetCacheScenes())
        if (entry.second)
            names.push_back(entry.first);
    bool restored = false;
    for (const std::wstring& name : names) {
        std::vector<LayerHolder> layers;
        store.TakeScene(name, true, &layers);
        if (AddSceneWithRow(name, false)) {
            InsertLayers(layers);
            restored = true;
        }
    }
    // A cache of which no scene could be restored (an unnamed entry) is no cache.
    if (!restored)
        host_.StartFirstSceneTimer();
}

std::wstring CSceneCommands::ProposeSceneName()
{
    std::wstring name = L"场景-" + std::to_wstring(*counters_.sceneName);
    while (canvas_.HasScene(name)) {
        ++*counters_.sceneName;
        name = L"场景-" + std::to_wstring(*counters_.sceneName);
    }
    return name;
}

void CSceneCommands::DeleteScene()
{
    // When it was the scene on the canvas and others remain, the tree plays the first of them.
    const std::wstring name = tree_.GetSelectedSceneName();
    canvas_.DeleteScene(name);
    tree_.DeleteSceneItem(name);
    sceneRows_.erase(name);
    if (canvas_.HasNoScene()) {
        currentScene_.clear();
        host_.ResizeLayout();
    }
    CTemplateManager::GetInstance().Delete(name, true);
}

// ---------------------------------------------------------------- templates and the cache

// The old template of that name goes in the same write that stores the new one, so a save that
// fails keeps it.
bool CSceneCommands::SaveTemplate(const std::wstring& name, bool ask)
{
    CTemplateManager& store = CTemplateManager::GetInstance();
    const auto templates = store.List(false);
    const bool exists =
        std::any_of(templates.begin(), templates.end(), [&name](const auto& entry) { return entry.first == name; });
    if (exists && ask &&
        ui::GetDialogService().MessageBox(nullptr, L"已经存在该模板，是否覆盖？", L"提示", MB_OKCANCEL) != IDOK)
        return false;
    const bool saved = store.Replace(currentScene_, name, false);
    if (!saved && ask)
        ui::GetDialogService().MessageBox(nullptr, L"场景另存为模板失败", L"错误", MB_OK);
    return saved;
}

bool CSceneCommands::SaveCacheTemplate(const std::wstring& name)
{
    HandlerLog log("CTembrovaleDlg::SaveCacheTemplate");
    return CTemplateManager::GetInstance().Replace(name, name, true);
}

void CSceneCommands::SaveChangedScene(const std::wstring& scene)
{
    if (scene != currentScene_ && canvas_.HasScene(scene))
        SaveCacheTemplate(scene);
}

void CSceneCommands::SyncLayerNames() { canvas_.SyncLayerNames(&tree_); }

// ---------------------------------------------------------------- canvas and tree messages

void CSceneCommands::OnShareWndSelect(int index)
{
    // A selection on the canvas makes the canvas's scene the one the layer commands address,
    // so that its context menu never acts on a scene last right-clicked in the tree.
    tree_.SetCurrentSceneName(currentScene_);
    tree_.SelectLayerItem(currentScene_, index);
}

void CSceneCommands::OnShareWndSceneChanged(LPARAM what)
{
    if (what == 0 || what == 1)
        host_.ShowPanel(what == 0);
}

void CSceneCommands::OnShareWndLayersChanged() { SaveCacheTemplate(currentScene_); }

void CSceneCommands::OnScenePlay(const std::wstring& scene)
{
    currentScene_ = scene;
    canvas_.SwitchScene(scene);
    tree_.SetCurrentSceneName(scene);
    host_.ShowSlideshowButton(canvas_.GetSceneFlag() == 0);
    host_.Invalidate();
}

// One new state for both, so the eye never says the opposite of the canvas: a row whose scene
// holds no such layer gets its old eye back.
void CSceneCommands::OnSceneVisiable(const std::wstring& scene, bool wasShown)
{
    const int index = tree_.GetSelectedLayerIndex();
    const bool changed = canvas_.SetLayerVisible(scene, index, !wasShown);
    tree_.SetLayerItemVisible(scene, index, changed ? !wasShown : wasShown);
    if (canvas_.HasScene(scene))
        SaveCacheTemplate(scene);
}

void CSceneCommands::OnSceneDelete(const std::wstring& scene)
{
    canvas_.DeleteLayer(scene, tree_.GetSelectedLayerIndex());
    SaveChangedScene(scene);
}

void CSceneCommands::OnTreeSelectChanged(const std::wstring& scene, int index)
{
    canvas_.SelectLayer(scene == currentScene_ ? index : -1);
}

void CSceneCommands::OnUpdateTree(const std::wstring& scene, int index) { tree_.DeleteLayerItem(scene, index); }
