// The canvas window and its painting.
#include "scene/share_wnd.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

#include "core/qiniu_impl.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/messages.h"
#include "platform/ui/mouse_messages.h"
#include "rtc/ag_engine_object.h"
#include "scene/layer_kinds.h"

namespace {

const COLORREF kBackground = RGB(23, 23, 23);
const COLORREF kSelection = RGB(255, 115, 0);
const COLORREF kPlaceholderFill = RGB(47, 47, 47);
const COLORREF kPlaceholderOutline = RGB(80, 227, 194);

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

} // namespace

// ---------------------------------------------------------------------------------------------
// The paint pass

// One pass over the live table into a picture: the preview's (with placeholders, the selection
// frame and scaled copies kept) or the live background's. Each kind draws itself through the
// layer-kind table.
class CShareWnd::Painter {
public:
    Painter(CShareWnd& wnd, QImage& target, RenderTarget kind)
        : wnd_(wnd), painter_(&target), dc_(&painter_, &target), kind_(kind)
    {
        dc_.SetStretchBltMode(HALFTONE);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
        context_.observer = wnd.GetFrameObserver();
        context_.ownUid = CAGEngineObject::GetInstance()->GetSelfUID();
        context_.canvas = MakeRect(0, 0, target.width(), target.height());
        context_.layers = wnd.GetLayers();
        context_.count = wnd.GetLayerCount();
        context_.cache = kind == RenderTarget::Preview ? &wnd.cache_ : nullptr;
        context_.previousArrow = &wnd.previousArrow_;
        context_.nextArrow = &wnd.nextArrow_;
    }

    void Run()
    {
        dc_.FillSolidRect(context_.canvas, kBackground);
        for (int i = context_.count - 1; i >= 0; --i) {
            LayerData& layer = context_.layers[i];
            if (!layer.visible) {
                if (i == wnd_.GetSelectedLayer()) {
                    wnd_.SelectLayer(-1);
                    wnd_.PostToParent(WM_SHAREWND_SELECT, static_cast<WPARAM>(-1), 0);
                }
                continue;
            }
            const RECT r = canvas::PixelRect(context_.canvas, layer.rect, context_.layers, context_.count, i);
            if (layer.type == LAYER_PLACEHOLDER) {
                if (kind_ == RenderTarget::Preview)
                    DrawPlaceholder(r);
                continue;
            }
            if (const auto draw = GetLayerKind(layer.type).draw) {
                context_.index = i;
                draw(painter_, r, layer, context_);
            }
        }
        if (kind_ == RenderTarget::Preview)
            wnd_.DrawSelection(dc_, context_.canvas);
    }

private:
    void DrawPlaceholder(const RECT& r)
    {
        dc_.FillRect(r, CBrush(kPlaceholderFill));
        const POINT outline[5] = {{r.left, r.top},
                                  {r.right - 1, r.top},
                                  {r.right - 1, r.bottom - 1},
                                  {r.left, r.bottom - 1},
                                  {r.left, r.top}};
        Outline(dc_, outline, 5, kPlaceholderOutline);
    }

    CShareWnd& wnd_;
    QPainter painter_;
    CDC dc_;
    const RenderTarget kind_;
    LayerDrawContext context_;
};

// ---------------------------------------------------------------------------------------------
// CShareWnd

CShareWnd::CShareWnd(CVideoFrameObserver* observer, QWidget* parent)
    : QWidget(parent), CSceneModel(observer, *this, *this), previousArrow_(LoadArrow("pre.png")),
      nextArrow_(LoadArrow("next.png"))
{
    handle_.Register(this, this);
    RouteMouseMessages(this, handle_.Get());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    MakeUploader();
}

CShareWnd::~CShareWnd() { handle_.Unregister(); }

void CShareWnd::DropUploaderForTesting() { uploader_.reset(); }

BOOL CShareWnd::Create(QWidget* parent, const RECT& rect, UINT id)
{
    setParent(parent);
    setGeometry(ToQRect(rect));
    controlId_ = id;
    show();
    return TRUE;
}

void CShareWnd::StartRefreshTimer() { SetTimer(GetSafeHwnd(), kRefreshTimer, kRefreshMs); }

RECT CShareWnd::GetClientRect() const { return MakeRect(0, 0, width(), height()); }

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
    const POINT frame[5] = {
        {s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}, {s.left, s.top}};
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

LRESULT CShareWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER)
        update();
    else
        OnMouseMessage(msg, wParam, lParam);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// What the model asks of its window

SIZE CShareWnd::GetClientSize() const { return SIZE{width(), height()}; }

void CShareWnd::Repaint() { update(); }

HWND CShareWnd::ParentHwnd() const { return GetWindowHandle(parentWidget()); }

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
