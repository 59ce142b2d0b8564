/*
 * Exercises CSceneModel, which keeps one live layer table for the current scene and a stored
 * record for each other scene, and reports changes to its host. RecordingHost captures every post
 * and send with its arguments, so a test can compare the exact message sequence.
 * RecordingMessageBox captures dialogs instead of showing them. Counted sources bump a counter
 * when deleted, which shows when the model releases what it owns. Switching scenes writes the live
 * table back into its record and loads another, so many tests switch first to turn a live table
 * into a stored one before acting on it.
 */
#include "scene/scene_model.h"

#include <QPainter>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "core/log.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/window.h"
#include "tests/scene/scene_fixtures.h"

namespace {

using scenetest::CountedCapturer;
using scenetest::CountedImage;
using scenetest::CountedShared;
using scenetest::CountedSlideshow;
using scenetest::IsEmptySlot;
using scenetest::Message;

class SceneModelTest : public testing::Test {
protected:
    // A model with one current scene "A" (unlocked).
    void SetUp() override
    {
        // Every test starts with "A" both added and current; clearing the recorded messages
        // afterwards means each test counts only the messages its own steps cause.
        ASSERT_TRUE(model.AddScene(L"A", false));
        ASSERT_TRUE(model.SwitchScene(L"A"));
        host.messages.clear();
    }

    // A text caption for AddTextLayer; the layer owns it from then on.
    static SourceHolder<CLayerText> NewText() { return SourceHolder<CLayerText>(new CLayerText); }

    // A stored-scene layer with a counted image.
    LayerData CountedImageLayer(int* deleted)
    {
        LayerData layer;
        layer.type = LAYER_IMAGE;
        // Allocated here and handed to the model with the record; the test never deletes it
        // itself, so the counter shows only the model's deletions.
        layer.image = new CountedImage(deleted);
        layer.visible = 1;
        return layer;
    }

    // A placeholder layer that carries only a name, so the order of layers can be read back
    // through Names.
    LayerData Named(const std::wstring& name)
    {
        LayerData layer;
        layer.type = LAYER_PLACEHOLDER;
        SetLayerName(layer, name);
        return layer;
    }

    void InsertNamed(const std::wstring& name)
    {
        const LayerData layer = Named(name);
        // InsertLayer puts the new layer on top, at index 0, so inserting c, b, a in turn yields
        // the order a, b, c.
        ASSERT_TRUE(model.InsertLayer(LayerHolder(layer)));
    }

    // FindSceneLayers looks the scene up by name and returns either a stored record or the current
    // live table, so this one helper checks both.
    std::vector<std::wstring> Names(const std::wstring& scene)
    {
        int count = 0;
        const LayerData* layers = model.FindSceneLayers(scene, &count);
        std::vector<std::wstring> names;
        for (int i = 0; i < count; ++i)
            names.push_back(GetLayerName(layers[i]));
        return names;
    }

