// Owner-drawn menus: measuring, the drawing steps, accelerator texts, ownership, and the popup
// host delivering the chosen command.
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/menu_host.h"
#include "platform/ui/sysmetrics.h"
#include "tests/widgets/widget_test_util.h"
#include "widgets/bcg_key_helper.h"
#include "widgets/menu_xp.h"

using namespace widget_test;

namespace {

// Background colour given to most menus below, so that Ink() can find what was drawn as the pixels
// that differ from it.
constexpr COLORREF kBack = RGB(255, 255, 255);
constexpr int kCheckAdjust = 14; // SM_CXMENUCHECK - 1 of the fixed metrics

// Fills width and height with 777 before the call, so a test can tell whether MeasureItem wrote
// anything; the item pointer travels as itemData, as an owner-drawn menu entry carries it.
MEASUREITEMSTRUCT Measure(CMenuXP& menu, CMenuXPItem* item, UINT type = ODT_MENU)
{
    MEASUREITEMSTRUCT m;
    m.CtlType = type;
    m.itemWidth = 777;
    m.itemHeight = 777;
    m.itemData = reinterpret_cast<std::uintptr_t>(item);
    menu.MeasureItem(&m);
    return m;
}

// Paints one item into a magenta-filled image through a CDC wrapping it; the item rectangle covers
// the whole image, so pixel coordinates in the tests are item coordinates, and magenta shows any
// pixel the menu left unpainted.
QImage Draw(CMenuXP& menu, CMenuXPItem* item, UINT state, QSize size = QSize(200, 24))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    CDC dc(&image);
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_MENU;
    d.itemState = state;
    d.pDC = &dc;
    d.rcItem = MakeRect(0, 0, size.width(), size.height());
    d.itemData = reinterpret_cast<std::uintptr_t>(item);
    menu.DrawItem(&d);
    return image;
}

// A solid 16x16 icon, so any red pixel in a drawing can only come from the icon.
QIcon RedIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(220, 0, 0));
    return QIcon(QPixmap::fromImage(image));
}

// Width of the text in the menu font made bold, measured with mnemonic handling so that an
// ampersand is not counted; the text-width expectation below is built on it, so text items are
// expected to be measured in bold.
int BoldTextWidth(const CMenuXP& menu, const std::wstring& text)
{
    QFont bold = menu.MenuFont().GetQFont();
    bold.setWeight(QFont::Bold);
    return QFontMetrics(bold).size(Qt::TextSingleLine | Qt::TextShowMnemonic, QString::fromStdWString(text)).width();
}

} // namespace

TEST(MenuXP, MeasuresWithTheFixedMetrics)
{
    CMenuXP menu;
    CMenuXPSeparator separator;
    MEASUREITEMSTRUCT m = Measure(menu, &separator);
    // Every measured width comes out kCheckAdjust short, and the mouse test below checks that the
    // popup host adds it back; a separator therefore measures to exactly -kCheckAdjust.
    EXPECT_EQ(static_cast<int>(m.itemWidth), -kCheckAdjust);
    EXPECT_EQ(m.itemHeight, 7u); // half the check-mark height

    CMenuXPText text(1, L"Hello");
    m = Measure(menu, &text);
    // For example, text 30 pixels wide measures to 30 + 32 + 12 - 14 = 60.
    EXPECT_EQ(static_cast<int>(m.itemWidth), BoldTextWidth(menu, L"Hello") + 2 * 16 + 12 - kCheckAdjust);
    EXPECT_EQ(m.itemHeight, 20u); // the icon size + 4 beats a 12-pixel font

    CMenuXPText accelerated(2, L"Hello");
    const ACCEL ctrlS{FCONTROL | FVIRTKEY, 'S', 2};
    ASSERT_TRUE(menu.CreatePopupMenu());
    // Appending with an accelerator whose command matches the item's id rewrites the item's text
    // to carry a tab and the formatted keys, which widens the measurement.
    menu.AppendODMenu(MF_STRING, &accelerated, &ctrlS);
    EXPECT_EQ(accelerated.m_strText, L"Hello\tCtrl+S");
    EXPECT_GT(Measure(menu, &accelerated).itemWidth, Measure(menu, &text).itemWidth);

    CMenuXPText big(3, L"Big");
    LOGFONT lf = GetMenuLogFont();
    // With a 30-pixel font the text, not the icon, sets the height.
    lf.lfHeight = -30;
    menu.SetMenuFont(lf);
    EXPECT_GT(Measure(menu, &big).itemHeight, 30u);

    CMenuXPItem sideBar;
    sideBar.m_bSideBar = true;
    m = Measure(menu, &sideBar);
    // A side bar measures 16 wide before the adjustment and zero high, so it adds no row.
    EXPECT_EQ(static_cast<int>(m.itemWidth), 16 - kCheckAdjust);
    EXPECT_EQ(m.itemHeight, 0u);

    CMenuXPText button(4, L"Wide text that is ignored");
    button.m_bButtonOnly = true;
    m = Measure(menu, &button);
    // A button-only item ignores its text and measures as a square, width equal to height.
    EXPECT_EQ(static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight) - kCheckAdjust);

    // Requests that are not for this kit's records are left alone.
    int foreign = 5;
    // A plain int passed as itemData, a null itemData and a non-menu control type must all leave
    // the 777 in place, so nothing was written.
    m = Measure(menu, reinterpret_cast<CMenuXPItem*>(&foreign));
    EXPECT_EQ(m.itemWidth, 777u);
    m = Measure(menu, nullptr);
    EXPECT_EQ(m.itemWidth, 777u);
    m = Measure(menu, &text, ODT_BUTTON);
    EXPECT_EQ(m.itemWidth, 777u);
    menu.DestroyMenu(); // the records above live on the stack
}

