#pragma once
// The drawing layer: device-context style drawing over QPainter on a QImage.
//
// A CDC draws into a QImage (owning its painter) or through a borrowed QPainter. It keeps the
// state the drawing code sets and restores (text and background colours, background mode,
// the selected pen, brush and font, stretch mode, window origin, clip) and draws with the
// pixel rules of the integer form: rectangles exclude their right and bottom edges, a line
// excludes its end point, one-pixel pens are never antialiased. Coordinates are logical:
// the device pixel is the logical point minus the window origin.
//
// Pens, brushes, fonts and bitmaps are values; SelectObject returns the object it replaced so
// the caller can select it back.
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/geometry.h"

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stretch modes.
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Raster operations of the blits.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// The brush where the source is black, the destination kept where it is white (used to stamp a
// monochrome mask in a colour).
constexpr DWORD ROP_BRUSH_WHERE_SOURCE_BLACK = 0x00B8074A;

// DrawText formats.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// DrawEdge borders and sides.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_ADJUST = 0x2000;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class CPen {
public:
    CPen() = default; // the null pen: draws nothing
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    void DeleteObject() { *this = CPen(); }
    static CPen Stock(int object);

    bool IsNull() const { return style_ == PS_NULL; }
    int Style() const { return style_; }
    int Width() const { return width_; }
    COLORREF Color() const { return color_; }

private:
    int style_ = PS_NULL;
    int width_ = 1;
    COLORREF color_ = 0;
};

class CBrush {
public:
    CBrush() = default; // the hollow brush: paints nothing
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    void DeleteObject() { *this = CBrush(); }
    static CBrush Stock(int object);

    bool IsHollow() const { return hollow_; }
    COLORREF Color() const { return color_; }

private:
    bool hollow_ = true;
    COLORREF color_ = 0;
};

// A bitmap: an image in memory (32-bit, opaque unless made from a picture with alpha).
class CBitmap {
public:
    CBitmap() = default;

    // Loads the numbered bitmap resource; FALSE (and nothing changes) when it is missing or
    // does not decode.
    BOOL LoadBitmap(UINT resourceId);
    // A bitmap of the given size, filled black; FALSE for a size of 0 or less.
    BOOL CreateBitmap(int width, int height);
    void Attach(QImage image) { image_ = std::move(image); }
    void DeleteObject() { image_ = QImage(); }

    bool IsNull() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

class CDC {
public:
    // Draws into target, which must outlive the DC; the painter ends when the DC goes.
    explicit CDC(QImage* target);
    // Draws through a borrowed painter. pixels, when given, is the image the painter paints on:
    // it makes GetPixel and the DC's use as a blit source possible.
    explicit CDC(QPainter* painter, QImage* pixels = nullptr);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter& Painter() { return *painter_; }
    QImage* Pixels() const { return pixels_; }

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bkColor_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }
    int SetStretchBltMode(int mode);

    CPen SelectObject(const CPen& pen);
    CBrush SelectObject(const CBrush& brush);
    CFont SelectObject(const CFont& font);
    const CPen& GetCurrentPen() const { return pen_; }
    const CBrush& GetCurrentBrush() const { return brush_; }
    const CFont& GetCurrentFont() const { return font_; }

    POINT SetWindowOrg(int x, int y);
    POINT GetWindowOrg() const { return origin_; }
    // The logical bounds of the drawable area (the clip, or the whole image).
    RECT GetClipBox() const;
    void IntersectClipRect(const RECT& rect);

