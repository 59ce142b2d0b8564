#pragma once
// The template store: scenes kept in two XML files of the current directory, "template.xml"
// (the director's named templates) and "cache_template.xml" (the automatic copy of the scenes
// in use, restored at start). Every operation loads the whole file anew; those that change it
// rewrite the whole file through a temporary file and a rename. UI thread only.
//
// The records of the two maps belong to the store. The source objects their layers point to are
// handed on with the records (the main window copies the layers into the canvas), so the store
// never releases them once handed out.
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/layer_data.h"

class CSceneModel;

class CTemplateManager {
public:
    // The store, created on the first call and never destroyed.
    static CTemplateManager& GetInstance();
    virtual ~CTemplateManager();

    void SetShareWnd(CSceneModel* canvas) { canvas_ = canvas; }

    // Refills the cache map from "cache_template.xml" (cache) or the templates map from
    // "template.xml"; false (map left empty) when the file cannot be loaded.
    bool Load(bool cache);
    // Appends one Scene named templateName, holding the layers of the canvas's scene of that
    // name, to the chosen file. A file that exists but cannot be parsed is moved aside as
    // "<file>.bad-<YYYYMMDDhhmmss>" and the save starts a new one.
    bool Save(const std::wstring& sceneName, const std::wstring& templateName, bool cache);
    // Removes every Scene of that name from the chosen file.
    bool Delete(const std::wstring& name, bool cache);
    // Renames the first Scene of that name in "template.xml" and stamps it with the time now.
    bool Rename(const std::wstring& oldName, const std::wstring& newName);
    // (name, time) of every Scene of the chosen file, in file order; empty when unloadable.
    std::vector<std::pair<std::wstring, std::wstring>> List(bool cache);
    // The named template read anew from "template.xml", or null. The record stays valid until
    // the next Load(false) or GetTemplate; callers copy its layers at once.
    SceneData* GetTemplate(const std::wstring& name);

    const SceneMap& GetCacheScenes() const { return cache_; }
    const SceneMap& GetTemplateScenes() const { return templates_; }

    // The local time the store stamps scenes with; tests fix it.
    using LocalClock = std::function<std::tm()>;
    void SetLocalClockForTesting(LocalClock clock) { clock_ = std::move(clock); }

    // The largest number of frames read into one scene, and of characters of a layer name.
    static constexpr int kMaxFrames = kMaxLayers;

private:
    CTemplateManager() = default;

    std::tm Now() const;
    // Frees the records of a map; sources of templates that were never handed out go with them.
    void ClearMap(SceneMap& map, bool releaseSources);

    SceneMap templates_;
    SceneMap cache_;
    // Templates whose record GetTemplate handed out since the last Load(false).
    std::vector<std::wstring> handedOut_;
    CSceneModel* canvas_ = nullptr;
    LocalClock clock_;
};
