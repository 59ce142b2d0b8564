// The frameless dialog kit: hit tests, dragging, resizing, cursors, registration and the
// shadow panel.
#include "replacer/frameless_helper.h"
#include "replacer/shadow_widget.h"
#include "replacer/title_widget.h"

#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// --- EdgeHitTest ----------------------------------------------------------------------------

struct HitCase {
    QPoint point;
    QRect frame;
    const char* expected; // the flags that hold, in the order l r t b TL BL TR BR E
};

// Turns the nine flags into 1s and 0s in the order of HitCase::expected, so each case compares as
// one string.
std::string flags(const EdgeHitTest& h)
{
    std::string s;
    for (bool f : {h.left, h.right, h.top, h.bottom, h.topLeft, h.bottomLeft, h.topRight, h.bottomRight, h.onEdges})
        s += f ? '1' : '0';
    return s;
}

TEST(EdgeHitTest, Bands)
{
    const QRect frame(100, 100, 200, 100);
    // For a frame at x 100 with width 200, the left band covers 100..105 and the right band
    // 295..300. Each band is six pixels wide, and the right one ends at x + width, one past
    // QRect::right(). A corner sets its own flag on top of its two sides.
    const HitCase cases[] = {
        {{150, 150}, frame, "000000000"}, // inside
        {{100, 150}, frame, "100000001"}, // left border
        {{105, 150}, frame, "100000001"}, // left band's inner edge
        {{106, 150}, frame, "000000000"},
        {{300, 150}, frame, "010000001"}, // right: x + width
        {{295, 150}, frame, "010000001"},
        {{301, 150}, frame, "000000000"},                // outside
        {{150, 100}, frame, "001000001"},                // top
        {{150, 200}, frame, "000100001"},                // bottom
        {{102, 103}, frame, "101010001"},                // top-left
        {{102, 198}, frame, "100101001"},                // bottom-left
        {{298, 103}, frame, "011000101"},                // top-right
        {{298, 198}, frame, "010100011"},                // bottom-right
        {{3, 50}, QRect(-20, 0, 100, 100), "100000001"}, // a negative origin counts as 0
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(flags(EdgeHitTest::at(c.point, c.frame)), c.expected) << c.point.x() << "," << c.point.y();
    // reset clears the corner flags and onEdges as well as the four sides.
    EdgeHitTest hit = EdgeHitTest::at({102, 103}, frame);
    hit.reset();
    EXPECT_EQ(flags(hit), "000000000");
}

// --- FrameLessHelper -------------------------------------------------------------------------

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        widget = std::make_unique<QWidget>();
        // Every drag test below starts from this 200 by 100 window at (100, 100), with a minimum
        // size of 150 by 60.
        widget->setGeometry(100, 100, 200, 100);
        widget->setMinimumSize(150, 60);
        helper = std::make_unique<FrameLessHelper>();
        helper->attachWidget(widget.get());
    }

    void mouse(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The widget is a frameless top-level window, so its local position is the global one
        // minus its position.
        QMouseEvent event(type, QPointF(global - widget->pos()), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &event);
    }
    void press(QPoint global) { mouse(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton); }
    void drag(QPoint global) { mouse(QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint global) { mouse(QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton); }
    void hover(QPoint global) { mouse(QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton); }

    // The helper marks a border by changing the cursor, so any shape other than the arrow counts.
    bool cursorSet() const { return widget->cursor().shape() != Qt::ArrowCursor; }

    std::unique_ptr<QWidget> widget;
    std::unique_ptr<FrameLessHelper> helper;
};

