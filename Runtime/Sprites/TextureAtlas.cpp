/*
 * Finds a place for each distinct image, then writes the pixels there. PackTextureAtlasSimple
 * drops nulls and repeats, hands the rest to PackUnique and maps its rectangles back to the
 * caller's entries. PackUnique settles sizes and a block mode, retries the tree until the set
 * fits, and fills the atlas through FillBlocks or FillThroughBlitter. The block mode decides the
 * placement grid, the atlas format and the way of copying, and any resizing turns it off.
 */
#include "Runtime/Sprites/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// 9 gives 12, while 8 stays 8.
int RoundUpTo4(int v) { return (v + 3) & ~3; }

// The two maxima may come from different leaves: a 10 x 2 and a 3 x 8 leaf give 10 x 8. The pair
// can therefore rule a subtree out but cannot promise a fit.
void RefreshFreeSize(AtlasPackNode& node)
{
    if (node.left != nullptr)
    {
        node.freeWidth = std::max(node.left->freeWidth, node.right->freeWidth);
        node.freeHeight = std::max(node.left->freeHeight, node.right->freeHeight);
    }
    else if (node.used)
    {
        // A used leaf has to refuse even an image of size 0: without padding, Insert tests 0 > -1
        // + 0.5, which holds.
        node.freeWidth = node.freeHeight = -1.0f;
    }
    else
    {
        node.freeWidth = node.width;
        node.freeHeight = node.height;
    }
}
} // namespace

// Tries the left child before the right and splits the first free leaf that is large enough. w and
// h come without the padding, which is reserved after the image on both axes. Child nodes live on
// the heap, so returned pointers stay valid through later inserts, until the root is replaced.
AtlasPackNode* AtlasPackNode::Insert(float w, float h, float padding, bool align4)
{
    // No leaf below is wide or tall enough: the leaf test below would fail everywhere.
    if (w > freeWidth - padding + 0.5f || h > freeHeight - padding + 0.5f)
        return nullptr;
    AtlasPackNode* result = nullptr;
    if (left != nullptr)
    {
        result = left->Insert(w, h, padding, align4);
        if (result == nullptr)
            result = right->Insert(w, h, padding, align4);
    }
    else if (!used)
    {
        if (w > width - padding + 0.5f || h > height - padding + 0.5f)
            return nullptr;
        const float dw = width - w, dh = height - h;
        // A leaf is taken whole when the rest on both axes is at most twice the padding: with
        // padding 2, a 34 x 34 leaf takes 32 x 32. In block mode a rest below 4 texels is given up
        // too, so an 8 x 8 leaf takes 5 x 5.
        if ((2 * padding >= dw && 2 * padding >= dh) || (align4 && dw < 4 && dh < 4))
        {
            used = true;
            RefreshFreeSize(*this);
            return this;
        }
        // The cut goes across the axis with more room. The left child then exceeds the image by
        // just the padding on that axis, so at most one more cut, on the other axis, is needed.
        if (dw > dh)
        {
            int m = int(w + padding);
            if (align4)
                m = RoundUpTo4(m);
            // In block mode only the right child's origin is rounded. If w + padding is 9, it
            // starts 12 texels in and the 3 between belong to neither child. With the root at 0,
            // origins stay multiples of 4.
            left = std::make_unique<AtlasPackNode>(x, y, w + padding, height);
            right = std::make_unique<AtlasPackNode>(x + float(m), y, (x + width) - (x + float(m)), height);
        }
        else
        {
            int m = int(h + padding);
            if (align4)
                m = RoundUpTo4(m);
            left = std::make_unique<AtlasPackNode>(x, y, width, h + padding);
            right = std::make_unique<AtlasPackNode>(x, y + float(m), width, (y + height) - (y + float(m)));
        }
        // This succeeds, because both size tests passed above and the left child still meets them.
        result = left->Insert(w, h, padding, align4);
    }
    // Runs as the recursion unwinds, so each ancestor's bounds are current before the next insert
    // relies on them.
    RefreshFreeSize(*this);
    return result;
}

