/*
 * Exercises the template store, which saves canvas scenes as XML to a template file or a cache
 * file and reads them back. A fixture points the singleton store at a scene model, sets a fixed
 * local clock and works in a temporary directory, so each test starts with no files. The tests
 * cover the exact bytes written and how they read back under a comma-decimal locale. They also
 * cover who owns the layers handed out, duplicate and non-ANSI names, replace and rename, and
 * crash-durable writes. The last ones cover missing, broken or hostile files and window handles
 * that may no longer exist.
 */
#include "scene/template_manager.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

#include "platform/os/codepage.h"
#include "platform/ui/window.h"
#include "scene/layer_sources.h"
#include "tests/fixtures/civil_time.h"
#include "tests/fixtures/fs_trace.h"
#include "tests/scene/scene_fixtures.h"

namespace {

// Every written file starts with this declaration, so expected contents are built from it.
const char kHeader[] = "<?xml version=\"1.0\"?>\n";

// The store is a process-wide singleton, so the fixture wires it to this test's model and clock in
// SetUp and unwires it in TearDown.
class TemplateManagerTest : public testing::Test {
protected:
    // Every test begins with one scene named "场景-1" that is current, since Save and Replace only
    // write scenes the canvas has.
    void SetUp() override
    {
        store.SetShareWnd(&model);
        store.SetLocalClockForTesting([this] { return now; });
        ASSERT_TRUE(model.AddScene(L"场景-1", false));
        ASSERT_TRUE(model.SwitchScene(L"场景-1"));
    }

    // The model is a fixture member and dies with the test, so the singleton must drop its pointer
    // before the next test runs; the clock lambda captures this fixture for the same reason.
    void TearDown() override
    {
        store.SetShareWnd(nullptr);
        store.SetLocalClockForTesting(nullptr);
    }

    // The four kinds of layer a template stores, top first: user, text, image, slideshow.
    void BuildScene()
    {
        // Each InsertLayer puts its layer on top, so the slideshow inserted first ends up last in
        // the saved file and the user layer added last ends up first.
        LayerData slideshow;
        slideshow.type = LAYER_SLIDESHOW;
        slideshow.rect = {0, 0, 1, 1};
        slideshow.visible = 1;
        // release() hands the slideshow object to the layer, which releases it with itself.
        slideshow.slideshow = model.CreateSlideshow({L"a.png", L"b.png"}).release();
        SetLayerName(slideshow, L"图片幻灯片");
        model.InsertLayer(LayerHolder(slideshow));

        // The image layer leaves visible unset, and the file shows it as enable="0".
        LayerData image;
        image.type = LAYER_IMAGE;
        image.rect = {0.5, 0.5, 0.25, 0.25};
        SetLayerName(image, L"图片");
        model.InsertLayer(LayerHolder(image));

        // Kept in the fixture so tests can reach the caption's object after the layer owns it; the
        // text mixes characters that XML must escape with non-ASCII ones.
        text = new CLayerText;
        text->text = L"a<b & \"c\" 世界";
        text->fontFamily = L"微软雅黑";
        text->fontSize = 24;
        text->color = MakeARGB(255, 10, 20, 30);
        text->bold = 1;
        text->italic = 1;
        text->underline = 1;
        LayerData caption;
        caption.type = LAYER_TEXT;
        caption.rect = {0.1, 0.2, 0.3, 0.05};
        caption.visible = 1;
        caption.text = text;
        caption.keepAspect = 0;
        caption.aspectMode = ASPECT_16_9;
        caption.slotTag = 2121;
        SetLayerName(caption, L"文字");
        model.InsertLayer(LayerHolder(caption));

        model.AddRemoteUserLayer(4242);
        // The remote user layer is on top at index 0; moving it gives the file a non-trivial x of
        // 0.1.
        model.GetLayers()[0].rect = {0.1, 0, 0.5, 0.5};
    }

    std::string Read(const char* name) { return tvtest::ReadFile(dir.file(name)); }
    void Write(const char* name, const std::string& content) { tvtest::WriteFile(dir.file(name), content); }

