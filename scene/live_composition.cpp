// Live composition: the background picture, its upload and the transcoding layout.
#include <QByteArray>
#include <QImageWriter>
#include <QMimeDatabase>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "core/helpers.h"
#include "core/product.h"
#include "core/qiniu_impl.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/ui/dialog_service.h"
#include "rtc/ag_engine_object.h"
#include "scene/png_writer.h"
#include "scene/share_wnd.h"
#include "scene/video_frame_observer.h"

namespace {

constexpr int kDefaultFps = 30;
constexpr int kDefaultBitrate = 1500;
constexpr int kExpiryDays = 30;

// A live code as it may appear in a file name or an object key: characters outside
// [0-9A-Za-z_-] become '_'.
std::string FileNamePart(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const bool plain =
            (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L'-';
        out.push_back(plain ? static_cast<char>(c) : '_');
    }
    return out;
}

// The system tick count in milliseconds, as the signed 32-bit number it wraps to.
std::int32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// Why an upload failed, as the director reads it: in Chinese, with the storage's code ("code:%d,
// reason:%s"); the storage's own words, in English, are in the log.
std::wstring UploadFailureReason(const std::string& error)
{
    int code = 0;
    std::sscanf(error.c_str(), "code:%d", &code);
    return L"存储服务出错（错误码 " + std::to_wstring(code) + L"），详情见日志";
}

// A setting of [PushStream], with its default written back when it is 0.
int PushStreamValue(const wchar_t* key, int fallback)
{
    CSetting& settings = CSetting::GetInstance();
    const int value = settings.GetInt(L"PushStream", key);
    if (value != 0)
        return value;
    settings.SetInt(L"PushStream", key, fallback);
    return fallback;
}

void PutLe(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

void CShareWnd::MakeUploader()
{
    dateStamp_ = ObjectKeyDateStamp();
    uploader_ = QiniuUploader::Create();
    if (!uploader_)
        return;
    const QiniuDeploySettings deploy = ReadQiniuDeploySettings();
    uploader_->SetKeys(deploy.accessKey.c_str(), deploy.secretKey.c_str(), kStorageBucket);
}

bool CShareWnd::SaveBitmapFile(const QImage& bitmap, const std::wstring& path)
{
    if (bitmap.isNull())
        return false;
    // 24 bits per pixel: on a screen of 8 bits or fewer a palette-less file would hold no
    // readable picture, so every screen gets the true-colour form.
    const int width = bitmap.width();
    const int height = bitmap.height();
    const std::size_t stride = (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    std::vector<unsigned char> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    PutLe(header, 2, static_cast<std::uint32_t>(54 + pixelBytes), 4);
    PutLe(header, 10, 54, 4);
    PutLe(header, 14, 40, 4);
    PutLe(header, 18, static_cast<std::uint32_t>(width), 4);
    PutLe(header, 22, static_cast<std::uint32_t>(-height), 4);
    PutLe(header, 26, 1, 2);
    PutLe(header, 28, 24, 2);

    std::FILE* file = std::fopen(os::WideToUtf8(path).c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
    std::vector<unsigned char> row(stride, 0);
    for (int y = 0; ok && y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(qBlue(line[x]));
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(qGreen(line[x]));
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(qRed(line[x]));
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

void CShareWnd::UploadBackground()
{
    // The picture is kept and drawn over again by the next render.
    const QSize size(kLiveWidth, kLiveHeight);
    if (liveRender_.size() != size || liveRender_.format() != QImage::Format_RGB32)
        liveRender_ = QImage(size, QImage::Format_RGB32);
    RenderScene(liveRender_, RenderTarget::LiveBackground);
    const QImage& picture = liveRender_;

    const std::string folder = os::GetCurrentDirectory() + "/tempimage/";
    const std::string code = FileNamePart(CSetting::GetInstance().GetLoginCode());
    const std::string pngName = code + "_" + std::to_string(TickCount()) + ".png";
    const std::string pngPath = folder + pngName;
    const std::string key = "livepng/" + dateStamp_ + "/" + pngName;

    SaveBitmapFile(picture, os::Utf8ToWide(folder + code + ".bmp"));
    // The PNG comes from the picture in memory: a failed BMP write never uploads an older render.
    if (!WritePngFile(picture, pngPath) || !uploader_)
        return;

    // The client takes the path in the code page; a working folder it cannot name is not uploaded
    // (an ERROR record; the director was told at start to move the program).
    const std::optional<std::string> ansiPath = NarrowPath(pngPath, "background picture upload");
    if (!ansiPath)
        return;
    const std::string error = uploader_->Upload(key.c_str(), ansiPath->c_str(), 0);
    if (error.empty()) {
        backgroundUrl_ = os::Utf8ToWide(ReadQiniuDeploySettings().publicBase + "/" + key);
        uploader_->DeleteAfterDays(key.c_str(), kExpiryDays);
        return;
    }
    const std::wstring text = L"上传图片" + os::Utf8ToWide(pngPath) + L"失败，原因:" + UploadFailureReason(error);
    ui::GetDialogService().MessageBox(GetSafeHwnd(), text, kProductName, MB_OK);
}

int CShareWnd::UpdateTranscoding(const std::wstring& pushUrl)
{
    if (!CSetting::GetInstance().HasLiveCodeHostRole())
        return 0;
    UploadBackground();

    using agora::rtc::LiveTranscoding;
    using agora::rtc::TranscodingUser;
    LiveTranscoding layout;
    layout.videoFramerate = PushStreamValue(L"Fps", kDefaultFps);
    layout.videoBitrate = PushStreamValue(L"Bitrate", kDefaultBitrate);
    layout.width = kLiveWidth;
    layout.height = kLiveHeight;
    layout.videoCodecProfile = 100;
    layout.audioSampleRate = 48000;
    layout.audioChannels = 2;

    // A picture address the code page cannot hold is left out rather than sent changed.
    const std::optional<std::string> backgroundUrl =
        backgroundUrl_.empty() ? std::nullopt : NarrowAddress(backgroundUrl_, "background picture of the layout");
    agora::rtc::RtcImage background;
    if (backgroundUrl) {
        background.url = backgroundUrl->c_str();
        background.width = kLiveWidth;
        background.height = kLiveHeight;
        layout.backgroundImage = &background;
    }

    const std::uint32_t self = CAGEngineObject::GetInstance()->GetSelfUID();
    std::vector<TranscodingUser> users(1);
    users[0].uid = self;
    users[0].width = 1;
    users[0].height = 1;
    for (int i = 0; i < GetLayerCount(); ++i) {
        const LayerData& layer = GetLayers()[i];
        if (layer.type != LAYER_RTC_USER || !layer.visible)
            continue;
        // A user without a picture entry yet gets no slot: the transcoder never sees uid 0
        // with an empty region.
        UserVideoEntry* entry = FindUserEntry(GetFrameObserver(), self, layer.uid);
        if (!entry)
            continue;
        int ew = 0;
        int eh = 0;
        entry->GetSize(&ew, &eh);
        const canvas::Region region = canvas::TranscodingRegion(layer.rect, layer.keepAspect != 0, layer.aspectMode, ew,
                                                                eh, kLiveWidth, kLiveHeight);
        TranscodingUser user;
        user.uid = layer.uid;
        user.x = region.x;
        user.y = region.y;
        user.width = region.width;
        user.height = region.height;
        user.zOrder = GetLayerCount() - static_cast<int>(users.size());
        users.push_back(user);
    }
    layout.userCount = static_cast<unsigned>(users.size());
    layout.transcodingUsers = users.data();

    agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine();
    if (!engine)
        return -agora::rtc::ERR_NOT_INITIALIZED;
    engine->setLiveTranscoding(layout);
    if (IsPublishing())
        return 0;
    // Refused at once, as the engine refuses an unusable address: never a push to another one.
    const std::optional<std::string> address = NarrowAddress(pushUrl, "push request");
    if (!address)
        return -agora::rtc::ERR_INVALID_ARGUMENT;
    return engine->addPublishStreamUrl(address->c_str(), true);
}

int FindEncoderClsid(const std::wstring& mimeType, std::string* format)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    const QByteArray wanted = QString::fromStdWString(mimeType).toUtf8();
    for (int i = 0; i < types.size(); ++i) {
        if (types[i] != wanted)
            continue;
        if (format)
            *format = QMimeDatabase().mimeTypeForName(QString::fromUtf8(types[i])).preferredSuffix().toStdString();
        return i;
    }
    return -1;
}
