// The layer and source half of the commands.
#include <QImage>
#include <QPainter>

#include "platform/duilib/ui_manager.h"
#include "scene/layer_sources.h"
#include "scene/video_frame_observer.h"
#include "shell/scene_commands.h"

namespace {

// The record that replaces a layer's source with a slideshow.
LayerHolder SlideshowRecord(SourceHolder<CCycleImageViewer> slideshow)
{
    LayerData record = EmptyLayer();
    record.type = LAYER_SLIDESHOW;
    record.slideshow = slideshow.release();
    return LayerHolder(record);
}

// Measures the text as drawing it into an empty rectangle does.
void MeasureText(CLayerText& text)
{
    QImage surface(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&surface);
    text.Draw(painter, 0, 0, 0, 0);
}

} // namespace

// ---------------------------------------------------------------- adding sources

bool CSceneCommands::AddText(SourceHolder<CLayerText> text)
{
    if (!text)
        return false;
    MeasureText(*text);
    if (!canvas_.AddTextLayer(std::move(text)))
        return false;
    AddItem(L"文字", true);
    return true;
}

bool CSceneCommands::AddImage(const std::wstring& path)
{
    if (!canvas_.AddImageLayer(path))
        return false;
    AddItem(L"图片", true);
    return true;
}

bool CSceneCommands::AddSlideshow(const std::vector<std::wstring>& paths)
{
    if (!canvas_.AddSlideshowLayer(paths))
        return false;
    AddItem(L"图片幻灯片", true);
    return true;
}

bool CSceneCommands::AddRemoteUser(std::uint32_t uid)
{
    std::wstring text;
    if (uid == host_.GetOwnUid()) {
        if (observer_.GetLocalUser() == nullptr)
            return false;
        text = L"本地流" + std::to_wstring(uid);
    } else {
        const UserVideoEntry* entry = observer_.FindUser(uid);
        if (entry == nullptr)
            return false;
        text = !entry->displayName.empty() ? entry->displayName : L"用户" + std::to_wstring(uid);
    }
    if (!canvas_.AddRemoteUserLayer(uid))
        return false;
    canvas_.RenameLayer(0, text);
    AddItem(text, true);
    host_.MuteRemoteAudio(uid, false);
    return true;
}

// ---------------------------------------------------------------- replacing sources

// The user is heard and the row renamed only when the canvas took the user: an index the
// canvas's scene does not hold (a row of a longer scene that is not on the canvas) changes
// nothing.
void CSceneCommands::ReplaceRemoteUser(std::uint32_t uid)
{
    LayerData record = EmptyLayer();
    record.type = LAYER_RTC_USER;
    record.uid = uid;
    const int index = tree_.GetSelectedLayerIndex();
    if (!canvas_.ReplaceLayerSource(index, LayerHolder(record)))
        return;
    host_.MuteRemoteAudio(uid, false);
    const UserVideoEntry* entry = observer_.FindUser(uid);
    RenameReplacedLayer(index, L"远程用户:" + (entry != nullptr ? entry->displayName : std::to_wstring(uid)));
}

bool CSceneCommands::ReplaceWithImages(const std::vector<std::wstring>& paths)
{
    SourceHolder<CCycleImageViewer> slideshow = canvas_.CreateSlideshow(paths);
    const int index = tree_.GetSelectedLayerIndex();
    if (!slideshow || index < 0 || index >= canvas_.GetLayerCount())
        return false;
    canvas_.ReplaceLayerSource(index, SlideshowRecord(std::move(slideshow)));
    RenameReplacedLayer(index, L"图片");
    return true;
}

void CSceneCommands::RenameReplacedLayer(int index, const std::wstring& text)
{
    // The layer takes the row's text too, so the scene saved after the replacement (on the
    // canvas's "layers changed") comes back with the row the director saw.
    canvas_.RenameLayer(index, text);
    tree_.SetLayerItemText(text);
}

