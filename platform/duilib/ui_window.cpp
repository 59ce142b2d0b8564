/*
 * Binds CWindowWnd, a window of the message model, to a Qt widget, CDuiHostWidget. The widget
 * paints the control tree through a back buffer and turns Qt events into paint-manager calls or
 * window messages. Destruction is deferred: Qt events other than tooltips and queued calls, and
 * every message through Target, hold a DispatchGuard, and Close schedules a zero-delay timer bound
 * to the widget that destroys the window only when no guard is on the stack; otherwise the
 * outermost guard reschedules it. ShowModal runs a nested QEventLoop that Close, DestroyWindow or
 * the widget's own deletion exit. WindowImplBase builds its controls from the skin during
 * WM_CREATE and frees them in ReleaseWindowContent while the widget still exists.
 */
#include "platform/duilib/ui_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace DuiLib {

// The Qt widget of a skinned window: paints the control tree through a back buffer and hands
// input, activation and closing to its window object.
class CDuiHostWidget : public QWidget {
public:
    // Opaque painting is allowed because paintEvent fills every exposed rect itself; mouse
    // tracking delivers moves with no button held, so hover reaches the manager.
    CDuiHostWidget(CWindowWnd* owner, CPaintManagerUI* manager, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), owner_(owner), manager_(manager)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }

    // Runs when Qt deletes the widget, for instance with its parent; when the window deletes the
    // widget itself, Detach has already cleared owner_, so the window is not told twice.
    ~CDuiHostWidget() override
    {
        if (owner_ != nullptr)
            owner_->OnWidgetDestroyed();
    }

    void Detach()
    {
        owner_ = nullptr;
        manager_ = nullptr;
    }
    void SetManager(CPaintManagerUI* manager) { manager_ = manager; }

protected:
    bool event(QEvent* e) override
    {
        // Tooltips are answered before the guard is taken and need no owner.
        if (e->type() == QEvent::ToolTip && manager_ != nullptr) {
            ShowToolTip(static_cast<QHelpEvent*>(e));
            return true;
        }
        // Queued calls (the window's own deferred destruction among them) are not handlers.
        if (owner_ == nullptr || e->type() == QEvent::MetaCall)
            return QWidget::event(e);
        // Counts this event as a handler on the stack, so a Close made inside it destroys the
        // window only after QWidget::event has returned.
        CWindowWnd::DispatchGuard guard(owner_);
        return QWidget::event(e);
    }

    // The hovered control's "tooltip", shown while the pointer stays on that control.
    void ShowToolTip(QHelpEvent* e)
    {
        POINT pt;
        pt.x = e->pos().x();
        pt.y = e->pos().y();
        RECT area;
        // area receives the control's rectangle; passing it to showText makes Qt hide the tip once
        // the pointer leaves that rectangle.
        const CDuiString tip = manager_->ToolTipAt(pt, &area);
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(e->globalPos(), QString::fromStdWString(tip), this, ToQRect(area));
    }

    void paintEvent(QPaintEvent* e) override
    {
        // The buffer is reallocated only when the size changes; pixels outside the exposed rect
        // keep what earlier paints left there.
        if (buffer_.size() != size())
            buffer_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&buffer_);
            painter.setClipRect(e->rect());
            // Every exposed pixel is filled before the controls paint, as the opaque-paint
            // attribute requires.
            painter.fillRect(e->rect(), QColor(0x17, 0x17, 0x17));
            if (manager_ != nullptr)
                manager_->Paint(painter, e->rect());
        }
        QPainter screen(this);
        screen.drawImage(e->rect(), buffer_, e->rect());
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The layout is marked stale first, so WM_SIZE handlers see a manager that will relayout;
        // the size travels as two 16-bit words, the way WM_SIZE carries it.
        if (manager_ != nullptr)
            manager_->NeedUpdate();
        if (owner_ != nullptr)
            owner_->SendMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(width()), static_cast<WORD>(height())));
    }

    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        if (manager_ != nullptr)
            manager_->UpdateLayout();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (manager_ == nullptr)
            return;
        POINT pt;
        pt.x = e->pos().x();
        pt.y = e->pos().y();
        // A left press on a caption point of a top-level window moves the window by hand and never
        // reaches the controls; the offset keeps the grabbed point under the pointer.
        if (e->button() == Qt::LeftButton && isWindow() && manager_->IsCaptionPoint(pt)) {
            dragging_ = true;
            dragOffset_ = e->globalPos() - frameGeometry().topLeft();
            return;
        }
        manager_->HandleMousePress(e);
    }

    // Double clicks take the same path as presses, so caption drags and controls both see them as
    // presses.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release that ends a caption drag is swallowed, so the controls never see only half
        // of a click.
        if (dragging_ && e->button() == Qt::LeftButton) {
            dragging_ = false;
            return;
        }
        if (manager_ != nullptr)
            manager_->HandleMouseRelease(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (dragging_) {
            move(e->globalPos() - dragOffset_);
            return;
        }
        if (manager_ != nullptr)
            manager_->HandleMouseMove(e);
    }

    void leaveEvent(QEvent* e) override
    {
        QWidget::leaveEvent(e);
        if (manager_ != nullptr)
            manager_->HandleMouseLeave();
    }

    void wheelEvent(QWheelEvent* e) override
    {
        if (manager_ != nullptr)
            manager_->HandleWheel(e);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Escape is taken before the controls get the key.
        if (e->key() == Qt::Key_Escape && owner_ != nullptr) {
            owner_->OnEscape();
            return;
        }
        if (manager_ != nullptr && manager_->HandleKeyDown(e))
            return;
        // Keys the manager leaves go to Qt's default handling.
        QWidget::keyPressEvent(e);
    }

    void closeEvent(QCloseEvent* e) override
    {
        // OnSystemClose ignores the Qt close event, so the window's own rules decide and Qt never
        // closes the widget itself.
        if (owner_ != nullptr)
            owner_->OnSystemClose(e);
    }

    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        // Only top-level windows report activation; the window gets WM_NCACTIVATE first, then
        // WM_SETFOCUS or WM_KILLFOCUS.
        if (e->type() != QEvent::ActivationChange || owner_ == nullptr || !isWindow())
            return;
        const bool active = isActiveWindow();
        owner_->SendMessage(WM_NCACTIVATE, active ? TRUE : FALSE, 0);
        owner_->SendMessage(active ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
    }

