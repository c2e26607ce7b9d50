/*
 * Computes 2D gradient noise by hashing the four lattice corners around a point and blending their
 * gradient contributions. PrepareCoordinate first makes each input non-negative and convertible to
 * int; the integer part then picks the hashes and the fraction drives the blend. The permutation
 * table is built at compile time and is never written, so calls share no mutable state.
 */
#include "Runtime/Math/PerlinNoise.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int kPerlinPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142, 8,   99,  37,  240,
    21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,
    237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111,
    229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,
    209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217,
    226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,
    223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,
    108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241,
    81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,
    150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Stored twice so that index + 1 never wraps.
constexpr std::array<int, 512> MakeDoubledPermutation()
{
    std::array<int, 512> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = kPerlinPermutation[i & 255];
    return table;
}

constexpr std::array<int, 512> kPermutation = MakeDoubledPermutation();

float Fade(float t)
{
    // The quintic has zero first and second derivatives at 0 and 1, so neighbouring cells join
    // smoothly. At t = 0.5 it gives (-6 + 10) * 0.125 = 0.5.
    const double d = t;
    return float(((6.0 * d - 15.0) * d + 10.0) * d * d * d);
}

float Lerp(float t, float a, float b) { return a + (b - a) * t; }

float Grad(int hash, float x, float y)
{
    // The low four bits choose a gradient, and the result is its dot product with the offset (x,
    // y). Hash 0 gives x + y, 4 gives x alone, 8 gives y alone and 14 gives y - x.
    const int h = hash & 15;
    float first = (h & 8) ? y : x;
    if (h & 1)
        first = -first;
    float second = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    if (h & 2)
        second = -second;
    return first + second;
}

// Mirrors the input and keeps it where the integer conversion is defined;
// beyond 2^31 floats are whole numbers, so reducing modulo 256 is exact.
float PrepareCoordinate(float v)
{
    // Dropping the sign lets the truncation in int() act as floor, which keeps the fraction
    // non-negative.
    v = std::fabs(v);
    if (v >= 2147483648.0f)
        v = std::fmod(v, 256.0f);
    // Infinity reduces to NaN: give it the lattice value.
    if (!(v == v))
        v = 0.0f;
    return v;
}
}

int GetPerlinPermutation(int i) { return kPermutation[i]; }

float PerlinNoise2D(float x, float y)
{
    x = PrepareCoordinate(x);
    y = PrepareCoordinate(y);

    const int ix = int(x);
    const int iy = int(y);
    const int X = ix & 255;
    const int Y = iy & 255;
    float xf = float(double(x) - double(ix));
    float yf = float(double(y) - double(iy));
    if (xf > 1.0f)
        xf = 1.0f;
    if (yf > 1.0f)
        yf = 1.0f;

    const float u = Fade(xf);
    const float v = Fade(yf);

    // A and B are at most 255 + 255 = 510, so A + 1 and B + 1 reach at most 511, the last entry of
    // the doubled table.
    const int A = kPermutation[X] + Y;
    const int B = kPermutation[X + 1] + Y;
    const int h00 = kPermutation[A];
    const int h01 = kPermutation[A + 1];
    const int h10 = kPermutation[B];
    const int h11 = kPermutation[B + 1];

    // Each corner receives the offset measured from itself, hence the - 1.0f for the far ones. At
    // a lattice point both fractions are 0 and the noise is exactly 0.
    const float bottom = Lerp(u, Grad(h00, xf, yf), Grad(h10, xf - 1.0f, yf));
    const float top = Lerp(u, Grad(h01, xf, yf - 1.0f), Grad(h11, xf - 1.0f, yf - 1.0f));
    return Lerp(v, bottom, top);
}

float PerlinNoise2DForScripts(float x, float y) { return (PerlinNoise2D(x, y) + 0.69f) / 1.483f; }
