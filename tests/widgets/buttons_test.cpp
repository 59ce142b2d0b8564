// The owner-drawn button, the link label, the image button and the PNG resource image.
#include <QCursor>
#include <gtest/gtest.h>

#include "platform/ui/gdi.h"
#include "platform/ui/sysmetrics.h"
#include "tests/widgets/widget_test_util.h"
#include "widgets/ag_button.h"
#include "widgets/ag_link_ctrl.h"
#include "widgets/gdip_button.h"
#include "widgets/png_resource_image.h"
#include "widgets/ui_font.h"

using namespace widget_test;

namespace {

// Resource ids of the test images. kFramesBitmap is cut into four 30x30 frames, each painted in
// the colour of the same index in kFrameColours.
constexpr UINT kPremultiplyPng = 9001;
constexpr UINT kFacePng = 9002;
constexpr UINT kBrokenPng = 9003;
constexpr UINT kOpaquePng = 9004;
constexpr UINT kFramesBitmap = 9100;
// The default back colour. It shows where the frame bitmap is masked and, when the effect is on,
// in the normal frame edges.
constexpr COLORREF kBack = RGB(0, 160, 239);
const COLORREF kFrameColours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)};

// Fills the target with magenta so that any pixel the button leaves unpainted stands out, then
// calls DrawItem directly with the given state. The default 30x30 is the size of one frame.
QImage DrawButton(CAGButton& button, UINT itemState, QSize size = QSize(30, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    CDC dc(&image);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    item.pDC = &dc;
    item.itemState = itemState;
    item.rcItem = MakeRect(0, 0, size.width(), size.height());
    button.DrawItem(item);
    return image;
}

} // namespace