TEST(BCGKeyHelper, FormatsModifiersThenTheKey)
{
    // Each case feeds the flags and key to CBCGKeyHelper; modifiers always come out as Ctrl,
    // Shift, Alt in that order, whatever order the flags are combined in.
    const struct {
        BYTE virt;
        WORD key;
        const wchar_t* text;
    } cases[] = {
        {FVIRTKEY | FALT | FSHIFT | FCONTROL, 'N', L"Ctrl+Shift+Alt+N"},
        {FVIRTKEY | FALT | FCONTROL, 0x2E, L"Ctrl+Alt+Del"},
        {FVIRTKEY, 0x74, L"F5"},
        {FVIRTKEY | FSHIFT, 0xFF, L"Shift+"}, // a key without a name
        {FCONTROL, 'q', L"Ctrl+q"},           // a character key
        {FCONTROL | FALT, 27, L"Ctrl+Alt+"},  // Escape as a character adds nothing
        {0, 0x141, L"A"},                     // the low byte of a character key
    };
    for (const auto& c : cases) {
        const ACCEL accel{c.virt, c.key, 0};
        // The text starts as "old", so each case also checks that Format replaces the text instead
        // of appending to it.
        std::wstring text = L"old";
        CBCGKeyHelper(&accel).Format(text);
        EXPECT_EQ(text, c.text) << c.key;
    }
    std::wstring text = L"old";
    // A helper built without an accelerator formats to empty text.
    CBCGKeyHelper().Format(text);
    EXPECT_TRUE(text.empty());

    // An accelerator whose text is empty leaves the item's text alone.
    CMenuXP menu;
    menu.CreatePopupMenu();
    auto* item = new CMenuXPText(7, L"Plain");
    // No modifiers and an Escape character give empty text, the case noted in the comment above;
    // command 7 matches the item's id.
    const ACCEL nothing{0, 27, 7};
    menu.AppendODMenu(MF_STRING, item, &nothing);
    EXPECT_EQ(item->m_strText, L"Plain");
}

TEST(MenuXP, TabSplitsTheTextIntoLeftAndRightParts)
{
    CMenuXP menu;
    menu.SetBackColor(kBack);
    CMenuXPText both(1, L"Word\tCtrl+S");
    const QImage image = Draw(menu, &both, 0);
    const QRect ink = Ink(image, kBack);
    ASSERT_FALSE(ink.isEmpty());
    // The item is 24 high, so the icon square takes the first 24 pixels.
    EXPECT_NEAR(ink.left(), 24 + 2, 2);        // after the icon square
    EXPECT_NEAR(ink.right(), 200 - 16 - 1, 2); // right-aligned before the size margin
    // The 50-pixel strip from x = 90 to 139 lies between "Word" on the left and the right-aligned
    // keys.
    EXPECT_TRUE(Ink(image.copy(90, 0, 50, 24), kBack).isEmpty()) << "nothing between the parts";

    CMenuXPText leadingTab(2, L"\tCtrl+S");
    // With nothing before the tab, the part after it is not drawn either.
    EXPECT_TRUE(Ink(Draw(menu, &leadingTab, 0), kBack).isEmpty());
    CMenuXPText noTab(3, L"Word");
    // Without a tab, all the text is left-aligned and ends before x = 90.
    EXPECT_LT(Ink(Draw(menu, &noTab, 0), kBack).right(), 90);
}

