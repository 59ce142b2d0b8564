#include "scene/template_manager.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <sys/stat.h>

#include "platform/os/codepage.h"
#include "platform/os/durable_file.h"
#include "platform/ui/colors.h"
#include "scene/layer_kinds.h"
#include "scene/layer_sources.h"
#include "scene/scene_model.h"

namespace {

const char kTemplateFile[] = "template.xml";
const char kCacheFile[] = "cache_template.xml";

const char* FileName(bool cache) { return cache ? kCacheFile : kTemplateFile; }

// Text values are the UTF-8 form of the whole wide text, read back the same way. For text the
// ANSI code page (936) can hold this is byte for byte what a round trip through that code page
// gives, so files of older versions read unchanged; a character it lacks (an emoji, Hangul)
// survives instead of becoming '?', so every name is found again by the name it was saved under.
std::string EncodeText(const std::wstring& text) { return os::WideToUtf8(text); }

std::wstring DecodeText(const char* text) { return os::Utf8ToWide(text ? text : ""); }

std::string FormatTime(const std::tm& t)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

// Numbers are written and read the same way whatever the process locale: 17 significant
// digits with a decimal point, as "%.17g" gives in the C locale.
std::string FormatDouble(double value)
{
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

// A number read from the file the way strtod reads it in the C locale: leading blanks and a
// plus sign are skipped, the longest number at the front is taken. Unreadable, infinite and NaN
// values read as 0.
double ReadDouble(const pugi::xml_attribute& attribute)
{
    const char* text = attribute.value();
    const char* end = text + std::strlen(text);
    while (text < end && (*text == ' ' || (*text >= '\t' && *text <= '\r')))
        ++text;
    if (text < end && *text == '+')
        ++text;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(text, end, value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

bool LoadDocument(pugi::xml_document& document, const char* path, pugi::xml_parse_result* result = nullptr)
{
    pugi::xml_parse_result parsed = document.load_file(path);
    if (result)
        *result = parsed;
    return static_cast<bool>(parsed);
}

// Collects a document's bytes as pugixml writes them.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

// Replaces the file whole and durably, so a failed write or a power cut never leaves a
// half-written file. A new file gets the mode any new file of the process gets; an existing
// one keeps its mode.
bool SaveDocument(const pugi::xml_document& document, const char* path)
{
    StringWriter writer;
    document.save(writer, "\t", pugi::format_default, pugi::encoding_auto);
    return os::ReplaceFile(path, os::FillWith(writer.bytes), os::FileMode::KeepOld(0666));
}

bool PathExists(const char* path)
{
    struct stat info { };
    return stat(path, &info) == 0;
}

// Moves a file that cannot be parsed out of the way, so that no template is lost when a save
// starts a new file.
bool MoveAside(const char* path, const std::tm& now)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    std::string target = std::string(path) + ".bad-" + stamp;
    for (int n = 1; PathExists(target.c_str()); ++n)
        target = std::string(path) + ".bad-" + stamp + "-" + std::to_string(n);
    return std::rename(path, target.c_str()) == 0;
}

void WriteFrame(pugi::xml_node scene, const LayerData& layer)
{
    pugi::xml_node frame = scene.append_child("Frame");
    const TemplateSource stored = GetLayerKind(layer.type).templateSource;
    const bool hasText = stored == TemplateSource::Text && layer.text;
    const std::uint32_t colour = hasText ? ArgbValue(layer.text->color) : 0;

    frame.append_attribute("x").set_value(FormatDouble(layer.rect.x).c_str());
    frame.append_attribute("y").set_value(FormatDouble(layer.rect.y).c_str());
    frame.append_attribute("width").set_value(FormatDouble(layer.rect.width).c_str());
    frame.append_attribute("height").set_value(FormatDouble(layer.rect.height).c_str());
    frame.append_attribute("type").set_value(layer.type);
    frame.append_attribute("wnd").set_value(static_cast<long long>(reinterpret_cast<std::intptr_t>(layer.window)));
    frame.append_attribute("enable").set_value(layer.visible ? "1" : "0");
    frame.append_attribute("name").set_value(EncodeText(GetLayerName(layer)).c_str());
    frame.append_attribute("text").set_value(hasText ? EncodeText(layer.text->GetText()).c_str() : "");
    frame.append_attribute("fontfamily").set_value(hasText ? EncodeText(layer.text->fontFamily).c_str() : "");
    frame.append_attribute("fontsize").set_value(hasText ? layer.text->fontSize : 0u);
    frame.append_attribute("R").set_value((colour >> 16) & 0xFFu);
    frame.append_attribute("G").set_value((colour >> 8) & 0xFFu);
    frame.append_attribute("B").set_value(colour & 0xFFu);
    frame.append_attribute("uid").set_value(stored == TemplateSource::Uid ? layer.uid : 0u);

    // Every frame carries a text node, so it is written with a start and an end tag.
    std::wstring paths;
    if (stored == TemplateSource::SlideshowPaths && layer.slideshow) {
        for (const std::wstring& path : layer.slideshow->GetPaths())
            paths += path + L";";
    }
    frame.append_child(pugi::node_pcdata).set_value(EncodeText(paths).c_str());
}

// The slideshow paths of a frame's text: every piece that a ';' ends, empty ones included.
std::vector<std::wstring> SplitPaths(const std::wstring& text)
{
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L';', start)) != std::wstring::npos; start = end + 1)
        pieces.push_back(text.substr(start, end - start));
    return pieces;
}

