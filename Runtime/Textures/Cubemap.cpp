/*
 * Keeps six square power-of-two faces as the images of one Texture2D, checks their shape, hands
 * them to the device and smooths the seams between them. Creation and upload rely on the base
 * class's pixel data, m_TexData; upload may release that data afterwards, so mip rebuilding and
 * smoothing have to come before the upload of a non-readable cubemap. Smoothing copies a mip level
 * of all six faces into float buffers, converts it to linear values, averages across the cube's
 * corners and edges with the two tables below, and writes it back. It changes memory only, so an
 * upload has to follow for the device to see the result.
 */
#include "Runtime/Textures/Cubemap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2DTransfer.h"
#include "Runtime/Textures/TextureCompression.h"

IMPLEMENT_REGISTER_CLASS(Cubemap)
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
constexpr int kCubeFaceCount = 6;

// A power of two has a single bit set, so clearing the lowest one leaves 0: 64 & 63 is 0, while 96
// & 95 is 64. Zero would pass that test too, hence x > 0.
bool IsPowerOfTwoFace(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Cube corner of each face corner: top-left, top-right, bottom-left, bottom-right.
constexpr int kFaceCornerToCubeCorner[kCubeFaceCount][4] = {
    {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
};

// Face edges: 0 left column, 1 right column, 2 top row, 3 bottom row.
struct CubeEdge
{
    // {0, 2, 2, 1} reads: the top row of face 0 touches the right column of face 2.
    int face, edge, neighbourFace, neighbourEdge;
};
// Lists each cube edge once, from one side only. FixupCubeSeams changes both sides per entry, so
// adding the mirrored entry would blend that seam twice. The table has to agree with
// kFaceCornerToCubeCorner.
constexpr CubeEdge kCubeEdges[12] = {
    {0, 0, 4, 1}, {0, 1, 5, 0}, {0, 2, 2, 1}, {0, 3, 3, 1}, {1, 0, 5, 1}, {1, 1, 4, 0},
    {1, 2, 2, 0}, {1, 3, 3, 0}, {4, 2, 2, 3}, {4, 3, 3, 2}, {5, 2, 2, 2}, {5, 3, 3, 3},
};

// The texel `inward` steps in from position `along` of an edge (rows top to bottom).
float* CubeEdgeTexel(ColorRGBAf* face, int n, int edge, int along, int inward)
{
    int x = 0, y = 0;
    switch (edge)
    {
    case 0: x = inward, y = along; break;
    case 1: x = n - 1 - inward, y = along; break;
    case 2: x = along, y = inward; break;
    default: x = along, y = n - 1 - inward; break;
    }
    return &face[y * n + x].r;
}

// Works in place on six n x n faces. Corners come first, as three faces meet there; the edge pass
// then leaves them out, so the three-way mean survives.
void FixupCubeSeams(ColorRGBAf* const faces[kCubeFaceCount], int n, int width)
{
    // With one texel per face, all four corners are the same texel and the means would overwrite
    // one another.
    if (n == 1)
        return;
    const int cornerX[4] = {0, n - 1, 0, n - 1};
    const int cornerY[4] = {0, 0, n - 1, n - 1};
    for (int cubeCorner = 0; cubeCorner < 8; ++cubeCorner)
    {
        // Every corner number occurs in exactly three faces of the table, so all three slots get
        // filled. The reads below depend on that.
        float* texels[3] = {};
        int found = 0;
        for (int f = 0; f < kCubeFaceCount; ++f)
            for (int c = 0; c < 4; ++c)
                if (kFaceCornerToCubeCorner[f][c] == cubeCorner && found < 3)
                    texels[found++] = &faces[f][cornerY[c] * n + cornerX[c]].r;
        for (int channel = 0; channel < 4; ++channel)
        {
            const float mean = (((0.0f + texels[0][channel]) + texels[1][channel]) + texels[2][channel]) * (1.0f / 3.0f);
            for (float* texel : texels)
                texel[channel] = mean;
        }
    }
    // Half the face at most, so bands from opposite edges never overlap: with n = 8, w is at most
    // 4 and the bands cover texels 0-3 and 4-7.
    const int w = std::min(n / 2, width);
    for (const CubeEdge& e : kCubeEdges)
    {
        // Tells whether the two faces count along the shared edge in opposite directions. Face 0's
        // top row starts at cube corner 7 but face 2's right column starts at 6, so edges 2 and 1
        // (sum 3) run reversed; edges 0 and 1 do not.
        const bool reversed = e.edge == e.neighbourEdge || e.edge + e.neighbourEdge == 3;
        for (int i = 1; i <= n - 2; ++i)
        {
            const int j = reversed ? n - 1 - i : i;
            float* a = CubeEdgeTexel(faces[e.face], n, e.edge, i, 0);
            float* b = CubeEdgeTexel(faces[e.neighbourFace], n, e.neighbourEdge, j, 0);
            for (int channel = 0; channel < 4; ++channel)
            {
                const float v = (a[channel] + b[channel]) * 0.5f;
                // Both differences must be taken before the edge texels are overwritten, since the
                // inward blend spreads them.
                const float da = a[channel] - v;
                const float db = b[channel] - v;
                a[channel] = v;
                b[channel] = v;
                // The correction fades with a smoothstep: for w = 4 the weights at k = 1, 2, 3 are
                // 0.84375, 0.5 and 0.15625. With w = 1 only the edge texels change.
                for (int k = 1; k < w; ++k)
                {
                    const float t = float(w - k) / float(w);
                    const float weight = t * t * (3.0f - 2.0f * t);
                    CubeEdgeTexel(faces[e.face], n, e.edge, i, k)[channel] -= weight * da;
                    CubeEdgeTexel(faces[e.neighbourFace], n, e.neighbourEdge, j, k)[channel] -= weight * db;
                }
            }
        }
    }
}

// Stored colour space 2's piecewise-linear curve.
float DecodePiecewiseGamma(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.25f)
        return x * 0.25f;
    if (x < 0.375f)
        return (x - 0.25f) * 0.5f + 0.0625f;
    if (x < 0.75f)
        return (x - 0.375f) + 0.125f;
    if (x < 1.0f)
        return (x - 0.75f) * 2.0f + 0.5f;
    // Reached from 1 upward, where the last segment also ends at 1, so the curve has no jump.
    return std::pow(x, 2.2f);
}

// Exact inverse of DecodePiecewiseGamma's segments, so the breakpoints of the two must change
// together: 0.3 decodes to 0.0875, and 0.0875 encodes back to 0.3.
float EncodePiecewiseGamma(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x < 0.0625f)
        return x * 4.0f;
    if (x < 0.125f)
        return (x - 0.0625f) * 2.0f + 0.25f;
    if (x < 0.5f)
        return (x - 0.125f) + 0.375f;
    if (x < 1.0f)
        return (x - 0.5f) * 0.5f + 0.75f;
    return std::pow(x, 1.0f / 2.2f);
}

