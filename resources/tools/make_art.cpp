// Draws the application's numbered art into resources/: the icon, the masked button and tree
// bitmaps and the PNG icons, all on the dark theme (background 0x171717, panels 0x323232,
// accent RGB(30,144,255)).
//
//   make_art <resources folder>
//
// Run it after changing a drawing and commit the files it writes; the build only packs them.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// kBackground is also the colour MaskedStrip replaces with the mask, so any pixel a drawing paints
// in exactly this colour ends up masked too.
const QColor kBackground(23, 23, 23);
const QColor kPanel(50, 50, 50);
const QColor kAccent(30, 144, 255);
const QColor kAccentDark(22, 108, 196);
const QColor kLight(232, 236, 240);
const QColor kMuted(176, 190, 202);
const QColor kDim(96, 104, 112);
const QColor kDanger(232, 72, 85);
const QColor kDangerDark(186, 48, 60);
// Captions are drawn in this family; when it is not installed Qt substitutes another font, which
// changes the measured caption widths.
const QString kFontFamily = QStringLiteral("WenQuanYi Zen Hei");

using Painting = std::function<void(QPainter&, const QRectF&)>;

QImage Canvas(int w, int h, const QColor& fill)
{
    // Keeps an alpha channel so Icon can start from a fully transparent canvas.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void Smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// Round caps and joins soften the ends and corners of the thin glyph strokes.
QPen Stroke(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A transparent PNG of w x h painted by draw.
QImage Icon(int w, int h, const Painting& draw)
{
    QImage image = Canvas(w, h, Qt::transparent);
    QPainter p(&image);
    Smooth(p);
    // The painting gets the whole canvas as its rect, so the glyph functions centre themselves on
    // r.center().
    draw(p, QRectF(0, 0, w, h));
    return image;
}

// A bitmap whose background is the dark theme while drawing (so antialiased edges blend into
// it) and then becomes the mask colour.
QImage MaskedStrip(int frameW, int frameH, int frames, const QColor& mask,
                   const std::function<void(QPainter&, const QRectF&, int)>& draw)
{
    // Frames sit side by side: frame i spans x from i*frameW to (i+1)*frameW, so four 30-pixel
    // window button frames make a 120x30 strip.
    QImage image = Canvas(frameW * frames, frameH, kBackground);
    {
        QPainter p(&image);
        Smooth(p);
        for (int i = 0; i < frames; ++i)
            draw(p, QRectF(i * frameW, 0, frameW, frameH), i);
    }
    // RGB32 drops alpha so pixel() compares opaque colours. Only pixels left at exactly the
    // background colour are swapped, so antialiased edge pixels keep their dark blend.
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    const QRgb bg = kBackground.rgb();
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            if (out.pixel(x, y) == bg)
                out.setPixel(x, y, mask.rgb());
        }
    }
    return out;
}

// ---- window buttons (four frames: normal, hover, pushed, disabled) --------------------------

void WindowButtonFrame(QPainter& p, const QRectF& r, int state, bool close)
{
    // The close button's hover and pushed fills are the reds; other buttons get grey on hover and
    // the dark accent when pushed.
    const QColor hoverFill = close ? kDanger : QColor(64, 64, 64);
    const QColor pushFill = close ? kDangerDark : kAccentDark;
    const QRectF box = r.adjusted(2, 2, -2, -2);
    // States 0 and 3 (normal and disabled) draw no fill, leaving background that MaskedStrip turns
    // into the mask.
    if (state == 1 || state == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == 1 ? hoverFill : pushFill);
        p.drawRoundedRect(box, 5, 5);
    }
    // Ink is dim when disabled, a light grey when normal, and kLight on hover and pushed.
    const QColor ink = state == 3 ? kDim : (state == 0 ? QColor(200, 204, 208) : kLight);
    p.setPen(Stroke(ink, 1.8));
    // The pushed frame shifts the glyph half a pixel down and right.
    const QPointF c = r.center() + (state == 2 ? QPointF(0.5, 0.5) : QPointF());
    if (close) {
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    } else {
        // A single horizontal dash 12 pixels wide, half a pixel below the centre.
        p.drawLine(c + QPointF(-6, 0.5), c + QPointF(6, 0.5));
    }
}

// ---- tree and layer glyphs ------------------------------------------------------------------

