#pragma once
// Shared pieces of the shell suites: prompts answered without a person, and a working folder
// of its own with its own lock folder.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_service.h"
#include "tests/fixtures/temp_dir.h"

namespace tvtest {

// Records every message box and answers with the next scripted answer (IDOK when none); the
// open-file dialog records its filter and answers with files, the colour dialog with color when
// colorChosen.
class ScriptedPrompts : public ui::DialogService {
public:
    struct Prompt {
        std::wstring text;
        std::wstring caption;
        UINT type;
    };

    ScriptedPrompts() { ui::SetDialogService(this); }
    ~ScriptedPrompts() override { ui::SetDialogService(nullptr); }

    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        prompts.push_back({text, caption, type});
        if (whileOpen)
            whileOpen();
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.erase(answers.begin());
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

    // The message boxes shown, each as "caption|text|type".
    std::vector<std::wstring> Boxes() const
    {
        std::vector<std::wstring> boxes;
        for (const Prompt& p : prompts)
            boxes.push_back(p.caption + L"|" + p.text + L"|" + std::to_wstring(p.type));
        return boxes;
    }

    std::vector<Prompt> prompts;
    std::vector<int> answers;
    std::function<void()> whileOpen; // run while each message box is open, before it is answered
    std::vector<std::wstring> files;
    std::vector<std::wstring> filters;
    bool colorChosen = false;
    COLORREF color = 0;
};

// A temporary working folder made current, with a cache folder of its own ($XDG_CACHE_HOME), so
// that the single-instance lock (in its "tembrovale" folder) is neither a running instance's nor
// another test's.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& subfolder = "")
        : path_(subfolder.empty() ? dir_.path() : dir_.file(subfolder)), created_(MakeFolder(path_)), cd_(path_),
          cacheHome_("XDG_CACHE_HOME", cache_.path())
    {
    }

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The folder of the single-instance lock.
    std::string lockFolder() const { return cache_.file("tembrovale"); }

private:
    static bool MakeFolder(const std::string& path);

    TempDir dir_;
    TempDir cache_;
    std::string path_;
    bool created_;
    ScopedCurrentDir cd_;
    ScopedEnv cacheHome_;
};

inline bool WorkingFolder::MakeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

} // namespace tvtest