    tvtest::TempDir dir;
    // Declared after dir because it needs dir's path; with the working directory there, the
    // relative names "template.xml" and "cache_template.xml" land in the temporary folder.
    tvtest::ScopedCurrentDir cwd{dir.path()};
    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    // Declared after host and box, which it takes by reference, so they are built first and
    // destroyed last.
    CSceneModel model{nullptr, host, box};
    CTemplateManager& store = CTemplateManager::GetInstance();
    // Save stamps entries with this time through the test clock, so the expected "2026-12-14
    // 10:20:30" is fixed; tests reassign it to get a second stamp.
    std::tm now = tvtest::CivilTime(2026, 12, 14, 10, 20, 30);
    CLayerText* text = nullptr; // the caption's object, owned by its layer
};

// The file is the same whatever the desktop's locale; a decimal comma must not reach it nor
// change how it is read.
class TemplateLocaleTest : public TemplateManagerTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the store is wired before the locale changes.
        TemplateManagerTest::SetUp();
        // ScopedLocale is a member, so it is already applied when this body runs; ok() is false
        // when the named locale is not installed.
        ASSERT_TRUE(locale.ok()) << GetParam() << " is missing (scripts/install-deps makes it)";
        if (std::string(GetParam()) != "C") {
            // Proves the locale really switched to a decimal comma, so a pass under de_DE shows
            // the formatting ignores the locale.
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        }
    }
    scenetest::ScopedLocale locale{GetParam()};
};

// "C" is the baseline; de_DE.UTF-8 uses a comma as the decimal point.
INSTANTIATE_TEST_SUITE_P(Locales, TemplateLocaleTest, testing::Values("C", "de_DE.UTF-8"));

TEST_P(TemplateLocaleTest, WritesTheExactFileForm)
{
    // Doubles are written with 17 significant digits so they read back bit for bit: 0.1 becomes
    // "0.10000000000000001" and 0.05 becomes "0.050000000000000003". Types 1, 7, 4 and 8 are the
    // user, text, image and slideshow layers. Each slideshow path is followed by ';' in the
    // element's text.
    BuildScene();
    ASSERT_TRUE(store.Save(L"场景-1", L"模板", false));
    const std::string expected =
        std::string(kHeader) +
        "<Template>\n"
        "\t<Scene name=\"模板\" time=\"2026-12-14 10:20:30\">\n"
        "\t\t<Frame x=\"0.10000000000000001\" y=\"0\" width=\"0.5\" height=\"0.5\" type=\"1\" wnd=\"0\" "
        "enable=\"1\" name=\"用户4242\" text=\"\" fontfamily=\"\" fontsize=\"0\" R=\"0\" G=\"0\" B=\"0\" "
        "uid=\"4242\"></Frame>\n"
        "\t\t<Frame x=\"0.10000000000000001\" y=\"0.20000000000000001\" width=\"0.29999999999999999\" "
        "height=\"0.050000000000000003\" type=\"7\" wnd=\"0\" enable=\"1\" name=\"文字\" "
        "text=\"a&lt;b &amp; &quot;c&quot; 世界\" fontfamily=\"微软雅黑\" fontsize=\"24\" R=\"10\" G=\"20\" "
        "B=\"30\" uid=\"0\"></Frame>\n"
        "\t\t<Frame x=\"0.5\" y=\"0.5\" width=\"0.25\" height=\"0.25\" type=\"4\" wnd=\"0\" enable=\"0\" "
        "name=\"图片\" text=\"\" fontfamily=\"\" fontsize=\"0\" R=\"0\" G=\"0\" B=\"0\" uid=\"0\"></Frame>\n"
        "\t\t<Frame x=\"0\" y=\"0\" width=\"1\" height=\"1\" type=\"8\" wnd=\"0\" enable=\"1\" "
        "name=\"图片幻灯片\" text=\"\" fontfamily=\"\" fontsize=\"0\" R=\"0\" G=\"0\" B=\"0\" "
        "uid=\"0\">a.png;b.png;</Frame>\n"
        "\t</Scene>\n"
        "</Template>\n";
    // Names, attributes and the text are UTF-8 with &lt;, &amp; and &quot; escaped; the style
    // flags set in BuildScene do not appear.
    EXPECT_EQ(Read("template.xml"), expected);
    // A save with false touches only template.xml; the cache file is written only by a save with
    // true.
    EXPECT_FALSE(tvtest::FileExists(dir.file("cache_template.xml")));

    ASSERT_TRUE(store.Save(L"场景-1", L"场景-1", true));
    EXPECT_NE(Read("cache_template.xml").find("<Scene name=\"场景-1\""), std::string::npos);
}

