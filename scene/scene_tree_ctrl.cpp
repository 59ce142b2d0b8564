/*
 * A two-level tree control of scenes with their layers beneath, painted by hand on a scroll area.
 * Each row is a Row owned by rows_ and keyed by a counter-made handle, with its SceneTreeItem
 * record kept under the same handle in records_. Mouse messages from the viewport reach
 * HandleMessage. Left clicks play a scene, toggle a layer's visibility, select a layer or delete
 * it, and right clicks open a scene or layer menu. Every report to the parent window carries a
 * heap copy of the clicked record. Painting and hit testing both index VisibleRows from the scroll
 * bar's value, so one scroll step is one row.
 */
#include "scene/scene_tree_ctrl.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <utility>

#include "platform/ui/fonts.h"
#include "platform/ui/gdi.h"
#include "platform/ui/mouse_messages.h"
#include "scene/share_wnd.h"
#include "widgets/menu_xp.h"

namespace {

const COLORREF kBackground = RGB(23, 23, 23);
const COLORREF kSelectedRow = RGB(42, 49, 57);
const QColor kLayerText(176, 190, 202);
// Layer names with no delete icon and no deletion when their scene is in protectedScenes_ (see
// IsUndeletable).
const std::array<const wchar_t*, 4> kFixedLayerNames = {L"PPT", L"摄像头", L"简介", L"背景"};
const wchar_t kPngType[] = L"png";

// The layer rows use 14-pixel regular text, the scene rows 16-pixel bold.
constexpr int kLayerTextSize = 14;
constexpr int kSceneTextSize = 16;

// Deletes the SceneTreeItem copy that Post attached as lParam; the constructor hands it to
// RegisterMessageFreeRoutine for the tree's posted messages.
void FreeTreeRecord(UINT /*msg*/, WPARAM /*wParam*/, LPARAM lParam) { delete reinterpret_cast<SceneTreeItem*>(lParam); }

// A box of the icon's size at x, centred vertically in the row.
RECT IconBox(const RECT& row, int x, const CPngResourceImage& icon)
{
    // Centres by integer halving: a 30-pixel row with a 16-pixel icon gives top = row.top + 7.
    const int top = row.top + (RectHeight(row) - icon.GetHeight()) / 2;
    return MakeRect(x, top, x + icon.GetWidth(), top + icon.GetHeight());
}

void DrawIcon(CDC& dc, const CPngResourceImage& icon, const RECT& box)
{
    icon.Draw(&dc, box.left, box.top, RectWidth(box), RectHeight(box));
}

// Row text: near-aligned, centred vertically in a box of the text size, cut in the middle with an
// ellipsis when it does not fit.
void DrawRowText(CDC& dc, const std::wstring& text, const RECT& row, int left, int right, bool scene)
{
    const int size = scene ? kSceneTextSize : kLayerTextSize;
    QFont font(ResolveFontFamily(L"微软雅黑"));
    font.setPixelSize(size);
    font.setBold(scene);
    // The box is text-size high plus two pixels and is centred in the row; nothing is drawn when
    // the space between left and right is empty or inverted.
    const QRect box(left, row.top + (RectHeight(row) - size) / 2, right - left, size + 2);
    if (box.width() <= 0)
        return;
    // ElideMiddle keeps both the start and the end of a long name, replacing the middle with an
    // ellipsis.
    const QString elided = QFontMetrics(font).elidedText(QString::fromStdWString(text), Qt::ElideMiddle, box.width());
    QPainter& painter = dc.Painter();
    // save/restore keeps this font and pen from leaking into later drawing on the shared painter.
    painter.save();
    painter.setFont(font);
    painter.setPen(scene ? QColor(Qt::white) : kLayerText);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter.restore();
}

} // namespace

SceneTreeItem& SceneTreeItem::operator=(const SceneTreeItem& other)
{
    color = other.color;
    text = other.text;
    sceneName = other.sceneName;
    flag0 = other.flag0;
    flag1 = other.flag1;
    visible = other.visible;
    flag3 = other.flag3;
    return *this;
}