void Chevron(QPainter& p, const QRectF& r, bool down, const QColor& c)
{
    p.setPen(Stroke(c, 1.8));
    const QPointF m = r.center();
    // With down, the point of the V faces down; otherwise it faces right.
    if (down) {
        p.drawPolyline(QPolygonF({m + QPointF(-4, -2), m + QPointF(0, 2), m + QPointF(4, -2)}));
    } else {
        p.drawPolyline(QPolygonF({m + QPointF(-2, -4), m + QPointF(2, 0), m + QPointF(-2, 4)}));
    }
}

void Eye(QPainter& p, const QRectF& r, bool open)
{
    const QColor c = open ? kMuted : kDim;
    const QPointF m = r.center();
    QPainterPath lids;
    lids.moveTo(m + QPointF(-7, 0));
    // Two quadratic curves from the left corner to the right and back form the lids; control
    // points 7.5 above and below set how wide they open.
    lids.quadTo(m + QPointF(0, -7.5), m + QPointF(7, 0));
    lids.quadTo(m + QPointF(0, 7.5), m + QPointF(-7, 0));
    p.setPen(Stroke(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lids);
    // A closed eye gets a diagonal slash instead of a pupil.
    if (open) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(m, 2.4, 2.4);
    } else {
        p.setPen(Stroke(c, 1.6));
        p.drawLine(m + QPointF(-6, 6), m + QPointF(6, -6));
    }
}

void Trash(QPainter& p, const QRectF& r, const QColor& c)
{
    const QPointF m = r.center();
    p.setPen(Stroke(c, 1.4));
    p.setBrush(Qt::NoBrush);
    // A lid line, a short handle, then a can 9 wide at the top tapering to 7 at the bottom, with
    // two lines inside.
    p.drawLine(m + QPointF(-6, -4), m + QPointF(6, -4));
    p.drawLine(m + QPointF(-2, -6), m + QPointF(2, -6));
    QPainterPath can;
    can.moveTo(m + QPointF(-4.5, -4));
    can.lineTo(m + QPointF(-3.5, 6));
    can.lineTo(m + QPointF(3.5, 6));
    can.lineTo(m + QPointF(4.5, -4));
    p.drawPath(can);
    p.drawLine(m + QPointF(-1.2, -1.5), m + QPointF(-1, 3.5));
    p.drawLine(m + QPointF(1.2, -1.5), m + QPointF(1, 3.5));
}

// A slideshow arrow: a translucent disc with a white chevron pointing left or right.
void SlideArrow(QPainter& p, const QRectF& r, bool next)
{
    const QPointF m = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    // A disc of radius 26 in the 64-pixel canvas leaves a 6-pixel margin.
    p.drawEllipse(m, 26, 26);
    p.setPen(Stroke(QColor(255, 255, 255, 230), 4.5));
    p.setBrush(Qt::NoBrush);
    // d mirrors the x offsets: for next the tip is at +6 from the centre, for previous at -6.
    const double d = next ? 1 : -1;
    p.drawPolyline(QPolygonF({m + QPointF(-5 * d, -11), m + QPointF(6 * d, 0), m + QPointF(-5 * d, 11)}));
}

void Padlock(QPainter& p, const QRectF& r, bool locked)
{
    const QPointF m = r.center();
    const QColor c = locked ? kAccent : kMuted;
    p.setPen(Stroke(c, 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(m + QPointF(-3.5, -1));
    shackle.lineTo(m + QPointF(-3.5, -3.5));
    // The rect spans m.y()-7 to m.y(), so the arc is a half circle of radius 3.5 from the left leg
    // over the top to the right.
    shackle.arcTo(QRectF(m.x() - 3.5, m.y() - 7, 7, 7), 180, -180);
    // Locked, the right leg reaches down to the body's top at -1; open, it stops 1.5 higher,
    // leaving a gap.
    if (locked)
        shackle.lineTo(m + QPointF(3.5, -1));
    else
        shackle.lineTo(m + QPointF(3.5, -2.5));
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(m.x() - 5.5, m.y() - 1, 11, 8), 1.5, 1.5);
    // The keyhole is painted in the background colour, not cut out, so it shows dark even on the
    // transparent icon.
    p.setBrush(kBackground);
    p.drawEllipse(m + QPointF(0, 3), 1.2, 1.2);
}

void PlusBadge(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // Inset by half a pixel so the antialiased disc edge stays inside the 18-pixel canvas.
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Stroke(Qt::white, 1.8));
    const QPointF m = r.center();
    p.drawLine(m + QPointF(-4, 0), m + QPointF(4, 0));
    p.drawLine(m + QPointF(0, -4), m + QPointF(0, 4));
}

