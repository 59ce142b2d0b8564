#pragma once
// The records of the scene model: one layer (LayerData), one scene (SceneData) and the map of
// scenes by name (SceneMap).
//
// Geometry is kept as fractions of the canvas client area; layer index 0 is the top-most layer.
// Layer records are copied as raw values between the canvas's live table and its stored scenes,
// so a source pointer alone is no ownership: the one table that is up to date for a scene owns
// its layers' sources and releases them when a layer is removed (by kind: scene/layer_kinds.h).
// Before a table takes a record, its sources are held by a LayerHolder (scene/source_holder.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/os/types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

class CVideoCapturer;
class CShareMedia;
class CShareImage;
class CAVPlayer;
class CVLCPlayer;
class CLayerText;
class CCycleImageViewer;
class SharedSource;

// The type field of a layer and the type attribute of the template files.
enum LayerType : std::int32_t {
    LAYER_PLACEHOLDER = -1, // an empty frame marking where a source will go
    LAYER_WINDOW = 0,
    LAYER_RTC_USER = 1, // a channel user's video, the director's own included
    LAYER_CAMERA = 2,
    LAYER_MEDIA_FILE = 3,
    LAYER_IMAGE = 4,
    LAYER_AV_PLAYER = 5,
    LAYER_VLC_STREAM = 6,
    LAYER_TEXT = 7,
    LAYER_SLIDESHOW = 8,
    LAYER_SHARED_SOURCE = 9,
};

// How a keep-aspect layer crops its source: free (the source's own ratio), 4:3 or 16:9.
enum AspectMode : std::int32_t {
    ASPECT_FREE = 0,
    ASPECT_4_3 = 1,
    ASPECT_16_9 = 2,
};

// A rectangle as fractions of the canvas client area.
struct NormalizedRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

inline bool operator==(const NormalizedRect& a, const NormalizedRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

constexpr int kMaxLayers = 64;
constexpr int kLayerNameSize = 256;  // units with the terminator
constexpr int kLayerPathSize = 1024; // units with the terminator

// One layer. A default-constructed record keeps the aspect (keepAspect 1) and is otherwise
// zero; an empty slot of a scene's table is all zero (EmptyLayer()).
struct LayerData {
    std::int32_t type = 0;                // LayerType
    HWND window = nullptr;                // source window of a window layer
    NormalizedRect rect;                  // the layer's frame
    RECT windowRect;                      // rectangle of the source window; not read
    BYTE windowFlag = 0;                  // 1 when a window source was given; not read
    NormalizedRect displayRect;           // the fitted picture of a keep-aspect layer
    CVideoCapturer* capturer = nullptr;   // type 2
    SharedSource* sharedSource = nullptr; // type 9, with the next field
    std::int32_t sharedSourceInfo = 0;
    wchar_t name[kLayerNameSize] = {};
    std::int32_t visible = 0;               // 1 shown, 0 hidden
    wchar_t path[kLayerPathSize] = {};      // source path of camera and media-file layers
    CShareMedia* media = nullptr;           // type 3
    std::uint32_t uid = 0;                  // RTC uid of a type-1 layer
    CShareImage* image = nullptr;           // type 4
    CAVPlayer* avPlayer = nullptr;          // type 5
    CVLCPlayer* vlcPlayer = nullptr;        // type 6
    std::int32_t slotTag = 0;               // 2121 / 2122 on the courseware picture-in-picture slots
    BYTE keepAspect = 1;                    // 1: fitted keeping its shape; 0: stretched
    std::int32_t aspectMode = 0;            // AspectMode
    CLayerText* text = nullptr;             // type 7
    CCycleImageViewer* slideshow = nullptr; // type 8
};

static_assert(std::is_trivially_copyable<LayerData>::value, "layer records are copied as raw values");

// The all-zero record of a slot that holds no layer.
inline LayerData EmptyLayer()
{
    LayerData layer;
    layer.keepAspect = 0;
    return layer;
}

// The layer's name as a string, and the name set from one (cut to 255 characters).
std::wstring GetLayerName(const LayerData& layer);
void SetLayerName(LayerData& layer, const std::wstring& name);
// The same for the path field (cut to 1023 characters).
std::wstring GetLayerPath(const LayerData& layer);
void SetLayerPath(LayerData& layer, const std::wstring& path);

// One scene: exactly 64 layer slots, the first count of them holding the layers and the rest
// all zero. A record owns its table and cannot be copied; destroying it releases no source.
struct SceneData {
    SceneData();
    ~SceneData();
    SceneData(const SceneData&) = delete;
    SceneData& operator=(const SceneData&) = delete;

    std::int32_t count = 0;
    std::unique_ptr<LayerData[]> layers; // kMaxLayers records
    BYTE locked = 1;                     // locked-layout flag (courseware scene)
    std::int32_t reserved = 0;
};

// The scenes by name, ordered by the names' code units (case-sensitive). The map owns its
// records.
using SceneMap = std::map<std::wstring, std::unique_ptr<SceneData>>;
