/*
 * Gives Windows-style drawing objects on top of QPainter. Pens, brushes and bitmaps are plain
 * values. CDC keeps the selected objects, colours, modes, window origin and current position
 * itself and turns each call into painter operations in device coordinates (logical minus origin).
 * A CDC either owns a painter on a QImage or borrows one and restores its state at the end. Blits
 * read the source DC's pixel image. CImageList cuts a bitmap strip into colour-keyed frames.
 * CMemoryDC draws off-screen and copies back to its target when destroyed, and PaintBuffered
 * paints widgets through a reused per-thread image.
 */
#include "platform/ui/gdi.h"

#include <QFontMetrics>
#include <QVarLengthArray>
#include <cmath>
#include <cstdlib>

#include "platform/ui/resources.h"
#include "platform/ui/sysmetrics.h"

// ---- pens, brushes, bitmaps ----------------------------------------------------------------

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    // Every style except dash, dot and null becomes solid.
    style_ = (style == PS_DASH || style == PS_DOT || style == PS_NULL) ? style : PS_SOLID;
    width_ = width < 1 ? 1 : width; // width 0 is the one-pixel pen
    color_ = color;
    return TRUE;
}

// Only WHITE_PEN and BLACK_PEN are known; any other object gives a default-constructed pen.
CPen CPen::Stock(int object)
{
    switch (object) {
    case WHITE_PEN:
        return CPen(PS_SOLID, 1, RGB(255, 255, 255));
    case BLACK_PEN:
        return CPen(PS_SOLID, 1, RGB(0, 0, 0));
    default:
        return CPen();
    }
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    hollow_ = false;
    color_ = color;
    return TRUE;
}

CBrush CBrush::Stock(int object)
{
    switch (object) {
    case WHITE_BRUSH:
        return CBrush(RGB(255, 255, 255));
    case BLACK_BRUSH:
        return CBrush(RGB(0, 0, 0));
    default:
        return CBrush();
    }
}

BOOL CBitmap::LoadBitmap(UINT resourceId)
{
    // Converted to RGB32, so pixels read later for image lists and blits are always opaque.
    QImage image = LoadResourceImage(resourceId, RT_BITMAP);
    if (image.isNull())
        return FALSE;
    image_ = image.convertToFormat(QImage::Format_RGB32);
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int width, int height)
{
    // Non-positive sizes fail, and so does an image that comes back null because it could not be
    // allocated.
    if (width <= 0 || height <= 0)
        return FALSE;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return FALSE;
    image.fill(Qt::black);
    image_ = std::move(image);
    return TRUE;
}

// ---- the device context --------------------------------------------------------------------

const CFont& GetDefaultGuiFont()
{
    // Built once on first use: a 12-pixel em in "MS Shell Dlg", which the font alias table maps to
    // an installed CJK family.
    static const CFont font = [] {
        CFont f;
        LOGFONT lf;
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfFaceName = L"MS Shell Dlg";
        f.CreateFontIndirect(lf);
        return f;
    }();
    return font;
}

namespace {

// The 3D colours of one border line: top-left, then bottom-right.
struct EdgeColours {
    COLORREF topLeft;
    COLORREF bottomRight;
};

// A raised outer line is light at top-left and darkest at bottom-right; a sunken one is shadow at
// top-left and highlight at bottom-right.
EdgeColours OuterEdge(UINT edge)
{
    if (edge & BDR_RAISEDOUTER)
        return {GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)};
    return {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT)};
}

EdgeColours InnerEdge(UINT edge)
{
    if (edge & BDR_RAISEDINNER)
        return {GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)};
    return {GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)};
}

int QtTextFlags(UINT format)
{
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT; with neither flag the text is left-aligned.
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // DT_VCENTER and DT_BOTTOM take effect only together with DT_SINGLELINE.
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop; // vertical placement applies to single lines only
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    // Without DT_NOPREFIX, '&' underlines the next character and "&&" draws one ampersand.
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    return flags;
}

} // namespace

