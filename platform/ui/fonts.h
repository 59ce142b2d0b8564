#pragma once
// Fonts in the logical form the drawing code describes them (LOGFONT), and their Qt fonts.
//
// Height: a negative height is the character height in pixels (the em size); a positive one is
// the cell height (ascent + descent), which the font is scaled to fill; 0 picks the default
// 12-pixel size. Weights run 0..1000 (400 normal, 700 bold; 0 is the default weight).
// Face names that do not exist on Linux ("幼圆", "宋体", "微软雅黑", "MS Shell Dlg") go through
// one alias table to the installed CJK fonts.
#include <QFont>
#include <QString>
#include <string>

#include "platform/os/types.h"

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FF_SWISS = 0x20;

struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0; // tenths of a degree, counter-clockwise
    LONG lfOrientation = 0;
    LONG lfWeight = FW_DONTCARE;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = OUT_DEFAULT_PRECIS;
    BYTE lfClipPrecision = CLIP_DEFAULT_PRECIS;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = DEFAULT_PITCH;
    std::wstring lfFaceName;
};

// The installed family that stands for a face name: the alias table's entry for the Windows
// faces, otherwise the name itself (fontconfig then substitutes as usual).
QString ResolveFontFamily(const std::wstring& face);

// Qt's 0..99 weight for a 0..1000 weight.
int QtFontWeight(LONG weight);

// The Qt font a logical font describes (the escapement is applied when text is drawn).
QFont QFontFromLogFont(const LOGFONT& lf);

// A font object: empty until created, then a logical font and its Qt font.
class CFont {
public:
    CFont() = default;

    BOOL CreateFontIndirect(const LOGFONT& lf);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const std::wstring& face);
    // Forgets the font; the object can be created again.
    BOOL DeleteObject();

    bool IsCreated() const { return created_; }
    // Copies the logical font into *lf; 0 when the object holds no font.
    int GetLogFont(LOGFONT* lf) const;
    const LOGFONT& LogFont() const { return logFont_; }
    const QFont& GetQFont() const { return font_; }

private:
    bool created_ = false;
    LOGFONT logFont_;
    QFont font_;
};
