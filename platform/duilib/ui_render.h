#pragma once
// Drawing helpers of the skinned-UI library: attribute value parsing (colours, rectangles,
// sizes, booleans; numbers clamped, read alike in every locale), skin images with their cache,
// font families, and text.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <map>
#include <string>

#include "platform/duilib/ui_defs.h"
#include "platform/ui/fonts.h" // ResolveFontFamily: skin font names to installed families
#include "platform/ui/gdi.h"   // DT_ text alignment flags

namespace DuiLib {

// Numbers of skin attributes lie within this bound: anything larger is read as the bound, so
// that sums and products of a few of them never overflow.
constexpr int kSkinNumberLimit = 100000;
// The decimal integer at text[pos] (leading blanks and a sign allowed), clamped to
// +-kSkinNumberLimit; false when no digit is there. end receives the position after it. Read
// the same way in every locale.
bool ParseSkinInt(const CDuiString& text, size_t pos, int* value, size_t* end);

// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or a bare hexadecimal number; leading blanks
// are skipped. Anything unreadable is 0 (fully transparent).
ARGB ParseColor(const CDuiString& value);
// "l,t,r,b" (missing parts 0).
RECT ParseRect(const CDuiString& value);
// "cx,cy" (missing parts 0).
SIZE ParseSize(const CDuiString& value);
// rc shrunk by pad on each side (never inverted).
RECT DeflateRect(const RECT& rc, const RECT& pad);
// "true" in any letter case.
bool ParseBool(const CDuiString& value);
// The decimal integer at the start of the value; 0 when there is none.
int ParseInt(const CDuiString& value);

// A skin image reference: either a bare file name or "file='a.png' source='l,t,r,b'
// dest='l,t,r,b' corner='l,t,r,b'". source picks a part of the file, dest places it inside the
// control (relative to its top-left corner), corner keeps those margins unscaled.
struct ImageSpec {
    CDuiString file;
    RECT source;
    RECT dest;
    RECT corner;
    bool hasSource = false;
    bool hasDest = false;
};
ImageSpec ParseImageSpec(const CDuiString& value);

// Decoded skin images by full path. A file that changed on disk since it was decoded is read
// again: the cache compares the file's identity (inode, size, times) at every look-up and, for
// a file modified so recently that its times cannot tell two writes apart, its bytes.
class CImageCache {
public:
    static CImageCache& Instance();
    // The image at path, or null when it cannot be read or decoded. Valid until the next call.
    const QImage* Get(const std::string& path);
    void Clear();

private:
    struct Entry {
        QImage image;
        std::string identity;
        std::string bytes; // kept only while the file's modification time is recent
        bool racy = false;
    };
    std::map<std::string, Entry> entries_;
};

// Draws the image reference into rc (the control's rectangle). False when nothing was drawn.
bool DrawImageSpec(QPainter& painter, const RECT& rc, const CDuiString& value, const std::string& path);

// Text alignment uses the DT_ flags of platform/ui/gdi.h.
void DrawTextIn(QPainter& painter, const RECT& rc, const CDuiString& text, ARGB color, const QFont& font, UINT style);

inline QColor ToQColor(ARGB color) { return ArgbToQColor(color); }

} // namespace DuiLib
