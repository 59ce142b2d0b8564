#include "scene/share_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "core/setting.h"
#include "platform/rtcsdk/simulator.h"
#include "rtc/ag_engine_object.h"
#include "scene/layer_sources.h"
#include "scene/source_holder.h"
#include "scene/video_frame_observer.h"
#include "tests/fixtures/qt_wait.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/canvas_fixtures.h"
#include "tests/scene/scene_fixtures.h"
#include "tools/devservice/dev_service.h"
#include "widgets/menu_xp.h"

namespace {

using scenetest::PixelAt;
using scenetest::RecordingParent;

const COLORREF kBackground = RGB(23, 23, 23);
const COLORREF kOrange = RGB(255, 115, 0);

// A canvas of 1024x512 in a recording parent, with one unlocked scene "A" current.
class CanvasTest : public testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(1100, 600);
        canvas = new CShareWnd(nullptr, &parent);
        canvas->Create(&parent, MakeRect(0, 0, 1024, 512));
        UseScene(L"A", false);
    }

    void UseScene(const std::wstring& name, bool locked)
    {
        canvas->AddScene(name, locked);
        canvas->SwitchScene(name);
        RecordingParent::Deliver();
        parent.messages.clear();
    }

    // A layer at pixels of the canvas, added on top.
    void AddImage(QColor colour, int left, int top, int width, int height, bool keepAspect = false)
    {
        ASSERT_TRUE(canvas->AddImageLayer(
            scenetest::MakePicture(dir, "p" + std::to_string(++pictures) + ".png", 64, 32, colour)));
        SetRect(0, left, top, width, height);
        canvas->GetLayers()[0].keepAspect = keepAspect ? 1 : 0;
    }

    void SetRect(int index, int left, int top, int width, int height)
    {
        canvas->GetLayers()[index].rect = {left / 1024.0, top / 512.0, width / 1024.0, height / 512.0};
    }

    QImage Render()
    {
        QImage image(1024, 512, QImage::Format_ARGB32_Premultiplied);
        canvas->RenderScene(image, RenderTarget::Preview);
        return image;
    }

    tvtest::TempDir dir;
    int pictures = 0;
    RecordingParent parent;
    CShareWnd* canvas = nullptr; // owned by parent
};

TEST_F(CanvasTest, PlaceholdersAreFilledOutlinedBoxesNeverFramed)
{
    const NormalizedRect r{256 / 1024.0, 128 / 512.0, 256 / 1024.0, 128 / 512.0};
    ASSERT_TRUE(canvas->AddPlaceholderLayer(&r, 0, 0));
    canvas->SelectLayer(0);
    const QImage image = Render();
    EXPECT_EQ(PixelAt(image, 300, 200), RGB(47, 47, 47));
    for (const QPoint p : {QPoint(256, 128), QPoint(511, 128), QPoint(511, 255), QPoint(256, 255), QPoint(400, 128)})
        EXPECT_EQ(PixelAt(image, p.x(), p.y()), RGB(80, 227, 194)) << p.x() << "," << p.y();
    EXPECT_EQ(PixelAt(image, 512, 256), kBackground);
    EXPECT_EQ(PixelAt(image, 255, 127), kBackground);
}

// A template may place a layer anywhere (x="1e300"): a selected placeholder over everything fills
// the canvas, its outline, frame and handles lie beyond it, and nothing runs out of range.
TEST_F(CanvasTest, ALayerFarBeyondTheCanvasDrawsWhatItCovers)
{
    const NormalizedRect everywhere{-1e300, -1e300, 1e301, 1e301};
    ASSERT_TRUE(canvas->AddPlaceholderLayer(&everywhere, 0, 0));
    canvas->SelectLayer(0);
    const QImage image = Render();
    for (const QPoint p : {QPoint(0, 0), QPoint(1023, 0), QPoint(512, 256), QPoint(0, 511), QPoint(1023, 511)})
        EXPECT_EQ(PixelAt(image, p.x(), p.y()), RGB(47, 47, 47)) << p.x() << "," << p.y();
}

