#include "scene/scene_tree_ctrl.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include "scene/share_wnd.h"
#include "tests/scene/canvas_fixtures.h"
#include "widgets/menu_xp.h"

namespace {

using scenetest::RecordingParent;

SceneTreeItem Record(const std::wstring& text, const std::wstring& scene)
{
    SceneTreeItem item;
    item.text = text;
    item.sceneName = scene;
    return item;
}

// A tree 300 pixels wide with the scenes and layer texts given, built the way the main window
// builds it: scene rows and layer rows inserted first among their siblings.
class TreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 800);
        tree = new CSceneTreeCtrl(&parent);
        tree->setGeometry(0, 0, 300, 700);
        parent.show();
    }

    HTREEITEM AddScene(const std::wstring& name, const std::vector<std::wstring>& layersTopFirst)
    {
        const HTREEITEM scene = tree->AddItem(Record(name, name), TVI_ROOT, TVI_FIRST);
        for (auto it = layersTopFirst.rbegin(); it != layersTopFirst.rend(); ++it)
            tree->AddItem(Record(*it, name), scene, TVI_FIRST);
        tree->ExpandItem(scene);
        return scene;
    }

    // A click at x in the row, vertically at its centre.
    void ClickRow(HTREEITEM row, int x, int dy = 0)
    {
        const RECT r = tree->GetItemRect(row);
        tree->OnLButtonDown(QPoint(x, (r.top + r.bottom) / 2 + dy));
    }

    std::vector<RecordingParent::Received> Delivered()
    {
        RecordingParent::Deliver();
        auto got = parent.messages;
        parent.messages.clear();
        return got;
    }

    RecordingParent parent;
    CSceneTreeCtrl* tree = nullptr; // owned by parent
};

TEST(SceneTreeItemTest, AssignmentKeepsTheTargetsLayerIndex)
{
    SceneTreeItem a = Record(L"图片", L"S");
    a.layerIndex = 4;
    a.visible = 0;
    SceneTreeItem b;
    b.layerIndex = 9;
    b = a;
    EXPECT_EQ(b.text, L"图片");
    EXPECT_EQ(b.visible, 0);
    EXPECT_EQ(b.layerIndex, 9);
    const SceneTreeItem c(a);
    EXPECT_EQ(c.layerIndex, 4);
}

TEST_F(TreeTest, ClicksOnALayerRowDispatchByBox)
{
    const HTREEITEM scene = AddScene(L"S", {L"图片", L"文字"});
    const HTREEITEM row = tree->GetChildItem(scene, 1);
    const RECT r = tree->GetItemRect(row);
    // Icons 225 (eye) and 220 (delete) are 18 and 16 pixels: eye box x 20..37, y 8..25 of the
    // row; delete box x 269..284, y 9..24 (right and bottom edges excluded).
    struct Case {
        const char* what;
        int x;
        int dy; // from the row's centre
        UINT msg;
    };
    const Case cases[] = {
        {"eye, left edge", 20, 0, WM_SCENE_VISIABLE},
        {"eye, last column", 37, 0, WM_SCENE_VISIABLE},
        {"just right of the eye", 38, 0, WM_TREE_SELECT_CHANGED},
        {"eye column above the box", 25, -9 - 1, WM_TREE_SELECT_CHANGED},
        {"the text", 120, 0, WM_TREE_SELECT_CHANGED},
        {"just left of the delete icon", 268, 0, WM_TREE_SELECT_CHANGED},
        {"just right of the delete icon", 285, 0, WM_TREE_SELECT_CHANGED},
    };
    for (const Case& c : cases) {
        tree->OnLButtonDown(QPoint(c.x, (r.top + r.bottom) / 2 + c.dy));
        const auto got = Delivered();
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].msg, c.msg) << c.what;
        EXPECT_EQ(tree->GetSelectedLayerIndex(), 1) << c.what;
        if (c.msg == WM_TREE_SELECT_CHANGED) {
            EXPECT_EQ(got[0].record.layerIndex, 1) << c.what;
        }
    }
}

TEST_F(TreeTest, TheEyeFlipsAfterTheRecordWasCopied)
{
    const HTREEITEM scene = AddScene(L"S", {L"图片"});
    const HTREEITEM row = tree->GetChildItem(scene, 0);
    ClickRow(row, 25);
    const auto got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_SCENE_VISIABLE);
    EXPECT_EQ(got[0].record.visible, 1);
    EXPECT_EQ(got[0].record.text, L"图片");
    EXPECT_EQ(tree->GetRecord(row)->visible, 0);
}