private:
    CWindowWnd* owner_;
    CPaintManagerUI* manager_;
    QImage buffer_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

// ---- CWindowWnd ----

namespace {
// One observer is shared by every window and is read whenever a modal run starts.
CWindowWnd::ModalObserver g_modalObserver;
}

void CWindowWnd::SetModalObserver(ModalObserver observer) { g_modalObserver = std::move(observer); }

LRESULT CWindowWnd::Target::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    DispatchGuard guard(owner_);
    // Control timers go to their controls, whatever the window's own handler does.
    if (msg == WM_TIMER)
        if (CPaintManagerUI* manager = owner_->WindowPaintManager(); manager != nullptr && manager->HandleTimer(wParam))
            return 0;
    // HandleTimer returns true only for a control timer's id; any other id reaches the window's
    // handler like other messages.
    return owner_->HandleMessage(msg, wParam, lParam);
}

CWindowWnd::DispatchGuard::DispatchGuard(CWindowWnd* window) : window_(window) { ++window_->m_dispatchDepth; }

CWindowWnd::DispatchGuard::~DispatchGuard()
{
    // When a deferred destruction found the window busy, the outermost guard reschedules it
    // instead of destroying the window here, so the code that holds this guard still unwinds
    // through a live window.
    if (--window_->m_dispatchDepth == 0 && window_->m_bDestroyWhenIdle) {
        window_->m_bDestroyWhenIdle = false;
        window_->ScheduleDestroy();
    }
}

CWindowWnd::CWindowWnd() : m_target(this) { }

// Silent, because a derived OnFinalMessage cannot run from the base destructor.
CWindowWnd::~CWindowWnd() { DestroyWindowSilently(); }