TEST_F(CanvasTest, SelectionFrameAndHandlesFollowTheLock)
{
    AddImage(Qt::blue, 256, 128, 256, 128);
    canvas->SelectLayer(0);
    QImage image = Render();
    EXPECT_EQ(PixelAt(image, 512, 256), kOrange); // the frame includes the far corner
    EXPECT_EQ(PixelAt(image, 400, 128), kOrange);
    EXPECT_EQ(PixelAt(image, 258, 130), kOrange); // handle inside the top-left corner
    EXPECT_EQ(PixelAt(image, 509, 253), kOrange); // and the bottom-right one
    EXPECT_EQ(PixelAt(image, 262, 134), RGB(0, 0, 255));

    // A locked scene: the image keeps its frame without handles, a text layer has handles.
    UseScene(L"Locked", true);
    AddImage(Qt::blue, 256, 128, 256, 128);
    canvas->SelectLayer(0);
    image = Render();
    EXPECT_EQ(PixelAt(image, 400, 128), kOrange);
    EXPECT_EQ(PixelAt(image, 258, 130), RGB(0, 0, 255));
    SourceHolder<CLayerText> text(new CLayerText);
    text->text = L"T";
    ASSERT_TRUE(canvas->AddTextLayer(std::move(text)));
    SetRect(0, 600, 300, 100, 50);
    canvas->SelectLayer(0);
    image = Render();
    EXPECT_EQ(PixelAt(image, 602, 302), kOrange);
}

// A bold caption keeps wider strokes than a regular one in the preview and in the live
// background, at the sizes the live render reaches by scaling (a font without a bold face is
// emboldened by the renderer only up to about 64 pixels). Each family the text dialog offers.
TEST_F(CanvasTest, BoldCaptionsStayBoldInThePreviewAndTheLiveBackground)
{
    struct Target {
        const char* what;
        RenderTarget kind;
        QSize size;
    };
    const Target targets[] = {{"preview", RenderTarget::Preview, QSize(1024, 512)},
                              {"live background", RenderTarget::LiveBackground, QSize(1280, 720)}};
    // Pixels of about the white text (the orange selection frame is not white).
    auto ink = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                count += qRed(row[x]) > 127 && qGreen(row[x]) > 127 && qBlue(row[x]) > 127;
        }
        return count;
    };
    auto render = [&](const std::wstring& family, bool bold, int pixels, const Target& target) {
        SourceHolder<CLayerText> text(new CLayerText);
        text->text = L"直播字幕";
        text->fontFamily = family;
        text->fontSize = static_cast<unsigned>(pixels);
        text->color = MakeARGB(255, 255, 255, 255);
        text->bold = bold ? 1 : 0;
        QImage measure(1, 1, QImage::Format_RGB32);
        QPainter painter(&measure);
        text->Draw(painter, 0, 0, 0, 0);
        painter.end();
        // Two pixels wider than the text: drawn at its own size.
        const int width = text->GetMeasuredWidth() + 2;
        CLayerText* kept = text.get();
        EXPECT_TRUE(canvas->AddTextLayer(std::move(text)));
        canvas->GetLayers()[0].rect = {0.05, 0.3, double(width) / target.size.width(),
                                       1.6 * pixels / target.size.height()};
        QImage image(target.size, QImage::Format_RGB32);
        canvas->RenderScene(image, target.kind);
        EXPECT_EQ(kept->GetMeasuredWidth() + 2, width);
        canvas->DeleteLayer(L"A", 0);
        return ink(image);
    };
    for (const wchar_t* family : {L"微软雅黑", L"宋体", L"幼圆", L"黑体", L"楷体"}) {
        for (const Target& target : targets) {
            for (const int pixels : {48, 96}) {
                const int regular = render(family, false, pixels, target);
                const int bold = render(family, true, pixels, target);
                EXPECT_GT(regular, pixels * 10) << target.what; // the caption was drawn
                EXPECT_GT(bold, regular * 115 / 100)
                    << QString::fromWCharArray(family).toStdString() << " " << target.what << " " << pixels << " px";
            }
        }
    }
}