// The platform's own double clicks: the second press is a double-click message, which the tree
// leaves to its default handling, so every part of a row acts once.
TEST_F(TreeTest, ADoubleClickActsAsOneClickOnEveryPartOfARow)
{
    const HTREEITEM scene = AddScene(L"S", {L"a", L"b", L"c"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    struct Case {
        const char* what;
        int layer; // -1: the scene row
        int x;
        UINT msg;
        const wchar_t* recordText;
    };
    const Case cases[] = {
        {"delete icon of b", 1, 275, WM_SCENE_DELETE, L"b"}, // its neighbour c moves under the mouse
        {"eye of c", 1, 25, WM_SCENE_VISIABLE, L"c"},
        {"text of a", 0, 120, WM_TREE_SELECT_CHANGED, L"a"},
        {"scene row", -1, 120, WM_SCENE_PLAY, L"S"},
    };
    for (const Case& c : cases) {
        const HTREEITEM row = c.layer < 0 ? scene : tree->GetChildItem(scene, c.layer);
        const RECT r = tree->GetItemRect(row);
        scenetest::PlatformDoubleClick(tree->viewport(), Qt::LeftButton, QPoint(c.x, (r.top + r.bottom) / 2));
        const auto got = Delivered();
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].msg, c.msg) << c.what;
        EXPECT_EQ(got[0].record.text, c.recordText) << c.what;
    }
    EXPECT_EQ(tree->GetLayerItemTexts(L"S"), (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(tree->GetRecord(tree->GetChildItem(scene, 1))->visible, 0); // hidden, not flipped back
    EXPECT_TRUE(tree->IsExpanded(scene));
}

// The context menu follows the release of the right button, as the platform's tree reports a
// right click; the second press of a double click opens no second menu.
TEST_F(TreeTest, TheMenuOpensWhenTheRightButtonIsReleased)
{
    const HTREEITEM scene = AddScene(L"S", {L"a", L"b"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    tree->SetCurrentSceneName(L"Other");
    const RECT r = tree->GetItemRect(tree->GetChildItem(scene, 1));
    const QPoint at(100, (r.top + r.bottom) / 2);
    scenetest::PopupCounter menus;
    scenetest::PlatformMouse(QTest::MousePress, tree->viewport(), Qt::RightButton, at);
    EXPECT_EQ(menus.opened, 0);
    EXPECT_EQ(tree->GetCurrentSceneName(), L"Other");
    scenetest::PlatformMouse(QTest::MouseRelease, tree->viewport(), Qt::RightButton, at);
    EXPECT_EQ(menus.opened, 1);
    EXPECT_EQ(tree->GetCurrentSceneName(), L"S");
    EXPECT_EQ(tree->GetSelectedLayerIndex(), 1);

    scenetest::PlatformDoubleClick(tree->viewport(), Qt::RightButton, at);
    EXPECT_EQ(menus.opened, 2);
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(TreeTest, ProtectedScenesKeepTheirFixedLayers)
{
    tree->AddProtectedScene(L"课件");
    const HTREEITEM course = AddScene(L"课件", {L"未命名", L"背景"});
    const HTREEITEM plain = AddScene(L"普通", {L"背景"});
    tree->ExpandItem(course);

    ClickRow(tree->GetChildItem(course, 1), 275); // delete icon of "背景" in the courseware scene
    auto got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_TREE_SELECT_CHANGED);
    EXPECT_EQ(tree->GetChildCount(course), 2);

    ClickRow(tree->GetChildItem(course, 0), 275); // "未命名" may go
    got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_SCENE_DELETE);
    EXPECT_EQ(tree->GetChildCount(course), 1);

    ClickRow(tree->GetChildItem(plain, 0), 275);
    got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_SCENE_DELETE);
    EXPECT_EQ(got[0].record.text, L"背景");
    EXPECT_EQ(tree->GetChildCount(plain), 0);
}

TEST_F(TreeTest, ASceneClickExpandsItPlaysItAndCollapsesTheOthers)
{
    tree->setGeometry(0, 0, 300, 70); // two rows in view
    const HTREEITEM a = AddScene(L"A", {L"a1", L"a2"});
    const HTREEITEM b = AddScene(L"B", {L"b1"});
    tree->ExpandItem(a);
    tree->ExpandItem(b);
    // Rows B, b1, A, a1, a2, scrolled so that the first row in view is a layer row of B.
    tree->verticalScrollBar()->setValue(1);
    ASSERT_EQ(tree->GetParentItem(tree->GetFirstVisibleItem()), b);
    ClickRow(a, 150);
    const auto got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_SCENE_PLAY);
    EXPECT_EQ(got[0].record.text, L"A");
    EXPECT_TRUE(tree->IsExpanded(a));
    EXPECT_FALSE(tree->IsExpanded(b));
}

TEST_F(TreeTest, MovesGiveTheRowANewHandleWithItsRecord)
{
    const HTREEITEM scene = AddScene(L"S", {L"one", L"two", L"three"});
    tree->SelectLayerItem(L"S", 2);
    const HTREEITEM old = tree->GetSelectedLayerRow();
    tree->MoveItemToTop();
    EXPECT_FALSE(tree->IsItem(old));
    const HTREEITEM moved = tree->GetChildItem(scene, 0);
    EXPECT_EQ(tree->GetSelectedLayerRow(), moved);
    EXPECT_EQ(tree->GetSelectedItem(), moved);
    ASSERT_NE(tree->GetRecord(moved), nullptr);
    EXPECT_EQ(tree->GetRecord(moved)->text, L"three");
    EXPECT_EQ(tree->GetLayerItemTexts(L"S"), (std::vector<std::wstring>{L"three", L"one", L"two"}));

    // On the first row nothing changes; to the bottom and one up again.
    tree->MoveItemToTop();
    EXPECT_EQ(tree->GetSelectedLayerRow(), moved);
    tree->MoveItemToBottom();
    EXPECT_EQ(tree->GetLayerItemTexts(L"S"), (std::vector<std::wstring>{L"one", L"two", L"three"}));
    tree->MoveItemUp();
    EXPECT_EQ(tree->GetLayerItemTexts(L"S"), (std::vector<std::wstring>{L"one", L"three", L"two"}));
    tree->MoveItemDown();
    EXPECT_EQ(tree->GetLayerItemTexts(L"S"), (std::vector<std::wstring>{L"one", L"two", L"three"}));

    tree->SetCurrentSceneName(L"S");
    tree->SelectLayerItem(L"S", 1);
    tree->SetLayerItemText(L"二");
    EXPECT_EQ(tree->GetLayerItemTexts(), (std::vector<std::wstring>{L"one", L"二", L"three"}));
    EXPECT_EQ(tree->GetRecord(tree->GetChildItem(scene, 1))->text, L"two");
    tree->DeleteSelectedItem();
    EXPECT_EQ(tree->GetLayerItemTexts(), (std::vector<std::wstring>{L"one", L"three"}));
    EXPECT_EQ(tree->GetSelectedLayerRow(), nullptr);
}

TEST_F(TreeTest, DeletingTheCanvasScenePlaysTheFirstSceneInView)
{
    AddScene(L"B", {L"b1"});
    AddScene(L"A", {L"a1"});
    AddScene(L"C", {});
    tree->SetCurrentSceneName(L"A");

    tree->DeleteSceneItem(L"B"); // not the canvas's scene: nothing played
    EXPECT_TRUE(Delivered().empty());
    tree->DeleteSceneItem(L"A");
    auto got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_SCENE_PLAY);
    EXPECT_EQ(got[0].record.text, L"C");

    tree->SetCurrentSceneName(L"C");
    tree->DeleteSceneItem(L"C"); // none left: nothing posted
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(tree->GetRootItem(0), nullptr);
}

