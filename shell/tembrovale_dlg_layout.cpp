// The main window's layout, sizing, dragging, painting and key filtering.
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "core/setting.h"
#include "platform/ui/frame_cursor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/sysmetrics.h"
#include "shell/app_version.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/save_as_window.h"
#include "shell/tembrovale_dlg.h"
#include "widgets/ui_font.h"

namespace {

// frameGeometry includes the frame, so this rect and the screen points it is compared against
// share the same origin.
RECT WindowRect(const QWidget& widget) { return FromQRect(widget.frameGeometry()); }

// Moves a skinned child window to its slot (it is shown or hidden through its own state).
void PlaceSkinnedWindow(DuiLib::CWindowWnd* window, const LayoutSlot& slot)
{
    // Unplaced slots and windows without an HWND are skipped. Unchanged visibility moves the
    // window but leaves it shown or hidden as it was.
    if (window == nullptr || window->GetHWND() == nullptr || !slot.placed)
        return;
    window->MoveWindow(slot.rect.left, slot.rect.top, RectWidth(slot.rect), RectHeight(slot.rect));
    if (slot.visibility != SlotVisibility::Unchanged)
        window->ShowWindow(slot.visibility == SlotVisibility::Shown, false);
}

void ApplyVisibility(QWidget* widget, SlotVisibility visibility)
{
    // Unchanged matches neither branch, so the widget keeps its current state.
    if (visibility == SlotVisibility::Shown)
        widget->show();
    else if (visibility == SlotVisibility::Hidden)
        widget->hide();
}

// "直播主题:%s  %s%s" with the role text the settings call for.
std::wstring MeetingLine()
{
    // For example, description "A", room "123" and a host signed in by live code give "直播主题:A
    // 房间号:123 角色类型:主播". Without live-code sign-in, no role is appended.
    CSetting& settings = CSetting::GetInstance();
    std::wstring line = L"直播主题:" + settings.GetMeetingDesc() + L"  房间号:" + settings.GetMeetingID();
    if (settings.IsLiveCodeSignIn())
        line += settings.HasLiveCodeHostRole() ? L" 角色类型:主播" : L" 角色类型:嘉宾";
    return line;
}

void TextInFont(CDC& dc, int height, int weight, int x, int y, const std::wstring& text)
{
    // A new font is made on each call. The previous font is selected back before this one is
    // destroyed, so the DC never keeps a dead font.
    CFont font;
    CreateUIFont(&font, height, weight);
    const CFont previous = dc.SelectObject(font);
    dc.TextOut(x, y, text);
    dc.SelectObject(previous);
}

} // namespace

// These four values are all the state the layout computation reads besides the window size.
MainLayoutState CTembrovaleDlg::CurrentLayoutState() const
{
    MainLayoutState state;
    state.liveCodeSignIn = CSetting::GetInstance().IsLiveCodeSignIn();
    state.joinState = m_nJoinState;
    state.previewPush = m_bPreviewPush;
    state.publishActive = m_bPublishActive;
    return state;
}

void CTembrovaleDlg::PlaceWidget(QWidget* widget, const LayoutSlot& slot)
{
    if (widget == nullptr || !slot.placed)
        return;
    widget->setGeometry(ToQRect(slot.rect));
    ApplyVisibility(widget, slot.visibility);
}

void CTembrovaleDlg::ResizeLayout()
{
    // The whole layout is recomputed from the current size and state on each call. A change to
    // join, preview or publish state therefore needs another ResizeLayout to show.
    const MainLayout layout = ComputeMainLayout(width(), height(), CurrentLayoutState());
    PlaceWidget(&m_btnMin, layout.minButton);
    PlaceWidget(&m_btnClose, layout.closeButton);
    PlaceWidget(&m_btnPushFlow, layout.pushFlowButton);
    PlaceWidget(&m_btnAddScene, layout.addSceneButton);
    PlaceWidget(&m_linkSaveAs, layout.link);
    PlaceWidget(&m_btnTemplate, layout.templateButton);
    PlaceWidget(&m_btnStop, layout.stopButton);
    // The live window is cleared before it is moved, so an old picture is not left at a new size.
    m_pLiveWnd->clear();
    PlaceWidget(m_pLiveWnd, layout.liveWindow);
    PlaceChildWindows(layout);
    update(); // the title bar names the current scene, which the commands may have changed
}