// A window handle from a file is only an opaque number: it is kept only while it names a
// window of this process.
HWND ReadWindow(const pugi::xml_attribute& attribute)
{
    const auto value = static_cast<std::intptr_t>(attribute.as_llong(0));
    HWND window = reinterpret_cast<HWND>(value);
    return window && IsWindow(window) ? window : nullptr;
}

// Reads every attribute the format knows once, by name (the first one of a name counts), so that
// the layer's type and the source objects built for it always agree.
void ReadFrame(const pugi::xml_node& frame, LayerData& layer)
{
    layer.rect.x = ReadDouble(frame.attribute("x"));
    layer.rect.y = ReadDouble(frame.attribute("y"));
    layer.rect.width = ReadDouble(frame.attribute("width"));
    layer.rect.height = ReadDouble(frame.attribute("height"));
    layer.type = frame.attribute("type").as_int(0);
    if (const unsigned uid = frame.attribute("uid").as_uint(0))
        layer.uid = uid;
    layer.visible = frame.attribute("enable").as_bool(false) ? 1 : 0;
    layer.window = ReadWindow(frame.attribute("wnd"));
    SetLayerName(layer, DecodeText(frame.attribute("name").value()));
    layer.keepAspect = 1;

    switch (GetLayerKind(layer.type).templateSource) {
    case TemplateSource::Text: {
        SourceHolder<CLayerText> text(new CLayerText); // the defaults, overwritten where present
        if (const pugi::xml_attribute value = frame.attribute("text"))
            text->text = DecodeText(value.value());
        if (const pugi::xml_attribute family = frame.attribute("fontfamily"))
            text->fontFamily = DecodeText(family.value());
        if (const pugi::xml_attribute size = frame.attribute("fontsize"))
            text->fontSize = size.as_uint(0);
        text->color = MakeARGB(255, static_cast<int>(frame.attribute("R").as_uint(0) % 256),
                               static_cast<int>(frame.attribute("G").as_uint(0) % 256),
                               static_cast<int>(frame.attribute("B").as_uint(0) % 256));
        layer.text = text.release();
        break;
    }
    case TemplateSource::SlideshowPaths: {
        SourceHolder<CCycleImageViewer> viewer(new CCycleImageViewer);
        for (const std::wstring& path : SplitPaths(DecodeText(frame.child_value())))
            viewer->AddImage(path);
        layer.slideshow = viewer.release();
        break;
    }
    case TemplateSource::Uid:
    case TemplateSource::None:
        break;
    }
}

// Lets go of the sources of a record read from a file that nobody took.
void FreeLoadedSources(SceneData& scene)
{
    for (int i = 0; i < scene.count; ++i)
        LayerHolder discarded(scene.layers[i]);
    std::fill_n(scene.layers.get(), scene.count, EmptyLayer());
    scene.count = 0;
}

std::unique_ptr<SceneData> ReadScene(const pugi::xml_node& node)
{
    auto scene = std::make_unique<SceneData>();
    scene->locked = 0;
    for (const pugi::xml_node& frame : node.children()) {
        if (frame.type() != pugi::node_element)
            continue;
        if (scene->count >= CTemplateManager::kMaxFrames)
            break;
        ReadFrame(frame, scene->layers[scene->count]);
        ++scene->count;
    }
    return scene;
}

// Appends a Scene of that name and time holding the layers, top first.
pugi::xml_node AppendScene(pugi::xml_node root, const std::wstring& name, const std::string& time,
                           const LayerData* layers, int count)
{
    pugi::xml_node scene = root.append_child("Scene");
    scene.append_attribute("name").set_value(EncodeText(name).c_str());
    scene.append_attribute("time").set_value(time.c_str());
    for (int i = 0; i < count; ++i)
        WriteFrame(scene, layers[i]);
    return scene;
}

// Removes every Scene of that name from the root but the one to keep (none: all of them).
void RemoveScenes(pugi::xml_node root, const std::wstring& name, const pugi::xml_node& keep)
{
    for (pugi::xml_node scene = root.child("Scene"); scene;) {
        pugi::xml_node next = scene.next_sibling("Scene");
        if (scene != keep && DecodeText(scene.attribute("name").value()) == name)
            root.remove_child(scene);
        scene = next;
    }
}

} // namespace

CTemplateManager& CTemplateManager::GetInstance()
{
    static CTemplateManager* instance = new CTemplateManager;
    return *instance;
}

CTemplateManager::~CTemplateManager() = default;

