#pragma once
// Notification dispatch by message map, and routing of a virtual window's notifications to
// another pump. A pump's message map lists (type, control name or empty for any, handler);
// the first entry whose type and name match (without regard to letter case) handles it.
#include <map>
#include <vector>

#include "platform/duilib/ui_defs.h"

namespace DuiLib {

class CNotifyPump {
public:
    using Handler = void (*)(CNotifyPump& pump, TNotifyUI& msg);
    struct MessageMapEntry {
        CDuiString type;
        CDuiString controlName; // empty: any control
        Handler handler = nullptr;
    };
    using MessageMap = std::vector<MessageMapEntry>;

    CNotifyPump() = default;
    virtual ~CNotifyPump() = default;
    CNotifyPump(const CNotifyPump&) = delete;
    CNotifyPump& operator=(const CNotifyPump&) = delete;

    // Routes the notifications whose virtual-window name is name to pump (not owned).
    bool AddVirtualWnd(const CDuiString& name, CNotifyPump* pump);
    bool RemoveVirtualWnd(const CDuiString& name);

    // A virtual window's notification goes to its pump; everything else to this pump's map.
    void NotifyPump(TNotifyUI& msg);
    // Runs the first matching handler of this pump's map; false when none matched.
    bool LoopDispatch(TNotifyUI& msg);

    // The map handler that calls member F of the derived pump T:
    //   {L"click", L"", MakeHandler<CMyPump, &CMyPump::OnClick>()}
    template <class T, void (T::*F)(TNotifyUI&)>
    static Handler MakeHandler()
    {
        return &Invoke<T, F>;
    }

protected:
    virtual const MessageMap& GetMessageMap() const;

private:
    template <class T, void (T::*F)(TNotifyUI&)>
    static void Invoke(CNotifyPump& pump, TNotifyUI& msg)
    {
        (static_cast<T&>(pump).*F)(msg);
    }

    std::map<CDuiString, CNotifyPump*> m_virtualWnds; // key: lower-case name
};

} // namespace DuiLib
