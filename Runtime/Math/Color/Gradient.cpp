/*
 * Builds and samples a ramp whose colour keys and alpha keys share one array of 8-bit colours but
 * have separate times and counts. The setters quantise, sort and pad the keys to at least two, and
 * Evaluate relies on the ascending times when it blends the two keys around a time in integers.
 * FlattenGradient merges both time lists and samples them through Evaluate.
 */
#include "Runtime/Math/Color/Gradient.h"

#include <cmath>

namespace
{
uint8_t FloatToByteRounded(float x)
{
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    return uint8_t(std::floor(x * 255.0f + 0.5f));
}

// Gnome sort: a swap steps back; equal times keep their order.
template<class Swap>
void GnomeSortByTime(const uint16_t* times, int count, Swap swap)
{
    int i = 1;
    while (i < count)
    {
        // After a swap at i = 1, i is 0; testing that first keeps times[i - 1] inside the array.
        // The callback must exchange the entries of times itself, or the loop would never end.
        if (i == 0 || times[i - 1] <= times[i])
        {
            ++i;
        }
        else
        {
            swap(i - 1, i);
            --i;
        }
    }
}

// f in 0 ... 256 for t between the keys' times t0 <= t <= t1.
uint32_t SegmentFraction(uint32_t t, uint32_t t0, uint32_t t1)
{
    // Equal times get length 1, which avoids a division by zero and yields fraction 0. For t =
    // 32768 between 0 and 65535 the quotient is 32768 and the result 128; t = t1 gives the full
    // 256.
    uint32_t length = t1 > t0 ? t1 - t0 : 1;
    return (((t - t0) << 16) / length) >> 8;
}
}

uint16_t NormalizedToWord(float x)
{
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    return uint16_t(x * 65535.0f + 0.5f);
}

Gradient::Gradient()
{
    for (int i = 0; i < kMaxNumKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = m_NumAlphaKeys = 2;
}

void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    if (count > kMaxNumKeys)
        count = kMaxNumKeys;
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; ++i)
    {
        // Only r, g and b are written, here and in the swap below: the a byte of the same slot
        // belongs to an alpha key with its own time.
        m_Keys[i].r = FloatToByteRounded(keys[i].color.r);
        m_Keys[i].g = FloatToByteRounded(keys[i].color.g);
        m_Keys[i].b = FloatToByteRounded(keys[i].color.b);
        m_ColorTimes[i] = NormalizedToWord(keys[i].time);
    }
    GnomeSortByTime(m_ColorTimes, count, [this](int a, int b) {
        uint16_t t = m_ColorTimes[a];
        m_ColorTimes[a] = m_ColorTimes[b];
        m_ColorTimes[b] = t;
        ColorRGBA32 c = m_Keys[a];
        m_Keys[a].r = m_Keys[b].r;
        m_Keys[a].g = m_Keys[b].g;
        m_Keys[a].b = m_Keys[b].b;
        m_Keys[b].r = c.r;
        m_Keys[b].g = c.g;
        m_Keys[b].b = c.b;
    });
    // A single key is copied to both ends and gives a constant colour. With count 0, slot 0 keeps
    // its earlier r, g and b, which then fill the whole range.
    if (count < 2)
    {
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
        count = 2;
    }
    m_NumColorKeys = uint8_t(count);
}

void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    if (count > kMaxNumKeys)
        count = kMaxNumKeys;
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].a = FloatToByteRounded(keys[i].alpha);
        m_AlphaTimes[i] = NormalizedToWord(keys[i].time);
    }
    GnomeSortByTime(m_AlphaTimes, count, [this](int a, int b) {
        uint16_t t = m_AlphaTimes[a];
        m_AlphaTimes[a] = m_AlphaTimes[b];
        m_AlphaTimes[b] = t;
        uint8_t alpha = m_Keys[a].a;
        m_Keys[a].a = m_Keys[b].a;
        m_Keys[b].a = alpha;
    });
    if (count < 2)
    {
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
        count = 2;
    }
    m_NumAlphaKeys = uint8_t(count);
}

void Gradient::SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