TEST(UIFont, MakesTheMainWindowFace)
{
    CFont font;
    // Height and weight pass straight into the LOGFONT, which also gets the GB2312 charset and the
    // Swiss family. The Qt family is whatever ResolveFontFamily maps the face to, and a null font
    // pointer makes the call fail.
    ASSERT_TRUE(CreateUIFont(&font, 24, 800));
    EXPECT_EQ(font.LogFont().lfFaceName, L"幼圆");
    EXPECT_EQ(font.LogFont().lfHeight, 24);
    EXPECT_EQ(font.LogFont().lfWeight, 800);
    EXPECT_EQ(font.LogFont().lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(font.LogFont().lfPitchAndFamily, FF_SWISS);
    EXPECT_EQ(font.GetQFont().family(), ResolveFontFamily(L"幼圆"));
    EXPECT_FALSE(CreateUIFont(nullptr, 12, 500));
}

TEST(AGButton, StateTableChoosesFrameAndColours)
{
    // frame indexes the button's frames: 0 normal, 1 hover, 2 pushed, 3 disabled. Pushed beats
    // disabled, and an override is clamped: 42 acts as 3, while -5 acts as no override, so hover
    // still gives frame 1.
    struct Case {
        int override_;
        bool hover;
        UINT itemState;
        int frame;
    };
    const Case cases[] = {
        {0, false, 0, 0},
        {0, true, 0, 1},
        {0, true, ODS_SELECTED, 2}, // pushed wins over hover
        {0, true, ODS_DISABLED, 3}, // disabled whatever the hover
        {0, false, ODS_SELECTED | ODS_DISABLED, 2},
        {3, false, 0, 3}, // the override replaces normal and hover
        {3, true, ODS_SELECTED, 2},
        {42, false, 0, 3}, // kept within the four states
        {-5, true, 0, 1},
    };
    for (const Case& c : cases) {
        CAGButton button;
        // With black as the mask colour, the masked corner pixel (2,2) shows kBack. The effect is
        // off so that no frame edge or focus rectangle is drawn over the sampled pixels.
        ASSERT_TRUE(button.SetBackImage(kFramesBitmap, RGB(0, 0, 0)));
        button.EnableFrameEffect(FALSE);
        button.SetStateOverride(c.override_);
        if (c.hover)
            Send(&button, QEvent::Enter);
        ASSERT_EQ(button.IsHovered(), c.hover);
        const QImage image = DrawButton(button, c.itemState);
        EXPECT_EQ(At(image, 15, 15), kFrameColours[c.frame]) << c.override_ << "/" << c.itemState;
        EXPECT_EQ(At(image, 2, 2), kBack) << "the masked corner shows the back colour";
    }
}

TEST(AGButton, BackImageIsCutIntoQuarters)
{
    CAGButton button;
    // Id 9999 loads nothing: the call fails and no image list is made.
    EXPECT_FALSE(button.SetBackImage(9999, 0));
    EXPECT_FALSE(button.BackImages().IsCreated());
    ASSERT_TRUE(button.SetBackImage(kFramesBitmap, 0));
    // The loaded bitmap yields four images of 30x30 each.
    EXPECT_EQ(button.BackImages().GetImageCount(), 4);
    EXPECT_EQ(button.BackImages().GetImageSize().cx, 30);
    EXPECT_EQ(button.BackImages().GetImageSize().cy, 30);
    EXPECT_FALSE(button.SetBackImage(9999, 0)); // a failed load keeps the frames
    EXPECT_EQ(button.BackImages().GetImageCount(), 4);
}

TEST(AGButton, FramesAndFocusFollowTheStateAndTheEffect)
{
    const COLORREF pink = RGB(1, 2, 3);
    struct Case {
        bool hover;
        UINT itemState;
        COLORREF topEdge, bottomEdge;
    };
    // With the effect on, row 0 and row 29 are the frame edges. Hover draws a light top and a dark
    // bottom, pushed swaps them, and row 1 already shows the pink back colour.
    const Case cases[] = {
        {false, 0, kBack, kBack}, // normal frame colour equals the back colour by default
        {true, 0, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)},
        {false, ODS_SELECTED, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)},
    };
    for (const Case& c : cases) {
        CAGButton button;
        button.SetBackColor(pink, pink, pink, pink);
        if (c.hover)
            Send(&button, QEvent::Enter);
        const QImage image = DrawButton(button, c.itemState);
        EXPECT_EQ(At(image, 10, 0), c.topEdge) << c.itemState;
        EXPECT_EQ(At(image, 10, 29), c.bottomEdge) << c.itemState;
        EXPECT_EQ(At(image, 10, 1), pink);
    }

    CAGButton button;
    button.SetBackColor(pink, pink, pink, pink);
    const QImage focused = DrawButton(button, ODS_FOCUS);
    EXPECT_NE(At(focused, 3, 3), pink); // the focus rectangle, 3 pixels in
    EXPECT_EQ(At(focused, 4, 3), pink);
    button.EnableFrameEffect(FALSE);
    const QImage plain = DrawButton(button, ODS_FOCUS);
    // Ink gives the box of pixels that differ from pink. It comes back empty, so with the effect
    // off the whole item is pink.
    EXPECT_EQ(Ink(plain, pink), QRect()) << "no frame and no focus rectangle without the effect";
}

TEST(AGButton, TextColourPerState)
{
    const COLORREF dark = RGB(20, 20, 20);
    struct Case {
        bool hover;
        UINT itemState;
        COLORREF text;
    };
    // Hover and pushed share a text colour, which is what lets the next test use a hovered button
    // as the reference for a pushed one.
    const Case cases[] = {
        {false, 0, RGB(255, 255, 255)},
        {true, 0, RGB(255, 200, 100)},
        {false, ODS_SELECTED, RGB(255, 200, 100)},
        {false, ODS_DISABLED, RGB(204, 204, 204)},
    };
    for (const Case& c : cases) {
        CAGButton button;
        button.setText(QStringLiteral("WWWW"));
        button.SetBackColor(dark, dark, dark, dark);
        button.EnableFrameEffect(FALSE);
        if (c.hover)
            Send(&button, QEvent::Enter);
        const QImage image = DrawButton(button, c.itemState, QSize(101, 41));
        EXPECT_TRUE(HasColour(image, c.text)) << c.itemState;
        // Ink is the bounding box of the text pixels. Its centre lies near (50,20) in the 101x41
        // item, with a few pixels of slack for the glyph shapes.
        const QRect ink = Ink(image, dark);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x(), 50, 3);
        EXPECT_NEAR(ink.center().y(), 20, 4);
    }
}

