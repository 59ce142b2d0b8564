// Posting, sending and the free routines of posted payloads.
#include "platform/ui/messages.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/window_internal.h"

namespace {

// A process-wide table that maps ranges of message numbers to free routines. One mutex guards it
// because Bind and Find may run on any thread.
class FreeRoutines {
public:
    static FreeRoutines& Instance()
    {
        // It is never destroyed, so a message dropped during process exit can still look up its
        // routine.
        static auto* routines = new FreeRoutines; // never destroyed, like the window registry
        return *routines;
    }

    void Bind(UINT first, UINT last, MessageFreeRoutine routine)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ranges_.push_back({first, last, routine});
    }

    MessageFreeRoutine Find(UINT msg)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Searches newest first, so the last binding that covers msg wins. After binding
        // 0x400..0x4FF and then 0x410..0x41F, 0x415 gets the second routine and 0x420 the first. A
        // later null routine is returned as null, which removes the binding for its numbers.
        for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
            if (msg >= it->first && msg <= it->last)
                return it->routine;
        }
        return nullptr;
    }

private:
    struct Range {
        UINT first;
        UINT last;
        MessageFreeRoutine routine;
    };
    std::mutex mutex_;
    std::vector<Range> ranges_; // later bindings win
};

} // namespace

namespace uidetail {

PostedMessage::PostedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, MessageFreeRoutine routine)
    : QEvent(EventType()), hwnd_(hwnd), msg_(msg), wParam_(wParam), lParam_(lParam), freeRoutine_(routine)
{
}

PostedMessage::~PostedMessage()
{
    // Frees the payload only when no handler received it and the message was not disowned.
    if (!delivered_ && freeRoutine_)
        freeRoutine_(msg_, wParam_, lParam_);
}

QEvent::Type PostedMessage::EventType()
{
    // Registered once on first use; every posted message shares this type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostedMessage::Disown() { freeRoutine_ = nullptr; }

void PostedMessage::Deliver()
{
    IMessageTarget* target = FindTarget(hwnd_);
    if (!target)
        return; // the window died while the message was queued: the destructor frees it
    // Set before the handler runs because from here the handler owns the payload.
    delivered_ = true;
    target->HandleMessage(msg_, wParam_, lParam_);
}

} // namespace uidetail

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return FALSE;
    // The routine is looked up now, so a registration made after this post does not apply to this
    // message.
    auto event =
        std::make_unique<uidetail::PostedMessage>(hwnd, msg, wParam, lParam, FreeRoutines::Instance().Find(msg));
    if (!uidetail::QueueEvent(hwnd, event.get())) {
        // Clearing the routine stops the destructor, which runs when event leaves scope, from
        // freeing what the caller still owns.
        event->Disown(); // not queued: the payload stays the caller's
        return FALSE;
    }
    event.release(); // the event queue owns it now
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!uidetail::IsUiThread())
        return 0;
    IMessageTarget* target = uidetail::FindTarget(hwnd);
    return target ? target->HandleMessage(msg, wParam, lParam) : 0;
}

LRESULT SendCommand(HWND hwnd, UINT commandId, WORD notifyCode, HWND control)
{
    return SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(commandId), notifyCode),
                       reinterpret_cast<LPARAM>(control));
}

void RegisterMessageFreeRoutine(UINT first, UINT last, MessageFreeRoutine routine)
{
    FreeRoutines::Instance().Bind(first, last, routine);
}

void FreeMessagePayload(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A message number with no routine, or a removed binding, frees nothing.
    if (MessageFreeRoutine routine = FreeRoutines::Instance().Find(msg))
        routine(msg, wParam, lParam);
}
