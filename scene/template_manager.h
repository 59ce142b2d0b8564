#pragma once
// The template store: scenes kept in two XML files of the current directory, "template.xml"
// (the director's named templates) and "cache_template.xml" (the automatic copy of the scenes
// in use, restored at start). Every operation loads the whole file anew; those that change it
// replace the whole file durably (os::ReplaceFile: a power cut leaves the old or the new file).
// UI thread only.
//
// Names and texts are stored as UTF-8 of the whole wide text, so any name the director can type
// is found again by that name.
//
// The records of the two maps belong to the store, and so do the source objects their layers
// point to (text and slideshow objects): a map's sources are released when the map is refilled.
// Records read through GetTemplate, GetTemplateScenes and GetCacheScenes are for reading only; a
// caller that builds a scene from one takes it out of the store with TakeScene or TakeTemplate,
// which hand the layers over in holders (scene/source_holder.h), and inserts them into the canvas
// (CSceneModel::InsertLayer). Whatever the canvas does not take is released with the holders.
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/layer_data.h"
#include "scene/source_holder.h"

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
    // Saves as Save does and removes every older Scene named templateName in the same write, so
    // the file holds that name once. False, with the file as it was, when nothing could be
    // saved: no canvas, an empty name, no such scene or no current scene on the canvas, a file
    // without a Template root, or a failed write.
    bool Replace(const std::wstring& sceneName, const std::wstring& templateName, bool cache);
    // Removes every Scene of that name from the chosen file.
    bool Delete(const std::wstring& name, bool cache);
    // Renames the first Scene of that name in "template.xml" and stamps it with the time now.
    bool Rename(const std::wstring& oldName, const std::wstring& newName);
    // (name, time) of every Scene of the chosen file, in file order; empty when unloadable.
    std::vector<std::pair<std::wstring, std::wstring>> List(bool cache);
    // The named template read anew from "template.xml", or null. The record stays valid until
    // the next Load(false), GetTemplate or TakeTemplate; it is for reading only.
    const SceneData* GetTemplate(const std::wstring& name);
    // Takes the named scene of the chosen map (as the last Load filled it) out of the store: its
    // layers, top first, each with its sources; false (no layers) for a name the map lacks.
    bool TakeScene(const std::wstring& name, bool cache, std::vector<LayerHolder>* layers);
    // The named template read anew from "template.xml" and taken out of the store as TakeScene
    // does; false when the name is empty, the file cannot be loaded or it lacks the template.
    bool TakeTemplate(const std::wstring& name, std::vector<LayerHolder>* layers);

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
    // Save (replace false) and Replace.
    bool Write(const std::wstring& sceneName, const std::wstring& templateName, bool cache, bool replace);
    // Frees the records of a map and releases their sources.
    void ClearMap(SceneMap& map);

    SceneMap templates_;
    SceneMap cache_;
    CSceneModel* canvas_ = nullptr;
    LocalClock clock_;
};