QWidget* CWindowWnd::GetWidget() const { return m_widget.data(); }

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        void* menu)
{
    (void)exStyle;
    (void)menu;
    // A second Create returns the existing handle and changes nothing.
    if (m_widget != nullptr)
        return GetHWND();
    // A child needs WS_CHILD and a parent widget found from the handle; otherwise the window is
    // top-level and frameless, a dialog for WS_POPUP and a tool window otherwise.
    QWidget* parent = hwndParent != nullptr ? qobject_cast<QWidget*>(GetWindowObject(hwndParent)) : nullptr;
    m_bChild = (style & WS_CHILD) != 0 && parent != nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    if (!m_bChild)
        flags = ((style & WS_POPUP) ? Qt::Dialog : Qt::Tool) | Qt::FramelessWindowHint;

    // The widget gets the paint manager now, before WM_CREATE initialises it.
    m_widget = new CDuiHostWidget(this, WindowPaintManager(), parent, flags);
    if (name != nullptr)
        m_widget->setWindowTitle(QString::fromWCharArray(name));
    // The zero-size flag uses the raw size, while the geometry gets it clamped to at least 0.
    m_bZeroSized = cx <= 0 || cy <= 0;
    m_bShown = false;
    m_widget->setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    // Closing state is reset so a window can be created again after an earlier one was destroyed.
    m_bClosing = false;
    m_bDestroyWhenIdle = false;
    m_nModalResult = IDCANCEL;
    // A failed registration destroys the widget without WM_DESTROY or OnFinalMessage.
    if (m_handle.Register(&m_target, m_widget) == nullptr) {
        DestroyWindowSilently();
        return nullptr;
    }
    // The handle is taken before WM_CREATE, because a failing create clears it.
    const HWND hwnd = GetHWND();
    // -1, which OnCreate returns when the skin cannot be built, destroys the window with
    // WM_DESTROY and OnFinalMessage.
    if (SendMessage(WM_CREATE, 0, 0) == static_cast<LRESULT>(-1)) {
        DestroyWindow(true);
        return nullptr;
    }
    // m_widget is checked again because a WM_CREATE handler may already have destroyed the window.
    if (m_widget != nullptr && (style & WS_VISIBLE))
        ShowWindow(true, false);
    return hwnd;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus)
{
    if (m_widget == nullptr)
        return;
    // The wish to be shown is recorded even while the window is zero-sized, so it appears once it
    // gets an area.
    m_bShown = show;
    SyncVisibility(takeFocus);
}

void CWindowWnd::SyncVisibility(bool takeFocus)
{
    const bool visible = m_bShown && !m_bZeroSized;
    m_widget->setVisible(visible);
    if (!visible)
        return;
    // A child is raised above its siblings; only top-level windows really take activation.
    if (m_bChild)
        m_widget->raise();
    if (takeFocus)
        m_widget->activateWindow();
}

UINT CWindowWnd::ShowModal()
{
    // Without a window the result is IDCANCEL; a window already closing returns Close's value
    // without running a loop.
    if (m_widget == nullptr || m_bClosing)
        return m_widget == nullptr ? IDCANCEL : m_nModalResult;
    QEventLoop loop;
    m_pModalLoop = &loop;
    m_bShown = true;
    // Qt applies a modality change only while the widget is hidden, hence the hide before setting
    // it and the show after.
    m_widget->hide();
    m_widget->setWindowModality(Qt::ApplicationModal);
    m_widget->show();
    m_widget->activateWindow();
    // The observer is queued so it runs inside the loop; the m_pModalLoop test skips it when the
    // run ended before the timer fired.
    if (g_modalObserver)
        QTimer::singleShot(0, m_widget.data(), [this] {
            if (g_modalObserver && m_pModalLoop != nullptr)
                g_modalObserver(this);
        });
    loop.exec(QEventLoop::DialogExec);
    m_pModalLoop = nullptr;
    // The result is read before the destroy below, which can reach OnFinalMessage; destroying the
    // widget also drops the pending ScheduleDestroy timer that is bound to it.
    const UINT result = m_nModalResult;
    // The loop ran every handler of the window to its end: the window can go now.
    if (m_widget != nullptr && m_bClosing && m_dispatchDepth == 0)
        DestroyWindow(true);
    return result;
}

void CWindowWnd::Close(UINT ret)
{
    // Only the first Close counts; its value stays the modal result.
    if (m_widget == nullptr || m_bClosing)
        return;
    m_bClosing = true;
    m_nModalResult = ret;
    m_bShown = false;
    // The window disappears at once; exiting the loop makes ShowModal return once the current
    // handler has unwound.
    m_widget->hide();
    if (m_pModalLoop != nullptr)
        m_pModalLoop->exit();
    ScheduleDestroy();
}

void CWindowWnd::ScheduleDestroy()
{
    if (m_widget == nullptr)
        return;
    // The timer is bound to the widget: it is dropped when the widget goes first.
    QTimer::singleShot(0, m_widget.data(), [this] {
        // A handler is still on the stack: the outermost DispatchGuard reschedules when it
        // finishes.
        if (m_dispatchDepth > 0)
            m_bDestroyWhenIdle = true;
        else
            DestroyWindow(true);
    });
}