TEST(AGButton, PushedTextBoxMovesItsLeftAndBottomEdges)
{
    // Pushed, the text is centred in the item rectangle whose left edge moved one pixel right
    // and bottom edge one pixel down: where a hovered button (the same text colour) one pixel
    // narrower and taller centres it, one pixel further right. Two widths and two heights, so
    // that an edge left in place shows whatever the size of the text.
    const COLORREF dark = RGB(20, 20, 20);
    const auto draw = [&](bool hover, UINT itemState, QSize size) {
        CAGButton button;
        button.setText(QStringLiteral("WWWW"));
        button.SetBackColor(dark, dark, dark, dark);
        button.EnableFrameEffect(FALSE);
        if (hover)
            Send(&button, QEvent::Enter);
        return Ink(DrawButton(button, itemState, size), dark);
    };
    for (int width : {100, 101}) {
        for (int height : {40, 41}) {
            const QRect pushed = draw(false, ODS_SELECTED, QSize(width, height));
            // For example, at 100x40 the pushed text box runs from x=1 to 99 and is 41 high. The
            // reference is 99x41 starting at x=0, so the same centring lands one pixel further
            // left.
            const QRect reference = draw(true, 0, QSize(width - 1, height + 1));
            ASSERT_FALSE(reference.isEmpty());
            EXPECT_EQ(pushed, reference.translated(1, 0)) << width << "x" << height;
        }
    }
}

