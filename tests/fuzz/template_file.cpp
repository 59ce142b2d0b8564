// Template files: the input is "template.xml". The store reads it (building the layers'
// sources) and lists it; every scene is then taken out of the store the way the main window
// takes a template, and the layers are let go as a cancelled add lets them go, by their kind.
// Whatever a read built must be released on one of these ways, so a leak shows as a finding.
#include "scene/template_manager.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/offscreen_app.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterScratchFolder();
    fuzz::StartOffscreenApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tvtest::WriteFile("template.xml", fuzz::Bytes(data, size));
    CTemplateManager& store = CTemplateManager::GetInstance();
    if (store.Load(false)) {
        for (const auto& [name, time] : store.List(false)) {
            std::vector<LayerHolder> layers;
            store.TakeScene(name, false, &layers);
        }
    }
    std::remove("template.xml");
    store.Load(false); // no file: the map and whatever it still holds are released
    return 0;
}