namespace
{
// kBlockMixedDXT also covers a set of DXT5 alone. PackUnique moves down this list and does not go
// back up.
enum BlockMode
{
    kBlockAllDXT1,
    kBlockMixedDXT,
    kBlockOff,
};

// 35 gives 64 and 0 gives 1. The bound of 2^30 stops the shift before it overflows an int.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// width and height are the size to occupy in the atlas, which may be smaller than the texture's
// own. The texture itself keeps its size.
struct PackInput
{
    Texture2D* texture;
    int width, height;
    TextureFormat format;
    bool hasMips;
};

// Copies or scales one image into its node, for the mip levels both textures have. The copied size
// halves per level: a side of 8 gives 8, 4, 2, 1 and then 0, which ends the loop.
void FillThroughBlitter(Texture2D& atlas, const PackInput& in, const AtlasPackNode& node, int padding, int atlasW, int atlasH,
                        Image& scratch)
{
    const int nodeW = std::max(int(node.width) - padding, 1);
    const int nodeH = std::max(int(node.height) - padding, 1);
    int copyW = std::min(in.width, nodeW), copyH = std::min(in.height, nodeH);
    int x = int(node.x), y = int(node.y);
    int texW = in.width, texH = in.height, aW = atlasW, aH = atlasH;
    const int levels = std::min(in.texture->CountDataMipmaps(), atlas.CountDataMipmaps());
    for (int level = 0; level < levels && copyW > 0 && copyH > 0; ++level)
    {
        ImageReference atlasLevel;
        if (!atlas.GetWriteImageReference(atlasLevel, level))
            break;
        const ImageReference destination = atlasLevel.ClipImage(x, y, copyW, copyH);
        ImageReference source;
        if (!in.texture->GetWriteImageReference(source, level))
        {
            // Compressed or otherwise unwritable: decode into the reused buffer.
            if (scratch.GetWidth() != texW || scratch.GetHeight() != texH)
                scratch.ReformatImage(texW, texH, kTexFormatRGBA32);
            in.texture->ExtractImage(scratch);
            source = scratch;
        }
        ImageReference target = destination;
        // A shrunk input still holds its pixels at the original size, so source and destination
        // can differ and the blit has to scale.
        const bool sameSize = source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
        target.BlitImage(source, sameSize ? 0 : 2);
        x /= 2;
        y /= 2;
        copyW /= 2;
        copyH /= 2;
        texW = std::max(texW / 2, 1);
        texH = std::max(texH / 2, 1);
        aW = std::max(aW / 2, 1);
        aH = std::max(aH / 2, 1);
    }
}

// Works on undecoded blocks, so the image must have its original size. A DXT5 input does not meet
// a DXT1 atlas here, since one DXT5 texture makes the atlas DXT5.
void FillBlocks(Texture2D& atlas, TextureFormat atlasFormat, const PackInput& in, const AtlasPackNode& node, int atlasW, int atlasH)
{
    const uint8_t* source = in.texture->GetImageData();
    if (source == nullptr)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, in.texture->GetInstanceID(),
                                   "Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the "
                                   "texture importer advanced settings\n",
                                   in.texture->GetName());
        return;
    }
    const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int sourceBytes = in.texture->GetRawImageDataSize();
    const uint8_t* sourceEnd = source + sourceBytes;
    uint8_t* levelBase = atlas.GetWritableImageData();
    const uint8_t* atlasEnd = levelBase + atlas.GetRawImageDataSize();
    int x = int(node.x), y = int(node.y), nodeW = int(node.width), nodeH = int(node.height);
    int texW = in.width, texH = in.height, aW = atlasW, aH = atlasH;
    const int levels = std::min(in.texture->CountDataMipmaps(), atlas.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        // Halving can move the origin off the block grid: a node at (4, 0) would start at 2 on
        // level 1. An 8 x 8 node at (16, 0) gets levels 0 and 1, then stops at a width of 2.
        if (x % 4 != 0 || y % 4 != 0 || nodeW < 4 || nodeH < 4)
            break;
        const int texLevelBytes = CalculateImageSize(texW, texH, in.format);
        const int blocksX = (texW + 3) / 4, blocksY = (texH + 3) / 4;
        // Stored mip sizes stop at 4 texels; a lower level must still land
        // inside the atlas's level and be there to read.
        if (x / 4 + blocksX > aW / 4 || y / 4 + blocksY > aH / 4 || source + texLevelBytes > sourceEnd)
            break;
        // Blocks are stored row by row. In a 32-wide DXT5 atlas, texel (16, 8) is block 2 x 8 + 4
        // = 20, at byte 320.
        uint8_t* destination = levelBase + (size_t(y / 4) * size_t(aW / 4) + size_t(x / 4)) * size_t(blockBytes);
        if (destination + size_t(blocksY - 1) * size_t(aW / 4) * blockBytes + size_t(blocksX) * blockBytes > atlasEnd)
            break;
        if (in.format == atlasFormat)
            BlitCopyCompressedImage(atlasFormat, source, texW, texH, destination, aW, aH, false);
        else
            BlitCopyDXT1IntoDXT5Image(source, texW, texH, destination, aW);
        // Levels lie one after another in both buffers, so each pointer advances by the finished
        // level's size in its own format.
        source += texLevelBytes;
        levelBase += CalculateImageSize(aW, aH, atlasFormat);
        x /= 2;
        y /= 2;
        nodeW /= 2;
        nodeH /= 2;
        texW = std::max(texW / 2, 4);
        texH = std::max(texH / 2, 4);
        aW = std::max(aW / 2, 4);
        aH = std::max(aH / 2, 4);
    }
}

