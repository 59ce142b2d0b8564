/*
 * Implements the skin-attribute parsers, the image cache and the drawing helpers. Every number is
 * read through ParseSkinInt, which clamps magnitudes, and names are compared with ASCII-only
 * folding. DrawImageSpec takes a decoded image from the process-wide CImageCache, which checks the
 * file's identity on every look-up and also its bytes while the file is freshly modified. It then
 * draws the image whole, cropped, placed or in nine parts, as the parsed spec says.
 */
#include "platform/duilib/ui_render.h"

#include <QFontMetrics>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/os/codepage.h"

namespace DuiLib {

namespace {

// ASCII letters only, whatever the process locale says about other characters.
wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

} // namespace

// Only A-Z are folded, so non-ASCII letters must match exactly. Strings of different lengths never
// match.
bool EqualsNoCase(const CDuiString& a, const CDuiString& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

CDuiString ToLowerName(CDuiString name)
{
    for (wchar_t& c : name)
        c = FoldAscii(c);
    return name;
}

// Uses saturating arithmetic, then collapses an inverted result. For example, rc left 0, right 10
// with pad left 6, right 6 gives left 6, right 4, and right becomes 6 (width 0).
RECT DeflateRect(const RECT& rc, const RECT& pad)
{
    RECT out = MakeRect(SatAdd(rc.left, pad.left), SatAdd(rc.top, pad.top), SatSub(rc.right, pad.right),
                        SatSub(rc.bottom, pad.bottom));
    if (out.right < out.left)
        out.right = out.left;
    if (out.bottom < out.top)
        out.bottom = out.top;
    return out;
}

namespace {

// Every character at or below the space character counts as blank, control characters included.
size_t SkipBlanks(const CDuiString& value, size_t i)
{
    while (i < value.size() && value[i] <= L' ')
        ++i;
    return i;
}

// Reads up to count comma-separated integers.
void ParseInts(const CDuiString& value, long* out, int count)
{
    // A part with no number leaves its slot unchanged, and a comma moves on to the next part. For
    // "1,,3": out[0]=1, out[1] is untouched, out[2]=3. After a number read, blanks alone also
    // separate the parts, so "1 2" reads 1 and 2. Reading stops at the first part that is
    // unreadable and not followed by a comma.
    size_t i = 0;
    for (int n = 0; n < count; ++n) {
        int v = 0;
        size_t end = i;
        const bool read = ParseSkinInt(value, i, &v, &end);
        if (read)
            out[n] = v;
        i = SkipBlanks(value, end);
        if (i < value.size() && value[i] == L',')
            ++i;
        else if (!read)
            return;
    }
}

} // namespace

bool ParseSkinInt(const CDuiString& text, size_t pos, int* value, size_t* end)
{
    size_t i = SkipBlanks(text, pos);
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    const size_t digits = i;
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - L'0'), kSkinNumberLimit);
    // On failure end is pos itself, not past any blanks or sign, so a lone "-" consumes nothing.
    if (i == digits) {
        *end = pos;
        return false;
    }
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    *end = i;
    return true;
}

ARGB ParseColor(const CDuiString& value)
{
    size_t i = SkipBlanks(value, 0);
    if (i < value.size() && value[i] == L'#')
        ++i;
    else if (i + 1 < value.size() && value[i] == L'0' && (value[i + 1] == L'x' || value[i + 1] == L'X'))
        i += 2;
    const CDuiString digits = value.substr(i);
    wchar_t* end = nullptr;
    const unsigned long v = std::wcstoul(digits.c_str(), &end, 16);
    const size_t used = static_cast<size_t>(end - digits.c_str());
    if (used == 0)
        return static_cast<ARGB>(0);
    std::uint32_t argb = static_cast<std::uint32_t>(v);
    // Six or fewer hex digits get full alpha: "#FF0000" gives 0xFFFF0000, while "#80FF0000" keeps
    // alpha 0x80. Short forms are not expanded: "#F00" gives 0xFF000F00.
    if (used <= 6)
        argb |= 0xFF000000u;
    return static_cast<ARGB>(argb);
}

