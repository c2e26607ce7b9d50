// Pixels of render target 0 back to memory: screenshots into RGBA bytes and
// read-back into images, from a resolved copy when the target is
// multisampled; rows counted from the bottom as the engine counts them.
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/Math/Color/Half.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// The locked rows of the rectangle, and what has to go afterwards.
class Readback
{
public:
    // The unlock comes first because the lock belongs to m_System, which the loop then releases.
    // After a Begin that failed halfway, the pointers it never filled are still null and are
    // skipped.
    ~Readback()
    {
        if (m_Locked)
            m_System->UnlockRect();
        for (IDirect3DSurface9* surface : {m_System, m_Resolved, m_Target})
            if (surface != nullptr)
                surface->Release();
    }

    // Fills the surfaces in the order target, resolved copy, system copy and leaves the cleaning
    // up to the destructor, so a failure at any step just returns false. Call it once per object:
    // a second call would overwrite pointers that still hold references.
    bool Begin(int left, int bottom, int width, int height)
    {
        IDirect3DDevice9* device = GetD3DDevice();
        if (device == nullptr || FAILED(device->GetRenderTarget(0, &m_Target)) || m_Target == nullptr || FAILED(m_Target->GetDesc(&m_Desc)))
            return false;
        IDirect3DSurface9* source = m_Target;
        if (m_Desc.MultiSampleType != D3DMULTISAMPLE_NONE)
        {
            // GetRenderTargetData takes no multisampled source, so the samples are first resolved
            // into a plain target of the same size and format.
            if (FAILED(device->CreateRenderTarget(m_Desc.Width, m_Desc.Height, m_Desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE, &m_Resolved,
                                                  nullptr)) ||
                FAILED(device->StretchRect(m_Target, nullptr, m_Resolved, nullptr, D3DTEXF_NONE)))
                return false;
            source = m_Resolved;
        }
        // The copy goes from surface to surface without scaling or conversion, so the system
        // surface has the whole target's size and format even when a small rectangle is wanted.
        if (FAILED(device->CreateOffscreenPlainSurface(m_Desc.Width, m_Desc.Height, m_Desc.Format, D3DPOOL_SYSTEMMEM, &m_System, nullptr)))
            return false;
        const int targetWidth = int(m_Desc.Width), targetHeight = int(m_Desc.Height);
        // A rectangle that sticks out is refused, not clipped: in a target 1920 wide, left 1850
        // with width 100 ends at 1950 and fails.
        if (width <= 0 || height <= 0 || left < 0 || bottom < 0 || left + width > targetWidth || bottom + height > targetHeight)
        {
            ErrorString(Format("Trying to read pixel out of bounds, reading (%d, %d, %d, %d) from (%d, %d)", left, bottom, width, height,
                               targetWidth, targetHeight)
                            .c_str());
            return false;
        }
        if (FAILED(device->GetRenderTargetData(source, m_System)))
            return false;
        // Direct3D counts rows from the top, so the rectangle is mirrored: in a target 600 high,
        // bottom 10 and height 100 give rows 490 to 590.
        const RECT rect = {left, targetHeight - bottom - height, left + width, targetHeight - bottom};
        if (FAILED(m_System->LockRect(&m_Rows, &rect, D3DLOCK_READONLY)))
            return false;
        // Set only after the lock succeeded, so the destructor never unlocks a surface that was
        // not locked.
        m_Locked = true;
        return true;
    }

    D3DFORMAT SourceFormat() const { return m_Desc.Format; }
    // Locked row i (top-down in the target).
    const uint8_t* Row(int i) const { return static_cast<const uint8_t*>(m_Rows.pBits) + size_t(i) * size_t(m_Rows.Pitch); }

private:
    IDirect3DSurface9* m_Target = nullptr;
    IDirect3DSurface9* m_Resolved = nullptr;
    IDirect3DSurface9* m_System = nullptr;
    D3DSURFACE_DESC m_Desc = {};
    // pBits points at the first pixel of the locked rectangle, not of the surface, so rows and
    // columns count from zero there. Pitch can be larger than the width times the pixel size.
    D3DLOCKED_RECT m_Rows = {};
    bool m_Locked = false;
};

// The 16-bit packed formats count too: these are the ones ToRGBA can unpack, and both callers test
// this before they use it.
bool Is8BitFormat(D3DFORMAT f)
{
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}

