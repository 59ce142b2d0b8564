// Editing on the canvas: mouse, keys, wheel and the layer menu.
#include <QKeyEvent>
#include <QWheelEvent>
#include <utility>

#include "platform/ui/messages.h"
#include "platform/ui/mouse_messages.h"
#include "scene/layer_sources.h"
#include "scene/share_wnd.h"
#include "widgets/menu_xp.h"

void PrepareContextMenu(CMenuXP& menu)
{
    LOGFONT font;
    font.lfHeight = 14;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = FF_SWISS;
    font.lfFaceName = L"幼圆";
    menu.CreatePopupMenu();
    menu.SetMenuFont(font);
    menu.SetSelectedBarColor(0xFF9966);
    menu.SetTextColor(RGB(0, 0, 0));
}

void BuildLayerMenu(CMenuXP& menu, bool locked)
{
    PrepareContextMenu(menu);
    // Only the top menu gets the white background; the submenu built below keeps just the look
    // PrepareContextMenu gives.
    menu.SetBackColor(RGB(255, 255, 255));
    if (!locked) {
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_MATCHSCREEN, L"适配屏幕"));
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_TOP, L"置于顶层"));
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_BOTTOM, L"置于底层"));
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_UP, L"上移一层"));
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_DOWN, L"下移一层"));
        menu.AppendSeparator();
    }
    // The replace-source submenu is added in every case, so a locked scene's menu holds only it,
    // and its two commands reach the parent as WM_COMMAND like the rest.
    auto* replace = new CMenuXP;
    PrepareContextMenu(*replace);
    replace->AppendODMenu(MF_STRING, new CMenuXPText(ID_REPLACE_IMAGE, L"图片"));
    replace->AppendODMenu(MF_STRING, new CMenuXPText(ID_REPLACE_REMOTE_USER, L"远程用户"));
    menu.AppendODPopup(MF_STRING, replace, new CMenuXPText(0, L"替换源"));
    if (!locked)
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_DELETE, L"删除"));
}

// ---------------------------------------------------------------------------------------------
// Qt events

bool CShareWnd::event(QEvent* event)
{
    // Every key pressed over an unlocked canvas is ours, Tab included (which Qt would otherwise
    // take for focus moves before keyPressEvent); Alt combinations are system keys and go on to
    // the window (Alt+F4 closes it).
    if (event->type() == QEvent::KeyPress && !GetSceneFlag()) {
        // OnKeyDown always returns true, so each non-Alt key, arrow or not, is consumed here. In a
        // locked scene the whole event takes the default path and arrows nudge nothing.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::AltModifier))
            return OnKeyDown(key->key());
    }
    return QWidget::event(event);
}

// The mouse arrives as window messages (routed in the constructor), all of them the canvas's
// own: passed on, a press would reach the main window, whose own hit-testing clears the canvas
// selection and so ends the drag it just began. The second press of a double click
// (WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK) takes the default handling, which does nothing: a double
// click steps a slideshow, selects or opens the menu once, as one click does.
void CShareWnd::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // GET_X_LPARAM and GET_Y_LPARAM give signed values, so a point left of or above the canvas
    // arrives negative rather than wrapped.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Shift comes from the message's own key state, so a free resize follows the Shift state of
    // each event as it arrives.
    const bool shift = (wParam & MK_SHIFT) != 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(p);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(p, shift);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(p, shift);
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(p);
        break;
    default:
        break;
    }
}