// One tree node. rows_ owns it; parent and children are plain pointers into that map. A null
// parent marks a scene row, and expanded matters only for scene rows.
struct CSceneTreeCtrl::Row {
    HTREEITEM handle = nullptr;
    std::wstring text;
    Row* parent = nullptr;
    std::vector<Row*> children;
    bool expanded = false;
};

CSceneTreeCtrl::CSceneTreeCtrl(QWidget* parent)
    : QAbstractScrollArea(parent), expandedIcon_(216, kPngType), collapsedIcon_(219, kPngType),
      visibleIcon_(225, kPngType), hiddenIcon_(224, kPngType), deleteIcon_(220, kPngType)
{
    // handle_ is registered first because RouteMouseMessages takes its Get() as the target of the
    // viewport's mouse messages.
    handle_.Register(this, this);
    RouteMouseMessages(viewport(), handle_.Get());
    RegisterMessageFreeRoutine(WM_SCENE_VISIABLE, WM_TREE_SELECT_CHANGED, FreeTreeRecord);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Paint fills the whole client area every time, so the viewport need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // One scroll step equals one row, because the scroll value is the index of the first shown
    // row.
    verticalScrollBar()->setSingleStep(1);
}

CSceneTreeCtrl::~CSceneTreeCtrl() { handle_.Unregister(); }

// The mouse, in viewport pixels. A double click's second press arrives as WM_xBUTTONDBLCLK and
// takes the default handling (a repaint), so it acts as no click of its own. The context menu
// follows the release of the right button that was pressed on the tree, as the platform's tree
// reports a right click; the release of a double click's second press opens nothing.
LRESULT CSceneTreeCtrl::HandleMessage(UINT msg, WPARAM /*wParam*/, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(PointFromLParam(lParam));
        break;
    case WM_RBUTTONDOWN:
        rightPressed_ = true;
        break;
    case WM_RBUTTONUP:
        // std::exchange reads and clears the flag in one step, so one press opens at most one
        // menu.
        if (std::exchange(rightPressed_, false))
            OnRightClick(PointFromLParam(lParam));
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        viewport()->update();
        break;
    default:
        break;
    }
    // Every message, handled or not, returns 0.
    return 0;
}

HWND CSceneTreeCtrl::ParentHwnd() const { return GetWindowHandle(parentWidget()); }

CImageList* CSceneTreeCtrl::SetImageList(CImageList* list, int kind)
{
    // TVSIL_STATE picks the state list and any other kind the normal list; the old pointer is
    // returned to the caller.
    CImageList*& slot = kind == TVSIL_STATE ? stateImages_ : normalImages_;
    CImageList* previous = slot;
    slot = list;
    return previous;
}

CImageList* CSceneTreeCtrl::GetImageList(int kind) const { return kind == TVSIL_STATE ? stateImages_ : normalImages_; }

// ---------------------------------------------------------------------------------------------
// Rows

CSceneTreeCtrl::Row* CSceneTreeCtrl::Find(HTREEITEM row) const
{
    // Unknown handles, including nullptr and TVI_ROOT, give null.
    auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : it->second.get();
}

CSceneTreeCtrl::Row* CSceneTreeCtrl::FindScene(const std::wstring& name) const
{
    // Linear search of the scene rows; with duplicate names the first match wins.
    for (Row* row : roots_) {
        if (row->text == name)
            return row;
    }
    return nullptr;
}

CSceneTreeCtrl::Row* CSceneTreeCtrl::FindLayer(const std::wstring& sceneName, int index) const
{
    const Row* scene = FindScene(sceneName);
    if (!scene || index < 0 || index >= static_cast<int>(scene->children.size()))
        return nullptr;
    return scene->children[static_cast<size_t>(index)];
}

std::vector<CSceneTreeCtrl::Row*>& CSceneTreeCtrl::Siblings(Row* row)
{
    // Scene rows have no parent, so their siblings are roots_ itself.
    return row->parent ? row->parent->children : roots_;
}