TEST_F(TreeTest, DeletingAfterARightClickOnAnotherScenesLayerStillFollowsTheCanvas)
{
    const HTREEITEM b = AddScene(L"B", {L"b1"});
    const HTREEITEM a = AddScene(L"A", {L"a1"});
    tree->SetCurrentSceneName(L"A");
    tree->ExpandItem(b);
    tree->ExpandItem(a);
    // Rows: A, a1, B, b1. A right click on b1 opens the layer menu; close it at once.
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    const RECT r = tree->GetItemRect(tree->GetChildItem(b, 0));
    scenetest::Click(tree->viewport(), Qt::RightButton, QPoint(100, (r.top + r.bottom) / 2));
    EXPECT_EQ(tree->GetCurrentSceneName(), L"B");

    tree->DeleteSceneItem(L"A");
    const auto got = Delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, WM_SCENE_PLAY);
    EXPECT_EQ(got[0].record.text, L"B");
}

TEST(TreeMenuTest, HoldsTheDocumentedCommands)
{
    auto ids = [](const CMenu& menu) {
        std::vector<UINT> out;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            out.push_back(menu.GetItem(i)->id);
        return out;
    };
    CMenuXP scene;
    BuildTreeMenu(scene, true);
    EXPECT_EQ(ids(scene), (std::vector<UINT>{40017}));
    CMenuXP layer;
    BuildTreeMenu(layer, false);
    EXPECT_EQ(ids(layer), (std::vector<UINT>{32781, 40030, 32782, 32783, 0, 32784}));
    EXPECT_NE(layer.GetItem(4)->flags & MF_SEPARATOR, 0u);
}

