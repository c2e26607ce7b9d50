/*
 * Copies, converts and resizes bitmaps between packed integer, 32-bit float and 16-bit half pixel
 * formats. kFormatMasks describes the formats, and templates indexed by format number turn it into
 * row functions that switch statements and a constant table pick at run time. Blit checks its
 * arguments and then takes one of four routes: a plain row copy, FloatPath when either side is
 * float or half, a ConversionPlan run row by row, or ScaleInteger. Scaling walks 16.16 fixed-point
 * coordinates held in an Axis. Unsupported format pairs leave the destination unchanged.
 */
#include "Runtime/Textures/Blitter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// A zero mask, meaning the channel is absent, is answered here because __builtin_ctz(0) is
// undefined.
constexpr int kLowBit(uint32_t m) { return m == 0 ? 0 : __builtin_ctz(m); }
constexpr int kBitWidth(uint32_t m) { return __builtin_popcount(m); }

// For integer formats r, g, b and a are bit masks within the pixel word. For float and half
// formats each is a single bit whose position is the channel's slot in the pixel: masks 2, 4, 8, 1
// put alpha in slot 0 and red in slot 1. Zero means the format lacks the channel.
struct FormatMasks
{
    uint32_t bits;
    uint32_t kind;
    uint32_t r, g, b, a;
};