const std::vector<CSceneTreeCtrl::Row*>& CSceneTreeCtrl::Siblings(const Row* row) const
{
    return row->parent ? row->parent->children : roots_;
}

int CSceneTreeCtrl::Position(const Row* row) const
{
    const auto& siblings = Siblings(row);
    // Gives the sibling count when the row is not among its siblings.
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), row) - siblings.begin());
}

bool CSceneTreeCtrl::IsItem(HTREEITEM row) const { return Find(row) != nullptr; }

HTREEITEM CSceneTreeCtrl::GetRootItem(int index) const
{
    return index >= 0 && index < static_cast<int>(roots_.size()) ? roots_[static_cast<size_t>(index)]->handle : nullptr;
}

HTREEITEM CSceneTreeCtrl::GetChildItem(HTREEITEM parent, int index) const
{
    const Row* row = Find(parent);
    if (!row || index < 0 || index >= static_cast<int>(row->children.size()))
        return nullptr;
    return row->children[static_cast<size_t>(index)]->handle;
}

int CSceneTreeCtrl::GetChildCount(HTREEITEM parent) const
{
    const Row* row = Find(parent);
    return row ? static_cast<int>(row->children.size()) : 0;
}

HTREEITEM CSceneTreeCtrl::GetParentItem(HTREEITEM row) const
{
    const Row* found = Find(row);
    return found && found->parent ? found->parent->handle : nullptr;
}

std::wstring CSceneTreeCtrl::GetItemText(HTREEITEM row) const
{
    const Row* found = Find(row);
    return found ? found->text : std::wstring();
}

bool CSceneTreeCtrl::IsExpanded(HTREEITEM row) const
{
    const Row* found = Find(row);
    return found && found->expanded;
}

const SceneTreeItem* CSceneTreeCtrl::GetRecord(HTREEITEM row) const
{
    auto it = records_.find(row);
    return it == records_.end() ? nullptr : &it->second;
}

// Display order: each scene, followed by its layers only when it is expanded. Scenes A (expanded,
// layers A0, A1) and B give [A, A0, A1, B], and a row's index here is its display line.
std::vector<CSceneTreeCtrl::Row*> CSceneTreeCtrl::VisibleRows() const
{
    std::vector<Row*> rows;
    for (Row* scene : roots_) {
        rows.push_back(scene);
        if (scene->expanded)
            rows.insert(rows.end(), scene->children.begin(), scene->children.end());
    }
    return rows;
}

HTREEITEM CSceneTreeCtrl::GetFirstVisibleItem() const
{
    const std::vector<Row*> rows = VisibleRows();
    const int first = verticalScrollBar()->value();
    return first >= 0 && first < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(first)]->handle : nullptr;
}

RECT CSceneTreeCtrl::GetItemRect(HTREEITEM handle) const
{
    const std::vector<Row*> rows = VisibleRows();
    const Row* row = Find(handle);
    const auto it = std::find(rows.begin(), rows.end(), row);
    if (!row || it == rows.end())
        return RECT{};
    // Rows scrolled above the top get a negative top: with scroll value 1, A1 at index 2 has top
    // kRowHeight and A has top -kRowHeight.
    const int top = (static_cast<int>(it - rows.begin()) - verticalScrollBar()->value()) * kRowHeight;
    return MakeRect(0, top, viewport()->width(), top + kRowHeight);
}

HTREEITEM CSceneTreeCtrl::HitTest(QPoint p) const
{
    // Points left of, above or right of the viewport hit nothing; points below the last row fail
    // the index check.
    if (p.y() < 0 || p.x() < 0 || p.x() >= viewport()->width())
        return nullptr;
    const std::vector<Row*> rows = VisibleRows();
    const int index = p.y() / kRowHeight + verticalScrollBar()->value();
    return index < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(index)]->handle : nullptr;
}

void CSceneTreeCtrl::UpdateScrollRange()
{
    // At least one row counts as visible, so the range stays valid in a tiny viewport. With 10
    // rows and 4 fitting, the range is 0..6.
    const int visible = std::max(1, viewport()->height() / kRowHeight);
    const int rows = static_cast<int>(VisibleRows().size());
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    viewport()->update();
}