ColorRGBA32 Gradient::Evaluate(float time) const
{
    ColorRGBA32 result(255, 255, 255, 255);
    const uint32_t t = NormalizedToWord(time);

    if (m_NumColorKeys > 1)
    {
        const int last = m_NumColorKeys - 1;
        uint32_t tc = t;
        if (tc < m_ColorTimes[0])
            tc = m_ColorTimes[0];
        if (tc > m_ColorTimes[last])
            tc = m_ColorTimes[last];
        int j = 1;
        // Stops at the first key at or after tc, so a time exactly on a later key ends its segment
        // with f = 256 and returns that key unblended.
        while (j < last && tc > m_ColorTimes[j])
            ++j;
        const uint32_t f = SegmentFraction(tc, m_ColorTimes[j - 1], m_ColorTimes[j]);
        const uint32_t c0 = m_Keys[j - 1].GetUInt32();
        const uint32_t c1 = m_Keys[j].GetUInt32();
        // Two channels per half-word pair, interpolated in one 32-bit word each.
        uint32_t low = (c0 & 0x00FF00FFu) + ((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * f) >> 8);
        // A falling channel makes the unsigned difference wrap, yet the bytes kept here come out
        // right: r from 200 to 100 at f = 128 gives 150. The mask drops fraction bits and the
        // carry.
        low &= 0x00FF00FFu;
        // The g and a differences are taken one byte lower, so multiplying by f (256 = one whole
        // step) moves them back into place without a shift.
        uint32_t high = (c0 & 0xFF00FF00u) + f * (((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8));
        high &= 0xFF00FF00u;
        result.SetUInt32(high | low);
    }

    if (m_NumAlphaKeys > 1)
    {
        const int last = m_NumAlphaKeys - 1;
        uint32_t ta = t;
        if (ta < m_AlphaTimes[0])
            ta = m_AlphaTimes[0];
        if (ta > m_AlphaTimes[last])
            ta = m_AlphaTimes[last];
        int j = 1;
        while (j < last && ta > m_AlphaTimes[j])
            ++j;
        const uint32_t f = SegmentFraction(ta, m_AlphaTimes[j - 1], m_AlphaTimes[j]);
        const uint32_t a0 = m_Keys[j - 1].a;
        const uint32_t a1 = m_Keys[j].a;
        // Replaces the alpha blended along the colour times above. The cast keeps the low byte of
        // a wrapped difference: 255 to 0 at f = 128 gives 127.
        result.a = uint8_t(a0 + (((a1 - a0) * f) >> 8));
    }
    return result;
}

void Gradient::FlattenGradient(FlattenedGradient& out) const
{
    int count = 0;
    for (int i = 0; i < m_NumColorKeys && count < 16; ++i)
        out.times[count++] = m_ColorTimes[i];
    for (int i = 0; i < m_NumAlphaKeys && count < 16; ++i)
        out.times[count++] = m_AlphaTimes[i];

    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count;)
        {
            // The last entry fills the gap, so j stays put to test it too. This breaks the order,
            // which is why sorting comes afterwards.
            if (out.times[j] == out.times[i])
                out.times[j] = out.times[--count];
            else
                ++j;
        }
    }

    int i = 1;
    while (i < count)
    {
        if (i == 0 || out.times[i - 1] <= out.times[i])
        {
            ++i;
        }
        else
        {
            uint32_t t = out.times[i - 1];
            out.times[i - 1] = out.times[i];
            out.times[i] = t;
            --i;
        }
    }

    // Dividing by 65535 is undone by the rounding in NormalizedToWord, so each sample falls
    // exactly on its key time.
    for (int k = 0; k < count; ++k)
        out.colors[k] = Evaluate(float(out.times[k]) / 65535.0f);
    out.count = count;
    out.scales[0] = 0;
    if (count >= 2)
    {
        for (int k = 1; k < count; ++k)
        {
            uint32_t length = out.times[k] - out.times[k - 1];
            // A segment over the whole range, length 65535, gets 256 + 1 = 257.
            out.scales[k] = (1u << 24) / (length > 0 ? length : 1) + 1;
        }
    }
}
