#pragma once
// Integer geometry in the Windows form the painting code keeps (right and bottom exclusive),
// and the one saturating double-to-int truncation that every "truncate toward zero" uses.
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

inline RECT MakeRect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}
inline LONG RectWidth(const RECT& r) { return r.right - r.left; }
inline LONG RectHeight(const RECT& r) { return r.bottom - r.top; }
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Includes the left and top edges, excludes the right and bottom ones.
inline bool PtInRect(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline void OffsetRect(RECT& r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}
// Grows the rectangle by dx on the left and right and dy on the top and bottom (negative
// values shrink it).
inline void InflateRect(RECT& r, int dx, int dy)
{
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
}

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline RECT FromQRect(const QRect& r) { return MakeRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
