#pragma once
// Owner-drawn popup menus: every item is a CMenuXPItem record (text items, separators) whose
// address travels in the menu item's data word; measuring and drawing go through a row of
// virtual steps so that a derived menu can replace any of them. The menu owns the records and
// the CMenuXP sub-menus appended to it and deletes both with itself.
#include <QIcon>
#include <cstdint>
#include <string>

#include "platform/ui/colors.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "widgets/bcg_key_helper.h"

// The data of one item.
class CMenuXPItem {
public:
    static constexpr DWORD kMagic = 0x0505A0A0;

    CMenuXPItem();
    virtual ~CMenuXPItem();
    CMenuXPItem(const CMenuXPItem&) = delete;
    CMenuXPItem& operator=(const CMenuXPItem&) = delete;

    // The live item record whose address is data, or null: menu data words that are not
    // records of this kit (or records already deleted) are never read through.
    static CMenuXPItem* FromData(std::uintptr_t data);

    DWORD m_dwMagicNum;
    DWORD m_dwID = 0;
    bool m_bSeparator = false;
    bool m_bSideBar = false;
    bool m_bButtonOnly = false;
    std::wstring m_strText;
    QIcon m_hIcon; // owned; none when null
    int m_nSize = 16;
};

class CMenuXPText : public CMenuXPItem {
public:
    CMenuXPText(DWORD id, const std::wstring& text, const QIcon& icon = QIcon());
};

class CMenuXPSeparator : public CMenuXPItem {
public:
    CMenuXPSeparator();
};

class CMenuXP : public CMenu {
public:
    // Drawing styles: three-dimensional button frames, or flat.
    static constexpr int STYLE_3D = 0;
    static constexpr int STYLE_FLAT = 2;

    CMenuXP();
    ~CMenuXP() override;

    void SetMenuFont(const LOGFONT& font);
    void SetSelectedBarColor(COLORREF color) { m_clrSelectedBar = color; }
    void SetBackColor(COLORREF color) { m_clrBackGround = color; }
    void SetTextColor(COLORREF color) { m_clrText = color; }

    // Appends an owner-drawn item for the record (which the menu then owns); with an
    // accelerator entry whose text is not empty the item's text gets a tab and that text.
    BOOL AppendODMenu(UINT flags, CMenuXPItem* item, const ACCEL* accel = nullptr);
    BOOL AppendSeparator();
    // Appends an owner-drawn item that opens the sub-menu (which the menu then owns).
    BOOL AppendODPopup(UINT flags, CMenuXP* popup, CMenuXPItem* item);
    // Deletes the owned records and CMenuXP sub-menus, and detaches them from their items so
    // nothing points at what was freed; the items themselves stay.
    void Clear();

    void MeasureItem(MEASUREITEMSTRUCT* measure) override;
    void DrawItem(DRAWITEMSTRUCT* draw) override;

    const CFont& MenuFont() const { return m_fontMenu; }

    // The gradient bitmap of the side bar: n = min(count, 256) colours from start to end, the
    // start colour at the bottom row. One colour or none is a plain fill of the start colour.
    // A null bitmap for a size of 0 or less.
    static CBitmap CreateGradientBitmap(COLORREF start, COLORREF end, int width, int height, int count);

protected:
    virtual void DrawBackGround(CDC* dc, RECT rect, bool selected, bool disabled);
    virtual void DrawButton(CDC* dc, RECT rect, bool selected, bool disabled, bool checked);
    virtual void DrawIcon(CDC* dc, RECT rect, const QIcon& icon, bool selected, bool disabled, bool checked);
    virtual void DrawSideBar(CDC* dc, RECT rect, const QIcon& icon, const std::wstring& text);
    virtual void DrawText(CDC* dc, RECT rect, const std::wstring& text, bool selected, bool disabled, bool bold);
    virtual void DrawCheckMark(CDC* dc, RECT rect, bool selected);
    virtual void DrawMenuText(CDC* dc, RECT rect, const std::wstring& text, COLORREF color);
    virtual void DrawIconArea(CDC* dc, RECT rect, bool selected, bool disabled, bool checked);

    void DrawEmbossed(CDC* dc, const QIcon& icon, RECT rect, bool colour, bool shadow);
    void Fill(CDC* dc, const RECT& rect, COLORREF color);
    CFont BoldMenuFont() const;

    CFont m_fontMenu;
    COLORREF m_clrBackGround;
    COLORREF m_clrSelectedBar;
    COLORREF m_clrText;
    COLORREF m_clrSelectedText;
    COLORREF m_clrDisabledText;
    COLORREF m_clrSideBarStart = RGB(0, 0, 192);
    COLORREF m_clrSideBarEnd = RGB(0, 0, 0);
    COLORREF m_clrIconArea;
    bool m_bBreak = false;
    bool m_bBreakBar = false;
    int m_nDrawStyle = STYLE_3D;

private:
    UINT TakePendingBreaks();
};