TEST_F(CanvasTest, SlideshowArrowsNeedTwoPictures)
{
    const std::wstring red = scenetest::MakePicture(dir, "red.png", 64, 32, Qt::red);
    const std::wstring green = scenetest::MakePicture(dir, "green.png", 64, 32, Qt::green);
    ASSERT_TRUE(canvas->AddSlideshowLayer({red}));
    SetRect(0, 256, 128, 512, 256);
    canvas->GetLayers()[0].keepAspect = 0;
    // Arrow centres: (288, 256) and (736, 256).
    QImage image = Render();
    EXPECT_EQ(PixelAt(image, 288, 256), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 736, 256), RGB(255, 0, 0));

    canvas->DeleteLayer(L"A", 0);
    ASSERT_TRUE(canvas->AddSlideshowLayer({red, green}));
    SetRect(0, 256, 128, 512, 256);
    for (const BYTE keepAspect : {0, 1}) {
        canvas->GetLayers()[0].keepAspect = keepAspect;
        image = Render();
        EXPECT_NE(PixelAt(image, 288, 256), RGB(255, 0, 0)) << int(keepAspect);
        EXPECT_NE(PixelAt(image, 736, 256), RGB(255, 0, 0)) << int(keepAspect);
    }
    // A click on the previous arrow wraps to the last picture, which the next paint shows
    // (the scaled copy of the first is not reused).
    canvas->SelectLayer(0);
    scenetest::Click(canvas, Qt::LeftButton, QPoint(270, 256));
    EXPECT_EQ(canvas->GetLayers()[0].slideshow->GetCurrentIndex(), 1);
    image = Render();
    EXPECT_EQ(PixelAt(image, 500, 200), RGB(0, 255, 0));
}

// With the platform's own double clicks, whose second press the canvas leaves to the default
// handling: an arrow steps once, a press on a layer drags once, the right button opens one menu.
TEST_F(CanvasTest, ADoubleClickActsAsOneClick)
{
    std::vector<std::wstring> slides;
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        slides.push_back(scenetest::MakePicture(dir, colour.name().mid(1).toStdString() + ".png", 64, 32, colour));
    ASSERT_TRUE(canvas->AddSlideshowLayer(slides));
    SetRect(0, 256, 128, 512, 256);
    canvas->SelectLayer(0);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    CCycleImageViewer* slideshow = canvas->GetLayers()[0].slideshow;
    scenetest::PlatformDoubleClick(canvas, Qt::LeftButton, QPoint(740, 256)); // the next arrow
    EXPECT_EQ(slideshow->GetCurrentIndex(), 1);
    scenetest::PlatformDoubleClick(canvas, Qt::LeftButton, QPoint(270, 256)); // the previous arrow
    EXPECT_EQ(slideshow->GetCurrentIndex(), 0);

    RecordingParent::Deliver();
    parent.messages.clear();
    scenetest::PlatformDoubleClick(canvas, Qt::LeftButton, QPoint(500, 256)); // the middle: a drag
    RecordingParent::Deliver();
    EXPECT_EQ(parent.Of(WM_SHAREWND_LAYERS_CHANGED).size(), 1u);

    parent.messages.clear();
    scenetest::PopupCounter menus;
    scenetest::PlatformDoubleClick(canvas, Qt::RightButton, QPoint(500, 256));
    EXPECT_EQ(menus.opened, 1);
    EXPECT_EQ(parent.Of(WM_SHAREWND_SELECT).size(), 1u);
    EXPECT_EQ(slideshow->GetCurrentIndex(), 0);
}

TEST_F(CanvasTest, KeepAspectLayersWriteTheirDisplayRectangle)
{
    AddImage(Qt::blue, 0, 0, 512, 512, true); // 64x32 in a 512x512 frame
    QImage image = Render();
    const NormalizedRect& display = canvas->GetLayers()[0].displayRect;
    EXPECT_DOUBLE_EQ(display.width, 0.5);
    EXPECT_DOUBLE_EQ(display.height, 0.5);
    EXPECT_EQ(PixelAt(image, 100, 10), kBackground); // above the centred picture
    EXPECT_EQ(PixelAt(image, 100, 200), RGB(0, 0, 255));

    // An undecodable slide is a 0x0 picture: nothing drawn, display rectangle left alone.
    tvtest::WriteFile(dir.file("bad.png"), "not a picture");
    ASSERT_TRUE(canvas->AddSlideshowLayer({os::Utf8ToWide(dir.file("bad.png"))}));
    canvas->GetLayers()[0].displayRect = {0.1, 0.1, 0.1, 0.1};
    Render();
    EXPECT_EQ(canvas->GetLayers()[0].displayRect, (NormalizedRect{0.1, 0.1, 0.1, 0.1}));
}

