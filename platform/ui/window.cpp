// The registry of window handles and the UI-thread object that receives every posted message.
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <unordered_map>

#include "platform/ui/window_internal.h"

namespace {

// Receives the queued messages of every window on the UI thread and hands each to its window.
// One queue for all windows keeps each window's messages in posting order.
class Dispatcher : public QObject {
public:
    ~Dispatcher() override;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == uidetail::PostedMessage::EventType())
            static_cast<uidetail::PostedMessage*>(event)->Deliver();
    }
};

struct Entry {
    IMessageTarget* target = nullptr;
    QPointer<QObject> object;
    QMetaObject::Connection destroyedConnection;
};

class Registry {
public:
    static Registry& Instance()
    {
        // Never destroyed: engine threads may post until the very end of the process.
        static auto* registry = new Registry;
        return *registry;
    }

    HWND Add(IMessageTarget* target, QObject* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!EnsureDispatcher())
            return nullptr;
        const std::uintptr_t key = nextKey_++;
        HWND hwnd = reinterpret_cast<HWND>(key);
        Entry& entry = entries_[key];
        entry.target = target;
        entry.object = object;
        if (object) {
            // A window deleted by Qt (with its parent) gives its handle up as well.
            entry.destroyedConnection =
                QObject::connect(object, &QObject::destroyed, dispatcher_, [hwnd]() { UnregisterWindow(hwnd); });
        }
        return hwnd;
    }

    bool Remove(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(Key(hwnd));
        if (it == entries_.end())
            return false;
        QObject::disconnect(it->second.destroyedConnection);
        entries_.erase(it);
        return true;
    }

    bool Contains(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.count(Key(hwnd)) != 0;
    }

    IMessageTarget* Target(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(Key(hwnd));
        return it == entries_.end() ? nullptr : it->second.target;
    }

    QObject* Object(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(Key(hwnd));
        return it == entries_.end() ? nullptr : it->second.object.data();
    }

    HWND HandleOf(const QObject* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [key, entry] : entries_) {
            if (entry.object == object)
                return reinterpret_cast<HWND>(key);
        }
        return nullptr;
    }

    // The dispatcher is going (the application ends): no post may reach it from now on. Qt then
    // drops the messages still queued for it, which frees their payloads.
    void DispatcherGone(Dispatcher* dispatcher)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dispatcher_ == dispatcher)
            dispatcher_ = nullptr;
    }

    // Posting under the registry lock: a handle removed on the UI thread can never receive an
    // event queued after its removal, and the dispatcher cannot go away mid-post.
    bool Queue(HWND hwnd, QEvent* event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dispatcher_ || entries_.count(Key(hwnd)) == 0)
            return false;
        QCoreApplication::postEvent(dispatcher_, event);
        return true;
    }

private:
    static std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

    // The dispatcher belongs to the application object, so queued messages left when the
    // application ends are dropped (and freed) with it.
    bool EnsureDispatcher()
    {
        if (!dispatcher_) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return false;
            dispatcher_ = new Dispatcher;
            dispatcher_->setParent(app);
        }
        return true;
    }

    std::mutex mutex_;
    std::unordered_map<std::uintptr_t, Entry> entries_;
    std::uintptr_t nextKey_ = 0x1000;
    Dispatcher* dispatcher_ = nullptr; // owned by the application object
};

Dispatcher::~Dispatcher() { Registry::Instance().DispatcherGone(this); }

} // namespace

namespace uidetail {

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

IMessageTarget* FindTarget(HWND hwnd) { return hwnd ? Registry::Instance().Target(hwnd) : nullptr; }

bool QueueEvent(HWND hwnd, QEvent* event) { return hwnd && Registry::Instance().Queue(hwnd, event); }

} // namespace uidetail

HWND RegisterWindow(IMessageTarget* target, QObject* object)
{
    if (!target || !uidetail::IsUiThread())
        return nullptr;
    return Registry::Instance().Add(target, object);
}

void UnregisterWindow(HWND hwnd)
{
    if (hwnd && Registry::Instance().Remove(hwnd))
        uidetail::KillWindowTimers(hwnd);
}

BOOL IsWindow(HWND hwnd) { return hwnd && Registry::Instance().Contains(hwnd) ? TRUE : FALSE; }

QObject* GetWindowObject(HWND hwnd) { return hwnd ? Registry::Instance().Object(hwnd) : nullptr; }

HWND GetWindowHandle(const QObject* object) { return object ? Registry::Instance().HandleOf(object) : nullptr; }

HWND WindowHandle::Register(IMessageTarget* target, QObject* object)
{
    Unregister();
    hwnd_ = RegisterWindow(target, object);
    return hwnd_;
}

void WindowHandle::Unregister()
{
    if (hwnd_) {
        UnregisterWindow(hwnd_);
        hwnd_ = nullptr;
    }
}