// The owned painter draws into target, and pixels_ is what other DCs read when they blit from this
// one. Antialiasing is off so lines and fills cover whole pixels.
CDC::CDC(QImage* target) : ownPainter_(std::make_unique<QPainter>(target)), pixels_(target)
{
    painter_ = ownPainter_.get();
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

CDC::CDC(QPainter* painter, QImage* pixels) : painter_(painter), pixels_(pixels)
{
    // Paired with the restore in the destructor, so a borrowed painter gets its caller's state
    // back.
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

CDC::~CDC()
{
    // Ending the owned painter finishes its drawing into the image before anyone reads it.
    if (ownPainter_)
        ownPainter_->end();
    else
        painter_->restore();
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    // After the swap, color holds the previous text colour, which is returned.
    std::swap(textColor_, color);
    return color;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    std::swap(bkColor_, color);
    return color;
}

int CDC::SetBkMode(int mode)
{
    const int old = bkMode_;
    // Any other mode is ignored, but the current mode is still returned.
    if (mode == TRANSPARENT || mode == OPAQUE)
        bkMode_ = mode;
    return old;
}

int CDC::SetStretchBltMode(int mode)
{
    const int old = stretchMode_;
    stretchMode_ = mode;
    return old;
}

CPen CDC::SelectObject(const CPen& pen)
{
    CPen old = pen_;
    pen_ = pen;
    return old;
}

CBrush CDC::SelectObject(const CBrush& brush)
{
    CBrush old = brush_;
    brush_ = brush;
    return old;
}

CFont CDC::SelectObject(const CFont& font)
{
    CFont old = font_;
    font_ = font;
    return old;
}

POINT CDC::SetWindowOrg(int x, int y)
{
    // The origin is subtracted from every logical coordinate: with origin (100, 50), logical (110,
    // 60) lands on device pixel (10, 10).
    const POINT old = origin_;
    origin_.x = x;
    origin_.y = y;
    return old;
}

QPoint CDC::ToDevice(int x, int y) const { return QPoint(DeviceX(x), DeviceY(y)); }

QRect CDC::ToDevice(const RECT& r) const
{
    const int left = DeviceX(r.left), top = DeviceY(r.top);
    // RECT's right and bottom are exclusive, so {0, 0, 10, 5} becomes a 10-by-5 QRect at (0, 0).
    return QRect(left, top, DeviceX(r.right) - left, DeviceY(r.bottom) - top);
}

// A logical coordinate on the device, kept within the coordinates Qt computes with: anything
// beyond lies far outside every device, so what is drawn stays the same.
int CDC::DeviceX(int x) const { return ToQtCoordinate(SatSub(x, origin_.x)); }
int CDC::DeviceY(int y) const { return ToQtCoordinate(SatSub(y, origin_.y)); }

RECT CDC::GetClipBox() const
{
    QRect box;
    if (painter_->hasClipping())
        box = painter_->clipBoundingRect().toAlignedRect();
    else if (painter_->device())
        box = QRect(0, 0, painter_->device()->width(), painter_->device()->height());
    // The device box is shifted back by the origin into logical coordinates. With no clip and no
    // device, the result is an empty rect at the origin.
    box.translate(origin_.x, origin_.y);
    return FromQRect(box);
}

void CDC::IntersectClipRect(const RECT& rect)
{
    // Narrows an existing clip, or sets a new one when there is none.
    painter_->setClipRect(ToDevice(rect), painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void CDC::FillDevice(const QRect& rect, COLORREF color)
{
    // Empty or inverted rects draw nothing.
    if (rect.width() > 0 && rect.height() > 0)
        painter_->fillRect(rect, ColorRefToQColor(color));
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) { FillDevice(ToDevice(rect), color); }

void CDC::FillRect(const RECT& rect, const CBrush& brush)
{
    // A hollow brush fills nothing.
    if (!brush.IsHollow())
        FillSolidRect(rect, brush.Color());
}

void CDC::FrameRect(const RECT& rect, const CBrush& brush)
{
    if (brush.IsHollow() || IsRectEmpty(rect))
        return;
    const QRect r = ToDevice(rect);
    const COLORREF c = brush.Color();
    // Four one-pixel strips just inside the rect. QRect's bottom() and right() are the last pixels
    // inside it, so {0, 0, 4, 3} gets strips at rows 0 and 2 and at columns 0 and 3.
    FillDevice(QRect(r.left(), r.top(), r.width(), 1), c);
    FillDevice(QRect(r.left(), r.bottom(), r.width(), 1), c);
    FillDevice(QRect(r.left(), r.top(), 1, r.height()), c);
    FillDevice(QRect(r.right(), r.top(), 1, r.height()), c);
}

void CDC::DrawFocusRect(const RECT& rect)
{
    if (IsRectEmpty(rect))
        return;
    const QRect r = ToDevice(rect);
    QVector<QPoint> dots;
    auto dot = [&dots](int x, int y) {
        // Only pixels where x + y is even are drawn, which gives the dotted pattern. Because the
        // XOR with white inverts them, drawing the same rect twice erases it.
        if (((x + y) & 1) == 0)
            dots.append(QPoint(x, y));
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        // A one-row rect is not drawn twice, since the second XOR would cancel the first.
        if (r.bottom() != r.top())
            dot(x, r.bottom());
    }
    // The sides skip the corner rows the loop above has already drawn.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        if (r.right() != r.left())
            dot(r.right(), y);
    }
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->setPen(QPen(Qt::white, 1));
    painter_->drawPoints(dots.constData(), dots.size());
    painter_->restore();
}

BOOL CDC::DrawEdge(RECT& rect, UINT edge, UINT flags)
{
    RECT r = rect;
    auto border = [this, flags](RECT& box, EdgeColours colours) {
        if (IsRectEmpty(box))
            return;
        const QRect d = ToDevice(box);
        if (flags & BF_TOP)
            FillDevice(QRect(d.left(), d.top(), d.width(), 1), colours.topLeft);
        if (flags & BF_LEFT)
            FillDevice(QRect(d.left(), d.top(), 1, d.height()), colours.topLeft);
        if (flags & BF_BOTTOM)
            FillDevice(QRect(d.left(), d.bottom(), d.width(), 1), colours.bottomRight);
        if (flags & BF_RIGHT)
            FillDevice(QRect(d.right(), d.top(), 1, d.height()), colours.bottomRight);
        // Each line shrinks the box by one pixel on every side it drew, so the inner line sits
        // inside the outer one. For example, {0, 0, 10, 10} with both lines on all four sides ends
        // as {2, 2, 8, 8}, which BF_ADJUST hands back to the caller.
        box.left += (flags & BF_LEFT) ? 1 : 0;
        box.top += (flags & BF_TOP) ? 1 : 0;
        box.right -= (flags & BF_RIGHT) ? 1 : 0;
        box.bottom -= (flags & BF_BOTTOM) ? 1 : 0;
    };
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER))
        border(r, OuterEdge(edge));
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))
        border(r, InnerEdge(edge));
    if (flags & BF_MIDDLE)
        FillSolidRect(r, GetSysColor(COLOR_3DFACE));
    if (flags & BF_ADJUST)
        rect = r;
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    // PATCOPY fills with the selected brush; any other raster code returns FALSE and draws
    // nothing.
    const RECT r = MakeRect(x, y, x + width, y + height);
    switch (rop) {
    case PATCOPY:
        FillRect(r, brush_);
        return TRUE;
    case WHITENESS:
        FillSolidRect(r, RGB(255, 255, 255));
        return TRUE;
    case BLACKNESS:
        FillSolidRect(r, RGB(0, 0, 0));
        return TRUE;
    default:
        return FALSE;
    }
}