TEST_P(TemplateLocaleTest, LoadsWhatItSaved)
{
    BuildScene();
    ASSERT_TRUE(store.Save(L"场景-1", L"模板", false));
    const SceneData* scene = store.GetTemplate(L"模板");
    ASSERT_NE(scene, nullptr);
    // Four layers read back in file order, the user layer first.
    ASSERT_EQ(scene->count, 4);
    EXPECT_EQ(scene->locked, 0);

    const LayerData& user = scene->layers[0];
    EXPECT_EQ(user.type, LAYER_RTC_USER);
    EXPECT_EQ(user.uid, 4242u);
    // Exact equality holds because the 17-digit form round-trips.
    EXPECT_EQ(user.rect.x, 0.1); // bit-exact
    EXPECT_EQ(GetLayerName(user), L"用户4242");

    const LayerData& caption = scene->layers[1];
    ASSERT_NE(caption.text, nullptr);
    EXPECT_EQ(caption.text->text, L"a<b & \"c\" 世界");
    EXPECT_EQ(caption.text->fontFamily, L"微软雅黑");
    EXPECT_EQ(caption.text->fontSize, 24u);
    // R=10, G=20, B=30 are 0x0A, 0x14, 0x1E under a fixed alpha of 0xFF, giving 0xFF0A141E.
    EXPECT_EQ(ArgbValue(caption.text->color), 0xFF0A141Eu);
    // Style flags are not stored: the caption comes back regular.
    EXPECT_EQ(caption.text->bold, 0);
    EXPECT_EQ(caption.text->italic, 0);
    EXPECT_EQ(caption.text->underline, 0);
    EXPECT_EQ(caption.rect.height, 0.05);
    // keepAspect, aspectMode and slotTag are not in the file either, so they come back as the
    // reader's defaults (1, 0, 0) rather than the saved 0, ASPECT_16_9 and 2121.
    EXPECT_EQ(caption.keepAspect, 1);
    EXPECT_EQ(caption.aspectMode, 0);
    EXPECT_EQ(caption.slotTag, 0);

    const LayerData& image = scene->layers[2];
    EXPECT_EQ(image.type, LAYER_IMAGE);
    // No image source is stored for an image layer, and its enable="0" reads back as not visible.
    EXPECT_EQ(image.image, nullptr);
    EXPECT_EQ(image.visible, 0);

    const LayerData& slides = scene->layers[3];
    ASSERT_NE(slides.slideshow, nullptr);
    EXPECT_EQ(slides.slideshow->GetPaths(), (std::vector<std::wstring>{L"a.png", L"b.png"}));
    EXPECT_EQ(slides.text, nullptr);
    // The slot after the last loaded layer stays empty.
    EXPECT_TRUE(scenetest::IsEmptySlot(scene->layers[4]));
}

TEST_P(TemplateLocaleTest, ReadsTheDocumentedNumberForm)
{
    // A leading space and plus sign, an exponent and a decimal comma are each read without the
    // locale: " +0.25" gives 0.25, "1e-1" gives 0.1 and "0,5" gives 0.
    Write("template.xml", std::string(kHeader) +
                              "<Template><Scene name=\"n\"><Frame x=\"0.10000000000000001\" "
                              "y=\" +0.25\" width=\"1e-1\" height=\"0,5\" type=\"4\"/></Scene></Template>");
    // GetTemplate reads template.xml written straight to disk, with no prior Load.
    const SceneData* scene = store.GetTemplate(L"n");
    ASSERT_NE(scene, nullptr);
    // A comma is no decimal point in this format: "0,5" reads as its number before the comma.
    EXPECT_EQ(scene->layers[0].rect, (NormalizedRect{0.1, 0.25, 0.1, 0.0}));
}

