// The drawing layer: pixel rules of fills, frames, edges, lines, text placement, blits and
// image lists, the colour forms, the truncation helper, fonts and the numbered resources.
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"
#include "platform/ui/resources.h"
#include "platform/ui/sysmetrics.h"

namespace {

// RGB keeps red in the low byte, as the colour test's RGB(30, 144, 255) == 0xFF901E shows, so kRed
// is 0x0000FF and kBlue is 0xFF0000.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Every test draws onto one of these and reads pixels back through At, so the fill and the check
// go through the same colour conversion.
QImage Blank(int w, int h, COLORREF fill = kWhite)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(ColorRefToQColor(fill));
    return image;
}

// QColorToColorRef drops alpha (the colour test's alpha 7 still gives 0xFF901E), so a
// half-transparent pixel is compared by its colour only.
COLORREF At(const QImage& image, int x, int y) { return QColorToColorRef(image.pixelColor(x, y)); }

// The bounding box of pixels that differ from the background colour.
QRect Ink(const QImage& image, COLORREF background)
{
    // QRect() is null, and uniting a null rectangle with another gives the other, so the first
    // differing pixel starts the box; an image with no differing pixel gives an empty QRect, which
    // the tests read as nothing drawn.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) != background)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// TruncToInt drops the fraction toward zero and clamps what does not fit: 2147483647.5 gives
// INT_MAX, -2147483648.9 gives INT_MIN, 1e300 and infinity go to the ends of the range, and NaN
// gives 0.
TEST(Truncation, SaturatesTowardZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int out;
    } cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {0.0, 0},
        {nan, 0},
        {inf, INT_MAX},
        {-inf, INT_MIN},
        {1e300, INT_MAX},
        {-1e300, INT_MIN},
        {2147483647.5, INT_MAX},
        {-2147483648.9, INT_MIN},
        {2147483646.7, 2147483646},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncToInt(c.in), c.out) << c.in;
}