void CWindowWnd::CenterWindow()
{
    if (m_widget == nullptr)
        return;
    QWidget* parent = m_widget->parentWidget();
    QRect area;
    if (m_bChild && parent != nullptr) {
        area = parent->rect();
    } else {
        QScreen* screen = parent != nullptr && parent->window()->screen() != nullptr ? parent->window()->screen()
                                                                                     : QGuiApplication::primaryScreen();
        // Without any screen a 1024x768 area at the origin stands in for the work area.
        const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        area = parent != nullptr && parent->window()->isVisible() ? parent->window()->frameGeometry() : work;
        // An owned window is centred over its parent's frame while the parent is visible,
        // otherwise over the work area. Right and bottom are clamped before left and top, so a
        // window larger than the work area keeps its top-left corner visible: 1200 wide on a
        // 0..1023 area goes to left -176, then back to 0.
        QRect placed = m_widget->geometry();
        placed.moveCenter(area.center());
        // Keep the window on the work area.
        if (placed.right() > work.right())
            placed.moveRight(work.right());
        if (placed.bottom() > work.bottom())
            placed.moveBottom(work.bottom());
        if (placed.left() < work.left())
            placed.moveLeft(work.left());
        if (placed.top() < work.top())
            placed.moveTop(work.top());
        m_widget->move(placed.topLeft());
        return;
    }
    // A child is centred within its parent's rect, in parent coordinates, with no clamping.
    QRect placed = m_widget->geometry();
    placed.moveCenter(area.center());
    m_widget->move(placed.topLeft());
}

void CWindowWnd::MoveWindow(int x, int y, int cx, int cy, bool repaint)
{
    if (m_widget == nullptr)
        return;
    m_widget->setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    // The area test uses the raw size, so a negative width counts as no area; visibility is
    // resynced only when the flag flips.
    GivenArea(cx > 0 && cy > 0);
    if (repaint)
        m_widget->update();
}

void CWindowWnd::ResizeClient(int cx, int cy)
{
    if (m_widget == nullptr)
        return;
    // Same rule as MoveWindow, with the position unchanged.
    m_widget->resize(std::max(cx, 0), std::max(cy, 0));
    GivenArea(cx > 0 && cy > 0);
}

void CWindowWnd::GivenArea(bool hasArea)
{
    const bool wasZero = m_bZeroSized;
    m_bZeroSized = !hasArea;
    if (wasZero != m_bZeroSized)
        SyncVisibility(false);
}

POINT CWindowWnd::ClientToScreen(POINT pt) const
{
    // Without a window the point comes back unchanged.
    if (m_widget == nullptr)
        return pt;
    const QPoint global = m_widget->mapToGlobal(QPoint(pt.x, pt.y));
    POINT out;
    out.x = global.x();
    out.y = global.y();
    return out;
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without a handle nothing is sent and the result is 0.
    return GetHWND() != nullptr ? ::SendMessage(GetHWND(), msg, wParam, lParam) : 0;
}

BOOL CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(GetHWND(), msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // wParam becomes the result that Close gives to a modal run.
    if (msg == WM_CLOSE)
        Close(static_cast<UINT>(wParam));
    return 0;
}

void CWindowWnd::OnFinalMessage(HWND hwnd) { (void)hwnd; }

void CWindowWnd::DestroyWindow(bool final)
{
    if (m_widget == nullptr)
        return;
    // The handle is taken before Unregister clears it, so OnFinalMessage still gets it.
    const HWND hwnd = GetHWND();
    if (m_pModalLoop != nullptr)
        m_pModalLoop->exit();
    // Only a final destroy sends WM_DESTROY, and it does so while the handle is still registered.
    if (final)
        SendMessage(WM_DESTROY, 0, 0);
    m_handle.Unregister();
    // Content is released while the widget still exists, as ReleaseWindowContent expects.
    ReleaseWindowContent();
    CDuiHostWidget* widget = m_widget.data();
    // m_widget is cleared and the widget detached before the delete, so its destructor does not
    // call OnWidgetDestroyed and reentrant calls return early.
    m_widget = nullptr;
    if (widget != nullptr) {
        widget->Detach();
        delete widget;
    }
    if (final)
        OnFinalMessage(hwnd);
}

void CWindowWnd::DestroyWindowSilently() { DestroyWindow(false); }

void CWindowWnd::OnWidgetDestroyed()
{
    // Qt deletes the widget with its parent: the window ends with it.
    if (m_widget == nullptr)
        return;
    // The QPointer is still set while the widget's destructor runs, so the check above passes
    // once; the widget is not deleted here because Qt is already deleting it, and the end is
    // always final.
    const HWND hwnd = GetHWND();
    if (m_pModalLoop != nullptr)
        m_pModalLoop->exit();
    SendMessage(WM_DESTROY, 0, 0);
    m_handle.Unregister();
    ReleaseWindowContent();
    m_widget = nullptr;
    OnFinalMessage(hwnd);
}