void CSceneTreeCtrl::Select(Row* row)
{
    // Changes only the highlighted row; selectedLayerRow_, which the layer commands use, is left
    // alone.
    selected_ = row ? row->handle : nullptr;
    viewport()->update();
}

void CSceneTreeCtrl::CollapseOthers(const Row* keep)
{
    for (Row* scene : roots_) {
        if (scene != keep)
            scene->expanded = false;
    }
}

HTREEITEM CSceneTreeCtrl::AddItem(const SceneTreeItem& item, HTREEITEM parent, HTREEITEM insertAfter)
{
    // TVI_ROOT adds a scene row. An unknown parent, or an insertAfter handle that is not one of
    // the siblings, adds nothing and returns null.
    Row* parentRow = parent == TVI_ROOT ? nullptr : Find(parent);
    if (parent != TVI_ROOT && !parentRow)
        return nullptr;
    std::vector<Row*>& siblings = parentRow ? parentRow->children : roots_;
    auto at = siblings.end();
    if (insertAfter == TVI_FIRST) {
        at = siblings.begin();
    } else if (insertAfter != TVI_LAST) {
        const auto after = std::find(siblings.begin(), siblings.end(), Find(insertAfter));
        if (after == siblings.end())
            return nullptr;
        at = after + 1;
    }
    auto row = std::make_unique<Row>();
    // Handles come from an increasing counter, so each new row, including one made by SwapItems,
    // gets a fresh handle and a stale handle finds nothing.
    row->handle = reinterpret_cast<HTREEITEM>(++nextHandle_);
    row->text = item.text;
    row->parent = parentRow;
    // The new row starts expanded, every other scene is collapsed, and the new row becomes the
    // highlighted one.
    row->expanded = true;
    Row* added = row.get();
    siblings.insert(at, added);
    rows_[added->handle] = std::move(row);
    records_[added->handle] = item;
    CollapseOthers(added);
    Select(added);
    UpdateScrollRange();
    return added->handle;
}

void CSceneTreeCtrl::DeleteRow(Row* row)
{
    // Children go first, last to first, so each one is unlinked from a parent that still exists.
    while (!row->children.empty())
        DeleteRow(row->children.back());
    std::vector<Row*>& siblings = Siblings(row);
    siblings.erase(std::find(siblings.begin(), siblings.end(), row));
    // The handle is copied because rows_.erase frees the row; selections naming it are cleared so
    // they never point at a freed row.
    const HTREEITEM handle = row->handle;
    if (selected_ == handle)
        selected_ = nullptr;
    if (selectedLayerRow_ == handle)
        selectedLayerRow_ = nullptr;
    records_.erase(handle);
    rows_.erase(handle);
    UpdateScrollRange();
}

void CSceneTreeCtrl::RemoveItem(HTREEITEM handle)
{
    Row* row = Find(handle);
    // A row is removed only when it also has a record.
    if (row && records_.count(handle))
        DeleteRow(row);
}

void CSceneTreeCtrl::DeleteSceneItem(const std::wstring& name)
{
    Row* scene = name.empty() ? nullptr : FindScene(name);
    if (!scene)
        return;
    DeleteRow(scene);
    // The scene that plays next is decided by the canvas's scene: a right click on a layer of
    // another scene must not leave the canvas showing the deleted one.
    if (name != canvasScene_ || roots_.empty())
        return;
    const HTREEITEM first = GetFirstVisibleItem();
    const HTREEITEM firstScene = GetParentItem(first) ? GetParentItem(first) : first;
    const SceneTreeItem* record = GetRecord(firstScene);
    if (!record)
        return;
    clicked_ = *record;
    Post(WM_SCENE_PLAY, clicked_);
}

void CSceneTreeCtrl::DeleteLayerItem(const std::wstring& sceneName, int index)
{
    if (Row* row = FindLayer(sceneName, index))
        DeleteRow(row);
}

void CSceneTreeCtrl::ExpandItem(HTREEITEM handle)
{
    if (Row* row = Find(handle)) {
        row->expanded = true;
        UpdateScrollRange();
    }
}

