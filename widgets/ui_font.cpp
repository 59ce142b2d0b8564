/*
 * Wraps CFont::CreateFont so callers pick only height and weight; every other font setting is
 * fixed here.
 */
#include "widgets/ui_font.h"

BOOL CreateUIFont(CFont* font, int height, int weight)
{
    // A null font returns FALSE without attempting creation.
    if (!font)
        return FALSE;
    return font->CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, L"幼圆");
}
