#pragma once
// A fixed table of the system colours and metrics the drawing code reads, so that every
// machine (and every test) draws the same pixels whatever desktop theme is running.
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"

constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNFACE = COLOR_3DFACE;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_BTNSHADOW = COLOR_3DSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_BTNHIGHLIGHT = COLOR_3DHILIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;

// The colour of a system colour index; black for an index the table does not hold.
COLORREF GetSysColor(int index);

// The metric of a system metric index; 0 for an index the table does not hold.
int GetSystemMetrics(int index);

// The menu font of the non-client metrics.
LOGFONT GetMenuLogFont();