// The row number is the format number, and the templates, kDirectPairs and the range checks below
// all use it, so rows can't be reordered on their own. Row 0 is the blank entry for no format.
constexpr FormatMasks kFormatMasks[kBlitterFormatCount] = {
    {0, 0, 0, 0, 0, 0},
    {8, kBlitterKindSingleChannel, 0, 0, 0, 0xFF},
    {8, kBlitterKindSingleChannel, 0, 0, 0xFF, 0},
    {8, kBlitterKindInteger, 0xE0, 0x1C, 0x03, 0},
    {16, kBlitterKindInteger, 0xF800, 0x07E0, 0x001F, 0},
    {24, kBlitterKindInteger, 0xFF0000, 0xFF00, 0xFF, 0},
    {24, kBlitterKindInteger, 0xFF, 0xFF00, 0xFF0000, 0},
    {16, kBlitterKindInteger, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {16, kBlitterKindInteger, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {16, kBlitterKindInteger, 0xF000, 0x0F00, 0x00F0, 0x000F},
    {32, kBlitterKindInteger, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
    {32, kBlitterKindInteger, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
    {32, kBlitterKindInteger, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF},
    {32, kBlitterKindInteger, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF},
    {16, kBlitterKindInteger, 0xFF, 0xFF00, 0, 0},
    {16, kBlitterKindInteger, 0xFF00, 0xFF, 0, 0},
    {32, kBlitterKindFloat, 1, 0, 0, 0},
    {64, kBlitterKindFloat, 1, 2, 0, 0},
    {96, kBlitterKindFloat, 1, 2, 4, 0},
    {128, kBlitterKindFloat, 1, 2, 4, 8},
    {128, kBlitterKindFloat, 2, 4, 8, 1},
    {16, kBlitterKindHalf, 1, 0, 0, 0},
    {32, kBlitterKindHalf, 1, 2, 0, 0},
    {64, kBlitterKindHalf, 1, 2, 4, 8},
};

struct DescriptorTable
{
    PixelFormatDescriptor entries[kBlitterFormatCount];
    DescriptorTable()
    {
        for (int i = 0; i < kBlitterFormatCount; ++i)
        {
            const FormatMasks& m = kFormatMasks[i];
            PixelFormatDescriptor& d = entries[i];
            d.bitsPerPixel = m.bits;
            d.kind = m.kind;
            const uint32_t masks[4] = {m.r, m.g, m.b, m.a};
            for (int c = 0; c < 4; ++c)
            {
                d.masks[c] = masks[c];
                d.bitWidths[c] = static_cast<uint8_t>(kBitWidth(masks[c]));
                // The test keeps a zero mask away from __builtin_clz, which is undefined for 0.
                // For 0xF800 the result is 15.
                d.highestBits[c] = static_cast<uint8_t>(masks[c] ? 31 - __builtin_clz(masks[c]) : 0);
            }
        }
    }
};

// A function-local static is built on first use, so a static initializer elsewhere that runs
// earlier still gets a finished table.
const DescriptorTable& GetDescriptorTable()
{
    static const DescriptorTable table;
    return table;
}

// Holds the red, green and blue share of the grey value for each byte. Every product is truncated,
// so white adds up to 76 + 149 + 29 = 254 and the sum of three entries always fits a byte.
struct LuminanceTable
{
    uint8_t entries[256][3];
    LuminanceTable()
    {
        for (int i = 0; i < 256; ++i)
        {
            entries[i][0] = static_cast<uint8_t>(static_cast<float>(i) * 0.299f);
            entries[i][1] = static_cast<uint8_t>(static_cast<float>(i) * 0.587f);
            entries[i][2] = static_cast<uint8_t>(static_cast<float>(i) * 0.114f);
        }
    }
};

const LuminanceTable& GetLuminanceTableInstance()
{
    static const LuminanceTable table;
    return table;
}

// Rebiases the exponent from 15 to 127 and moves the ten mantissa bits to the top of the float's
// 23. Zero, subnormals and infinity or NaN need their own cases because their exponent fields do
// not follow the normal rule.
float HalfToFloatSlow(uint16_t h)
{
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // A half subnormal is a normal float, so the mantissa is shifted until its leading one
            // reaches bit 10, and e counts the shifts less one. For 0x0001 ten shifts give e = 9
            // and an exponent field of 103, which is 2^-24.
            int e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FF) << 13;
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | mantissa << 13;
    else
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

struct HalfTable
{
    // One entry for each 16-bit pattern, so a lookup needs no range check. The table takes 256 KB.
    float values[65536];
    HalfTable()
    {
        for (uint32_t i = 0; i < 65536; ++i)
            values[i] = HalfToFloatSlow(static_cast<uint16_t>(i));
    }
};

const HalfTable& GetHalfTable()
{
    static const HalfTable table;
    return table;
}

// Built during start-up rather than on the first blit.
[[maybe_unused]] const bool gBlitterTablesBuilt = (GetHalfTable(), GetDescriptorTable(), GetLuminanceTableInstance(), true);

// ---- Integer formats: a pixel as 8-bit r, g, b, a and back -------------------

struct Rgba8
{
    // Each channel holds 0 to 255; the wider type only spares casts in the shifts.
    uint32_t r, g, b, a;
};

template<int F>
struct IntFormat
{
    static constexpr FormatMasks m = kFormatMasks[F];
    static constexpr int kBytes = static_cast<int>(m.bits / 8);

    // Gives the pixel as a little-endian word, the layout the masks are written for. memcpy is
    // used because pixels need not be aligned, and three-byte pixels are put together by hand so
    // that no fourth byte is read.
    static uint32_t ReadWord(const uint8_t* p)
    {
        if constexpr (kBytes == 1)
            return p[0];
        else if constexpr (kBytes == 2)
        {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        else if constexpr (kBytes == 3)
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        else
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
    static void WriteWord(uint8_t* p, uint32_t v)
    {
        if constexpr (kBytes == 1)
            p[0] = static_cast<uint8_t>(v);
        else if constexpr (kBytes == 2)
        {
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(p, &w, 2);
        }
        else if constexpr (kBytes == 3)
        {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
        }
        else
            std::memcpy(p, &v, 4);
    }

    // Widening replicates the top bits.
    template<uint32_t Mask>
    static uint32_t Widen(uint32_t word)
    {
        // Full scale has to stay full scale: five bits of 31 give 248 | 7 = 255, where a bare
        // shift would stop at 248. An absent channel has zero bits and falls through to 255.
        constexpr int bits = kBitWidth(Mask);
        const uint32_t v = (word & Mask) >> kLowBit(Mask);
        if constexpr (bits == 8)
            return v;
        else if constexpr (bits == 6)
            return v << 2 | v >> 4;
        else if constexpr (bits == 5)
            return v << 3 | v >> 2;
        else if constexpr (bits == 4)
            return v * 17;
        else if constexpr (bits == 3)
            return v << 5 | v << 2 | v >> 1;
        else if constexpr (bits == 2)
            return v * 0x55;
        else if constexpr (bits == 1)
            return v ? 255 : 0;
        else
            return 255;
    }
    // Narrowing keeps the top bits.
    template<uint32_t Mask>
    static uint32_t Narrow(uint32_t v8)
    {
        // Drops the low bits without rounding: 200 in five bits is 25. Widening 25 gives 206,
        // which narrows to 25 again, so repeated round trips do not drift.
        constexpr int bits = kBitWidth(Mask);
        if constexpr (bits == 0)
            return 0;
        else
            return ((v8 >> (8 - bits)) << kLowBit(Mask)) & Mask;
    }

    // Single-channel formats need their own cases because their one mask sits in a or b.
    // Alpha-only pixels load as black with that alpha, grey pixels as equal r, g and b with full
    // alpha. An absent alpha loads as opaque.
    static Rgba8 Load(const uint8_t* p)
    {
        const uint32_t w = ReadWord(p);
        if constexpr (F == kBlitterA8)
            return {0, 0, 0, w};
        else if constexpr (F == kBlitterGrey8)
            return {w, w, w, 255};
        else
            return {Widen<m.r>(w), Widen<m.g>(w), Widen<m.b>(w), m.a ? Widen<m.a>(w) : 255u};
    }
    // The inverse of Load: grey is computed from the colour through GetLuminance, and channels the
    // format lacks are dropped.
    static void Store(uint8_t* p, const Rgba8& c)
    {
        if constexpr (F == kBlitterA8)
            WriteWord(p, c.a);
        else if constexpr (F == kBlitterGrey8)
            WriteWord(p, GetLuminance(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)));
        else
            WriteWord(p, Narrow<m.r>(c.r) | Narrow<m.g>(c.g) | Narrow<m.b>(c.b) | Narrow<m.a>(c.a));
    }
};

using RowConverter = void (*)(uint8_t* dst, const uint8_t* src, uint32_t count);

template<int S, int D>
void ConvertRowInt(uint8_t* __restrict dst, const uint8_t* __restrict src, uint32_t count)
{
    // size_t indices: unsigned 32-bit products may wrap, which keeps the loop scalar.
    for (size_t i = 0; i < count; ++i)
        IntFormat<D>::Store(dst + i * IntFormat<D>::kBytes, IntFormat<S>::Load(src + i * IntFormat<S>::kBytes));
}

// Whole-byte moves between the 32-bit orders, written byte by byte with
// constant positions so the compiler turns the loop into shuffles.
template<int S, int D>
void ReorderRow32(uint8_t* __restrict dst, const uint8_t* __restrict src, uint32_t count)
{
    constexpr FormatMasks s = kFormatMasks[S];
    constexpr FormatMasks d = kFormatMasks[D];
    // Byte positions come from the masks, so this is valid only where all four channels are whole
    // bytes, as in formats 10 to 13. From format 10 to 11 red moves from byte 2 to byte 0 and blue
    // from byte 0 to byte 2.
    constexpr int sr = kLowBit(s.r) / 8, sg = kLowBit(s.g) / 8, sb = kLowBit(s.b) / 8, sa = kLowBit(s.a) / 8;
    constexpr int dr = kLowBit(d.r) / 8, dg = kLowBit(d.g) / 8, db = kLowBit(d.b) / 8, da = kLowBit(d.a) / 8;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t r = src[i * 4 + sr], g = src[i * 4 + sg], b = src[i * 4 + sb], a = src[i * 4 + sa];
        dst[i * 4 + dr] = r;
        dst[i * 4 + dg] = g;
        dst[i * 4 + db] = b;
        dst[i * 4 + da] = a;
    }
}

template<int S, int D>
constexpr RowConverter PickConverter()
{
    // Between two 32-bit formats nothing is lost, so bytes are only moved; every other pair goes
    // through Rgba8.
    if constexpr (kFormatMasks[S].bits == 32 && kFormatMasks[D].bits == 32)
        return &ReorderRow32<S, D>;
    else
        return &ConvertRowInt<S, D>;
}

struct DirectPair
{
    int source;
    int destination;
    RowConverter convert;
};

#define VELKA_BLIT_PAIR(S, D)       \
    {                               \
        S, D, PickConverter<S, D>() \
    }
// Source first, then destination. Formats 1, 2, 4, 5, 6, 8, 9, 11, 12 and 13 each have a pair to
// format 10 and one from it, which is what lets GetConversionPlan join any two of them in at most
// two steps. Removing one of those pairs cuts that format off from others; the remaining pairs
// save the second step.
constexpr DirectPair kDirectPairs[] = {
    VELKA_BLIT_PAIR(2, 4),   VELKA_BLIT_PAIR(2, 5),   VELKA_BLIT_PAIR(2, 8),   VELKA_BLIT_PAIR(2, 10),  VELKA_BLIT_PAIR(1, 10),
    VELKA_BLIT_PAIR(4, 2),   VELKA_BLIT_PAIR(4, 5),   VELKA_BLIT_PAIR(4, 6),   VELKA_BLIT_PAIR(4, 8),   VELKA_BLIT_PAIR(4, 10),
    VELKA_BLIT_PAIR(5, 2),   VELKA_BLIT_PAIR(5, 4),   VELKA_BLIT_PAIR(5, 8),   VELKA_BLIT_PAIR(5, 10),  VELKA_BLIT_PAIR(8, 2),
    VELKA_BLIT_PAIR(8, 4),   VELKA_BLIT_PAIR(8, 5),   VELKA_BLIT_PAIR(8, 10),  VELKA_BLIT_PAIR(8, 11),  VELKA_BLIT_PAIR(10, 1),
    VELKA_BLIT_PAIR(10, 2),  VELKA_BLIT_PAIR(10, 4),  VELKA_BLIT_PAIR(10, 5),  VELKA_BLIT_PAIR(10, 6),  VELKA_BLIT_PAIR(10, 8),
    VELKA_BLIT_PAIR(10, 9),  VELKA_BLIT_PAIR(10, 11), VELKA_BLIT_PAIR(10, 12), VELKA_BLIT_PAIR(10, 13), VELKA_BLIT_PAIR(6, 10),
    VELKA_BLIT_PAIR(11, 10), VELKA_BLIT_PAIR(9, 10),  VELKA_BLIT_PAIR(9, 11),  VELKA_BLIT_PAIR(12, 10), VELKA_BLIT_PAIR(12, 11),
    VELKA_BLIT_PAIR(13, 10), VELKA_BLIT_PAIR(13, 11),
};
#undef VELKA_BLIT_PAIR

// Spreads the list into a source by destination grid at compile time. Pairs that are not listed
// stay null, and GetConversionPlan tests for that.
struct ConverterTable
{
    RowConverter direct[kBlitterFormatCount][kBlitterFormatCount] = {};
    constexpr ConverterTable()
    {
        for (const DirectPair& p : kDirectPairs)
            direct[p.source][p.destination] = p.convert;
    }
};
constexpr ConverterTable kConverters;

// A conversion plan: one direct converter, or two through format 10.
struct ConversionPlan
{
    RowConverter first = nullptr;
    RowConverter second = nullptr;
    // Tells a failed plan from a plain copy, since both leave the two converters null.
    bool valid = false;
};

bool IsIntegerFormat(int f) { return f >= 1 && f <= 15; }
bool IsFloatSideFormat(int f) { return f >= 16 && f <= 23; }
uint32_t BytesPerPixel(int f) { return kFormatMasks[f].bits / 8; }

// Tries the cheapest way first: same format, then a direct converter, then two steps through
// kBlitterBGRA32. Float-side and out-of-range formats come back invalid.
ConversionPlan GetConversionPlan(int source, int destination)
{
    ConversionPlan plan;
    if (!IsIntegerFormat(source) || !IsIntegerFormat(destination))
        return plan;
    // Comes before the table lookup, so formats without converters, such as 3 and 7, can still be
    // copied to themselves.
    if (source == destination)
    {
        plan.valid = true;
        return plan;
    }
    if (RowConverter direct = kConverters.direct[source][destination])
    {
        plan.first = direct;
        plan.valid = true;
        return plan;
    }
    // Format 4 to 9, for example, has no direct entry and becomes 4 to 10 followed by 10 to 9. If
    // either half is missing, the plan stays invalid.
    RowConverter in = source == kBlitterBGRA32 ? nullptr : kConverters.direct[source][kBlitterBGRA32];
    RowConverter out = destination == kBlitterBGRA32 ? nullptr : kConverters.direct[kBlitterBGRA32][destination];
    if ((source != kBlitterBGRA32 && !in) || (destination != kBlitterBGRA32 && !out))
        return plan;
    plan.first = in;
    plan.second = out;
    plan.valid = true;
    return plan;
}

// Runs a plan over one row; scratch holds count + 1 pixels of format 10.
void RunPlan(const ConversionPlan& plan, int source, uint8_t* dst, const uint8_t* src, uint32_t count, uint8_t* scratch)
{
    if (!plan.first && !plan.second)
        std::memcpy(dst, src, static_cast<size_t>(count) * BytesPerPixel(source));
    else if (plan.first && !plan.second)
        plan.first(dst, src, count);
    else if (!plan.first)
        plan.second(dst, src, count);
    else
    {
        // The only branch that touches scratch, so callers may pass null for a plan with fewer
        // than two steps.
        plan.first(scratch, src, count);
        plan.second(dst, scratch, count);
    }
}

// The offset is computed as a signed, pointer-wide value, so large bitmaps do not wrap at 32 bits
// on a 64-bit target and a negative rowBytes steps backwards through memory.
uint8_t* Row(const BlitterBitmap& b, uint32_t y) { return b.pixels + static_cast<ptrdiff_t>(y) * b.rowBytes; }

// ---- Float and half formats ----------------------------------------------

struct Float4
{
    // Always in this logical order, whatever order the format stores its channels in.
    float v[4]; // r, g, b, a
};

float ReadFloatSlot(const uint8_t* p, int slot)
{
    float f;
    std::memcpy(&f, p + slot * 4, 4);
    return f;
}

// Channels the format lacks keep their initial 1, so a one-channel pixel loads as (r, 1, 1, 1).
// The slot number is multiplied by 2 bytes for half and 4 for float.
Float4 LoadFloatPixel(int format, const uint8_t* p)
{
    const FormatMasks& m = kFormatMasks[format];
    const uint32_t masks[4] = {m.r, m.g, m.b, m.a};
    Float4 out = {{1.0f, 1.0f, 1.0f, 1.0f}};
    const bool half = (m.kind & kBlitterKindHalf) != 0;
    for (int c = 0; c < 4; ++c)
    {
        if (!masks[c])
            continue;
        const int slot = kLowBit(masks[c]);
        if (half)
        {
            uint16_t h;
            std::memcpy(&h, p + slot * 2, 2);
            out.v[c] = HalfToFloat(h);
        }
        else
            out.v[c] = ReadFloatSlot(p, slot);
    }
    return out;
}

// Writes just the channels the format has; the others in c are ignored.
void StoreFloatPixel(int format, uint8_t* p, const Float4& c)
{
    const FormatMasks& m = kFormatMasks[format];
    const uint32_t masks[4] = {m.r, m.g, m.b, m.a};
    const bool half = (m.kind & kBlitterKindHalf) != 0;
    for (int i = 0; i < 4; ++i)
    {
        if (!masks[i])
            continue;
        const int slot = kLowBit(masks[i]);
        if (half)
        {
            const uint16_t h = BlitterFloatToHalf(c.v[i]);
            std::memcpy(p + slot * 2, &h, 2);
        }
        else
            std::memcpy(p + slot * 4, &c.v[i], 4);
    }
}

// Half to half between equal channels is bit for bit.
void ConvertFloatRow(int dstFormat, uint8_t* dst, int srcFormat, const uint8_t* src, uint32_t count)
{
    const FormatMasks& sm = kFormatMasks[srcFormat];
    const FormatMasks& dm = kFormatMasks[dstFormat];
    const uint32_t sb = sm.bits / 8, db = dm.bits / 8;
    // The direct path also keeps patterns a trip through float would change: BlitterFloatToHalf
    // turns negative zero into 0, while copying the bits keeps 0x8000.
    const bool bothHalf = (sm.kind & dm.kind & kBlitterKindHalf) != 0;
    const uint32_t smasks[4] = {sm.r, sm.g, sm.b, sm.a};
    const uint32_t dmasks[4] = {dm.r, dm.g, dm.b, dm.a};
    for (uint32_t i = 0; i < count; ++i)
    {
        if (bothHalf)
        {
            for (int c = 0; c < 4; ++c)
            {
                if (!dmasks[c])
                    continue;
                uint16_t h = 0x3C00; // 1.0
                // Stands in for a channel the destination has and the source lacks, matching the
                // 1.0 that LoadFloatPixel supplies on the other path.
                if (smasks[c])
                    std::memcpy(&h, src + i * sb + kLowBit(smasks[c]) * 2, 2);
                std::memcpy(dst + i * db + kLowBit(dmasks[c]) * 2, &h, 2);
            }
        }
        else
            StoreFloatPixel(dstFormat, dst + i * db, LoadFloatPixel(srcFormat, src + i * sb));
    }
}

// Integer row (format with converters) into a float-side row.
template<int S>
void IntRowToFloat(int dstFormat, uint8_t* dst, const uint8_t* src, uint32_t count)
{
    // Maps 0 to 255 onto 0 to 1 with a multiplication, as this runs for four channels of each
    // pixel.
    constexpr float kInv255 = 1.0f / 255.0f;
    const uint32_t db = BytesPerPixel(dstFormat);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Rgba8 c = IntFormat<S>::Load(src + i * IntFormat<S>::kBytes);
        Float4 f = {{static_cast<float>(c.r) * kInv255, static_cast<float>(c.g) * kInv255, static_cast<float>(c.b) * kInv255,
                     static_cast<float>(c.a) * kInv255}};
        // Channels the source format lacks read as 1.
        if constexpr (kFormatMasks[S].a == 0 && S != kBlitterGrey8)
            f.v[3] = 1.0f;
        StoreFloatPixel(dstFormat, dst + i * db, f);
    }
}

// Clamps to 0..1 and rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. NaN fails the first
// comparison and becomes 0, so the cast never sees a value outside the byte range.
uint32_t FloatToByte(float v)
{
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

template<int D>
void FloatRowToInt(uint8_t* dst, int srcFormat, const uint8_t* src, uint32_t count)
{
    const uint32_t sb = BytesPerPixel(srcFormat);
    const FormatMasks& sm = kFormatMasks[srcFormat];
    const uint32_t smasks[4] = {sm.r, sm.g, sm.b, sm.a};
    for (uint32_t i = 0; i < count; ++i)
    {
        const Float4 f = LoadFloatPixel(srcFormat, src + i * sb);
        Rgba8 c;
        // Lets the loop pair Rgba8's named members with the mask array. Channels missing from the
        // source are written as 255.
        uint32_t* out[4] = {&c.r, &c.g, &c.b, &c.a};
        for (int k = 0; k < 4; ++k)
            *out[k] = smasks[k] ? FloatToByte(f.v[k]) : 255u;
        IntFormat<D>::Store(dst + i * IntFormat<D>::kBytes, c);
    }
}

using IntToFloatFn = void (*)(int, uint8_t*, const uint8_t*, uint32_t);
using FloatToIntFn = void (*)(uint8_t*, int, const uint8_t*, uint32_t);

// Formats 3, 7, 14 and 15 have no converters, so no float conversion either.
IntToFloatFn GetIntToFloat(int f)
{
    // The row functions need the format as a template argument, so a run-time format is matched to
    // its instance here. Callers test for null and then leave the destination alone.
    switch (f)
    {
    case 1: return &IntRowToFloat<1>;
    case 2: return &IntRowToFloat<2>;
    case 4: return &IntRowToFloat<4>;
    case 5: return &IntRowToFloat<5>;
    case 6: return &IntRowToFloat<6>;
    case 8: return &IntRowToFloat<8>;
    case 9: return &IntRowToFloat<9>;
    case 10: return &IntRowToFloat<10>;
    case 11: return &IntRowToFloat<11>;
    case 12: return &IntRowToFloat<12>;
    case 13: return &IntRowToFloat<13>;
    default: return nullptr;
    }
}

FloatToIntFn GetFloatToInt(int f)
{
    switch (f)
    {
    case 1: return &FloatRowToInt<1>;
    case 2: return &FloatRowToInt<2>;
    case 4: return &FloatRowToInt<4>;
    case 5: return &FloatRowToInt<5>;
    case 6: return &FloatRowToInt<6>;
    case 8: return &FloatRowToInt<8>;
    case 9: return &FloatRowToInt<9>;
    case 10: return &FloatRowToInt<10>;
    case 11: return &FloatRowToInt<11>;
    case 12: return &FloatRowToInt<12>;
    case 13: return &FloatRowToInt<13>;
    default: return nullptr;
    }
}

// ---- Fixed-point coordinates -----------------------------------------------

struct Axis
{
    // Both values are 16.16 fixed point: the upper 16 bits are the source pixel, the lower 16 the
    // fraction towards the next one. The whole part therefore has room for sizes up to 65535.
    uint32_t start;
    uint32_t step;
};

// Starting half a step in samples at the middle of each destination pixel. From 2 pixels to 4 the
// step is 0x8000 and the start 0x4000, giving 0.25, 0.75, 1.25 and 1.75, so pixels 0, 0, 1, 1. d
// must not be zero, which Blit ensures.
Axis PointAxis(uint32_t s, uint32_t d)
{
    const uint32_t step = (s << 16) / d;
    return {step / 2, step};
}

Axis BilinearAxis(uint32_t s, uint32_t d)
{
    if (d < s)
    {
        // Shrinking lines up pixel centres. From 4 pixels to 2 the step is 0x20000 and the start
        // 0x8000, so the samples lie at 0.5 and 2.5 and mix pixels 0 with 1 and 2 with 3. The step
        // is at least 0x10000 here, so the subtraction can't go below zero.
        const uint32_t step = (s << 16) / d;
        return {step / 2 - 0x8000u, step};
    }
    // Enlarging pins the first samples together and spreads the rest up to the last source pixel:
    // 2 pixels to 3 gives 0, 0.5 and 1. The division rounds down, so the walk never passes that
    // last pixel. With equal sizes the step is exactly one pixel, and a single destination pixel
    // would otherwise divide by zero.
    return {0, ((s << 16) - 0x10000u) / (d > 1 ? d - 1 : 1)};
}

// ---- Bilinear integer rows ---------------------------------------------------

using BilinearRow = void (*)(uint8_t* dst, const uint8_t* src, uint32_t srcWidth, uint32_t dstWidth, Axis axis);
using VerticalBlend = void (*)(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, uint32_t count, uint32_t fraction16);

// Number of fraction bits used when blending. The packed 16-bit formats listed here use coarser
// weights, so one half is 16 of 32 for RGB565 and 8 of 16 for the 4444 formats.
template<int F>
constexpr int WeightBits()
{
    if constexpr (F == kBlitterRGB565)
        return 5;
    else if constexpr (F == kBlitterARGB4444 || F == kBlitterRGBA4444)
        return 4;
    else
        return 8;
}

// Blends two packed pixels channel by channel with weights one - f and f. f stays below one, so
// the result can equal p0 but p1 is never weighted fully. Two equal pixels come out unchanged,
// which the callers use at the bottom edge.
template<int F>
uint32_t LerpPixel(uint32_t p0, uint32_t p1, uint32_t f)
{
    constexpr int wb = WeightBits<F>();
    constexpr uint32_t one = 1u << wb;
    if constexpr (IntFormat<F>::kBytes == 4)
    {
        // Two channels in one multiply: 8-bit lanes spread to 16 bits.
        const uint32_t rb = (((p0 & 0x00FF00FFu) * (one - f) + (p1 & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
        // These two channels were shifted down before the multiply, so their results already sit
        // in the upper byte of each lane and need no shift back. A lane holds at most 255 * 256 =
        // 65280, so it can't carry into its neighbour.
        const uint32_t ga = (((p0 >> 8) & 0x00FF00FFu) * (one - f) + ((p1 >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
        return rb | ga;
    }
    else if constexpr (IntFormat<F>::kBytes == 3 || IntFormat<F>::kBytes == 1)
    {
        uint32_t out = 0;
        for (int c = 0; c < IntFormat<F>::kBytes; ++c)
        {
            const uint32_t a = (p0 >> (8 * c)) & 0xFF, b = (p1 >> (8 * c)) & 0xFF;
            out |= ((a * (one - f) + b * f) >> wb) << (8 * c);
        }
        return out;
    }
    else
    {
        constexpr FormatMasks m = kFormatMasks[F];
        constexpr uint32_t masks[4] = {m.r, m.g, m.b, m.a};
        uint32_t out = 0;
        for (uint32_t mask : masks)
        {
            if (!mask)
                continue;
            // Each channel is moved down to bit 0 before blending, so its bits cannot spill into
            // the next. Red 0 and 31 in RGB565 at f = 16 give 496 >> 5 = 15.
            const int low = kLowBit(mask);
            const uint32_t a = (p0 & mask) >> low, b = (p1 & mask) >> low;
            out |= ((a * (one - f) + b * f) >> wb) << low;
        }
        return out;
    }
}

template<int F>
void BilinearRowImpl(uint8_t* dst, const uint8_t* src, uint32_t srcWidth, uint32_t dstWidth, Axis axis)
{
    using T = IntFormat<F>;
    // Cuts the 16-bit fraction down to the precision LerpPixel expects for this format.
    constexpr int shift = 16 - WeightBits<F>();
    uint32_t x = axis.start;
    for (uint32_t i = 0; i < dstWidth; ++i, x += axis.step)
    {
        const uint32_t x0 = std::min(x >> 16, srcWidth - 1);
        const uint32_t p0 = T::ReadWord(src + x0 * T::kBytes);
        // The last source pixel has no right neighbour, so it is copied; reading x0 + 1 would run
        // past the row.
        if (x0 + 1 >= srcWidth)
        {
            T::WriteWord(dst + i * T::kBytes, p0);
            continue;
        }
        const uint32_t p1 = T::ReadWord(src + (x0 + 1) * T::kBytes);
        T::WriteWord(dst + i * T::kBytes, LerpPixel<F>(p0, p1, (x & 0xFFFF) >> shift));
    }
}

// The second pass of a bilinear resize: both rows are already at destination width, and one
// fraction serves the whole row.
template<int F>
void VerticalBlendImpl(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, uint32_t count, uint32_t fraction16)
{
    using T = IntFormat<F>;
    const uint32_t f = fraction16 >> (16 - WeightBits<F>());
    for (uint32_t i = 0; i < count; ++i)
        T::WriteWord(dst + i * T::kBytes, LerpPixel<F>(T::ReadWord(row0 + i * T::kBytes), T::ReadWord(row1 + i * T::kBytes), f));
}

// Both pointers are set or both are null, so testing row is enough to know whether a format can be
// blended.
struct BilinearRoutines
{
    BilinearRow row;
    VerticalBlend blend;
};

BilinearRoutines GetBilinear(int f)
{
    switch (f)
    {
#define VELKA_BILINEAR_CASE(F) \
    case F: return {&BilinearRowImpl<F>, &VerticalBlendImpl<F>};
        VELKA_BILINEAR_CASE(1)
        VELKA_BILINEAR_CASE(2)
        VELKA_BILINEAR_CASE(4)
        VELKA_BILINEAR_CASE(5)
        VELKA_BILINEAR_CASE(6)
        VELKA_BILINEAR_CASE(8)
        VELKA_BILINEAR_CASE(9)
        VELKA_BILINEAR_CASE(10)
        VELKA_BILINEAR_CASE(11)
        VELKA_BILINEAR_CASE(12)
        VELKA_BILINEAR_CASE(13)
#undef VELKA_BILINEAR_CASE
    default: return {nullptr, nullptr};
    }
}

// Moves whole pixels without looking inside them, so only the pixel size matters. The clamp keeps
// the index on the last source pixel.
void PointRow(uint8_t* dst, const uint8_t* src, uint32_t bytes, uint32_t srcWidth, uint32_t dstWidth, Axis axis)
{
    uint32_t x = axis.start;
    for (uint32_t i = 0; i < dstWidth; ++i, x += axis.step)
        std::memcpy(dst + i * bytes, src + std::min(x >> 16, srcWidth - 1) * bytes, bytes);
}

// Room for one pixel more than asked, left uninitialized. The size is computed as size_t so a wide
// row can't wrap.
std::unique_ptr<uint8_t[]> NewRow(uint32_t pixels, uint32_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new uint8_t[(static_cast<size_t>(pixels) + 1) * bytes]);
}

// Scaling between two integer formats.
void ScaleInteger(const BlitterBitmap& d, const BlitterBitmap& s, int mode)
{
    // w is the working format in which scaling happens. Point sampling only picks pixels, so it
    // works in the source format and converts afterwards; blending needs a format that GetBilinear
    // supports.
    int w;
    if (mode == kBlitModePoint)
        w = s.format;
    else if (s.format == d.format)
        w = GetBilinear(s.format).row ? s.format : kBlitterBGRA32;
    else
    {
        // The first format in this list that is either the source or the destination becomes the
        // working format. The 32-bit formats lead, so for 4 to 10 the blend runs in 10 on widened
        // channels rather than in 4 with its five and six bits.
        static constexpr int kOrder[] = {10, 11, 12, 13, 5, 6, 4, 8, 9, 1, 2};
        w = kBlitterBGRA32;
        for (int f : kOrder)
            if (f == s.format || f == d.format)
            {
                w = f;
                break;
            }
        if (!GetBilinear(w).row)
            w = kBlitterBGRA32;
    }
    // One plan leads into the working format and one out of it; either may be a plain copy. If
    // either is invalid, as with format 3 blended in format 10, the call ends before anything is
    // written.
    const ConversionPlan in = GetConversionPlan(s.format, w);
    const ConversionPlan out = GetConversionPlan(w, d.format);
    if (!in.valid || !out.valid)
        return;
    const uint32_t wb = BytesPerPixel(w);
    // The buffers hold source rows before scaling and destination rows after it, so they are sized
    // for the wider of the two.
    const uint32_t widest = std::max(s.width, d.width);
    auto scratch = NewRow(widest, 4);
    auto convertedSource = NewRow(widest, wb);
    auto scaledOut = NewRow(widest, wb);
    const BilinearRoutines bilinear = GetBilinear(w);

    if (mode == kBlitModePoint)
    {
        const Axis ax = PointAxis(s.width, d.width), ay = PointAxis(s.height, d.height);
        uint32_t y = ay.start;
        for (uint32_t row = 0; row < d.height; ++row, y += ay.step)
        {
            const uint32_t sy = std::min(y >> 16, s.height - 1);
            // Scaled first and converted second, so each conversion covers just the destination's
            // width. The in plan is a plain copy in this mode and is not run.
            PointRow(scaledOut.get(), Row(s, sy), wb, s.width, d.width, ax);
            RunPlan(out, w, Row(d, row), scaledOut.get(), d.width, scratch.get());
        }
        return;
    }

    // Two cached source rows, each converted into W and scaled horizontally once.
    auto cache0 = NewRow(widest, wb);
    auto cache1 = NewRow(widest, wb);
    uint8_t* cached[2] = {cache0.get(), cache1.get()};
    // The source row held by each buffer, with -1 for none. The type is 64-bit so that -1 cannot
    // equal any unsigned 32-bit row number.
    int64_t cachedIndex[2] = {-1, -1};
    auto getRow = [&](uint32_t sy, int avoid) -> uint8_t* {
        for (int k = 0; k < 2; ++k)
            if (cachedIndex[k] == sy)
                return cached[k];
        // avoid names the buffer still needed for the current output row. When y0 moves from 0 to
        // 1, row 1 is found in slot 1 and row 2 replaces row 0 in slot 0. Without avoid, loading
        // the second row could overwrite the first just before the blend.
        const int slot = avoid == 0 ? 1 : 0;
        const uint8_t* source = Row(s, sy);
        // A plan with no converters means the row is already in the working format, so it is read
        // in place.
        if (in.first || in.second)
        {
            RunPlan(in, s.format, convertedSource.get(), source, s.width, scratch.get());
            source = convertedSource.get();
        }
        bilinear.row(cached[slot], source, s.width, d.width, BilinearAxis(s.width, d.width));
        cachedIndex[slot] = sy;
        return cached[slot];
    };
    const Axis ay = BilinearAxis(s.height, d.height);
    uint32_t y = ay.start;
    for (uint32_t row = 0; row < d.height; ++row, y += ay.step)
    {
        const uint32_t y0 = std::min(y >> 16, s.height - 1);
        // The last source row is paired with itself, and blending equal rows leaves them as they
        // are.
        const uint32_t y1 = y0 + 1 < s.height ? y0 + 1 : y0;
        uint8_t* r0 = getRow(y0, -1);
        // Has to be worked out before the next getRow call, which uses it to choose the other
        // buffer.
        const int slot0 = r0 == cached[0] ? 0 : 1;
        uint8_t* r1 = getRow(y1, slot0);
        // If no conversion follows, the blend writes straight into the destination row; otherwise
        // it goes to scaledOut and RunPlan finishes the row.
        uint8_t* target = out.first || out.second ? scaledOut.get() : Row(d, row);
        bilinear.blend(target, r0, r1, d.width, y & 0xFFFF);
        if (target != Row(d, row))
            RunPlan(out, w, Row(d, row), target, d.width, scratch.get());
    }
}

// Bilinear resize for pixels of four 32-bit floats. Values are blended slot by slot without
// knowing which channel each is, so both bitmaps must have the same format. Unlike the integer
// version it uses the full 16-bit fraction, does not clamp the values and keeps no rows between
// steps.
void ScaleFloat128(const BlitterBitmap& d, const BlitterBitmap& s)
{
    const Axis ax = BilinearAxis(s.width, d.width), ay = BilinearAxis(s.height, d.height);
    uint32_t y = ay.start;
    for (uint32_t row = 0; row < d.height; ++row, y += ay.step)
    {
        const uint32_t y0 = std::min(y >> 16, s.height - 1);
        const uint32_t y1 = y0 + 1 < s.height ? y0 + 1 : y0;
        const float fy = static_cast<float>(y & 0xFFFF) / 65536.0f;
        const float* r0 = reinterpret_cast<const float*>(Row(s, y0));
        const float* r1 = reinterpret_cast<const float*>(Row(s, y1));
        float* o = reinterpret_cast<float*>(Row(d, row));
        uint32_t x = ax.start;
        for (uint32_t i = 0; i < d.width; ++i, x += ax.step)
        {
            const uint32_t x0 = std::min(x >> 16, s.width - 1);
            const uint32_t x1 = x0 + 1 < s.width ? x0 + 1 : x0;
            const float fx = static_cast<float>(x & 0xFFFF) / 65536.0f;
            for (int c = 0; c < 4; ++c)
            {
                const float top = r0[x0 * 4 + c] * (1.0f - fx) + r0[x1 * 4 + c] * fx;
                const float bottom = r1[x0 * 4 + c] * (1.0f - fx) + r1[x1 * 4 + c] * fx;
                o[i * 4 + c] = top * (1.0f - fy) + bottom * fy;
            }
        }
    }
}

// Converts the overlapping region of two bitmaps, one of them float or half.
void ConvertFloatRegion(const BlitterBitmap& d, const BlitterBitmap& s)
{
    // Sizes may differ, in which case just the shared top-left area is converted and the rest of
    // the destination keeps its pixels.
    const uint32_t w = std::min(d.width, s.width), h = std::min(d.height, s.height);
    const bool srcFloat = IsFloatSideFormat(s.format), dstFloat = IsFloatSideFormat(d.format);
    if (srcFloat && dstFloat)
    {
        for (uint32_t y = 0; y < h; ++y)
            ConvertFloatRow(d.format, Row(d, y), s.format, Row(s, y), w);
    }
    else if (dstFloat)
    {
        if (IntToFloatFn fn = GetIntToFloat(s.format))
            for (uint32_t y = 0; y < h; ++y)
                fn(d.format, Row(d, y), Row(s, y), w);
    }
    else if (FloatToIntFn fn = GetFloatToInt(d.format))
    {
        for (uint32_t y = 0; y < h; ++y)
            fn(Row(d, y), s.format, Row(s, y), w);
    }
}

// Owns a tightly packed bitmap, one spare pixel included. bitmap.pixels points into storage, so it
// is valid only as long as this object lives.
struct TempBitmap
{
    std::unique_ptr<uint8_t[]> storage;
    BlitterBitmap bitmap;
    TempBitmap(uint32_t width, uint32_t height, int format)
    {
        const uint32_t bytes = BytesPerPixel(format);
        storage.reset(new uint8_t[static_cast<size_t>(width) * height * bytes + bytes]);
        bitmap = {width, height, static_cast<int32_t>(width * bytes), format, storage.get()};
    }
};

void FloatPath(const BlitterBitmap& d, const BlitterBitmap& s, bool scaling)
{
    if (!scaling)
    {
        ConvertFloatRegion(d, s);
        return;
    }
    // When one side is an integer format, a and b both become the float side's format. They differ
    // only for two unlike float-side formats, such as RGBA float and ARGB float.
    const int a = IsFloatSideFormat(s.format) ? s.format : d.format;
    const int b = IsFloatSideFormat(d.format) ? d.format : s.format;
    if (a != b)
    {
        VELKA_ERROR_RETURN_VOID("Bilinear floating-point blitter is not supported for different pixel formats");
    }
    if (a != kBlitterRGBAFloat && a != kBlitterARGBFloat)
    {
        VELKA_ERROR_RETURN_VOID("Bilinear floating-point blitter is only supported for RGBA float formats");
    }
    if (IsFloatSideFormat(s.format) && IsFloatSideFormat(d.format))
        ScaleFloat128(d, s);
    else if (IsFloatSideFormat(d.format))
    {
        if (!GetIntToFloat(s.format))
            return;
        // Integer to float converts the whole source first, and float to integer below converts
        // last. Either way the blending is done on floats rather than on rounded bytes.
        TempBitmap temp(s.width, s.height, d.format);
        ConvertFloatRegion(temp.bitmap, s);
        ScaleFloat128(d, temp.bitmap);
    }
    else
    {
        if (!GetFloatToInt(d.format))
            return;
        // Takes the destination's size but the source's format, so the scaled result is still
        // float when it is converted.
        TempBitmap temp(d.width, d.height, s.format);
        ScaleFloat128(temp.bitmap, s);
        ConvertFloatRegion(d, temp.bitmap);
    }
}

bool IsValidBlitterFormat(int f) { return f > 0 && f < kBlitterFormatCount; }
} // namespace

// Texture formats not listed give kBlitterNone. kBlitterGrey8 is never returned, so callers that
// want grey output have to name it themselves.
int GetBlitterFormat(int textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatAlpha8: return kBlitterA8;
    case kTexFormatRGB565: return kBlitterRGB565;
    case kTexFormatBGR24: return kBlitterBGR24;
    case kTexFormatRGB24: return kBlitterRGB24;
    case kTexFormatARGB4444: return kBlitterARGB4444;
    case kTexFormatRGBA4444: return kBlitterRGBA4444;
    case kTexFormatBGRA32: return kBlitterBGRA32;
    case kTexFormatRGBA32: return kBlitterRGBA32;
    case kTexFormatARGB32: return kBlitterARGB32;
    case kTexFormatABGR32: return kBlitterABGR32;
    case kTexFormatGR16: return kBlitterGR16;
    case kTexFormatRFloat: return kBlitterRFloat;
    case kTexFormatRGFloat: return kBlitterRGFloat;
    case kTexFormatRGBFloat: return kBlitterRGBFloat;
    case kTexFormatRGBAFloat: return kBlitterRGBAFloat;
    case kTexFormatARGBFloat: return kBlitterARGBFloat;
    case kTexFormatRHalf: return kBlitterRHalf;
    case kTexFormatRGHalf: return kBlitterRGHalf;
    case kTexFormatRGBAHalf: return kBlitterRGBAHalf;
    default: return kBlitterNone;
    }
}

// An invalid number yields entry 0, which has zero bits per pixel, so the reference is always
// usable. It points into a static table and need not be copied.
const PixelFormatDescriptor& GetPixelFormatDescriptor(int blitterFormat)
{
    const DescriptorTable& table = GetDescriptorTable();
    return table.entries[IsValidBlitterFormat(blitterFormat) ? blitterFormat : 0];
}

const uint8_t (&GetLuminanceTable())[256][3] { return GetLuminanceTableInstance().entries; }

// The table is indexed by channel value first and channel second. For (100, 100, 100) the sum is
// 29 + 58 + 11 = 98.
uint8_t GetLuminance(uint8_t r, uint8_t g, uint8_t b)
{
    const LuminanceTable& t = GetLuminanceTableInstance();
    return static_cast<uint8_t>(t.entries[r][0] + t.entries[g][1] + t.entries[b][2]);
}

float HalfToFloat(uint16_t half) { return GetHalfTable().values[half]; }

// Converts with round to nearest, where ties move away from zero. Values too large become infinity
// and those below 2^-25 become 0.
uint16_t BlitterFloatToHalf(float value)
{
    uint32_t x;
    std::memcpy(&x, &value, sizeof(x));
    // Positive and negative zero both give 0, so the sign is dropped here, as it is for tiny
    // values further down.
    if ((x & 0x7FFFFFFFu) == 0)
        return 0;
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int field = static_cast<int>((x >> 23) & 0xFF);
    uint32_t m = x & 0x7FFFFFu;
    // Covers half exponents 1 to 29. The rounded mantissa is added rather than or-ed, so a carry
    // out of its ten bits raises the exponent by one, reaching 30 at most and never the infinity
    // pattern. For 1.0 the field is 127 and the result 15 << 10 = 0x3C00.
    if (field >= 113 && field <= 141)
        return static_cast<uint16_t>(sign | ((static_cast<uint32_t>(field - 112) << 10) + ((m + 0x1000u) >> 13)));
    int e = field - 112;
    // Infinity has a zero mantissa and gives 0x7C00 plus the sign; a NaN passes on its top ten
    // mantissa bits.
    if (field == 255)
        return static_cast<uint16_t>(sign | 0x7C00u | (m >> 13));
    if (field < 102)
        return 0;
    if (e <= 0)
    {
        // The result is a half subnormal, which has no implied leading one, so that bit is made
        // explicit and shifted into place. For 2^-25, e is -10: 0x800000 >> 11 is 0x1000, rounding
        // adds 0x2000, and the result is 1, the smallest half.
        m = (m | 0x800000u) >> (1 - e);
        if (m & 0x1000u)
            m += 0x2000u;
        return static_cast<uint16_t>(sign | (m >> 13));
    }
    // From here the float exponent field is at least 142, so rounding up may leave the half range.
    // 65504 needs no rounding and gives 0x7BFF; 65520 carries out of the mantissa, e becomes 31
    // and the result is infinity.
    if (m & 0x1000u)
    {
        m += 0x2000u;
        if (m & 0x800000u)
        {
            m = 0;
            ++e;
        }
    }
    if (e > 30)
        return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | static_cast<uint32_t>(e) << 10 | (m >> 13));
}

// The checks at the top matter further down: the axis functions divide by the destination size,
// the clamps subtract one from the source size, and the format numbers index the tables directly.
void Blit(const BlitterBitmap& d, const BlitterBitmap& s, int mode)
{
    if (!d.width || !d.height || !s.width || !s.height || !d.pixels || !s.pixels)
        return;
    if (!IsValidBlitterFormat(d.format) || !IsValidBlitterFormat(s.format))
        return;
    // Any other mode copies the shared top-left area, even when the sizes differ.
    const bool scaling = (d.width != s.width || d.height != s.height) && (mode == kBlitModePoint || mode == kBlitModeBilinear);
    if (s.format == d.format && !scaling)
    {
        // Needs no converter, so it works for every valid format, float ones included. memmove
        // allows the two rows to overlap, which the converters with their restrict pointers do
        // not.
        const size_t bytes = static_cast<size_t>(std::min(d.width, s.width)) * BytesPerPixel(s.format);
        const uint32_t h = std::min(d.height, s.height);
        for (uint32_t y = 0; y < h; ++y)
            std::memmove(Row(d, y), Row(s, y), bytes);
        return;
    }
    // Has to precede GetConversionPlan and ScaleInteger, which handle integer formats only.
    if (IsFloatSideFormat(s.format) || IsFloatSideFormat(d.format))
    {
        FloatPath(d, s, scaling);
        return;
    }
    if (!scaling)
    {
        const ConversionPlan plan = GetConversionPlan(s.format, d.format);
        if (!plan.valid)
            return;
        const uint32_t w = std::min(d.width, s.width), h = std::min(d.height, s.height);
        std::unique_ptr<uint8_t[]> scratch;
        // Formats 4 to 9, for instance, pass through a row of format 10, four bytes per pixel.
        // With fewer steps scratch stays null and RunPlan never uses it.
        if (plan.first && plan.second)
            scratch = NewRow(w, 4);
        for (uint32_t y = 0; y < h; ++y)
            RunPlan(plan, s.format, Row(d, y), Row(s, y), w, scratch.get());
        return;
    }
    ScaleInteger(d, s, mode);
}

void BlitBitmapAt(const BlitterBitmap& d, int x, int y, const BlitterBitmap& s)
{
    // Clips in 64 bits, as x + s.width can exceed the int range. With x = -3, a source 10 wide and
    // a destination 5 wide, x1 is 0 and w is min(7, 5) = 5.
    const int64_t x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int64_t w = std::max<int64_t>(0, std::min<int64_t>(int64_t(x) + s.width, d.width) - x1);
    const int64_t h = std::max<int64_t>(0, std::min<int64_t>(int64_t(y) + s.height, d.height) - y1);
    if (w == 0 || h == 0 || !IsValidBlitterFormat(d.format) || !IsValidBlitterFormat(s.format))
        return;
    BlitterBitmap src = s, dst = d;
    // Whatever was cut off at the left or top is skipped in the source: x = -3 starts three pixels
    // in. rowBytes is kept from the full bitmap, because the clipped view still steps by its rows.
    src.pixels = s.pixels + (x1 - x) * BytesPerPixel(s.format) + (y1 - y) * s.rowBytes;
    src.width = static_cast<uint32_t>(w);
    src.height = static_cast<uint32_t>(h);
    dst.pixels = d.pixels + x1 * BytesPerPixel(d.format) + y1 * d.rowBytes;
    dst.width = static_cast<uint32_t>(w);
    dst.height = static_cast<uint32_t>(h);
    Blit(dst, src, kBlitModeCopy);
}

// Fills the bitmap with one colour; bit 1 of flags selects the colour channels and bit 2 alpha.
// Channels that are not selected keep their contents, so the pixels are read before they are
// written.
void ClearBitmap(const BlitterBitmap& bitmap, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int flags)
{
    if (!IsValidBlitterFormat(bitmap.format) || !bitmap.pixels)
        return;
    if (IsFloatSideFormat(bitmap.format))
    {
        VELKA_ERROR_RETURN_VOID("Clearing float images not supported in player");
    }
    const FormatMasks& m = kFormatMasks[bitmap.format];
    uint32_t mask = 0, value = 0;
    // A run-time counterpart of IntFormat::Narrow that uses the same truncation, so a cleared
    // pixel matches a converted one. Red 255 in RGB565 becomes 31 << 11 = 0xF800.
    auto place = [](uint32_t channelMask, uint8_t v) -> uint32_t {
        if (!channelMask)
            return 0;
        return ((static_cast<uint32_t>(v) >> (8 - kBitWidth(channelMask))) << kLowBit(channelMask)) & channelMask;
    };
    if (m.kind & kBlitterKindSingleChannel)
    {
        if (flags & 1)
            mask |= m.b;
        if (flags & 2)
            mask |= m.a;
        // Single-channel formats keep grey in the b mask and alpha in the a mask. The one that is
        // absent has a zero mask and adds nothing.
        value = place(m.b, GetLuminance(r, g, b)) | place(m.a, a);
    }
    else
    {
        if (flags & 1)
            mask |= m.r | m.g | m.b;
        if (flags & 2)
            mask |= m.a;
        value = place(m.r, r) | place(m.g, g) | place(m.b, b) | place(m.a, a);
    }
    const uint32_t bytes = m.bits / 8;
    for (uint32_t y = 0; y < bitmap.height; ++y)
    {
        uint8_t* p = Row(bitmap, y);
        for (uint32_t x = 0; x < bitmap.width; ++x, p += bytes)
        {
            // Integer pixels have at most four bytes, so one word is enough. It starts at zero
            // because memcpy fills only the bytes a smaller pixel has.
            uint32_t pixel = 0;
            std::memcpy(&pixel, p, bytes);
            pixel = (pixel & ~mask) | (value & mask);
            std::memcpy(p, &pixel, bytes);
        }
    }
}

// Swaps rows in place and treats pixels as plain bytes, so it also works for float formats. The
// height check keeps height - 1 from wrapping at zero.
void FlipBitmapY(const BlitterBitmap& bitmap)
{
    if (!IsValidBlitterFormat(bitmap.format) || !bitmap.pixels || bitmap.height < 2)
        return;
    const uint32_t bytes = BytesPerPixel(bitmap.format);
    // Only the pixels are exchanged; padding at the end of a row stays where it is.
    const size_t rowBytes = static_cast<size_t>(bitmap.width) * bytes;
    std::unique_ptr<uint8_t[]> temp(new uint8_t[rowBytes + 1]);
    // The two indices meet in the middle: a height of 5 swaps rows 0 with 4 and 1 with 3, and row
    // 2 stays.
    for (uint32_t top = 0, bottom = bitmap.height - 1; top < bottom; ++top, --bottom)
    {
        std::memcpy(temp.get(), Row(bitmap, top), rowBytes);
        std::memcpy(Row(bitmap, top), Row(bitmap, bottom), rowBytes);
        std::memcpy(Row(bitmap, bottom), temp.get(), rowBytes);
    }
}