// commandScene_ is the scene of the layer last right-clicked.
std::vector<std::wstring> CSceneTreeCtrl::GetLayerItemTexts() const { return GetLayerItemTexts(commandScene_); }

std::vector<std::wstring> CSceneTreeCtrl::GetLayerItemTexts(const std::wstring& sceneName) const
{
    std::vector<std::wstring> texts;
    if (const Row* scene = FindScene(sceneName)) {
        for (const Row* child : scene->children)
            texts.push_back(child->text);
    }
    return texts;
}

void CSceneTreeCtrl::SwapItems(Row* a, Row* b)
{
    if (!a || !b || a == b || a->parent != b->parent)
        return;
    std::vector<Row*>& siblings = Siblings(a);
    const int posA = Position(a);
    const int posB = Position(b);
    // The new row goes directly after b when b follows a, else after b's previous sibling
    // (first when b has none): in both cases it takes b's place relative to a.
    auto moved = std::make_unique<Row>();
    moved->handle = reinterpret_cast<HTREEITEM>(++nextHandle_);
    moved->text = a->text;
    moved->parent = a->parent;
    moved->expanded = a->expanded;
    Row* row = moved.get();
    // Example: a at 1 and b at 2 gives insertAt 3, so [a, b, new] becomes [b, new] once a is
    // deleted. a at 2 and b at 1 gives insertAt 1, so [x, new, b, a] becomes [x, new, b].
    const int insertAt = posB > posA ? posB + 1 : posB;
    siblings.insert(siblings.begin() + insertAt, row);
    rows_[row->handle] = std::move(moved);
    // The record moves to the new handle; a row without a record yields a copy without one.
    auto record = records_.find(a->handle);
    if (record != records_.end()) {
        records_[row->handle] = record->second;
        records_.erase(a->handle);
    }
    // The moved row leaves its children behind, as the platform's tree does.
    Select(row);
    // Select ran first, so DeleteRow does not clear the highlight, which now names the new row.
    DeleteRow(a);
    // Set after DeleteRow, which clears selectedLayerRow_ when it named a.
    selectedLayerRow_ = row->handle;
}

void CSceneTreeCtrl::MoveItemUp()
{
    Row* row = Find(selectedLayerRow_);
    // The first sibling cannot move up; nothing changes.
    if (!row || Position(row) == 0)
        return;
    SwapItems(row, Siblings(row)[static_cast<size_t>(Position(row) - 1)]);
}

void CSceneTreeCtrl::MoveItemDown()
{
    Row* row = Find(selectedLayerRow_);
    if (!row || Position(row) + 1 >= static_cast<int>(Siblings(row).size()))
        return;
    SwapItems(row, Siblings(row)[static_cast<size_t>(Position(row) + 1)]);
}

void CSceneTreeCtrl::MoveItemToTop()
{
    // Each step replaces the row under a new handle, so the row is looked up again through
    // selectedLayerRow_ until it reaches position 0.
    for (Row* row = Find(selectedLayerRow_); row && Position(row) > 0; row = Find(selectedLayerRow_))
        MoveItemUp();
}

void CSceneTreeCtrl::MoveItemToBottom()
{
    for (Row* row = Find(selectedLayerRow_); row && Position(row) + 1 < static_cast<int>(Siblings(row).size());
         row = Find(selectedLayerRow_))
        MoveItemDown();
}

void CSceneTreeCtrl::DeleteSelectedItem()
{
    if (Row* row = Find(selectedLayerRow_))
        DeleteRow(row);
    // Cleared even when no row was found.
    selectedLayerRow_ = nullptr;
}

void CSceneTreeCtrl::SelectLayerItem(const std::wstring& sceneName, int index)
{
    Row* row = FindLayer(sceneName, index);
    if (!row)
        return;
    Select(row);
    selectedLayerRow_ = row->handle;
    // selectedLayerIndex_ is the index SetLayerItemText reads together with commandScene_.
    selectedLayerIndex_ = index;
}

