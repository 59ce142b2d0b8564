/*
 * Binds one control tree to a QWidget. The manager owns the root and lays it out lazily before
 * painting, input, tooltips and timers. It turns Qt mouse, wheel and key events into TEventUI
 * events for the hovered, pressed or focused control. It also keeps the notifier list for
 * SendNotify, fonts and per-class default attributes, control timers mapped to window timer ids,
 * and resource path resolution. Controls removed at run time are detached at once and deleted on a
 * zero-delay timer, guarded by a shared flag so the callback does nothing once the manager is
 * gone.
 */
#include "platform/duilib/ui_manager.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cwctype>

#include "platform/duilib/ui_button.h"
#include "platform/duilib/ui_container.h"
#include "platform/duilib/ui_render.h"
#include "platform/duilib/ui_scrollbar.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/ui/timer.h"

namespace DuiLib {
namespace {

// Process-wide values shared by every manager.
void* g_instance = nullptr;
CDuiString g_resourcePath;

CDuiString WithSlash(CDuiString path)
{
    // An empty path stays empty, so clearing the resource path brings back the fallback in
    // GetResourcePath.
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    return path;
}

POINT ToPoint(const QPoint& p)
{
    POINT pt;
    pt.x = p.x();
    pt.y = p.y();
    return pt;
}

// Milliseconds truncated to 32 bits wrap about every 49.7 days, so only differences between nearby
// stamps are meaningful.
DWORD Timestamp() { return static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch()); }

// True when a relative name climbs above its folder.
bool EscapesFolder(const CDuiString& name)
{
    // Splits on either slash and tracks depth: a named part adds one, ".." subtracts one, and
    // empty or "." parts count nothing. For example, "a/../../b" goes 1, 0, -1 and escapes, while
    // "a/../b" never drops below zero.
    int depth = 0;
    size_t start = 0;
    // The "<=" lets the part after the last separator be visited; start then passes the end and
    // the loop stops.
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == CDuiString::npos)
            end = name.size();
        const CDuiString part = name.substr(start, end - start);
        if (part == L"..") {
            if (--depth < 0)
                return true;
        } else if (!part.empty() && part != L".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

CPaintManagerUI::CPaintManagerUI() : m_alive(std::make_shared<bool>(true))
{
    m_defaultFont = QFont(ResolveFontFamily(L"微软雅黑"));
    // This font is what GetFont returns for any id never added.
    m_defaultFont.setPixelSize(12);
}

CPaintManagerUI::~CPaintManagerUI()
{
    *m_alive = false;
    // With the flag false, a pending cleanup callback does nothing.
    Reset();
}

void CPaintManagerUI::SetInstance(void* instance) { g_instance = instance; }

void* CPaintManagerUI::GetInstance() { return g_instance; }

CDuiString CPaintManagerUI::GetInstancePath() { return WithSlash(os::Utf8ToWide(os::GetExecutableDirectory())); }

void CPaintManagerUI::SetResourcePath(const CDuiString& path)
{
    CDuiString normalized = path;
    // Backslashes become slashes so later joins and checks see one separator.
    std::replace(normalized.begin(), normalized.end(), L'\\', L'/');
    g_resourcePath = WithSlash(normalized);
}

CDuiString CPaintManagerUI::GetResourcePath()
{
    if (!g_resourcePath.empty())
        return g_resourcePath;
    // Falls back to "skin/" under the executable's directory.
    return GetInstancePath() + L"skin/";
}

std::string CPaintManagerUI::ResolveResource(const CDuiString& name)
{
    if (name.empty())
        return std::string();
    CDuiString path = name;
    std::replace(path.begin(), path.end(), L'\\', L'/');
    // After slash conversion, a leading slash marks an absolute path, used as given without the
    // escape check.
    if (path.front() == L'/')
        return os::WideToUtf8(path);
    // A relative name that climbs above the resource folder yields an empty path.
    if (EscapesFolder(path))
        return std::string();
    return os::WideToUtf8(GetResourcePath() + path);
}

void CPaintManagerUI::Init(QWidget* paintWidget) { m_pWidget = paintWidget; }

HWND CPaintManagerUI::GetPaintWindow() const { return m_pWidget != nullptr ? GetWindowHandle(m_pWidget) : nullptr; }

bool CPaintManagerUI::AttachDialog(CControlUI* root)
{
    if (root == nullptr)
        return false;
    // The old root is detached before it is deleted, and its click, hover, focus and timer entries
    // are cleared first. Attaching the same root again only re-initializes it.
    if (m_pRoot != nullptr && m_pRoot != root) {
        CControlUI* old = m_pRoot;
        m_pRoot = nullptr;
        ReapObjects(old);
        delete old;
    }
    m_pRoot = root;
    InitControls(root, nullptr);
    // Marks the layout stale so the next paint or input lays the new tree out.
    NeedUpdate();
    return true;
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent)
{
    if (control == nullptr)
        return;
    // Without a given parent, the control keeps its own parent.
    control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
}

void CPaintManagerUI::ReapObjects(CControlUI* control)
{
    // Only pointers equal to this very control are cleared, and all its timers stop, so later
    // events or ticks cannot reach it.
    if (control == m_pEventClick)
        m_pEventClick = nullptr;
    if (control == m_pEventHover)
        m_pEventHover = nullptr;
    if (control == m_pFocus)
        m_pFocus = nullptr;
    KillTimer(control);
}

namespace {

// Every control of a subtree, parents before their items and scroll bars.
void VisitTree(CControlUI* control, std::vector<CControlUI*>& out)
{
    // Each container's scroll bars come after the subtrees of all its items.
    out.push_back(control);
    auto* container = dynamic_cast<CContainerUI*>(control);
    if (container == nullptr)
        return;
    for (CControlUI* item : container->GetItems())
        VisitTree(item, out);
    for (CControlUI* bar : {container->GetVerticalScrollBar(), container->GetHorizontalScrollBar()})
        if (bar != nullptr)
            out.push_back(bar);
}

} // namespace

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control)
{
    if (control == nullptr)
        return;
    // The whole subtree is unhooked and its native widgets hidden with an empty rectangle now,
    // while deletion waits for the timer.
    std::vector<CControlUI*> subtree;
    VisitTree(control, subtree);
    for (CControlUI* c : subtree) {
        ReapObjects(c);
        c->SyncNativeWidget(QRect());
    }
    control->SetManager(this, nullptr, false);
    m_delayedCleanup.push_back(control);
    // One timer serves a batch: calls before it fires add to the same list.
    if (m_bCleanupPosted)
        return;
    m_bCleanupPosted = true;
    std::weak_ptr<bool> alive = m_alive;
    // A zero delay runs on a later pass of the event loop; the weak pointer and flag skip the
    // flush if the manager is gone.
    QTimer::singleShot(0, [this, alive] {
        if (auto flag = alive.lock(); flag && *flag)
            FlushDelayedCleanup();
    });
}

void CPaintManagerUI::FlushDelayedCleanup()
{
    // Swapping first means deletions that queue more cleanup start a new batch, which posts its
    // own timer.
    m_bCleanupPosted = false;
    std::vector<CControlUI*> doomed;
    doomed.swap(m_delayedCleanup);
    for (CControlUI* control : doomed)
        delete control;
}

void CPaintManagerUI::Reset()
{
    // The root is detached and the event pointers and timers cleared before deletion, so
    // destructors cannot reach stale state. Pending cleanup is then flushed at once.
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    m_pEventClick = m_pEventHover = m_pFocus = nullptr;
    for (const ControlTimer& timer : m_timers)
        StopTimer(timer);
    m_timers.clear();
    delete root;
    FlushDelayedCleanup();
    m_fonts.clear();
    m_defaultAttributes.clear();
    m_pBuilderCallback = nullptr;
}

void CPaintManagerUI::ForEachControl(const std::function<bool(CControlUI*)>& visit) const
{
    // The tree is collected before visiting, and a false result from visit stops the walk.
    if (m_pRoot == nullptr)
        return;
    std::vector<CControlUI*> all;
    VisitTree(m_pRoot, all);
    for (CControlUI* c : all)
        if (!visit(c))
            return;
}

CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) const { return FindSubControlByName(m_pRoot, name); }

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const CDuiString& name) const
{
    // An empty name never matches; the first control in VisitTree order whose name matches without
    // case wins.
    if (parent == nullptr || name.empty())
        return nullptr;
    std::vector<CControlUI*> all;
    VisitTree(parent, all);
    for (CControlUI* c : all)
        if (EqualsNoCase(c->GetName(), name))
            return c;
    return nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const
{
    // The root must be visible and contain the point. The deepest container hit comes first, else
    // the root itself only when mouse-enabled.
    if (m_pRoot == nullptr || !m_pRoot->IsVisible() || !PtInRect(m_pRoot->GetPos(), pt))
        return nullptr;
    if (auto* container = dynamic_cast<CContainerUI*>(m_pRoot))
        if (CControlUI* hit = container->FindControlAt(pt))
            return hit;
    return m_pRoot->IsMouseEnabled() ? m_pRoot : nullptr;
}

std::vector<CControlUI*> CPaintManagerUI::GetOptionGroup(const CDuiString& group) const
{
    std::vector<CControlUI*> options;
    // An empty group name yields nothing, so ungrouped options are never tied together; group
    // names are compared with case.
    if (group.empty())
        return options;
    ForEachControl([&](CControlUI* c) {
        auto* option = dynamic_cast<COptionUI*>(c);
        if (option != nullptr && option->GetGroup() == group)
            options.push_back(c);
        return true;
    });
    return options;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier)
{
    // Null and already-registered notifiers are refused.
    if (notifier == nullptr || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
        return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier)
{
    const auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end())
        return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam, LPARAM lParam)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.sVirtualWnd = control != nullptr ? control->GetVirtualWnd() : CDuiString();
    msg.dwTimestamp = Timestamp();
    // The pointer position is read at send time, relative to the paint widget, and left unset
    // without one.
    if (m_pWidget != nullptr)
        msg.ptMouse = ToPoint(m_pWidget->mapFromGlobal(QCursor::pos()));
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A notifier may remove itself (or another) while being notified.
    const std::vector<INotifyUI*> notifiers = m_notifiers;
    // Notifiers removed during the loop are skipped; ones added during it are not notified this
    // round.
    for (INotifyUI* notifier : notifiers)
        if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
            notifier->Notify(msg);
}

