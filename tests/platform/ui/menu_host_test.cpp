// The popup-menu host: where menus and sub-menus are placed near the edges of the screen, and
// which button releases may choose an item.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/ui/menu.h"
#include "platform/ui/menu_host.h"
#include "tests/fixtures/qt_wait.h"

namespace {

const QRect kScreen(0, 0, 800, 600);
const QSize kMenu(120, 80);

TEST(MenuPlacement, KeepsTheTrackingPointAtACornerAndFlipsNearTheEdges)
{
    const struct {
        const char* name;
        QPoint at;
        UINT flags;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {"room everywhere", {400, 300}, TPM_LEFTALIGN, kMenu, {400, 300}},
        {"right edge flips left", {750, 300}, TPM_LEFTALIGN, kMenu, {630, 300}},
        {"bottom edge flips up", {400, 580}, TPM_LEFTALIGN, kMenu, {400, 500}},
        {"bottom-right corner flips both", {790, 590}, TPM_RIGHTBUTTON, kMenu, {670, 510}},
        {"top-left corner", {0, 0}, TPM_LEFTALIGN, kMenu, {0, 0}},
        {"right aligned", {400, 300}, TPM_RIGHTALIGN, kMenu, {280, 300}},
        {"right aligned at the left edge flips right", {50, 300}, TPM_RIGHTALIGN, kMenu, {50, 300}},
        {"bottom aligned", {400, 300}, TPM_BOTTOMALIGN, kMenu, {400, 220}},
        {"bottom aligned at the top edge flips down", {400, 30}, TPM_BOTTOMALIGN, kMenu, {400, 30}},
        {"centred", {400, 300}, TPM_CENTERALIGN | TPM_VCENTERALIGN, kMenu, {340, 260}},
        {"centred at the left edge is pushed on", {30, 300}, TPM_CENTERALIGN, kMenu, {0, 300}},
        {"centred at the right edge is pushed on", {790, 300}, TPM_CENTERALIGN, kMenu, {680, 300}},
        {"fits on neither side", {400, 300}, TPM_LEFTALIGN, {120, 400}, {400, 200}},
        {"taller than the screen", {400, 300}, TPM_LEFTALIGN, {120, 700}, {400, 0}},
        // The template menu: centred at (left + right) / 2 - 20, bottom - 15 of its button.
        {"template menu above a low button", {(300 + 380) / 2 - 20, 590 - 15}, TPM_CENTERALIGN, kMenu, {260, 495}},
        {"template menu below a high button", {(300 + 380) / 2 - 20, 40 - 15}, TPM_CENTERALIGN, kMenu, {260, 25}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacePopupMenu(c.at, c.size, c.flags, kScreen), c.topLeft) << c.name;

    // A screen that does not start at the origin.
    EXPECT_EQ(PlacePopupMenu({820, 60}, kMenu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, QRect(800, 50, 800, 600)),
              QPoint(820, 60));
}

TEST(MenuPlacement, SubMenusOpenBesideTheirItemAndFlipLikewise)
{
    const QSize sub(150, 100);
    const struct {
        const char* name;
        QRect parent;
        QRect item;
        QPoint topLeft;
    } cases[] = {
        // The sub-menu overlaps the parent's three-pixel frame so the first items line up.
        {"on the right", {100, 100, 200, 150}, {103, 140, 194, 20}, {297, 137}},
        {"right edge flips left", {600, 100, 200, 150}, {603, 140, 194, 20}, {453, 137}},
        {"bottom edge flips up", {100, 450, 200, 150}, {103, 560, 194, 20}, {297, 483}},
        {"bottom-right corner", {600, 450, 200, 150}, {603, 560, 194, 20}, {453, 483}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceSubMenu(c.parent, c.item, sub, kScreen), c.topLeft) << c.name;
}

void Mouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

CPopupMenuWnd* ActiveLevel() { return qobject_cast<CPopupMenuWnd*>(QApplication::activePopupWidget()); }

// Tracks the menu at the point and runs actions on its first level once it shows.
UINT Track(CMenu& menu, UINT flags, QPoint at, const std::function<void(CPopupMenuWnd*)>& actions)
{
    QTimer::singleShot(0, [&] {
        if (tvtest::WaitUntil([] { return ActiveLevel() != nullptr; }, 2000))
            actions(ActiveLevel());
        if (ActiveLevel() != nullptr) // never leave a test hanging in the menu loop
            ActiveLevel()->close();
    });
    return static_cast<UINT>(menu.TrackPopupMenu(flags | TPM_RETURNCMD, at.x(), at.y(), nullptr));
}

class MenuHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu.CreatePopupMenu();
        for (UINT id = 1; id <= 5; ++id)
            menu.AppendMenu(MF_STRING, id, 0, L"命令 " + std::to_wstring(id));
        sub.CreatePopupMenu();
        sub.AppendMenu(MF_STRING, 40014, 0, L"图片");
        sub.AppendMenu(MF_STRING, 40022, 0, L"远程用户");
        menu.AppendPopupMenu(MF_STRING, &sub, 0, L"替换源");
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    CMenu menu;
    CMenu sub;
    QRect screen;
};

TEST_F(MenuHostTest, LevelsAreShownWherePlacementPutsThem)
{
    const QPoint corner = screen.bottomRight() - QPoint(5, 5);
    QRect first, second;
    Track(menu, TPM_RIGHTBUTTON, corner, [&](CPopupMenuWnd* level) {
        first = level->geometry();
        Mouse(level, QEvent::MouseMove, level->ItemRect(5).center(), Qt::NoButton);
        if (ActiveLevel() != level)
            second = ActiveLevel()->geometry();
    });
    EXPECT_EQ(first.topLeft(), PlacePopupMenu(corner, first.size(), TPM_RIGHTBUTTON, screen));
    EXPECT_EQ(first.bottomRight(), corner - QPoint(1, 1)) << "flipped up and to the left of the point";
    ASSERT_FALSE(second.isNull());
    EXPECT_LT(second.right(), first.left() + CPopupMenuWnd::kFrame) << "the sub-menu opens on the left";
}

TEST_F(MenuHostTest, TheReleaseOfTheOpeningClickChoosesNothing)
{
    // Opened centred on the pointer, as a right-button press does it, so that the pointer
    // rests on an item.
    const QPoint at = screen.center();
    QCursor::setPos(at);
    ASSERT_EQ(QCursor::pos(), at);
    int under = -1;
    bool openAfterRelease = false;
    const UINT chosen =
        Track(menu, TPM_RIGHTBUTTON | TPM_CENTERALIGN | TPM_VCENTERALIGN, at, [&](CPopupMenuWnd* level) {
            const QPoint local = level->mapFromGlobal(at);
            under = level->ItemAt(local);
            // A move reported where the pointer already was, then the release of the opening click.
            Mouse(level, QEvent::MouseMove, local, Qt::NoButton);
            Mouse(level, QEvent::MouseButtonRelease, local, Qt::RightButton);
            openAfterRelease = ActiveLevel() == level;
            // Moved away and back onto the item, the same release chooses it.
            Mouse(level, QEvent::MouseMove, level->ItemRect(0).center(), Qt::NoButton);
            Mouse(level, QEvent::MouseMove, local, Qt::NoButton);
            Mouse(level, QEvent::MouseButtonRelease, local, Qt::RightButton);
        });
    ASSERT_GE(under, 0) << "the pointer must rest on an item for this test";
    EXPECT_TRUE(openAfterRelease);
    EXPECT_EQ(chosen, static_cast<UINT>(under + 1));
}

TEST_F(MenuHostTest, AReleaseChoosesOnlyTheItemThePointerWasMovedOnto)
{
    const UINT chosen = Track(menu, TPM_RIGHTBUTTON, screen.topLeft() + QPoint(10, 10), [&](CPopupMenuWnd* level) {
        // Moved onto the first item, released over the second without a move in between.
        Mouse(level, QEvent::MouseMove, level->ItemRect(0).center(), Qt::NoButton);
        Mouse(level, QEvent::MouseButtonRelease, level->ItemRect(1).center(), Qt::LeftButton);
        // A press on an item arms it as well.
        Mouse(level, QEvent::MouseButtonPress, level->ItemRect(2).center(), Qt::LeftButton);
        Mouse(level, QEvent::MouseButtonRelease, level->ItemRect(2).center(), Qt::LeftButton);
    });
    EXPECT_EQ(chosen, 3u);
}

} // namespace
