#pragma once
// Integer geometry in the Windows form the painting code keeps (right and bottom exclusive),
// and the one saturating double-to-int truncation that every "truncate toward zero" uses.
// Widths, heights, offsets and inflations saturate at the LONG range instead of overflowing.
#include <QRect>
#include <climits>
#include <cmath>

#include "platform/os/types.h"

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const RECT& a, const RECT& b) { return !(a == b); }
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// A double truncated toward zero, the way a C cast does it, except that NaN gives 0 and values
// outside the int range give INT_MIN or INT_MAX instead of undefined behaviour.
inline int TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// number * numerator / denominator with a 64-bit product, rounded to the nearest integer (halves
// away from zero); -1 when the denominator is 0 or the result does not fit an int.
inline int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (product < 0 ? -product : product);
    const long long divisor = denominator < 0 ? -static_cast<long long>(denominator) : denominator;
    const long long q = (magnitude + divisor / 2) / divisor;
    if (q > INT_MAX)
        return -1;
    return static_cast<int>(negative ? -q : q);
}

// a + b and a - b, saturated to the LONG range instead of overflowing.
inline LONG SatAdd(LONG a, LONG b)
{
    const long long r = static_cast<long long>(a) + b;
    return static_cast<LONG>(r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : r);
}
inline LONG SatSub(LONG a, LONG b)
{
    const long long r = static_cast<long long>(a) - b;
    return static_cast<LONG>(r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : r);
}

inline RECT MakeRect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}
inline LONG RectWidth(const RECT& r) { return SatSub(r.right, r.left); }
inline LONG RectHeight(const RECT& r) { return SatSub(r.bottom, r.top); }
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Includes the left and top edges, excludes the right and bottom ones.
inline bool PtInRect(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline void OffsetRect(RECT& r, int dx, int dy)
{
    r.left = SatAdd(r.left, dx);
    r.right = SatAdd(r.right, dx);
    r.top = SatAdd(r.top, dy);
    r.bottom = SatAdd(r.bottom, dy);
}
// Grows the rectangle by dx on the left and right and dy on the top and bottom (negative
// values shrink it).
inline void InflateRect(RECT& r, int dx, int dy)
{
    r.left = SatSub(r.left, dx);
    r.right = SatAdd(r.right, dx);
    r.top = SatSub(r.top, dy);
    r.bottom = SatAdd(r.bottom, dy);
}

// Qt's rectangles compute with int edges: coordinates are kept within the widget size limit.
constexpr LONG kQtCoordinateLimit = (1 << 24) - 1;
inline int ToQtCoordinate(LONG v)
{
    return v > kQtCoordinateLimit ? kQtCoordinateLimit : v < -kQtCoordinateLimit ? -kQtCoordinateLimit : v;
}
inline QRect ToQRect(const RECT& r)
{
    const int left = ToQtCoordinate(r.left), top = ToQtCoordinate(r.top);
    return QRect(left, top, ToQtCoordinate(r.right) - left, ToQtCoordinate(r.bottom) - top);
}
inline RECT FromQRect(const QRect& r) { return MakeRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
