/*
 * Builds owner-drawn menus whose items carry the address of a CMenuXPItem record in their data
 * word, and answers the measure and draw requests for them. The append calls either create a
 * record or take the one passed in. They fold any pending column breaks into the item flags and
 * hand the record's address to the menu. MeasureItem and DrawItem get the record back through
 * FromData, so data words that are not live records of this kit are ignored. DrawItem picks the
 * side bar, separator or text path and calls the virtual steps in a fixed order: background, icon
 * area, button, icon or check mark, then text. The colours and font fields are shared by every
 * step, and Clear, run by the destructor, frees the records and CMenuXP sub-menus it finds.
 */
#include "widgets/menu_xp.h"

#include <QPainter>
#include <algorithm>
#include <unordered_set>

#include "platform/ui/sysmetrics.h"

namespace {

// The item records alive right now (UI thread only), so that a data word is only ever used
// as a record when it is one.
std::unordered_set<const CMenuXPItem*>& LiveItems()
{
    // A function-local static, so the set exists before the first record's constructor inserts
    // into it, whatever order statics in other files are initialised in.
    static std::unordered_set<const CMenuXPItem*> items;
    return items;
}

// Renders the icon into a transparent premultiplied image of the requested size; a width or height
// of 0 or less is raised to 1 so the image is never null, e.g. 0 by 16 gives a 1 by 16 image.
QImage IconImage(const QIcon& icon, int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

} // namespace

// ---- item records ------------------------------------------------------------------------

CMenuXPItem::CMenuXPItem() : m_dwMagicNum(kMagic) { LiveItems().insert(this); }

// Removing the address here is what makes FromData reject a deleted record while a menu item still
// holds its address.
CMenuXPItem::~CMenuXPItem() { LiveItems().erase(this); }

CMenuXPItem* CMenuXPItem::FromData(std::uintptr_t data)
{
    auto* item = reinterpret_cast<CMenuXPItem*>(data);
    // Membership in the live set is tested before m_dwMagicNum is read, so an address that is not
    // a live record is never dereferenced; the magic number is a second test on top.
    if (!item || !LiveItems().count(item) || item->m_dwMagicNum != kMagic)
        return nullptr;
    return item;
}

CMenuXPText::CMenuXPText(DWORD id, const std::wstring& text, const QIcon& icon)
{
    m_dwID = id;
    m_strText = text;
    m_hIcon = icon;
}

CMenuXPSeparator::CMenuXPSeparator() { m_bSeparator = true; }

// ---- the menu ------------------------------------------------------------------------------

CMenuXP::CMenuXP()
    : m_clrBackGround(GetSysColor(COLOR_MENU)), m_clrSelectedBar(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrText(GetSysColor(COLOR_MENUTEXT)), m_clrSelectedText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_clrDisabledText(GetSysColor(COLOR_GRAYTEXT)), m_clrIconArea(m_clrBackGround)
{
    m_fontMenu.CreateFontIndirect(GetMenuLogFont());
}

CMenuXP::~CMenuXP()
{
    m_fontMenu.DeleteObject();
    Clear();
}

void CMenuXP::SetMenuFont(const LOGFONT& font)
{
    m_fontMenu.DeleteObject();
    m_fontMenu.CreateFontIndirect(font);
}

// Turns the pending m_bBreak and m_bBreakBar requests into MF_MENUBREAK and MF_MENUBARBREAK and
// clears them, so a break requested once applies to the next appended item only; AppendSeparator
// takes the flags without passing them on.
UINT CMenuXP::TakePendingBreaks()
{
    const UINT flags = (m_bBreak ? MF_MENUBREAK : 0) | (m_bBreakBar ? MF_MENUBARBREAK : 0);
    m_bBreak = m_bBreakBar = false;
    return flags;
}

BOOL CMenuXP::AppendODMenu(UINT flags, CMenuXPItem* item, const ACCEL* accel)
{
    flags |= MF_OWNERDRAW | TakePendingBreaks();
    if (accel && item) {
        std::wstring keys;
        // With an accelerator whose formatted key text is K, the item text "Save" becomes
        // "Save\tK"; DrawMenuText later draws the part after the tab right-aligned.
        CBCGKeyHelper(accel).Format(keys);
        if (!keys.empty())
            item->m_strText += L"\t" + keys;
    }
    // A null item gives id 0 and data word 0, which FromData maps to null, so measuring and
    // drawing skip that item.
    return AppendMenu(flags, item ? item->m_dwID : 0, reinterpret_cast<std::uintptr_t>(item));
}

BOOL CMenuXP::AppendSeparator()
{
    TakePendingBreaks();
    auto* separator = new CMenuXPSeparator;
    // If the menu did not take the item, the record has no owner and is deleted here; on success
    // Clear frees it later.
    if (!AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<std::uintptr_t>(separator))) {
        delete separator;
        return FALSE;
    }
    return TRUE;
}

BOOL CMenuXP::AppendODPopup(UINT flags, CMenuXP* popup, CMenuXPItem* item)
{
    flags |= MF_OWNERDRAW | MF_POPUP | TakePendingBreaks();
    // The item record's address travels as the data word exactly as for plain items, so DrawItem
    // draws popup entries the same way.
    return AppendPopupMenu(flags, popup, reinterpret_cast<std::uintptr_t>(item));
}

void CMenuXP::Clear()
{
    // The count is read on each pass and the items themselves are not removed, so every index
    // stays valid.
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        MENUITEMINFO info;
        info.fMask = MIIM_TYPE | MIIM_DATA | MIIM_SUBMENU;
        if (!GetMenuItemInfo(static_cast<UINT>(i), &info))
            continue;
        MENUITEMINFO detach;
        // Only owner-drawn items whose data word is a live record are freed; the record's
        // destructor then drops the address from the live set, so FromData rejects it from then
        // on.
        if ((info.fType & MF_OWNERDRAW) && CMenuXPItem::FromData(info.dwItemData)) {
            delete CMenuXPItem::FromData(info.dwItemData);
            detach.fMask |= MIIM_DATA;
        }
        // The dynamic_cast limits deletion to sub-menus that are CMenuXP; any other sub-menu is
        // left alone.
        if (auto* sub = dynamic_cast<CMenuXP*>(info.hSubMenu)) {
            delete sub;
            detach.fMask |= MIIM_SUBMENU;
        }
        // Items for which nothing was freed are not touched.
        if (detach.fMask)
            SetMenuItemInfo(static_cast<UINT>(i), detach);
    }
}