TEST_F(FrameTest, RegistrationMakesFramelessAndIsUndoneOnce)
{
    EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(widget->hasMouseTracking());
    EXPECT_TRUE(widget->testAttribute(Qt::WA_Hover));
    helper->attachWidget(widget.get()); // a second state would save the frameless flags
    // Destroying the helper undoes the registration. The checks below pass only if the state saved
    // at the first attach is the one restored.
    helper.reset();
    EXPECT_FALSE(widget->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(widget->hasMouseTracking());
    EXPECT_FALSE(widget->testAttribute(Qt::WA_Hover));
}

TEST_F(FrameTest, DragsOnlyByTheTitleBand)
{
    // Resizing is off so that only moving is tested.
    helper->setResizable(false);
    const struct {
        int pressY;
        QPoint expected;
    } cases[] = {{110, {150, 150}}, {140, {100, 100}}};
    for (const auto& c : cases) {
        widget->move(100, 100);
        press({150, c.pressY});
        drag({200, c.pressY + 50});
        release({200, c.pressY + 50});
        EXPECT_EQ(widget->pos(), c.expected) << c.pressY;
    }
    // With moving off, even a press in the title band does nothing.
    helper->setMovable(false);
    widget->move(100, 100);
    press({150, 110});
    drag({200, 160});
    EXPECT_EQ(widget->pos(), QPoint(100, 100));
}

TEST_F(FrameTest, ResizesAtTheBordersWithinTheMinimumSize)
{
    // The right edge follows the cursor: right() becomes 348, so the width is 249, not 200 + 50.
    press({298, 150}); // right border
    drag({348, 150});
    release({348, 150});
    EXPECT_EQ(widget->geometry(), QRect(100, 100, 249, 100));

    // A left edge at 250 would leave a width of 99, below the minimum of 150. The move is refused
    // rather than clamped: a clamp would put the left edge at 199.
    press({101, 150}); // left border dragged past the minimum width
    drag({250, 150});
    release({250, 150});
    EXPECT_EQ(widget->geometry().left(), 100);

    // right() is 249 here, and a drag to 200 would leave a width of 101, so the edge stays put.
    widget->setGeometry(100, 100, 150, 100); // at minimum width, right border to the left
    press({248, 150});
    drag({200, 150});
    release({200, 150});
    EXPECT_EQ(widget->geometry().right(), 249);

    // Starting from (100, 100)..(249, 199), the corner takes the top-left to (90, 80) and keeps
    // the bottom-right. The resize wins over moving by the title band.
    press({102, 103}); // the top-left corner also inside the title band resizes
    drag({90, 80});
    release({90, 80});
    EXPECT_EQ(widget->geometry(), QRect(QPoint(90, 80), QPoint(249, 199)));
}

TEST_F(FrameTest, CursorFollowsTheBorders)
{
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {{{102, 102}, Qt::SizeFDiagCursor},
                 {{298, 102}, Qt::SizeBDiagCursor},
                 {{101, 150}, Qt::SizeHorCursor},
                 {{200, 199}, Qt::SizeVerCursor},
                 {{298, 198}, Qt::SizeFDiagCursor}};
    // The top-left and bottom-right corners get the falling diagonal, the top-right gets the
    // rising one, and the sides get horizontal or vertical arrows. (200, 199) lies in the bottom
    // band, which ends at y + height = 200.
    for (const auto& c : cases) {
        hover(c.at);
        EXPECT_TRUE(cursorSet());
        EXPECT_EQ(widget->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    hover({200, 150});
    EXPECT_FALSE(cursorSet());

    // A hover event near the left edge sets the cursor just as a mouse move does, and Leave brings
    // the arrow back.
    QHoverEvent hoverEvent(QEvent::HoverMove, QPointF(1, 50), QPointF(50, 50));
    QApplication::sendEvent(widget.get(), &hoverEvent);
    EXPECT_EQ(widget->cursor().shape(), Qt::SizeHorCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget.get(), &leave);
    EXPECT_FALSE(cursorSet());

    // A maximised window offers no resize cursor even on its border.
    widget->setWindowState(Qt::WindowMaximized);
    hover({widget->frameGeometry().left() + 1, widget->frameGeometry().center().y()});
    EXPECT_FALSE(cursorSet());
}

TEST_F(FrameTest, NoCursorWhenNotResizableAndOtherEventsPassThrough)
{
    helper->setResizable(false);
    hover({101, 150});
    EXPECT_FALSE(cursorSet());

    QWidget other;
    QFocusEvent focus(QEvent::FocusIn);
    // eventFilter is called through QObject, where it is public. A focus event on the watched
    // widget passes through, a mouse move on it is consumed, and the same move on a widget that
    // was never attached passes through.
    EXPECT_FALSE(static_cast<QObject*>(helper.get())->eventFilter(widget.get(), &focus));
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(static_cast<QObject*>(helper.get())->eventFilter(widget.get(), &move));
    EXPECT_FALSE(static_cast<QObject*>(helper.get())->eventFilter(&other, &move));
}

TEST(FrameLessHelper, AWidgetDestroyedFirstIsForgotten)
{
    auto helper = std::make_unique<FrameLessHelper>();
    auto* first = new QWidget;
    QWidget second;
    // Two widgets are attached, so the deleted one and the one left behind can be told apart.
    helper->attachWidget(first);
    helper->attachWidget(&second);
    delete first; // the helper must never touch it again (the sanitizer build sees any use)
    ASSERT_TRUE(second.windowFlags() & Qt::FramelessWindowHint);
    helper.reset(); // the widget that is left gets its frame back
    EXPECT_FALSE(second.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(second.hasMouseTracking());
}

// Records its window flags when it goes.
class FlagRecorder : public QWidget {
public:
    // The pointer must outlive the widget; the destructor writes through it.
    FlagRecorder(QWidget* parent, Qt::WindowFlags* flagsAtEnd) : QWidget(parent), flagsAtEnd_(flagsAtEnd) { }
    ~FlagRecorder() override { *flagsAtEnd_ = windowFlags(); }

private:
    Qt::WindowFlags* flagsAtEnd_;
};

TEST(FrameLessHelper, WidgetsDyingWithTheHelpersParentAreLeftAlone)
{
    Qt::WindowFlags flagsAtEnd;
    auto* owner = new QWidget;
    auto* helper = new FrameLessHelper(owner); // deleted among the owner's children, first
    auto* child = new FlagRecorder(owner, &flagsAtEnd);
    helper->attachWidget(owner);
    helper->attachWidget(child);
    // The owner's deletion destroys the helper before the child, so the child's destructor records
    // whatever flags the helper left it.
    delete owner;
    // The dying child was not given its frame back on its way out.
    EXPECT_TRUE(flagsAtEnd & Qt::FramelessWindowHint);
}

// --- ShadowWidget and TitleWidget -------------------------------------------------------------

TEST(ShadowWidget, RingAlphasFadeOutward)
{
    // Ring 0 is the strongest and each later ring is fainter.
    const int expected[] = {150, 100, 79, 63, 50, 38};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ShadowWidget::ringAlpha(i), expected[i]) << i;
}

// Paints the panel straight into a transparent 100 by 60 image through paintPanel, with no window
// shown.
QImage render(int shadowWidth)
{
    ShadowWidget widget;
    widget.setShadowWidth(shadowWidth);
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.paintPanel(painter, image.size());
    painter.end();
    return image;
}

TEST(ShadowWidget, PaintsAWhitePanelInAFadingRing)
{
    // x 5 is nearer the panel than x 1, so it should be more opaque. Equal red and blue show the
    // ring is grey, not tinted.
    const QImage image = render(6);
    EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::white));
    const int inner = image.pixelColor(5, 30).alpha();
    const int outer = image.pixelColor(1, 30).alpha();
    EXPECT_GT(outer, 0);
    EXPECT_GT(inner, outer);
    EXPECT_EQ(image.pixelColor(1, 30).red(), image.pixelColor(1, 30).blue()); // grey

    // With no shadow the panel reaches x 0, and the corner pixel stays clear because the panel's
    // corners are rounded.
    const QImage plain = render(0);
    EXPECT_EQ(plain.pixelColor(0, 30), QColor(Qt::white));
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0); // rounded corner, no ring
}

