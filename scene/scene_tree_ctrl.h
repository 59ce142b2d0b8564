#pragma once
// The scene tree beside the preview canvas: scene rows at the root, each scene's layer rows
// under it (child k is layer k, 0 the top layer), 35-pixel rows on a dark background. Clicks
// change no scene themselves: the tree reports each one to its parent (the widget's parent,
// through its window handle) as a posted message, and right clicks open a menu whose commands
// go to the parent as WM_COMMAND.
//
// Rows are named by opaque handles (HTREEITEM) that are never reused: a deleted row's handle
// stays invalid. Each row may carry a record (SceneTreeItem); rows without one are ignored by
// clicks, menus and painting.
//
// Mouse input reaches the tree as window messages (platform/ui/mouse_messages.h): a left press
// acts at once, the context menu opens when the right button is released, and the second press
// of a double click does nothing of its own, so a double click acts as one click.
//
// Posted messages carry wParam 0 and lParam = a heap copy of the clicked row's record
// (SceneTreeItem*), owned by the receiver from the moment it is posted: the handler frees it with
// FreeMessagePayload(msg, wParam, lParam) (undelivered ones are freed the same way).
//
// UI thread only.
#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/messages.h"
#include "scene/scene_model.h"
#include "widgets/png_resource_image.h"

class CImageList;

constexpr UINT WM_SCENE_VISIABLE = 2258;      // the eye of a layer row was clicked
constexpr UINT WM_SCENE_PLAY = 2259;          // a scene row was clicked (or the shown scene deleted)
constexpr UINT WM_SCENE_DELETE = 2260;        // the delete icon of a deletable layer row
constexpr UINT WM_TREE_SELECT_CHANGED = 2261; // a layer row was clicked elsewhere

// Image list kinds of SetImageList.
constexpr int TVSIL_NORMAL = 0;
constexpr int TVSIL_STATE = 2;

// Commands of the tree's menus (the layer commands share the canvas's ids).
constexpr UINT ID_DELETE_SCENE = 40017;

class CMenuXP;
// Fills a fresh menu with the tree's commands: "删除" for a scene row, the layer order commands
// and "删除" for a layer row.
void BuildTreeMenu(CMenuXP& menu, bool sceneRow);

struct TreeItemTag;
using HTREEITEM = TreeItemTag*;
// Insertion places and the root, in the Windows numbering.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));

// The record of one row.
struct SceneTreeItem {
    SceneTreeItem() = default;
    SceneTreeItem(const SceneTreeItem& other) = default;
    // Copies every field except layerIndex, which keeps this record's value.
    SceneTreeItem& operator=(const SceneTreeItem& other);

    std::int32_t color = 0xFFFFFF; // not read
    std::wstring text;             // scene name of a scene row, layer name of a layer row
    std::wstring sceneName;        // the scene the row belongs to
    BYTE flag0 = 0;                // not read
    BYTE flag1 = 1;                // not read
    BYTE visible = 1;              // a layer row's eye
    BYTE flag3 = 0;                // not read
    std::int32_t layerIndex = -1;  // the row's position, set before WM_TREE_SELECT_CHANGED
};

class CSceneTreeCtrl : public QAbstractScrollArea, public IMessageTarget, public ILayerNameSource {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 35;

    explicit CSceneTreeCtrl(QWidget* parent = nullptr);
    ~CSceneTreeCtrl() override;

    HWND GetSafeHwnd() const { return handle_.Get(); }

    // The tree's normal and state image lists (not owned; null for none); returns the list set
    // before. The rows are painted with the tree's own icons, so no row draws from them.
    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;