    // Members are built in declaration order, so dir, host and box exist before the model that
    // refers to host and box, and the model is destroyed first.
    tvtest::TempDir dir;
    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    CSceneModel model{nullptr, host, box};
};

TEST_F(SceneModelTest, AddersBuildTheirLayers)
{
    // 640 x 180 on the 1280 x 720 canvas is wider than 16:9, so the image case expects full width
    // and a height of 180 * (1280 / 640) / 720 = 0.5, centred at y = 0.25.
    const std::wstring wide = scenetest::MakePicture(dir, "wide.png", 640, 180);
    const std::wstring tall = scenetest::MakePicture(dir, "tall.png", 320, 720);
    SourceHolder<CLayerText> text = NewText();
    text->text = L"Caption";
    QImage scratch(10, 10, QImage::Format_RGB32);
    {
        QPainter painter(&scratch);
        // This draw runs before the case table is built, so the expected text rect divides the
        // size measured by this draw by the host's 1280 x 720.
        text->Draw(painter, 0, 0, 0, 0);
    }
    const NormalizedRect slot{0.1, 0.2, 0.3, 0.4};

    struct Case {
        const char* what;
        std::function<bool()> add;
        std::int32_t type;
        std::wstring name;
        std::uint32_t uid;
        NormalizedRect rect;
        std::int32_t aspectMode;
        std::int32_t slotTag;
    };
    // Each case adds one layer, which lands at index 0, so the checks read GetLayers()[0]; the uid
    // column is what each adder is expected to leave.
    const Case cases[] = {
        {"placeholder", [&] { return model.AddPlaceholderLayer(&slot, ASPECT_4_3, 2121); }, LAYER_PLACEHOLDER,
         L"未命名", 0, slot, ASPECT_4_3, 2121},
        {"text",
         [&] { return model.AddTextLayer(std::move(text)); },
         LAYER_TEXT,
         L"文字",
         0xFFFFFFFF,
         {0, 0, text->GetMeasuredWidth() / 1280.0, text->GetMeasuredHeight() / 720.0},
         0,
         0},
        {"image", [&] { return model.AddImageLayer(wide); }, LAYER_IMAGE, L"图片", 0xFFFFFFFF, {0, 0.25, 1, 0.5}, 0, 0},
        {"slideshow",
         [&] {
             // The widest width and tallest height of 320 x 720 and 640 x 180 give 640 x 720,
             // which fills the canvas height at width 640 / 1280 = 0.5, centred at x = 0.25.
             return model.AddSlideshowLayer({tall, wide});
         },
         LAYER_SLIDESHOW,
         L"图片幻灯片",
         0xFFFFFFFF,
         {0.25, 0, 0.5, 1},
         0,
         0}, // largest 640 x 720 of 1280 x 720
        {"slideshow at", [&] { return model.AddSlideshowLayerAt({tall}, &slot, L"背景"); }, LAYER_SLIDESHOW, L"背景", 0,
         slot, 0, 0},
        {"user", [&] { return model.AddRemoteUserLayer(4242); }, LAYER_RTC_USER, L"用户4242", 4242, {0, 0, 1, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = model.GetLayerCount();
        // ASSERT stops the loop at the first failing adder, since later cases would then read the
        // wrong layer 0.
        ASSERT_TRUE(c.add());
        ASSERT_EQ(model.GetLayerCount(), before + 1);
        const LayerData& layer = model.GetLayers()[0];
        EXPECT_EQ(layer.type, c.type);
        EXPECT_EQ(GetLayerName(layer), c.name);
        EXPECT_EQ(layer.uid, c.uid);
        EXPECT_DOUBLE_EQ(layer.rect.x, c.rect.x);
        EXPECT_DOUBLE_EQ(layer.rect.y, c.rect.y);
        EXPECT_DOUBLE_EQ(layer.rect.width, c.rect.width);
        EXPECT_DOUBLE_EQ(layer.rect.height, c.rect.height);
        EXPECT_EQ(layer.aspectMode, c.aspectMode);
        EXPECT_EQ(layer.slotTag, c.slotTag);
        // Every adder leaves keepAspect and visible at 1, and only the source pointer that matches
        // the layer type is non-null.
        EXPECT_EQ(layer.keepAspect, 1);
        EXPECT_EQ(layer.visible, 1);
        EXPECT_EQ(layer.window, nullptr);
        EXPECT_EQ(layer.capturer, nullptr);
        EXPECT_EQ(layer.text != nullptr, c.type == LAYER_TEXT);
        EXPECT_EQ(layer.image != nullptr, c.type == LAYER_IMAGE);
        EXPECT_EQ(layer.slideshow != nullptr, c.type == LAYER_SLIDESHOW);
    }
    EXPECT_EQ(host.repaints, 1); // the placeholder repaints the canvas
    // No adder posts or sends to the parent, and the readable pictures raise no message box.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(box.shown.empty());
    model.DeleteScene(L"A");
}

TEST_F(SceneModelTest, InsertsOnTopWithoutMovingTheSelection)
{
    InsertNamed(L"A");
    model.SelectLayer(0);
    InsertNamed(L"B");
    InsertNamed(L"C");
    // An empty holder is refused and leaves the table as it was.
    EXPECT_FALSE(model.InsertLayer(LayerHolder()));
    EXPECT_EQ(Names(L"A"), (std::vector<std::wstring>{L"C", L"B", L"A"}));
    // The selection is an index, not a layer: it stays 0 though the layer named A has moved down
    // to index 2.
    EXPECT_EQ(model.GetSelectedLayer(), 0);
}

TEST_F(SceneModelTest, AFullSceneRefusesEveryKindOfLayer)
{
    // Fills the scene with kMaxLayers user layers, uids 1 upward; each goes on top, so with 64
    // slots index 0 ends with uid 64 and index 63 with uid 1, as the last checks expect.
    for (int i = 0; i < kMaxLayers; ++i)
        ASSERT_TRUE(model.AddRemoteUserLayer(static_cast<std::uint32_t>(i + 1)));
    const std::wstring picture = scenetest::MakePicture(dir, "p.png", 16, 16);
    const LayerData layer = Named(L"extra");
    const NormalizedRect rect{0, 0, 1, 1};
    EXPECT_FALSE(model.InsertLayer(LayerHolder(layer)));
    EXPECT_FALSE(model.AddPlaceholderLayer(&rect, 0, 0));
    EXPECT_FALSE(model.AddTextLayer(NewText()));
    EXPECT_FALSE(model.AddImageLayer(picture));
    EXPECT_FALSE(model.AddSlideshowLayer({picture}));
    EXPECT_FALSE(model.AddSlideshowLayerAt({picture}, &rect, L"x"));
    EXPECT_FALSE(model.AddRemoteUserLayer(99));
    EXPECT_EQ(model.GetLayerCount(), kMaxLayers);
    EXPECT_EQ(model.GetLayers()[0].uid, 64u);
    EXPECT_EQ(model.GetLayers()[63].uid, 1u);
    // A full scene refuses without a message box, even for the picture that could be read.
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(SceneModelTest, AnUnreadableImageShowsTheMessageAndAddsNothing)
{
    // missing.png is never written, so loading fails; the model shows one dialog with an OK button
    // and an information icon and leaves the table at zero layers.
    EXPECT_FALSE(model.AddImageLayer(os::Utf8ToWide(dir.file("missing.png"))));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, L"打开图片文件失败");
    EXPECT_EQ(box.shown[0].caption, L"提示");
    EXPECT_EQ(box.shown[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(model.GetLayerCount(), 0);
}

TEST_F(SceneModelTest, SwitchingWritesTheLiveTableBack)
{
    // The log goes to a file so the warning and the error that AddScene writes can be read back.
    SetLogFile(dir.file("scene.log").c_str());
    EXPECT_TRUE(model.AddScene(L"B", true));
    // A duplicate name and an empty name are refused; the checks below find a warning for the
    // first and an error for the second.
    EXPECT_FALSE(model.AddScene(L"B", false));
    EXPECT_FALSE(model.AddScene(L"", false));
    const std::string log = tvtest::ReadFile(dir.file("scene.log"));
    SetLogFile("");
    EXPECT_NE(log.find("WARN:" + os::WideToAnsi(L"已经存在该场景")), std::string::npos);
    EXPECT_NE(log.find("ERROR:" + os::WideToAnsi(L"场景名称为空")), std::string::npos);
    // Only the successful AddScene posts SCENE_CHANGED; both refusals post nothing.
    EXPECT_EQ(host.messages, (std::vector<Message>{{WM_SHAREWND_SCENE_CHANGED, 0, 0, false}}));

    model.AddRemoteUserLayer(1);
    model.AddRemoteUserLayer(2);
    model.SelectLayer(1);
    host.messages.clear();

    // Switching stores A's two layers and loads B's empty table; the posted SCENE_SWITCHED carries
    // B's flag, 1, as lParam, and the selection resets to -1.
    ASSERT_TRUE(model.SwitchScene(L"B"));
    EXPECT_EQ(host.messages, (std::vector<Message>{{WM_SHAREWND_SCENE_SWITCHED, 0, 1, false}}));
    EXPECT_EQ(model.GetSceneFlag(), 1);
    EXPECT_EQ(model.GetLayerCount(), 0);
    EXPECT_EQ(model.GetSelectedLayer(), -1);
    model.AddRemoteUserLayer(3);

    // Back in A the stored order returns, uid 2 above uid 1, slots past the count are empty, and
    // the selection from before the switch is not restored. B's record now holds the layer added
    // while B was current.
    EXPECT_TRUE(model.SwitchScene(L"A"));
    EXPECT_EQ(model.GetSceneFlag(), 0);
    ASSERT_EQ(model.GetLayerCount(), 2);
    EXPECT_EQ(model.GetLayers()[0].uid, 2u);
    EXPECT_EQ(model.GetLayers()[1].uid, 1u);
    EXPECT_TRUE(IsEmptySlot(model.GetLayers()[2]));
    EXPECT_EQ(model.GetSelectedLayer(), -1);
    EXPECT_EQ(Names(L"B"), (std::vector<std::wstring>{L"用户3"}));

    // The current scene: nothing reloaded, nothing posted. Unknown names change nothing.
    host.messages.clear();
    model.AddRemoteUserLayer(4);
    EXPECT_TRUE(model.SwitchScene(L"A"));
    EXPECT_FALSE(model.SwitchScene(L"nope"));
    EXPECT_FALSE(model.SwitchScene(L""));
    EXPECT_EQ(model.GetLayerCount(), 3);
    EXPECT_EQ(model.GetCurrentSceneName(), L"A");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SceneModelTest, RemovingReleasesSourcesAndReportsUsers)
{
    int imagesDeleted = 0;
    int slideshowsDeleted = 0;
    int textsDeleted = 0;
    ASSERT_TRUE(model.AddScene(L"B", false));
    model.AddRemoteUserLayer(7);
    model.AddTextLayer(SourceHolder<CLayerText>(new scenetest::Counted<CLayerText>(&textsDeleted)));
    LayerData image = CountedImageLayer(&imagesDeleted);
    model.InsertLayer(LayerHolder(image));
    LayerData slideshow;
    slideshow.type = LAYER_SLIDESHOW;
    slideshow.slideshow = new CountedSlideshow(&slideshowsDeleted);
    model.InsertLayer(LayerHolder(slideshow));
    model.AddRemoteUserLayer(8);
    LayerData stream; // a network-stream layer without a player object
    stream.type = LAYER_VLC_STREAM;
    model.InsertLayer(LayerHolder(stream));
    ASSERT_EQ(model.GetLayerCount(), 6);
    ASSERT_TRUE(model.SwitchScene(L"B")); // A is now a stored scene of six layers
    host.messages.clear();

    // Deleting stored scene A deletes each of its image, slideshow and text sources exactly once.
    model.DeleteScene(L"A");
    EXPECT_EQ(imagesDeleted, 1);
    EXPECT_EQ(slideshowsDeleted, 1);
    EXPECT_EQ(textsDeleted, 1);
    // Sent once for each of the two users and the stream.
    EXPECT_EQ(host.messages, std::vector<Message>(3, Message{WM_SHAREWND_SOURCE_REMOVED, 0, 0, true}));
    EXPECT_FALSE(model.HasScene(L"A"));

    host.messages.clear();
    // Deleting B, the last scene, leaves none and posts SCENE_CHANGED with lParam 1, where adding
    // a scene posted 0.
    model.DeleteScene(L"B");
    EXPECT_TRUE(model.HasNoScene());
    EXPECT_EQ(host.messages, (std::vector<Message>{{WM_SHAREWND_SCENE_CHANGED, 0, 1, false}}));
}

TEST_F(SceneModelTest, RemovingTheLastLayerLeavesEverySlotEmpty)
{
    int deleted = 0;
    LayerData image = CountedImageLayer(&deleted);
    model.InsertLayer(LayerHolder(image));
    model.SelectLayer(0);
    // Deleting by scene name deletes the image, clears the selection that pointed at it and posts
    // one LAYERS_CHANGED; the loop checks that slot 0 and all others hold EmptyLayer's contents
    // again.
    model.DeleteLayer(L"A", 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(model.GetLayerCount(), 0);
    EXPECT_EQ(model.GetSelectedLayer(), -1);
    for (int i = 0; i < kMaxLayers; ++i)
        EXPECT_TRUE(IsEmptySlot(model.GetLayers()[i])) << i;
    EXPECT_EQ(host.messages, (std::vector<Message>{{WM_SHAREWND_LAYERS_CHANGED, 0, 0, false}}));
}

TEST_F(SceneModelTest, SelectionBelowTheRemovedLayerSurvives)
{
    // Inserting c, b, a leaves a at 0, b at 1 and c at 2.
    for (const wchar_t* name : {L"c", L"b", L"a"})
        InsertNamed(name);
    model.SelectLayer(2);
    model.DeleteLayer(L"A", 0);
    EXPECT_EQ(model.GetSelectedLayer(), -1); // 2 is no longer below the count of 2
    model.SelectLayer(0);
    // A selected index lower than the removed one is kept as it is.
    model.DeleteLayer(L"A", 1);
    EXPECT_EQ(model.GetSelectedLayer(), 0);
    model.SelectLayer(-1);
    EXPECT_EQ(model.GetSelectedLayer(), -1);
    // With one layer left, both -2 and 1 are out of range and the selection ends at -1.
    model.SelectLayer(-2);
    model.SelectLayer(1);
    EXPECT_EQ(model.GetSelectedLayer(), -1);
}

TEST_F(SceneModelTest, NamedOperationsOnCurrentAndStoredScenes)
{
    // S is added while A is current; A gets three layers, then switching stores A and makes S
    // current with x, y, z. The loop runs the same calls once on stored A and once on current S.
    ASSERT_TRUE(model.AddScene(L"S", false));
    for (const wchar_t* name : {L"c", L"b", L"a"})
        InsertNamed(name);
    ASSERT_TRUE(model.SwitchScene(L"S"));
    for (const wchar_t* name : {L"z", L"y", L"x"})
        InsertNamed(name);
    host.messages.clear();

    for (const std::wstring scene : {L"A", L"S"}) {
        SCOPED_TRACE(std::string(scene.begin(), scene.end()));
        const std::vector<std::wstring> start = Names(scene);
        // Moving down swaps index 0 with 1 and moving up at 1 swaps them back; up at index 0 and
        // down at the last index leave the order unchanged.
        model.MoveLayerDown(scene, 0);
        EXPECT_EQ(Names(scene), (std::vector<std::wstring>{start[1], start[0], start[2]}));
        model.MoveLayerUp(scene, 1);
        EXPECT_EQ(Names(scene), start);
        model.MoveLayerUp(scene, 0);
        model.MoveLayerDown(scene, 2);
        EXPECT_EQ(Names(scene), start);
        int count = 0;
        for (const bool visible : {true, true, false, false}) { // a state set twice stays
            // SetLayerVisible returns true for each valid call, including one that repeats the
            // current state.
            EXPECT_TRUE(model.SetLayerVisible(scene, 1, visible));
            EXPECT_EQ(model.FindSceneLayers(scene, &count)[1].visible, visible ? 1 : 0);
        }
        model.MatchScreen(scene, 2);
        EXPECT_EQ(model.FindSceneLayers(scene, &count)[2].rect, (NormalizedRect{0, 0, 1, 1}));
        model.DeleteLayer(scene, 1);
        EXPECT_EQ(Names(scene), (std::vector<std::wstring>{start[0], start[2]}));
    }
    // Twelve LAYERS_CHANGED messages in all over the two identical runs.
    EXPECT_EQ(host.Count(WM_SHAREWND_LAYERS_CHANGED), 12);
}

TEST_F(SceneModelTest, OutOfRangeIndexesAndUnknownScenesChangeNothing)
{
    for (const wchar_t* name : {L"b", L"a"})
        InsertNamed(name);
    // Layer 0 gets a known rect so the checks can see that no call touches it; its visible flag
    // starts at 0.
    model.GetLayers()[0].rect = NormalizedRect{0.1, 0.1, 0.2, 0.2};
    const std::vector<std::wstring> start = Names(L"A");

    using Op = std::function<void(CSceneModel&, const std::wstring&, int)>;
    struct Case {
        const char* what;
        Op op;
        bool notifies;
    };
    const auto show = [](CSceneModel& m, const std::wstring& scene, int index) {
        EXPECT_FALSE(m.SetLayerVisible(scene, index, true));
    };
    // std::function calls a member pointer with the model as first argument, so these members fit
    // Op directly; SetLayerVisible needs the show wrapper for its extra argument and result.
    const Case cases[] = {
        {"delete", &CSceneModel::DeleteLayer, true}, {"show", show, false},
        {"up", &CSceneModel::MoveLayerUp, true},     {"down", &CSceneModel::MoveLayerDown, true},
        {"match", &CSceneModel::MatchScreen, true},  {"reset", &CSceneModel::ResetLayerSize, true},
    };
    for (const Case& c : cases) {
        // -1 and 2 sit just outside the two layers, 1000 and INT_MIN far outside; the unknown and
        // empty names match no scene.
        for (const auto& [scene, index] : std::vector<std::pair<std::wstring, int>>{
                 {L"A", -1}, {L"A", 2}, {L"A", 1000}, {L"A", INT_MIN}, {L"unknown", 0}, {L"", 0}}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << index);
            host.messages.clear();
            c.op(model, scene, index);
            EXPECT_EQ(Names(L"A"), start);
            EXPECT_EQ(model.GetLayers()[0].visible, 0);
            EXPECT_EQ(model.GetLayers()[0].rect, (NormalizedRect{0.1, 0.1, 0.2, 0.2}));
            // Each rejected call except show still posts exactly one LAYERS_CHANGED; show posts
            // none and returns false.
            EXPECT_EQ(host.Count(WM_SHAREWND_LAYERS_CHANGED), c.notifies ? 1 : 0);
        }
    }
    // These calls take no scene name and act on the live table; out-of-range indexes leave the
    // order unchanged.
    for (int index : {-1, 2, INT_MAX}) {
        model.MoveLayerToTop(index);
        model.MoveLayerToBottom(index);
        model.FitLayer(index);
        EXPECT_EQ(Names(L"A"), start);
    }
}

TEST_F(SceneModelTest, MovesToTheTopAndBottom)
{
    for (const wchar_t* name : {L"d", L"c", L"b", L"a"})
        InsertNamed(name);
    // From a, b, c, d, moving index 2 (c) to the top gives c, a, b, d; then moving index 1 (a) to
    // the bottom gives c, b, d, a. Index 0 to the top and the last index to the bottom change
    // nothing.
    model.MoveLayerToTop(2);
    EXPECT_EQ(Names(L"A"), (std::vector<std::wstring>{L"c", L"a", L"b", L"d"}));
    model.MoveLayerToTop(0);
    EXPECT_EQ(Names(L"A"), (std::vector<std::wstring>{L"c", L"a", L"b", L"d"}));
    model.MoveLayerToBottom(1);
    EXPECT_EQ(Names(L"A"), (std::vector<std::wstring>{L"c", L"b", L"d", L"a"}));
    model.MoveLayerToBottom(3);
    EXPECT_EQ(Names(L"A"), (std::vector<std::wstring>{L"c", L"b", L"d", L"a"}));
    // These four moves post nothing to the parent.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SceneModelTest, FitAndResetSizes)
{
    const std::wstring picture = scenetest::MakePicture(dir, "p.png", 640, 360);
    ASSERT_TRUE(model.AddImageLayer(picture));
    model.AddRemoteUserLayer(5); // no picture entry: its rect stays
    LayerData placeholder = Named(L"p");
    // The image, user 5 and then p each go on top, so index 0 is p, 1 the user and 2 the image.
    model.InsertLayer(LayerHolder(placeholder));

    struct FitCase {
        NormalizedRect rect;
        NormalizedRect fitted;
    };
    // FitLayer keeps the pixel aspect of the layer's own rect and centres it in the 1280 x 720
    // canvas. The first rect is 640 x 180 pixels, wider than 16:9, so it fills the width with
    // height 360 / 720 = 0.5 at y = 0.25; the second, 320 x 360, fills the height with width 640 /
    // 1280 = 0.5 at x = 0.25.
    const FitCase fits[] = {
        {{0.3, 0.3, 0.5, 0.25}, {0, 0.25, 1.0, 0.5}}, {{0.3, 0.3, 0.25, 0.5}, {0.25, 0, 0.5, 1.0}},
        {{0.3, 0.3, 0.0, 0.5}, {0.3, 0.3, 0.0, 0.5}}, // a zero side leaves the rect as it is
        {{0.3, 0.3, 0.5, 0.0}, {0.3, 0.3, 0.5, 0.0}}, {{0.3, 0.3, 0.0, 0.0}, {0.3, 0.3, 0.0, 0.0}},
    };
    for (const FitCase& c : fits) {
        model.GetLayers()[0].rect = c.rect;
        model.FitLayer(0);
        EXPECT_EQ(model.GetLayers()[0].rect, c.fitted);
    }

    const NormalizedRect odd{0.3, 0.3, 0.1, 0.1};
    struct ResetCase {
        int index;
        SIZE client;
        NormalizedRect expected;
    };
    // The 640 x 360 picture at its native size on a 1280 x 720 canvas is 0.5 by 0.5, placed at the
    // origin. A client side of zero or less leaves the rect, as do the user layer and the
    // placeholder.
    const ResetCase resets[] = {
        {2, {1280, 720}, {0, 0, 0.5, 0.5}}, // the image's native size
        {2, {0, 720}, odd},                 // no canvas size yet: unchanged
        {2, {1280, -1}, odd},
        {1, {1280, 720}, odd}, // user without a picture entry
        {0, {1280, 720}, odd}, // placeholder
    };
    for (const ResetCase& c : resets) {
        SCOPED_TRACE(c.index);
        host.size = c.client;
        model.GetLayers()[c.index].rect = odd;
        model.ResetLayerSize(L"A", c.index);
        EXPECT_EQ(model.GetLayers()[c.index].rect, c.expected);
    }
}

TEST_F(SceneModelTest, WindowLayersTakeTheWindowsSize)
{
    // WindowHandle needs a message target; this one handles nothing.
    struct Target : IMessageTarget {
        LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
    } target;
    QWidget widget;
    widget.resize(320, 180);
    // Registers the widget and gives it a handle the layer can store.
    WindowHandle handle(&target, &widget);
    LayerData window;
    window.type = LAYER_WINDOW;
    window.window = handle.Get();
    model.InsertLayer(LayerHolder(window));
    // 320 x 180 over 1280 x 720 gives 0.25 by 0.25 at the origin.
    model.ResetLayerSize(L"A", 0);
    EXPECT_EQ(model.GetLayers()[0].rect, (NormalizedRect{0, 0, 0.25, 0.25}));

    handle.Unregister(); // a window that is gone leaves the rect as it is
    model.GetLayers()[0].rect = NormalizedRect{0.5, 0.5, 0.1, 0.1};
    model.ResetLayerSize(L"A", 0);
    EXPECT_EQ(model.GetLayers()[0].rect, (NormalizedRect{0.5, 0.5, 0.1, 0.1}));
}

TEST_F(SceneModelTest, ReplacingASourceKeepsTheFrame)
{
    int imagesDeleted = 0;
    const NormalizedRect slot{0.5, 0.1, 0.4, 0.3};
    // The frame that replacements must keep: rect, slot tag 2121 and the default name.
    model.AddPlaceholderLayer(&slot, ASPECT_4_3, 2121);
    host.messages.clear();

    LayerData user;
    user.type = LAYER_RTC_USER;
    user.uid = 77;
    // The layer keeps rect, slot tag, name and visibility, while its aspect mode goes from 4:3 to
    // ASPECT_FREE.
    model.ReplaceLayerSource(0, LayerHolder(user));
    const LayerData& layer = model.GetLayers()[0];
    EXPECT_EQ(layer.type, LAYER_RTC_USER);
    EXPECT_EQ(layer.uid, 77u);
    EXPECT_EQ(layer.slotTag, 2121);
    EXPECT_EQ(layer.rect, slot);
    EXPECT_EQ(GetLayerName(layer), L"未命名");
    EXPECT_EQ(layer.visible, 1);
    EXPECT_EQ(layer.aspectMode, ASPECT_FREE);
    EXPECT_EQ(layer.keepAspect, 1);

    LayerData image = CountedImageLayer(&imagesDeleted);
    model.ReplaceLayerSource(0, LayerHolder(image));
    // layer still refers to slot 0, whose address stays the same across replacements, so it sees
    // each new source.
    EXPECT_EQ(layer.type, LAYER_IMAGE);
    EXPECT_EQ(layer.image, image.image);

    // The old picture goes when a slideshow takes its place; an unknown kind changes nothing.
    LayerData slideshow;
    slideshow.type = LAYER_SLIDESHOW;
    // release takes the viewer out of the returned owner and hands it to the record, and with it
    // to the model.
    slideshow.slideshow = model.CreateSlideshow({L"a.png"}).release();
    model.ReplaceLayerSource(0, LayerHolder(slideshow));
    EXPECT_EQ(imagesDeleted, 1);
    EXPECT_EQ(layer.type, LAYER_SLIDESHOW);
    EXPECT_EQ(layer.image, nullptr);
    EXPECT_EQ(layer.slideshow, slideshow.slideshow);
    LayerData player;
    player.type = LAYER_AV_PLAYER;
    // A player record is not taken: type and slot tag stay those of the slideshow.
    model.ReplaceLayerSource(0, LayerHolder(player));
    EXPECT_EQ(layer.type, LAYER_SLIDESHOW);
    EXPECT_EQ(layer.slotTag, 2121);
    // Four replacements, four LAYERS_CHANGED posts, the refused kind included.
    EXPECT_EQ(host.Count(WM_SHAREWND_LAYERS_CHANGED), 4);

    host.messages.clear();
    // An index past the single layer, a negative index and an empty holder are refused without any
    // message.
    model.ReplaceLayerSource(1, LayerHolder(user));
    model.ReplaceLayerSource(-1, LayerHolder(user));
    model.ReplaceLayerSource(0, LayerHolder());
    EXPECT_TRUE(host.messages.empty());
    // An empty list of files gives no slideshow.
    EXPECT_EQ(model.CreateSlideshow({}), nullptr);
}

TEST_F(SceneModelTest, ReplacingLetsGoOfOldCamerasAndSharedSourcesOnlyWhenTheyLeave)
{
    int deleted = 0;
    // The 640 and 480 go to CVideoCapturer's own constructor; all four objects share one counter,
    // so it shows the total released.
    auto* cameraA = new CountedCapturer(&deleted, 640, 480);
    auto* cameraB = new CountedCapturer(&deleted, 640, 480);
    auto* sharedA = new CountedShared(&deleted);
    auto* sharedB = new CountedShared(&deleted);
    HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x51));
    // Builds a source record that also carries a path, a window rect and, for shared sources,
    // sharedSourceInfo 5, to see which of these the layer takes over.
    auto record = [&](std::int32_t type, CVideoCapturer* camera, SharedSource* shared) {
        LayerData layer;
        layer.type = type;
        layer.capturer = camera;
        layer.sharedSource = shared;
        layer.sharedSourceInfo = shared ? 5 : 0;
        layer.window = type == LAYER_WINDOW ? window : nullptr;
        layer.windowRect = MakeRect(1, 2, 3, 4);
        SetLayerPath(layer, L"/dev/video9");
        return layer;
    };
    const NormalizedRect slot{0.5, 0.1, 0.4, 0.3};
    ASSERT_TRUE(model.AddPlaceholderLayer(&slot, ASPECT_4_3, 2122));

    // One layer takes each source in turn; the table tells what it then holds and how many
    // objects are gone so far. The same camera or shared source handed again stays alive.
    struct Step {
        const char* what;
        LayerData source;
        std::int32_t type;
        CVideoCapturer* camera;
        SharedSource* shared;
        int deleted;
    };
    // Trace of the counts: camera B replaces A, so A goes (1); a shared source replaces B (2); the
    // unknown kind keeps the type but drops shared A (3); shared B goes when the window arrives
    // (4).
    const Step steps[] = {
        {"camera", record(LAYER_CAMERA, cameraA, nullptr), LAYER_CAMERA, cameraA, nullptr, 0},
        {"same camera", record(LAYER_CAMERA, cameraA, nullptr), LAYER_CAMERA, cameraA, nullptr, 0},
        {"other camera", record(LAYER_CAMERA, cameraB, nullptr), LAYER_CAMERA, cameraB, nullptr, 1},
        {"shared", record(LAYER_SHARED_SOURCE, nullptr, sharedA), LAYER_SHARED_SOURCE, nullptr, sharedA, 2},
        {"same shared", record(LAYER_SHARED_SOURCE, nullptr, sharedA), LAYER_SHARED_SOURCE, nullptr, sharedA, 2},
        {"unknown kind", record(LAYER_AV_PLAYER, nullptr, nullptr), LAYER_SHARED_SOURCE, nullptr, nullptr, 3},
        {"other shared", record(LAYER_SHARED_SOURCE, nullptr, sharedB), LAYER_SHARED_SOURCE, nullptr, sharedB, 3},
        {"window", record(LAYER_WINDOW, nullptr, nullptr), LAYER_WINDOW, nullptr, nullptr, 4},
    };
    const LayerData& layer = model.GetLayers()[0];
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        model.ReplaceLayerSource(0, LayerHolder(step.source));
        EXPECT_EQ(layer.type, step.type);
        EXPECT_EQ(layer.capturer, step.camera);
        EXPECT_EQ(layer.sharedSource, step.shared);
        EXPECT_EQ(deleted, step.deleted);
        EXPECT_EQ(layer.rect, slot);
        EXPECT_EQ(layer.slotTag, 2122);
        EXPECT_EQ(GetLayerName(layer), L"未命名");
    }
    // The path and window fields come with the records; sharedSourceInfo still holds 5 from the
    // shared steps although the window record carries 0, and windowFlag is 1 after the window
    // step.
    EXPECT_EQ(GetLayerPath(layer), L"/dev/video9");
    EXPECT_EQ(layer.sharedSourceInfo, 5);
    EXPECT_EQ(layer.window, window);
    EXPECT_EQ(layer.windowFlag, 1);
    EXPECT_EQ(layer.windowRect, MakeRect(1, 2, 3, 4));
    // One LAYERS_CHANGED per step, eight in all.
    EXPECT_EQ(host.Count(WM_SHAREWND_LAYERS_CHANGED), static_cast<int>(std::size(steps)));
}

TEST_F(SceneModelTest, ADeletedCurrentSceneIsNeitherWrittenBackNorKeptLocked)
{
    model.AddRemoteUserLayer(1);
    // Deleting the current scene empties the live table, but the current name stays A.
    model.DeleteScene(L"A");
    EXPECT_EQ(model.GetLayerCount(), 0);
    EXPECT_EQ(model.GetCurrentSceneName(), L"A");

    // Re-adding the name as a courseware scene: switching to it loads its own flag.
    ASSERT_TRUE(model.AddScene(L"A", true));
    host.messages.clear();
    // Unlike a switch to a current scene that still exists, this one loads the re-added record and
    // posts SCENE_SWITCHED with its flag, 1.
    EXPECT_TRUE(model.SwitchScene(L"A"));
    EXPECT_EQ(model.GetSceneFlag(), 1);
    EXPECT_EQ(host.messages, (std::vector<Message>{{WM_SHAREWND_SCENE_SWITCHED, 0, 1, false}}));

    // Deleting it again and switching elsewhere does not bring it back. A layer added while
    // the current scene was gone goes with the switch, and its source with it.
    model.AddRemoteUserLayer(2);
    ASSERT_TRUE(model.AddScene(L"B", false));
    model.DeleteScene(L"A");
    int deleted = 0;
    LayerData image = CountedImageLayer(&deleted);
    ASSERT_TRUE(model.InsertLayer(LayerHolder(image)));
    // Switching away neither writes the live table back under A nor keeps it: A stays gone, B
    // loads empty with flag 0, and the image in the live table is deleted.
    EXPECT_TRUE(model.SwitchScene(L"B"));
    EXPECT_FALSE(model.HasScene(L"A"));
    EXPECT_EQ(model.GetLayerCount(), 0);
    EXPECT_EQ(model.GetSceneFlag(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST_F(SceneModelTest, SyncsLayerNamesFromTheTree)
{
    struct Tree : ILayerNameSource {
        std::vector<std::wstring> GetLayerItemTexts(const std::wstring& scene) const override
        {
            // Records which scene the model asks about, so the test can check it asks for the
            // current one.
            asked = scene;
            return texts;
        }
        mutable std::wstring asked;
        std::vector<std::wstring> texts;
    } tree;
    model.AddRemoteUserLayer(1);
    model.AddRemoteUserLayer(2);
    // Three texts for two layers: the first names layer 0, the second, 300 characters, is cut to
    // 255 for layer 1, and the third finds no layer, so slot 2 stays empty.
    tree.texts = {L"嘉宾", std::wstring(300, L'x'), L"extra"};
    model.SyncLayerNames(&tree);
    EXPECT_EQ(tree.asked, L"A");
    EXPECT_EQ(Names(L"A"), (std::vector<std::wstring>{L"嘉宾", std::wstring(255, L'x')}));
    EXPECT_TRUE(IsEmptySlot(model.GetLayers()[2]));
    // A null tree leaves the names as they are.
    model.SyncLayerNames(nullptr);
    EXPECT_EQ(Names(L"A")[0], L"嘉宾");
}

TEST_F(SceneModelTest, SelectedLayerSettings)
{
    // With no layer and no selection these calls change nothing the test can see; after selecting
    // the new layer, the toggle turns its default keepAspect of 1 into 0.
    model.ToggleKeepAspect();
    model.SetAspectMode(ASPECT_16_9);
    model.AddRemoteUserLayer(1);
    model.SelectLayer(0);
    model.ToggleKeepAspect();
    model.SetAspectMode(ASPECT_16_9);
    EXPECT_EQ(model.GetLayers()[0].keepAspect, 0);
    EXPECT_EQ(model.GetLayers()[0].aspectMode, ASPECT_16_9);
    // Publishing is a flag of the model itself, read back as set.
    model.SetPublishing(true);
    EXPECT_TRUE(model.IsPublishing());
}

TEST(SceneModelLifetimeTest, DestructionReleasesEverySourceOnce)
{
    tvtest::TempDir dir;
    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    int imagesDeleted = 0;
    int slideshowsDeleted = 0;
    {
        // The model lives in this block so the counters are read after its destructor has run.
        CSceneModel model(nullptr, host, box);
        model.AddScene(L"A", false);
        model.AddScene(L"B", false);
        model.SwitchScene(L"A");
        LayerData image;
        image.type = LAYER_IMAGE;
        image.image = new CountedImage(&imagesDeleted);
        model.InsertLayer(LayerHolder(image));
        model.SwitchScene(L"B"); // A's record now holds the image
        LayerData slideshow;
        slideshow.type = LAYER_SLIDESHOW;
        slideshow.slideshow = new CountedSlideshow(&slideshowsDeleted);
        model.InsertLayer(LayerHolder(slideshow));
        model.SwitchScene(L"A"); // B's record holds the slideshow, A's a stale copy of the live table
    }
    // The image sits both in the live table and in A's record, yet is deleted exactly once; the
    // slideshow, held by B's record, once too.
    EXPECT_EQ(imagesDeleted, 1);
    EXPECT_EQ(slideshowsDeleted, 1);
}

TEST(LayerDataTest, DefaultAndEmptyRecords)
{
    // A default record keeps the aspect, while EmptyLayer gives the all-empty slot.
    LayerData layer;
    EXPECT_EQ(layer.keepAspect, 1);
    EXPECT_TRUE(scenetest::IsEmptySlot(EmptyLayer()));
    // The setters cut names to 255 characters and paths to 1023.
    SetLayerName(layer, std::wstring(400, L'n'));
    EXPECT_EQ(GetLayerName(layer).size(), 255u);
    SetLayerPath(layer, std::wstring(2000, L'p'));
    EXPECT_EQ(GetLayerPath(layer).size(), 1023u);

    // A fresh scene has no layers, is locked, and each of its kMaxLayers slots is empty.
    SceneData scene;
    EXPECT_EQ(scene.count, 0);
    EXPECT_EQ(scene.locked, 1);
    for (int i = 0; i < kMaxLayers; ++i)
        EXPECT_TRUE(scenetest::IsEmptySlot(scene.layers[i]));
}

} // namespace
