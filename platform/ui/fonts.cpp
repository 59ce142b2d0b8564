#include "platform/ui/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The Windows faces the application names or offers, and the installed families that stand in
// for them, best first. Noto CJK comes first because it has real bold faces: a family without
// one is emboldened by the renderer only up to about 64 pixels, so a bold caption scaled up for
// the live picture would lose its bold there. WenQuanYi Zen Hei is the stand-in of last resort.
struct FontAlias {
    const wchar_t* face;
    const char* const* families;
};

const char* const kCjkSans[] = {"Noto Sans CJK SC", "WenQuanYi Zen Hei", nullptr};
const char* const kCjkSerif[] = {"Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei", nullptr};

const FontAlias kAliases[] = {
    {L"幼圆", kCjkSans},         // the UI font and the menus
    {L"宋体", kCjkSerif},        // a caption's default family
    {L"微软雅黑", kCjkSans},     // the skins, the scene tree
    {L"MS Shell Dlg", kCjkSans}, // the default GUI font
    {L"黑体", kCjkSans},         // offered for captions
    {L"楷体", kCjkSerif},        // offered for captions
};

constexpr int kDefaultPixelSize = 12;

bool FamilyInstalled(const QString& family)
{
    if (!QGuiApplication::instance())
        return false;
    static const QStringList installed = QFontDatabase().families();
    return installed.contains(family, Qt::CaseInsensitive);
}

QString PickFamily(const char* const* families)
{
    for (const char* const* f = families; *f; ++f) {
        if (FamilyInstalled(QString::fromUtf8(*f)))
            return QString::fromUtf8(*f);
    }
    return QString::fromUtf8(families[0]);
}

} // namespace

QString ResolveFontFamily(const std::wstring& face)
{
    for (const FontAlias& alias : kAliases) {
        if (face == alias.face)
            return PickFamily(alias.families);
    }
    if (face.empty())
        return PickFamily(kCjkSans);
    return QString::fromStdWString(face);
}

int QtFontWeight(LONG weight)
{
    // Windows weights 100..900 against Qt's named weights; linear in between.
    static const int kWin[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    static const int kQt[] = {0, 0, 12, 25, 50, 57, 63, 75, 81, 87, 99};
    if (weight <= 0)
        return QFont::Normal;
    if (weight >= 1000)
        return 99;
    const int i = weight / 100;
    const int frac = weight % 100;
    return kQt[i] + (kQt[i + 1] - kQt[i]) * frac / (kWin[i + 1] - kWin[i]);
}

QFont QFontFromLogFont(const LOGFONT& lf)
{
    QFont font(ResolveFontFamily(lf.lfFaceName));
    font.setStyleHint((lf.lfPitchAndFamily & 0xF0) == FF_SWISS ? QFont::SansSerif : QFont::AnyStyle);
    font.setWeight(QtFontWeight(lf.lfWeight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        font.setStyleStrategy(QFont::NoAntialias);

    if (lf.lfHeight < 0) {
        font.setPixelSize(static_cast<int>(std::min<long long>(-static_cast<long long>(lf.lfHeight), 4096)));
    } else if (lf.lfHeight > 0) {
        // A cell height: scale the em so that ascent + descent fills it.
        const int cell = std::min<LONG>(lf.lfHeight, 4096);
        font.setPixelSize(cell);
        if (QGuiApplication::instance()) {
            const QFontMetricsF metrics(font);
            const double full = metrics.ascent() + metrics.descent();
            if (full > 0)
                font.setPixelSize(std::max(1, static_cast<int>(std::lround(cell * cell / full))));
        }
    } else {
        font.setPixelSize(kDefaultPixelSize);
    }
    return font;
}

BOOL CFont::CreateFontIndirect(const LOGFONT& lf)
{
    logFont_ = lf;
    font_ = QFontFromLogFont(lf);
    created_ = true;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const std::wstring& face)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    lf.lfFaceName = face;
    return CreateFontIndirect(lf);
}

BOOL CFont::DeleteObject()
{
    const BOOL had = created_ ? TRUE : FALSE;
    created_ = false;
    logFont_ = LOGFONT();
    font_ = QFont();
    return had;
}

int CFont::GetLogFont(LOGFONT* lf) const
{
    if (!created_ || !lf)
        return 0;
    *lf = logFont_;
    return 1;
}