TEST_F(CanvasTest, HiddenSelectedLayerLosesTheSelectionByAPostedMessage)
{
    AddImage(Qt::blue, 0, 0, 100, 100);
    canvas->SelectLayer(0);
    canvas->SetLayerVisible(L"A", 0, false);
    const QImage image = Render();
    EXPECT_EQ(canvas->GetSelectedLayer(), -1);
    EXPECT_TRUE(parent.Of(WM_SHAREWND_SELECT).empty()); // posted, not sent
    RecordingParent::Deliver();
    ASSERT_EQ(parent.Of(WM_SHAREWND_SELECT).size(), 1u);
    EXPECT_EQ(parent.Of(WM_SHAREWND_SELECT)[0].wParam, static_cast<WPARAM>(-1));
    EXPECT_EQ(PixelAt(image, 50, 50), kBackground);
}

TEST_F(CanvasTest, TheWindowPaintsThroughItsKeptBackBuffer)
{
    AddImage(Qt::blue, 0, 0, 1024, 512);
    parent.show();
    canvas->StartRefreshTimer();
    ASSERT_TRUE(tvtest::WaitUntil([&] { return !canvas->BackBuffer().isNull(); }));
    EXPECT_EQ(canvas->BackBuffer().size(), QSize(1024, 512));
    EXPECT_EQ(PixelAt(canvas->BackBuffer(), 500, 200), RGB(0, 0, 255));
    const uchar* pixels = canvas->BackBuffer().constBits();
    canvas->repaint();
    EXPECT_EQ(canvas->BackBuffer().constBits(), pixels); // the same buffer, not a new one
    EXPECT_EQ(canvas->PictureCache().Size(), 1u);
}

TEST_F(CanvasTest, DragPostsOneLayersChangedAtTheEnd)
{
    AddImage(Qt::blue, 256, 128, 256, 128);
    scenetest::Mouse(canvas, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 200));
    // The selection changed: sent at once.
    ASSERT_EQ(parent.Of(WM_SHAREWND_SELECT).size(), 1u);
    EXPECT_EQ(parent.Of(WM_SHAREWND_SELECT)[0].wParam, 0u);
    scenetest::Mouse(canvas, QEvent::MouseMove, Qt::NoButton, QPoint(350, 250));
    scenetest::Mouse(canvas, QEvent::MouseMove, Qt::NoButton, QPoint(400, 300));
    scenetest::Mouse(canvas, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(400, 300), Qt::NoModifier);
    RecordingParent::Deliver();
    EXPECT_EQ(parent.Of(WM_SHAREWND_LAYERS_CHANGED).size(), 1u);
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.x, 356 / 1024.0);
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.y, 228 / 512.0);
    // None of it reached the parent (the main window would clear the selection mid-drag).
    EXPECT_EQ(parent.mouseEvents, 0);

    // A press on the selected layer again starts a drag even without a move; an empty spot
    // clears the selection (sent with -1) and posts nothing.
    parent.messages.clear();
    scenetest::Click(canvas, Qt::LeftButton, QPoint(400, 300));
    scenetest::Click(canvas, Qt::LeftButton, QPoint(50, 50));
    RecordingParent::Deliver();
    EXPECT_EQ(parent.Of(WM_SHAREWND_LAYERS_CHANGED).size(), 1u);
    ASSERT_EQ(parent.Of(WM_SHAREWND_SELECT).size(), 1u);
    EXPECT_EQ(parent.Of(WM_SHAREWND_SELECT)[0].wParam, static_cast<WPARAM>(-1));
}

TEST_F(CanvasTest, ShiftCornerDragResizesFreely)
{
    AddImage(Qt::blue, 256, 128, 256, 128);
    scenetest::Mouse(canvas, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(512, 256)); // bottom-right corner
    scenetest::Mouse(canvas, QEvent::MouseMove, Qt::NoButton, QPoint(612, 456));
    scenetest::Mouse(canvas, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(612, 456), Qt::ShiftModifier);
    const NormalizedRect& r = canvas->GetLayers()[0].rect;
    EXPECT_DOUBLE_EQ(r.x, 256 / 1024.0);
    EXPECT_DOUBLE_EQ(r.y, 128 / 512.0);
    EXPECT_DOUBLE_EQ(r.width, 356 / 1024.0);
    EXPECT_DOUBLE_EQ(r.height, 328 / 512.0);
}