// Scenes handed out of the store belong to their taker: a refused add releases them with the
// holders, a canvas that takes them releases them with its layers, and the store keeps only
// records whose sources are its own.
TEST_F(TemplateManagerTest, HandedOutScenesBelongToTheirTaker)
{
    BuildScene();
    ASSERT_TRUE(store.Save(L"场景-1", L"模板", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"场景-1", true));

    std::vector<LayerHolder> layers;
    // TakeTemplate moves the named scene's layers into the holders and drops the entry from the
    // template map.
    ASSERT_TRUE(store.TakeTemplate(L"模板", &layers));
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_NE(layers[1].Get().text, nullptr);
    EXPECT_NE(layers[3].Get().slideshow, nullptr);
    EXPECT_EQ(store.GetTemplateScenes().count(L"模板"), 0u);
    // The add fails because "场景-1" already exists; clearing the vector then releases the text and
    // slideshow sources with their holders.
    EXPECT_FALSE(model.AddScene(L"场景-1", false)); // refused: the layers go with their holders
    layers.clear();

    ASSERT_TRUE(store.Load(true));
    // TakeScene with true draws on the cache map filled by Load(true) and removes the entry it
    // hands out.
    ASSERT_TRUE(store.TakeScene(L"场景-1", true, &layers));
    EXPECT_TRUE(store.GetCacheScenes().empty());
    ASSERT_TRUE(model.AddScene(L"恢复", false));
    ASSERT_TRUE(model.SwitchScene(L"恢复"));
    // InsertLayer puts each layer on top, so inserting from the back restores the saved order,
    // with the slideshow ending at index 3.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        ASSERT_TRUE(model.InsertLayer(std::move(*it)));
    // Each successful insert moves the layer out, leaving its holder empty.
    for (const LayerHolder& layer : layers)
        EXPECT_FALSE(layer.Holds());
    ASSERT_EQ(model.GetLayerCount(), 4);
    EXPECT_NE(model.GetLayers()[3].slideshow, nullptr);
    model.DeleteScene(L"恢复"); // the canvas lets go of the layers it took

    // Reloading rebuilds the cache entry from the file with fresh sources, since the taken one
    // went away with the deleted scene.
    ASSERT_TRUE(store.Load(true));
    const SceneData* cached = store.GetCacheScenes().at(L"场景-1").get();
    ASSERT_NE(cached->layers[3].slideshow, nullptr);
    EXPECT_EQ(cached->layers[3].slideshow->GetPaths(), (std::vector<std::wstring>{L"a.png", L"b.png"}));

    // A full canvas refuses the layers one by one; each goes with its holder.
    ASSERT_TRUE(store.TakeScene(L"场景-1", true, &layers));
    // The canvas holds the scene's four layers; remote users with uids from 5 up fill it to
    // kMaxLayers.
    for (int i = model.GetLayerCount(); i < kMaxLayers; ++i)
        ASSERT_TRUE(model.AddRemoteUserLayer(static_cast<std::uint32_t>(i + 1)));
    for (LayerHolder& layer : layers)
        EXPECT_FALSE(model.InsertLayer(std::move(layer)));

    // A failed take still clears the output vector, which here held the moved-from holders.
    EXPECT_FALSE(store.TakeScene(L"missing", true, &layers));
    EXPECT_TRUE(layers.empty());
    // An empty name is refused.
    EXPECT_FALSE(store.TakeTemplate(L"", &layers));
}

// A frame naming its type twice: the first one decides the layer's kind and the sources built
// for it alike, so whatever is built is what that kind releases.
TEST_F(TemplateManagerTest, AFrameWithTwoTypesHoldsOnlyTheSourceOfItsKind)
{
    // When an attribute appears twice the first one is read, so the first frame is a slideshow and
    // the second a text layer, and the text and slide sources follow that kind.
    Write("template.xml", std::string(kHeader) +
                              "<Template><Scene name=\"d\">"
                              "<Frame x=\"0\" type=\"8\" type=\"7\" text=\"t\" enable=\"1\">a.png;</Frame>"
                              "<Frame type=\"7\" type=\"8\" text=\"t\">a.png;</Frame></Scene></Template>");
    std::vector<LayerHolder> layers;
    ASSERT_TRUE(store.TakeTemplate(L"d", &layers));
    ASSERT_EQ(layers.size(), 2u);
    const LayerData& slides = layers[0].Get();
    EXPECT_EQ(slides.type, LAYER_SLIDESHOW);
    EXPECT_NE(slides.slideshow, nullptr);
    EXPECT_EQ(slides.text, nullptr);
    const LayerData& caption = layers[1].Get();
    EXPECT_EQ(caption.type, LAYER_TEXT);
    ASSERT_NE(caption.text, nullptr);
    EXPECT_EQ(caption.text->text, L"t");
    EXPECT_EQ(caption.slideshow, nullptr);
}

TEST_F(TemplateManagerTest, SplitsSlideshowPaths)
{
    struct Case {
        const char* text;
        std::vector<std::wstring> paths;
    };
    // Each path must end with ';': "a.png;b.png" keeps only "a.png", an empty piece between two
    // ';' is kept as an empty path, and empty text gives no paths but still a slideshow source.
    const Case cases[] = {
        {"a.png;b.png", {L"a.png"}},
        {"a.png;;b.png;", {L"a.png", L"", L"b.png"}},
        {"", {}},
        {"图片/一.png;", {L"图片/一.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("template.xml", std::string(kHeader) + "<Template><Scene name=\"s\"><Frame type=\"8\">" + c.text +
                                  "</Frame></Scene></Template>");
        const SceneData* scene = store.GetTemplate(L"s");
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->layers[0].slideshow, nullptr);
        EXPECT_EQ(scene->layers[0].slideshow->GetPaths(), c.paths);
        EXPECT_EQ(scene->layers[0].slideshow->GetCount(), static_cast<int>(c.paths.size()));
    }
}