// A pill button with a glyph and a caption.
void CaptionButton(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, const QColor& ink,
                   const QString& caption, int pixelSize, const std::function<void(QPainter&, const QPointF&)>& glyph)
{
    // An invalid border colour, such as a default QColor, means no outline.
    p.setPen(border.isValid() ? QPen(border, 1.2) : QPen(Qt::NoPen));
    p.setBrush(fill);
    // A radius of half the height minus 1 rounds the ends fully: a 40-high button gives a 38-high
    // rect with radius 19.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    QFont font(kFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(caption);
    const double glyphWidth = 14;
    // The 14-pixel glyph slot, a 6-pixel gap and the text are centred as one group; start is the
    // group's left edge.
    const double start = r.center().x() - (glyphWidth + 6 + textWidth) / 2;
    glyph(p, QPointF(start + glyphWidth / 2, r.center().y()));
    p.setPen(ink);
    p.drawText(QRectF(start + glyphWidth + 6, r.top(), textWidth + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               caption);
}

// ---- tree image strip (scene, picture, text, camera) ----------------------------------------

void TreeGlyph(QPainter& p, const QRectF& r, int index)
{
    const QPointF m = r.center();
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(kMuted, 2.2));
    // index is the frame number from MaskedStrip, so frames run scene, picture, text, camera; any
    // index from 3 up draws the camera.
    switch (index) {
    case 0: { // scene: a screen on a stand
        p.drawRoundedRect(QRectF(m.x() - 15, m.y() - 12, 30, 20), 3, 3);
        p.drawLine(m + QPointF(0, 8), m + QPointF(0, 13));
        p.drawLine(m + QPointF(-7, 14), m + QPointF(7, 14));
        break;
    }
    case 1: { // picture: a frame with a hill and a sun
        p.drawRoundedRect(QRectF(m.x() - 15, m.y() - 12, 30, 24), 3, 3);
        p.drawPolyline(QPolygonF(
            {m + QPointF(-12, 9), m + QPointF(-3, -1), m + QPointF(3, 5), m + QPointF(7, 1), m + QPointF(12, 7)}));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // The sun is filled in the accent colour with the pen cleared, so it has no outline.
        p.drawEllipse(m + QPointF(7, -5), 3, 3);
        break;
    }
    case 2: { // text
        QFont font(kFontFamily);
        font.setPixelSize(30);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kMuted);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    default: { // channel user: a camera
        p.drawRoundedRect(QRectF(m.x() - 15, m.y() - 9, 21, 18), 3, 3);
        p.drawPolygon(QPolygonF({m + QPointF(8, -3), m + QPointF(15, -8), m + QPointF(15, 8), m + QPointF(8, 3)}));
        p.setPen(Qt::NoPen);
        p.setBrush(kDanger);
        p.drawEllipse(m + QPointF(-10, -4), 2, 2);
        break;
    }
    }
}

// ---- the application icon -------------------------------------------------------------------

QImage AppIcon(int size)
{
    return Icon(size, size, [size](QPainter& p, const QRectF& r) {
        // The drawing is laid out on a 64-unit grid scaled by s, so size 64 gives s = 1 and any
        // other size scales every coordinate and pen width alike.
        const double s = size / 64.0;
        QLinearGradient fill(r.topLeft(), r.bottomRight());
        fill.setColorAt(0, QColor(44, 160, 255));
        fill.setColorAt(1, QColor(18, 92, 190));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(2 * s, 2 * s, -2 * s, -2 * s), 14 * s, 14 * s);
        // A monitor with a play mark and a live dot.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(13 * s, 16 * s, 38 * s, 26 * s), 4 * s, 4 * s);
        p.drawLine(QPointF(24 * s, 49 * s), QPointF(40 * s, 49 * s));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(28 * s, 23 * s), QPointF(28 * s, 35 * s), QPointF(38 * s, 29 * s)}));
        p.setBrush(kDanger);
        p.drawEllipse(QPointF(47 * s, 18 * s), 5 * s, 5 * s);
    });
}