// A bold copy of the current menu font; MeasureItem measures with it so every item is wide enough
// for the bold text DrawText uses for the default item.
CFont CMenuXP::BoldMenuFont() const
{
    LOGFONT lf = m_fontMenu.LogFont();
    lf.lfWeight = FW_BOLD;
    CFont bold;
    bold.CreateFontIndirect(lf);
    return bold;
}

// Example for a text item with m_nSize 16 whose text measures 60 by 13: height = max(13, 20) = 20
// and width = 60 + 32 + 12 = 104; a button-only item is 20 wide, a square.
void CMenuXP::MeasureItem(MEASUREITEMSTRUCT* measure)
{
    if (!measure || measure->CtlType != ODT_MENU)
        return;
    CMenuXPItem* item = CMenuXPItem::FromData(measure->itemData);
    if (!item)
        return;
    int width = 0;
    int height = 0;
    if (item->m_bSideBar) {
        width = item->m_nSize;
    } else if (item->m_bSeparator) {
        // A separator is half a check mark high and adds no width of its own.
        height = GetSystemMetrics(SM_CYMENUCHECK) / 2;
    } else {
        // A 1 by 1 image only gives the DC a target so text can be measured with the bold font.
        QImage screen(1, 1, QImage::Format_ARGB32_Premultiplied);
        CDC dc(&screen);
        dc.SelectObject(BoldMenuFont());
        RECT text;
        dc.DrawText(item->m_strText, text, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
        height = std::max<int>(RectHeight(text), item->m_nSize + 4);
        width = item->m_bButtonOnly ? height : RectWidth(text) + 2 * item->m_nSize + 12;
    }
    // The check-mark width less one is taken off every kind of item: with SM_CXMENUCHECK 15, the
    // 104 of a text item becomes 90.
    width -= GetSystemMetrics(SM_CXMENUCHECK) - 1;
    measure->itemWidth = static_cast<UINT>(width);
    measure->itemHeight = static_cast<UINT>(height);
}

void CMenuXP::DrawItem(DRAWITEMSTRUCT* draw)
{
    if (!draw || draw->CtlType != ODT_MENU || !draw->pDC)
        return;
    CMenuXPItem* item = CMenuXPItem::FromData(draw->itemData);
    if (!item)
        return;
    CDC* dc = draw->pDC;
    RECT rect = draw->rcItem;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    const bool disabled = (draw->itemState & ODS_GRAYED) != 0;
    const bool checked = (draw->itemState & ODS_CHECKED) != 0;
    const bool bold = (draw->itemState & ODS_DEFAULT) != 0;

    if (item->m_bSideBar) {
        // The side bar uses the clip box's top and bottom instead of its own item rectangle, so
        // the gradient covers the whole height being repainted.
        const RECT clip = dc->GetClipBox();
        rect.top = clip.top;
        rect.bottom = clip.bottom;
        DrawSideBar(dc, rect, item->m_hIcon, item->m_strText);
        return;
    }
    if (item->m_bSeparator) {
        DrawBackGround(dc, rect, false, false);
        RECT line = rect;
        // The etched line sits at the vertical middle of the separator's rectangle.
        line.top += RectHeight(rect) / 2;
        dc->DrawEdge(line, EDGE_ETCHED, BF_TOP);
        if (m_nDrawStyle == STYLE_FLAT) {
            // In flat style the icon column is carried through the separator with a square m_nSize
            // + 4 wide, 20 for the default size.
            const int side = item->m_nSize + 4;
            DrawIconArea(dc, MakeRect(rect.left, rect.top, rect.left + side, rect.top + side), false, false, false);
        }
        return;
    }

    DrawBackGround(dc, rect, selected, disabled);
    // The icon square is as wide as the item is high: a 20-high item gets a 20 by 20 square at its
    // left edge.
    const RECT square = MakeRect(rect.left, rect.top, rect.left + RectHeight(rect), rect.bottom);
    if (m_nDrawStyle == STYLE_FLAT)
        DrawIconArea(dc, square, selected, disabled, checked);
    // A button-only item uses its whole rectangle as the button.
    const RECT iconRect = item->m_bButtonOnly ? rect : square;
    const bool hasIcon = !item->m_hIcon.isNull();
    if (hasIcon || checked)
        DrawButton(dc, iconRect, selected, disabled, checked);
    RECT inner = iconRect;
    // Inset by 2 on each side, a 20 by 20 square leaves 16 by 16 for the icon, the default
    // m_nSize.
    InflateRect(inner, -2, -2);
    if (hasIcon)
        DrawIcon(dc, inner, item->m_hIcon, selected, disabled, checked);
    else if (checked)
        DrawCheckMark(dc, inner, selected);
    if (!item->m_bButtonOnly) {
        RECT text = rect;
        // Text starts 2 pixels past the icon square and stops m_nSize pixels before the right
        // edge.
        text.left += RectWidth(iconRect) + 2;
        text.right -= item->m_nSize;
        DrawText(dc, text, item->m_strText, selected, disabled, bold);
    }
}

void CMenuXP::Fill(CDC* dc, const RECT& rect, COLORREF color)
{
    // The previous brush is put back after the fill, so the DC is left as it was found.
    const CBrush old = dc->SelectObject(CBrush(color));
    dc->PatBlt(rect.left, rect.top, RectWidth(rect), RectHeight(rect), PATCOPY);
    dc->SelectObject(old);
}

void CMenuXP::DrawBackGround(CDC* dc, RECT rect, bool selected, bool disabled)
{
    // In flat style a selected but disabled item keeps the plain background; the 3D style still
    // uses the selection bar colour.
    if (selected)
        Fill(dc, rect, m_nDrawStyle == STYLE_FLAT && disabled ? m_clrBackGround : m_clrSelectedBar);
    else
        Fill(dc, rect, m_clrBackGround);
    // The hollow brush lets the black frame be drawn without painting over the fill just made.
    if (m_nDrawStyle == STYLE_FLAT && selected && !disabled) {
        const CPen oldPen = dc->SelectObject(CPen::Stock(BLACK_PEN));
        const CBrush oldBrush = dc->SelectObject(CBrush::Stock(HOLLOW_BRUSH));
        dc->Rectangle(rect);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
}

void CMenuXP::DrawButton(CDC* dc, RECT rect, bool selected, bool disabled, bool checked)
{
    if (m_nDrawStyle == STYLE_3D) {
        // In 3D style a checked, unselected button gets the highlight fill; the edge is sunken for
        // checked items and raised for selected ones, and disabled items get no edge.
        Fill(dc, rect, checked && !selected ? GetSysColor(COLOR_3DHILIGHT) : m_clrBackGround);
        if (!disabled && (selected || checked))
            dc->DrawEdge(rect, checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    } else if (m_nDrawStyle == STYLE_FLAT) {
        // In flat style a checked, unselected, enabled button looks like a selected background,
        // frame included.
        if (checked && !selected && !disabled)
            DrawBackGround(dc, rect, true, false);
    }
}

void CMenuXP::DrawIcon(CDC* dc, RECT rect, const QIcon& icon, bool selected, bool disabled, bool checked)
{
    // Disabled icons are drawn only as an embossed shape, never in colour.
    if (disabled) {
        DrawEmbossed(dc, icon, rect, false, false);
        return;
    }
    // For a selected, unchecked item in flat style a shadow is drawn first and the icon shifted
    // one pixel up and left, so it appears raised above its shadow.
    if (m_nDrawStyle == STYLE_FLAT && selected && !checked) {
        DrawEmbossed(dc, icon, rect, false, true);
        OffsetRect(rect, -1, -1);
    }
    const QImage image = IconImage(icon, RectWidth(rect), RectHeight(rect));
    dc->BlendImage(image, rect, image.rect());
}

// Paints the icon's shape, not its colours: the icon is drawn onto white and, when colour is
// false, every non-white pixel becomes black. The mask is then combined through
// ROP_BRUSH_WHERE_SOURCE_BLACK twice. The first pass is offset one pixel right and down with the
// shadow or highlight brush, the second in place with the shadow brush.
void CMenuXP::DrawEmbossed(CDC* dc, const QIcon& icon, RECT rect, bool colour, bool shadow)
{
    const int width = RectWidth(rect);
    const int height = RectHeight(rect);
    // An empty or inverted rectangle draws nothing, which also keeps QImage from getting a zero
    // size.
    if (width <= 0 || height <= 0)
        return;
    QImage mask(width, height, QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
        QPainter painter(&mask);
        painter.drawImage(0, 0, IconImage(icon, width, height));
    }
    if (!colour) {
        // A monochrome bitmap: what is not the white background becomes black.
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = (row[x] & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFFFF : 0xFF000000;
        }
    }
    CDC memory(&mask);
    const COLORREF oldBk = dc->SetBkColor(RGB(255, 255, 255));
    const CBrush shadowBrush(GetSysColor(COLOR_BTNSHADOW));
    const CBrush highlightBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    const CBrush oldBrush = dc->SelectObject(shadow ? shadowBrush : highlightBrush);
    dc->BitBlt(rect.left + 1, rect.top + 1, width, height, &memory, 0, 0, ROP_BRUSH_WHERE_SOURCE_BLACK);
    dc->SelectObject(shadowBrush);
    dc->BitBlt(rect.left, rect.top, width, height, &memory, 0, 0, ROP_BRUSH_WHERE_SOURCE_BLACK);
    dc->SelectObject(oldBrush);
    dc->SetBkColor(oldBk);
}

void CMenuXP::DrawSideBar(CDC* dc, RECT rect, const QIcon&, const std::wstring& text)
{
    // Widened by 3 pixels so the gradient also covers the strip to the right of the side bar item.
    rect.right += 3;
    const CBitmap gradient =
        CreateGradientBitmap(m_clrSideBarStart, m_clrSideBarEnd, RectWidth(rect), RectHeight(rect), 256);
    if (!gradient.IsNull())
        dc->CopyImage(gradient.Image(), rect, gradient.Image().rect());
    CFont font;
    // An escapement of 900 tenths of a degree turns the text 90 degrees so it reads bottom to top,
    // which is why it starts near the bottom of the bar.
    font.CreateFont(16, 0, 900, 900, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    const CFont oldFont = dc->SelectObject(font);
    const COLORREF oldColor = dc->SetTextColor(RGB(255, 255, 255));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->TextOut(rect.left + 2, rect.bottom - 4, text);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);
    dc->SelectObject(oldFont);
}

// Example: with n 4 and height 8, the row 2 from the bottom gets i = MulDiv(4, 2, 8) = 1; for the
// default blue 192 fading to 0 its blue is 192 + MulDiv(-192, 1, 3) = 128.
CBitmap CMenuXP::CreateGradientBitmap(COLORREF start, COLORREF end, int width, int height, int count)
{
    CBitmap bitmap;
    // A bitmap that cannot be created, for example for a size of 0, is returned null.
    if (!bitmap.CreateBitmap(width, height))
        return bitmap;
    const int n = std::min(count, 256);
    // With one colour or none, the division by n - 1 in the interpolation would be by zero, so the
    // start colour fills everything.
    if (n <= 1) {
        bitmap.Image().fill(ColorRefToQColor(start));
        return bitmap;
    }
    // Each channel is interpolated separately from the start value at i = 0 to the end value at i
    // = n - 1.
    auto component = [n](int from, int to, int i) { return from + MulDiv(to - from, i, n - 1); };
    for (int y = 0; y < height; ++y) { // y counted from the bottom row
        const int i = std::min(MulDiv(n, y, height), n - 1);
        const QRgb colour =
            qRgb(component(GetRValue(start), GetRValue(end), i), component(GetGValue(start), GetGValue(end), i),
                 component(GetBValue(start), GetBValue(end), i));
        // y counts from the bottom row, so the start colour lands at the bottom of the image.
        QRgb* row = reinterpret_cast<QRgb*>(bitmap.Image().scanLine(height - 1 - y));
        std::fill(row, row + width, colour);
    }
    return bitmap;
}

void CMenuXP::DrawText(CDC* dc, RECT rect, const std::wstring& text, bool selected, bool disabled, bool bold)
{
    // The bold font is used only for the default item; the previous font is restored at the end.
    const CFont oldFont = dc->SelectObject(bold ? BoldMenuFont() : m_fontMenu);
    dc->SetBkMode(TRANSPARENT);
    // A disabled item gets a relief copy one pixel right and down in the selected-text colour
    // under the grey text; in 3D style a selected disabled item has no relief.
    if (disabled && (!selected || m_nDrawStyle == STYLE_FLAT)) {
        RECT relief = rect;
        OffsetRect(relief, 1, 1);
        DrawMenuText(dc, relief, text, m_clrSelectedText);
    }
    if (!disabled)
        DrawMenuText(dc, rect, text, selected ? m_clrSelectedText : m_clrText);
    else
        DrawMenuText(dc, rect, text, m_clrDisabledText);
    dc->SelectObject(oldFont);
}

void CMenuXP::DrawMenuText(CDC* dc, RECT rect, const std::wstring& text, COLORREF color)
{
    // A tab splits the label from the accelerator text; both are drawn in the same rectangle, the
    // second right-aligned.
    const size_t tab = text.find(L'\t');
    const std::wstring left = tab == std::wstring::npos ? text : text.substr(0, tab);
    dc->SetTextColor(color);
    dc->DrawText(left, rect, DT_SINGLELINE | DT_VCENTER);
    // A text that starts with a tab draws an empty label and no right-aligned part.
    if (tab != std::wstring::npos && tab > 0)
        dc->DrawText(text.substr(tab + 1), rect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

void CMenuXP::DrawCheckMark(CDC* dc, RECT rect, bool /*selected*/)
{
    // The check mark is 8 by 8, centred in the rectangle.
    const int x = rect.left + (RectWidth(rect) - 8) / 2;
    const int y = rect.top + (RectHeight(rect) - 8) / 2;
    const CPen oldPen = dc->SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    // Three strokes one pixel apart make a tick three pixels thick, each going from (x, y+3) down
    // to (x+2, y+5) and up to (x+7, y), shifted down by i.
    for (int i = 0; i < 3; ++i) {
        dc->MoveTo(x, y + 3 + i);
        dc->LineTo(x + 2, y + 5 + i);
        dc->LineTo(x + 7, y + i);
    }
    dc->SelectObject(oldPen);
}

void CMenuXP::DrawIconArea(CDC* dc, RECT rect, bool selected, bool disabled, bool /*checked*/)
{
    // In flat style the icon column is filled with m_clrIconArea unless the item is selected and
    // enabled, which keeps the selection colour there.
    if (m_nDrawStyle == STYLE_FLAT && !(selected && !disabled))
        Fill(dc, rect, m_clrIconArea);
}