TEST_F(TemplateManagerTest, DuplicateNamesListLoadFirstAndDeleteAll)
{
    // The first "T" holds one user layer and the second holds two, so the layer count shows which
    // entry Load keeps.
    model.AddRemoteUserLayer(1);
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    model.AddRemoteUserLayer(2);
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"U", false));

    // List reports every entry in file order with its time stamp, duplicates included.
    const auto list = store.List(false);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (std::pair<std::wstring, std::wstring>{L"T", L"2026-12-14 10:20:30"}));
    EXPECT_EQ(list[1].first, L"T");
    EXPECT_EQ(list[2].first, L"U");

    // Load keys the map by name and keeps the first entry of a duplicated name.
    ASSERT_TRUE(store.Load(false));
    ASSERT_EQ(store.GetTemplateScenes().size(), 2u);
    EXPECT_EQ(store.GetTemplateScenes().at(L"T")->count, 1);

    // Delete removes every entry of the name at once.
    EXPECT_TRUE(store.Delete(L"T", false));
    ASSERT_EQ(store.List(false).size(), 1u);
    EXPECT_EQ(store.List(false)[0].first, L"U");
    // Deleting an absent name from an existing file still succeeds and leaves the file unchanged.
    EXPECT_TRUE(store.Delete(L"nothing", false));
    EXPECT_EQ(store.List(false).size(), 1u);
}

// Names and texts keep every character: the file holds the UTF-8 of the whole text. Text the
// ANSI code page can hold comes out byte for byte as through that code page, as older versions
// wrote it, so their files read the same.
TEST_F(TemplateManagerTest, KeepsEveryCharacterAndWritesAnsiTextAsBefore)
{
    struct Case {
        const char* what;
        std::wstring text;
        bool ansi; // the ANSI code page holds it
    };
    const Case cases[] = {
        {"Chinese", L"直播·模板，一", true}, {"ASCII", L"Scene 1", true},    {"an emoji", L"直播🎉", false},
        {"Hangul", L"생방송", false},        {"a symbol", L"♫ 音乐", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // WideToAnsi puts '?' where the ANSI code page has no character, so a '?' in the output
        // marks text the code page cannot hold.
        EXPECT_EQ(os::WideToAnsi(c.text).find('?') == std::string::npos, c.ansi);
        // Rebuilding the scene each round leaves only this round's two layers on the canvas.
        model.DeleteScene(L"场景-1");
        ASSERT_TRUE(model.AddScene(L"场景-1", false));
        ASSERT_TRUE(model.SwitchScene(L"场景-1"));
        auto* caption = new CLayerText;
        caption->text = c.text;
        caption->fontFamily = c.text;
        ASSERT_TRUE(model.AddTextLayer(SourceHolder<CLayerText>(caption)));
        // Layer 0 is still the caption here; the slideshow added next goes on top, so the caption
        // is read back at index 1.
        SetLayerName(model.GetLayers()[0], c.text);
        ASSERT_TRUE(model.AddSlideshowLayer({c.text + L".png"}));
        // Removing the file leaves one entry per round, so List and GetTemplate see only this
        // case.
        std::remove("template.xml");
        ASSERT_TRUE(store.Save(L"场景-1", c.text, false));

        const std::string utf8 = os::WideToUtf8(c.text);
        if (c.ansi) {
            // For text the code page holds, converting through the code page with GbkToUtf8 gives
            // the same bytes as direct UTF-8, so older files read the same.
            EXPECT_EQ(utf8, GbkToUtf8(os::WideToAnsi(c.text)));
        }
        const std::string file = Read("template.xml");
        EXPECT_NE(file.find("<Scene name=\"" + utf8 + "\""), std::string::npos) << file;
        EXPECT_NE(file.find(">" + utf8 + ".png;</Frame>"), std::string::npos) << file;

        ASSERT_EQ(store.List(false).size(), 1u);
        EXPECT_EQ(store.List(false)[0].first, c.text);
        const SceneData* scene = store.GetTemplate(c.text);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->count, 2);
        EXPECT_EQ(GetLayerName(scene->layers[1]), c.text);
        ASSERT_NE(scene->layers[1].text, nullptr);
        EXPECT_EQ(scene->layers[1].text->text, c.text);
        EXPECT_EQ(scene->layers[1].text->fontFamily, c.text);
        ASSERT_NE(scene->layers[0].slideshow, nullptr);
        EXPECT_EQ(scene->layers[0].slideshow->GetPaths(), std::vector<std::wstring>{c.text + L".png"});
    }
}