TEST(AGButton, HoverFollowsTheMouseAndPaints)
{
    RecordingWindow parent;
    parent.resize(100, 60);
    auto* button = new CAGButton(&parent);
    button->setGeometry(10, 10, 30, 30);
    // The second colour is the hover colour: after the mouse move the centre shows RGB(90,90,90),
    // and after Leave it shows RGB(10,10,10) again.
    button->SetBackColor(RGB(10, 10, 10), RGB(90, 90, 90), RGB(10, 10, 10), RGB(10, 10, 10));
    button->EnableFrameEffect(FALSE);
    Mouse(button, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_TRUE(button->IsHovered());
    EXPECT_EQ(At(button->grab().toImage(), 15, 15), RGB(90, 90, 90));
    Send(button, QEvent::Leave);
    EXPECT_FALSE(button->IsHovered());
    EXPECT_EQ(At(button->grab().toImage(), 15, 15), RGB(10, 10, 10));
}

TEST(AGLinkCtrl, HoverLeaveClickSequence)
{
    RecordingWindow parent;
    parent.resize(200, 60);
    auto* link = new CAGLinkCtrl(&parent);
    link->setGeometry(10, 10, 120, 24);
    link->SetWindowText(L"另存为模板");
    const COLORREF text = RGB(55, 165, 255);
    const COLORREF hover = RGB(4, 128, 227);

    // The text box is painted in the back colour (white) behind the text.
    const COLORREF white = RGB(255, 255, 255);
    // The first 40x12 pixels of the text. InkIsBlendOf accepts antialiased pixels as long as each
    // is a mix of white and the given colour.
    auto textBox = [&] { return link->grab().toImage().copy(2, 0, 40, 12); };
    EXPECT_TRUE(InkIsBlendOf(textBox(), white, text));

    Mouse(link, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_TRUE(link->IsHovered());
    EXPECT_TRUE(InkIsBlendOf(textBox(), white, hover));
    EXPECT_FALSE(InkIsBlendOf(textBox(), white, text));

    Send(link, QEvent::Leave);
    EXPECT_FALSE(link->IsHovered());
    EXPECT_TRUE(InkIsBlendOf(textBox(), white, text));

    // The click reaches the parent synchronously, with the hover already cleared.
    Mouse(link, QEvent::MouseMove, QPoint(5, 5));
    bool hoveredDuringSend = true;
    // Records the hover state at the moment the parent handles the message, which proves the hover
    // is cleared before the message is sent.
    parent.onMessage = [&](UINT, WPARAM, LPARAM) { hoveredDuringSend = link->IsHovered(); };
    Mouse(link, QEvent::MouseButtonPress, QPoint(5, 5));
    Mouse(link, QEvent::MouseButtonRelease, QPoint(5, 5));
    ASSERT_EQ(parent.messages.size(), 1u);
    EXPECT_EQ(parent.messages[0].msg, WM_LINKCTRL_CLICKED);
    // The message's numeric value is checked too, not only the name.
    EXPECT_EQ(parent.messages[0].msg, 0x7E9u);
    // wParam carries the control's own pointer, so the parent can tell which link was clicked.
    EXPECT_EQ(parent.messages[0].wParam, reinterpret_cast<WPARAM>(link));
    EXPECT_EQ(parent.messages[0].lParam, 0);
    EXPECT_FALSE(hoveredDuringSend);
    EXPECT_TRUE(InkIsBlendOf(textBox(), white, text));
    // The hover is cleared only for the click itself: the next mouse move sets it again.
    Mouse(link, QEvent::MouseMove, QPoint(6, 5));
    EXPECT_TRUE(link->IsHovered());

    // A release outside the control is no click.
    Mouse(link, QEvent::MouseButtonPress, QPoint(5, 5));
    // The release lands outside the control, so no second message reaches the parent.
    Mouse(link, QEvent::MouseButtonRelease, QPoint(500, 5));
    EXPECT_EQ(parent.messages.size(), 1u);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

TEST(PngResourceImage, PremultipliesRoundingDown)
{
    CPngResourceImage image(kPremultiplyPng, L"png");
    ASSERT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.GetHeight(), 1);
    // The source pixel at x=0 is (200,100,50) at alpha 128. Each channel is multiplied by 128/255
    // and rounded down, so 200 gives 100 (not 101), 100 gives 50 and 50 gives 25. The opaque pixel
    // at x=3 keeps its values.
    const struct {
        int x;
        QRgb premultiplied;
    } cases[] = {
        {0, qRgba(100, 50, 25, 128)},
        {1, qRgba(0, 0, 0, 128)},
        {2, qRgba(0, 0, 0, 0)},
        {3, qRgba(10, 20, 30, 255)},
    };
    ASSERT_EQ(image.Image().format(), QImage::Format_ARGB32_Premultiplied);
    for (const auto& c : cases) {
        // Reads the stored words straight from the scan line, so the check sees the premultiplied
        // values exactly as they are kept.
        const QRgb raw = reinterpret_cast<const QRgb*>(image.Image().constScanLine(0))[c.x];
        EXPECT_EQ(raw, c.premultiplied) << c.x;
    }
}

TEST(PngResourceImage, FailuresLeaveAnEmptyImage)
{
    // A missing resource and undecodable data both leave a 0x0 image that draws nothing.
    for (UINT id : {9999u, kBrokenPng}) {
        CPngResourceImage image(id, L"png");
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
        QImage target(4, 4, QImage::Format_ARGB32);
        target.fill(Qt::white);
        CDC dc(&target);
        image.Draw(&dc, 0, 0, 4, 4);
        EXPECT_EQ(Ink(target, RGB(255, 255, 255)), QRect());
    }
    CPngResourceImage reload(kPremultiplyPng, L"png");
    // A failed Load also drops the image loaded before it.
    EXPECT_FALSE(reload.Load(9999, L"png"));
    EXPECT_TRUE(reload.IsNull());
}

TEST(PngResourceImage, DrawsScaledAndBlended)
{
    CPngResourceImage image(kPremultiplyPng, L"png");
    QImage target(8, 2, QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        CDC dc(&target);
        image.Draw(&dc, 0, 0, 8, 2); // each source pixel becomes 2x2
    }
    // (200,100,50) at alpha 128 over white.
    EXPECT_TRUE(Near(target.pixelColor(1, 1), QColor(100 + 127, 50 + 127, 25 + 127), 2));
    // Target column 4 comes from source pixel 2, which has alpha 0.
    EXPECT_EQ(At(target, 4, 0), RGB(255, 255, 255)); // fully transparent
    EXPECT_EQ(At(target, 7, 1), RGB(10, 20, 30));

    CPngResourceImage opaque(kOpaquePng, L"png");
    ASSERT_EQ(opaque.GetWidth(), 3);
    // An opaque PNG is kept without an alpha channel and is still stretched: target column 5 comes
    // from source column 2.
    EXPECT_FALSE(opaque.Image().hasAlphaChannel());
    QImage copy(6, 4, QImage::Format_ARGB32);
    copy.fill(Qt::white);
    {
        CDC dc(&copy);
        opaque.Draw(&dc, 0, 0, 6, 4);
    }
    EXPECT_EQ(At(copy, 5, 0), RGB(10, 20, 30));
    EXPECT_EQ(At(copy, 0, 3), RGB(40, 50, 60));
}

namespace {

// The 9 in Over's mix must equal this grey's channel value.
constexpr COLORREF kParentBk = RGB(9, 9, 9);

QImage Background(QSize size)
{
    QImage bk(size, QImage::Format_ARGB32_Premultiplied);
    bk.fill(ColorRefToQColor(kParentBk));
    return bk;
}

// c at alpha a over the parent's background, as the faces blend it.
QColor Over(QColor c, int a)
{
    // Integer division rounds down. For example, 200 at alpha 128 gives (25600 + 9 * 127) / 255 =
    // 104.
    auto mix = [a](int v) { return (v * a + 9 * (255 - a)) / 255; };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

} // namespace

TEST(GdipButton, FacesAreRenderedOnceOverTheBackground)
{
    CGdipButton button;
    button.resize(8, 8);
    ASSERT_TRUE(button.LoadStdImage(kFacePng, L"png"));
    // CtlColor renders the four faces over the given background. The picture is smaller than the
    // 8x8 button, so its transparent border and the lower right corner show the parent grey.
    button.CtlColor(nullptr, Background(button.size()));
    ASSERT_TRUE(button.HasBitmaps());

    const QImage& std = button.GetFace(CGdipButton::FACE_STD);
    const QImage& pressed = button.GetFace(CGdipButton::FACE_STD_PRESSED);
    const QImage& hot = button.GetFace(CGdipButton::FACE_STD_HOT);
    const QImage& grey = button.GetFace(CGdipButton::FACE_GREY);
    ASSERT_EQ(std.size(), QSize(8, 8));
    EXPECT_EQ(At(std, 0, 0), kParentBk); // transparent border
    EXPECT_EQ(At(std, 7, 7), kParentBk); // the picture is smaller than the button
    EXPECT_EQ(At(std, 1, 1), RGB(100, 150, 200));
    EXPECT_EQ(At(std, 3, 1), RGB(250, 10, 0));
    EXPECT_TRUE(Near(std.pixelColor(1, 3), Over(QColor(200, 100, 50), 128)));

    // Pressed: the picture one pixel right and down.
    EXPECT_EQ(At(pressed, 1, 1), kParentBk);
    EXPECT_EQ(At(pressed, 2, 2), RGB(100, 150, 200));
    EXPECT_EQ(At(pressed, 5, 5), RGB(0, 0, 0));

    // Hot: x * 1.05 + 0.05 of full scale, clamped; alpha kept.
    EXPECT_TRUE(Near(hot.pixelColor(1, 1), QColor(118, 170, 223)));
    EXPECT_TRUE(Near(hot.pixelColor(3, 1), QColor(255, 23, 13)));
    EXPECT_TRUE(Near(hot.pixelColor(1, 3), Over(QColor(223, 118, 65), 128)));
    EXPECT_EQ(At(hot, 0, 0), kParentBk);

    // Grey: 0.3 r + 0.59 g + 0.11 b.
    EXPECT_TRUE(Near(grey.pixelColor(1, 1), QColor(141, 141, 141)));
    EXPECT_TRUE(Near(grey.pixelColor(3, 1), QColor(81, 81, 81)));
    EXPECT_TRUE(Near(grey.pixelColor(1, 3), Over(QColor(125, 125, 125), 128)));

    // Never rendered again, even over another background.
    QImage red(button.size(), QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // A second call with a red background leaves the faces as they were first rendered.
    button.CtlColor(nullptr, red);
    EXPECT_EQ(At(button.GetFace(CGdipButton::FACE_STD), 0, 0), kParentBk);
}

TEST(GdipButton, FailedOrMissingImages)
{
    CGdipButton broken;
    broken.resize(8, 8);
    // The load fails, yet CtlColor still makes faces, and every face is plain background.
    EXPECT_FALSE(broken.LoadStdImage(kBrokenPng, L"png"));
    broken.CtlColor(nullptr, Background(broken.size()));
    EXPECT_TRUE(broken.HasBitmaps());
    for (auto face :
         {CGdipButton::FACE_STD, CGdipButton::FACE_STD_PRESSED, CGdipButton::FACE_STD_HOT, CGdipButton::FACE_GREY})
        EXPECT_EQ(Ink(broken.GetFace(face), kParentBk), QRect()) << face;

    CGdipButton none; // no standard image object: nothing is ever rendered
    none.resize(8, 8);
    none.CtlColor(nullptr, Background(none.size()));
    EXPECT_FALSE(none.HasBitmaps());
    EXPECT_TRUE(none.GetFace(CGdipButton::FACE_STD).isNull());
}

TEST(GdipButton, FaceFollowsPressAndHover)
{
    RecordingWindow parent;
    parent.resize(40, 40);
    auto* button = new CGdipButton(&parent);
    button->setGeometry(4, 4, 8, 8);
    ASSERT_TRUE(button->LoadStdImage(kFacePng, L"png"));
    button->CtlColor(nullptr, Background(button->size()));

    auto draw = [&](UINT state) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        CDC dc(&image);
        DRAWITEMSTRUCT item;
        item.pDC = &dc;
        item.itemState = state;
        button->DrawItem(item);
        return image;
    };
    // DrawItem copies the chosen face unchanged, so a whole-image comparison with GetFace holds.
    EXPECT_EQ(draw(0), button->GetFace(CGdipButton::FACE_STD).convertToFormat(QImage::Format_ARGB32));

    // The hot face shows only once the hover notification has come.
    Send(button, QEvent::Enter);
    // Enter alone does not set hovering: the flag is set only when the hover notification is
    // delivered later through the event loop, hence the wait.
    EXPECT_FALSE(button->IsHovering());
    ASSERT_TRUE(WaitFor([&] { return button->IsHovering(); }));
    EXPECT_EQ(draw(0), button->GetFace(CGdipButton::FACE_STD_HOT).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(draw(ODS_SELECTED),
              button->GetFace(CGdipButton::FACE_STD_PRESSED).convertToFormat(QImage::Format_ARGB32));
    // Leave clears hovering at once, with no wait.
    Send(button, QEvent::Leave);
    EXPECT_FALSE(button->IsHovering());
    EXPECT_EQ(draw(0), button->GetFace(CGdipButton::FACE_STD).convertToFormat(QImage::Format_ARGB32));
}

TEST(GdipButton, CapturesTheParentsPaintingAndTakesDoubleClicksAsPresses)
{
    struct RedParent : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 0, 0)); }
    } parent;
    parent.resize(40, 40);
    auto* button = new CGdipButton(&parent);
    button->setGeometry(10, 10, 8, 8);
    ASSERT_TRUE(button->LoadStdImage(kFacePng, L"png"));
    // No CtlColor call comes first: grabbing makes the button capture the parent's red painting as
    // its background before it draws the picture.
    const QImage shown = button->grab().toImage();
    EXPECT_EQ(At(shown, 0, 0), RGB(200, 0, 0));
    EXPECT_EQ(At(shown, 1, 1), RGB(100, 150, 200));

    int presses = 0, clicks = 0;
    QObject::connect(button, &QAbstractButton::pressed, [&] { ++presses; });
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    Mouse(button, QEvent::MouseButtonPress, QPoint(3, 3));
    Mouse(button, QEvent::MouseButtonRelease, QPoint(3, 3));
    // The double-click event is taken as a second press, so the pair of press and release cycles
    // gives two presses and two clicks.
    Mouse(button, QEvent::MouseButtonDblClick, QPoint(3, 3));
    Mouse(button, QEvent::MouseButtonRelease, QPoint(3, 3));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(clicks, 2);
}