void CSceneTreeCtrl::SetLayerItemText(const std::wstring& text)
{
    if (Row* row = FindLayer(commandScene_, selectedLayerIndex_)) {
        row->text = text;
        viewport()->update();
    }
}

void CSceneTreeCtrl::SetLayerItemVisible(const std::wstring& sceneName, int index, bool visible)
{
    const Row* row = FindLayer(sceneName, index);
    const auto record = row ? records_.find(row->handle) : records_.end();
    if (record == records_.end())
        return;
    // Changes only the drawn eye; nothing is posted to the parent.
    record->second.visible = visible ? 1 : 0;
    viewport()->update();
}

bool CSceneTreeCtrl::IsUndeletable(const Row* layer) const
{
    // Scene rows and layers of unprotected scenes are always deletable; a protected scene's layer
    // is undeletable only when its name is in kFixedLayerNames.
    if (!layer->parent ||
        std::find(protectedScenes_.begin(), protectedScenes_.end(), layer->parent->text) == protectedScenes_.end())
        return false;
    return std::find(kFixedLayerNames.begin(), kFixedLayerNames.end(), layer->text) != kFixedLayerNames.end();
}

// ---------------------------------------------------------------------------------------------
// Clicks

void CSceneTreeCtrl::Post(UINT msg, const SceneTreeItem& record)
{
    // One heap copy per message: deleted here when posting fails, otherwise left with the message
    // for FreeTreeRecord or the receiver.
    auto* copy = new SceneTreeItem(record);
    if (!PostMessage(ParentHwnd(), msg, 0, reinterpret_cast<LPARAM>(copy)))
        delete copy;
}

void CSceneTreeCtrl::OnLButtonDown(QPoint p)
{
    Row* row = Find(HitTest(p));
    if (!row)
        return;
    Select(row);
    const RECT rect = GetItemRect(row->handle);
    const POINT at{p.x(), p.y()};

    // A scene click expands the scene, posts WM_SCENE_PLAY when it has a record, and collapses
    // every other scene.
    if (!row->parent) {
        row->expanded = true;
        if (const SceneTreeItem* record = GetRecord(row->handle)) {
            clicked_ = *record;
            Post(WM_SCENE_PLAY, clicked_);
        }
        CollapseOthers(row);
        UpdateScrollRange();
        return;
    }

    const int position = Position(row);
    // Remembered even when the row turns out to have no record.
    selectedLayerIndex_ = position;
    auto record = records_.find(row->handle);
    if (record == records_.end())
        return;
    clicked_ = record->second;

    // The eye box matches where Paint draws it. clicked_ was copied before the toggle, so the
    // posted record carries the visibility the layer had before the click.
    if (PtInRect(IconBox(rect, rect.left + 20, visibleIcon_), at)) {
        record->second.visible = record->second.visible ? 0 : 1;
        Select(row);
        Post(WM_SCENE_VISIABLE, clicked_);
        return;
    }
    const RECT deleteBox = IconBox(rect, rect.right - deleteIcon_.GetWidth() - 15, deleteIcon_);
    // Outside the delete box, or on an undeletable layer (which has no delete icon drawn), the
    // click counts as a selection. The selection message alone carries the row's position in
    // layerIndex.
    if (!PtInRect(deleteBox, at) || IsUndeletable(row)) {
        clicked_.layerIndex = position;
        Post(WM_TREE_SELECT_CHANGED, clicked_);
        return;
    }
    // The row is removed before posting; clicked_ keeps the copy that is sent.
    RemoveItem(row->handle);
    Post(WM_SCENE_DELETE, clicked_);
}

void CSceneTreeCtrl::OnRightClick(QPoint p)
{
    Row* row = Find(HitTest(p));
    if (!row)
        return;
    if (!row->parent) {
        // menuScene_ names the scene whose menu is open.
        menuScene_ = row->text;
        TrackMenu(true, p);
        return;
    }
    // commandScene_ and selectedLayerIndex_ are set even when the layer has no record and no menu
    // opens.
    commandScene_ = row->parent->text;
    selectedLayerIndex_ = Position(row);
    if (!GetRecord(row->handle))
        return;
    Select(row);
    selectedLayerRow_ = row->handle;
    TrackMenu(false, p);
}