// Parts that are missing or unreadable stay 0 because the array starts zeroed.
RECT ParseRect(const CDuiString& value)
{
    long v[4] = {0, 0, 0, 0};
    ParseInts(value, v, 4);
    return MakeRect(v[0], v[1], v[2], v[3]);
}

SIZE ParseSize(const CDuiString& value)
{
    long v[2] = {0, 0};
    ParseInts(value, v, 2);
    SIZE s;
    s.cx = v[0];
    s.cy = v[1];
    return s;
}

// Only the exact word "true" counts. " true" and "1" are false.
bool ParseBool(const CDuiString& value) { return EqualsNoCase(value, L"true"); }

int ParseInt(const CDuiString& value)
{
    long v[1] = {0};
    ParseInts(value, v, 1);
    return static_cast<int>(v[0]);
}

ImageSpec ParseImageSpec(const CDuiString& value)
{
    ImageSpec spec;
    // Without '=' the whole value is the file name, blanks included.
    if (value.find(L'=') == CDuiString::npos) {
        spec.file = value;
        return spec;
    }
    // key='value' pairs, separated by blanks.
    size_t i = 0;
    while (i < value.size()) {
        i = SkipBlanks(value, i);
        const size_t eq = value.find(L'=', i);
        if (eq == CDuiString::npos)
            break;
        CDuiString key = value.substr(i, eq - i);
        while (!key.empty() && key.back() <= L' ')
            key.pop_back();
        size_t start = SkipBlanks(value, eq + 1);
        // Parsing stops at the first pair whose value is unquoted or unclosed, keeping the pairs
        // read so far.
        if (start >= value.size() || value[start] != L'\'')
            break;
        const size_t close = value.find(L'\'', start + 1);
        if (close == CDuiString::npos)
            break;
        const CDuiString v = value.substr(start + 1, close - start - 1);
        // Keys compare case-sensitively, and unknown keys are skipped.
        if (key == L"file") {
            spec.file = v;
        } else if (key == L"source") {
            spec.source = ParseRect(v);
            spec.hasSource = true;
        } else if (key == L"dest") {
            spec.dest = ParseRect(v);
            spec.hasDest = true;
        } else if (key == L"corner") {
            spec.corner = ParseRect(v);
        }
        i = close + 1;
    }
    return spec;
}

namespace {

using Clock = std::chrono::system_clock;

// Two writes within this many nanoseconds of each other may carry the same file times.
constexpr long long kRacyWindowNs = 2'000'000'000LL;

// System-clock time, on the same epoch as the file times it is compared with.
long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The identity joins device, inode, size, modification time and change time, so a rewrite that
// changes any of them misses the cache. Directories and other non-regular files fail.
bool FileIdentity(const std::string& path, std::string* identity, long long* mtimeNs)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    std::ostringstream out;
    out << st.st_dev << ':' << st.st_ino << ':' << st.st_size << ':' << *mtimeNs << ':' << st.st_ctim.tv_sec << '.'
        << st.st_ctim.tv_nsec;
    *identity = out.str();
    return true;
}

bool ReadBytes(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    *bytes = content.str();
    return true;
}

} // namespace

// One cache per process, created on first use.
CImageCache& CImageCache::Instance()
{
    static CImageCache cache;
    return cache;
}

const QImage* CImageCache::Get(const std::string& path)
{
    std::string identity;
    long long mtime = 0;
    // A file that vanished also drops its entry.
    if (!FileIdentity(path, &identity, &mtime)) {
        entries_.erase(path);
        return nullptr;
    }
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.identity == identity) {
        Entry& entry = it->second;
        // A settled entry is trusted on identity alone, without reading the file.
        if (!entry.racy)
            return &entry.image;
        std::string bytes;
        if (ReadBytes(path, &bytes) && bytes == entry.bytes) {
            // Example: a file written at t and decoded at t+0.5 s is racy and its bytes are kept.
            // A look-up at t+3 s with equal identity and bytes clears racy, so later look-ups skip
            // the read.
            if (NowNs() - mtime > kRacyWindowNs) {
                entry.racy = false;
                entry.bytes.clear();
            }
            return &entry.image;
        }
    }

    std::string bytes;
    // Failing to read or decode erases any older entry, so a stale image is not served.
    if (!ReadBytes(path, &bytes)) {
        entries_.erase(path);
        return nullptr;
    }
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        entries_.erase(path);
        return nullptr;
    }
    Entry& entry = entries_[path];
    entry.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    entry.identity = identity;
    // Racy when the modification time lies within 2 s of now, or in the future.
    entry.racy = NowNs() - mtime <= kRacyWindowNs;
    entry.bytes = entry.racy ? std::move(bytes) : std::string();
    return &entry.image;
}

