#pragma once
// Colours in the two forms the drawing code uses, kept apart by type:
//   COLORREF  0x00BBGGRR, built with RGB(r, g, b) (GDI's order: red in the low byte);
//   ARGB      0xAARRGGBB, a distinct type so it can never be passed where a COLORREF is meant.
// Each has exactly one conversion to QColor.
#include <QColor>
#include <cstdint>

#include "platform/os/types.h"

using COLORREF = DWORD;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

inline QColor ColorRefToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The opaque COLORREF of a QColor (its alpha is dropped).
inline COLORREF QColorToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

enum class ARGB : std::uint32_t {};

constexpr ARGB MakeARGB(int a, int r, int g, int b)
{
    return static_cast<ARGB>((static_cast<std::uint32_t>(a & 0xFF) << 24) |
                             (static_cast<std::uint32_t>(r & 0xFF) << 16) |
                             (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF));
}
constexpr std::uint32_t ArgbValue(ARGB c) { return static_cast<std::uint32_t>(c); }

inline QColor ArgbToQColor(ARGB c)
{
    const std::uint32_t v = ArgbValue(c);
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, (v >> 24) & 0xFF);
}
