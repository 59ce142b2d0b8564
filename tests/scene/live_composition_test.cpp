/*
 * Drives a host's canvas through building the live layout for a push address: layer rectangles
 * become transcoding user slots in a 1280x720 frame, the static layers are rendered to files in
 * tempimage, and the PNG is uploaded to a loopback storage service whose public address becomes
 * the layout's background. The fixture starts the storage service, writes the deploy file pointing
 * at it, sets the host role and login code, joins the simulated engine and only then builds the
 * canvas, since the storage keys are read when the canvas is built. Tests check what the simulator
 * kept, what the service stored, the files written and the dialogs shown.
 */
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/product.h"
#include "core/qiniu_impl.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "platform/ui/dialog_service.h"
#include "rtc/ag_engine_event_handler.h"
#include "rtc/ag_engine_object.h"
#include "rtc/engine_events.h"
#include "scene/layer_sources.h"
#include "scene/png_writer.h"
#include "scene/share_wnd.h"
#include "scene/video_frame_observer.h"
#include "tests/fixtures/qt_wait.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/canvas_fixtures.h"
#include "tests/scene/scene_fixtures.h"
#include "tools/devservice/dev_service.h"

namespace {

namespace fs = std::filesystem;
using scenetest::RecordingParent;

// The own uid the engine object is given and joins with; the layouts expect it in their first
// slot.
constexpr std::uint32_t kSelf = 77;
// Push address passed to UpdateTranscoding; the simulator lists it once the layout is published.
constexpr char kPushUrl[] = "rtmp://127.0.0.1/live/stream";

// Stands in for the dialog service: each message box is recorded with its text, caption and type
// and answered with IDOK, so no window opens.
class RecordingDialogs : public ui::DialogService {
public:
    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        shown.push_back({text, caption, type});
        return IDOK;
    }
    struct Shown {
        std::wstring text;
        std::wstring caption;
        UINT type;
    };
    std::vector<Shown> shown;
};

