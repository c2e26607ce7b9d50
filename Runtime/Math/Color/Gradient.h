#pragma once
// Colour ramp over [0, 1]: up to eight colour keys and eight alpha keys with
// 16-bit times, evaluated in fixed point to an 8-bit colour. Plain data:
// evaluation does not modify it and may run on any thread; no allocation.
// Every input is clamped into range; nothing is reported.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"

// Declared by the transfer protocol; only named here.
enum TransferMetaFlags : uint32_t;

// A gradient merged into one sorted key list, for per-particle evaluation.
struct FlattenedGradient
{
    ColorRGBA32 colors[16];
    uint32_t times[16];
    // Entry i >= 1 belongs to the segment ending at times[i]: 2^24 / length + 1.
    uint32_t scales[16];
    int count;
};

class Gradient
{
public:
    enum
    {
        kMaxNumKeys = 8
    };

    struct ColorKey
    {
        ColorRGBAf color;
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    Gradient();

    // Stored as "GradientNEW" where a class declares a gradient field.
    static constexpr const char* GetTypeString() { return "GradientNEW"; }

    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    void SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount);

    ColorRGBA32 Evaluate(float time) const;
    void FlattenGradient(FlattenedGradient& out) const;

    // r, g, b of colour key i and, in the a byte, alpha key i.
    ColorRGBA32& GetKey(int i) { return m_Keys[i]; }
    const ColorRGBA32& GetKey(int i) const { return m_Keys[i]; }
    uint16_t GetColorTime(int i) const { return m_ColorTimes[i]; }
    uint16_t GetAlphaTime(int i) const { return m_AlphaTimes[i]; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    ColorRGBA32 m_Keys[kMaxNumKeys];
    uint16_t m_ColorTimes[kMaxNumKeys];
    uint16_t m_AlphaTimes[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};

// x clamped to [0, 1], times 65535, plus 0.5, truncated.
uint16_t NormalizedToWord(float x);

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                             "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                             "atime4", "atime5", "atime6", "atime7"};
    // Meta flag 1: the fields are hidden from property editors.
    const TransferMetaFlags flags = static_cast<TransferMetaFlags>(1);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i], flags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], flags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], flags);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", flags);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", flags);
    transfer.Align();
    // Files may carry any count; evaluation indexes the eight keys by it.
    if (m_NumColorKeys > kMaxNumKeys)
        m_NumColorKeys = kMaxNumKeys;
    if (m_NumAlphaKeys > kMaxNumKeys)
        m_NumAlphaKeys = kMaxNumKeys;
}