// Averaging stored values directly would give seams the wrong brightness. In the piecewise space,
// 0 and 1 average to 0.5 linear, which is stored as 0.75. Alpha is never converted, and other
// colour spaces pass through unchanged.
ColorRGBAf ToSmoothingSpace(const ColorRGBAf& c, TextureColorSpace space)
{
    if (space == kTexColorSpaceSRGB)
        return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    if (space == kTexColorSpaceSRGBXenon)
        return ColorRGBAf(DecodePiecewiseGamma(c.r), DecodePiecewiseGamma(c.g), DecodePiecewiseGamma(c.b), c.a);
    return c;
}

ColorRGBAf FromSmoothingSpace(const ColorRGBAf& c, TextureColorSpace space)
{
    if (space == kTexColorSpaceSRGB)
        return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
    if (space == kTexColorSpaceSRGBXenon)
        return ColorRGBAf(EncodePiecewiseGamma(c.r), EncodePiecewiseGamma(c.g), EncodePiecewiseGamma(c.b), c.a);
    return c;
}
} // namespace

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kCubeFaceCount) {}

// The caller's image count is ignored and six is passed on. Nothing is created when a shape check
// fails.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount, intptr_t nativeTexture)
{
    if (!IsPowerOfTwoFace(width) || !IsPowerOfTwoFace(height))
    {
        VELKA_ERROR_OBJECT_RETURN("Texture has non-power of two size", GetInstanceID(), false);
    }
    if (width != height)
    {
        VELKA_ERROR_OBJECT_RETURN("Cubemap faces must be square", GetInstanceID(), false);
    }
    return Texture2D::InitTexture(width, width, format, flags, kCubeFaceCount, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool force)
{
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != kCubeFaceCount)
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    // The device reads six faces: data of fewer images (a damaged file) is
    // not handed over, nor six faces that do not fit the device's byte count.
    if (m_TexData != nullptr &&
        (GetImageCount() < kCubeFaceCount || int64_t(m_TexData->GetImageSize()) * kCubeFaceCount > int64_t(INT32_MAX)))
    {
        VELKA_ERROR_OBJECT_RETURN("Cubemap data does not hold six faces", GetInstanceID(), );
    }
    UnshareTextureData();
    const uint8_t* data = m_TexData != nullptr ? m_TexData->GetData() : nullptr;
    TextureFormat format = GetTextureFormat();
    int faceSize = m_TexData != nullptr ? m_TexData->GetImageSize() : 0;
    // Cannot overflow after the check above: the largest face size let through is 357913941 bytes,
    // six of which make 2147483646.
    int totalSize = faceSize * kCubeFaceCount;
    uint8_t* unpacked = nullptr;
    if (IsCompressedCrunchTextureFormat(format))
    {
        unpacked = data != nullptr
                       ? DecompressCrunchedTexture(data, totalSize, format, m_MipCount, GetGLWidth(), GetGLHeight(), kCubeFaceCount)
                       : nullptr;
        if (unpacked == nullptr)
        {
            VELKA_ERROR_OBJECT_RETURN("Decrunching failed.", GetInstanceID(), );
        }
        data = unpacked;
        // Taken again from totalSize, so that both sizes describe the unpacked buffer now in data.
        faceSize = totalSize / kCubeFaceCount;
    }
    // Held across the upload call and given back right after it; a return added in between would
    // leak the reference.
    SharedTextureData* deviceReference = AcquireSharedTextureData();
    // The create flag goes along on the first upload or when forced; later uploads refill the
    // existing texture.
    const uint32_t flags = (force || !m_TextureUploaded) ? (kUploadTextureDefault | kUploadTextureCreate) : kUploadTextureDefault;
    GetGfxDevice().UploadTextureCube(m_TexID, data, totalSize, faceSize, GetGLWidth(), format, m_MipCount, flags,
                                     GetActiveTextureColorSpace());
    if (deviceReference != nullptr)
        GetGfxDevice().ReleaseTextureData(deviceReference);
    InsertTextureID(m_TexID, this);
    // Set before ApplySettings so that clamping is what gets applied, whatever wrap mode was
    // stored.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    // Must stay after the upload, because data points into this memory unless it was unpacked.
    if (!m_IsReadable)
        ReleaseTextureData();
    if (unpacked != nullptr)
        VELKA_FREE(kMemTempAlloc, unpacked);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsAnyCompressedTextureFormat(GetTextureFormat()))
    {
        VELKA_ERROR_OBJECT_RETURN("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID(), );
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kCubeFaceCount)
    {
        VELKA_ERROR_OBJECT_RETURN("Cubemap must have 6 faces", GetInstanceID(), );
    }
    // The mips are written in place, so the data is unshared first.
    UnshareTextureData();
    for (int face = 0; face < kCubeFaceCount; ++face)
        CreateMipMap(m_TexData->GetImageData(face), m_Width, m_Width, 1, m_TexData->GetFormat());
}