void CShareWnd::wheelEvent(QWheelEvent* event)
{
    // Vertical wheel movement in Qt's eighths of a degree; a common notch is 120.
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel and a locked scene take the default path.
    if (GetSceneFlag() || (delta == 0 && event->angleDelta().x() != 0)) {
        QWidget::wheelEvent(event);
        return;
    }
    OnMouseWheel(delta);
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Handlers

RECT CShareWnd::SelectedPixelRect() const
{
    // This is all zero when no valid layer is selected. The selected index is passed as
    // excludeIndex, so the layer snaps to the other layers but not to itself.
    RECT s{};
    const int selected = GetSelectedLayer();
    if (selected >= 0 && selected < GetLayerCount())
        PixelRect(GetClientRect(), &GetLayers()[selected].rect, &s, selected);
    return s;
}

void CShareWnd::RunHitTest(POINT p)
{
    // The stored offsets go in and new ones come back: the hit test's selection, zone and offsets
    // replace the current ones, and later drag steps use what is stored here.
    const canvas::HitResult hit = canvas::HitTest(GetClientSize(), GetLayers(), GetLayerCount(), GetSelectedLayer(),
                                                  dragOffsetX_, dragOffsetY_, p);
    SelectLayer(hit.selected);
    dragZone_ = hit.zone;
    dragOffsetX_ = hit.offsetX;
    dragOffsetY_ = hit.offsetY;
}

bool CShareWnd::CanDragSelected() const
{
    const int selected = GetSelectedLayer();
    // In an unlocked scene any press may drag; in a locked one only a selected text layer may, so
    // a locked scene with nothing selected gives false.
    return !GetSceneFlag() || (selected >= 0 && GetLayers()[selected].type == LAYER_TEXT);
}

bool CShareWnd::StepSlideshow(POINT p)
{
    // This is called only after the hit test found a zone, so the selection is taken as a valid
    // index. A slideshow of one picture or none has no arrows to step.
    const LayerData& layer = GetLayers()[GetSelectedLayer()];
    if (layer.type != LAYER_SLIDESHOW || !layer.slideshow || layer.slideshow->GetCount() <= 1)
        return false;
    const RECT a = SelectedPixelRect();
    // The previous arrow is tested first, so a point inside both boxes steps back.
    if (PtInRect(canvas::PreviousArrowBox(a), p)) {
        layer.slideshow->Prev();
        return true;
    }
    if (PtInRect(canvas::NextArrowBox(a), p)) {
        layer.slideshow->Next();
        return true;
    }
    return false;
}

void CShareWnd::OnLButtonDown(POINT p)
{
    // The selection before the hit test decides whether the parent hears of it: a press on the
    // already selected layer sends nothing.
    const int before = GetSelectedLayer();
    RunHitTest(p);
    if (GetSelectedLayer() != before)
        SendToParent(WM_SHAREWND_SELECT, static_cast<WPARAM>(GetSelectedLayer()), 0);
    // A press on no layer ends here, without taking focus or starting a drag.
    if (dragZone_ == canvas::ZONE_NONE)
        return;
    setFocus(Qt::MouseFocusReason);
    // A press on a slideshow arrow steps it and starts no drag, so one click never both steps and
    // moves the layer.
    if (StepSlideshow(p) || !CanDragSelected())
        return;
    dragging_ = 1;
}

void CShareWnd::OnMouseMove(POINT p, bool shift)
{
    const int selected = GetSelectedLayer();
    // With no valid selection the cursor returns to the widget's default.
    if (selected < 0 || selected >= GetLayerCount()) {
        unsetCursor();
        return;
    }
    if (!CanDragSelected())
        return;
    // The corner cursor also shows while merely hovering, before any press.
    switch (canvas::CursorAt(SelectedPixelRect(), p)) {
    case canvas::CornerCursor::NorthWestSouthEast:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case canvas::CornerCursor::NorthEastSouthWest:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case canvas::CornerCursor::None:
        unsetCursor();
        break;
    }
    // The layer moves only between a press that set dragging_ and the release.
    if (dragZone_ != canvas::ZONE_NONE && dragging_)
        ApplyDrag(p, shift);
}

void CShareWnd::OnLButtonUp(POINT p, bool shift)
{
    // A release that ends no drag posts nothing.
    if (dragZone_ == canvas::ZONE_NONE || !dragging_)
        return;
    // The release point is applied once more before the drag state is cleared, then one change
    // message goes out for the whole drag.
    ApplyDrag(p, shift);
    dragging_ = 0;
    dragZone_ = canvas::ZONE_NONE;
    PostToParent(WM_SHAREWND_LAYERS_CHANGED, 0, 0);
}

void CShareWnd::ApplyDrag(POINT p, bool shift)
{
    const int selected = GetSelectedLayer();
    if (selected < 0 || selected >= GetLayerCount())
        return;
    canvas::ApplyDrag(GetLayers()[selected].rect, dragZone_, p, GetClientSize(), shift, dragOffsetX_, dragOffsetY_);
}

bool CShareWnd::OnKeyDown(int key)
{
    static const std::pair<int, canvas::ArrowKey> kArrows[] = {{Qt::Key_Left, canvas::ArrowKey::Left},
                                                               {Qt::Key_Up, canvas::ArrowKey::Up},
                                                               {Qt::Key_Right, canvas::ArrowKey::Right},
                                                               {Qt::Key_Down, canvas::ArrowKey::Down}};
    const int selected = GetSelectedLayer();
    for (const auto& [qtKey, arrow] : kArrows) {
        // Each matching arrow with a valid selection nudges once and posts one change. Other keys
        // fall through to the focus call and are still reported as handled.
        if (key == qtKey && selected >= 0 && selected < GetLayerCount()) {
            canvas::ApplyKey(GetLayers()[selected].rect, arrow);
            PostToParent(WM_SHAREWND_LAYERS_CHANGED, 0, 0);
        }
    }
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool CShareWnd::OnMouseWheel(int delta)
{
    const int selected = GetSelectedLayer();
    if (selected >= 0 && selected < GetLayerCount()) {
        // Each wheel event scales once and posts one change, so a fast spin posts one message per
        // event.
        canvas::ApplyWheel(GetLayers()[selected].rect, delta);
        PostToParent(WM_SHAREWND_LAYERS_CHANGED, 0, 0);
    }
    return true;
}

void CShareWnd::OnRButtonDown(POINT p)
{
    RunHitTest(p);
    // When nothing is hit, there is no message and no menu.
    if (GetSelectedLayer() < 0)
        return;
    // This is sent on every right press on a layer, even when the selection did not change, unlike
    // the left press.
    SendToParent(WM_SHAREWND_SELECT, static_cast<WPARAM>(GetSelectedLayer()), 0);
    ShowLayerMenu(p);
}

void CShareWnd::ShowLayerMenu(POINT p)
{
    CMenuXP menu;
    BuildLayerMenu(menu, GetSceneFlag() != 0);
    // The press point is in canvas pixels, but the popup needs screen pixels; its commands go to
    // the parent's window.
    const QPoint screen = mapToGlobal(QPoint(p.x, p.y));
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x(), screen.y(), ParentHwnd());
}