// A host's canvas in a working folder with settings, the loopback storage and the simulated
// engine joined to a channel; users 501 (640x480) and the own uid (320x240) have pictures.
class LiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        devservice::Options options;
        options.accessKey = "ak-live";
        options.secretKey = "sk-live";
        service = std::make_unique<devservice::DevService>(options);
        ASSERT_TRUE(service->Start());
        // The deploy file names the service's host and port, so it can only be written once the
        // service has started.
        WriteDeploy("sk-live");
        fs::create_directories(dir.file("tempimage"));
        CSetting& settings = CSetting::GetInstance();
        settings.SetServer(os::Utf8ToWide(service->HostPort()));
        // Role 1 is the one that composes; OnlyTheHostComposes switches to 0 and 2 to see that
        // nothing happens.
        settings.SetLiveCodeRole(1);
        // The login code begins the names of the files written to tempimage, as the upload test
        // checks with 880001_.
        settings.SetLoginCode(L"880001");
        ui::SetDialogService(&dialogs);

        engine = CAGEngineObject::GetEngine();
        CAGEngineObject::GetInstance(L"live-test")->SetSelfUID(kSelf);
        // Engine events are posted to the recording parent and handed out later by Deliver.
        CAGEngineObject::GetEventHandler().SetMsgHandlerWnd(parent.Hwnd());
        simulator = rtcsim::Simulator::Of(engine);
        ASSERT_TRUE(CAGEngineObject::GetInstance()->JoinChannel(L"live", kSelf));
        // Picture entries: 501 at 640x480 and the own uid locally at 320x240; a user without an
        // entry gets no slot.
        observer.AddUser(501, 640, 480);
        observer.SetLocalUser(kSelf, 320, 240);
        MakeCanvas();
    }

    void TearDown() override
    {
        // Only a test that published has an address to remove; in the others the simulator's list
        // is empty.
        if (!simulator->PublishedUrls().empty())
            engine->removePublishStreamUrl(kPushUrl);
        CAGEngineObject::GetInstance()->LeaveChannel();
        // Waits for the engine's pending work before the handler window is detached, then delivers
        // what was posted while it was still attached.
        simulator->WaitIdle();
        CAGEngineObject::GetEventHandler().SetMsgHandlerWnd(nullptr);
        RecordingParent::Deliver();
        ui::SetDialogService(nullptr);
        os::SetDeployFilePath("");
    }

    void WriteDeploy(const std::string& secret)
    {
        // The deploy file points uploads and management at the loopback service; a different
        // secret gives a key the service refuses, as the refused-upload test uses.
        tvtest::WriteFile(dir.file("deploy.ini"),
                          "[Storage]\nAccessKey=ak-live\nSecretKey=" + secret + "\nUploadHost=" + service->HostPort() +
                              "\nManageHost=" + service->HostPort() + "\nPublicBase=http://127.0.0.1/pub\n");
        os::SetDeployFilePath(dir.file("deploy.ini"));
    }

    // The storage keys are read when the canvas is built.
    void MakeCanvas()
    {
        delete canvas;
        canvas = new CShareWnd(&observer, &parent);
        // The window is 640x360 while the layout frame is 1280x720; the expected regions are
        // scaled to the frame.
        canvas->Create(&parent, MakeRect(0, 0, 640, 360));
        canvas->AddScene(L"S", false);
        canvas->SwitchScene(L"S");
    }

    void AddUser(std::uint32_t uid, const NormalizedRect& rect, int aspectMode = ASPECT_FREE)
    {
        // A new user layer goes to index 0, the top, so its rectangle and aspect mode are set on
        // that entry.
        ASSERT_TRUE(canvas->AddRemoteUserLayer(uid));
        canvas->GetLayers()[0].rect = rect;
        canvas->GetLayers()[0].aspectMode = aspectMode;
    }

    std::vector<fs::path> TempImages() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir.file("tempimage")))
            files.push_back(entry.path());
        // Sorted so the tests see the files in a stable order.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The first PNG in tempimage, or an empty path when none was written.
    fs::path OnlyPng() const
    {
        for (const fs::path& file : TempImages()) {
            if (file.extension() == ".png")
                return file;
        }
        return fs::path();
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    std::unique_ptr<devservice::DevService> service;
    RecordingDialogs dialogs;
    RecordingParent parent;
    CVideoFrameObserver observer;
    agora::rtc::IRtcEngine* engine = nullptr;
    rtcsim::Simulator* simulator = nullptr;
    CShareWnd* canvas = nullptr; // owned by parent
};

TEST_F(LiveTest, LayoutPlacesTheVisibleUsersByLayerOrder)
{
    // Five layers, top first: user 501, an image, a hidden user, the own uid, a placeholder.
    const NormalizedRect slot{0.5, 0.5, 0.25, 0.25};
    ASSERT_TRUE(canvas->AddPlaceholderLayer(&slot, 0, 0));
    AddUser(kSelf, {0.5, 0.0, 0.5, 0.5});
    AddUser(501, {0.0, 0.5, 0.5, 0.5});
    canvas->SetLayerVisible(L"S", 0, false);
    ASSERT_TRUE(canvas->AddImageLayer(scenetest::MakePicture(dir, "pic.png", 32, 32)));
    AddUser(501, {0.0, 0.0, 0.5, 0.5});
    ASSERT_EQ(canvas->GetLayerCount(), 5);

    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    ASSERT_TRUE(simulator->HasTranscoding());
    const rtcsim::TranscodingCopy copy = simulator->Transcoding();
    EXPECT_EQ(copy.layout.width, 1280);
    EXPECT_EQ(copy.layout.height, 720);
    EXPECT_EQ(copy.layout.videoFramerate, 30);
    EXPECT_EQ(copy.layout.videoBitrate, 1500);
    EXPECT_EQ(copy.layout.videoCodecProfile, 100);
    EXPECT_EQ(copy.layout.audioSampleRate, 48000);
    EXPECT_EQ(copy.layout.audioChannels, 2);
    // Three slots: the own entry first, then 501 from the top layer and the own uid's layer; the
    // hidden user, the image and the placeholder take none.
    ASSERT_EQ(copy.layout.userCount, 3u);
    ASSERT_EQ(copy.users.size(), 3u);
    auto region = [](const agora::rtc::TranscodingUser& u) { return QRect(u.x, u.y, u.width, u.height); };
    EXPECT_EQ(copy.users[0].uid, kSelf);
    // The own uid's first slot has a 1x1 region at zOrder 0, ahead of the layers' slots.
    EXPECT_EQ(region(copy.users[0]), QRect(0, 0, 1, 1));
    EXPECT_EQ(copy.users[0].zOrder, 0);
    EXPECT_EQ(copy.users[1].uid, 501u);
    // Layer {0, 0, 0.5, 0.5} is 640x360 in the 1280x720 frame; the 4:3 picture of 501 fits at
    // height 360 and width 480, centred at x (640 - 480) / 2 = 80.
    EXPECT_EQ(region(copy.users[1]), QRect(80, 0, 480, 360));
    EXPECT_EQ(copy.users[1].zOrder, 4);
    EXPECT_EQ(copy.users[2].uid, kSelf); // from the local entry: 320x240 fitted like 640x480
    // The layer at x 0.5 starts at 640, and the same 480x360 fit centres it at 640 + 80 = 720.
    EXPECT_EQ(region(copy.users[2]), QRect(720, 0, 480, 360));
    EXPECT_EQ(copy.users[2].zOrder, 3);

    // The settings file now holds the defaults that were used.
    EXPECT_EQ(CSetting::GetInstance().GetInt(L"PushStream", L"Fps"), 30);
    EXPECT_EQ(CSetting::GetInstance().GetInt(L"PushStream", L"Bitrate"), 1500);

    // The engine answers the push request: published, with the layout it kept.
    ASSERT_TRUE(simulator->WaitIdle());
    EXPECT_EQ(simulator->PublishedUrls(), std::vector<std::string>{kPushUrl});
    RecordingParent::Deliver();
    const auto published = parent.Of(EngineEventMessage(EID_STREAM_PUBLISHED));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].lParam, 0);
}

