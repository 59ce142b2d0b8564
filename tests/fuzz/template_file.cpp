// Template files: the input is "template.xml"; the store reads it (building the layers'
// sources), lists it and lets it go again. Every source a read built is released with its map,
// so a leak shows as a finding.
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
    store.Load(false);
    (void)store.List(false);
    std::remove("template.xml");
    store.Load(false); // no file: the map and its sources are released
    return 0;
}
