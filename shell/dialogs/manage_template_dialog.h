#pragma once
// The template manager: lists the templates of "template.xml" (name and time of each), renames
// a template in place and deletes one after a confirmation. The confirmation CDuiDeleteTip is a
// small borderless window that the manager owns; it is made unseen and zero-sized with the
// manager, shown next to the clicked delete button, and answers by posting WM_DELETE_TIP_OK or
// WM_DELETE_TIP_CANCEL to the manager.
//
// Each list item carries a TemplateItemRecord (the item's tag holds its address); the dialog
// owns the records: a record goes when its template is deleted here, the rest with the dialog.
// The current item (the one last renamed or deleted) is forgotten when its item is removed.
// UI thread only; run modally as a local of the main window's handler.
#include <memory>
#include <vector>

#include "shell/dialogs/dui_frame_window.h"

// Posted by the confirmation to the manager's window (wParam 0, lParam 0).
constexpr UINT WM_DELETE_TIP_OK = 4036;
constexpr UINT WM_DELETE_TIP_CANCEL = 4037;

class CDuiManageTemplateDialog;

class CDuiDeleteTip : public CDuiFrameWindow {
public:
    explicit CDuiDeleteTip(const DuiLib::CDuiString& skinFile);
    ~CDuiDeleteTip() override;

    void SetManager(CDuiManageTemplateDialog* manager) { m_pManager = manager; }

    void InitWindow() override { }
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    CDuiManageTemplateDialog* m_pManager = nullptr;
};

struct TemplateItemRecord {
    DuiLib::CDuiString name;
    DuiLib::CDuiString time;
};

class CDuiManageTemplateDialog : public CDuiFrameWindow {
public:
    explicit CDuiManageTemplateDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiManageTemplateDialog() override;

    // Builds one item from "template_item.xml" and appends it to the list; nothing when the
    // item skin cannot be built.
    void AddTemplateItem(const DuiLib::CDuiString& name, const DuiLib::CDuiString& time);
    // The control of that name inside the item; null for a null item or an empty name.
    DuiLib::CControlUI* FindItemControl(DuiLib::CControlUI* item, const DuiLib::CDuiString& name);

    CDuiDeleteTip& GetDeleteTip() { return m_deleteTip; }
    DuiLib::CListUI* GetTemplateList() const { return m_pTemplateList; }

    // The way the main window runs it: the templates of "template.xml" listed in file order,
    // "manage_template.xml" over parent, dialog style, 480 x 460, centred, modal.
    static UINT Run(HWND parent);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    // The "template_item" list element holding the control, or null.
    DuiLib::CControlUI* FindItemOf(DuiLib::CControlUI* control) const;
    static TemplateItemRecord* RecordOf(DuiLib::CControlUI* item);
    void ShowPage(DuiLib::CControlUI* item, int page);
    void OnRename(DuiLib::CControlUI* sender);
    void OnDeleteClick(DuiLib::CControlUI* sender);
    void OnRenameAnswer(DuiLib::CControlUI* sender, bool ok);
    void RenameTo(DuiLib::CControlUI* item, DuiLib::CEditUI* edit);
    void OnItemClick();
    void DeleteCurrent();
    void HideTip();

    DuiLib::CListUI* m_pTemplateList = nullptr;
    DuiLib::CControlUI* m_pCurItem = nullptr;
    TemplateItemRecord* m_pCurRecord = nullptr;
    CDuiDeleteTip m_deleteTip;
    std::vector<std::unique_ptr<TemplateItemRecord>> m_records;
};
