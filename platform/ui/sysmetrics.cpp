/*
 * Answers the drawing code's colour, metric and menu-font queries from fixed values instead of the
 * running desktop; an index the switches do not list gets black or 0.
 */
#include "platform/ui/sysmetrics.h"

COLORREF GetSysColor(int index)
{
    switch (index) {
    // The alias names in the header (COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT) equal
    // their 3D names, so they land in these same cases.
    case COLOR_MENU:
    case COLOR_3DFACE:
        return RGB(240, 240, 240);
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_3DHILIGHT:
        return RGB(255, 255, 255);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_3DSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 15;
    default:
        return 0;
    }
}

LOGFONT GetMenuLogFont()
{
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfFaceName = L"微软雅黑";
    return lf;
}