bool Save(const QImage& image, const QString& path)
{
    // Makes the target's folder first; a mkpath failure shows up as the save failing.
    QDir().mkpath(QFileInfo(path).path());
    // The file format is picked from the path's suffix, so the .bmp and .png paths choose their
    // encoders.
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run without a display; it must be set before
    // QGuiApplication starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exits with 2 for wrong usage, 1 when any image failed to save, and 0 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_art <resources folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    // Saves numbered icons under png/ and folds each result into ok, so one failure still lets the
    // rest be written.
    auto png = [&](int id, const QImage& image) { ok &= Save(image, dir + QStringLiteral("/png/%1.png").arg(id)); };

    ok &= Save(AppIcon(64), dir + "/icon/128.png");
    // Both window button strips use black as the mask colour; the tree strip uses white.
    ok &= Save(MaskedStrip(30, 30, 4, Qt::black,
                           [](QPainter& p, const QRectF& r, int i) { WindowButtonFrame(p, r, i, true); }),
               dir + "/bitmap/133.bmp");
    ok &= Save(MaskedStrip(30, 30, 4, Qt::black,
                           [](QPainter& p, const QRectF& r, int i) { WindowButtonFrame(p, r, i, false); }),
               dir + "/bitmap/134.bmp");
    ok &= Save(MaskedStrip(50, 50, 4, Qt::white, TreeGlyph), dir + "/bitmap/200.bmp");

    png(216, Icon(16, 16, [](QPainter& p, const QRectF& r) { Chevron(p, r, true, kMuted); }));
    png(219, Icon(16, 16, [](QPainter& p, const QRectF& r) { Chevron(p, r, false, kMuted); }));
    png(217, Icon(18, 18, PlusBadge));
    png(220, Icon(16, 16, [](QPainter& p, const QRectF& r) { Trash(p, r, kMuted); }));
    png(222, Icon(16, 16, [](QPainter& p, const QRectF& r) { Padlock(p, r, true); }));
    png(223, Icon(16, 16, [](QPainter& p, const QRectF& r) { Padlock(p, r, false); }));
    png(224, Icon(18, 18, [](QPainter& p, const QRectF& r) { Eye(p, r, false); }));
    png(225, Icon(18, 18, [](QPainter& p, const QRectF& r) { Eye(p, r, true); }));
    png(237, Icon(110, 40, [](QPainter& p, const QRectF& r) {
            CaptionButton(p, r, kDanger, QColor(), Qt::white, QStringLiteral("停止直播"), 15,
                          [](QPainter& q, const QPointF& c) {
                              q.setPen(Qt::NoPen);
                              q.setBrush(Qt::white);
                              q.drawRoundedRect(QRectF(c.x() - 5, c.y() - 5, 10, 10), 2, 2);
                          });
        }));
    png(254, Icon(94, 30, [](QPainter& p, const QRectF& r) {
            CaptionButton(p, r, kPanel, kAccent, kLight, QStringLiteral("推流信息"), 13,
                          [](QPainter& q, const QPointF& c) {
                              q.setPen(QPen(kAccent, 1.5, Qt::SolidLine, Qt::RoundCap));
                              q.setBrush(Qt::NoBrush);
                              // Angles are in sixteenths of a degree: each arc spans -45 to 45
                              // degrees, facing right, so the two form waves beside the dot.
                              q.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), -45 * 16, 90 * 16);
                              q.drawArc(QRectF(c.x() - 9, c.y() - 9, 18, 18), -45 * 16, 90 * 16);
                              q.setPen(Qt::NoPen);
                              q.setBrush(kAccent);
                              q.drawEllipse(QPointF(c.x() - 1, c.y()), 2, 2);
                          });
        }));
    // The slideshow arrows, installed beside the program by name.
    ok &= Save(Icon(64, 64, [](QPainter& p, const QRectF& r) { SlideArrow(p, r, false); }), dir + "/pre.png");
    ok &= Save(Icon(64, 64, [](QPainter& p, const QRectF& r) { SlideArrow(p, r, true); }), dir + "/next.png");
    return ok ? 0 : 1;
}
