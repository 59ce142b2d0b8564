#pragma once
// Pieces shared by the window registry, the message queue and the timers of platform/ui.
// Not for use outside this folder.
#include <QEvent>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace uidetail {

// True on the thread of the QCoreApplication (false when there is none).
bool IsUiThread();

// The window's handler, or null when hwnd is not registered. UI thread only.
IMessageTarget* FindTarget(HWND hwnd);

// Queues event for delivery on the UI thread; false (event untouched, still the caller's)
// when hwnd is not registered or the application is gone. Any thread.
bool QueueEvent(HWND hwnd, QEvent* event);

// Stops and forgets every timer of hwnd (timer.cpp). UI thread only.
void KillWindowTimers(HWND hwnd);

// One posted message on its way to a window. Destroyed without having been handed to the
// window, it frees its payload with the routine captured when it was posted.
class PostedMessage : public QEvent {
public:
    PostedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, MessageFreeRoutine routine);
    ~PostedMessage() override;
    PostedMessage(const PostedMessage&) = delete;
    PostedMessage& operator=(const PostedMessage&) = delete;

    static QEvent::Type EventType();
    void Deliver();
    // Forgets the free routine: the payload is not this message's to free.
    void Disown();

private:
    HWND hwnd_;
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;
    MessageFreeRoutine freeRoutine_;
    bool delivered_ = false;
};

} // namespace uidetail