void CTembrovaleDlg::OnSize()
{
    // Resize events that arrive before m_bInitialized is set do not lay anything out.
    if (!m_bInitialized)
        return;
    ResizeLayout();
}

void CTembrovaleDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    OnSize();
}

void CTembrovaleDlg::OnSizing(UINT edge, RECT* rect) { AdjustSizingRect(edge, rect); }

// ---------------------------------------------------------------- hit-testing and dragging

LRESULT CTembrovaleDlg::OnNcHitTest(POINT screenPoint, bool leftButtonDown)
{
    const RECT window = WindowRect(*this);
    const LRESULT hit = HitTestFrame(window, screenPoint);
    // Frame edges and corners pass through unchanged. The client area matters only while the left
    // button is down.
    if (hit != HTCLIENT || !leftButtonDown)
        return hit;
    // A press in the client area first drops the canvas selection and the save-as popup. The top
    // 60 pixels then act as the caption: with the window top at 100, a press at y 150 gives
    // HTCAPTION, and one at y 170 gives HTCLIENT.
    ClearCanvasSelectionAndPopup();
    return screenPoint.y - window.top < 60 ? HTCAPTION : HTCLIENT;
}

void CTembrovaleDlg::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint global = event->globalPos();
    // The part hit, the press point and the window rect are all fixed at the press. Moves are
    // computed against these rather than step by step, so errors do not add up.
    m_nDragHit = OnNcHitTest(POINT{global.x(), global.y()}, true);
    m_dragStart = global;
    m_dragStartRect = WindowRect(*this);
}

void CTembrovaleDlg::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    const QPoint global = event->globalPos();
    // The frame's cursor follows the part under the mouse while no button is held; a drag keeps
    // the cursor it began with.
    if (event->buttons() == Qt::NoButton)
        ShowFrameCursor(this, OnNcHitTest(POINT{global.x(), global.y()}, false));
    // The window moves only while the left button is held and the press landed on the caption or a
    // sizing edge. A press in the client area never drags.
    if (!(event->buttons() & Qt::LeftButton) || (m_nDragHit != HTCAPTION && SizingEdgeForHit(m_nDragHit) == 0))
        return;
    // For example, a press at (500,300) and the mouse now at (520,290) give a delta of (20,-10),
    // which is applied to the rect saved at the press.
    const QPoint delta = global - m_dragStart;
    const RECT r = DragFrame(m_nDragHit, m_dragStartRect, delta.x(), delta.y());
    setGeometry(ToQRect(r));
}

void CTembrovaleDlg::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    // Resetting the hit keeps later moves without a new press from dragging.
    m_nDragHit = HTNOWHERE;
}

void CTembrovaleDlg::OnBnClickedButtonMin() { showMinimized(); }

void CTembrovaleDlg::OnActivateApp(BOOL active)
{
    if (!active)
        ClearCanvasSelectionAndPopup();
}

// ---------------------------------------------------------------- keys

