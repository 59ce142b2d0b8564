#pragma once
// Window handles.
//
// Every window object of the application (a QWidget subclass, or a plain C++ window class of
// the skinned-UI library) takes part in the one message model by
//   1. implementing IMessageTarget::HandleMessage, and
//   2. owning a WindowHandle member that issues its HWND.
//
//     class CShareWnd : public QWidget, public IMessageTarget {
//     public:
//         CShareWnd() { handle_.Register(this, this); }   // target, Qt object (optional)
//         HWND GetSafeHwnd() const { return handle_.Get(); }
//         LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
//     private:
//         WindowHandle handle_;   // unregisters in its destructor
//     };
//
// An HWND is an opaque number issued by the registry; it is never a pointer to the object and
// is never reused, so a destroyed window's handle stays invalid for the rest of the process.
// Null is "no window". IsWindow asks the registry; it may be called from any thread.
//
// Registration, unregistration and every delivery happen on the UI thread (the thread of the
// QCoreApplication). Messages reach HandleMessage on the UI thread only: posted ones in posting
// order, sent ones at once (platform/ui/messages.h), timers as WM_TIMER (platform/ui/timer.h).
//
// Lifetime: unregister before the parts of the object that HandleMessage uses are gone. A
// WindowHandle member does that in its destructor; a class whose handler reads other members
// during their own destruction calls WindowHandle::Unregister first in its destructor. When a
// Qt object is bound, its destruction also unregisters the handle (a safety net for windows
// that Qt deletes with their parent).
#include "platform/os/types.h"

class QObject;

struct HWND__;
using HWND = HWND__*;

// The receiving side of a window: called on the UI thread for every message delivered to the
// window's handle. The return value is SendMessage's result; for posted messages it is unused.
// Ownership of a posted message's payload passes to the handler when it is called.
class IMessageTarget {
public:
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IMessageTarget() = default;
};

// Issues a new handle for target. object, when given, is the Qt object that stands for the
// window (its QWidget); GetWindowObject returns it and its destruction unregisters the handle.
// UI thread only. Returns null when target is null or no QCoreApplication exists.
HWND RegisterWindow(IMessageTarget* target, QObject* object = nullptr);

// Invalidates the handle for good: no further delivery, its timers stop, and messages still
// queued for it are freed through their free routines when the queue reaches them. Unknown or
// null handles are ignored. UI thread only.
void UnregisterWindow(HWND hwnd);

// TRUE while hwnd is registered. Any thread.
BOOL IsWindow(HWND hwnd);

// The Qt object bound to hwnd, or null (unknown handle, none bound, or already destroyed).
// UI thread only.
QObject* GetWindowObject(HWND hwnd);

// The handle bound to a Qt object, or null. UI thread only.
HWND GetWindowHandle(const QObject* object);

// Owns one registration: registers on Register, unregisters on Unregister or destruction.
class WindowHandle {
public:
    WindowHandle() = default;
    WindowHandle(IMessageTarget* target, QObject* object = nullptr) { Register(target, object); }
    ~WindowHandle() { Unregister(); }
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;

    // Drops any earlier registration and issues a new handle; returns it (null on failure).
    HWND Register(IMessageTarget* target, QObject* object = nullptr);
    void Unregister();
    HWND Get() const { return hwnd_; }
    explicit operator bool() const { return hwnd_ != nullptr; }

private:
    HWND hwnd_ = nullptr;
};
