// The scene files of an installation in a folder named 导播 台: the template files in the working
// folder, pictures of image and slideshow layers from there, and the slideshow paths a template
// keeps. Nothing of them passes through the code page, so every one works in that folder.
#include <filesystem>
#include <gtest/gtest.h>

#include "scene/layer_sources.h"
#include "scene/template_manager.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/scene_fixtures.h"

namespace {

TEST(ChineseFolder, TemplatesAndPicturesLiveInAFolderNamedInChineseWithASpace)
{
    tvtest::TempDir dir;
    std::filesystem::create_directories(dir.file("导播 台/图 片"));
    tvtest::ScopedCurrentDir cwd(dir.file("导播 台"));
    const std::wstring first = scenetest::MakePicture(dir, "导播 台/图 片/一 号.png", 30, 20);
    const std::wstring second = scenetest::MakePicture(dir, "导播 台/图 片/二 号.png", 40, 10);

    CShareImage image;
    EXPECT_TRUE(image.Init(first));
    EXPECT_EQ(image.GetWidth(), 30);
    image.Release();

    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    CSceneModel model{nullptr, host, box};
    CTemplateManager& store = CTemplateManager::GetInstance();
    store.SetShareWnd(&model);
    ASSERT_TRUE(model.AddScene(L"场景-1", false));
    ASSERT_TRUE(model.SwitchScene(L"场景-1"));
    LayerData slideshow;
    slideshow.type = LAYER_SLIDESHOW;
    slideshow.rect = {0, 0, 1, 1};
    slideshow.slideshow = model.CreateSlideshow({first, second}).release();
    model.InsertLayer(LayerHolder(slideshow));

    ASSERT_TRUE(store.Save(L"场景-1", L"模板 一", false));
    ASSERT_TRUE(store.Save(L"场景-1", L"场景-1", true));
    EXPECT_TRUE(tvtest::FileExists(dir.file("导播 台/template.xml")));
    EXPECT_TRUE(tvtest::FileExists(dir.file("导播 台/cache_template.xml")));
    const SceneData* stored = store.GetTemplate(L"模板 一");
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->layers[0].slideshow, nullptr);
    EXPECT_EQ(stored->layers[0].slideshow->GetPaths(), (std::vector<std::wstring>{first, second}));
    EXPECT_EQ(stored->layers[0].slideshow->GetMaxWidth(), 40u);
    ASSERT_TRUE(store.Load(true));
    EXPECT_EQ(store.GetCacheScenes().count(L"场景-1"), 1u);
    store.SetShareWnd(nullptr);
}

} // namespace
