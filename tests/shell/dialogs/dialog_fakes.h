#pragma once
// Pieces shared by the scene, template and source dialog suites: standard prompts answered by
// script, and picking a combo item the way the director does (drop-down, then the entry).
#include <deque>
#include <string>
#include <vector>

#include "platform/duilib/duilib.h"
#include "platform/ui/dialog_service.h"
#include "tests/platform/duilib/dui_driver.h"

namespace dialogtest {

// Records every message box and answers with the queued answers (IDOK when none is left);
// open-file and colour dialogs answer with what the test set.
class ScriptedPrompts : public ui::DialogService {
public:
    ScriptedPrompts() { ui::SetDialogService(this); }
    ~ScriptedPrompts() override { ui::SetDialogService(nullptr); }

    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        boxes.push_back(caption + L"|" + text + L"|" + std::to_wstring(type));
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::wstring> GetOpenFileNames(HWND, const std::wstring& filter, bool multiple) override
    {
        filters.push_back(filter + (multiple ? L" (multiple)" : L""));
        return files;
    }
    bool ChooseColor(HWND, COLORREF, COLORREF* chosen) override
    {
        if (!colorChosen)
            return false;
        *chosen = color;
        return true;
    }

    std::deque<int> answers;
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> files;
    std::vector<std::wstring> filters;
    bool colorChosen = false;
    COLORREF color = 0;
};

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