void CSceneTreeCtrl::TrackMenu(bool sceneMenu, QPoint p)
{
    CMenuXP menu;
    BuildTreeMenu(menu, sceneMenu);
    const QPoint screen = viewport()->mapToGlobal(p);
    // The menu is built fresh each time and reports its commands to the parent window, not to the
    // tree.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x(), screen.y(), ParentHwnd());
}

void BuildTreeMenu(CMenuXP& menu, bool sceneRow)
{
    // A scene row's menu holds only a delete command; a layer row's menu holds the four order
    // commands, a separator and delete.
    PrepareContextMenu(menu);
    if (sceneRow) {
        menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_DELETE_SCENE, L"删除"));
        return;
    }
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_TOP, L"置于顶层"));
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_BOTTOM, L"置于底层"));
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_UP, L"上移一层"));
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_DOWN, L"下移一层"));
    menu.AppendSeparator();
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SHAREWND_DELETE, L"删除"));
}

// Nothing is scrolled as pixels: Paint reads the scroll value, so a repaint is enough.
void CSceneTreeCtrl::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

void CSceneTreeCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // How many rows fit depends on the height, so the range is recomputed.
    UpdateScrollRange();
}

// ---------------------------------------------------------------------------------------------
// Painting

void CSceneTreeCtrl::paintEvent(QPaintEvent* /*event*/)
{
    const SIZE client{viewport()->width(), viewport()->height()};
    PaintBuffered(viewport(), buffer_, [&](CDC& dc) { Paint(dc, client); });
}

void CSceneTreeCtrl::Paint(CDC& dc, SIZE client)
{
    dc.FillSolidRect(MakeRect(0, 0, client.cx, client.cy), kBackground);
    const std::vector<Row*> rows = VisibleRows();
    // Drawing starts at the first shown row and stops once a row's top falls below the client
    // area.
    for (size_t i = static_cast<size_t>(verticalScrollBar()->value()); i < rows.size(); ++i) {
        const Row* row = rows[i];
        const RECT rect = GetItemRect(row->handle);
        if (rect.top >= client.cy)
            break;
        if (row->handle == selected_)
            dc.FillSolidRect(rect, kSelectedRow);
        const SceneTreeItem* record = GetRecord(row->handle);
        if (!row->parent) {
            const CPngResourceImage& arrow = row->expanded ? expandedIcon_ : collapsedIcon_;
            DrawIcon(dc, arrow, IconBox(rect, rect.left + 15, arrow));
            // A scene's name is drawn only when it has a record, to the right of the arrow plus 25
            // pixels.
            if (record)
                DrawRowText(dc, row->text, rect, rect.left + collapsedIcon_.GetWidth() + 25, rect.right, true);
            continue;
        }
        if (!record)
            continue;
        const CPngResourceImage& eye = record->visible ? visibleIcon_ : hiddenIcon_;
        DrawIcon(dc, eye, IconBox(rect, rect.left + 20, eye));
        // The text starts from hiddenIcon_'s width whichever eye is shown, so toggling visibility
        // never shifts the name.
        const int textLeft = rect.left + hiddenIcon_.GetWidth() + 30;
        // Undeletable layers get no delete icon, so their text runs to 5 pixels from the right
        // edge.
        if (IsUndeletable(row)) {
            DrawRowText(dc, row->text, rect, textLeft, rect.right - 5, false);
            continue;
        }
        DrawIcon(dc, deleteIcon_, IconBox(rect, rect.right - 15 - deleteIcon_.GetWidth(), deleteIcon_));
        const bool inProtected =
            std::find(protectedScenes_.begin(), protectedScenes_.end(), row->parent->text) != protectedScenes_.end();
        // With the delete icon drawn, the text stops 25 pixels from the right edge in protected
        // scenes and 30 elsewhere.
        DrawRowText(dc, row->text, rect, textLeft, rect.right - (inProtected ? 25 : 30), false);
    }
}