TEST_F(CanvasTest, LockedScenesOnlyDragText)
{
    UseScene(L"Locked", true);
    AddImage(Qt::blue, 256, 128, 256, 128);
    scenetest::Mouse(canvas, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 200));
    scenetest::Mouse(canvas, QEvent::MouseMove, Qt::NoButton, QPoint(400, 300));
    scenetest::Mouse(canvas, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(400, 300), Qt::NoModifier);
    RecordingParent::Deliver();
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.x, 256 / 1024.0);
    EXPECT_TRUE(parent.Of(WM_SHAREWND_LAYERS_CHANGED).empty());
    EXPECT_EQ(canvas->GetSelectedLayer(), 0);
}

TEST_F(CanvasTest, KeysWheelAndTabBelongToTheUnlockedCanvas)
{
    QLineEdit sibling(&parent);
    sibling.setGeometry(0, 550, 100, 20);
    parent.show();
    QApplication::setActiveWindow(&parent);
    AddImage(Qt::blue, 512, 256, 256, 128);
    canvas->SelectLayer(0);
    canvas->setFocus();
    ASSERT_TRUE(tvtest::WaitUntil([&] { return canvas->hasFocus(); }));

    // Each nudge and wheel step of the layer is reported, so the scene is saved as it is now.
    auto changes = [&] {
        RecordingParent::Deliver();
        const size_t n = parent.Of(WM_SHAREWND_LAYERS_CHANGED).size();
        parent.messages.clear();
        return n;
    };
    scenetest::KeyPress(canvas, Qt::Key_Right);
    scenetest::KeyPress(canvas, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.x, 0.5 + 0.005);
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.y, 0.5 - 0.005);
    EXPECT_EQ(changes(), 2u);
    scenetest::KeyPress(canvas, Qt::Key_Tab);
    EXPECT_TRUE(canvas->hasFocus());
    EXPECT_EQ(canvas->GetSelectedLayer(), 0);
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(canvas, &altF4);
    EXPECT_FALSE(altF4.isAccepted()) << "Alt combinations go on to the window (Alt+F4 closes it)";

    auto wheel = [&](QPoint angle) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(QPoint(0, 120)));
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.width, 0.25 * 1.015);
    EXPECT_FALSE(wheel(QPoint(120, 0))); // a horizontal wheel is not ours
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.width, 0.25 * 1.015);
    EXPECT_TRUE(wheel(QPoint(0, -120)));
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.width, 0.25 * 1.015 * 0.985);
    EXPECT_EQ(changes(), 2u); // Tab, Alt+F4 and the horizontal wheel changed nothing
    canvas->SelectLayer(-1);
    scenetest::KeyPress(canvas, Qt::Key_Left);
    EXPECT_TRUE(wheel(QPoint(0, 120)));
    EXPECT_EQ(changes(), 0u);

    // In a locked scene keys and the wheel take the default path.
    UseScene(L"Locked", true);
    AddImage(Qt::blue, 512, 256, 256, 128);
    canvas->SelectLayer(0);
    scenetest::KeyPress(canvas, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.x, 0.5);
    EXPECT_FALSE(wheel(QPoint(0, 120)));
    EXPECT_DOUBLE_EQ(canvas->GetLayers()[0].rect.width, 0.25);
}

// The popup's text and command ids, in order (0 for a separator, the sub-menu's label for it).
std::vector<std::pair<UINT, std::wstring>> Items(const CMenu& menu)
{
    std::vector<std::pair<UINT, std::wstring>> items;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const CMenu::Item* item = menu.GetItem(i);
        const CMenuXPItem* data = CMenuXPItem::FromData(item->data);
        items.emplace_back(item->id, data ? data->m_strText : std::wstring());
    }
    return items;
}