    // Inserts a row with the item's text under parent (TVI_ROOT for a scene) after insertAfter
    // (TVI_FIRST, TVI_LAST or a sibling), keeps a copy of the item, selects and expands the new
    // row and collapses every other scene row. Null when parent or insertAfter is not a row.
    HTREEITEM AddItem(const SceneTreeItem& item, HTREEITEM parent, HTREEITEM insertAfter);
    // Drops the row's record and deletes the row (with its children); nothing without a record.
    void RemoveItem(HTREEITEM row);
    // Deletes the scene row named name with its layer rows; when it was the scene on the canvas
    // (the last SetCurrentSceneName) and rows remain, the scene of the first row in view is
    // played (WM_SCENE_PLAY with its scene row's record).
    void DeleteSceneItem(const std::wstring& name);
    void DeleteLayerItem(const std::wstring& sceneName, int index);
    void ExpandItem(HTREEITEM row);
    // The texts of the command scene's layer rows, in order.
    std::vector<std::wstring> GetLayerItemTexts() const;
    std::vector<std::wstring> GetLayerItemTexts(const std::wstring& sceneName) const override;
    void MoveItemUp();
    void MoveItemDown();
    void MoveItemToTop();
    void MoveItemToBottom();
    void DeleteSelectedItem();
    void SelectLayerItem(const std::wstring& sceneName, int index);
    // Renames layer row (selected layer index) of the command scene; the record keeps its text.
    void SetLayerItemText(const std::wstring& text);
    // Sets the eye of layer row index of the scene row named sceneName; nothing without such a
    // row or without its record.
    void SetLayerItemVisible(const std::wstring& sceneName, int index, bool visible);
    // The scene on the canvas; it is also the command scene until a right click on a layer row
    // of another scene.
    void SetCurrentSceneName(const std::wstring& name) { commandScene_ = canvasScene_ = name; }
    const std::wstring& GetCurrentSceneName() const { return commandScene_; }
    int GetSelectedLayerIndex() const { return selectedLayerIndex_; }
    const std::wstring& GetSelectedSceneName() const { return menuScene_; }
    void AddProtectedScene(const std::wstring& name) { protectedScenes_.push_back(name); }

    // Read access to the rows, for the main window and tests.
    bool IsItem(HTREEITEM row) const;
    HTREEITEM GetRootItem(int index) const;
    HTREEITEM GetChildItem(HTREEITEM row, int index) const;
    int GetChildCount(HTREEITEM row) const;
    HTREEITEM GetParentItem(HTREEITEM row) const;
    HTREEITEM GetSelectedItem() const { return selected_; }
    HTREEITEM GetSelectedLayerRow() const { return selectedLayerRow_; }
    HTREEITEM GetFirstVisibleItem() const;
    std::wstring GetItemText(HTREEITEM row) const;
    bool IsExpanded(HTREEITEM row) const;
    const SceneTreeItem* GetRecord(HTREEITEM row) const;
    // The row at a point of the viewport, null for none; and its full-width rectangle.
    HTREEITEM HitTest(QPoint p) const;
    RECT GetItemRect(HTREEITEM row) const;

    // The click handling of a left button press at p (viewport pixels).
    void OnLButtonDown(QPoint p);
    // The painting of the rows into dc over a viewport of the given size.
    void Paint(CDC& dc, SIZE client);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row;

    Row* Find(HTREEITEM row) const;
    Row* FindScene(const std::wstring& name) const;
    // Layer row index of the scene row named sceneName; null for none.
    Row* FindLayer(const std::wstring& sceneName, int index) const;
    std::vector<Row*>& Siblings(Row* row);
    const std::vector<Row*>& Siblings(const Row* row) const;
    int Position(const Row* row) const;
    std::vector<Row*> VisibleRows() const;
    void DeleteRow(Row* row);
    void Select(Row* row);
    void CollapseOthers(const Row* keep);
    void SwapItems(Row* a, Row* b);
    bool IsUndeletable(const Row* layer) const;
    void Post(UINT msg, const SceneTreeItem& record);
    // The right click at p (viewport pixels): the scene or layer menu, tracked until it closes.
    void OnRightClick(QPoint p);
    void TrackMenu(bool sceneMenu, QPoint p);
    void UpdateScrollRange();
    HWND ParentHwnd() const;

    WindowHandle handle_;
    std::vector<Row*> roots_;
    std::map<HTREEITEM, std::unique_ptr<Row>> rows_;
    std::map<HTREEITEM, SceneTreeItem> records_;
    std::uintptr_t nextHandle_ = 0;
    HTREEITEM selected_ = nullptr;

    std::wstring commandScene_;
    std::wstring canvasScene_;
    int selectedLayerIndex_ = 0;
    HTREEITEM selectedLayerRow_ = nullptr;
    std::wstring menuScene_;
    SceneTreeItem clicked_;
    bool rightPressed_ = false; // a right press on the tree waits for its release
    std::vector<std::wstring> protectedScenes_;

    CPngResourceImage expandedIcon_;
    CPngResourceImage collapsedIcon_;
    CPngResourceImage visibleIcon_;
    CPngResourceImage hiddenIcon_;
    CPngResourceImage deleteIcon_;
    QImage buffer_;
    CImageList* normalImages_ = nullptr;
    CImageList* stateImages_ = nullptr;
};