POINT CDC::MoveTo(int x, int y)
{
    const POINT old = current_;
    // The current position is kept in logical coordinates and goes through the origin when a line
    // is drawn.
    current_.x = x;
    current_.y = y;
    return old;
}

void CDC::StrokeSegment(QPoint from, QPoint to)
{
    // A null pen or a zero-length segment draws nothing.
    if (pen_.IsNull() || from == to)
        return;
    const QColor colour = ColorRefToQColor(pen_.Color());
    // Wide or patterned pens go through QPainter, which has round caps and includes both
    // endpoints.
    if (pen_.Width() > 1 || pen_.Style() != PS_SOLID) {
        QPen pen(colour, pen_.Width(),
                 pen_.Style() == PS_DASH  ? Qt::DashLine
                 : pen_.Style() == PS_DOT ? Qt::DotLine
                                          : Qt::SolidLine,
                 Qt::RoundCap, Qt::RoundJoin);
        painter_->save();
        painter_->setPen(pen);
        painter_->drawLine(from, to);
        painter_->restore();
        return;
    }
    // One-pixel line from 'from' up to, not including, 'to'. Straight ones (frames, separators,
    // most of what is drawn) are a one-pixel fill.
    if (from.y() == to.y()) {
        // The end pixel is excluded: from x = 5 to x = 2, left is 3 and the width is 3, which
        // covers 3, 4 and 5.
        const int left = from.x() < to.x() ? from.x() : to.x() + 1;
        FillDevice(QRect(left, from.y(), std::abs(to.x() - from.x()), 1), pen_.Color());
        return;
    }
    if (from.x() == to.x()) {
        const int top = from.y() < to.y() ? from.y() : to.y() + 1;
        FillDevice(QRect(from.x(), top, 1, std::abs(to.y() - from.y())), pen_.Color());
        return;
    }
    // Bresenham's line. The error term holds dx plus a negative dy, and each step moves x, y or
    // both. The loop stops before appending 'to', so the end pixel is left out, just as on the
    // straight paths.
    QVarLengthArray<QPoint, 256> points;
    int x = from.x(), y = from.y();
    const int dx = std::abs(to.x() - x), sx = x < to.x() ? 1 : -1;
    const int dy = -std::abs(to.y() - y), sy = y < to.y() ? 1 : -1;
    int err = dx + dy;
    while (x != to.x() || y != to.y()) {
        points.append(QPoint(x, y));
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // Only the pen is put back here, which avoids a full save and restore for every segment.
    const QPen old = painter_->pen();
    painter_->setPen(QPen(colour, 1));
    painter_->drawPoints(points.constData(), points.size());
    painter_->setPen(old);
}

BOOL CDC::LineTo(int x, int y)
{
    // The position moves even when nothing is drawn, so the next LineTo continues from this point.
    StrokeSegment(ToDevice(current_.x, current_.y), ToDevice(x, y));
    current_.x = x;
    current_.y = y;
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    // Draws consecutive segments and leaves the current position untouched.
    if (!points || count < 2)
        return FALSE;
    for (int i = 1; i < count; ++i)
        StrokeSegment(ToDevice(points[i - 1].x, points[i - 1].y), ToDevice(points[i].x, points[i].y));
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    // An empty or inverted rectangle draws nothing but still reports success.
    if (right <= left || bottom <= top)
        return TRUE;
    const QRect r = ToDevice(MakeRect(left, top, right, bottom));
    if (pen_.IsNull()) {
        // Without an outline the filled area is one pixel smaller on the right and bottom.
        if (!brush_.IsHollow())
            FillDevice(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), brush_.Color());
        return TRUE;
    }
    if (!brush_.IsHollow())
        FillDevice(r, brush_.Color());
    // Each segment excludes its end pixel and the next one starts there, closing back at the
    // top-left corner. Every outline pixel is set exactly once, and the outline sits on the fill's
    // last row and column.
    const QPoint corners[] = {r.topLeft(), QPoint(r.right(), r.top()), r.bottomRight(), QPoint(r.left(), r.bottom()),
                              r.topLeft()};
    for (int i = 1; i < 5; ++i)
        StrokeSegment(corners[i - 1], corners[i]);
    return TRUE;
}