TEST(LayerMenuTest, HoldsTheCommandsInOrderAndOnlyReplaceWhenLocked)
{
    using Items_ = std::vector<std::pair<UINT, std::wstring>>;
    CMenuXP unlocked;
    BuildLayerMenu(unlocked, false);
    EXPECT_EQ(Items(unlocked), (Items_{{32779, L"适配屏幕"},
                                       {32781, L"置于顶层"},
                                       {40030, L"置于底层"},
                                       {32782, L"上移一层"},
                                       {32783, L"下移一层"},
                                       {0, L""},
                                       {0, L"替换源"},
                                       {32784, L"删除"}}));
    ASSERT_NE(unlocked.GetSubMenu(6), nullptr);
    EXPECT_EQ(Items(*unlocked.GetSubMenu(6)), (Items_{{40014, L"图片"}, {40022, L"远程用户"}}));

    CMenuXP locked;
    BuildLayerMenu(locked, true);
    EXPECT_EQ(Items(locked), (Items_{{0, L"替换源"}}));
    EXPECT_EQ(Items(*locked.GetSubMenu(0)), (Items_{{40014, L"图片"}, {40022, L"远程用户"}}));
}

TEST_F(CanvasTest, RightPressSendsTheSelectionAndOpensTheMenu)
{
    AddImage(Qt::blue, 256, 128, 256, 128);
    canvas->SelectLayer(0);
    parent.show();
    bool menuShown = false;
    QTimer::singleShot(50, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    scenetest::Mouse(canvas, QEvent::MouseButtonPress, Qt::RightButton, QPoint(300, 200));
    EXPECT_TRUE(menuShown);
    ASSERT_EQ(parent.Of(WM_SHAREWND_SELECT).size(), 1u); // sent although the selection is unchanged
    EXPECT_EQ(parent.Of(WM_SHAREWND_SELECT)[0].wParam, 0u);

    // On an empty spot: no menu, no message.
    parent.messages.clear();
    scenetest::Mouse(canvas, QEvent::MouseButtonPress, Qt::RightButton, QPoint(900, 450));
    EXPECT_TRUE(parent.messages.empty());
}

// The simulated engine's guest appears in a user layer, cropped and fitted like any picture.
TEST_F(CanvasTest, AGuestsFramesAppearInAUserLayer)
{
    devservice::DevService service;
    ASSERT_TRUE(service.Start());
    tvtest::ScopedCurrentDir cwd(dir.path());
    CSetting::GetInstance().SetServer(os::Utf8ToWide(service.HostPort()));

    CVideoFrameObserver observer;
    auto* withUsers = new CShareWnd(&observer, &parent);
    withUsers->Create(&parent, MakeRect(0, 0, 1024, 512));
    withUsers->AddScene(L"S", false);
    withUsers->SwitchScene(L"S");

    agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine();
    CAGEngineObject::GetInstance(L"canvas-test");
    agora::media::IMediaEngine* media = nullptr;
    ASSERT_EQ(engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, reinterpret_cast<void**>(&media)), 0);
    ASSERT_EQ(media->registerVideoFrameObserver(&observer), 0);
    rtcsim::Simulator* simulator = rtcsim::Simulator::Of(engine);
    simulator->SetAutoFrames(false);
    simulator->AddGuest(4242, 64, 48);
    observer.AddUser(4242, 64, 48);
    ASSERT_TRUE(CAGEngineObject::GetInstance()->JoinChannel(L"canvas", 0));
    UserVideoEntry* entry = observer.FindUser(4242);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(tvtest::WaitUntil([&] {
        simulator->StepFrames(1);
        return entry->FrameSerial() > 0;
    }));
    const QColor guest = entry->CopyPicture().pixelColor(10, 10);

    ASSERT_TRUE(withUsers->AddRemoteUserLayer(4242));
    withUsers->GetLayers()[0].rect = {0.0, 0.0, 0.5, 1.0}; // 512x512: the 4:3 picture is centred
    QImage image(1024, 512, QImage::Format_ARGB32_Premultiplied);
    withUsers->RenderScene(image, RenderTarget::Preview);
    EXPECT_NE(QColorToColorRef(guest), kBackground);
    EXPECT_EQ(PixelAt(image, 256, 256), QColorToColorRef(guest));
    EXPECT_EQ(PixelAt(image, 256, 70), QColorToColorRef(guest));
    EXPECT_EQ(PixelAt(image, 256, 60), kBackground); // above the fitted 512x384 picture
    EXPECT_EQ(withUsers->GetLayers()[0].displayRect.height, 384 / 512.0);

    media->registerVideoFrameObserver(nullptr);
    media->release();
    CAGEngineObject::GetInstance()->LeaveChannel();
    simulator->WaitIdle();
    delete withUsers;
}

} // namespace
