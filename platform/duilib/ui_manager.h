#pragma once
// The paint manager of one skinned window: it owns the window's control tree, lays it out,
// paints it into a back buffer, turns Qt input into control events, finds controls by name and
// delivers notifications. The static part holds the program's instance path and the skin
// (resource) folder shared by every window.
//
// Control timers run over the window's timers (platform/ui/timer.h) under window timer ids from
// kFirstControlTimer on, so they end with the window; the window hands their WM_TIMER to
// HandleTimer. A control's timers also end when it leaves the tree or is deleted. UI thread only.
#include <QFont>
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/ui_control.h"

class QWidget;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace DuiLib {

class IDialogBuilderCallback;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // The program's instance handle (kept, not used on this platform).
    static void SetInstance(void* instance);
    static void* GetInstance();
    // The executable's folder with a trailing '/'.
    static CDuiString GetInstancePath();
    // The folder skin files and images are read from, with a trailing '/'. By default the
    // folder "skin" beside the executable; SetResourcePath replaces it (an empty path returns
    // to the default).
    static void SetResourcePath(const CDuiString& path);
    static CDuiString GetResourcePath();
    // The full path of a skin file or image: absolute paths as given, others in the resource
    // folder. A relative name that climbs out of the resource folder ("..") gives "".
    static std::string ResolveResource(const CDuiString& name);

    // The widget the window paints into; null until the window exists.
    void Init(QWidget* paintWidget);
    QWidget* GetPaintWidget() const { return m_pWidget; }
    HWND GetPaintWindow() const;

    // The control tree: the manager owns the root and deletes it with itself or on Reset.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // Gives a control (and its subtree) this manager and its parent, initialising it.
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Forgets every reference to a control that is leaving the tree.
    void ReapObjects(CControlUI* control);
    // Deletes a removed control after the current event has been handled.
    void AddDelayedCleanup(CControlUI* control);
    // Deletes the tree and forgets everything the window set (notifiers stay).
    void Reset();

    // Look-ups; names compare without regard to letter case.
    CControlUI* FindControl(const CDuiString& name) const;
    CControlUI* FindSubControlByName(CControlUI* parent, const CDuiString& name) const;
    // The hit control at a client point: the deepest visible control under it that takes the
    // mouse ("mouse" attribute); disabled controls are hit too and ignore the input themselves.
    CControlUI* FindControl(POINT pt) const;
    // The options of a group, in document order.
    std::vector<CControlUI*> GetOptionGroup(const CDuiString& group) const;

    // Notifications.
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam = 0, LPARAM lParam = 0);

    // The callback the window gives its builder, consulted for element classes the library
    // lacks (after the builder's own callback, before the control factory).
    void SetBuilderCallback(IDialogBuilderCallback* callback) { m_pBuilderCallback = callback; }
    IDialogBuilderCallback* GetBuilderCallback() const { return m_pBuilderCallback; }

    // Window attributes from the skin.
    SIZE GetInitSize() const { return m_szInitWindowSize; }
    void SetInitSize(int cx, int cy);
    RECT GetCaptionRect() const { return m_rcCaption; }
    void SetCaptionRect(RECT rc) { m_rcCaption = rc; }
    ARGB GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(ARGB color) { m_dwBackColor = color; }
    void SetWindowAttribute(const CDuiString& name, const CDuiString& value);

    // Fonts by index (the skin's Font elements); -1 or an unknown index is the default font.
    void AddFont(int id, const CDuiString& family, int size, bool bold, bool underline, bool italic, bool isDefault);
    QFont GetFont(int id) const;
    QFont GetDefaultFont() const { return m_defaultFont; }

    // Default attributes by element class ("Default" elements).
    void AddDefaultAttributeList(const CDuiString& className, const CDuiString& list);
    CDuiString GetDefaultAttributeList(const CDuiString& className) const;

    // Layout and painting.
    void NeedUpdate();
    void Invalidate();
    // Lays the tree out now when something changed (the window does this before painting and
    // before handling input).
    void UpdateLayout();
    void Paint(QPainter& painter, const QRect& area);

    // Focus among controls (edits move the keyboard focus to their editor).
    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* control);

    // Qt input of the window, as control events. Each returns true when a control took it.
    bool HandleMousePress(QMouseEvent* event);
    bool HandleMouseRelease(QMouseEvent* event);
    bool HandleMouseMove(QMouseEvent* event);
    void HandleMouseLeave();
    bool HandleWheel(QWheelEvent* event);
    // The navigation keys (arrows, Page Up/Down, Home, End) scroll the nearest scrolling
    // container of the focused control, else of the one under the mouse.
    bool HandleKeyDown(QKeyEvent* event);
    // The tool tip of the control at the point, or "" (Qt asks for it at a hover).
    CDuiString ToolTipAt(POINT pt, RECT* controlRect);

    // True while the left button is down over a draggable part of the caption.
    bool IsCaptionPoint(POINT pt) const;

    // Control timers: UIEVENT_TIMER with timerId in wParam reaches the control every elapseMs.
    // Setting a running one restarts it with the new period. False without a window.
    static constexpr UINT_PTR kFirstControlTimer = 0x7F000000;
    bool SetTimer(CControlUI* control, UINT timerId, UINT elapseMs);
    // Stops one timer of the control (false when it had none of that id), or all of them.
    bool KillTimer(CControlUI* control, UINT timerId);
    void KillTimer(CControlUI* control);
    // Delivers a window timer that belongs to a control; false for any other window timer.
    bool HandleTimer(UINT_PTR windowTimerId);

private:
    void ForEachControl(const std::function<bool(CControlUI*)>& visit) const;
    void SyncNativeWidgets();
    void FlushDelayedCleanup();

    struct ControlTimer {
        CControlUI* control;
        UINT id;
        UINT_PTR windowTimerId;
    };
    std::vector<ControlTimer>::iterator FindTimer(const CControlUI* control, UINT timerId);
    void StopTimer(const ControlTimer& timer);

    QWidget* m_pWidget = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pFocus = nullptr;
    IDialogBuilderCallback* m_pBuilderCallback = nullptr;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<CControlUI*> m_delayedCleanup;
    std::vector<ControlTimer> m_timers;
    UINT_PTR m_nextTimerId = kFirstControlTimer;
    bool m_bCleanupPosted = false;
    bool m_bUpdateNeeded = false;
    SIZE m_szInitWindowSize;
    RECT m_rcCaption;
    ARGB m_dwBackColor = static_cast<ARGB>(0);
    std::map<int, QFont> m_fonts;
    QFont m_defaultFont;
    std::map<CDuiString, CDuiString> m_defaultAttributes; // key: lower-case class name
    RECT m_rcLaidOut;
    std::shared_ptr<bool> m_alive;
};

} // namespace DuiLib