// Two names that differ only in a character the ANSI code page lacks are two entries.
TEST_F(TemplateManagerTest, NamesThatDifferOnlyOutsideTheAnsiCodePageAreDistinct)
{
    model.AddRemoteUserLayer(1);
    // Both names would give the same ANSI bytes, with '?' in place of the differing emoji, yet the
    // one- and two-layer saves stay separate cache entries.
    ASSERT_TRUE(store.Save(L"场景-1", L"直播🎉", true));
    model.AddRemoteUserLayer(2);
    ASSERT_TRUE(store.Save(L"场景-1", L"直播🎈", true));
    ASSERT_TRUE(store.Load(true));
    ASSERT_EQ(store.GetCacheScenes().size(), 2u);
    EXPECT_EQ(store.GetCacheScenes().at(L"直播🎉")->count, 1);
    EXPECT_EQ(store.GetCacheScenes().at(L"直播🎈")->count, 2);

    ASSERT_TRUE(store.Delete(L"直播🎉", true));
    ASSERT_EQ(store.List(true).size(), 1u);
    EXPECT_EQ(store.List(true)[0].first, L"直播🎈");
}

// Replace stores the scene under its name and removes the older entries of that name in the
// same write; when nothing can be stored the file stays as it was.
TEST_F(TemplateManagerTest, ReplaceLeavesOneEntryOrTheFileAsItWas)
{
    model.AddRemoteUserLayer(1);
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"U", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    // Only the replacing entry takes this later stamp, which tells the new entry from the old
    // ones.
    now = tvtest::CivilTime(2027, 1, 2, 3, 4, 5);
    model.AddRemoteUserLayer(2);
    // The scene now has two user layers; both earlier "T" entries go, U keeps its place and the
    // new T is appended.
    ASSERT_TRUE(store.Replace(L"场景-1", L"T", false));
    const auto list = store.List(false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (std::pair<std::wstring, std::wstring>{L"U", L"2026-12-14 10:20:30"}));
    EXPECT_EQ(list[1], (std::pair<std::wstring, std::wstring>{L"T", L"2027-01-02 03:04:05"}));
    EXPECT_EQ(store.GetTemplate(L"T")->count, 2);

    const std::string before = Read("template.xml");
    // An unknown or empty source scene and an empty target name are each refused before the file
    // is written.
    EXPECT_FALSE(store.Replace(L"unknown", L"T", false));
    EXPECT_FALSE(store.Replace(L"", L"T", false));
    EXPECT_FALSE(store.Replace(L"场景-1", L"", false));
    scenetest::RecordingHost otherHost;
    // A model with no scenes at all; pointing the store at it makes Replace fail with nothing to
    // write.
    CSceneModel empty(nullptr, otherHost, box);
    store.SetShareWnd(&empty);
    EXPECT_FALSE(store.Replace(L"场景-1", L"T", false)); // no scene on the canvas
    EXPECT_EQ(Read("template.xml"), before);
    store.SetShareWnd(&model);

    // Without a file, or with one that cannot be parsed (moved aside), the entry starts a new one.
    ASSERT_TRUE(store.Replace(L"场景-1", L"场景-1", true));
    // An unterminated document cannot be parsed.
    Write("template.xml", "<Template><Scene name=\"T\">");
    ASSERT_TRUE(store.Replace(L"场景-1", L"T", false));
    // The broken file is kept under a name stamped with the clock's time: 2027-01-02 03:04:05
    // gives "20270102030405".
    EXPECT_EQ(Read("template.xml.bad-20270102030405"), "<Template><Scene name=\"T\">");
    EXPECT_EQ(store.List(false).size(), 1u);
    EXPECT_EQ(store.List(true).size(), 1u);
}