// One pixel of an 8-bit-per-channel or 16-bit packed source as R, G, B, A.
void ToRGBA(D3DFORMAT format, const uint8_t* p, uint8_t out[4])
{
    // The formats name the channels from the highest byte down, so in little-endian memory the
    // bytes lie as B, G, R, A.
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
    {
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        return;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    if (format == D3DFMT_R5G6B5)
    {
        // The shift leaves the low bits zero: red 31 becomes 248 and green 63 becomes 252.
        out[0] = uint8_t((v >> 11) << 3), out[1] = uint8_t(((v >> 5) & 0x3F) << 2), out[2] = uint8_t((v & 0x1F) << 3), out[3] = 255;
        return;
    }
    // Here red lies in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so 0x7C00 gives red 248
    // and no green or blue.
    out[0] = uint8_t(((v >> 10) & 0x1F) << 3), out[1] = uint8_t(((v >> 5) & 0x1F) << 3), out[2] = uint8_t((v & 0x1F) << 3);
    out[3] = (v & 0x8000) ? 0x80 : 0;
}

// Moves the exponent from bias 15 to bias 127 by adding 112 and widens the mantissa from 10 to 23
// bits by a shift of 13. 0x3C00 has exponent 15, which becomes 127, so the result is 1.0.
// Infinities and NaNs keep their kind.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF, bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // A subnormal half: normalise it.
        exponent = 113;
        // The smallest half, 0x0001, is shifted ten times until bit 10 is set, which takes the
        // exponent from 113 to 103, that is 2 to the power of -24.
        while (!(mantissa & 0x400))
            mantissa <<= 1, --exponent;
        bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The default stands for the two 32-bit formats; the callers have turned down other formats before
// they use the size.
int BytesOf(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 2;
    case D3DFMT_A16B16G16R16F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 4;
    }
}
} // namespace

// rgba32 must hold width * height * 4 bytes, without padding between rows, and receives the bottom
// row first. Floating-point targets are refused.
bool GfxDeviceD3D9::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    Readback read;
    if (rgba32 == nullptr || !read.Begin(left, bottom, width, height) || !Is8BitFormat(read.SourceFormat()))
        return false;
    const int bytes = BytesOf(read.SourceFormat());
    for (int i = 0; i < height; ++i)
    {
        const uint8_t* row = read.Row(i);
        // With height 3 the top row, i = 0, lands in output row 2.
        uint8_t* out = rgba32 + size_t(height - 1 - i) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            ToRGBA(read.SourceFormat(), row + size_t(x) * size_t(bytes), out + size_t(x) * 4);
    }
    return true;
}

bool GfxDeviceD3D9::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    Readback read;
    if (!read.Begin(left, bottom, width, height))
        return false;
    const D3DFORMAT format = read.SourceFormat();
    const TextureFormat target = image.GetFormat();
    // The image must hold the rectangle at its place; writing past it would
    // corrupt the memory behind it.
    if (!image.HasPixels() || destX < 0 || destY < 0 || destX + width > image.GetWidth() || destY + height > image.GetHeight())
        return false;
    // An image this source cannot be written into is refused, not left as it was.
    const bool floatSource = format == D3DFMT_A32B32G32R32F || format == D3DFMT_A16B16G16R16F;
    // Integer sources go only into the byte formats and float sources only into the float ones;
    // nothing is converted between the two groups.
    if (Is8BitFormat(format)
            ? target != kTexFormatARGB32 && target != kTexFormatRGB24 && target != kTexFormatRGBA32
            : !floatSource || (target != kTexFormatARGBFloat && target != kTexFormatRGBAFloat && target != kTexFormatRGBAHalf))
        return false;
    const int bytes = BytesOf(format);
    for (int i = 0; i < height; ++i)
    {
        const uint8_t* row = read.Row(i);
        // With destY 10 and height 4 the top locked row goes to image row 13 and the last one to
        // row 10.
        uint8_t* out = image.GetRowPtr(destY + height - 1 - i);
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = row + size_t(x) * size_t(bytes);
            if (Is8BitFormat(format))
            {
                uint8_t rgba[4];
                ToRGBA(format, p, rgba);
                if (target == kTexFormatARGB32)
                {
                    uint8_t* o = out + size_t(destX + x) * 4;
                    o[0] = rgba[3], o[1] = rgba[0], o[2] = rgba[1], o[3] = rgba[2];
                }
                else if (target == kTexFormatRGB24)
                    std::memcpy(out + size_t(destX + x) * 3, rgba, 3);
                else
                    std::memcpy(out + size_t(destX + x) * 4, rgba, 4);
                continue;
            }
            float rgba[4];
            if (format == D3DFMT_A32B32G32R32F)
                std::memcpy(rgba, p, 16);
            else if (format == D3DFMT_A16B16G16R16F)
            {
                uint16_t halves[4];
                std::memcpy(halves, p, 8);
                if (target == kTexFormatRGBAHalf)
                {
                    // Source and image share this layout, so the bits are copied without a trip
                    // through float.
                    std::memcpy(out + size_t(destX + x) * 8, halves, 8);
                    continue;
                }
                for (int c = 0; c < 4; ++c)
                    rgba[c] = HalfToFloat(halves[c]);
            }
            else
                continue;
            if (target == kTexFormatARGBFloat)
            {
                const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                std::memcpy(out + size_t(destX + x) * 16, argb, 16);
            }
            else if (target == kTexFormatRGBAFloat)
                std::memcpy(out + size_t(destX + x) * 16, rgba, 16);
            else if (target == kTexFormatRGBAHalf)
            {
                // Only the 32-bit float source gets here, as half sources were copied above.
                const uint16_t halves[4] = {FloatToHalf(rgba[0]), FloatToHalf(rgba[1]), FloatToHalf(rgba[2]), FloatToHalf(rgba[3])};
                std::memcpy(out + size_t(destX + x) * 8, halves, 8);
            }
        }
    }
    return true;
}