bool PackUnique(Texture2D& atlas, int maxSize, std::vector<PackInput>& inputs, int padding, std::vector<Rectf>& out)
{
    maxSize = std::max(maxSize, 8);
    const size_t n = inputs.size();
    BlockMode block = kBlockAllDXT1;
    bool only16Bit = true, anyMips = false, anyNoMips = false;
    for (PackInput& in : inputs)
    {
        in.width = in.texture->GetDataWidth();
        in.height = in.texture->GetDataHeight();
        bool halved = false;
        // The axes are halved separately: under a limit of 1024, 3000 x 8 becomes 750 x 8.
        while (in.width > maxSize && in.width > 4)
        {
            in.width /= 2;
            halved = true;
        }
        while (in.height > maxSize && in.height > 4)
        {
            in.height /= 2;
            halved = true;
        }
        if (halved)
            block = kBlockOff;
        in.format = in.texture->GetTextureFormat();
        if (in.format != kTexFormatDXT1 && in.format != kTexFormatDXT5)
            block = kBlockOff;
        else if (in.format == kTexFormatDXT5 && block == kBlockAllDXT1)
            block = kBlockMixedDXT;
        if (in.format != kTexFormatARGB4444 && in.format != kTexFormatRGBA4444)
            only16Bit = false;
        in.hasMips = in.texture->HasMipMap();
        (in.hasMips ? anyMips : anyNoMips) = true;
    }
    // A block copy has nothing for the levels some textures lack. The blitter path leaves those at
    // zero until the chain is rebuilt on upload.
    if (anyMips && anyNoMips)
        block = kBlockOff;

    // Sorting indices instead of the inputs keeps placed and out in the caller's numbering.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    // Stable, so that equal areas keep the input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return int64_t(inputs[a].width) * inputs[a].height > int64_t(inputs[b].width) * inputs[b].height;
    });

    int64_t area = 0;
    for (const PackInput& in : inputs)
        area += int64_t(in.width) * in.height;
    // A first guess that ignores padding. Images of 32 x 32 and 16 x 16 have area 1280 and root
    // 35, so w is 64; 1280 / 64 = 20 then gives h = 32.
    int w = std::min(NextPowerOfTwo(int(float(std::sqrt(double(area))))), maxSize);
    int h = std::min(NextPowerOfTwo(int(std::min<int64_t>(area / std::max(w, 1), int64_t(1) << 30))), maxSize);

    std::vector<AtlasPackNode*> placed(n, nullptr);
    AtlasPackNode root;
    int shrinks = 0;
    for (;;)
    {
        // Replacing the root frees the previous attempt's nodes, so old entries in placed dangle.
        // They are read only after an attempt has refilled all of them.
        root = AtlasPackNode(0, 0, float(w), float(h));
        bool fits = true;
        for (size_t i : order)
        {
            placed[i] = root.Insert(float(inputs[i].width), float(inputs[i].height), float(padding), block != kBlockOff);
            if (placed[i] == nullptr)
            {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        if (w >= maxSize)
        {
            if (h >= maxSize)
            {
                for (PackInput& in : inputs)
                {
                    if (in.width > 4 && in.height > 4)
                    {
                        in.width = 3 * in.width / 4;
                        in.height = 3 * in.height / 4;
                    }
                }
                // Shrunk images need resampling, and the next attempt also drops the 4-texel grid.
                block = kBlockOff;
                ++shrinks;
            }
            else
            {
                h *= 2;
            }
        }
        else if (h >= maxSize)
        {
            w *= 2;
        }
        else if (w >= h)
        {
            h *= 2;
        }
        else
        {
            w *= 2;
        }
        // Images with a side of 4 or less stop shrinking, so without this limit a set that cannot
        // fit would loop forever.
        if (shrinks >= 100)
            return false;
    }

    out.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        const AtlasPackNode& node = *placed[i];
        // The rectangle leaves the padding out: 16 x 16 at (34, 0) in a 64 x 64 atlas gets x =
        // 0.53125 and width 0.25.
        const float x0 = node.x / float(w), y0 = node.y / float(h);
        out[i] = Rectf(x0, y0, (float(inputs[i].width) + node.x) / float(w) - x0, (float(inputs[i].height) + node.y) / float(h) - y0);
    }

    TextureFormat format = kTexFormatARGB32;
    if (block == kBlockAllDXT1)
        format = kTexFormatDXT1;
    else if (block == kBlockMixedDXT)
        format = kTexFormatDXT5;
    else if (only16Bit)
        format = gGraphicsCaps.supportsTextureFormat[kTexFormatARGB4444]   ? kTexFormatARGB4444
                 : gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA4444] ? kTexFormatRGBA4444
                                                                           : kTexFormatARGB32;
    if (!atlas.InitTexture(w, h, format, anyMips ? kTextureCreateMipChain : 0, 1))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    atlas.UnshareTextureData();
    // Padding, gaps and skipped textures are not written later, so they keep these zeros.
    if (uint8_t* pixels = atlas.GetWritableImageData())
        std::memset(pixels, 0, size_t(atlas.GetRawImageDataSize()));

    Image scratch;
    for (size_t i : order)
    {
        if (block == kBlockOff)
            FillThroughBlitter(atlas, inputs[i], *placed[i], padding, w, h, scratch);
        else
            FillBlocks(atlas, format, inputs[i], *placed[i], w, h);
    }
    return true;
}
} // namespace