std::tm CTemplateManager::Now() const
{
    if (clock_)
        return clock_();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void CTemplateManager::ClearMap(SceneMap& map)
{
    for (auto& entry : map) {
        if (entry.second)
            FreeLoadedSources(*entry.second);
    }
    map.clear();
}

bool CTemplateManager::Load(bool cache)
{
    SceneMap& map = cache ? cache_ : templates_;
    ClearMap(map);

    pugi::xml_document document;
    pugi::xml_parse_result result;
    if (!LoadDocument(document, FileName(cache), &result)) {
        // No file yet is the first start, not a fault: only a file that cannot be read is reported.
        if (result.status != pugi::status_file_not_found) {
            std::printf("Error description: %s\n", result.description());
            std::printf("Error offset: %td\n", static_cast<std::ptrdiff_t>(result.offset));
            std::fflush(stdout);
        }
        return false;
    }

    for (const pugi::xml_node& node : document.child("Template").children("Scene")) {
        const std::wstring name = DecodeText(node.attribute("name").value());
        std::unique_ptr<SceneData> scene = ReadScene(node);
        if (map.count(name)) {
            // The first Scene of a name wins; what was built for a later one goes.
            FreeLoadedSources(*scene);
            continue;
        }
        map.emplace(name, std::move(scene));
    }
    return true;
}

bool CTemplateManager::Save(const std::wstring& sceneName, const std::wstring& templateName, bool cache)
{
    return Write(sceneName, templateName, cache, false);
}

bool CTemplateManager::Replace(const std::wstring& sceneName, const std::wstring& templateName, bool cache)
{
    return Write(sceneName, templateName, cache, true);
}

bool CTemplateManager::Write(const std::wstring& sceneName, const std::wstring& templateName, bool cache, bool replace)
{
    if (!canvas_ || sceneName.empty() || templateName.empty())
        return false;
    if (canvas_->GetCurrentSceneName().empty())
        return !replace;

    const std::tm now = Now();
    const char* path = FileName(cache);

    // A file that cannot be parsed is replaced by a new one; it is moved aside only when the
    // new one is written.
    pugi::xml_document document;
    const bool loaded = LoadDocument(document, path);
    if (!loaded) {
        document.reset();
        document.append_child("Template");
    }

    pugi::xml_node root = document.child("Template");
    int count = 0;
    const LayerData* layers = canvas_->FindSceneLayers(sceneName, &count);
    pugi::xml_node scene;
    if (root && layers)
        scene = AppendScene(root, templateName, FormatTime(now), layers, count);
    if (replace) {
        // The old entries go only from the document that holds the new one, so a save that
        // cannot be made leaves the file as it was.
        if (!scene)
            return false;
        RemoveScenes(root, templateName, scene);
    }

    if (!loaded && PathExists(path) && !MoveAside(path, now))
        return false;
    return SaveDocument(document, path);
}

bool CTemplateManager::Delete(const std::wstring& name, bool cache)
{
    const char* path = FileName(cache);
    pugi::xml_document document;
    if (!LoadDocument(document, path))
        return false;
    RemoveScenes(document.child("Template"), name, pugi::xml_node());
    return SaveDocument(document, path);
}

bool CTemplateManager::Rename(const std::wstring& oldName, const std::wstring& newName)
{
    if (oldName.empty() || newName.empty() || !canvas_)
        return false;
    if (oldName == newName)
        return true;

    const std::string time = FormatTime(Now());
    pugi::xml_document document;
    if (!LoadDocument(document, kTemplateFile))
        return false;
    for (pugi::xml_node scene : document.child("Template").children("Scene")) {
        if (DecodeText(scene.attribute("name").value()) != oldName)
            continue;
        scene.attribute("name").set_value(EncodeText(newName).c_str());
        pugi::xml_attribute stamp = scene.attribute("time");
        if (!stamp)
            stamp = scene.append_attribute("time");
        stamp.set_value(time.c_str());
        return SaveDocument(document, kTemplateFile);
    }
    return false;
}

std::vector<std::pair<std::wstring, std::wstring>> CTemplateManager::List(bool cache)
{
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    pugi::xml_document document;
    if (!LoadDocument(document, FileName(cache)))
        return entries;
    for (const pugi::xml_node& scene : document.child("Template").children("Scene"))
        entries.emplace_back(DecodeText(scene.attribute("name").value()),
                             os::AnsiToWide(scene.attribute("time").value()));
    return entries;
}

const SceneData* CTemplateManager::GetTemplate(const std::wstring& name)
{
    if (name.empty() || !Load(false))
        return nullptr;
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

bool CTemplateManager::TakeScene(const std::wstring& name, bool cache, std::vector<LayerHolder>* layers)
{
    layers->clear();
    SceneMap& map = cache ? cache_ : templates_;
    auto it = map.find(name);
    if (it == map.end() || !it->second)
        return false;
    const std::unique_ptr<SceneData> scene = std::move(it->second);
    map.erase(it);
    layers->reserve(static_cast<std::size_t>(scene->count));
    for (int i = 0; i < scene->count; ++i)
        layers->emplace_back(scene->layers[i]);
    return true;
}

bool CTemplateManager::TakeTemplate(const std::wstring& name, std::vector<LayerHolder>* layers)
{
    layers->clear();
    return !name.empty() && Load(false) && TakeScene(name, false, layers);
}