void CPaintManagerUI::SetInitSize(int cx, int cy)
{
    m_szInitWindowSize.cx = cx;
    m_szInitWindowSize.cy = cy;
}

void CPaintManagerUI::SetWindowAttribute(const CDuiString& name, const CDuiString& value)
{
    // Unknown window attributes are ignored.
    if (EqualsNoCase(name, L"size")) {
        const SIZE size = ParseSize(value);
        SetInitSize(size.cx, size.cy);
    } else if (EqualsNoCase(name, L"caption")) {
        SetCaptionRect(ParseRect(value));
    } else if (EqualsNoCase(name, L"bkcolor")) {
        SetBkColor(ParseColor(value));
    }
}

void CPaintManagerUI::AddFont(int id, const CDuiString& family, int size, bool bold, bool underline, bool italic,
                              bool isDefault)
{
    QFont font(ResolveFontFamily(family));
    // A size of zero or less becomes 12 px, and reusing an id replaces the earlier font.
    font.setPixelSize(size > 0 ? size : 12);
    font.setBold(bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    m_fonts[id] = font;
    if (isDefault)
        m_defaultFont = font;
}

QFont CPaintManagerUI::GetFont(int id) const
{
    const auto it = m_fonts.find(id);
    return it != m_fonts.end() ? it->second : m_defaultFont;
}

void CPaintManagerUI::AddDefaultAttributeList(const CDuiString& className, const CDuiString& list)
{
    // Class names are stored lowercased, so lookups ignore case.
    m_defaultAttributes[ToLowerName(className)] = list;
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(const CDuiString& className) const
{
    const auto it = m_defaultAttributes.find(ToLowerName(className));
    return it != m_defaultAttributes.end() ? it->second : CDuiString();
}

void CPaintManagerUI::NeedUpdate()
{
    // The flag makes the next UpdateLayout run even if the widget size has not changed.
    m_bUpdateNeeded = true;
    Invalidate();
}

void CPaintManagerUI::Invalidate()
{
    if (m_pWidget != nullptr)
        m_pWidget->update();
}

void CPaintManagerUI::UpdateLayout()
{
    if (m_pRoot == nullptr || m_pWidget == nullptr)
        return;
    const RECT client = MakeRect(0, 0, m_pWidget->width(), m_pWidget->height());
    // Layout is redone only on request or after the widget size changes.
    if (!m_bUpdateNeeded && client == m_rcLaidOut)
        return;
    m_bUpdateNeeded = false;
    m_rcLaidOut = client;
    // Force the root to lay its items out again even when its own rectangle is unchanged.
    m_pRoot->SetPos(MakeRect(0, 0, 0, 0), false);
    m_pRoot->SetPos(client, false);
    SyncNativeWidgets();
}

namespace {

// clip: where the control may show, as its containers allow (empty: nowhere).
void SyncSubtree(CControlUI* control, const QRect& clip)
{
    const QRect pos = ToQRect(control->GetPos());
    // A hidden control gets an empty area, and that empty clip passes to all its descendants,
    // hiding their native widgets too.
    const QRect area = control->IsVisible() ? clip.intersected(pos) : QRect();
    control->SyncNativeWidget(area);
    // Each item is also clipped to its container's ItemClipRect, so native widgets scrolled out of
    // view are hidden.
    if (auto* container = dynamic_cast<CContainerUI*>(control))
        for (CControlUI* item : container->GetItems())
            SyncSubtree(item, area.intersected(ToQRect(container->ItemClipRect(item))));
}

} // namespace

void CPaintManagerUI::SyncNativeWidgets()
{
    if (m_pRoot != nullptr && m_pWidget != nullptr)
        SyncSubtree(m_pRoot, m_pWidget->rect());
}

void CPaintManagerUI::Paint(QPainter& painter, const QRect& area)
{
    UpdateLayout();
    // The window background is filled only when nonzero.
    if (ArgbValue(m_dwBackColor) != 0)
        painter.fillRect(area, ToQColor(m_dwBackColor));
    if (m_pRoot != nullptr && m_pRoot->IsVisible())
        m_pRoot->DoPaint(painter, FromQRect(area), nullptr);
}

void CPaintManagerUI::SetFocus(CControlUI* control)
{
    // Refocusing the same control sends nothing, and passing null only removes focus.
    if (control == m_pFocus)
        return;
    TEventUI event;
    event.dwTimestamp = Timestamp();
    if (CControlUI* old = m_pFocus) {
        // Focus is cleared before the kill-focus event and the new control is set before
        // set-focus, so handlers that read the focus see the current state.
        m_pFocus = nullptr;
        event.Type = UIEVENT_KILLFOCUS;
        event.pSender = old;
        old->Event(event);
    }
    m_pFocus = control;
    if (control != nullptr) {
        event.Type = UIEVENT_SETFOCUS;
        event.pSender = control;
        control->Event(event);
    }
}

namespace {

TEventUI MakeEvent(int type, CControlUI* sender, POINT pt)
{
    TEventUI event;
    event.Type = type;
    event.pSender = sender;
    event.ptMouse = pt;
    event.dwTimestamp = Timestamp();
    return event;
}

} // namespace

bool CPaintManagerUI::HandleMousePress(QMouseEvent* qevent)
{
    UpdateLayout();
    const POINT pt = ToPoint(qevent->pos());
    CControlUI* control = FindControl(pt);
    if (control == nullptr)
        return false;
    // A right press goes to the control without focusing it or marking it pressed.
    if (qevent->button() == Qt::RightButton) {
        TEventUI event = MakeEvent(UIEVENT_RBUTTONDOWN, control, pt);
        control->Event(event);
        return true;
    }
    if (qevent->button() != Qt::LeftButton)
        return false;
    // Only tab-stop controls take focus on a press. The pressed control is remembered so the
    // release and moves reach it even off its area.
    if (control->GetControlFlags() & UIFLAG_TABSTOP)
        SetFocus(control);
    m_pEventClick = control;
    TEventUI event =
        MakeEvent(qevent->type() == QEvent::MouseButtonDblClick ? UIEVENT_DBLCLICK : UIEVENT_BUTTONDOWN, control, pt);
    control->Event(event);
    return true;
}

bool CPaintManagerUI::HandleMouseRelease(QMouseEvent* qevent)
{
    // The release goes to the pressed control wherever the pointer is, and the pressed pointer is
    // cleared before the event.
    if (qevent->button() != Qt::LeftButton || m_pEventClick == nullptr)
        return false;
    CControlUI* control = m_pEventClick;
    m_pEventClick = nullptr;
    TEventUI event = MakeEvent(UIEVENT_BUTTONUP, control, ToPoint(qevent->pos()));
    control->Event(event);
    return true;
}

bool CPaintManagerUI::HandleMouseMove(QMouseEvent* qevent)
{
    UpdateLayout();
    const POINT pt = ToPoint(qevent->pos());
    CControlUI* control = FindControl(pt);
    // On a change of hover, leave goes to the old control before enter goes to the new one.
    if (control != m_pEventHover) {
        if (CControlUI* old = m_pEventHover) {
            m_pEventHover = nullptr;
            TEventUI leave = MakeEvent(UIEVENT_MOUSELEAVE, old, pt);
            old->Event(leave);
        }
        m_pEventHover = control;
        if (control != nullptr) {
            TEventUI enter = MakeEvent(UIEVENT_MOUSEENTER, control, pt);
            control->Event(enter);
        }
    }
    // While a button is held, moves go to the pressed control, otherwise to the hovered one.
    CControlUI* target = m_pEventClick != nullptr ? m_pEventClick : m_pEventHover;
    if (target == nullptr)
        return false;
    TEventUI move = MakeEvent(UIEVENT_MOUSEMOVE, target, pt);
    target->Event(move);
    return true;
}

void CPaintManagerUI::HandleMouseLeave()
{
    if (CControlUI* old = m_pEventHover) {
        m_pEventHover = nullptr;
        // The point is zero because the pointer has left the widget.
        TEventUI leave = MakeEvent(UIEVENT_MOUSELEAVE, old, POINT{});
        old->Event(leave);
    }
}

bool CPaintManagerUI::HandleWheel(QWheelEvent* qevent)
{
    UpdateLayout();
    const POINT pt = ToPoint(qevent->position().toPoint());
    CControlUI* control = FindControl(pt);
    if (control == nullptr)
        return false;
    TEventUI event = MakeEvent(UIEVENT_SCROLLWHEEL, control, pt);
    // Zero means up; a downward or purely horizontal turn gives 1.
    event.wParam = qevent->angleDelta().y() > 0 ? 0 : 1;
    control->Event(event);
    return true;
}

bool CPaintManagerUI::HandleKeyDown(QKeyEvent* qevent)
{
    // Only these navigation keys are handled; others return false so the widget can use them.
    static const std::map<int, WPARAM> keys = {
        {Qt::Key_Up, VK_UP},        {Qt::Key_Down, VK_DOWN},     {Qt::Key_Left, VK_LEFT}, {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Home, VK_HOME}, {Qt::Key_End, VK_END},
    };
    const auto key = keys.find(qevent->key());
    if (key == keys.end())
        return false;
    UpdateLayout();
    // Starts from the focused control, else the hovered one, and sends the key to the nearest
    // container up the parents that can scroll.
    CControlUI* start = m_pFocus != nullptr ? m_pFocus : m_pEventHover;
    for (CControlUI* c = start; c != nullptr; c = c->GetParent()) {
        auto* container = dynamic_cast<CContainerUI*>(c);
        const SIZE range = container != nullptr ? container->GetScrollRange() : SIZE{};
        if (range.cx > 0 || range.cy > 0) {
            TEventUI event = MakeEvent(UIEVENT_KEYDOWN, container, POINT{});
            event.wParam = key->second;
            container->Event(event);
            return true;
        }
    }
    return false;
}

CDuiString CPaintManagerUI::ToolTipAt(POINT pt, RECT* controlRect)
{
    UpdateLayout();
    // The nearest control up the parents with a tooltip answers; controlRect must be non-null when
    // one is found.
    for (CControlUI* c = FindControl(pt); c != nullptr; c = c->GetParent()) {
        if (!c->GetToolTip().empty()) {
            *controlRect = c->GetPos();
            return c->GetToolTip();
        }
    }
    return CDuiString();
}

bool CPaintManagerUI::IsCaptionPoint(POINT pt) const
{
    if (m_pWidget == nullptr)
        return false;
    const RECT c = m_rcCaption;
    // The caption's right value is a distance from the widget's right edge. For example, caption
    // {0,0,100,30} on an 800 px widget covers x 0..700 and y 0..30.
    const RECT area = MakeRect(c.left, c.top, m_pWidget->width() - c.right, c.bottom);
    if (!PtInRect(area, pt))
        return false;
    CControlUI* control = FindControl(pt);
    // Inside the caption, a point counts only over no control or one without flags, such as a
    // plain label.
    return control == nullptr || control->GetControlFlags() == 0;
}

std::vector<CPaintManagerUI::ControlTimer>::iterator CPaintManagerUI::FindTimer(const CControlUI* control, UINT timerId)
{
    return std::find_if(m_timers.begin(), m_timers.end(),
                        [&](const ControlTimer& t) { return t.control == control && t.id == timerId; });
}

void CPaintManagerUI::StopTimer(const ControlTimer& timer)
{
    // Without a paint window there is nothing to stop.
    if (const HWND hwnd = GetPaintWindow())
        ::KillTimer(hwnd, timer.windowTimerId);
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapseMs)
{
    const HWND hwnd = GetPaintWindow();
    if (control == nullptr || hwnd == nullptr)
        return false;
    auto it = FindTimer(control, timerId);
    // An existing timer keeps its window id and is restarted with the new interval; a new one
    // takes the next id from the counter.
    const UINT_PTR windowTimerId = it != m_timers.end() ? it->windowTimerId : m_nextTimerId++;
    if (::SetTimer(hwnd, windowTimerId, elapseMs) == 0) {
        // On failure, an existing entry is dropped too.
        if (it != m_timers.end())
            m_timers.erase(it);
        return false;
    }
    // A new entry is recorded only after the window timer started.
    if (it == m_timers.end())
        m_timers.push_back(ControlTimer{control, timerId, windowTimerId});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId)
{
    const auto it = FindTimer(control, timerId);
    if (it == m_timers.end())
        return false;
    StopTimer(*it);
    m_timers.erase(it);
    return true;
}

void CPaintManagerUI::KillTimer(CControlUI* control)
{
    const auto mine = [control](const ControlTimer& t) { return t.control == control; };
    for (const ControlTimer& timer : m_timers)
        if (mine(timer))
            StopTimer(timer);
    // Every matching timer is stopped first, then all its entries are erased in one pass.
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), mine), m_timers.end());
}

bool CPaintManagerUI::HandleTimer(UINT_PTR windowTimerId)
{
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [&](const ControlTimer& t) { return t.windowTimerId == windowTimerId; });
    // An unknown window id returns false so the caller can handle it.
    if (it == m_timers.end())
        return false;
    // Layout is brought up to date so the control sees current positions.
    UpdateLayout();
    CControlUI* control = it->control;
    TEventUI event = MakeEvent(UIEVENT_TIMER, control, POINT{});
    event.wParam = it->id;
    control->Event(event);
    return true;
}

} // namespace DuiLib
