// The scene, template and layer commands over the real scene model, scene tree, template files
// in a temporary folder and frame observer; the window is a recording host.
#include "shell/scene_commands.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/setting.h"
#include "platform/duilib/ui_manager.h"
#include "platform/os/codepage.h"
#include "scene/template_manager.h"
#include "scene/video_frame_observer.h"
#include "shell/main_window_geometry.h"
#include "tests/fixtures/civil_time.h"
#include "tests/scene/canvas_fixtures.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"

namespace {

using Names = std::vector<std::wstring>;

class RecordingWindow : public ISceneCommandHost {
public:
    void ResizeLayout() override { calls.push_back(L"resize"); }
    void Invalidate() override { calls.push_back(L"invalidate"); }
    void ShowPanel(bool show) override { calls.push_back(show ? L"panel shown" : L"panel hidden"); }
    void ShowSlideshowButton(bool normal) override
    {
        calls.push_back(normal ? L"normal buttons" : L"courseware buttons");
    }
    void StartFirstSceneTimer() override { calls.push_back(L"first-scene timer"); }
    const LayoutPreset& GetLayoutPreset(int n) const override { return kLayoutPresetTable[n & 3]; }
    void MuteRemoteAudio(std::uint32_t uid, bool mute) override
    {
        calls.push_back((mute ? L"mute " : L"unmute ") + std::to_wstring(uid));
    }
    std::uint32_t GetOwnUid() const override { return ownUid; }