// A power cut during a change leaves the old file or the new one: every change of either file
// writes a new file of its own (never one of a fixed name two saves could share), syncs it,
// renames it over the old one and syncs the folder. An existing file keeps its mode.
TEST_F(TemplateManagerTest, EveryChangeIsDurable)
{
    model.AddRemoteUserLayer(1);
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    // A mode other than the usual default, so the check at the end shows the replacement copied
    // it.
    ASSERT_EQ(::chmod("template.xml", 0640), 0);
    std::vector<tvtest::FsCall> calls;
    {
        // The trace records file-system calls only while it is alive, so the setup save above
        // stays out of the record.
        const tvtest::FsTrace trace;
        ASSERT_TRUE(store.Save(L"场景-1", L"U", false));
        ASSERT_TRUE(store.Save(L"场景-1", L"T", true));
        ASSERT_TRUE(store.Rename(L"U", L"新名"));
        ASSERT_TRUE(store.Replace(L"场景-1", L"T", true));
        ASSERT_TRUE(store.Delete(L"新名", false));
        calls = trace.Calls();
    }
    const std::string templates = tvtest::KernelPath(dir.file("template.xml"));
    const std::string cache = tvtest::KernelPath(dir.file("cache_template.xml"));
    std::map<std::string, int> renamedOnto;
    std::set<std::string> temporaries;
    for (const tvtest::FsCall& call : calls) {
        if (call.kind == tvtest::FsCall::Kind::Rename) {
            ++renamedOnto[call.to];
            temporaries.insert(call.path);
        }
    }
    // Save U, Rename and Delete change template.xml (3 renames onto it); Save with true and
    // Replace with true change the cache (2).
    EXPECT_EQ(renamedOnto, (std::map<std::string, int>{{templates, 3}, {cache, 2}}));
    // Five changes used five different temporary names, so no two writes could share one.
    EXPECT_EQ(temporaries.size(), 5u);
    // ReplacedDurably checks, from the recorded calls, the sync, rename and folder sync of each
    // replacement.
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, templates));
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, cache));
    struct stat status { };
    ASSERT_EQ(::stat("template.xml", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(store.List(false).size(), 1u);
}

TEST_F(TemplateManagerTest, Renames)
{
    model.AddRemoteUserLayer(1);
    ASSERT_TRUE(store.Save(L"场景-1", L"old", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"old", false));
    const std::string before = Read("template.xml");
    now = tvtest::CivilTime(2027, 1, 2, 3, 4, 5);

    // Renaming a name to itself succeeds, and like each failure below it leaves the file byte for
    // byte as it was.
    EXPECT_TRUE(store.Rename(L"old", L"old"));
    EXPECT_FALSE(store.Rename(L"missing", L"new"));
    EXPECT_FALSE(store.Rename(L"", L"new"));
    EXPECT_FALSE(store.Rename(L"old", L""));
    EXPECT_EQ(Read("template.xml"), before);

    // Only the first "old" entry is renamed, and it takes the current clock time as its stamp; the
    // second keeps its name and time.
    EXPECT_TRUE(store.Rename(L"old", L"新名"));
    const auto list = store.List(false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (std::pair<std::wstring, std::wstring>{L"新名", L"2027-01-02 03:04:05"}));
    EXPECT_EQ(list[1], (std::pair<std::wstring, std::wstring>{L"old", L"2026-12-14 10:20:30"}));

    // With no model wired, Rename and Save both fail.
    store.SetShareWnd(nullptr);
    EXPECT_FALSE(store.Rename(L"old", L"x"));
    EXPECT_FALSE(store.Save(L"场景-1", L"x", false));
}

TEST_F(TemplateManagerTest, MissingMalformedAndRootlessFiles)
{
    // Missing: nothing to read, the normal first start (nothing printed), and a save starts the
    // file.
    testing::internal::CaptureStdout();
    // A missing file is not an error to report: Load returns false and prints nothing.
    EXPECT_FALSE(store.Load(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(store.List(false).empty());
    // With no file, Delete and Rename have nothing to change and fail.
    EXPECT_FALSE(store.Delete(L"x", false));
    EXPECT_FALSE(store.Rename(L"x", L"y"));
    EXPECT_EQ(store.GetTemplate(L"x"), nullptr);
    EXPECT_EQ(store.GetTemplate(L""), nullptr);

    // Malformed: moved aside before the save starts anew, so nothing is lost.
    const std::string broken = "<Template><Scene name=\"kept\">";
    Write("template.xml", broken);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.Load(false));
    // A parse failure is reported on stdout, starting with "Error description: ".
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error description: ", 0), 0u)
        << "a broken file is reported";
    EXPECT_FALSE(store.Delete(L"kept", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    // The save moves the unreadable file aside under the clock's stamp, then writes a new file
    // holding only T.
    EXPECT_EQ(Read("template.xml.bad-20261214102030"), broken);
    ASSERT_EQ(store.List(false).size(), 1u);
    Write("template.xml", broken);
    ASSERT_TRUE(store.Save(L"场景-1", L"T", false));
    // The stamped name is already taken, so "-1" is appended.
    EXPECT_EQ(Read("template.xml.bad-20261214102030-1"), broken);

    // Rootless: a save appends nothing and keeps the content.
    Write("cache_template.xml", std::string(kHeader) + "<Other />\n");
    // A document whose root is not <Template> is left untouched, yet the save counts as success.
    EXPECT_TRUE(store.Save(L"场景-1", L"T", true));
    EXPECT_EQ(Read("cache_template.xml"), std::string(kHeader) + "<Other />\n");
    EXPECT_TRUE(store.Load(true));
    EXPECT_TRUE(store.GetCacheScenes().empty());
    EXPECT_TRUE(store.List(true).empty());
}

TEST_F(TemplateManagerTest, SavesOnlyScenesTheCanvasHas)
{
    EXPECT_FALSE(store.Save(L"", L"T", false));
    EXPECT_FALSE(store.Save(L"场景-1", L"", false));
    // An unknown source scene is not an error: the file is created with an empty root.
    ASSERT_TRUE(store.Save(L"unknown", L"T", false));
    EXPECT_EQ(Read("template.xml"), std::string(kHeader) + "<Template />\n");

    // A stored (not current) scene is written from its record.
    ASSERT_TRUE(model.AddScene(L"B", false));
    // "场景-1" is still current here, so user 5 goes onto it; after the switch that scene is written
    // from its stored record.
    model.AddRemoteUserLayer(5);
    ASSERT_TRUE(model.SwitchScene(L"B"));
    ASSERT_TRUE(store.Save(L"场景-1", L"stored", false));
    const SceneData* scene = store.GetTemplate(L"stored");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->count, 1);
    EXPECT_EQ(scene->layers[0].uid, 5u);

    scenetest::RecordingHost otherHost;
    CSceneModel fresh(nullptr, otherHost, box);
    store.SetShareWnd(&fresh);
    // With no current scene the save succeeds but writes nothing, so the list stays at one entry.
    EXPECT_TRUE(store.Save(L"B", L"never", false)); // no current scene: nothing written
    EXPECT_EQ(store.List(false).size(), 1u);
}

TEST_F(TemplateManagerTest, ReadsOutsideInputWithinLimits)
{
    std::string frames;
    for (int i = 0; i < 70; ++i)
        frames += "<Frame type=\"-1\" name=\"f" + std::to_string(i) + "\" enable=\"yes\"/>";
    const std::string longName(300, 'n');
    Write("template.xml", std::string(kHeader) +
                              "<Template>"
                              "<Scene name=\"odd\"><Frame x=\"nan\" y=\"1e400\" width=\"-1e400\" height=\"abc\" "
                              "type=\"7\" R=\"300\" G=\"256\" B=\"7\" fontsize=\"9\" uid=\"0\" wnd=\"12345\" "
                              "name=\"" +
                              longName +
                              "\"/>text<Frame/></Scene>"
                              "<Scene name=\"many\">" +
                              frames +
                              "</Scene>"
                              "</Template>");
    const SceneData* odd = store.GetTemplate(L"odd");
    ASSERT_NE(odd, nullptr);
    // Text between frames is skipped, and the empty <Frame/> still counts as a layer.
    ASSERT_EQ(odd->count, 2); // the text between the frames is no frame
    const LayerData& layer = odd->layers[0];
    // NaN, overflowing values and text all read as 0.
    EXPECT_EQ(layer.rect, (NormalizedRect{0, 0, 0, 0}));
    // Names longer than 255 characters are cut to 255.
    EXPECT_EQ(GetLayerName(layer), std::wstring(255, L'n'));
    EXPECT_EQ(layer.window, nullptr); // not a window of this process
    EXPECT_EQ(layer.visible, 0);
    ASSERT_NE(layer.text, nullptr);
    // R=300 keeps its low byte, 300 − 256 = 44 = 0x2C; G=256 gives 0; B is 7; alpha is 0xFF.
    EXPECT_EQ(ArgbValue(layer.text->color), 0xFF2C0007u);
    // A text frame with no fontfamily gets "宋体".
    EXPECT_EQ(layer.text->fontFamily, L"宋体");
    EXPECT_EQ(odd->layers[1].keepAspect, 1);

    const SceneData* many = store.GetTemplate(L"many");
    ASSERT_NE(many, nullptr);
    // Loading stops at kMaxLayers frames; f63 at index 63 is still loaded, and enable="yes" reads
    // as visible.
    EXPECT_EQ(many->count, kMaxLayers);
    EXPECT_EQ(GetLayerName(many->layers[63]), L"f63");
    EXPECT_EQ(many->layers[63].visible, 1);
}

TEST_F(TemplateManagerTest, KeepsOnlyHandlesOfLiveWindows)
{
    struct Target : IMessageTarget {
        LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
    } target;
    WindowHandle window(&target);
    ASSERT_TRUE(window);
    // The handle is written into the file as a decimal integer.
    const auto value = reinterpret_cast<std::intptr_t>(window.Get());
    Write("template.xml", std::string(kHeader) + "<Template><Scene name=\"w\"><Frame type=\"0\" wnd=\"" +
                              std::to_string(value) + "\"/></Scene></Template>");
    const SceneData* scene = store.GetTemplate(L"w");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->layers[0].window, window.Get());
    // After unregistering, the handle no longer names a live window, and the second lookup reads
    // it as null.
    window.Unregister();
    scene = store.GetTemplate(L"w");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->layers[0].window, nullptr);
}

} // namespace
