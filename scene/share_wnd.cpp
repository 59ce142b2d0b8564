// The canvas window and its painting.
#include "scene/share_wnd.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <tuple>

#include "core/qiniu_impl.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/messages.h"
#include "rtc/ag_engine_object.h"
#include "scene/layer_sources.h"
#include "scene/video_frame_observer.h"

namespace {

const COLORREF kBackground = RGB(23, 23, 23);
const COLORREF kSelection = RGB(255, 115, 0);
const COLORREF kPlaceholderFill = RGB(47, 47, 47);
const COLORREF kPlaceholderOutline = RGB(80, 227, 194);

// A scaled copy larger than this many times the target is not kept: drawing scales it directly.
constexpr long long kMaxCachedArea = 4;

QImage LoadArrow(const char* name)
{
    QImage image(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void Outline(CDC& dc, const POINT* points, int count, COLORREF color)
{
    const CPen old = dc.SelectObject(CPen(PS_SOLID, 0, color));
    dc.Polyline(points, count);
    dc.SelectObject(old);
}

bool IsDrawable(const RECT& r)
{
    return r.right > r.left && r.bottom > r.top;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ScaledPictureCache

const QImage* ScaledPictureCache::Get(const void* owner, std::uint64_t serial, const QImage& picture,
                                      const QRect& source, QSize size)
{
    Entry& entry = entries_[owner];
    const bool fresh = entry.pass != 0 && entry.serial == serial && entry.source == source &&
                       entry.scaled.size() == size && entry.pictureKey == picture.cacheKey();
    if (!fresh) {
        const QImage part = source == picture.rect() ? picture : picture.copy(source);
        entry.scaled = part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        entry.serial = serial;
        entry.source = source;
        entry.pictureKey = picture.cacheKey();
    }
    entry.pass = pass_;
    return entry.scaled.isNull() ? nullptr : &entry.scaled;
}

void ScaledPictureCache::EndPass()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.pass != pass_)
            it = entries_.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------------------------
// The paint pass

// One pass over the live table into a picture: the preview's (with placeholders, the selection
// frame and cached scaling) or the live background's.
class CShareWnd::Painter {
public:
    Painter(CShareWnd& wnd, QImage& target, RenderTarget kind)
        : wnd_(wnd), target_(target), painter_(&target), dc_(&painter_, &target), kind_(kind),
          canvas_(MakeRect(0, 0, target.width(), target.height()))
    {
        dc_.SetStretchBltMode(HALFTONE);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }

    void Run()
    {
        dc_.FillSolidRect(canvas_, kBackground);
        LayerData* layers = wnd_.GetLayers();
        for (int i = wnd_.GetLayerCount() - 1; i >= 0; --i) {
            if (!layers[i].visible) {
                if (i == wnd_.GetSelectedLayer()) {
                    wnd_.SelectLayer(-1);
                    wnd_.PostToParent(WM_SHAREWND_SELECT, static_cast<WPARAM>(-1), 0);
                }
                continue;
            }
            DrawLayer(i);
        }
        if (kind_ == RenderTarget::Preview)
            wnd_.DrawSelection(dc_, canvas_);
    }

private:
    void DrawLayer(int i)
    {
        LayerData& layer = wnd_.GetLayers()[i];
        const RECT r = PixelRect(layer.rect, i);
        switch (layer.type) {
        case LAYER_PLACEHOLDER:
            if (kind_ == RenderTarget::Preview)
                DrawPlaceholder(r);
            break;
        case LAYER_TEXT:
            if (layer.text)
                layer.text->Draw(painter_, static_cast<float>(r.left), static_cast<float>(r.top),
                                 static_cast<float>(RectWidth(r)), static_cast<float>(RectHeight(r)));
            break;
        case LAYER_RTC_USER:
            DrawUser(i, r);
            break;
        case LAYER_IMAGE:
            if (layer.image && layer.image->GetPicture())
                DrawPicture(i, layer.image, 0, *layer.image->GetPicture(), r, true);
            break;
        case LAYER_SLIDESHOW:
            DrawSlideshow(i, r);
            break;
        default:
            // Windows, cameras, media files, players, streams and shared sources draw nothing.
            break;
        }
    }

    RECT PixelRect(const NormalizedRect& r, int index) const
    {
        return canvas::PixelRect(canvas_, r, wnd_.GetLayers(), wnd_.GetLayerCount(), index);
    }

    void DrawPlaceholder(const RECT& r)
    {
        dc_.FillRect(r, CBrush(kPlaceholderFill));
        const POINT outline[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                                  {r.left, r.bottom - 1}, {r.left, r.top}};
        Outline(dc_, outline, 5, kPlaceholderOutline);
    }

    void DrawUser(int i, const RECT& r)
    {
        UserVideoEntry* entry = wnd_.FindEntry(wnd_.GetLayers()[i].uid);
        if (!entry)
            return;
        std::lock_guard<std::mutex> guard(entry->lock);
        if (entry->bitmap.isNull())
            return;
        // The picture is read as it is, never through a painter of its own: that would detach
        // it from the buffer the render thread writes.
        DrawPicture(i, entry, entry->frameSerial, entry->bitmap, r, false);
    }

    void DrawSlideshow(int i, const RECT& r)
    {
        CCycleImageViewer* show = wnd_.GetLayers()[i].slideshow;
        if (!show)
            return;
        const QImage* picture = show->GetCurrentImage();
        const bool drawn = picture && DrawPicture(i, show, 0, *picture, r, true);
        if (show->GetCount() > 1 && (drawn || !wnd_.GetLayers()[i].keepAspect))
            DrawArrows(r);
    }

    void DrawArrows(const RECT& a)
    {
        const QRect source(0, 0, canvas::kArrowSize, canvas::kArrowSize);
        if (!wnd_.previousArrow_.isNull())
            dc_.BlendImage(wnd_.previousArrow_, canvas::PreviousArrowBox(a), source);
        if (!wnd_.nextArrow_.isNull())
            dc_.BlendImage(wnd_.nextArrow_, canvas::NextArrowBox(a), source);
    }

    // Draws the picture stretched over r, or fitted when the layer keeps its aspect (writing
    // its display rectangle). Blended for images, copied for users. False when nothing could be
    // drawn (a picture of width or height 0).
    bool DrawPicture(int i, const void* owner, std::uint64_t serial, const QImage& picture, const RECT& r,
                     bool blend)
    {
        LayerData& layer = wnd_.GetLayers()[i];
        if (picture.width() <= 0 || picture.height() <= 0)
            return false;
        QRect source = picture.rect();
        RECT dest = r;
        if (layer.keepAspect) {
            canvas::Fit fit;
            if (!canvas::FitPicture(canvas_, wnd_.GetLayers(), wnd_.GetLayerCount(), i, picture.width(),
                                    picture.height(), &fit))
                return false;
            layer.displayRect = fit.display;
            source = fit.source;
            dest = fit.target;
        }
        Blit(owner, serial, picture, source, dest, blend);
        return true;
    }

    void Blit(const void* owner, std::uint64_t serial, const QImage& picture, const QRect& source, const RECT& dest,
              bool blend)
    {
        if (!IsDrawable(dest) || source.isEmpty())
            return;
        const QSize size(RectWidth(dest), RectHeight(dest));
        const long long area = static_cast<long long>(size.width()) * size.height();
        const long long limit = kMaxCachedArea * target_.width() * target_.height();
        const QImage* scaled = kind_ == RenderTarget::Preview && area <= limit
            ? wnd_.cache_.Get(owner, serial, picture, source, size)
            : nullptr;
        const QRect to = ToQRect(dest);
        painter_.setCompositionMode(blend ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
        if (scaled)
            painter_.drawImage(to.topLeft(), *scaled);
        else
            painter_.drawImage(to, picture, source);
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    CShareWnd& wnd_;
    QImage& target_;
    QPainter painter_;
    CDC dc_;
    const RenderTarget kind_;
    const RECT canvas_;
};

// ---------------------------------------------------------------------------------------------
// CShareWnd

CShareWnd::CShareWnd(CVideoFrameObserver* observer, QWidget* parent)
    : QWidget(parent), CSceneModel(observer, *this, *this), previousArrow_(LoadArrow("pre.png")),
      nextArrow_(LoadArrow("next.png"))
{
    handle_.Register(this, this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    MakeUploader();
}

CShareWnd::~CShareWnd()
{
    handle_.Unregister();
}

BOOL CShareWnd::Create(QWidget* parent, const RECT& rect, UINT id)
{
    setParent(parent);
    setGeometry(ToQRect(rect));
    controlId_ = id;
    show();
    return TRUE;
}

void CShareWnd::StartRefreshTimer()
{
    SetTimer(GetSafeHwnd(), kRefreshTimer, kRefreshMs);
}

RECT CShareWnd::GetClientRect() const
{
    return MakeRect(0, 0, width(), height());
}

void CShareWnd::PixelRect(const RECT& c, const NormalizedRect* r, RECT* out, int excludeIndex) const
{
    if (r && out)
        *out = canvas::PixelRect(c, *r, GetLayers(), GetLayerCount(), excludeIndex);
}

void CShareWnd::RenderScene(QImage& target, RenderTarget kind)
{
    if (target.isNull())
        return;
    if (kind == RenderTarget::Preview)
        cache_.BeginPass();
    Painter(*this, target, kind).Run();
    if (kind == RenderTarget::Preview)
        cache_.EndPass();
}

void CShareWnd::DrawSelection(CDC& dc, const RECT& c)
{
    const int selected = GetSelectedLayer();
    if (selected < 0 || selected >= GetLayerCount())
        return;
    const LayerData& layer = GetLayers()[selected];
    if (layer.type == LAYER_PLACEHOLDER)
        return;
    RECT s;
    PixelRect(c, &layer.rect, &s, selected);
    const POINT frame[5] = {{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom},
                            {s.left, s.top}};
    Outline(dc, frame, 5, kSelection);
    if (GetSceneFlag() && layer.type != LAYER_TEXT)
        return;
    RECT handles[4];
    canvas::HandleBoxes(s, handles);
    const CBrush brush(kSelection);
    for (const RECT& box : handles)
        dc.FillRect(box, brush);
}

void CShareWnd::paintEvent(QPaintEvent* /*event*/)
{
    if (width() <= 0 || height() <= 0)
        return;
    if (backBuffer_.size() != size())
        backBuffer_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    RenderScene(backBuffer_, RenderTarget::Preview);
    QPainter screen(this);
    screen.setCompositionMode(QPainter::CompositionMode_Source);
    screen.drawImage(0, 0, backBuffer_);
}

LRESULT CShareWnd::HandleMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (msg == WM_TIMER)
        update();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// What the model asks of its window

SIZE CShareWnd::GetClientSize() const
{
    return SIZE{width(), height()};
}

void CShareWnd::Repaint()
{
    update();
}

HWND CShareWnd::ParentHwnd() const
{
    return GetWindowHandle(parentWidget());
}

BOOL CShareWnd::PostToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(ParentHwnd(), msg, wParam, lParam);
}

LRESULT CShareWnd::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(ParentHwnd(), msg, wParam, lParam);
}

int CShareWnd::ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    return ui::GetDialogService().MessageBox(GetSafeHwnd(), text, caption, type);
}

UserVideoEntry* CShareWnd::FindEntry(std::uint32_t uid) const
{
    CVideoFrameObserver* observer = GetFrameObserver();
    if (!observer)
        return nullptr;
    if (uid == CAGEngineObject::GetInstance()->GetSelfUID())
        return observer->GetLocalUser();
    return observer->FindUser(uid);
}