void CImageCache::Clear() { entries_.clear(); }

namespace {

QRect ToQ(const RECT& r) { return ToQRect(r); }

// Nine-part drawing: the corners keep their size, the edges stretch along one axis and the
// middle along both.
void DrawCornered(QPainter& painter, const QRect& dst, const QImage& image, const QRect& src, const RECT& c)
{
    const int l = c.left, t = c.top, r = c.right, b = c.bottom;
    // Four cut positions per axis: the outer edge, past the left or top margin, before the right
    // or bottom margin, and the far edge. With a source width of 30, margins of 10 and a
    // destination width of 100, the source columns 10-19 stretch to destination columns 10-89.
    const int xs[4] = {src.left(), src.left() + l, src.left() + src.width() - r, src.left() + src.width()};
    const int ys[4] = {src.top(), src.top() + t, src.top() + src.height() - b, src.top() + src.height()};
    const int xd[4] = {dst.left(), dst.left() + l, dst.left() + dst.width() - r, dst.left() + dst.width()};
    const int yd[4] = {dst.top(), dst.top() + t, dst.top() + dst.height() - b, dst.top() + dst.height()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect s(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1));
            const QRect d(QPoint(xd[col], yd[row]), QPoint(xd[col + 1] - 1, yd[row + 1] - 1));
            // A zero margin, or margins larger than the size, give empty or inverted pieces, which
            // are skipped.
            if (s.isValid() && d.isValid())
                painter.drawImage(d, image, s);
        }
}

} // namespace

// The image is loaded from path as given. The file named inside value is not used here.
bool DrawImageSpec(QPainter& painter, const RECT& rc, const CDuiString& value, const std::string& path)
{
    if (value.empty() || path.empty())
        return false;
    const QImage* image = CImageCache::Instance().Get(path);
    if (image == nullptr)
        return false;
    const ImageSpec spec = ParseImageSpec(value);
    QRect src = image->rect();
    // The source is clipped to the image bounds.
    if (spec.hasSource)
        src = ToQ(spec.source).intersected(image->rect());
    QRect dst = ToQ(rc);
    if (spec.hasDest) {
        RECT d = spec.dest;
        // dest is relative to the control. For example, '2,2,18,18' with rc at (100,50) gives
        // 102,52,118,68. The result is not clipped to rc.
        OffsetRect(d, rc.left, rc.top);
        dst = ToQ(d);
    }
    if (src.isEmpty() || dst.isEmpty())
        return false;
    const RECT& c = spec.corner;
    // The nine-part drawing is used as soon as any margin is positive.
    if (c.left > 0 || c.top > 0 || c.right > 0 || c.bottom > 0)
        DrawCornered(painter, dst, *image, src, c);
    else
        painter.drawImage(dst, *image, src);
    return true;
}

void DrawTextIn(QPainter& painter, const RECT& rc, const CDuiString& text, ARGB color, const QFont& font, UINT style)
{
    if (text.empty() || IsRectEmpty(rc))
        return;
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT, and DT_VCENTER over DT_BOTTOM. Without either flag the text
    // aligns left or top.
    flags |= (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    const QRect box = ToQ(rc);
    QString q = QString::fromStdWString(text);
    // The font and pen stay set on the painter after return.
    painter.setFont(font);
    painter.setPen(ToQColor(color));
    // Word wrap wins over the ellipsis. Elided text is cut at the right to the box width.
    if (style & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
    } else if (style & DT_END_ELLIPSIS) {
        q = QFontMetrics(font).elidedText(q, Qt::ElideRight, box.width());
    }
    painter.drawText(box, flags, q);
}

} // namespace DuiLib