// A cubemap without mips, or a width of 0, is left unchanged.
void Cubemap::SmoothEdges(int width)
{
    UnshareTextureData();
    if (!HasMipMap() || width == 0)
        return;
    const int size = m_Width;
    ColorRGBAf* faces[kCubeFaceCount] = {};
    for (int f = 0; f < kCubeFaceCount; ++f)
    {
        // Sized for the base level and reused for the smaller mips, which fill only the first n *
        // n entries. A 1024 side takes 16 MiB per face, 96 MiB in total.
        faces[f] = static_cast<ColorRGBAf*>(VELKA_MALLOC_NULL(kMemDefault, sizeof(ColorRGBAf) * size_t(size) * size_t(size)));
        if (faces[f] == nullptr)
        {
            ErrorStringObject("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", GetInstanceID());
            for (ColorRGBAf* buffer : faces)
                if (buffer != nullptr)
                    VELKA_FREE(kMemDefault, buffer);
            return;
        }
    }
    const TextureColorSpace space = GetStoredColorSpace();
    int n = size;
    for (int mip = 0; mip < m_MipCount; ++mip, n = std::max(n / 2, 1))
    {
        ImageReference levels[kCubeFaceCount];
        bool drawable = m_TexData != nullptr;
        for (int f = 0; f < kCubeFaceCount && drawable; ++f)
            drawable = m_TexData->GetImageReference(levels[f], f, mip);
        // If one face cannot be referenced the whole level is skipped, as seams need all six; the
        // loop still halves n for the next level.
        if (!drawable)
        {
            ErrorStringObject("Can't draw into cubemap", GetInstanceID());
            continue;
        }
        // All six faces are read before any is fixed, since each seam needs its neighbour's
        // texels.
        for (int f = 0; f < kCubeFaceCount; ++f)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    faces[f][y * n + x] =
                        ToSmoothingSpace(GetImagePixel(levels[f].GetImageData(), n, n, levels[f].GetFormat(), kTexWrapClamp, x, y), space);
        FixupCubeSeams(faces, n, width);
        for (int f = 0; f < kCubeFaceCount; ++f)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    SetImagePixel(levels[f], x, y, kTexWrapClamp, FromSmoothingSpace(faces[f][y * n + x], space));
    }
    for (ColorRGBAf* buffer : faces)
        VELKA_FREE(kMemDefault, buffer);
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls is the serialized layout, so the base class's fields stay first.
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}