// With no created font selected, the default GUI font is used.
QFont CDC::CurrentQFont() const { return font_.IsCreated() ? font_.GetQFont() : GetDefaultGuiFont().GetQFont(); }

int CDC::DrawText(const std::wstring& text, RECT& rect, UINT format)
{
    // Empty text returns 0 and leaves rect unchanged, even with DT_CALCRECT.
    if (text.empty())
        return 0;
    const QFont font = CurrentQFont();
    const QFontMetrics metrics(font);
    const int flags = QtTextFlags(format);
    QString s = QString::fromStdWString(text);
    const QRect box = ToDevice(rect);

    if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT))
        s = metrics.elidedText(s, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight,
                               std::max(0, box.width()), flags & Qt::TextShowMnemonic);

    // The laid-out extent is only needed to measure, or for the height of several lines.
    const bool single = (format & DT_SINGLELINE) != 0;
    QRect extent;
    if ((format & DT_CALCRECT) || !single) {
        const bool wrap = (flags & Qt::TextWordWrap) != 0;
        // When text does not wrap, a very wide box keeps lines from breaking. The alignment flags
        // are stripped so the extent measures size only, anchored at the box's top-left.
        const QRect layoutBox(box.left(), box.top(), wrap ? std::max(1, box.width()) : 1 << 20, 1 << 20);
        extent = metrics.boundingRect(
            layoutBox, flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
    }
    // A single line is always one font line high, whatever the text.
    const int height = single ? metrics.height() : extent.height();
    if (format & DT_CALCRECT) {
        // DT_CALCRECT keeps rect's left and top, sets its size to the measured text and draws
        // nothing.
        rect.right = rect.left + extent.width();
        rect.bottom = rect.top + height;
        return height;
    }

    painter_->save();
    // Clipping is limited to the box within any existing clip; the restore below undoes it.
    if (!(format & DT_NOCLIP))
        painter_->setClipRect(box, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter_->setFont(font);
    if (bkMode_ == OPAQUE) {
        // The opaque background covers only the placed text, not the whole box.
        const QRect placed = metrics.boundingRect(box, flags, s);
        FillDevice(placed, bkColor_);
    }
    painter_->setPen(ColorRefToQColor(textColor_));
    painter_->drawText(box, flags, s);
    painter_->restore();
    return height;
}

BOOL CDC::TextOut(int x, int y, const std::wstring& text)
{
    if (text.empty())
        return TRUE;
    const QFont font = CurrentQFont();
    const QFontMetrics metrics(font);
    const QString s = QString::fromStdWString(text);
    painter_->save();
    // (x, y) is the text's top-left corner. lfEscapement is in tenths of a degree
    // counter-clockwise, while Qt's positive angles turn clockwise, so 900 gives -90° and the text
    // runs upward.
    painter_->translate(ToDevice(x, y));
    if (font_.IsCreated() && font_.LogFont().lfEscapement != 0)
        painter_->rotate(-font_.LogFont().lfEscapement / 10.0);
    painter_->setFont(font);
    if (bkMode_ == OPAQUE)
        painter_->fillRect(QRect(0, 0, metrics.horizontalAdvance(s), metrics.height()), ColorRefToQColor(bkColor_));
    painter_->setPen(ColorRefToQColor(textColor_));
    // The baseline lies one ascent below the top.
    painter_->drawText(QPoint(0, metrics.ascent()), s);
    painter_->restore();
    return TRUE;
}

SIZE CDC::GetTextExtent(const std::wstring& text) const
{
    const QFont font = CurrentQFont();
    // The laid-out width, rounded up as DrawText measures a line, so both agree also for fonts
    // with fractional advances.
    SIZE size;
    size.cx = static_cast<LONG>(std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromStdWString(text))));
    size.cy = QFontMetrics(font).height();
    return size;
}