TEST_F(LiveTest, SettingsAreUsedAndPublishingOnlyReplacesTheLayout)
{
    CSetting::GetInstance().SetInt(L"PushStream", L"Fps", 25);
    CSetting::GetInstance().SetInt(L"PushStream", L"Bitrate", 900);
    AddUser(501, {0.0, 0.0, 1.0, 1.0});
    // With publishing already on, the call replaces the layout but adds no push address; the
    // stored fps and bitrate are used in place of the defaults.
    canvas->SetPublishing(true);
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    ASSERT_TRUE(simulator->WaitIdle());
    EXPECT_TRUE(simulator->PublishedUrls().empty());
    const rtcsim::TranscodingCopy copy = simulator->Transcoding();
    EXPECT_EQ(copy.layout.videoFramerate, 25);
    EXPECT_EQ(copy.layout.videoBitrate, 900);
    // The own entry plus 501.
    EXPECT_EQ(copy.users.size(), 2u);
}

TEST_F(LiveTest, OnlyTheHostComposes)
{
    // A layout of this test's own in the engine: a composing call would replace it.
    agora::rtc::LiveTranscoding marker;
    marker.width = 320;
    marker.height = 180;
    ASSERT_EQ(engine->setLiveTranscoding(marker), 0);
    // The request log is cleared after setup, so any request from the two calls would show.
    service->ClearRequests();
    for (const int role : {0, 2}) {
        CSetting::GetInstance().SetLiveCodeRole(role);
        canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    }
    ASSERT_TRUE(simulator->WaitIdle());
    // Neither role wrote a file, sent a request, replaced the marker layout or published.
    EXPECT_TRUE(TempImages().empty());
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_EQ(simulator->Transcoding().layout.width, 320);
    EXPECT_EQ(simulator->Transcoding().layout.height, 180);
    EXPECT_TRUE(simulator->PublishedUrls().empty());
}

