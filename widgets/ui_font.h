#pragma once
#include "platform/ui/fonts.h"

// Makes one of the main window's fonts into *font: the given height and weight in the face
// "幼圆" (GB2312 character set, Swiss family). TRUE on success.
BOOL CreateUIFont(CFont* font, int height, int weight);
