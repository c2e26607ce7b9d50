// Channel re-arrangement, mip chains and encoding. Real: all of it; DXT
// blocks come from stb_dxt (Debian's libstb-dev), edge blocks padded by
// repeating the last row and column.
#include "External/Substance/SubstancePixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/Substance/SubstanceEngine.h"

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>
#undef STB_DXT_STATIC
#undef STB_DXT_IMPLEMENTATION

// Finds the four sources before resizing out, so a false return leaves out as it was. Channels are
// written one after another, so out must not be the buffer of a source: a later channel would read
// bytes already overwritten.
bool ArrangeSubstanceChannels(const SubstanceLinkerArrangement& arrangement, const SubstanceArrangeSource* sources, size_t sourceCount,
                              int width, int height, std::vector<uint8_t>& out)
{
    const uint8_t* from[4] = {};
    for (int c = 0; c < 4; ++c)
    {
        const SubstanceLinkerChannel& channel = arrangement.channels[c];
        if (channel.channel < 0 || channel.channel > 3)
            return false;
        // The first source with the UID and non-null pixels wins; a match whose pixels are null
        // counts as missing.
        for (size_t s = 0; s < sourceCount && from[c] == nullptr; ++s)
            if (sources[s].uid == channel.outputUID)
                from[c] = sources[s].pixels;
        if (from[c] == nullptr)
            return false;
    }
    const size_t count = size_t(width) * size_t(height);
    out.resize(count * 4);
    for (int c = 0; c < 4; ++c)
    {
        const SubstanceLinkerChannel& channel = arrangement.channels[c];
        uint8_t table[256];
        for (int v = 0; v < 256; ++v)
        {
            if (!arrangement.useAB)
            {
                table[v] = uint8_t(v);
                continue;
            }
            // With a = 1 and b = 0 the channel is inverted: 51 becomes 0.2, maps to 0.8 and is
            // stored as 204. The clamp must precede the cast because a and b can push the value
            // outside 0-1.
            const float x = float(v) / 255.0f;
            const float mapped = channel.a + (channel.b - channel.a) * x;
            table[v] = uint8_t(std::lround(std::clamp(mapped, 0.0f, 1.0f) * 255.0f));
        }
        const uint8_t* source = from[c] + channel.channel;
        for (size_t p = 0; p < count; ++p)
            out[p * 4 + size_t(c)] = table[source[p * 4]];
    }
    return true;
}

// An edge of 1 stays 1 and is not averaged along that axis; longer edges halve, rounding down. A 5
// x 1 level gives 2 x 1 from columns 0 to 3, so reads stay inside the level.
std::vector<uint8_t> DownsampleSubstanceLevel(const uint8_t* rgba, int width, int height)
{
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    const int sx = width > 1 ? 2 : 1, sy = height > 1 ? 2 : 1;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx; ++dx)
                        sum += rgba[(size_t(y * sy + dy) * size_t(width) + size_t(x * sx + dx)) * 4 + size_t(c)];
                const int n = sx * sy;
                // Adding half the divisor rounds to nearest: a sum of 10 over 4 pixels gives 12 /
                // 4 = 3, not 2.
                out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + n / 2) / n);
            }
    return out;
}

bool EncodeSubstanceLevel(const uint8_t* rgba, int width, int height, uint8_t pixelFormat, uint8_t* out)
{
    if (pixelFormat == kSubstancePixelRGBA8)
    {
        std::memcpy(out, rgba, size_t(width) * size_t(height) * 4);
        return true;
    }
    if (pixelFormat != kSubstancePixelDXT1 && pixelFormat != kSubstancePixelDXT5)
        return false;
    const bool alpha = pixelFormat == kSubstancePixelDXT5;
    const size_t blockBytes = alpha ? 16 : 8;
    for (int by = 0; by < (height + 3) / 4; ++by)
        for (int bx = 0; bx < (width + 3) / 4; ++bx)
        {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // Clamping lets a 2 x 2 level fill a 4 x 4 block, reading columns 0, 1, 1, 1.
                    const int px = std::min(bx * 4 + x, width - 1), py = std::min(by * 4 + y, height - 1);
                    std::memcpy(block + (y * 4 + x) * 4, rgba + (size_t(py) * size_t(width) + size_t(px)) * 4, 4);
                }
            stb_compress_dxt_block(out, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            out += blockBytes;
        }
    return true;
}

bool EncodeSubstanceChain(const uint8_t* rgba, int width, int height, uint8_t pixelFormat, int mipmapCount, uint8_t* out)
{
    const int full = SubstanceFullMipCount(width, height);
    const int levels = mipmapCount <= 0 ? full : std::min(mipmapCount, full);
    std::vector<uint8_t> level(rgba, rgba + size_t(width) * size_t(height) * 4);
    for (int l = 0; l < levels; ++l)
    {
        if (!EncodeSubstanceLevel(level.data(), width, height, pixelFormat, out))
            return false;
        // The step uses the size of the level just written, so it must come before width and
        // height shrink.
        out += SubstanceLevelSize(pixelFormat, width, height);
        if (l + 1 < levels)
        {
            // The downsample needs the old width and height, so they are halved after it.
            level = DownsampleSubstanceLevel(level.data(), width, height);
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
        }
    }
    return true;
}

// DXT sizes count whole blocks: 2 x 2 in DXT1 takes 8 bytes, 8 x 8 in DXT5 takes 2 x 2 x 16 = 64.
// A format not listed gives 0.
size_t SubstanceLevelSize(uint8_t pixelFormat, int width, int height)
{
    switch (pixelFormat)
    {
    case kSubstancePixelRGBA8: return size_t(width) * size_t(height) * 4;
    case kSubstancePixelDXT1: return size_t((width + 3) / 4) * size_t((height + 3) / 4) * 8;
    case kSubstancePixelDXT5: return size_t((width + 3) / 4) * size_t((height + 3) / 4) * 16;
    default: return 0;
    }
}

// The longer side decides: 8 x 2 gives 4 levels (8, 4, 2, 1).
int SubstanceFullMipCount(int width, int height)
{
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

// Must choose the level count and halve the sides as EncodeSubstanceChain does, or a buffer of
// this size would not fit the chain. A full 8 x 8 RGBA8 chain is 256 + 64 + 16 + 4 = 340 bytes.
size_t SubstanceChainSize(uint8_t pixelFormat, int width, int height, int mipmapCount)
{
    const int full = SubstanceFullMipCount(width, height);
    const int levels = mipmapCount <= 0 ? full : std::min(mipmapCount, full);
    size_t total = 0;
    for (int l = 0; l < levels; ++l)
    {
        total += SubstanceLevelSize(pixelFormat, width, height);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return total;
}
