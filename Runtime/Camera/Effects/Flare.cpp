/*
 * Turns a flare's stored elements into quads around one light point. Render fills in the texel
 * inset if it is not known yet, rejects input it cannot draw, then writes four vertices per
 * element into one dynamic chunk. GetFlareElementUVRect supplies the image corners, the element's
 * fields supply place, size and colour, and DeviceColor packs the colour into bytes. The vertices
 * are already in view space, so the device's view matrix must not move them again.
 */
#include "Runtime/Camera/Effects/Flare.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/Texture.h"

IMPLEMENT_REGISTER_CLASS(Flare)
IMPLEMENT_OBJECT_SERIALIZE(Flare)

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored field order, so moving or adding one changes how
    // existing binary data is read.
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", TransferMetaFlags(0x800));
    transfer.Transfer(m_Position, "m_Position", TransferMetaFlags(0x800));
    transfer.Transfer(m_Size, "m_Size", TransferMetaFlags(0x800));
    CameraColorField color{m_Color};
    transfer.Transfer(color, "m_Color", TransferMetaFlags(0x800));
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

// m_TexelInset is not stored: it follows from the texture and is worked out again at draw time.
template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", TransferMetaFlags(0x800));
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", TransferMetaFlags(0x800));
    transfer.Transfer(m_Elements, "m_Elements", TransferMetaFlags(0x800));
    // Nothing pads the stored form after this last byte.
    transfer.Transfer(m_UseFog, "m_UseFog");
}

void Flare::Reset()
{
    Super::Reset();
    // A reset flare holds one element, not an empty list; m_FlareTexture keeps its value.
    m_Elements.assign(1, FlareElement());
    FlareElement& e = m_Elements[0];
    e.m_ImageIndex = 0;
    e.m_Position = 0.0f;
    e.m_Size = 0.5f;
    e.m_Color = ColorRGBAf(1, 1, 1, 0);
    e.m_UseLightColor = true;
    e.m_Rotate = false;
    e.m_Zoom = true;
    e.m_Fade = true;
    m_TextureLayout = 0;
    m_UseFog = true;
}

void Flare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Recomputed at the next draw, so a reloaded flare sees its texture's current size.
    m_TexelInset = Vector2f(-1.0f, -1.0f);
}

void Flare::ComputeTexelInset()
{
    Texture* texture = m_FlareTexture;
    // Staying half a texel inside a cell keeps bilinear filtering from mixing in the neighbouring
    // image. A texel size of 1/256 gives an inset of 1/512.
    m_TexelInset = texture != nullptr ? Vector2f(texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f) : Vector2f(0.0f, 0.0f);
}

void GetFlareElementUVRect(int index, int layout, const Vector2f& inset, Vector2f& first, Vector2f& second)
{
    float uLo, vLo, width, height;
    bool insetFirst = true;
    if (layout == 0 || layout == 1)
    {
        if (index == 0)
        {
            uLo = 0.0f, vLo = 0.0f, width = 1.0f, height = 0.5f;
            insetFirst = layout == 0;
        }
        else if (layout == 0)
        {
            const int j = index - 1;
            // Two columns of cells below image 0: index 4 gives j = 3, so u starts at 0.5 and v at
            // 0.75.
            uLo = float(j & 1) * 0.5f, vLo = 0.5f + float(j >> 1) * 0.25f, width = 0.5f, height = 0.25f;
        }
        else if (index <= 2)
        {
            uLo = 0.0f, vLo = index == 1 ? 0.5f : 0.75f, width = 0.5f, height = 0.25f;
            insetFirst = false;
        }
        else
        {
            const int j = index - 3;
            // Quarter-width cells to the right of images 1 and 2: index 6 gives j = 3, so u starts
            // at 0.75 and v at 0.625.
            uLo = 0.5f + float(j & 1) * 0.25f, vLo = 0.5f + float(j >> 1) * 0.125f, width = 0.25f, height = 0.125f;
        }
    }
    else
    {
        if (!IsDrawableFlareLayout(layout))
        {
            first = second = Vector2f(0, 0);
            return;
        }
        // From layout 2 on, the texture is an n by n grid filled row by row. Layout 5 gives n = 4,
        // and index 6 then starts at u = 0.5, v = 0.25.
        const int n = layout - 1;
        const float s = 1.0f / float(n);
        uLo = float(index % n) * s, vLo = float(index / n) * s, width = s, height = s;
    }
    first = insetFirst ? Vector2f(uLo + inset.x, vLo + inset.y) : Vector2f(uLo, vLo);
    second = Vector2f(uLo + width - inset.x, vLo + height - inset.y);
}

bool IsDrawableFlareLayout(int layout)
{
    // A grid of more cells a side than any texture has texels is no layout;
    // it also keeps the cell size away from a denormal.
    return layout >= 0 && layout <= 65537;
}