void CSceneCommands::ChangeBackground()
{
    const int n = *counters_.background % 4;
    ++*counters_.background;
    if (canvas_.GetSceneFlag() == 0)
        return;
    const LayerData* layers = canvas_.GetLayers();
    int index = canvas_.GetLayerCount() - 1;
    while (index >= 1 && layers[index].type != LAYER_SLIDESHOW)
        --index;
    if (index < 1)
        return;
    const std::wstring path = DuiLib::CPaintManagerUI::GetInstancePath() + L"images/bg" + std::to_wstring(n) + L".png";
    if (SourceHolder<CCycleImageViewer> slideshow = canvas_.CreateSlideshow({path}))
        canvas_.ReplaceLayerSource(index, SlideshowRecord(std::move(slideshow)));
}

// ---------------------------------------------------------------- layer menu commands

void CSceneCommands::MatchScreen()
{
    const std::wstring scene = tree_.GetCurrentSceneName();
    canvas_.MatchScreen(scene, tree_.GetSelectedLayerIndex());
    SaveChangedScene(scene);
}

void CSceneCommands::ResetSize()
{
    const std::wstring scene = tree_.GetCurrentSceneName();
    canvas_.ResetLayerSize(scene, tree_.GetSelectedLayerIndex());
    SaveChangedScene(scene);
}

// How a layer goes to one end of its scene: the canvas's scene moves it there at once, another
// scene one step at a time, and the tree moves its row.
struct CSceneCommands::LayerEnd {
    void (CSceneModel::*moveOnCanvas)(int index);
    void (CSceneModel::*step)(const std::wstring& scene, int index);
    int direction; // of one step: -1 up, +1 down
    void (CSceneTreeCtrl::*moveRow)();
};

const CSceneCommands::LayerEnd CSceneCommands::kTop{&CSceneModel::MoveLayerToTop, &CSceneModel::MoveLayerUp, -1,
                                                    &CSceneTreeCtrl::MoveItemToTop};
const CSceneCommands::LayerEnd CSceneCommands::kBottom{&CSceneModel::MoveLayerToBottom, &CSceneModel::MoveLayerDown, 1,
                                                       &CSceneTreeCtrl::MoveItemToBottom};

void CSceneCommands::MoveTop() { MoveToEnd(kTop); }

void CSceneCommands::MoveBottom() { MoveToEnd(kBottom); }

void CSceneCommands::MoveToEnd(const LayerEnd& end)
{
    const std::wstring scene = tree_.GetCurrentSceneName();
    const int index = tree_.GetSelectedLayerIndex();
    if (scene == currentScene_) {
        (canvas_.*end.moveOnCanvas)(index);
        canvas_.SelectLayer(0);
        SaveCacheTemplate(scene);
    } else {
        // A row of a scene that is not on the canvas: the scene's own layer moves with it.
        int count = 0;
        canvas_.FindSceneLayers(scene, &count);
        const auto inScene = [count](int i) { return i >= 0 && i < count; };
        for (int i = index; inScene(i) && inScene(i + end.direction); i += end.direction)
            (canvas_.*end.step)(scene, i);
        SaveChangedScene(scene);
    }
    (tree_.*end.moveRow)();
}

void CSceneCommands::MoveUp()
{
    const std::wstring scene = tree_.GetCurrentSceneName();
    const int index = tree_.GetSelectedLayerIndex();
    canvas_.MoveLayerUp(scene, index);
    if (scene == currentScene_)
        canvas_.SelectLayer(index - 1);
    tree_.MoveItemUp();
    SaveChangedScene(scene);
}

void CSceneCommands::MoveDown()
{
    const std::wstring scene = tree_.GetCurrentSceneName();
    canvas_.MoveLayerDown(scene, tree_.GetSelectedLayerIndex());
    tree_.MoveItemDown();
    SaveChangedScene(scene);
}

void CSceneCommands::DeleteLayer()
{
    const std::wstring scene = tree_.GetCurrentSceneName();
    canvas_.DeleteLayer(scene, tree_.GetSelectedLayerIndex());
    tree_.DeleteSelectedItem();
    SaveChangedScene(scene);
}

void CSceneCommands::ToggleKeepAspect() { canvas_.ToggleKeepAspect(); }

void CSceneCommands::SetAspectMode(int mode) { canvas_.SetAspectMode(mode); }