// Where the columns [left, right) of the 35-pixel row at top show an ellipsis: three or more
// small marks side by side (no column of a mark taller than 3 pixels) over at least 10 columns,
// where the glyphs of the text have taller strokes every few columns. The columns from the end
// of the stroke before it to the next stroke (or right); none when there is no ellipsis.
std::optional<std::pair<int, int>> EllipsisColumns(const QImage& image, COLORREF background, int top, int left,
                                                   int right)
{
    int run = 0;
    int marks = 0;
    bool inMark = false;
    std::optional<int> start;
    for (int x = left; x < right; ++x) {
        int first = -1;
        int last = -1;
        for (int y = top; y < top + 35; ++y) {
            if (QColorToColorRef(image.pixelColor(x, y)) != background) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        if (first >= 0 && last - first >= 3) { // a stroke of a glyph ends the run
            if (start)
                return std::make_pair(*start, x);
            run = 0;
            marks = 0;
            inMark = false;
            continue;
        }
        ++run;
        marks += first >= 0 && !inMark;
        inMark = first >= 0;
        if (!start && run >= 10 && marks >= 3)
            start = x - run + 1;
    }
    if (start)
        return std::make_pair(*start, right);
    return std::nullopt;
}

TEST_F(TreeTest, PaintsRowsWithIconsAndCutsLongNames)
{
    tree->AddProtectedScene(L"P");
    AddScene(L"P", {L"背景", std::wstring(80, L'长'), L"未命名"});
    QImage image(300, 140, QImage::Format_ARGB32_Premultiplied);
    CDC dc(&image);
    tree->Paint(dc, SIZE{300, 140});
    auto colour = [&](int x, int y) { return QColorToColorRef(image.pixelColor(x, y)); };
    const COLORREF background = RGB(23, 23, 23);
    const COLORREF selected = RGB(42, 49, 57);
    // Rows: the scene "P" (0-35), "背景" (35-70, the last row added, selected), the long row
    // (70-105) and "未命名" (105-140).
    EXPECT_EQ(colour(5, 2), background);
    EXPECT_EQ(colour(290, 40), selected);
    bool sceneName = false;
    for (int x = 41; x < 60; ++x) {
        for (int y = 9; y < 27; ++y)
            sceneName |= colour(x, y) != background;
    }
    EXPECT_TRUE(sceneName);
    // The fixed "背景" of a protected scene has no delete icon; the long row has one.
    bool iconInFixedRow = false;
    bool iconInLongRow = false;
    for (int x = 269; x < 285; ++x) {
        iconInFixedRow |= colour(x, 52) != selected;
        iconInLongRow |= colour(x, 87) != background;
    }
    EXPECT_FALSE(iconInFixedRow);
    EXPECT_TRUE(iconInLongRow);
    // The long name is cut in the middle, as a path is, inside its text area (from 18 + 30 to
    // 300 - 25 in a protected scene): its start before the ellipsis, its end after it and before
    // the delete icon (from 269 on). From 275 to the right edge the row is pixel for pixel the
    // short row.
    const auto ellipsis = EllipsisColumns(image, background, 70, 48, 269);
    ASSERT_TRUE(ellipsis.has_value()) << "the long name is not cut";
    EXPECT_GT(ellipsis->first, 48) << "the name's start is cut off";
    EXPECT_LT(ellipsis->second, 269) << "the name's end is cut off";
    EXPECT_FALSE(EllipsisColumns(image, background, 105, 48, 269).has_value()) << "a short name is not cut";
    for (int x = 275; x < 300; ++x) {
        for (int y = 0; y < 35; ++y)
            ASSERT_EQ(colour(x, 70 + y), colour(x, 105 + y)) << x << "," << 70 + y;
    }
}

} // namespace
