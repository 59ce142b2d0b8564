/*
 * Routes a notification either to the pump registered under its virtual-window name or to this
 * pump's own message map, where the first entry matching both type and sender name runs.
 * Virtual-window names are stored folded to lower case, so registration and look-up ignore ASCII
 * letter case.
 */
#include "platform/duilib/ui_notify_pump.h"

#include "platform/duilib/ui_control.h"

#include <cwctype>

namespace DuiLib {
bool CNotifyPump::AddVirtualWnd(const CDuiString& name, CNotifyPump* pump)
{
    if (name.empty() || pump == nullptr || pump == this)
        return false;
    // A name that is already registered keeps its first pump, and the call returns false.
    return m_virtualWnds.emplace(ToLowerName(name), pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const CDuiString& name) { return m_virtualWnds.erase(ToLowerName(name)) > 0; }

void CNotifyPump::NotifyPump(TNotifyUI& msg)
{
    if (!msg.sVirtualWnd.empty()) {
        const auto it = m_virtualWnds.find(ToLowerName(msg.sVirtualWnd));
        if (it != m_virtualWnds.end()) {
            // The routed pump only runs its own map. It does not consult its own virtual windows,
            // and an unmatched message does not come back to this pump.
            it->second->LoopDispatch(msg);
            return;
        }
    }
    LoopDispatch(msg);
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg)
{
    const CDuiString sender = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    for (const MessageMapEntry& entry : GetMessageMap()) {
        if (entry.handler == nullptr || !EqualsNoCase(entry.type, msg.sType))
            continue;
        if (!entry.controlName.empty() && !EqualsNoCase(entry.controlName, sender))
            continue;
        entry.handler(*this, msg);
        return true;
    }
    return false;
}

const CNotifyPump::MessageMap& CNotifyPump::GetMessageMap() const
{
    static const MessageMap empty;
    return empty;
}

} // namespace DuiLib