bool PackTextureAtlasSimple(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures, Rectf* rects, int padding,
                            bool upload, bool markNoLongerReadable)
{
    if (atlas == nullptr || textureCount < 0 || (textureCount > 0 && (textures == nullptr || rects == nullptr)))
        return false;
    maxAtlasSize = std::min(maxAtlasSize, gGraphicsCaps.maxTextureSize);
    padding = std::max(padding, 0);

    std::vector<PackInput> unique;
    std::vector<int> uniqueOf(size_t(textureCount), -1);
    for (int i = 0; i < textureCount; ++i)
    {
        Texture2D* t = textures[i];
        if (t == nullptr)
            continue;
        int found = -1;
        // For n distinct textures this costs n(n - 1) / 2 comparisons, about 50 million for 10000.
        for (size_t u = 0; u < unique.size(); ++u)
            if (unique[u].texture == t)
            {
                found = int(u);
                break;
            }
        if (found < 0)
        {
            found = int(unique.size());
            unique.push_back(PackInput{t, 0, 0, kTexFormatARGB32, false});
        }
        uniqueOf[size_t(i)] = found;
    }

    std::vector<Rectf> packed;
    // A list of nulls skips packing, leaves the atlas as it was and still counts as success.
    if (!unique.empty() && !PackUnique(*atlas, maxAtlasSize, unique, padding, packed))
    {
        for (int i = 0; i < textureCount; ++i)
            if (uniqueOf[size_t(i)] < 0)
                rects[i] = Rectf(0, 0, 0, 0);
        return false;
    }
    for (int i = 0; i < textureCount; ++i)
        rects[i] = uniqueOf[size_t(i)] < 0 ? Rectf(0, 0, 0, 0) : packed[size_t(uniqueOf[size_t(i)])];

    if (upload)
    {
        // A compressed atlas keeps the levels FillBlocks copied; otherwise the lower levels are
        // rebuilt from the packed image.
        if (!IsAnyCompressedTextureFormat(atlas->GetTextureFormat()))
            atlas->RebuildMipMap();
        if (markNoLongerReadable)
        {
            atlas->SetIsReadable(false);
            atlas->SetIsUnreloadable(false);
        }
        atlas->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    return true;
}
