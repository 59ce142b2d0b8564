#pragma once
// Skinned windows. CWindowWnd is a window of the message model (platform/ui) backed by a Qt
// widget; WindowImplBase builds the window's controls from its skin file and routes their
// notifications.
//
// Life of a window: the object exists first without a window; Create makes the window (the
// skin is read and InitWindow runs inside Create); ShowWindow or ShowModal shows it; Close(n)
// hides it at once, ends a modal run with n, and destroys the window once the current event
// has been handled, so a handler may go on using the sender after calling Close. Destruction
// calls OnFinalMessage; afterwards GetHWND is null and the object may create a new window.
// A close by the user (the window manager's close, Escape, the skin's "closebtn") ends a modal
// run with IDCANCEL; a window that is not in a modal run is only hidden by it, so that a member
// window of the program can be shown again (Escape leaves child windows alone).
//
// The window's timers whose ids are the manager's control timers (CPaintManagerUI::SetTimer)
// reach their controls; every other message, other timers included, reaches HandleMessage.
//
// A window created with a width or height of 0 is zero-sized: the skin's size does not replace
// it, and it stays unseen (WS_VISIBLE and ShowWindow notwithstanding) until MoveWindow or
// ResizeClient gives it an area; it then appears if it is meant to be shown.
#include <QPointer>
#include <functional>

#include "platform/duilib/ui_builder.h"
#include "platform/duilib/ui_manager.h"
#include "platform/duilib/ui_notify_pump.h"
#include "platform/ui/window.h"

class QWidget;
class QEventLoop;
class QCloseEvent;

namespace DuiLib {

class CDuiHostWidget;

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_handle.Get(); }
    operator HWND() const { return GetHWND(); }
    // The widget of the window, null without a window.
    QWidget* GetWidget() const;

    virtual LPCTSTR GetWindowClassName() const = 0;

    // Creates the window. Styles: WS_CHILD makes a child of parent's widget; WS_POPUP a dialog
    // owned by parent; otherwise an owned tool window; WS_VISIBLE shows it. Positions are
    // screen coordinates for owned windows and parent coordinates for children. Returns the
    // new handle, the existing one when the window exists already, or null when the window
    // could not be made (its skin cannot be built).
    HWND Create(HWND hwndParent, LPCTSTR name, DWORD style, DWORD exStyle, int x = 0, int y = 0, int cx = 0, int cy = 0,
                void* menu = nullptr);

    // Shows or hides the window (a zero-sized one appears once it has an area).
    void ShowWindow(bool show = true, bool takeFocus = true);
    // True while the window is meant to be shown, whether or not it has an area yet.
    bool IsShown() const { return m_bShown; }
    // Shows the window modally and runs a nested event loop until Close; returns the value
    // given to Close (IDCANCEL without a window).
    UINT ShowModal();
    bool IsModalRunning() const { return m_pModalLoop != nullptr; }
    // What a close by the user does: Close(IDCANCEL) during a modal run, else hides the window.
    void Dismiss();
    // Ends the window with ret (see above); later calls do nothing.
    void Close(UINT ret = IDOK);
    void CenterWindow();
    void MoveWindow(int x, int y, int cx, int cy, bool repaint = true);
    void ResizeClient(int cx, int cy);
    POINT ClientToScreen(POINT pt) const;

    // Called with every window whose modal run has just started (from inside that run), so a
    // test can drive nested dialogs; null removes it.
    using ModalObserver = std::function<void(CWindowWnd* window)>;
    static void SetModalObserver(ModalObserver observer);

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Every message of the window; the default handles WM_CLOSE (Close with wParam).
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // The window has been destroyed; hwnd is its former handle.
    virtual void OnFinalMessage(HWND hwnd);
    // Frees what the window built (controls); runs while the widget still exists.
    virtual void ReleaseWindowContent() { }
    // The manager that paints the window and takes its input; none by default.
    virtual CPaintManagerUI* WindowPaintManager() { return nullptr; }
    // Destroys the window without OnFinalMessage (for destructors).
    void DestroyWindowSilently();
    // True for a window created without an area (see above) until it is given one.
    bool IsZeroSized() const { return m_bZeroSized; }

private:
    friend class CDuiHostWidget;

    class Target : public IMessageTarget {
    public:
        explicit Target(CWindowWnd* owner) : owner_(owner) { }
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    private:
        CWindowWnd* owner_;
    };

    // Counts the window's handlers on the stack; destruction waits until none is.
    class DispatchGuard {
    public:
        explicit DispatchGuard(CWindowWnd* window);
        ~DispatchGuard();

    private:
        CWindowWnd* window_;
    };

    void ScheduleDestroy();
    void DestroyWindow(bool final);
    void OnWidgetDestroyed();
    void OnSystemClose(QCloseEvent* event);
    void OnEscape();
    // Shows the widget when the window is meant to be shown and has an area.
    void SyncVisibility(bool takeFocus);
    // Records whether MoveWindow or ResizeClient left the window an area.
    void GivenArea(bool hasArea);

    Target m_target;
    WindowHandle m_handle;
    QPointer<CDuiHostWidget> m_widget;
    QEventLoop* m_pModalLoop = nullptr;
    UINT m_nModalResult = IDCANCEL;
    bool m_bClosing = false;
    bool m_bDestroyWhenIdle = false;
    int m_dispatchDepth = 0;
    bool m_bChild = false;
    bool m_bShown = false;
    bool m_bZeroSized = false;
};

class WindowImplBase : public CWindowWnd, public CNotifyPump, public INotifyUI, public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override;

    // Called once the skin's controls exist: look them up and fill them.
    virtual void InitWindow() { }
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;

    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnSetFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnMouseHover(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // Element classes the library lacks; null by default.
    CControlUI* CreateControl(const CDuiString& className) override;

protected:
    // The skin file (in the resource folder) the window's controls are built from.
    virtual CDuiString GetSkinFile() = 0;
    // The library's default handling of clicks: "closebtn" dismisses the window (see Dismiss),
    // "minbtn" minimises.
    virtual void OnClick(TNotifyUI& msg);
    const MessageMap& GetMessageMap() const override;
    void ReleaseWindowContent() override;
    CPaintManagerUI* WindowPaintManager() override;

    CPaintManagerUI m_PaintManager;
};

} // namespace DuiLib