void CDC::DrawImageRect(const QImage& image, const QRect& dest, const QRect& source, QPainter::CompositionMode mode)
{
    // A null image or an empty destination or source draws nothing.
    if (image.isNull() || dest.width() <= 0 || dest.height() <= 0 || source.width() <= 0 || source.height() <= 0)
        return;
    // The two settings put back by hand: a full save and restore costs an allocation, and
    // the canvas draws many pictures every frame.
    const QPainter::CompositionMode oldMode = painter_->compositionMode();
    const bool oldSmooth = painter_->testRenderHint(QPainter::SmoothPixmapTransform);
    painter_->setCompositionMode(mode);
    // Smooth scaling happens only in HALFTONE stretch mode; otherwise each pixel is picked by
    // nearest neighbour.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == HALFTONE);
    painter_->drawImage(dest, image, source);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, oldSmooth);
    painter_->setCompositionMode(oldMode);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, const CDC* source, int sx, int sy, DWORD rop)
{
    // A BitBlt is a StretchBlt whose source and destination sizes are the same.
    return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, const CDC* source, int sx, int sy, int sw, int sh, DWORD rop)
{
    // The source must have a pixel image; a DC built on a borrowed painter without one cannot be
    // read.
    if (!source || !source->pixels_)
        return FALSE;
    const QImage& pixels = *source->pixels_;
    // The source DC's origin turns its logical coordinates into pixels of its image.
    const QRect from(sx - source->origin_.x, sy - source->origin_.y, sw, sh);
    const QRect to = ToDevice(MakeRect(x, y, x + width, y + height));
    if (rop == SRCCOPY && pixels_ != source->pixels_ && pixels.rect().contains(from)) {
        // The common case (a double buffer reaching its target): straight from the source.
        DrawImageRect(pixels, to, from, QPainter::CompositionMode_Source);
        return TRUE;
    }
    // A copy when a DC blits from its own pixels, or when the area reaches beyond the source
    // (where it reads as zero).
    const QImage part = pixels.copy(from);
    if (rop == SRCCOPY) {
        DrawImageRect(part, to, part.rect(), QPainter::CompositionMode_Source);
        return TRUE;
    }
    // Source pixels that are black in RGB, whatever their alpha, get the brush colour and all
    // others become transparent. The result is then blended over the target as a stencil.
    if (rop == ROP_BRUSH_WHERE_SOURCE_BLACK) {
        if (brush_.IsHollow())
            return TRUE;
        QImage stamp(part.size(), QImage::Format_ARGB32);
        const QRgb ink = ColorRefToQColor(brush_.Color()).rgb();
        for (int row = 0; row < part.height(); ++row) {
            for (int col = 0; col < part.width(); ++col)
                stamp.setPixel(col, row, (part.pixel(col, row) & 0xFFFFFF) == 0 ? ink : 0u);
        }
        DrawImageRect(stamp, to, stamp.rect(), QPainter::CompositionMode_SourceOver);
        return TRUE;
    }
    // Every other raster code returns FALSE and draws nothing.
    return FALSE;
}