TEST_F(LiveTest, UploadsTheBackgroundAndUsesItsAddressInTheLayout)
{
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    const fs::path png = OnlyPng();
    ASSERT_FALSE(png.empty());
    const std::string name = png.filename().string();
    // The file name begins with the login code and an underscore.
    EXPECT_EQ(name.rfind("880001_", 0), 0u) << name;
    // The object key is livepng, the stamp from ObjectKeyDateStamp and the file name; the public
    // address is PublicBase from the deploy file followed by that key.
    const std::string key = "livepng/" + ObjectKeyDateStamp() + "/" + name;
    ASSERT_TRUE(service->Object(key));
    EXPECT_EQ(service->Object(key)->content, tvtest::ReadFile(png.string()));
    // The object is stored with an expiry of 30 days.
    EXPECT_EQ(service->Object(key)->deleteAfterDays, 30);
    EXPECT_EQ(canvas->GetBackgroundUrl(), os::Utf8ToWide("http://127.0.0.1/pub/" + key));
    const rtcsim::TranscodingCopy copy = simulator->Transcoding();
    ASSERT_TRUE(copy.hasBackground);
    EXPECT_EQ(copy.backgroundUrl, "http://127.0.0.1/pub/" + key);
    // The background spans the whole 1280x720 frame.
    EXPECT_EQ(QRect(copy.background.x, copy.background.y, copy.background.width, copy.background.height),
              QRect(0, 0, 1280, 720));
    EXPECT_TRUE(dialogs.shown.empty());
}

// The PNG files of tempimage that did not reach the storage.
std::vector<fs::path> NotUploaded(const std::vector<fs::path>& files, devservice::DevService& service)
{
    std::vector<fs::path> out;
    for (const fs::path& file : files) {
        // A PNG counts as not uploaded when the service holds no object under the key its upload
        // would have used.
        if (file.extension() == ".png" &&
            !service.Object("livepng/" + ObjectKeyDateStamp() + "/" + file.filename().string()))
            out.push_back(file);
    }
    return out;
}

TEST_F(LiveTest, ARefusedUploadKeepsThePreviousAddressAndSaysWhy)
{
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    const std::wstring first = canvas->GetBackgroundUrl();
    ASSERT_FALSE(first.empty());

    // The storage refuses the next upload as it refuses a bad token: the message names the file
    // and the reason in Chinese with the storage's code (its English words go to the log), the
    // layout keeps the earlier picture.
    service->Script("POST", "/", {401, "application/json", R"({"error":"bad token"})", {}, false});
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    EXPECT_EQ(canvas->GetBackgroundUrl(), first);
    EXPECT_EQ(os::Utf8ToWide(simulator->Transcoding().backgroundUrl), first);
    // Exactly one PNG, from the refused upload, has no object, and the message quotes its path.
    std::vector<fs::path> failed = NotUploaded(TempImages(), *service);
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              L"上传图片" + os::Utf8ToWide(failed[0].string()) + L"失败，原因:存储服务出错（错误码 401），详情见日志");
    EXPECT_EQ(dialogs.shown[0].type, MB_OK);
    EXPECT_EQ(dialogs.shown[0].caption, kProductName);
    // Scripts are cleared so the next canvas meets the service's own token check.
    service->ClearScripts();

    // A canvas built with a wrong secret key: its token is refused by the storage itself, and
    // with no earlier picture the layout goes without one.
    WriteDeploy("sk-wrong");
    // Built after the deploy file changed, so it reads the wrong key; it is never created as a
    // window and is deleted at the end.
    auto* refused = new CShareWnd(&observer, &parent);
    refused->AddScene(L"S", false);
    refused->SwitchScene(L"S");
    refused->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    EXPECT_TRUE(refused->GetBackgroundUrl().empty());
    EXPECT_FALSE(simulator->Transcoding().hasBackground);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_NE(dialogs.shown[1].text.find(L"失败，原因:存储服务出错（错误码 401），详情见日志"), std::wstring::npos);
    // Two PNGs now lack an object: the one from the scripted refusal and this one.
    EXPECT_EQ(NotUploaded(TempImages(), *service).size(), 2u);
    delete refused;
}