    // Filling and frames.
    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillRect(const RECT& rect, const CBrush& brush);
    void FrameRect(const RECT& rect, const CBrush& brush);
    // The dotted focus outline, drawn by inverting every other pixel of the frame.
    void DrawFocusRect(const RECT& rect);
    // Three-dimensional borders in the system colours; BF_ADJUST shrinks rect by what was drawn.
    BOOL DrawEdge(RECT& rect, UINT edge, UINT flags);
    // Fills with the selected brush (PATCOPY), white (WHITENESS) or black (BLACKNESS).
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);

    // Lines and shapes with the selected pen (outline) and brush (inside).
    POINT MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL Polyline(const POINT* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }

    // Text in the selected font and the text colour; OPAQUE mode fills the text's box with the
    // background colour first. DrawText returns the height of the text (0 for an empty text);
    // with DT_CALCRECT it only sets rect's right and bottom to the text's extent.
    int DrawText(const std::wstring& text, RECT& rect, UINT format);
    // Writes text with its cell's top-left corner at (x, y), turned by the font's escapement.
    BOOL TextOut(int x, int y, const std::wstring& text);
    SIZE GetTextExtent(const std::wstring& text) const;

    // Copies from a DC that has pixels. SRCCOPY replaces the destination;
    // ROP_BRUSH_WHERE_SOURCE_BLACK paints the selected brush where the source is black.
    BOOL BitBlt(int x, int y, int width, int height, const CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, const CDC* source, int sx, int sy, int sw, int sh, DWORD rop);
    // Copies (SRCCOPY) or blends (alpha-aware source over) part of an image into a rectangle,
    // stretched as the stretch mode says.
    void CopyImage(const QImage& image, const RECT& dest, const QRect& source);
    void BlendImage(const QImage& image, const RECT& dest, const QRect& source);

    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF color);

private:
    QPoint ToDevice(int x, int y) const;
    QRect ToDevice(const RECT& r) const;
    int DeviceX(int x) const;
    int DeviceY(int y) const;
    void FillDevice(const QRect& rect, COLORREF color);
    QFont CurrentQFont() const;
    void StrokeSegment(QPoint from, QPoint to);
    void DrawImageRect(const QImage& image, const QRect& dest, const QRect& source, QPainter::CompositionMode mode);

    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    QImage* pixels_ = nullptr;
    COLORREF textColor_ = RGB(0, 0, 0);
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    int stretchMode_ = COLORONCOLOR;
    CPen pen_ = CPen::Stock(BLACK_PEN);
    CBrush brush_ = CBrush::Stock(WHITE_BRUSH);
    CFont font_;
    POINT origin_;
    POINT current_;
};

// The dialog font ("MS Shell Dlg", 12 pixels): what a DC draws text with before a font is
// selected, and the font of owner-drawn controls.
const CFont& GetDefaultGuiFont();

// The parts of the double buffer below that must exist before its DC does.
struct MemoryDCBuffer {
    QImage buffer;
    RECT rect;
    CDC* target = nullptr;
};

// A double buffer over a target DC: drawing goes into an image of rect's size whose window
// origin is rect's top-left corner (an empty rect means the target's clip box); with copyFirst
// the target's pixels are copied in first. Destruction copies the buffer back (SRCCOPY).
class CMemoryDC : private MemoryDCBuffer, public CDC {
public:
    CMemoryDC(CDC* target, const RECT& rect, bool copyFirst);
    ~CMemoryDC();

private:
    static MemoryDCBuffer MakeBuffer(CDC* target, const RECT& rect);
};

// Paints a widget through a back buffer of its size: draw renders into the buffer (cleared to
// transparent first), which then reaches the widget in one copy. Call it from paintEvent. The
// buffer is kept between paints and only reallocated when the size changes; a widget that
// paints often (every frame) passes its own, the other form shares one per thread.
void PaintBuffered(QPaintDevice* widget, QImage& buffer, const std::function<void(CDC&)>& draw);
void PaintBuffered(QPaintDevice* widget, const std::function<void(CDC&)>& draw);

// A list of equal-sized images cut from bitmaps, optionally with a mask colour that becomes
// transparent.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;

class CImageList {
public:
    // Makes an empty list of images of cx by cy; FALSE for a size of 0 or less.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Makes a masked list of cx-wide images (as high as the bitmap) and cuts the bitmap resource
    // into it; FALSE when the resource does not load or cx is 0 or less.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    // Cuts the bitmap into as many whole images as fit side by side and appends them; pixels of
    // the mask colour become transparent when the list was made with ILC_MASK. Returns the index
    // of the first new image, or -1 when nothing was added.
    int Add(const CBitmap& bitmap, COLORREF mask);
    BOOL Draw(CDC* dc, int index, POINT at, UINT style) const;
    void DeleteImageList();

    bool IsCreated() const { return created_; }
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    SIZE GetImageSize() const;
    const QImage& Image(int index) const { return images_.at(static_cast<size_t>(index)); }

private:
    bool created_ = false;
    bool masked_ = false;
    int cx_ = 0;
    int cy_ = 0;
    std::vector<QImage> images_;
};