void CDC::CopyImage(const QImage& image, const RECT& dest, const QRect& source)
{
    DrawImageRect(image, ToDevice(dest), source, QPainter::CompositionMode_Source);
}

void CDC::BlendImage(const QImage& image, const RECT& dest, const QRect& source)
{
    DrawImageRect(image, ToDevice(dest), source, QPainter::CompositionMode_SourceOver);
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const QPoint p = ToDevice(x, y);
    // CLR_INVALID for points outside the image, or when this DC has no pixel image.
    if (!pixels_ || !pixels_->valid(p))
        return CLR_INVALID;
    return QColorToColorRef(pixels_->pixelColor(p));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    const QPoint p = ToDevice(x, y);
    // Drawn through the painter so the clip applies. The return value is the requested colour, not
    // a value read back.
    FillDevice(QRect(p, QSize(1, 1)), color);
    return color;
}

// ---- image lists ---------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT flags, int /*initial*/, int /*grow*/)
{
    if (cx <= 0 || cy <= 0)
        return FALSE;
    // Creating again drops all earlier images. The initial and grow counts are not used.
    images_.clear();
    cx_ = cx;
    cy_ = cy;
    masked_ = (flags & ILC_MASK) != 0;
    created_ = true;
    return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask)
{
    CBitmap bitmap;
    // Frames are cx wide and as tall as the bitmap, and they are read left to right.
    if (!bitmap.LoadBitmap(bitmapId) || !Create(cx, bitmap.Height(), ILC_COLOR24 | ILC_MASK, 0, grow))
        return FALSE;
    Add(bitmap, mask);
    return TRUE;
}

int CImageList::Add(const CBitmap& bitmap, COLORREF mask)
{
    if (!created_ || bitmap.IsNull())
        return -1;
    // Columns left over are dropped: a 100-pixel strip with cx 16 gives 6 frames and leaves the
    // last 4 columns unused.
    const int count = bitmap.Width() / cx_;
    if (count <= 0)
        return -1;
    const int first = GetImageCount();
    const QImage source = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
    // Only RGB is compared, so the key matches whatever the alpha.
    const QRgb key = ColorRefToQColor(mask).rgb() & 0xFFFFFF;
    for (int i = 0; i < count; ++i) {
        QImage frame(cx_, cy_, QImage::Format_ARGB32);
        frame.fill(Qt::transparent);
        // Rows below the source's height stay transparent.
        for (int y = 0; y < cy_ && y < source.height(); ++y) {
            for (int x = 0; x < cx_; ++x) {
                const QRgb pixel = source.pixel(i * cx_ + x, y);
                frame.setPixel(x, y, (masked_ && (pixel & 0xFFFFFF) == key) ? 0u : pixel);
            }
        }
        images_.push_back(std::move(frame));
    }
    // The index of the first frame added, counting earlier images.
    return first;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT /*style*/) const
{
    if (!dc || index < 0 || index >= GetImageCount())
        return FALSE;
    const QImage& image = images_[static_cast<size_t>(index)];
    // Blended, so keyed pixels show what lies beneath. The style argument is not used.
    dc->BlendImage(image, MakeRect(at.x, at.y, at.x + cx_, at.y + cy_), image.rect());
    return TRUE;
}