TEST(MenuXP, SelectionAndTextColours)
{
    CMenuXP menu;
    menu.SetBackColor(kBack);
    menu.SetSelectedBarColor(RGB(0x66, 0x99, 0xFF));
    menu.SetTextColor(RGB(0, 0, 0));
    CMenuXPText item(1, L"删除");
    const QImage normal = Draw(menu, &item, 0);
    EXPECT_EQ(At(normal, 1, 1), kBack);
    // InkIsBlendOf allows antialiased text pixels anywhere between the background and the text
    // colour.
    EXPECT_TRUE(InkIsBlendOf(normal.copy(20, 0, 100, 24), kBack, RGB(0, 0, 0)));

    const QImage selected = Draw(menu, &item, ODS_SELECTED);
    EXPECT_EQ(At(selected, 1, 1), RGB(0x66, 0x99, 0xFF));
    // Selected text takes the system highlight-text colour, not the colour set with SetTextColor.
    EXPECT_TRUE(InkIsBlendOf(selected.copy(20, 0, 100, 24), RGB(0x66, 0x99, 0xFF), GetSysColor(COLOR_HIGHLIGHTTEXT)));

    // Disabled: a light relief one pixel down-right, then the grey text.
    const QImage disabled = Draw(menu, &item, ODS_GRAYED);
    EXPECT_TRUE(HasColour(disabled.copy(20, 0, 100, 24), GetSysColor(COLOR_GRAYTEXT), 20));
    // A disabled item draws no selection bar, so the corner keeps the background.
    EXPECT_EQ(At(disabled, 1, 1), kBack);
}