    std::vector<std::wstring> calls;
    std::uint32_t ownUid = 7;
};

class SceneCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        CSetting::GetInstance().SetServer(os::Utf8ToWide(service.HostPort()));
        store.SetShareWnd(&model);
        store.SetLocalClockForTesting([this] { return now; });
        parent.resize(400, 900);
        tree->setGeometry(0, 0, 300, 900);
        parent.show();
    }
    void TearDown() override
    {
        store.SetShareWnd(nullptr);
        store.SetLocalClockForTesting(nullptr);
    }

    // The canvas's layer names of a scene, top first.
    Names Layers(const std::wstring& scene)
    {
        int count = 0;
        const LayerData* layers = model.FindSceneLayers(scene, &count);
        Names names;
        for (int i = 0; i < count; ++i)
            names.push_back(GetLayerName(layers[i]));
        return names;
    }
    // The layer names of the scene's cache entry, top first; "-" for no entry.
    Names Cached(const std::wstring& scene)
    {
        if (!store.Load(true))
            return {L"-"};
        const auto found = store.GetCacheScenes().find(scene);
        if (found == store.GetCacheScenes().end() || !found->second)
            return {L"-"};
        Names names;
        for (int i = 0; i < found->second->count; ++i)
            names.push_back(GetLayerName(found->second->layers[i]));
        return names;
    }
    // The rectangle of the named layer in the scene's cache entry; none when it holds no such layer.
    std::optional<NormalizedRect> CachedRect(const std::wstring& scene, const std::wstring& layer)
    {
        if (!store.Load(true))
            return std::nullopt;
        const auto found = store.GetCacheScenes().find(scene);
        if (found == store.GetCacheScenes().end() || !found->second)
            return std::nullopt;
        for (int i = 0; i < found->second->count; ++i)
            if (GetLayerName(found->second->layers[i]) == layer)
                return found->second->layers[i].rect;
        return std::nullopt;
    }
    // The scene rows, top first.
    Names Scenes() const
    {
        Names names;
        for (int i = 0; tree->GetRootItem(i) != nullptr; ++i)
            names.push_back(tree->GetItemText(tree->GetRootItem(i)));
        return names;
    }
    Names Rows(const std::wstring& scene) const { return tree->GetLayerItemTexts(scene); }
    // A right click on a row, as the director opens the tree's menu (closed again at once).
    void RightClick(HTREEITEM row) { RightClick(*tree, row); }
    static void RightClick(CSceneTreeCtrl& on, HTREEITEM row)
    {
        on.ExpandItem(on.GetParentItem(row) != nullptr ? on.GetParentItem(row) : row);
        QTimer::singleShot(50, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        const RECT r = on.GetItemRect(row);
        scenetest::Click(on.viewport(), Qt::RightButton, QPoint(100, (r.top + r.bottom) / 2));
    }
    void RightClickLayer(const std::wstring& scene, int index)
    {
        RightClick(tree->GetChildItem(sceneRows.at(scene), index));
    }
    // Delivers what the tree posted to the handlers the main window calls for it.
    void DeliverTree() { DeliverTree(commands); }
    void DeliverTree(CSceneCommands& to)
    {
        scenetest::RecordingParent::Deliver();
        const auto posted = parent.messages;
        parent.messages.clear();
        for (const auto& m : posted) {
            if (m.msg == WM_SCENE_PLAY)
                to.OnScenePlay(m.record.sceneName);
            else if (m.msg == WM_SCENE_VISIABLE)
                to.OnSceneVisiable(m.record.sceneName, m.record.visible != 0);
            else if (m.msg == WM_SCENE_DELETE)
                to.OnSceneDelete(m.record.sceneName);
            else if (m.msg == WM_TREE_SELECT_CHANGED)
                to.OnTreeSelectChanged(m.record.sceneName, m.record.layerIndex);
        }
    }
    // A left click on the eye of a layer row.
    static void ClickEye(CSceneTreeCtrl& on, HTREEITEM row)
    {
        on.ExpandItem(on.GetParentItem(row));
        const RECT r = on.GetItemRect(row);
        scenetest::Click(on.viewport(), Qt::LeftButton, QPoint(25, (r.top + r.bottom) / 2));
    }
    // The eyes of a scene row's layer rows, top first (-1 for a row without a record).
    static std::vector<int> Eyes(const CSceneTreeCtrl& on, HTREEITEM sceneRow)
    {
        std::vector<int> eyes;
        for (int i = 0; i < on.GetChildCount(sceneRow); ++i) {
            const SceneTreeItem* record = on.GetRecord(on.GetChildItem(sceneRow, i));
            eyes.push_back(record != nullptr ? record->visible : -1);
        }
        return eyes;
    }
    // The visible flags of a scene's layers, top first.
    static std::vector<int> Shown(const CSceneModel& on, const std::wstring& scene)
    {
        int count = 0;
        const LayerData* layers = on.FindSceneLayers(scene, &count);
        std::vector<int> shown;
        for (int i = 0; i < count; ++i)
            shown.push_back(layers[i].visible);
        return shown;
    }
    // Delivers the canvas's posted "layers changed" messages, as the window's message loop does.
    void DeliverPosted()
    {
        const auto posted = host.messages;
        host.messages.clear();
        for (const scenetest::Message& m : posted)
            if (m.msg == WM_SHAREWND_LAYERS_CHANGED && !m.sent)
                commands.OnShareWndLayersChanged();
    }
    // A plain scene with named placeholder layers, top first, and their rows.
    void PlainScene(const std::wstring& name, const Names& layers)
    {
        commands.AddScene(name, 0, L"");
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            LayerData layer = EmptyLayer();
            layer.type = LAYER_PLACEHOLDER;
            layer.visible = 1;
            layer.rect = {0.1, 0.1, 0.2, 0.2};
            SetLayerName(layer, *it);
            ASSERT_TRUE(model.InsertLayer(LayerHolder(layer)));
            commands.AddItem(*it, false);
        }
        host.messages.clear();
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    devservice::DevService service;
    tvtest::ScriptedPrompts prompts;
    std::tm now = tvtest::CivilTime(2026, 12, 14, 9, 30, 0);
    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    CVideoFrameObserver observer;
    CSceneModel model{&observer, host, box};
    CTemplateManager& store = CTemplateManager::GetInstance();
    scenetest::RecordingParent parent;
    CSceneTreeCtrl* tree = new CSceneTreeCtrl(&parent); // the parent's child
    RecordingWindow window;
    std::wstring current;
    std::map<std::wstring, HTREEITEM> sceneRows;
    int sceneCounter = 1;
    int backgroundCounter = 1;
    CSceneCommands commands{model, *tree, window, observer, current, sceneRows, {&sceneCounter, &backgroundCounter}};

    // A second window restoring the same files, as after a restart; the store saves from its
    // canvas while it lives.
    struct Restart {
        explicit Restart(SceneCommandsTest& test) : test(test)
        {
            test.store.SetShareWnd(&model);
            tree->setGeometry(0, 0, 300, 900);
            tree->show();
            commands.LoadCacheTemplate();
        }
        ~Restart() { test.store.SetShareWnd(&test.model); }

        SceneCommandsTest& test;
        scenetest::RecordingHost host;
        CSceneModel model{&test.observer, host, test.box};
        CSceneTreeCtrl* tree = new CSceneTreeCtrl(&test.parent); // the parent's child
        RecordingWindow window;
        std::wstring current;
        std::map<std::wstring, HTREEITEM> rows;
        CSceneCommands commands{
            model, *tree, window, test.observer, current, rows, {&test.sceneCounter, &test.backgroundCounter}};

        // A layer on the current scene through its command path: the canvas, the row, the cache.
        void AddLayer(const std::wstring& name)
        {
            LayerData layer = EmptyLayer();
            layer.type = LAYER_PLACEHOLDER;
            layer.rect = {0.1, 0.1, 0.2, 0.2};
            SetLayerName(layer, name);
            ASSERT_TRUE(model.InsertLayer(LayerHolder(layer)));
            commands.AddItem(name, true);
        }
        // The scene rows, in name order.
        Names SceneNames() const
        {
            Names names;
            for (int i = 0; tree->GetRootItem(i) != nullptr; ++i)
                names.push_back(tree->GetItemText(tree->GetRootItem(i)));
            std::sort(names.begin(), names.end());
            return names;
        }
    };

    // The names of the chosen file's entries, in name order (each as often as it is stored).
    Names Stored(bool cache)
    {
        Names names;
        for (const auto& entry : store.List(cache))
            names.push_back(entry.first);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The layer names of a stored template, top first.
    Names TemplateLayers(const std::wstring& name)
    {
        const SceneData* scene = store.GetTemplate(name);
        Names names;
        for (int i = 0; scene != nullptr && i < scene->count; ++i)
            names.push_back(GetLayerName(scene->layers[i]));
        return names;
    }
};

TEST_F(SceneCommandsTest, AddSceneByMode)
{
    PlainScene(L"源", {L"文字", L"图片"});
    ASSERT_TRUE(store.Save(L"源", L"模板", false));
    struct Row {
        const char* what;
        std::wstring name;
        int mode;
        std::wstring templateName;
        std::wstring currentAfter;
        Names layers;
        std::vector<std::wstring> calls;
        Names cached = {L"-"}; // a plain scene is cached at its first layer change
    };
    const Row rows[] = {
        {"plain", L"甲", 0, L"", L"甲", {}, {L"normal buttons", L"resize"}},
        {"from a template",
         L"乙",
         2,
         L"模板",
         L"乙",
         {L"文字", L"图片"},
         {L"normal buttons", L"resize"},
         {L"文字", L"图片"}},
        {"unknown template", L"丙", 2, L"无", L"乙", {}, {L"normal buttons", L"resize"}},
        {"taken name", L"甲", 0, L"", L"乙", {}, {L"normal buttons", L"resize"}},
        {"no such mode", L"丁", 3, L"", L"乙", {}, {L"resize"}},
        {"empty name", L"", 0, L"", L"乙", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        window.calls.clear();
        const Names scenesBefore = Scenes();
        commands.AddScene(row.name, row.mode, row.templateName);
        EXPECT_EQ(window.calls, row.calls);
        EXPECT_EQ(current, row.currentAfter);
        EXPECT_EQ(tree->GetCurrentSceneName(), row.currentAfter);
        EXPECT_EQ(model.GetCurrentSceneName(), row.currentAfter);
        if (row.currentAfter == row.name) {
            EXPECT_EQ(Scenes().front(), row.name);
            EXPECT_EQ(Layers(row.name), row.layers);
            EXPECT_EQ(Rows(row.name), row.layers);
            EXPECT_EQ(Cached(row.name), row.cached);
        } else {
            EXPECT_EQ(Scenes(), scenesBefore);
        }
    }
}

TEST_F(SceneCommandsTest, ACoursewareSceneHoldsTheTwoSlotsOverTheBackgroundAndIsCached)
{
    commands.AddScene(L"课件", 1, L"");
    EXPECT_EQ(window.calls, (std::vector<std::wstring>{L"courseware buttons", L"resize"}));
    EXPECT_EQ(model.GetSceneFlag(), 1);
    ASSERT_EQ(model.GetLayerCount(), 3);
    const LayerData* layers = model.GetLayers();
    const LayoutPreset& preset = kLayoutPresetTable[0];
    EXPECT_EQ(layers[0].type, LAYER_PLACEHOLDER);
    EXPECT_EQ(layers[0].slotTag, 2122);
    EXPECT_EQ(layers[0].aspectMode, ASPECT_16_9);
    EXPECT_DOUBLE_EQ(layers[0].rect.x, preset.b.x);
    EXPECT_DOUBLE_EQ(layers[0].rect.width, preset.b.width);
    EXPECT_EQ(layers[1].slotTag, 2121);
    EXPECT_EQ(layers[1].aspectMode, ASPECT_4_3);
    EXPECT_DOUBLE_EQ(layers[1].rect.y, preset.a.y);
    EXPECT_EQ(layers[2].type, LAYER_SLIDESHOW);
    EXPECT_EQ(GetLayerName(layers[2]), L"背景");
    EXPECT_DOUBLE_EQ(layers[2].rect.width, 1.0);
    EXPECT_DOUBLE_EQ(layers[2].rect.height, 1.0);
    ASSERT_NE(layers[2].slideshow, nullptr);
    EXPECT_EQ(layers[2].slideshow->GetPaths(), Names{DuiLib::CPaintManagerUI::GetInstancePath() + L"images/bg0.png"});
    EXPECT_EQ(Rows(L"课件"), (Names{L"未命名", L"未命名", L"背景"}));
    EXPECT_EQ(Cached(L"课件"), Layers(L"课件"));
}

TEST_F(SceneCommandsTest, RestoringTheCacheListsTheScenesNewestFirstAndLeavesTheLastCurrent)
{
    commands.LoadCacheTemplate();
    EXPECT_EQ(window.calls, std::vector<std::wstring>{L"first-scene timer"});

    PlainScene(L"A", {L"a1", L"a2"});
    commands.SaveCacheTemplate(L"A");
    PlainScene(L"B", {L"b1"});
    commands.SaveCacheTemplate(L"B");

    Restart restart(*this);
    EXPECT_EQ(restart.window.calls, std::vector<std::wstring>{L"normal buttons"});
    EXPECT_EQ(restart.tree->GetItemText(restart.tree->GetRootItem(0)), L"B");
    EXPECT_EQ(restart.tree->GetItemText(restart.tree->GetRootItem(1)), L"A");
    EXPECT_EQ(restart.current, L"B");
    EXPECT_EQ(restart.model.GetCurrentSceneName(), L"B");
    EXPECT_EQ(restart.tree->GetLayerItemTexts(L"A"), (Names{L"a1", L"a2"}));
    int count = 0;
    restart.model.FindSceneLayers(L"A", &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetLayerName(restart.model.GetLayers()[0]), L"b1");
}

TEST_F(SceneCommandsTest, ARestartBringsBackEveryWrittenSceneAsAPlainOne)
{
    commands.AddScene(L"课件", 1, L"");
    commands.AddScene(L"空场景", 0, L""); // a plain scene is written with its first layer only

    Restart restart(*this);
    EXPECT_EQ(restart.SceneNames(), Names{L"课件"});
    EXPECT_EQ(restart.window.calls, std::vector<std::wstring>{L"normal buttons"});
    EXPECT_EQ(restart.model.GetSceneFlag(), 0);
    EXPECT_EQ(restart.tree->GetLayerItemTexts(L"课件"), (Names{L"未命名", L"未命名", L"背景"}));
    ASSERT_EQ(restart.model.GetLayerCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(restart.model.GetLayers()[i].slotTag, 0) << "layer " << i;
}

TEST_F(SceneCommandsTest, SavingOverAnExistingTemplateAsksFirst)
{
    PlainScene(L"场景-1", {L"x"});
    ASSERT_TRUE(commands.SaveTemplate(L"T", true));
    const std::string first = tvtest::ReadFile(dir.file("template.xml"));
    EXPECT_TRUE(prompts.prompts.empty());

    now = tvtest::CivilTime(2026, 12, 15, 8, 0, 0);
    prompts.answers = {IDCANCEL};
    EXPECT_FALSE(commands.SaveTemplate(L"T", true));
    EXPECT_EQ(prompts.Boxes(), std::vector<std::wstring>{L"提示|已经存在该模板，是否覆盖？|1"});
    EXPECT_EQ(tvtest::ReadFile(dir.file("template.xml")), first);

    prompts.answers = {IDOK};
    EXPECT_TRUE(commands.SaveTemplate(L"T", true));
    const auto listed = store.List(false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(tvtest::ReadFile(dir.file("template.xml")), first);

    EXPECT_TRUE(commands.SaveTemplate(L"T", false)); // without asking
    EXPECT_EQ(prompts.prompts.size(), 2u);
    EXPECT_EQ(store.List(false).size(), 1u);
}

// A save over a template that cannot be made (no scene on the canvas) keeps the old template;
// so does a cache save for a scene the canvas does not hold.
TEST_F(SceneCommandsTest, ASaveThatFailsKeepsTheEntryItWouldHaveReplaced)
{
    PlainScene(L"场景-1", {L"x"});
    ASSERT_TRUE(commands.SaveTemplate(L"T", true));
    ASSERT_TRUE(commands.SaveCacheTemplate(L"场景-1"));
    const std::string templates = tvtest::ReadFile(dir.file("template.xml"));
    const std::string cache = tvtest::ReadFile(dir.file("cache_template.xml"));

    Restart empty(*this);
    RightClick(*empty.tree, empty.rows.at(L"场景-1"));
    empty.commands.DeleteScene(); // the director deleted the only scene
    ASSERT_TRUE(empty.model.HasNoScene());
    ASSERT_EQ(empty.current, L"");
    const std::string cacheWithout = tvtest::ReadFile(dir.file("cache_template.xml"));

    prompts.answers = {IDOK};
    EXPECT_FALSE(empty.commands.SaveTemplate(L"T", true));
    EXPECT_EQ(prompts.Boxes(),
              (std::vector<std::wstring>{L"提示|已经存在该模板，是否覆盖？|1", L"错误|场景另存为模板失败|0"}));
    EXPECT_EQ(tvtest::ReadFile(dir.file("template.xml")), templates);
    EXPECT_EQ(TemplateLayers(L"T"), Names{L"x"});

    tvtest::WriteFile(dir.file("cache_template.xml"), cache);
    EXPECT_FALSE(empty.commands.SaveCacheTemplate(L"场景-1"));
    EXPECT_EQ(tvtest::ReadFile(dir.file("cache_template.xml")), cache);
    EXPECT_NE(cacheWithout, cache);
}

// Names the ANSI code page cannot hold (an emoji, Hangul), and names that differ only in such a
// character, go through every scene and template command as the director typed them.
TEST_F(SceneCommandsTest, EveryNameTheDirectorCanTypeSurvivesTheSceneAndTemplateCommands)
{
    struct Row {
        const char* what;
        std::wstring name;
        std::wstring other; // a second scene and template beside it
    };
    const Row rows[] = {
        {"plain Chinese", L"直播", L"彩排"},
        {"an emoji", L"直播🎉", L"彩排"},
        {"Hangul", L"생방송", L"리허설"},
        {"differs from the other only in an emoji", L"直播🎈", L"直播🎉"},
    };
    const Names layers{L"n4", L"n3", L"n2", L"n1"};
    int folderNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string folder = dir.file("names-" + std::to_string(folderNumber++));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        tvtest::ScopedCurrentDir cd(folder);
        Names both{row.name, row.other};
        std::sort(both.begin(), both.end());
        prompts.prompts.clear();
        {
            Restart first(*this); // the first start, without a cache
            first.commands.AddScene(row.other, 0, L"");
            first.AddLayer(L"o1");
            first.commands.AddScene(row.name, 0, L"");
            for (const wchar_t* layer : {L"n1", L"n2", L"n3"})
                first.AddLayer(layer); // each change saves the scene again
            EXPECT_EQ(Stored(true), both);

            ASSERT_TRUE(first.commands.SaveTemplate(row.other, true));
            ASSERT_TRUE(first.commands.SaveTemplate(row.name, true));
            EXPECT_TRUE(prompts.prompts.empty());
            first.AddLayer(L"n4");
            prompts.answers = {IDOK};
            ASSERT_TRUE(first.commands.SaveTemplate(row.name, true)); // overwrite
            EXPECT_EQ(prompts.Boxes(), std::vector<std::wstring>{L"提示|已经存在该模板，是否覆盖？|1"});
            EXPECT_EQ(Stored(false), both);
            EXPECT_EQ(TemplateLayers(row.name), layers);

            const std::wstring renamed = row.name + L"🎬";
            ASSERT_TRUE(store.Rename(row.name, renamed));
            Names afterRename{renamed, row.other};
            std::sort(afterRename.begin(), afterRename.end());
            EXPECT_EQ(Stored(false), afterRename);
            EXPECT_EQ(TemplateLayers(renamed), layers);
        }
        {
            Restart second(*this); // every scene as last changed
            EXPECT_EQ(second.SceneNames(), both);
            EXPECT_EQ(second.tree->GetLayerItemTexts(row.name), layers);
            EXPECT_EQ(second.tree->GetLayerItemTexts(row.other), Names{L"o1"});
            RightClick(*second.tree, second.rows.at(row.name));
            second.commands.DeleteScene();
            EXPECT_EQ(Stored(true), Names{row.other});
        }
        {
            Restart third(*this); // the deleted scene stays deleted
            EXPECT_EQ(third.SceneNames(), Names{row.other});
        }
    }
}

// A cache file whose entries cannot become scenes leaves the director no scene: the first-scene
// timer opens the add-scene dialog as without a cache.
TEST_F(SceneCommandsTest, ACacheWithoutARestorableSceneStartsTheFirstSceneTimer)
{
    tvtest::WriteFile(dir.file("cache_template.xml"),
                      "<?xml version=\"1.0\"?>\n<Template><Scene name=\"\"><Frame type=\"0\"/></Scene></Template>\n");
    commands.LoadCacheTemplate();
    ASSERT_FALSE(window.calls.empty());
    EXPECT_EQ(window.calls.back(), L"first-scene timer");
    EXPECT_TRUE(model.HasNoScene());
}

// Adding a layer row and saving the cache write their Enter and Leave records, nested.
TEST_F(SceneCommandsTest, AddItemAndTheCacheSaveLogTheirEntryAndExit)
{
    PlainScene(L"A", {});
    SetLogLevel(LOG_DEBUG);
    SetLogFile(dir.file("scenes.log").c_str());
    commands.AddItem(L"x", true);
    const std::string log = tvtest::ReadFile(dir.file("scenes.log"));
    std::vector<std::size_t> at;
    for (const char* record : {"Enter CTembrovaleDlg::AddItem", "Enter CTembrovaleDlg::SaveCacheTemplate",
                               "Leave CTembrovaleDlg::SaveCacheTemplate", "Leave CTembrovaleDlg::AddItem"}) {
        at.push_back(log.find(record));
        EXPECT_NE(at.back(), std::string::npos) << record;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

TEST_F(SceneCommandsTest, TheProposedNameSkipsTakenNames)
{
    commands.AddScene(L"场景-1", 0, L"");
    commands.AddScene(L"场景-2", 0, L"");
    EXPECT_EQ(commands.ProposeSceneName(), L"场景-3");
    EXPECT_EQ(sceneCounter, 3);
    sceneCounter = 5;
    EXPECT_EQ(commands.ProposeSceneName(), L"场景-5");
}

TEST_F(SceneCommandsTest, DeletingScenes)
{
    PlainScene(L"A", {L"a1"});
    commands.SaveCacheTemplate(L"A");
    PlainScene(L"B", {L"b1"});
    commands.SaveCacheTemplate(L"B");
    PlainScene(L"C", {L"c1"});

    // Not the current one: the current scene stays.
    RightClick(sceneRows.at(L"A"));
    commands.DeleteScene();
    DeliverTree();
    EXPECT_EQ(current, L"C");
    EXPECT_EQ(Scenes(), (Names{L"C", L"B"}));
    EXPECT_EQ(sceneRows.count(L"A"), 0u);
    EXPECT_EQ(Cached(L"A"), Names{L"-"});
    EXPECT_EQ(Cached(L"B"), Names{L"b1"});

    // The current one: the canvas goes on with a remaining scene, and all three agree.
    RightClick(sceneRows.at(L"C"));
    commands.DeleteScene();
    DeliverTree();
    EXPECT_EQ(current, L"B");
    EXPECT_EQ(model.GetCurrentSceneName(), L"B");
    EXPECT_EQ(tree->GetCurrentSceneName(), L"B");
    EXPECT_EQ(Layers(L"B"), Names{L"b1"});

    // The last one: nothing is current.
    window.calls.clear();
    RightClick(sceneRows.at(L"B"));
    commands.DeleteScene();
    DeliverTree();
    EXPECT_EQ(current, L"");
    EXPECT_TRUE(model.HasNoScene());
    EXPECT_EQ(window.calls, std::vector<std::wstring>{L"resize"});
    EXPECT_TRUE(store.List(true).empty());

    // A new scene of a deleted scene's name gets its rows under its own new row.
    commands.AddScene(L"B", 0, L"");
    commands.AddItem(L"新", false);
    EXPECT_EQ(tree->GetParentItem(tree->GetChildItem(sceneRows.at(L"B"), 0)), sceneRows.at(L"B"));
    EXPECT_EQ(Rows(L"B"), Names{L"新"});
}

TEST_F(SceneCommandsTest, LayerHandlers)
{
    struct Row {
        const char* what;
        void (CSceneCommands::*handler)();
        int index;
        Names order;
        int selectionAfter;
        NormalizedRect rectOfL1; // where layer "L1" is afterwards (ignored when it was deleted)
    };
    const Names start{L"L0", L"L1", L"L2", L"L3"};
    const NormalizedRect placed{0.1, 0.1, 0.2, 0.2};
    // L1 shows channel user 8, whose 320x180 picture is a quarter of the 1280x720 canvas.
    observer.AddUser(8, 320, 180);
    const Row rows[] = {
        {"up", &CSceneCommands::MoveUp, 3, {L"L0", L"L1", L"L3", L"L2"}, 2, placed},
        {"down", &CSceneCommands::MoveDown, 1, {L"L0", L"L2", L"L1", L"L3"}, 1, placed},
        {"top", &CSceneCommands::MoveTop, 2, {L"L2", L"L0", L"L1", L"L3"}, 0, placed},
        {"bottom", &CSceneCommands::MoveBottom, 1, {L"L0", L"L2", L"L3", L"L1"}, 0, placed},
        {"delete", &CSceneCommands::DeleteLayer, 1, {L"L0", L"L2", L"L3"}, 1, placed},
        {"match screen", &CSceneCommands::MatchScreen, 1, start, 1, {0.0, 0.0, 1.0, 1.0}},
        {"reset size", &CSceneCommands::ResetSize, 1, start, 1, {0.0, 0.0, 0.25, 0.25}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring scene = QString(row.what).toStdWString();
        PlainScene(scene, start);
        model.GetLayers()[1].type = LAYER_RTC_USER;
        model.GetLayers()[1].uid = 8;
        commands.SaveCacheTemplate(scene);
        commands.OnShareWndSelect(row.index);
        model.SelectLayer(row.index);
        (commands.*row.handler)();
        DeliverPosted();
        EXPECT_EQ(Layers(scene), row.order);
        EXPECT_EQ(Rows(scene), row.order);
        EXPECT_EQ(model.GetSelectedLayer(), row.selectionAfter);
        EXPECT_EQ(Cached(scene), row.order); // what the director sees comes back after a restart
        const auto l1 = std::find(row.order.begin(), row.order.end(), L"L1");
        if (l1 != row.order.end()) {
            EXPECT_EQ(model.GetLayers()[l1 - row.order.begin()].rect, row.rectOfL1);
            EXPECT_EQ(CachedRect(scene, L"L1"), row.rectOfL1);
        }
    }
}

TEST_F(SceneCommandsTest, TreeEditsOfAnotherSceneReachThatScenesCacheEntry)
{
    PlainScene(L"A", {L"a1", L"a2", L"a3"});
    commands.SaveCacheTemplate(L"A");
    PlainScene(L"B", {L"b1"});
    commands.SaveCacheTemplate(L"B");

    // Top and bottom from the menu of a row of A move A's own layer, step by step.
    const struct {
        const char* what;
        int row;
        void (CSceneCommands::*handler)();
        Names order;
    } moves[] = {
        {"top", 2, &CSceneCommands::MoveTop, {L"a3", L"a1", L"a2"}},
        {"bottom", 0, &CSceneCommands::MoveBottom, {L"a1", L"a2", L"a3"}},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        RightClickLayer(L"A", move.row);
        ASSERT_EQ(tree->GetCurrentSceneName(), L"A");
        (commands.*move.handler)();
        DeliverPosted();
        EXPECT_EQ(Layers(L"A"), move.order);
        EXPECT_EQ(Rows(L"A"), Layers(L"A"));
        EXPECT_EQ(Cached(L"A"), Layers(L"A"));
        EXPECT_EQ(Layers(L"B"), Names{L"b1"});
    }

    // The delete icon of a row of A: the tree removed its row before posting.
    RightClickLayer(L"A", 1);
    tree->DeleteLayerItem(L"A", 1);
    commands.OnSceneDelete(L"A");
    DeliverPosted();
    EXPECT_EQ(Layers(L"A"), (Names{L"a1", L"a3"}));
    EXPECT_EQ(Cached(L"A"), Layers(L"A"));
    EXPECT_EQ(Cached(L"B"), Names{L"b1"});
}

// The director's double click on a row's icon, with the platform's own input: one layer goes
// (not its neighbour too), and the eye leaves the layer hidden; the cache agrees.
TEST_F(SceneCommandsTest, ADoubleClickOnATreeIconActsOnce)
{
    PlainScene(L"A", {L"a1", L"a2", L"a3"});
    commands.SaveCacheTemplate(L"A");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    auto doubleClick = [this](int layer, int x) {
        const RECT r = tree->GetItemRect(tree->GetChildItem(sceneRows.at(L"A"), layer));
        scenetest::PlatformDoubleClick(tree->viewport(), Qt::LeftButton, QPoint(x, (r.top + r.bottom) / 2));
        DeliverTree();
        DeliverPosted();
    };
    doubleClick(1, 275); // the delete icon of a2
    EXPECT_EQ(Layers(L"A"), (Names{L"a1", L"a3"}));
    EXPECT_EQ(Rows(L"A"), Layers(L"A"));
    EXPECT_EQ(Cached(L"A"), Layers(L"A"));

    doubleClick(1, 25); // the eye of a3
    int count = 0;
    EXPECT_EQ(model.FindSceneLayers(L"A", &count)[1].visible, 0);
    EXPECT_EQ(tree->GetRecord(tree->GetChildItem(sceneRows.at(L"A"), 1))->visible, 0);
    Restart restart(*this);
    EXPECT_EQ(restart.model.FindSceneLayers(L"A", &count)[1].visible, 0);
}

// A layer hidden with its eye is stored hidden. Every row built from the stored layer (at the
// start, in a scene from a template) shows the closed eye, and after each click on an eye the eye
// and the layer agree.
TEST_F(SceneCommandsTest, EveryRowBuiltFromALayerShowsItsStateAndEachClickKeepsEyeAndLayerAlike)
{
    PlainScene(L"A", {L"shown", L"hidden"});
    ClickEye(*tree, tree->GetChildItem(sceneRows.at(L"A"), 1));
    DeliverTree();
    ASSERT_EQ(Shown(model, L"A"), (std::vector<int>{1, 0}));
    ASSERT_TRUE(store.Save(L"A", L"模板", false));

    Restart restart(*this);
    const auto same = [&restart](const std::wstring& scene, const std::vector<int>& shown) {
        SCOPED_TRACE(QString::fromStdWString(scene).toStdString());
        EXPECT_EQ(Shown(restart.model, scene), shown);
        EXPECT_EQ(Eyes(*restart.tree, restart.rows.at(scene)), shown);
    };
    same(L"A", {1, 0});
    restart.commands.AddScene(L"乙", 2, L"模板");
    same(L"乙", {1, 0});

    // Clicks on the eyes of the scene on the canvas and of another one.
    const struct {
        std::wstring scene;
        int row;
        std::vector<int> shown;
    } clicks[] = {
        {L"乙", 1, {1, 1}}, {L"乙", 1, {1, 0}}, {L"乙", 0, {0, 0}}, {L"A", 1, {1, 1}}, {L"A", 1, {1, 0}},
    };
    for (const auto& click : clicks) {
        ClickEye(*restart.tree, restart.tree->GetChildItem(restart.rows.at(click.scene), click.row));
        DeliverTree(restart.commands);
        same(click.scene, click.shown);
    }

    // A row whose scene holds no layer at its place keeps its eye.
    restart.commands.AddItem(L"no layer", false);
    restart.model.DeleteLayer(L"乙", 0);
    ClickEye(*restart.tree, restart.tree->GetChildItem(restart.rows.at(L"乙"), 2));
    DeliverTree(restart.commands);
    EXPECT_EQ(Eyes(*restart.tree, restart.rows.at(L"乙")), (std::vector<int>{0, 0, 0}));
}

TEST_F(SceneCommandsTest, ACanvasSelectionTakesTheCanvasMenuBackToTheCanvasScene)
{
    PlainScene(L"A", {L"a1", L"a2"});
    PlainScene(L"B", {L"b1", L"b2"});
    RightClickLayer(L"A", 0); // a right click on a row of another scene
    commands.OnShareWndSelect(1);
    commands.DeleteLayer();
    EXPECT_EQ(Layers(L"A"), (Names{L"a1", L"a2"}));
    EXPECT_EQ(Layers(L"B"), Names{L"b1"});
    EXPECT_EQ(Rows(L"B"), Names{L"b1"});
}

TEST_F(SceneCommandsTest, TreeSelectionAndVisibility)
{
    PlainScene(L"A", {L"a1"});
    PlainScene(L"B", {L"b1", L"b2"});
    commands.OnTreeSelectChanged(L"B", 1);
    EXPECT_EQ(model.GetSelectedLayer(), 1);
    commands.OnTreeSelectChanged(L"A", 0);
    EXPECT_EQ(model.GetSelectedLayer(), -1);

    // The eye of a row of the current scene and of another scene: both come back hidden.
    commands.SaveCacheTemplate(L"A");
    commands.SaveCacheTemplate(L"B");
    tree->SelectLayerItem(L"B", 0);
    commands.OnSceneVisiable(L"B", true);
    EXPECT_EQ(model.GetLayers()[0].visible, 0);
    tree->SelectLayerItem(L"A", 0);
    commands.OnSceneVisiable(L"A", true);
    DeliverPosted();
    {
        Restart restart(*this);
        int count = 0;
        for (const std::wstring scene : {L"A", L"B"}) {
            const LayerData* layers = restart.model.FindSceneLayers(scene, &count);
            ASSERT_GT(count, 0);
            EXPECT_EQ(layers[0].visible, 0) << QString::fromStdWString(scene).toStdString();
        }
        EXPECT_EQ(restart.model.FindSceneLayers(L"B", &count)[1].visible, 1);
    }

    commands.OnScenePlay(L"A");
    EXPECT_EQ(current, L"A");
    EXPECT_EQ(model.GetCurrentSceneName(), L"A");
    EXPECT_EQ(window.calls.back(), L"invalidate");
}

TEST_F(SceneCommandsTest, AddingAndReplacingChannelUsers)
{
    PlainScene(L"A", {L"a1"});
    observer.AddUser(8, 640, 360);
    observer.FindUser(8)->displayName = L"张三";
    observer.AddUser(9, 640, 360);
    observer.FindUser(9)->displayName.clear();
    struct Row {
        std::uint32_t uid;
        bool withLocalEntry;
        bool added;
        std::wstring rowText;
    };
    const Row rows[] = {
        {7, false, false, L""},    {7, true, true, L"本地流7"}, {8, true, true, L"张三"},
        {9, true, true, L"用户9"}, {10, true, false, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        if (row.withLocalEntry && observer.GetLocalUser() == nullptr)
            observer.SetLocalUser(7, 640, 360);
        window.calls.clear();
        const Names before = Rows(L"A");
        EXPECT_EQ(commands.AddRemoteUser(row.uid), row.added);
        if (row.added) {
            EXPECT_EQ(Rows(L"A").front(), row.rowText);
            EXPECT_EQ(model.GetLayers()[0].uid, row.uid);
            EXPECT_EQ(window.calls, std::vector<std::wstring>{L"unmute " + std::to_wstring(row.uid)});
        } else {
            EXPECT_EQ(Rows(L"A"), before);
        }
        EXPECT_EQ(static_cast<size_t>(model.GetLayerCount()), Rows(L"A").size());
    }

    const NormalizedRect rect = model.GetLayers()[3].rect;
    for (const auto& [uid, text] : {std::pair<std::uint32_t, std::wstring>{8, L"远程用户:张三"},
                                    std::pair<std::uint32_t, std::wstring>{11, L"远程用户:11"}}) {
        window.calls.clear();
        tree->SelectLayerItem(L"A", 3);
        commands.ReplaceRemoteUser(uid);
        EXPECT_EQ(Rows(L"A")[3], text);
        EXPECT_EQ(model.GetLayers()[3].type, LAYER_RTC_USER);
        EXPECT_EQ(model.GetLayers()[3].uid, uid);
        EXPECT_EQ(GetLayerName(model.GetLayers()[3]), text);
        EXPECT_DOUBLE_EQ(model.GetLayers()[3].rect.x, rect.x);
        EXPECT_EQ(window.calls, std::vector<std::wstring>{L"unmute " + std::to_wstring(uid)});
    }

    // The menu of a layer row of a longer scene that is not on the canvas: the canvas holds no
    // layer at that index and refuses, so the row keeps its text and the user stays muted.
    PlainScene(L"B", {L"b1", L"b2", L"b3", L"b4", L"b5", L"b6"});
    commands.OnScenePlay(L"A");
    ASSERT_EQ(model.GetCurrentSceneName(), L"A");
    RightClickLayer(L"B", 5);
    ASSERT_EQ(tree->GetSelectedLayerIndex(), 5);
    const Names layersOfA = Layers(L"A");
    window.calls.clear();
    commands.ReplaceRemoteUser(8);
    EXPECT_EQ(Rows(L"B"), (Names{L"b1", L"b2", L"b3", L"b4", L"b5", L"b6"}));
    EXPECT_EQ(Layers(L"A"), layersOfA);
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(SceneCommandsTest, TheCacheKeepsTheRowTextsCommandsGaveAndARestartShowsThem)
{
    PlainScene(L"A", {L"a1", L"a2"});
    observer.AddUser(1001, 640, 360);
    observer.FindUser(1001)->displayName = L"嘉宾1001";
    ASSERT_TRUE(commands.AddRemoteUser(1001)); // the canvas names the layer "用户1001"
    EXPECT_EQ(Cached(L"A"), (Names{L"嘉宾1001", L"a1", L"a2"}));

    tree->SelectLayerItem(L"A", 1);
    ASSERT_TRUE(commands.ReplaceWithImages({L"a.png", L"b.png"}));
    tree->SelectLayerItem(L"A", 2);
    commands.ReplaceRemoteUser(1001);
    DeliverPosted();
    const Names shown{L"嘉宾1001", L"图片", L"远程用户:嘉宾1001"};
    EXPECT_EQ(Rows(L"A"), shown);
    EXPECT_EQ(Cached(L"A"), shown);

    Restart restart(*this);
    EXPECT_EQ(restart.tree->GetLayerItemTexts(L"A"), shown);
}

TEST_F(SceneCommandsTest, TheBackgroundButtonCyclesTheCoursewareBackgrounds)
{
    const std::wstring images = DuiLib::CPaintManagerUI::GetInstancePath() + L"images/";
    PlainScene(L"普通", {L"p"});
    commands.ChangeBackground(); // a plain scene: only the number moves on
    EXPECT_EQ(model.GetLayers()[0].type, LAYER_PLACEHOLDER);
    commands.AddScene(L"课件", 1, L"");
    Names shown;
    for (int press = 0; press < 4; ++press) {
        commands.ChangeBackground();
        shown.push_back(model.GetLayers()[2].slideshow->GetPaths().front());
    }
    EXPECT_EQ(shown, (Names{images + L"bg2.png", images + L"bg3.png", images + L"bg0.png", images + L"bg1.png"}));
    EXPECT_EQ(GetLayerName(model.GetLayers()[2]), L"背景");
    EXPECT_EQ(model.GetLayers()[0].slotTag, 2122);
}

TEST_F(SceneCommandsTest, RefusedAddsLeaveNoRowAndNoSource)
{
    PlainScene(L"A", {});
    for (int i = 0; i < kMaxLayers; ++i)
        ASSERT_TRUE(commands.AddSlideshow({L"a.png"}));
    ASSERT_EQ(Rows(L"A").size(), static_cast<size_t>(kMaxLayers));

    int deleted = 0;
    EXPECT_FALSE(commands.AddText(SourceHolder<CLayerText>(new scenetest::Counted<CLayerText>(&deleted))));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(commands.AddImage(scenetest::MakePicture(dir, "p.png", 8, 8)));
    EXPECT_FALSE(commands.AddSlideshow({L"b.png"}));
    EXPECT_EQ(Rows(L"A").size(), static_cast<size_t>(kMaxLayers));

    PlainScene(L"B", {});
    EXPECT_FALSE(commands.AddImage(L"/no/such/picture.png"));
    EXPECT_TRUE(Rows(L"B").empty());
    EXPECT_TRUE(commands.AddImage(scenetest::MakePicture(dir, "p.png", 8, 8)));
    EXPECT_TRUE(commands.AddText(SourceHolder<CLayerText>(new CLayerText)));
    EXPECT_EQ(Rows(L"B"), (Names{L"文字", L"图片"}));
    EXPECT_EQ(Cached(L"B"), (Names{L"文字", L"图片"}));
}

} // namespace
