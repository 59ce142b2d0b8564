// Mouse events of a widget reaching its window as mouse messages, driven with real input of the
// offscreen platform (QTest through the widget's window), so double clicks are made by Qt itself.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/mouse_messages.h"
#include "platform/ui/window.h"

namespace {

struct Received {
    UINT msg;
    WPARAM wParam;
    QPoint at;
};

// A widget whose mouse input is routed to its own handle; a child at (50, 40) gets the same.
class RoutedWidget : public QWidget, public IMessageTarget {
public:
    explicit RoutedWidget(QWidget* parent = nullptr) : QWidget(parent)
    {
        handle_.Register(this, this);
        RouteMouseMessages(this, handle_.Get());
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({msg, wParam, PointFromLParam(lParam)});
        return 0;
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> msgs;
        for (const Received& r : received)
            msgs.push_back(r.msg);
        return msgs;
    }
    // Qt's own handlers: never reached while the events are routed.
    int qtHandlerCalls = 0;
    std::vector<Received> received;

protected:
    void mousePressEvent(QMouseEvent*) override { ++qtHandlerCalls; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++qtHandlerCalls; }
    void mouseReleaseEvent(QMouseEvent*) override { ++qtHandlerCalls; }

private:
    WindowHandle handle_;
};

class MouseMessagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        top.resize(300, 200);
        child = new RoutedWidget(&top);
        child->setGeometry(50, 40, 200, 100);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        top.received.clear();
    }
    QWindow* Window() { return top.windowHandle(); }

    RoutedWidget top;
    RoutedWidget* child = nullptr; // owned by top
};

TEST_F(MouseMessagesTest, TheSecondPressOfADoubleClickIsOnlyADoubleClickMessage)
{
    struct Case {
        Qt::MouseButton button;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {Qt::LeftButton, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {Qt::RightButton, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}},
    };
    for (const Case& c : cases) {
        child->received.clear();
        QTest::mouseDClick(Window(), c.button, Qt::NoModifier, QPoint(60, 50));
        EXPECT_EQ(child->Messages(), c.expected) << c.button;
        for (const Received& r : child->received)
            EXPECT_EQ(r.at, QPoint(10, 10)) << c.button; // the child's own pixels
        EXPECT_EQ(child->qtHandlerCalls, 0);
        EXPECT_TRUE(top.received.empty()) << "the parent saw the child's input";
    }
}

TEST_F(MouseMessagesTest, SeparateClicksArePressesAndCarryTheKeyState)
{
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
    ASSERT_EQ(child->Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(child->received[0].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(child->received[1].wParam, MK_SHIFT); // the button is up after its release
    EXPECT_EQ(child->received[2].wParam, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(child->received[0].at, QPoint(50, 60));
}

// A drag that leaves the widget on the left or at the top reports negative coordinates.
TEST(MouseMessageTest, PointsLeftOfOrAboveTheWidgetStayNegative)
{
    const QMouseEvent event(QEvent::MouseMove, QPointF(-3, -7), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    MouseMessage message;
    ASSERT_TRUE(TranslateMouseEvent(event, &message));
    EXPECT_EQ(message.msg, WM_MOUSEMOVE);
    EXPECT_EQ(message.wParam, MK_LBUTTON);
    EXPECT_EQ(PointFromLParam(message.lParam), QPoint(-3, -7));

    const QMouseEvent back(QEvent::MouseButtonPress, QPointF(1, 1), Qt::BackButton, Qt::BackButton, Qt::NoModifier);
    EXPECT_FALSE(TranslateMouseEvent(back, &message));
}

} // namespace