TEST(Geometry, RectangleArithmeticSaturates)
{
    // The skin's image "dest" of 0,1,9,INT_MIN placed into a control at (5, 5).
    RECT dest = MakeRect(0, 1, 9, INT_MIN);
    // Offsetting by (5, -5) moves top 1 to -4, while bottom INT_MIN - 5 would overflow and stays
    // at INT_MIN.
    OffsetRect(dest, 5, -5);
    EXPECT_EQ(dest, MakeRect(5, -4, 14, INT_MIN));
    // Height is bottom minus top: INT_MIN - (-4) = INT_MIN + 4 fits, so nothing is clamped here.
    EXPECT_EQ(RectHeight(dest), INT_MIN + 4);
    // INT_MIN - 10 would overflow, so the height clamps to INT_MIN.
    EXPECT_EQ(RectHeight(MakeRect(0, 10, 0, INT_MIN)), INT_MIN);
    // INT_MAX - INT_MIN overflows, so the width clamps to INT_MAX.
    EXPECT_EQ(RectWidth(MakeRect(INT_MIN, 0, INT_MAX, 0)), INT_MAX);
    RECT grown = MakeRect(INT_MIN + 1, 0, INT_MAX - 1, 0);
    // Left INT_MIN + 1 minus 10 clamps to INT_MIN and right INT_MAX - 1 plus 10 clamps to INT_MAX;
    // the negative dy shrinks vertically, so top 0 becomes 10 and bottom 0 becomes -10.
    InflateRect(grown, 10, -10);
    EXPECT_EQ(grown, MakeRect(INT_MIN, 10, INT_MAX, -10));
    EXPECT_EQ(SatAdd(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(SatSub(INT_MIN, 1), INT_MIN);
    EXPECT_EQ(SatSub(7, 9), -2);
    // Qt's rectangles get coordinates they can compute with.
    const QRect q = ToQRect(MakeRect(INT_MIN, -5, INT_MAX, 5));
    EXPECT_EQ(q.left(), -kQtCoordinateLimit);
    // Qt's right() is inclusive, one less than the clamped exclusive edge.
    EXPECT_EQ(q.right(), kQtCoordinateLimit - 1);
    EXPECT_EQ(q.height(), 10);
    EXPECT_EQ(ToQRect(MakeRect(1, 2, 4, 8)), QRect(1, 2, 3, 6));
}

// A COLORREF holds red in its low byte and no alpha, while MakeARGB puts alpha in the top byte:
// (0xFF, 0x12, 0x34, 0x56) reads back as 0xFF123456, and alpha 0x80 becomes QColor alpha 128.
TEST(Colours, ColorRefAndArgbConvertOnce)
{
    EXPECT_EQ(RGB(30, 144, 255), 0xFF901Eu);
    EXPECT_EQ(ColorRefToQColor(0xFF901E), QColor(30, 144, 255));
    EXPECT_EQ(QColorToColorRef(QColor(30, 144, 255, 7)), 0xFF901Eu);
    EXPECT_EQ(ArgbToQColor(MakeARGB(0x80, 1, 2, 3)), QColor(1, 2, 3, 128));
    EXPECT_EQ(ArgbValue(MakeARGB(0xFF, 0x12, 0x34, 0x56)), 0xFF123456u);
}

TEST(DeviceContext, FillsAndFramesExcludeRightAndBottom)
{
    QImage image = Blank(10, 10);
    {
        // The CDC lives in its own block, so it is gone before the image's pixels are read.
        CDC dc(&image);
        // Right and bottom are exclusive: (2, 2, 5, 4) covers columns 2 to 4 and rows 2 to 3, the
        // 3x2 ink box checked below.
        dc.FillSolidRect(MakeRect(2, 2, 5, 4), kRed);
        dc.SetWindowOrg(-5, -5); // logical (0,0) is device (5,5)
        // In device pixels the frame is the ring of the 3x3 square from (5, 5) to (7, 7), whose
        // only inside pixel is (6, 6).
        dc.FrameRect(MakeRect(0, 0, 3, 3), CBrush(kBlue));
    }
    // The copy keeps the ink check to the top-left 5x5, so the frame at (5, 5) does not widen the
    // box.
    EXPECT_EQ(Ink(image.copy(0, 0, 5, 5), kWhite), QRect(2, 2, 3, 2));
    EXPECT_EQ(At(image, 4, 3), kRed);
    EXPECT_EQ(At(image, 5, 5), kBlue);
    EXPECT_EQ(At(image, 7, 7), kBlue);
    EXPECT_EQ(At(image, 6, 6), kWhite); // a frame leaves the inside alone
    EXPECT_EQ(At(image, 8, 8), kWhite);
}

TEST(DeviceContext, LinesStopBeforeTheirEndPoint)
{
    QImage image = Blank(10, 10);
    {
        CDC dc(&image);
        dc.SelectObject(CPen(PS_SOLID, 1, kRed));
        const POINT corners[] = {{1, 1}, {6, 1}, {6, 4}};
        // Each segment stops one pixel short of its end, but the next segment starts there, so (6,
        // 1) is drawn as the second segment's start; only the final point (6, 4) stays white.
        dc.Polyline(corners, 3);
        dc.MoveTo(0, 8);
        // Covers columns 0 to 4 of row 8, leaving (5, 8) white.
        dc.LineTo(5, 8);
    }
    EXPECT_EQ(At(image, 1, 1), kRed);
    EXPECT_EQ(At(image, 6, 1), kRed);
    EXPECT_EQ(At(image, 6, 3), kRed);
    EXPECT_EQ(At(image, 6, 4), kWhite);
    EXPECT_EQ(At(image, 4, 8), kRed);
    EXPECT_EQ(At(image, 5, 8), kWhite);

    // Backwards and slanted lines keep the rule: the start point drawn, the end point not.
    const struct {
        POINT from, to;
        QRect ink;
    } cases[] = {
        {{7, 2}, {2, 2}, QRect(3, 2, 5, 1)}, {{4, 8}, {4, 1}, QRect(4, 2, 1, 7)}, {{1, 1}, {6, 6}, QRect(1, 1, 5, 5)},
        {{6, 1}, {1, 6}, QRect(2, 1, 5, 5)}, {{3, 3}, {3, 3}, QRect()},
    };
    // For example, (7, 2) to (2, 2) runs leftwards over columns 7 down to 3, an ink box at x 3 of
    // width 5; the diagonal (1, 1) to (6, 6) covers (1, 1) to (5, 5); a line to its own start
    // draws nothing.
    for (const auto& c : cases) {
        QImage line = Blank(10, 10);
        {
            CDC dc(&line);
            dc.SelectObject(CPen(PS_SOLID, 1, kRed));
            dc.MoveTo(c.from.x, c.from.y);
            dc.LineTo(c.to.x, c.to.y);
        }
        EXPECT_EQ(Ink(line, kWhite), c.ink) << c.from.x << "," << c.from.y;
        // A zero-length line draws no pixel at all, so there is no start pixel to check.
        if (!c.ink.isEmpty()) {
            EXPECT_EQ(At(line, c.from.x, c.from.y), kRed);
            EXPECT_EQ(At(line, c.to.x, c.to.y), kWhite);
        }
    }
}

TEST(DeviceContext, RectangleOutlinesWithPenAndFillsWithBrush)
{
    QImage image = Blank(10, 10);
    {
        CDC dc(&image);
        dc.SelectObject(CPen(PS_SOLID, 1, kRed));
        dc.SelectObject(CBrush(kBlue));
        // The pen outlines columns and rows 1 to 4 of (1, 1, 5, 5) and the brush fills the inside,
        // so (5, 5) stays white.
        dc.Rectangle(1, 1, 5, 5);
        // A hollow brush leaves the inside alone, while the pen still outlines (6, 6) to (8, 8).
        dc.SelectObject(CBrush::Stock(HOLLOW_BRUSH));
        dc.Rectangle(6, 6, 9, 9);
    }
    EXPECT_EQ(At(image, 1, 1), kRed);
    EXPECT_EQ(At(image, 4, 4), kRed);
    EXPECT_EQ(At(image, 2, 2), kBlue);
    EXPECT_EQ(At(image, 5, 5), kWhite);
    EXPECT_EQ(At(image, 8, 8), kRed);
    EXPECT_EQ(At(image, 7, 7), kWhite); // hollow inside
}

// A layer a template places anywhere (x="1e300") reaches the device context with edges at the
// ends of the int range, also after the origin moved: what lies on the device is drawn, what lies
// beyond is not, and no arithmetic runs out of range.
TEST(DeviceContext, EdgesFarOutsideTheDeviceDrawWhatTheyCover)
{
    QImage image = Blank(10, 10);
    {
        CDC dc(&image);
        dc.SetWindowOrg(-5, -5);
        // Logical bottom -3 plus the origin's shift of 5 is device row 2, exclusive, so rows 0 and
        // 1 turn red; the left and top edges at INT_MIN must not wrap when the origin is added.
        dc.FillSolidRect(MakeRect(INT_MIN, INT_MIN, INT_MAX, -3), kRed);           // device rows 0 and 1
        // Every side of this frame lies at an end of the int range, far off the 10x10 device, so
        // none of it shows.
        dc.FrameRect(MakeRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), CBrush(kBlue)); // off the device
        dc.SelectObject(CPen(PS_SOLID, 1, kBlue));
        dc.MoveTo(INT_MAX, 0); // device row 5, from beyond the right edge
        // Logical y 0 is device row 5; the line from INT_MAX to INT_MIN covers that whole row.
        dc.LineTo(INT_MIN, 0);
        dc.SelectObject(CBrush(kBlue));
        // Logical top 2 is device row 7, so the brush fills rows 7 to 9 across the device, while
        // the outline lies at the far edges.
        dc.Rectangle(INT_MIN, 2, INT_MAX, INT_MAX); // device rows 7 to 9, outline off the device
    }
    // Columns 0 and 9 of each row: red above row 2, blue on row 5 and on rows 7 to 9, white
    // everywhere else.
    for (int y = 0; y < 10; ++y) {
        const COLORREF expected = y < 2 ? kRed : (y == 5 || y >= 7) ? kBlue : kWhite;
        EXPECT_EQ(At(image, 0, y), expected) << y;
        EXPECT_EQ(At(image, 9, y), expected) << y;
    }
}

TEST(DeviceContext, EdgesUseTheSystemThreeDColours)
{
    struct Case {
        UINT edge;
        COLORREF outerTopLeft, outerBottomRight, innerTopLeft;
    };
    const Case cases[] = {
        {BDR_RAISEDOUTER, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), RGB(1, 2, 3)},
        // A lone inner border takes the outermost line.
        {BDR_SUNKENINNER, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), RGB(1, 2, 3)},
        {EDGE_ETCHED, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DHILIGHT)},
    };
    for (const Case& c : cases) {
        // The RGB(1, 2, 3) background marks every pixel the edge leaves alone.
        QImage image = Blank(10, 10, RGB(1, 2, 3));
        {
            CDC dc(&image);
            RECT r = MakeRect(1, 1, 9, 9);
            // With BF_RECT all four sides are drawn: the outer lines on row and column 1 at top
            // and left, and on row and column 8 at bottom and right, one inside the exclusive edge
            // 9.
            dc.DrawEdge(r, c.edge, BF_RECT);
        }
        EXPECT_EQ(At(image, 4, 1), c.outerTopLeft) << c.edge;
        EXPECT_EQ(At(image, 1, 4), c.outerTopLeft) << c.edge;
        EXPECT_EQ(At(image, 4, 8), c.outerBottomRight) << c.edge;
        EXPECT_EQ(At(image, 8, 4), c.outerBottomRight) << c.edge;
        // Row 2 holds the inner line: it stays background for the single borders and is the
        // highlight for EDGE_ETCHED.
        EXPECT_EQ(At(image, 4, 2), c.innerTopLeft) << c.edge;
        EXPECT_EQ(At(image, 0, 0), RGB(1, 2, 3));
    }

    // The separator's line: an etched edge along the top only.
    QImage image = Blank(10, 10, RGB(1, 2, 3));
    {
        CDC dc(&image);
        RECT r = MakeRect(0, 5, 10, 10);
        // With BF_TOP only the top side is drawn, as two rows: 5 in shadow and 6 in highlight,
        // while the rows below keep the background.
        dc.DrawEdge(r, EDGE_ETCHED, BF_TOP);
    }
    EXPECT_EQ(At(image, 3, 5), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(At(image, 3, 6), GetSysColor(COLOR_3DHILIGHT));
    EXPECT_EQ(At(image, 0, 7), RGB(1, 2, 3));
    EXPECT_EQ(At(image, 9, 7), RGB(1, 2, 3));
}