void CImageList::DeleteImageList()
{
    images_.clear();
    created_ = false;
    cx_ = cy_ = 0;
}

SIZE CImageList::GetImageSize() const
{
    SIZE s;
    s.cx = cx_;
    s.cy = cy_;
    return s;
}

// ---- double buffers ------------------------------------------------------------------------

MemoryDCBuffer CMemoryDC::MakeBuffer(CDC* target, const RECT& rect)
{
    MemoryDCBuffer b;
    b.target = target;
    // An empty rect means the target's clip box in logical coordinates, so the buffer covers the
    // area the target can show.
    b.rect = IsRectEmpty(rect) && target ? target->GetClipBox() : rect;
    // At least 1 by 1 pixel, so the image is never zero-sized.
    const int w = std::max<LONG>(1, RectWidth(b.rect));
    const int h = std::max<LONG>(1, RectHeight(b.rect));
    b.buffer = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    b.buffer.fill(Qt::black); // a new bitmap: black until drawn or copied into
    return b;
}

CMemoryDC::CMemoryDC(CDC* target, const RECT& rect, bool copyFirst)
    : MemoryDCBuffer(MakeBuffer(target, rect)), CDC(&buffer)
{
    // With the origin at rect's top-left, callers draw in the target's coordinates: logical
    // (rect.left, rect.top) is buffer pixel (0, 0).
    SetWindowOrg(this->rect.left, this->rect.top);
    // copyFirst starts from the target's current pixels; otherwise the buffer stays black.
    if (copyFirst && target)
        BitBlt(this->rect.left, this->rect.top, RectWidth(this->rect), RectHeight(this->rect), target, this->rect.left,
               this->rect.top, SRCCOPY);
}

CMemoryDC::~CMemoryDC()
{
    // The buffer goes back to the same place on the target, through the target's own origin and
    // clip.
    if (target)
        target->BitBlt(rect.left, rect.top, RectWidth(rect), RectHeight(rect), this, rect.left, rect.top, SRCCOPY);
}

void PaintBuffered(QPaintDevice* widget, QImage& buffer, const std::function<void(CDC&)>& draw)
{
    if (!widget || widget->width() <= 0 || widget->height() <= 0)
        return;
    const QSize size(widget->width(), widget->height());
    // The image is reallocated only when the size or format changes; otherwise it is reused
    // between paints.
    if (buffer.size() != size || buffer.format() != QImage::Format_ARGB32_Premultiplied)
        buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Cleared to transparent on every paint, so nothing from an earlier frame shows through.
    buffer.fill(Qt::transparent);
    {
        // The scope ends the DC, and with it its painter, before the buffer is drawn onto the
        // widget.
        CDC dc(&buffer);
        draw(dc);
    }
    QPainter painter(widget);
    painter.drawImage(0, 0, buffer);
}

void PaintBuffered(QPaintDevice* widget, const std::function<void(CDC&)>& draw)
{
    // One buffer per thread, kept between paints; a paint that starts while another one is
    // drawing gets a buffer of its own.
    thread_local QImage shared;
    thread_local bool inUse = false;
    // A nested paint gets a new image so it does not overwrite the buffer the outer paint is still
    // drawing into.
    if (inUse) {
        QImage own;
        PaintBuffered(widget, own, draw);
        return;
    }
    // The guard clears the flag on every exit from this function, including one by exception out
    // of draw.
    struct Use {
        Use() { inUse = true; }
        ~Use() { inUse = false; }
    } use;
    PaintBuffered(widget, shared, draw);
}
