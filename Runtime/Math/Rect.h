/*
 * Stores one corner and a size and derives the far edges on demand, so changing x or y moves the
 * whole rectangle and keeps its size. The type name and the emptiness test depend on whether T is
 * a floating-point type, and if constexpr picks them at compile time.
 */
#pragma once
// Axis-aligned rectangle (x, y, width, height). A plain value: any thread, no
// allocation, no error reports.
#include <cmath>
#include <type_traits>

template<typename T>
struct RectT
{
    T x, y, width, height;

    constexpr RectT() : x(0), y(0), width(0), height(0) {}
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    static constexpr const char* GetTypeString()
    {
        if constexpr (std::is_floating_point_v<T>)
            return "Rectf";
        else
            return "RectInt";
    }

    void Set(T inX, T inY, T inWidth, T inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }

    constexpr T GetXMin() const { return x; }
    constexpr T GetYMin() const { return y; }
    // Computed on each call: x = 2, width = 3 gives 5, while a negative width puts this edge below
    // GetXMin().
    constexpr T GetXMax() const { return x + width; }
    constexpr T GetYMax() const { return y + height; }
    constexpr T GetWidth() const { return width; }
    constexpr T GetHeight() const { return height; }

    // Float rectangles count as empty below the math tolerance (the float 1e-5).
    constexpr bool IsEmpty() const
    {
        if constexpr (std::is_floating_point_v<T>)
            return width <= T(0.00001f) || height <= T(0.00001f);
        else
            return width <= 0 || height <= 0;
    }

    // Exact comparison with no tolerance: a float rectangle that holds a NaN is unequal even to
    // itself.
    constexpr bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    constexpr bool operator!=(const RectT& r) const { return !(*this == r); }
};

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;

inline bool IsFinite(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