bool CTembrovaleDlg::PreTranslateKey(int key)
{
    // Return, Enter and Escape are refused so QDialog neither accepts nor rejects the main window
    // on them.
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

void CTembrovaleDlg::keyPressEvent(QKeyEvent* event)
{
    // Alt+F4 is the system menu's close; with no window manager the window takes it itself.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        // SendMessage runs the close synchronously, before the key handler returns.
        SendMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return;
    }
    if (PreTranslateKey(event->key())) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- painting

void CTembrovaleDlg::paintEvent(QPaintEvent*)
{
    if (isMinimized()) {
        DrawMinimizedIcon();
        return;
    }
    PaintBuffered(this, [this](CDC& dc) { DrawTitleBar(dc); });
}

void CTembrovaleDlg::DrawMinimizedIcon()
{
    // The standard painting of a minimised window: its background, then its icon centred.
    QPainter painter(this);
    // For example, a width of 100 and an icon of 32 give x = (100 - 32 + 1) / 2 = 34.
    painter.fillRect(rect(), ColorRefToQColor(GetSysColor(COLOR_3DFACE)));
    const int cx = GetSystemMetrics(SM_CXICON);
    const int cy = GetSystemMetrics(SM_CYICON);
    painter.drawPixmap((width() - cx + 1) / 2, (height() - cy + 1) / 2, m_hIcon.pixmap(cx, cy));
}

void CTembrovaleDlg::DrawTitleBar(CDC& dc)
{
    const int w = width();
    const int h = height();
    dc.FillRect(MakeRect(0, 0, w, h), m_brBack);
    // The two header strips run from y 60 to 114 with a 10-pixel gap between them. With a width of
    // 1280, the canvas strip ends at 1002 and the live strip runs from 1012 to 1270.
    dc.FillRect(MakeRect(0, 60, w - 278, 114), m_brPanel);
    dc.FillRect(MakeRect(w - 268, 60, w - 10, 114), m_brPanel);

    const CPen previousPen = dc.SelectObject(m_penFrame);
    // The canvas frame reaches to 20 pixels above the bottom; the live frame stops at y 259.
    const POINT canvasFrame[] = {{200, 60}, {w - 278, 60}, {w - 278, h - 20}, {200, h - 20}, {200, 60}};
    dc.Polyline(canvasFrame, 5);
    const POINT liveFrame[] = {{w - 268, 60}, {w - 10, 60}, {w - 10, 259}, {w - 268, 259}, {w - 268, 60}};
    dc.Polyline(liveFrame, 5);
    dc.SelectObject(previousPen);

    dc.SetBkColor(0x171717);
    dc.SetTextColor(0xFFFFFF);
    const std::wstring product = kProductName;
    TextInFont(dc, 24, 800, 20, 18, product);
    // The version is placed after an estimate of 24 pixels per character of the product name plus
    // 35. A six-character name puts it at x 179.
    TextInFont(dc, 16, 500, 35 + 24 * static_cast<int>(product.size()), 22, kAppVersion);
    TextInFont(dc, 16, 500, 260, 10, MeetingLine());

    dc.SetBkColor(0x323232);
    dc.SetTextColor(0xFF901E);
    TextInFont(dc, 18, 600, 15, 76, L"场景");
    // The scene name is read at paint time; ResizeLayout calls update so that a changed name is
    // redrawn.
    TextInFont(dc, 18, 600, 215, 76, L"预览编辑窗-" + m_strCurrentSceneName);
    TextInFont(dc, 18, 600, w - 253, 76, L"直播窗");
}

// ---------------------------------------------------------------- child windows

void CTembrovaleDlg::PlaceChildWindows(const MainLayout& layout)
{
    PlaceWidget(&m_treeScene, layout.sceneTree);
    // The share window is placed only once its native window exists.
    if (m_wndShare.GetSafeHwnd() != nullptr)
        PlaceWidget(&m_wndShare, layout.canvas);
    PlaceSkinnedWindow(m_pControlerPanel.get(), layout.controllerPanel);
    PlaceSkinnedWindow(m_pSaveAsWnd.get(), layout.saveAsWindow);
}

void CTembrovaleDlg::ClearCanvasSelectionAndPopup()
{
    if (m_pSaveAsWnd != nullptr)
        m_pSaveAsWnd->ShowPopup(false);
    // Selecting -1 leaves no canvas layer selected. This runs on client presses and when the
    // application is deactivated.
    m_wndShare.SelectLayer(-1);
}