TEST(DeviceContext, FocusRectangleInvertsEveryOtherPixelAndUndoesItself)
{
    QImage image = Blank(12, 12, RGB(0, 0, 0));
    const QImage before = image;
    {
        CDC dc(&image);
        // The outline's pixels are inverted in turn: (2, 2) and (4, 2) become white on black and
        // (3, 2) stays black; the ink box from 2 to 9 matches the exclusive edges.
        dc.DrawFocusRect(MakeRect(2, 2, 10, 10));
    }
    EXPECT_EQ(At(image, 2, 2), kWhite);
    EXPECT_EQ(At(image, 3, 2), RGB(0, 0, 0));
    EXPECT_EQ(At(image, 4, 2), kWhite);
    EXPECT_EQ(At(image, 5, 5), RGB(0, 0, 0)); // inside untouched
    EXPECT_EQ(Ink(image, RGB(0, 0, 0)), QRect(2, 2, 8, 8));
    {
        CDC dc(&image);
        // Inverting the same pixels again restores them, so a second call on the same rectangle
        // erases the first, and the whole image compares equal.
        dc.DrawFocusRect(MakeRect(2, 2, 10, 10));
    }
    EXPECT_EQ(image, before);
}

TEST(DeviceContext, TextPlacementFollowsTheFormat)
{
    CFont font;
    font.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, L"幼圆");
    const RECT box = MakeRect(10, 10, 190, 50);
    // Each call draws on a fresh 200x60 white image with red text on a blue background, so the
    // results are compared by their ink boxes.
    auto draw = [&](const std::wstring& text, UINT format, int mode, RECT r = MakeRect(10, 10, 190, 50)) {
        QImage image = Blank(200, 60);
        CDC dc(&image);
        dc.SelectObject(font);
        dc.SetTextColor(kRed);
        dc.SetBkColor(kBlue);
        dc.SetBkMode(mode);
        dc.DrawText(text, r, format);
        return image;
    };

    // The box (10, 10, 190, 50) has its centre at (100, 30).
    const QRect centred = Ink(draw(L"WWWW", DT_CENTER | DT_VCENTER | DT_SINGLELINE, TRANSPARENT), kWhite);
    ASSERT_FALSE(centred.isEmpty());
    EXPECT_NEAR(centred.center().x(), 100, 3);
    EXPECT_NEAR(centred.center().y(), 30, 4);

    const QRect right = Ink(draw(L"WWWW", DT_RIGHT | DT_SINGLELINE, TRANSPARENT), kWhite);
    EXPECT_NEAR(right.right(), box.right - 1, 2);
    // Without vertical centring the text sits at the box's top, well above the centred ink.
    EXPECT_LT(right.top(), centred.top() - 5); // no vertical centring asked for

    // No horizontal flag keeps the text at the box's left.
    const QRect left = Ink(draw(L"WWWW", DT_VCENTER, TRANSPARENT), kWhite);
    EXPECT_NEAR(left.left(), box.left, 2);
    EXPECT_LT(left.top(), centred.top() - 5); // vertical centring applies to single lines only

    // Opaque mode paints the background colour behind the text; transparent mode does not.
    const QImage opaque = draw(L"WWWW", DT_SINGLELINE, OPAQUE);
    EXPECT_EQ(At(opaque, 11, 11), kBlue);
    EXPECT_EQ(At(draw(L"WWWW", DT_SINGLELINE, TRANSPARENT), 11, 11), kWhite);

    // Clipped to the rectangle, and an end ellipsis keeps a long text inside it.
    const std::wstring longText(60, L'W');
    const QRect clipped = Ink(draw(longText, DT_SINGLELINE, TRANSPARENT, MakeRect(10, 10, 60, 50)), kWhite);
    // The box's right edge of 60 is exclusive, so column 59 is the last one allowed.
    EXPECT_LE(clipped.right(), 59);
    const QRect elided =
        Ink(draw(longText, DT_SINGLELINE | DT_END_ELLIPSIS, TRANSPARENT, MakeRect(10, 10, 60, 50)), kWhite);
    EXPECT_LE(elided.right(), 59);
    // The elided text still fills most of the width, reaching at least column 40.
    EXPECT_GE(elided.right(), 40);

    // Measuring only: the rectangle's right and bottom become the extent, nothing is drawn.
    QImage image = Blank(200, 60);
    CDC dc(&image);
    dc.SelectObject(font);
    RECT calc = MakeRect(5, 5, 6, 6);
    // With DT_CALCRECT the call only measures: right and bottom are moved from the given left and
    // top to fit the text, and the return value is the height.
    const int height = dc.DrawText(L"WWWW", calc, DT_CALCRECT | DT_SINGLELINE | DT_CENTER);
    EXPECT_GT(height, 10);
    EXPECT_EQ(calc.bottom - calc.top, height);
    EXPECT_GT(calc.right - calc.left, 20);
    EXPECT_EQ(calc.right - calc.left, dc.GetTextExtent(L"WWWW").cx);
    // An empty string returns 0, and the image checked after it is still blank.
    RECT empty = box;
    EXPECT_EQ(dc.DrawText(L"", empty, DT_SINGLELINE), 0);
    EXPECT_TRUE(Ink(image, kWhite).isEmpty());
}