TEST(TitleWidget, MaximiseAndRestoreSwapTheirButtons)
{
    TitleWidget title;
    // The title is shown because isVisible on a button is true only when all its ancestors are
    // visible.
    title.show();
    int max = 0, restore = 0, close = 0;
    QObject::connect(&title, &TitleWidget::maxclicked, [&] { ++max; });
    QObject::connect(&title, &TitleWidget::restoreclicked, [&] { ++restore; });
    QObject::connect(&title, &TitleWidget::closeclicked, [&] { ++close; });
    // The buttons are found by object name, so these names have to stay as they are.
    auto* maxButton = title.findChild<QPushButton*>("maxButton");
    auto* restoreButton = title.findChild<QPushButton*>("restoreButton");
    ASSERT_TRUE(maxButton && restoreButton);
    EXPECT_FALSE(restoreButton->isVisible());

    // One click emits its signal once and swaps which of the two buttons is visible.
    maxButton->click();
    EXPECT_EQ(max, 1);
    EXPECT_TRUE(restoreButton->isVisible());
    EXPECT_FALSE(maxButton->isVisible());
    restoreButton->click();
    EXPECT_EQ(restore, 1);
    EXPECT_TRUE(maxButton->isVisible());
    title.findChild<QPushButton*>("closeButton")->click();
    EXPECT_EQ(close, 1);
}

} // namespace
