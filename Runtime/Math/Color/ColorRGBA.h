#pragma once
// Float and 8-bit colours and the quantisation of float channels to bytes.
// Plain values: any thread, no allocation, no error reports. ColorRGBA32
// keeps its bytes in the order r, g, b, a (the little-endian word 0xAABBGGRR).
#include <cstdint>
#include <cstring>

struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
};

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit constexpr ColorRGBA32(uint32_t word) : r(uint8_t(word)), g(uint8_t(word >> 8)), b(uint8_t(word >> 16)), a(uint8_t(word >> 24))
    {
    }

    // Stored as "ColorRGBA" version 2: one "rgba" word, low byte r.
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }

    constexpr uint32_t GetUInt32() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    void SetUInt32(uint32_t word) { *this = ColorRGBA32(word); }
    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }
    constexpr bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = GetUInt32();
        transfer.Transfer(rgba, "rgba");
        SetUInt32(rgba);
    }
};
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is a packed word");

// Bytes 0 and 2 exchanged: between the stored r, g, b, a order and the b, g,
// r, a order of devices that want vertex colours so. Its own inverse.
inline ColorRGBA32 SwizzleColorRGBA32(const ColorRGBA32& c) { return ColorRGBA32(c.b, c.g, c.r, c.a); }

// (x + 0.5, rounded to float) truncated toward zero: halves round up only
// from -0.5 on, which the callers' clamped channels guarantee.
inline int RoundfToIntPositive(float x)
{
    float q = x + 0.5f;
    return static_cast<int>(q);
}

// The byte of a float colour channel. The comparisons are written so that a
// NaN passes both unchanged; the conversion below then maps it to 0.
inline int NormalizedToByte(float x)
{
    float v = x < 0.0f ? 0.0f : x;
    if (v > 1.0f)
        v = 1.0f;
    float p = v * 255.0f;
    float q = p + 0.5f;
    // A NaN would be undefined in the integer conversion.
    if (!(q == q))
        return 0;
    return static_cast<int>(q);
}

inline ColorRGBA32 ColorToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(uint8_t(NormalizedToByte(c.r)), uint8_t(NormalizedToByte(c.g)), uint8_t(NormalizedToByte(c.b)),
                       uint8_t(NormalizedToByte(c.a)));
}
