#pragma once
// Pieces shared by the scene, template and source dialog suites: picking a combo item the way
// the director does (drop-down, then the entry), and finding a control of a kind.
#include "platform/duilib/duilib.h"
#include "tests/platform/duilib/dui_driver.h"

namespace dialogtest {

// Opens the combo's drop-down with a click and chooses entry index.
inline bool PickComboItem(DuiLib::CComboUI* combo, int index)
{
    duitest::Click(combo);
    QMenu* menu = combo->GetDropDown();
    if (menu == nullptr || index >= menu->actions().size())
        return false;
    menu->actions().at(index)->trigger();
    return true;
}

template <class T>
T* Find(DuiLib::WindowImplBase& window, const wchar_t* name)
{
    return dynamic_cast<T*>(window.GetPaintManager().FindControl(name));
}

} // namespace dialogtest