TEST_F(LiveTest, WithoutAWrittenPngOrAnUploadClientNothingIsUploadedAndTheLastPictureStays)
{
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    const std::wstring first = canvas->GetBackgroundUrl();
    ASSERT_FALSE(first.empty());
    // Checks that a call changed nothing: no request reached the service, no message box was
    // shown, and both the canvas and the simulator still carry the first address.
    const auto expectNoUploadAndTheFirstPicture = [&] {
        EXPECT_TRUE(service->Requests().empty()) << "no upload, no expiry";
        EXPECT_TRUE(dialogs.shown.empty()) << "and no message";
        EXPECT_EQ(canvas->GetBackgroundUrl(), first);
        const rtcsim::TranscodingCopy copy = simulator->Transcoding();
        EXPECT_TRUE(copy.hasBackground);
        EXPECT_EQ(os::Utf8ToWide(copy.backgroundUrl), first);
    };

    // The PNG cannot be written: a file named tempimage stands where the folder was.
    fs::remove_all(dir.file("tempimage"));
    tvtest::WriteFile(dir.file("tempimage"), "not a folder");
    // Requests are cleared so the check sees only this call's.
    service->ClearRequests();
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    {
        SCOPED_TRACE("no PNG");
        expectNoUploadAndTheFirstPicture();
    }

    // No upload client: the files are written, nothing leaves the machine.
    fs::remove(dir.file("tempimage"));
    fs::create_directories(dir.file("tempimage"));
    // Without the uploader the canvas still writes its files, which the check below looks for.
    canvas->DropUploaderForTesting();
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    {
        SCOPED_TRACE("no upload client");
        EXPECT_FALSE(OnlyPng().empty());
        expectNoUploadAndTheFirstPicture();
    }
}