void CWindowWnd::Dismiss()
{
    // During a modal run the user's close ends the run with IDCANCEL; outside one the window is
    // only hidden and can be shown again.
    if (m_pModalLoop != nullptr)
        Close(IDCANCEL);
    else if (m_widget != nullptr)
        ShowWindow(false);
}

void CWindowWnd::OnSystemClose(QCloseEvent* event)
{
    // Qt's own close is refused; Dismiss decides what happens.
    event->ignore();
    Dismiss();
}

void CWindowWnd::OnEscape()
{
    // Outside a modal run a child window ignores Escape.
    if (m_bChild && m_pModalLoop == nullptr)
        return;
    Dismiss();
}

// ---- WindowImplBase ----

WindowImplBase::~WindowImplBase()
{
    // The controls must go while this part of the object still exists.
    DestroyWindowSilently();
}

void WindowImplBase::OnFinalMessage(HWND hwnd) { CWindowWnd::OnFinalMessage(hwnd); }

void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

// Each On* handler defaults to unhandled, so a message it does not take falls to
// HandleCustomMessage and then to CWindowWnd::HandleMessage; an unhandled WM_CLOSE thus reaches
// Close.
LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = TRUE;
    LRESULT result = 0;
    switch (msg) {
    case WM_CREATE:
        result = OnCreate(msg, wParam, lParam, handled);
        break;
    case WM_CLOSE:
        result = OnClose(msg, wParam, lParam, handled);
        break;
    case WM_DESTROY:
        result = OnDestroy(msg, wParam, lParam, handled);
        break;
    case WM_NCACTIVATE:
        result = OnNcActivate(msg, wParam, lParam, handled);
        break;
    case WM_SETFOCUS:
        result = OnSetFocus(msg, wParam, lParam, handled);
        break;
    case WM_KILLFOCUS:
        result = OnKillFocus(msg, wParam, lParam, handled);
        break;
    case WM_MOUSEHOVER:
        result = OnMouseHover(msg, wParam, lParam, handled);
        break;
    case WM_SIZE:
        result = OnSize(msg, wParam, lParam, handled);
        break;
    default:
        handled = FALSE;
    }
    if (handled)
        return result;
    result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled)
        return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Returning -1 below makes Create destroy the window and return null.
    handled = TRUE;
    QWidget* widget = GetWidget();
    m_PaintManager.Init(widget);
    m_PaintManager.SetBuilderCallback(this);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), CDuiString(), this, &m_PaintManager);
    if (root == nullptr) {
        qWarning("skinned window: the skin file \"%s\" could not be built",
                 qPrintable(QString::fromStdWString(GetSkinFile())));
        return -1;
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    // The skin's own size replaces the one given to Create.
    const SIZE size = m_PaintManager.GetInitSize();
    // A zero-sized window keeps its empty size, so it stays unseen until it is given an area.
    if (size.cx > 0 && size.cy > 0 && !IsZeroSized())
        widget->resize(size.cx, size.cy);
    // The layout runs before InitWindow, so InitWindow finds controls that already have their
    // positions.
    m_PaintManager.UpdateLayout();
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const CDuiString& className)
{
    (void)className;
    return nullptr;
}

void WindowImplBase::OnClick(TNotifyUI& msg)
{
    // A click with no sender is ignored; other names fall through with no action.
    if (msg.pSender == nullptr)
        return;
    const CDuiString name = msg.pSender->GetName();
    if (EqualsNoCase(name, L"closebtn"))
        Dismiss();
    else if (EqualsNoCase(name, L"minbtn") && GetWidget() != nullptr)
        GetWidget()->showMinimized();
}

const CNotifyPump::MessageMap& WindowImplBase::GetMessageMap() const
{
    // One static table for every instance sends click notifications to OnClick.
    static const MessageMap map = {
        {DUI_MSGTYPE_CLICK, CDuiString(), MakeHandler<WindowImplBase, &WindowImplBase::OnClick>()},
    };
    return map;
}

CPaintManagerUI* WindowImplBase::WindowPaintManager() { return &m_PaintManager; }

void WindowImplBase::ReleaseWindowContent()
{
    // The notifier is removed before Reset, and Init(nullptr) unbinds the manager from the widget,
    // leaving it ready for a later Create.
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.Reset();
    m_PaintManager.Init(nullptr);
}

} // namespace DuiLib