TEST(MenuXP, CheckedItemsGetASunkenButtonAndAThickTick)
{
    CMenuXP menu;
    menu.SetBackColor(kBack);
    // Empty text, so only the check button and the tick are painted.
    CMenuXPText item(1, L"");
    const QImage checked = Draw(menu, &item, ODS_CHECKED);
    // The icon square (24x24): sunken outer edge, filled with the 3D highlight.
    EXPECT_EQ(At(checked, 10, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(At(checked, 0, 10), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(At(checked, 10, 23), GetSysColor(COLOR_3DHILIGHT));
    // The tick from (0,3)-(2,5)-(7,0) around (8, 8), three pixels thick.
    for (int dy = 0; dy < 3; ++dy) {
        EXPECT_EQ(At(checked, 8, 11 + dy), RGB(0, 0, 0)) << dy;
        EXPECT_EQ(At(checked, 9, 12 + dy), RGB(0, 0, 0)) << dy;
        EXPECT_EQ(At(checked, 14, 9 + dy), RGB(0, 0, 0)) << dy;
    }
    // (8, 14) lies just below the three tick pixels at (8, 11) to (8, 13).
    EXPECT_EQ(At(checked, 8, 14), GetSysColor(COLOR_3DHILIGHT));
    EXPECT_EQ(At(checked, 15, 8), GetSysColor(COLOR_3DHILIGHT)); // the end point stays out

    const QImage selected = Draw(menu, &item, ODS_CHECKED | ODS_SELECTED);
    // At x = 30, outside the icon square, the row shows the highlight colour.
    EXPECT_EQ(At(selected, 30, 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(At(selected, 3, 3), kBack) << "a selected check's button has the back colour";

    const QImage disabled = Draw(menu, &item, ODS_CHECKED | ODS_GRAYED);
    // A disabled check loses its sunken edge but keeps the black tick.
    EXPECT_EQ(At(disabled, 10, 0), GetSysColor(COLOR_3DHILIGHT)) << "no edge when disabled";
    EXPECT_EQ(At(disabled, 8, 11), RGB(0, 0, 0));
}

TEST(MenuXP, DisabledIconsShowOnlyTheirRelief)
{
    CMenuXP menu;
    menu.SetBackColor(kBack);
    CMenuXPText item(1, L"Icon", RedIcon());
    const QImage enabled = Draw(menu, &item, 0);
    EXPECT_TRUE(Near(enabled.pixelColor(10, 10), QColor(220, 0, 0)));
    EXPECT_EQ(At(enabled, 1, 1), kBack);

    const QImage disabled = Draw(menu, &item, ODS_GRAYED);
    // No red survives anywhere in the disabled drawing: the icon is reduced to its shape.
    EXPECT_FALSE(HasColour(disabled, RGB(220, 0, 0), 30));
    EXPECT_EQ(At(disabled, 10, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(At(disabled, 22, 10), GetSysColor(COLOR_BTNHIGHLIGHT)); // the offset highlight
}

TEST(MenuXP, SeparatorAndSideBar)
{
    CMenuXP menu;
    menu.SetBackColor(kBack);
    CMenuXPSeparator separator;
    const QImage line = Draw(menu, &separator, ODS_SELECTED, QSize(100, 8));
    // In an 8-high item the line sits at rows 4 and 5, shadow over highlight.
    EXPECT_EQ(At(line, 50, 4), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(At(line, 50, 5), GetSysColor(COLOR_3DHILIGHT));
    EXPECT_EQ(At(line, 50, 2), kBack) << "a separator is never drawn selected";

    CMenuXPItem sideBar;
    sideBar.m_bSideBar = true;
    sideBar.m_strText = L"XP";
    // A side bar 24 wide and 120 high: a gradient from the start colour at the bottom to the end
    // colour at the top, with white text somewhere in rows 60 to 115.
    const QImage bar = Draw(menu, &sideBar, 0, QSize(24, 120));
    EXPECT_TRUE(Near(bar.pixelColor(20, 119), QColor(0, 0, 192), 2)) << "start colour at the bottom";
    EXPECT_TRUE(Near(bar.pixelColor(20, 0), QColor(0, 0, 0), 2)) << "end colour at the top";
    EXPECT_TRUE(HasColour(bar.copy(0, 60, 24, 56), RGB(255, 255, 255), 40)) << "the text runs upwards";
}

TEST(MenuXP, FlatStyleDifferences)
{
    // The draw style and icon-column colour are set through the fields, as a derived class can do.
    struct FlatMenu : CMenuXP {
        FlatMenu()
        {
            m_nDrawStyle = STYLE_FLAT;
            m_clrIconArea = RGB(200, 200, 200);
        }
    } menu;
    menu.SetBackColor(kBack);
    menu.SetSelectedBarColor(RGB(0x66, 0x99, 0xFF));
    CMenuXPText item(1, L"");
    const QImage plain = Draw(menu, &item, 0);
    EXPECT_EQ(At(plain, 5, 5), RGB(200, 200, 200)) << "the icon column";
    EXPECT_EQ(At(plain, 30, 5), kBack);

    const QImage selected = Draw(menu, &item, ODS_SELECTED);
    // Selected in the flat style: a black outline reaching both opposite corners.
    EXPECT_EQ(At(selected, 0, 0), RGB(0, 0, 0)) << "a black outline";
    EXPECT_EQ(At(selected, 199, 23), RGB(0, 0, 0));
    EXPECT_EQ(At(selected, 5, 5), RGB(0x66, 0x99, 0xFF)) << "no icon column under the bar";

    const QImage selectedDisabled = Draw(menu, &item, ODS_SELECTED | ODS_GRAYED);
    // Selected and disabled together draw no bar: the text area keeps the background and the
    // corner keeps the icon column.
    EXPECT_EQ(At(selectedDisabled, 30, 5), kBack);
    EXPECT_EQ(At(selectedDisabled, 0, 0), RGB(200, 200, 200));

    const QImage checked = Draw(menu, &item, ODS_CHECKED);
    EXPECT_EQ(At(checked, 3, 3), RGB(0x66, 0x99, 0xFF)) << "a checked button is the selected background";
    EXPECT_EQ(At(checked, 0, 0), RGB(0, 0, 0));
}

TEST(MenuXP, GradientSteps)
{
    // The arguments are start colour, end colour, width, height and step count; the start colour
    // lands on the bottom row.
    const CBitmap ramp = CMenuXP::CreateGradientBitmap(RGB(0, 0, 0), RGB(255, 0, 0), 2, 256, 256);
    ASSERT_EQ(ramp.Height(), 256);
    EXPECT_EQ(qRed(ramp.Image().pixel(0, 255)), 0);
    EXPECT_EQ(qRed(ramp.Image().pixel(0, 0)), 255);
    // Row 128 is 127 rows above the bottom, and 127 of 255 steps towards red 255 gives 127.
    EXPECT_EQ(qRed(ramp.Image().pixel(1, 128)), 127);

    // Two steps over four rows: the bottom half has the start colour and the top half the end
    // colour, with nothing in between.
    const CBitmap two = CMenuXP::CreateGradientBitmap(RGB(0, 0, 0), RGB(200, 0, 0), 1, 4, 2);
    EXPECT_EQ(qRed(two.Image().pixel(0, 3)), 0);
    EXPECT_EQ(qRed(two.Image().pixel(0, 1)), 200);

    for (int count : {1, 0, -3}) { // one step or none: a plain fill, no division by zero
        const CBitmap plain = CMenuXP::CreateGradientBitmap(RGB(10, 20, 30), RGB(255, 0, 0), 3, 5, count);
        ASSERT_FALSE(plain.IsNull());
        EXPECT_EQ(QColorToColorRef(plain.Image().pixelColor(1, 0)), RGB(10, 20, 30)) << count;
        EXPECT_EQ(QColorToColorRef(plain.Image().pixelColor(1, 4)), RGB(10, 20, 30)) << count;
    }
    // A zero width or a zero height yields a null bitmap.
    EXPECT_TRUE(CMenuXP::CreateGradientBitmap(0, 0, 0, 10, 256).IsNull());
    EXPECT_TRUE(CMenuXP::CreateGradientBitmap(0, 0, 10, 0, 256).IsNull());
}

TEST(MenuXP, ClearFreesOnlyWhatTheMenuOwns)
{
    CMenu plainSub; // not a CMenuXP: its owner keeps it
    plainSub.CreatePopupMenu();
    int foreign = 42;
    // One record appended to two menus.
    auto* shared = new CMenuXPText(9, L"shared");
    {
        auto* menu = new CMenuXP;
        menu->CreatePopupMenu();
        menu->AppendODMenu(MF_STRING, new CMenuXPText(1, L"one"));
        menu->AppendSeparator();
        auto* sub = new CMenuXP;
        sub->CreatePopupMenu();
        sub->AppendODMenu(MF_STRING, new CMenuXPText(40014, L"图片"));
        sub->AppendODMenu(MF_STRING, shared);
        menu->AppendODPopup(MF_STRING, sub, new CMenuXPText(0, L"替换源"));
        menu->AppendPopupMenu(MF_STRING, &plainSub, 0);
        // Owner-drawn items whose data is not a record, a pointer to an int and a bare number;
        // Clear must leave both alone.
        menu->AppendMenu(MF_OWNERDRAW, 5, reinterpret_cast<std::uintptr_t>(&foreign));
        menu->AppendMenu(MF_OWNERDRAW, 6, 12345);
        // A record appended twice is freed once.
        auto* again = new CMenuXP;
        again->CreatePopupMenu();
        again->AppendODMenu(MF_STRING, shared);
        delete again;
        menu->Clear();
        menu->Clear(); // the freed records were detached: nothing is freed twice
        // Six items: a command, a separator, two popups and the two foreign entries; Clear frees
        // records but removes no items.
        EXPECT_EQ(menu->GetMenuItemCount(), 6) << "the items stay";
        EXPECT_EQ(menu->GetSubMenu(3), &plainSub);
        // The CMenuXP sub-menu at position 2 was freed and detached, while the plain one at
        // position 3 is still attached.
        EXPECT_EQ(menu->GetSubMenu(2), nullptr);
        delete menu;
    }
    // The int was not written through, and the plain sub-menu was not destroyed by either Clear or
    // the delete.
    EXPECT_EQ(foreign, 42);
    EXPECT_TRUE(plainSub.IsCreated());
}

namespace {

// Runs actions on the menu's popup once it is shown; returns what TrackPopupMenu returned.
BOOL TrackWith(CMenu& menu, UINT flags, HWND owner, std::function<void()> actions)
{
    // The timer is queued before the call because TrackPopupMenu runs its own loop until the menu
    // closes; the actions run only once a popup is showing, and are skipped if none appears.
    QTimer::singleShot(0, [actions] {
        if (WaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
            actions();
    });
    return menu.TrackPopupMenu(flags, 100, 100, owner);
}

// Null when no popup is active or the active popup is not a menu level.
CPopupMenuWnd* ActiveLevel() { return qobject_cast<CPopupMenuWnd*>(QApplication::activePopupWidget()); }

void Press(int key)
{
    // Sends only a key press, no release, straight to the active popup.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::activePopupWidget(), &down);
}

// The canvas menu's shape: commands, a separator, a sub-menu, a last command.
void BuildCanvasMenu(CMenuXP& menu)
{
    menu.CreatePopupMenu();
    menu.AppendODMenu(MF_STRING, new CMenuXPText(32779, L"适配屏幕"));
    menu.AppendODMenu(MF_STRING, new CMenuXPText(32781, L"置于顶层"));
    menu.AppendSeparator();
    auto* sub = new CMenuXP;
    sub->CreatePopupMenu();
    sub->AppendODMenu(MF_STRING, new CMenuXPText(40014, L"图片"));
    sub->AppendODMenu(MF_STRING, new CMenuXPText(40022, L"远程用户"));
    menu.AppendODPopup(MF_STRING, sub, new CMenuXPText(0, L"替换源"));
    // The last item is disabled; positions are 0 and 1 for commands, 2 for the separator, 3 for
    // the sub-menu and 4 for this one.
    menu.AppendODMenu(MF_GRAYED, new CMenuXPText(32784, L"删除"));
}

} // namespace

TEST(MenuHost, DeliversTheChosenCommandToTheOwner)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        UINT command;
    };
    // Traces: Down, Down, Down moves from 0 to 1 to 3, skipping the separator at 2; Right opens
    // the sub-menu on its first item. Up from nothing lands on 4, the disabled item, which takes
    // the keyboard focus but whose Return does nothing; a second Up reaches 3.
    const Case cases[] = {
        {"first item", {Qt::Key_Down, Qt::Key_Return}, 32779},
        {"separator skipped",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return},
         40022},
        {"up wraps to the last", {Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Return}, 40014},
        {"disabled item", {Qt::Key_Up, Qt::Key_Return, Qt::Key_Escape}, 0},
        {"escape", {Qt::Key_Down, Qt::Key_Escape}, 0},
        {"left closes the sub-menu",
         {Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Return},
         32781},
    };
    for (const Case& c : cases) {
        RecordingWindow owner;
        CMenuXP menu;
        BuildCanvasMenu(menu);
        const BOOL shown = TrackWith(menu, TPM_RIGHTBUTTON, owner.handle.Get(), [&] {
            // Keys stop once one of them has closed the menu.
            for (int key : c.keys)
                if (QApplication::activePopupWidget())
                    Press(key);
        });
        EXPECT_TRUE(shown) << c.name;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.name;
        if (c.command == 0) {
            // The events are flushed first so that a posted command would have arrived before
            // emptiness is checked.
            QApplication::processEvents();
            EXPECT_TRUE(owner.messages.empty()) << c.name;
            continue;
        }
        // The command is posted to the owner, so the test waits for it and expects exactly one
        // WM_COMMAND carrying the id in the low word.
        ASSERT_TRUE(WaitFor([&] { return !owner.messages.empty(); })) << c.name;
        ASSERT_EQ(owner.messages.size(), 1u) << c.name;
        EXPECT_EQ(owner.messages[0].msg, WM_COMMAND) << c.name;
        EXPECT_EQ(LOWORD(owner.messages[0].wParam), c.command) << c.name;
    }
}

TEST(MenuHost, MouseChoosesAndTheHostAddsTheCheckWidthBack)
{
    RecordingWindow owner;
    CMenuXP menu;
    BuildCanvasMenu(menu);
    int width = 0;
    int measured = 0;
    const BOOL chosen = TrackWith(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, owner.handle.Get(), [&] {
        CPopupMenuWnd* level = ActiveLevel();
        ASSERT_NE(level, nullptr);
        // The popup's row width is compared below with the widest measurement plus kCheckAdjust.
        width = level->ItemRect(0).width();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            MEASUREITEMSTRUCT m;
            m.CtlType = ODT_MENU;
            m.itemData = menu.GetItem(i)->data;
            menu.MeasureItem(&m);
            measured = std::max(measured, static_cast<int>(m.itemWidth));
        }
        // Hover the sub-menu item, then click its second item with the right button.
        const QPoint popupItem = level->ItemRect(3).center();
        // Hovering item 3 opens its sub-menu, which becomes the active popup at depth 1.
        Mouse(level, QEvent::MouseMove, popupItem, Qt::NoButton);
        CPopupMenuWnd* sub = ActiveLevel();
        ASSERT_NE(sub, level);
        ASSERT_EQ(sub->Depth(), 1);
        const QPoint target = sub->ItemRect(1).center();
        Mouse(sub, QEvent::MouseMove, target, Qt::NoButton);
        EXPECT_EQ(sub->HotItem(), 1);
        // The right button chooses an item here because tracking was started with TPM_RIGHTBUTTON.
        Mouse(sub, QEvent::MouseButtonPress, target, Qt::RightButton);
        Mouse(sub, QEvent::MouseButtonRelease, target, Qt::RightButton);
    });
    EXPECT_EQ(chosen, 40022);
    EXPECT_EQ(width, measured + kCheckAdjust);
    QApplication::processEvents();
    EXPECT_TRUE(owner.messages.empty()) << "TPM_RETURNCMD returns the command instead of posting it";

    // A press outside every level dismisses the menu.
    const BOOL dismissed = TrackWith(menu, TPM_RETURNCMD, owner.handle.Get(), [&] {
        CPopupMenuWnd* level = ActiveLevel();
        // The point is relative to the level, so (-50, -50) lies outside it; tracking then returns
        // 0.
        Mouse(level, QEvent::MouseButtonPress, QPoint(-50, -50));
    });
    EXPECT_EQ(dismissed, 0);
}

TEST(MenuHost, ClosedLevelsOutliveTheirOwnHandlers)
{
    RecordingWindow owner;
    CMenuXP menu;
    BuildCanvasMenu(menu);
    // QPointer becomes null when the sub-menu level is destroyed, so the test can see when that
    // happens.
    QPointer<QWidget> sub;
    bool aliveAfterLeft = false, hiddenAfterLeft = false;
    TrackWith(menu, TPM_RETURNCMD, owner.handle.Get(), [&] {
        CPopupMenuWnd* level = ActiveLevel();
        ASSERT_NE(level, nullptr);
        // Up, Up makes item 3 hot, as in the keyboard cases, and Right opens its sub-menu.
        Press(Qt::Key_Up);
        Press(Qt::Key_Up);
        Press(Qt::Key_Right);
        sub = ActiveLevel();
        ASSERT_NE(sub, level);
        // Left closes the sub-menu from inside the sub-menu's own key handler.
        Press(Qt::Key_Left);
        // The closed level must still exist and be hidden here, only being destroyed after
        // TrackPopupMenu returns.
        aliveAfterLeft = !sub.isNull();
        hiddenAfterLeft = aliveAfterLeft && !sub->isVisible();
        EXPECT_EQ(ActiveLevel(), level);
        Press(Qt::Key_Escape);
    });
    EXPECT_TRUE(aliveAfterLeft);
    EXPECT_TRUE(hiddenAfterLeft);
    EXPECT_TRUE(sub.isNull()) << "destroyed once tracking has ended";
}

TEST(MenuHost, SubMenuItemsShowAnArrow)
{
    RecordingWindow owner;
    CMenuXP menu;
    BuildCanvasMenu(menu);
    TrackWith(menu, TPM_RETURNCMD, owner.handle.Get(), [&] {
        CPopupMenuWnd* level = ActiveLevel();
        ASSERT_NE(level, nullptr);
        // The arrow's base column in the text colour and the column after its tip in the item's
        // background; an item without a sub-menu has none.
        auto arrowAt = [&](int position) {
            const QRect r = level->ItemRect(position);
            const QImage shot = level->grab().toImage();
            // x is 10 pixels in from the item's right edge, on the arrow's base; x + 4 lies past
            // its tip, at the row's vertical centre.
            const int x = r.x() + r.width() - 10, y = r.y() + r.height() / 2;
            return std::make_pair(At(shot, x, y), At(shot, x + 4, y));
        };
        EXPECT_EQ(arrowAt(3), std::make_pair(GetSysColor(COLOR_MENUTEXT), GetSysColor(COLOR_MENU)));
        EXPECT_EQ(arrowAt(0).first, GetSysColor(COLOR_MENU));
        Press(Qt::Key_Up);
        Press(Qt::Key_Up);
        ASSERT_EQ(level->HotItem(), 3);
        // Once the row is hot, both the arrow and its background switch to the highlight colours.
        EXPECT_EQ(arrowAt(3), std::make_pair(GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)));
        Press(Qt::Key_Escape);
    });
}