TEST_F(LiveTest, RendersTheStaticLayersIntoTheFilesOfTheLiveCode)
{
    // A code with slashes and dots; the files named from it must stay inside tempimage.
    CSetting::GetInstance().SetLoginCode(L"88/../x");
    const std::wstring red = scenetest::MakePicture(dir, "red.png", 64, 36, Qt::red);
    const std::wstring green = scenetest::MakePicture(dir, "green.png", 64, 36, Qt::green);
    const NormalizedRect slot{0.75, 0.75, 0.25, 0.25};
    ASSERT_TRUE(canvas->AddPlaceholderLayer(&slot, 0, 0));
    ASSERT_TRUE(canvas->AddSlideshowLayer({red, green}));
    canvas->GetLayers()[0].rect = {0.0, 0.0, 0.5, 0.5};
    ASSERT_TRUE(canvas->AddImageLayer(scenetest::MakePicture(dir, "blue.png", 16, 16, Qt::blue)));
    canvas->GetLayers()[0].rect = {0.5, 0.0, 0.25, 0.25};
    canvas->SelectLayer(0);
    // Top first, the layers are the hidden blue image, the slideshow on the top-left quarter and
    // the placeholder in the bottom-right quarter; layer 0 is selected before it is hidden.
    canvas->SetLayerVisible(L"S", 0, false);

    // Rendering clears the selection: afterwards the selected layer reads -1 and the parent
    // receives one select message with -1.
    canvas->UploadBackground();
    const QImage& render = canvas->LastRender();
    ASSERT_EQ(render.size(), QSize(1280, 720));
    auto at = [&](int x, int y) { return QColorToColorRef(render.pixelColor(x, y)); };
    // The slideshow spans 0 to 640 by 0 to 360 and shows its first picture, red, stretched; at y
    // 180, its middle, the arrows at x 32 and 608 are drawn over it.
    EXPECT_EQ(at(320, 100), RGB(255, 0, 0));      // the slideshow, stretched
    EXPECT_NE(at(32, 180), RGB(255, 0, 0));       // its previous arrow at the left edge
    EXPECT_NE(at(640 - 32, 180), RGB(255, 0, 0)); // and the next one at the right edge
    // Pixels no visible layer covers keep the background colour RGB(23, 23, 23).
    EXPECT_EQ(at(1100, 600), RGB(23, 23, 23));    // the placeholder leaves the background
    EXPECT_EQ(at(700, 50), RGB(23, 23, 23));      // the hidden image draws nothing
    EXPECT_EQ(canvas->GetSelectedLayer(), -1);
    RecordingParent::Deliver();
    ASSERT_EQ(parent.Of(WM_SHAREWND_SELECT).size(), 1u);
    EXPECT_EQ(parent.Of(WM_SHAREWND_SELECT)[0].wParam, static_cast<WPARAM>(-1));

    // "88/../x" names files as "88____x", inside tempimage.
    const std::string bmp = tvtest::ReadFile(dir.file("tempimage/88____x.bmp"));
    // 2764854 is 54 header bytes plus 1280 * 720 * 3 pixel bytes; a row is 1280 * 3 = 3840 bytes,
    // already a multiple of four, so it has no padding.
    ASSERT_EQ(bmp.size(), 2764854u);
    auto le = [&](std::size_t at, int bytes) {
        std::int64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value * 256 + static_cast<unsigned char>(bmp[at + static_cast<std::size_t>(i)]);
        return value;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The BMP header fields: file size, a zero reserved field, pixel offset 54, info header size
    // 40, width 1280, height -720 for top-down rows, one plane, 24 bits, then zeros from
    // compression on.
    EXPECT_EQ(le(2, 4), 2764854);
    EXPECT_EQ(le(6, 4), 0);
    EXPECT_EQ(le(10, 4), 54);
    EXPECT_EQ(le(14, 4), 40);
    EXPECT_EQ(le(18, 4), 1280);
    EXPECT_EQ(static_cast<std::int32_t>(le(22, 4)), -720);
    EXPECT_EQ(le(26, 2), 1);
    EXPECT_EQ(le(28, 2), 24);
    for (std::size_t offset = 30; offset < 54; offset += 4)
        EXPECT_EQ(le(offset, 4), 0) << offset;
    // Rows run top to bottom in blue, green, red order: pixel (320, 100) is red.
    const std::size_t redAt = 54 + 100 * 3840 + 320 * 3;
    EXPECT_EQ(static_cast<unsigned char>(bmp[redAt + 2]), 255);
    EXPECT_EQ(static_cast<unsigned char>(bmp[redAt]), 0);

    // The PNG decodes to the rendered pixels.
    const fs::path png = OnlyPng();
    ASSERT_EQ(png.filename().string().rfind("88____x_", 0), 0u);
    QImageReader reader(QString::fromStdString(png.string()));
    EXPECT_EQ(reader.format(), "png");
    const QImage decoded = reader.read();
    // Both sides are converted to RGB32, so only the pixels are compared, not the formats.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), render.convertToFormat(QImage::Format_RGB32));
}

TEST_F(LiveTest, AUserWithoutAPictureGetsNoSlot)
{
    // 4711 has no picture entry, so its layer yields no slot; the two slots are the own entry and
    // 501.
    AddUser(4711, {0.0, 0.0, 0.5, 0.5}); // no entry yet
    AddUser(501, {0.5, 0.5, 0.5, 0.5}, ASPECT_16_9);
    canvas->UpdateTranscoding(os::Utf8ToWide(kPushUrl));
    const rtcsim::TranscodingCopy copy = simulator->Transcoding();
    ASSERT_EQ(copy.layout.userCount, 2u);
    ASSERT_EQ(copy.users.size(), 2u);
    EXPECT_EQ(copy.users[1].uid, 501u);
    // 16:9 mode with a 4:3 picture: the layer's own rectangle.
    EXPECT_EQ(QRect(copy.users[1].x, copy.users[1].y, copy.users[1].width, copy.users[1].height),
              QRect(640, 360, 640, 360));
}

TEST(PngWriterTest, WritesAStandardFileOrNothing)
{
    tvtest::TempDir dir;
    // Channel values vary with x and y, so a pixel written in the wrong place would differ.
    QImage picture(37, 11, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 7, y * 23, (x * y) % 256, 255));
    }
    ASSERT_TRUE(WritePngFile(picture, dir.file("a.png")));
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("a.png"))).convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
    // Writing into a missing folder and writing a null image both fail, and the failed write
    // leaves no file behind.
    EXPECT_FALSE(WritePngFile(picture, dir.file("missing/a.png")));
    EXPECT_FALSE(WritePngFile(QImage(), dir.file("b.png")));
    EXPECT_FALSE(tvtest::FileExists(dir.file("b.png")));

    std::string format;
    // The type must match exactly: image/png finds the encoder and reports png, while upper case
    // and an unknown type both give -1.
    EXPECT_GE(FindEncoderClsid(L"image/png", &format), 0);
    EXPECT_EQ(format, "png");
    EXPECT_EQ(FindEncoderClsid(L"IMAGE/PNG", &format), -1);
    EXPECT_EQ(FindEncoderClsid(L"image/none", &format), -1);
}

} // namespace
