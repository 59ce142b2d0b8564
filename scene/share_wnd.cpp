// The canvas window and its painting.
#include "scene/share_wnd.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/qiniu_impl.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/messages.h"
#include "platform/ui/mouse_messages.h"
#include "rtc/ag_engine_object.h"
#include "scene/layer_kinds.h"

namespace {

// The background is filled under every pass. The selection colour draws both the frame and the
// four handle boxes, and placeholders get their own fill and outline colours.
const COLORREF kBackground = RGB(23, 23, 23);
const COLORREF kSelection = RGB(255, 115, 0);
const COLORREF kPlaceholderFill = RGB(47, 47, 47);
const COLORREF kPlaceholderOutline = RGB(80, 227, 194);

// A missing or unreadable file gives a null image, which is returned unconverted. Otherwise the
// image becomes premultiplied ARGB32, the back buffer's format.
QImage LoadArrow(const char* name)
{
    QImage image(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Selects a solid pen of width 0 and then restores the previous one, so the caller's pen is
// unchanged. Callers close a shape by repeating its first point.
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
// layer-kind table. The preview's back buffer is drawn again only where it changed (Run with the
// window's tracker).
class CShareWnd::Painter {
public:
    // Both painter_ and dc_ hold target, so the image must outlive the Painter. Only a Preview
    // pass gets the window's scaled-copy cache; a live background pass has none.
    Painter(CShareWnd& wnd, QImage& target, RenderTarget kind)
        : wnd_(wnd), painter_(&target), dc_(&painter_, &target), kind_(kind)
    {
        // Halftone stretching and smooth pixmap transforms make scaled layer images filtered
        // rather than nearest-pixel.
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

    // Draws the whole picture.
    void Run() { RunFull(nullptr); }

    // Draws what tracker plans for a picture that holds the last pass it planned.
    void Run(RepaintTracker& tracker)
    {
        // The tracker compares these look words, the frame serials and the canvas size with its
        // last plan to choose between a full pass and redrawing only the areas that changed.
        LookWords look;
        std::vector<std::uint64_t> frames;
        Describe(look, frames);
        const RepaintTracker::Plan plan = tracker.Begin(QSize(RectWidth(context_.canvas), RectHeight(context_.canvas)),
                                                        std::move(look), std::move(frames));
        // A full plan redraws everything with the tracker given, so it relearns where each layer
        // draws.
        if (plan.full) {
            RunFull(&tracker);
            return;
        }
        // Each area is drawn separately with the painter clipped to it, so pixels outside the
        // areas keep the last pass. Clipping is switched off afterwards so later painting is not
        // confined.
        for (const QRect& area : plan.areas) {
            painter_.setClipRect(area);
            Draw(&area, &tracker);
        }
        painter_.setClipping(false);
    }

private:
    // A full pass: every layer drawn; scaled copies not asked for are dropped at the end.
    void RunFull(RepaintTracker* tracker)
    {
        // The cache is bracketed only on full passes, because a partial pass does not ask for
        // every layer's scaled copy and ending it would drop copies still needed.
        if (context_.cache)
            context_.cache->BeginPass();
        Draw(nullptr, tracker);
        if (context_.cache)
            context_.cache->EndPass();
    }

    // What the picture depends on besides its size (which the tracker compares itself) and the
    // users' frames: the look; and each layer's frame serial.
    void Describe(LookWords& look, std::vector<std::uint64_t>& frames) const
    {
        // DrawSelection reads the selected index and the scene flag, and the layer context holds
        // the own uid, so a change in any of them must change the look. A selection of -1 is
        // stored as its unsigned cast.
        look.push_back(static_cast<std::uint32_t>(wnd_.GetSelectedLayer()));
        look.push_back(wnd_.GetSceneFlag());
        look.push_back(context_.ownUid);
        // One frame serial is pushed per layer, in table order, while AppendLayerLook extends
        // look.
        for (int i = 0; i < context_.count; ++i)
            frames.push_back(AppendLayerLook(context_.layers[i], context_, look));
    }

    // The background, the visible layers from the bottom up and the selection. With an area, the
    // painter is clipped to it and layers drawn elsewhere by the last pass are left out. The
    // tracker, when given, learns what each drawn layer drew.
    void Draw(const QRect* area, RepaintTracker* tracker)
    {
        dc_.FillSolidRect(context_.canvas, kBackground);
        // Layers are drawn from the last index down to 0, so layer 0 lands on top; with three
        // layers the order is 2, 1, 0.
        for (int i = context_.count - 1; i >= 0; --i) {
            LayerData& layer = context_.layers[i];
            LayerPaintRecord record;
            // A hidden layer draws nothing. When it is the selected one, the selection is cleared
            // and the parent is posted WM_SHAREWND_SELECT with wParam -1. Its default record is
            // still stored, so the tracker forgets where it drew.
            if (!layer.visible) {
                if (i == wnd_.GetSelectedLayer()) {
                    wnd_.SelectLayer(-1);
                    wnd_.PostToParent(WM_SHAREWND_SELECT, static_cast<WPARAM>(-1), 0);
                }
            } else if (!area || tracker->Touches(i, *area)) {
                DrawLayer(i, layer, tracker ? &record : nullptr);
            } else {
                // Skipping the Record below leaves the bounds learned in an earlier pass in place.
                continue; // drawn elsewhere: its record stands
            }
            if (tracker)
                tracker->Record(i, record);
        }
        if (kind_ == RenderTarget::Preview)
            wnd_.DrawSelection(dc_, context_.canvas);
    }

    void DrawLayer(int i, LayerData& layer, LayerPaintRecord* record)
    {
        // The index i is passed as the layer to exclude, as DrawSelection does for the selected
        // layer.
        const RECT r = canvas::PixelRect(context_.canvas, layer.rect, context_.layers, context_.count, i);
        // Placeholders appear only in the preview; a background pass records nothing for them.
        if (layer.type == LAYER_PLACEHOLDER) {
            if (kind_ == RenderTarget::Preview)
                DrawPlaceholder(r, record);
            return;
        }
        // Kinds without a draw function draw nothing. The index and record are set on the shared
        // context only for this call and the record is cleared after it, so no later layer writes
        // into this layer's record.
        if (const auto draw = GetLayerKind(layer.type).draw) {
            context_.index = i;
            context_.record = record;
            draw(painter_, r, layer, context_);
            context_.record = nullptr;
        }
    }

    void DrawPlaceholder(const RECT& r, LayerPaintRecord* record)
    {
        dc_.FillRect(r, CBrush(kPlaceholderFill));
        // The outline runs along the last pixel row and column inside r and repeats the first
        // point to close; for r = (10,10,20,20) it covers 10 to 19 on both axes.
        const POINT outline[5] = {{r.left, r.top},
                                  {r.right - 1, r.top},
                                  {r.right - 1, r.bottom - 1},
                                  {r.left, r.bottom - 1},
                                  {r.left, r.top}};
        Outline(dc_, outline, 5, kPlaceholderOutline);
        // The whole rect becomes the placeholder's bounds for the tracker.
        if (record)
            record->bounds = ToQRect(r);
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
    // Mouse events are routed to the handle as window messages and arrive at HandleMessage. The
    // widget is opaque because every paint covers it fully from the back buffer, and mouse
    // tracking reports moves without a pressed button.
    handle_.Register(this, this);
    RouteMouseMessages(this, handle_.Get());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    MakeUploader();
}

CShareWnd::~CShareWnd() { handle_.Unregister(); }

void CShareWnd::DropUploaderForTesting() { uploader_.reset(); }

// Reparents, places and shows the widget and keeps the id; it always reports success.
BOOL CShareWnd::Create(QWidget* parent, const RECT& rect, UINT id)
{
    setParent(parent);
    setGeometry(ToQRect(rect));
    controlId_ = id;
    show();
    return TRUE;
}

// Each tick reaches HandleMessage as WM_TIMER and schedules a repaint.
void CShareWnd::StartRefreshTimer() { SetTimer(GetSafeHwnd(), kRefreshTimer, kRefreshMs); }

RECT CShareWnd::GetClientRect() const { return MakeRect(0, 0, width(), height()); }

void CShareWnd::PixelRect(const RECT& c, const NormalizedRect* r, RECT* out, int excludeIndex) const
{
    // Nothing is written when either pointer is null.
    if (r && out)
        *out = canvas::PixelRect(c, *r, GetLayers(), GetLayerCount(), excludeIndex);
}

void CShareWnd::RenderScene(QImage& target, RenderTarget kind)
{
    // A null target is skipped. Otherwise the whole picture is drawn without the repaint tracker,
    // so the back buffer's plan is left as it was.
    if (!target.isNull())
        Painter(*this, target, kind).Run();
}

const QImage& CShareWnd::PaintBackBuffer()
{
    // For a zero-sized widget the previous buffer is returned undrawn. A size change reallocates
    // the buffer, and the tracker is handed the new size on the pass.
    if (width() <= 0 || height() <= 0)
        return backBuffer_;
    if (backBuffer_.size() != size())
        backBuffer_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    Painter(*this, backBuffer_, RenderTarget::Preview).Run(repaint_);
    return backBuffer_;
}

void CShareWnd::DrawSelection(CDC& dc, const RECT& c)
{
    const int selected = GetSelectedLayer();
    // Nothing is drawn for no selection, an index outside the table, or a placeholder.
    if (selected < 0 || selected >= GetLayerCount())
        return;
    const LayerData& layer = GetLayers()[selected];
    if (layer.type == LAYER_PLACEHOLDER)
        return;
    RECT s;
    PixelRect(c, &layer.rect, &s, selected);
    // Unlike the placeholder outline, this frame uses right and bottom directly.
    const POINT frame[5] = {
        {s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}, {s.left, s.top}};
    Outline(dc, frame, 5, kSelection);
    // With the scene flag set, only text layers get handle boxes.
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
    QPainter screen(this);
    // Source composition copies the back buffer over the widget, alpha included, instead of
    // blending with what was there.
    screen.setCompositionMode(QPainter::CompositionMode_Source);
    screen.drawImage(0, 0, PaintBackBuffer());
}

LRESULT CShareWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Timer ticks schedule a repaint and every other message goes to the mouse handling; 0 is
    // returned for all.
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

// The parent's handle is looked up on each call, so a reparenting through Create is followed.
HWND CShareWnd::ParentHwnd() const { return GetWindowHandle(parentWidget()); }

BOOL CShareWnd::PostToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Posting queues the message without waiting, while SendToParent below waits for the parent's
    // handler and returns its result.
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