namespace flaredrawing
{
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
// 12 + 4 + 8 bytes. This size is also the stride passed to GetChunk, so the struct must stay free
// of padding.
static_assert(sizeof(FlareVertex) == 24);

// Position, colour and first texture coordinate.
constexpr uint32_t kFlareChannelMask = 13;

uint8_t ToByte(float c)
{
    // Clamping first keeps the cast from wrapping; adding 0.5 rounds to nearest, so 0.5 becomes
    // 128.
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return uint8_t(int(c * 255.0f + 0.5f));
}

ColorRGBA32 DeviceColor(const ColorRGBAf& color)
{
    ColorRGBA32 bytes(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    if (GetActiveColorSpace() == 1)
    {
        // The conversion starts from the rounded bytes, not the original floats, and leaves alpha
        // as it is.
        const ColorRGBAf back(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
        bytes = ColorRGBA32(ToByte(GammaToLinearSpace(back.r)), ToByte(GammaToLinearSpace(back.g)), ToByte(GammaToLinearSpace(back.b)),
                            ToByte(back.a));
    }
    if (gGraphicsCaps.needsToSwizzleVertexColors)
        std::swap(bytes.r, bytes.b);
    return bytes;
}

VertexFormat* FlareVertexFormat()
{
    static VertexFormat* s_Format = nullptr;
    if (s_Format == nullptr)
        s_Format = GetVertexFormatCache().GetVertexFormat(kFlareChannelMask);
    return s_Format;
}
} // namespace flaredrawing

void Flare::Render(const Vector3f& point, float brightness, const ColorRGBAf& ownerColor, const ChannelAssigns& channels)
{
    using namespace flaredrawing;
    if (m_TexelInset.x == -1.0f)
        ComputeTexelInset();
    if (!std::isfinite(brightness) || !IsDrawableFlareLayout(m_TextureLayout) || !std::isfinite(point.x) || !std::isfinite(point.y) ||
        !std::isfinite(point.z))
        return;

    // Direction from the view axis to the point, used by rotating elements. A point almost on the
    // axis has no usable direction and keeps (1, 0), which also avoids dividing by zero.
    float dx = 1.0f, dy = 0.0f;
    const float lengthSq = point.x * point.x + point.y * point.y;
    if (lengthSq > 0.00001f)
    {
        const float length = std::sqrt(lengthSq);
        dx = point.x / length;
        dy = point.y / length;
    }
    if (m_UseFog)
    {
        // A fog factor of 0 leaves the brightness alone and 1 removes it; without a hook the
        // factor is 0.
        const auto fog = GetCameraHooks().calcFogFactor;
        brightness *= 1.0f - (fog != nullptr ? fog(point.z) : 0.0f);
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    const uint32_t maxVertices = uint32_t(m_Elements.size() * 4);
    // With no elements no vertices are requested, so a null pointer counts as failure only when
    // some were.
    if (!vbo.GetChunk(sizeof(FlareVertex), maxVertices, 0, kPrimitiveQuads, chunk) || (maxVertices > 0 && chunk.vertices == nullptr))
        return;

    const float v = LinearToGammaSpace(brightness);
    auto* out = static_cast<FlareVertex*>(chunk.vertices);
    for (const FlareElement& e : m_Elements)
    {
        Vector2f lo, hi;
        GetFlareElementUVRect(int(e.m_ImageIndex), m_TextureLayout, m_TexelInset, lo, hi);
        // The cell rectangle counts v from the top and the texture from the bottom, so vMin is the
        // larger number: 0 to 0.5 becomes 1 to 0.5.
        const float vMin = 1.0f - lo.y, vMax = 1.0f - hi.y;
        // Scaling by depth keeps the size on screen the same at any distance under a perspective
        // projection. A negative point.z makes h negative too, which swaps the quad's sides; the
        // corner coordinates below are ordered to suit that.
        const float h = e.m_Size * point.z * (e.m_Zoom ? 0.01f * brightness : 0.01f);
        // Without rotation a = b = h gives an upright square. With it, the corners lie 1.4 * h
        // (about the square root of 2) from the centre, so the size stays nearly equal while a
        // diagonal follows the direction.
        const float a = e.m_Rotate ? 1.4f * h * dx : h;
        const float b = e.m_Rotate ? 1.4f * h * dy : h;
        const float p = e.m_Position;
        // Position 0 sits on the light, 1 on the view axis and 2 mirrored beyond it: x = 4 with p
        // = 1.5 gives -2.
        const Vector3f c(point.x * (1.0f - p), point.y * (1.0f - p), point.z);

        ColorRGBAf color = e.m_Color;
        // Only an element that takes the owner's colour can opt out of dimming through m_Fade; the
        // others are dimmed regardless.
        if (e.m_UseLightColor)
        {
            color = ColorRGBAf(ownerColor.r * color.r, ownerColor.g * color.g, ownerColor.b * color.b, ownerColor.a * color.a);
            if (e.m_Fade)
                color = ColorRGBAf(color.r * v, color.g * v, color.b * v, color.a * v);
        }
        else
            color = ColorRGBAf(color.r * v, color.g * v, color.b * v, color.a * v);
        const ColorRGBA32 bytes = DeviceColor(color);

        out[0] = FlareVertex{Vector3f(c.x - a, c.y - b, c.z), bytes, Vector2f(hi.x, vMin)};
        out[1] = FlareVertex{Vector3f(c.x + b, c.y - a, c.z), bytes, Vector2f(lo.x, vMin)};
        out[2] = FlareVertex{Vector3f(c.x + a, c.y + b, c.z), bytes, Vector2f(lo.x, vMax)};
        out[3] = FlareVertex{Vector3f(c.x - b, c.y + a, c.z), bytes, Vector2f(hi.x, vMax)};
        out += 4;
    }
    // The chunk is released after the last vertex is written and before it is drawn.
    vbo.ReleaseChunk(chunk, maxVertices, 0);
    VertexFormat* format = FlareVertexFormat();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(channels.sourceMap, nullptr) : nullptr;
    vbo.DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
}