TEST(DeviceContext, TurnedTextRunsUpwards)
{
    CFont font;
    // Escapement and orientation are in tenths of a degree, so 900 turns the text by 90 degrees.
    font.CreateFont(16, 0, 900, 900, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    QImage image = Blank(40, 120);
    {
        CDC dc(&image);
        dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kRed);
        // Starting at (5, 110) near the bottom, the upward text must be taller than it is wide,
        // end no lower than row 110 and begin no further left than column 5.
        dc.TextOut(5, 110, L"Sidebar");
    }
    const QRect ink = Ink(image, kWhite);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), ink.width());
    EXPECT_LE(ink.bottom(), 110);
    EXPECT_GE(ink.left(), 5);
}

TEST(DeviceContext, BlitsCopyStretchAndStampThroughAMask)
{
    QImage source = Blank(4, 4, RGB(0, 0, 0));
    source.setPixelColor(1, 1, Qt::white);
    QImage target = Blank(10, 10, RGB(9, 9, 9));
    {
        CDC src(&source);
        src.SetWindowOrg(10, 10); // logical (10,10) is the source's first pixel
        CDC dc(&target);
        // Source (10, 10) goes through the source's origin to its pixel (0, 0), so the white pixel
        // at (1, 1) lands at (3, 3).
        EXPECT_TRUE(dc.BitBlt(2, 2, 4, 4, &src, 10, 10, SRCCOPY));
        EXPECT_EQ(dc.GetPixel(3, 3), kWhite);
        EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 0));
        // A point outside the 10x10 target reads as CLR_INVALID.
        EXPECT_EQ(dc.GetPixel(10, 0), CLR_INVALID);
    }
    // The 4x4 copy covers (2, 2) to (5, 5), so (6, 6) keeps its colour.
    EXPECT_EQ(At(target, 6, 6), RGB(9, 9, 9));

    QImage stamped = Blank(4, 4, RGB(9, 9, 9));
    {
        CDC src(&source);
        CDC dc(&stamped);
        dc.SelectObject(CBrush(kRed));
        // The selected brush is painted where the source is black, and the destination stays where
        // it is white.
        EXPECT_TRUE(dc.BitBlt(0, 0, 4, 4, &src, 0, 0, ROP_BRUSH_WHERE_SOURCE_BLACK));
    }
    EXPECT_EQ(At(stamped, 0, 0), kRed);
    EXPECT_EQ(At(stamped, 1, 1), RGB(9, 9, 9)); // white source keeps the destination

    QImage stretched = Blank(8, 8);
    {
        CDC src(&source);
        CDC dc(&stretched);
        // An 8x8 stretch of a 4x4 source doubles each pixel: source (1, 1) covers (2, 2) to (3,
        // 3).
        EXPECT_TRUE(dc.StretchBlt(0, 0, 8, 8, &src, 0, 0, 4, 4, SRCCOPY));
        QImage other = Blank(2, 2);
        QPainter painter(&other); // a DC without pixels cannot be a source
        CDC borrowed(&painter);
        EXPECT_FALSE(dc.BitBlt(0, 0, 1, 1, &borrowed, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(At(stretched, 2, 2), kWhite);
    EXPECT_EQ(At(stretched, 3, 3), kWhite);
    EXPECT_EQ(At(stretched, 4, 4), RGB(0, 0, 0));

    // A DC copying within its own pixels reads them as they were before the copy; an area
    // reaching beyond the source reads as zero there.
    QImage row = Blank(6, 1);
    row.setPixelColor(0, 0, Qt::red);
    row.setPixelColor(1, 0, Qt::blue);
    QImage beyond = Blank(4, 4);
    {
        CDC dc(&row);
        // Source and destination overlap; the original row red, blue, white, white shifted right
        // by one gives red, red, blue, white rather than a smear of red.
        EXPECT_TRUE(dc.BitBlt(1, 0, 4, 1, &dc, 0, 0, SRCCOPY));
        CDC src(&source);
        CDC edge(&beyond);
        // From source (2, 2), a 4x4 area reaches past the 4x4 source: only (2, 2) to (3, 3) exist,
        // so target (0, 0) to (1, 1) get real pixels and the rest read as zero, as checked at the
        // end.
        EXPECT_TRUE(edge.BitBlt(0, 0, 4, 4, &src, 2, 2, SRCCOPY));
    }
    EXPECT_EQ(At(row, 0, 0), kRed);
    EXPECT_EQ(At(row, 1, 0), kRed);
    EXPECT_EQ(At(row, 2, 0), kBlue);
    EXPECT_EQ(At(row, 3, 0), kWhite);
    EXPECT_EQ(beyond.pixel(1, 1), source.pixel(3, 3));

    // A copy leaves the painter's blending and smoothing as they were.
    QImage painted = Blank(4, 4);
    {
        CDC dc(&painted);
        // HALFTONE stretching is asked for during the copy; the checks below show the painter's
        // composition mode and smoothing as they were before it.
        dc.SetStretchBltMode(HALFTONE);
        dc.CopyImage(source, MakeRect(0, 0, 4, 4), source.rect());
        EXPECT_EQ(dc.Painter().compositionMode(), QPainter::CompositionMode_SourceOver);
        EXPECT_FALSE(dc.Painter().testRenderHint(QPainter::SmoothPixmapTransform));
    }
    // Zero is transparent black in ARGB32, unlike the white the image was filled with.
    EXPECT_EQ(beyond.pixel(2, 2), 0u);
    EXPECT_EQ(beyond.pixel(3, 0), 0u);
}

TEST(DeviceContext, BufferedPaintingStartsClearEveryTimeAndNests)
{
    QImage buffer;
    QImage first = Blank(10, 10);
    // The drawing goes into the buffer, then onto the target; the buffer's undrawn parts stay
    // transparent, so the target keeps its white there.
    PaintBuffered(&first, buffer, [](CDC& dc) { dc.FillSolidRect(MakeRect(0, 0, 5, 5), kRed); });
    EXPECT_EQ(At(first, 4, 4), kRed);
    EXPECT_EQ(At(first, 5, 5), kWhite) << "undrawn parts of the buffer are transparent";
    // The buffer's pixel address is kept to show below that a same-sized buffer is used again.
    const uchar* bits = buffer.constBits();

    QImage second = Blank(10, 10);
    PaintBuffered(&second, buffer, [](CDC& dc) { dc.FillSolidRect(MakeRect(5, 5, 10, 10), kBlue); });
    EXPECT_EQ(buffer.constBits(), bits) << "a buffer of the same size is used again";
    EXPECT_EQ(At(second, 0, 0), kWhite) << "nothing left from the paint before";
    EXPECT_EQ(At(second, 9, 9), kBlue);

    // The shared buffer, with a paint started from inside another one's drawing.
    QImage outer = Blank(8, 8), inner = Blank(4, 4);
    // The overload without a buffer argument uses the shared one; the nested paint inside the
    // outer drawing must leave the outer's pixels as they were, so (0, 0) stays red and the later
    // fill still lands.
    PaintBuffered(&outer, [&](CDC& dc) {
        dc.FillSolidRect(MakeRect(0, 0, 8, 8), kRed);
        PaintBuffered(&inner, [](CDC& innerDc) { innerDc.FillSolidRect(MakeRect(0, 0, 2, 2), kBlue); });
        dc.FillSolidRect(MakeRect(6, 6, 8, 8), kBlue);
    });
    EXPECT_EQ(At(outer, 0, 0), kRed);
    EXPECT_EQ(At(outer, 7, 7), kBlue);
    EXPECT_EQ(At(inner, 1, 1), kBlue);
    EXPECT_EQ(At(inner, 3, 3), kWhite);
}

TEST(ImageList, CutsFramesAndMasksTheirKeyColour)
{
    CBitmap strip;
    ASSERT_TRUE(strip.CreateBitmap(125, 10)); // four whole 30-pixel frames and a rest
    {
        CDC dc(&strip.Image());
        // Frame 2 spans columns 60 to 89: red, with a black band of 5 pixels at its left.
        dc.FillSolidRect(MakeRect(60, 0, 90, 10), kRed);
        dc.FillSolidRect(MakeRect(60, 0, 65, 10), RGB(0, 0, 0));
    }
    CImageList list;
    ASSERT_TRUE(list.Create(30, 10, ILC_COLOR24 | ILC_MASK, 4, 1));
    // Add returns the index of the first image added and takes whole frames only: 125 / 30 gives 4
    // and the 5-pixel rest is dropped; black is the mask colour.
    EXPECT_EQ(list.Add(strip, RGB(0, 0, 0)), 0);
    EXPECT_EQ(list.GetImageCount(), 4);

    QImage target = Blank(40, 10, kBlue);
    {
        CDC dc(&target);
        // Frame 2 is drawn at x 5: its black band over columns 5 to 9 is masked and its red covers
        // 10 to 34.
        EXPECT_TRUE(list.Draw(&dc, 2, POINT{5, 0}, ILD_NORMAL));
        // Index 4 lies past the last of the four images, so Draw fails.
        EXPECT_FALSE(list.Draw(&dc, 4, POINT{0, 0}, ILD_NORMAL));
    }
    EXPECT_EQ(At(target, 5, 5), kBlue); // masked black shows what was there
    EXPECT_EQ(At(target, 10, 5), kRed);
    EXPECT_EQ(At(target, 34, 5), kRed);
    EXPECT_EQ(At(target, 35, 5), kBlue);

    CBitmap narrow;
    narrow.CreateBitmap(20, 10);
    // A 20-pixel bitmap is narrower than one 30-pixel frame, so nothing is added and -1 comes
    // back.
    EXPECT_EQ(list.Add(narrow, 0), -1);
    EXPECT_FALSE(list.Create(0, 10, ILC_MASK, 1, 1));

    // From a bitmap resource: the tree's strip of four 50-pixel glyphs on white.
    CImageList glyphs;
    // The first argument is the bitmap resource's number and the second the frame width; white is
    // the mask colour, so white pixels get alpha 0.
    ASSERT_TRUE(glyphs.Create(200, 50, 1, RGB(0xFF, 0xFF, 0xFF)));
    EXPECT_EQ(glyphs.GetImageCount(), 4);
    EXPECT_EQ(glyphs.GetImageSize().cy, 50);
    EXPECT_EQ(glyphs.Image(0).pixelColor(0, 0).alpha(), 0) << "white is the mask";
    EXPECT_FALSE(CImageList().Create(9999, 50, 1, 0)) << "no such resource";
    EXPECT_FALSE(CImageList().Create(200, 0, 1, 0));
}

TEST(Fonts, AliasesWeightsAndHeights)
{
    // Several CJK and dialog face names resolve to the same family as 幼圆, while a Latin name
    // passes through unchanged.
    const QString cjk = ResolveFontFamily(L"幼圆");
    EXPECT_EQ(ResolveFontFamily(L"宋体").isEmpty(), false);
    EXPECT_EQ(ResolveFontFamily(L"微软雅黑"), cjk);
    EXPECT_EQ(ResolveFontFamily(L"MS Shell Dlg"), cjk);
    EXPECT_EQ(ResolveFontFamily(L"Arial"), QStringLiteral("Arial"));
    EXPECT_TRUE(QFontInfo(QFont(cjk)).family().contains(cjk, Qt::CaseInsensitive))
        << "the CJK font of the alias table is not installed";

    const struct {
        LONG weight;
        int qt;
    } weights[] = {{0, QFont::Normal},
                   {400, QFont::Normal},
                   {500, QFont::Medium},
                   {600, QFont::DemiBold},
                   {700, QFont::Bold},
                   {800, QFont::ExtraBold},
                   {450, 53},
                   {2000, 99}};
    // GDI weights map onto Qt's 0 to 99 scale: 0 means normal, the named steps map exactly, 450
    // lands between Normal and Medium at 53, and 2000 clamps to 99.
    for (const auto& w : weights)
        EXPECT_EQ(QtFontWeight(w.weight), w.qt) << w.weight;

    LOGFONT lf;
    lf.lfFaceName = L"幼圆";
    // A negative height is a character height, so -16 gives pixel size 16 directly.
    lf.lfHeight = -16;
    EXPECT_EQ(QFontFromLogFont(lf).pixelSize(), 16);
    lf.lfHeight = 24; // a cell height: ascent + descent fill it
    const QFontMetricsF cell(QFontFromLogFont(lf));
    // The tolerance of 1.5 pixels allows for rounding when the size is fitted to the cell.
    EXPECT_NEAR(cell.ascent() + cell.descent(), 24, 1.5);

    CFont font;
    LOGFONT out;
    // GetLogFont returns 0 before the font is created and 1 afterwards, when it fills out with the
    // font's LOGFONT.
    EXPECT_EQ(font.GetLogFont(&out), 0);
    font.CreateFontIndirect(lf);
    EXPECT_EQ(font.GetLogFont(&out), 1);
    EXPECT_EQ(out.lfHeight, 24);
    EXPECT_TRUE(font.DeleteObject());
    EXPECT_FALSE(font.IsCreated());
}

TEST(Resources, NumberedArtIsThereWithItsSizes)
{
    const struct {
        UINT id;
        const wchar_t* type;
        int width, height;
    } art[] = {
        {133, RT_BITMAP, 120, 30}, {134, RT_BITMAP, 120, 30}, {128, RT_ICON, 64, 64}, {216, L"png", 16, 16},
        {219, L"png", 16, 16},     {217, L"png", 18, 18},     {220, L"png", 16, 16},  {222, L"png", 16, 16},
        {223, L"png", 16, 16},     {224, L"png", 18, 18},     {225, L"png", 18, 18},  {237, L"png", 110, 40},
        {254, L"png", 94, 30},
    };
    for (const auto& a : art) {
        // Each id is looked up under its type, and the exact size shows that the right image was
        // found.
        const QImage image = LoadResourceImage(a.id, a.type);
        EXPECT_EQ(image.size(), QSize(a.width, a.height)) << a.id;
    }
    const QImage strip = LoadResourceImage(200, RT_BITMAP);
    EXPECT_EQ(strip.height(), 50);
    EXPECT_GT(strip.width(), 0);
    // Resource 200 is a row of 50-pixel glyphs, so its width is a whole multiple of 50.
    EXPECT_EQ(strip.width() % 50, 0);
    EXPECT_FALSE(LoadIconResource(128).isNull());
    EXPECT_FALSE(LoadResourceData(216, L"PNG").isEmpty()); // type names ignore case

    EXPECT_TRUE(LoadResourceData(9999, L"png").isEmpty());
    // A type that climbs out of the resource folder, an empty type, or an id the type does not
    // have all give empty data.
    EXPECT_TRUE(LoadResourceData(216, L"../png").isEmpty());
    EXPECT_TRUE(LoadResourceData(216, L"").isEmpty());
    // Resource 216 exists as a png and not as a bitmap, so loading it as RT_BITMAP gives a null
    // image.
    EXPECT_TRUE(LoadResourceImage(216, RT_BITMAP).isNull());

    CBitmap bitmap;
    // A failed load leaves the bitmap null, and a later good load still works.
    EXPECT_FALSE(bitmap.LoadBitmap(9999));
    EXPECT_TRUE(bitmap.IsNull());
    EXPECT_TRUE(bitmap.LoadBitmap(133));
    EXPECT_EQ(bitmap.Width(), 120);
}

TEST(DeviceContext, MemoryDCDrawsOffscreenAndCopiesBackOnce)
{
    QImage target = Blank(20, 20, kBlue);
    {
        CDC dc(&target);
        {
            // The buffer covers (5, 5, 15, 15) at the same logical coordinates as dc, and with
            // true the target's current pixels are copied into it first.
            CMemoryDC memory(&dc, MakeRect(5, 5, 15, 15), true);
            EXPECT_EQ(memory.GetPixel(5, 5), kBlue) << "copied in first, at the same logical place";
            // Only (5, 5) to (9, 9) of this fill lies inside the buffer; the rest is dropped.
            memory.FillSolidRect(MakeRect(0, 0, 10, 10), kRed); // partly outside the buffer
            EXPECT_EQ(At(target, 7, 7), kBlue) << "nothing reaches the target before the end";
        }
        // The buffer was copied back when memory went out of scope at the end of the block above.
        EXPECT_EQ(At(target, 5, 5), kRed);
        EXPECT_EQ(At(target, 9, 9), kRed);
        EXPECT_EQ(At(target, 10, 10), kBlue);
        EXPECT_EQ(At(target, 4, 4), kBlue) << "outside the rectangle is untouched";
        {
            CMemoryDC memory(&dc, MakeRect(0, 0, 0, 0), false); // empty: the whole clip box
            EXPECT_EQ(memory.GetClipBox(), MakeRect(0, 0, 20, 20));
            // Without the copy in, the whole buffer starts black and is copied back over the
            // target when the block ends, so (5, 5) turns black and only this fill stays white.
            memory.FillSolidRect(MakeRect(18, 18, 20, 20), kWhite);
        }
    }
    EXPECT_EQ(At(target, 19, 19), kWhite);
    EXPECT_EQ(At(target, 5, 5), RGB(0, 0, 0)) << "without copying first the buffer starts black";
}
