/*
 * Draws textures as screen-space quads, either at once through DrawGUITexture with a caller's
 * material, or as GUITexture components with the built-in shader and a property sheet each. A
 * component caches its texture's size and mip limit; PrepareToDraw compares them before drawing
 * and rebuilds the sheet when they changed. Vertices go into a dynamic buffer chunk, which is
 * released before a pass is applied and the chunk drawn. RenderLayerRun prepares a whole run
 * first, then merges neighbours with equal pass keys into one draw. The shared material, shader
 * reference and run list have no lock.
 */
#include "Runtime/UI/GUIElements/GUITexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/Texture.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(GUITexture, nullptr, nullptr, &GUITexture::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

namespace
{
// References, not pointers: a material destroyed with the objects of a
// scene reset is made again on the next use.
PPtr<Velka::Material> s_GUIMaterial;
// Filled by GetGUITextureMaterial together with the material, so BuildSheet calls that before it
// reads this.
PPtr<Shader> s_GUIShader;

const Corvex::FastPropertyName& MainTexName()
{
    static const Corvex::FastPropertyName name("_MainTex");
    return name;
}

// Clearing the lowest set bit leaves zero only for a power of two: 256 & 255 is 0, while 320 & 319
// is 256. Zero and negative values fail the first test.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// A texture without mips reports 0 whatever the global limit is, so changing that limit does not
// make its sheet rebuild.
int MipLimitOf(const Texture& texture) { return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0; }

// Must match GUIVertex byte for byte: position at 0 to 11, colour at 12 to 15, UV at 16 to 23.
VertexChannelsLayout MakeGUIVertexLayout()
{
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    return layout;
}

VertexDeclaration* GUIVertexDeclaration()
{
    static const VertexChannelsLayout s_Layout = MakeGUIVertexLayout();
    // The layout is built once, but the declaration is asked of the current device on each call
    // and not kept here.
    return GetGfxDevice().GetVertexDeclaration(s_Layout);
}

// Sets the texture and, where the sheet has the property, its UV scale.
void ApplyTextureAndScale(Corvex::PropertySheet& sheet, Texture& texture, int width, int height)
{
    const bool hasProperty = sheet.FindTextureEntry(MainTexName()) != nullptr;
    const TextureShaderFacts facts(texture);
    if (!hasProperty)
    {
        sheet.SetTexture(MainTexName(), &facts);
        return;
    }
    const Vector2f scale = GetGUITextureUVScale(texture, width, height);
    sheet.SetTextureWithScaleAndOffset(MainTexName(), &facts, scale.x, scale.y, 0.0f, 0.0f);
}

// floor(a + 0.5) without a library call where the value fits an int.
inline float SnapCoordinate(float a)
{
    const float b = a + 0.5f;
    // From 8388608 (2 to the 23rd) on, a float has no fraction left, and much larger ones would
    // overflow the int cast. The negated comparison sends NaN to floor as well.
    if (!(std::fabs(b) < 8388608.0f))
        return std::floor(b);
    // The cast cuts toward zero, which is one too high for negative fractions: a = -1.7 gives b =
    // -1.2 and t = -1, so the step down returns -2. Halves round upward: 2.5 becomes 3 and -2.5
    // becomes -2.
    const float t = float(int(b));
    return t > b ? t - 1.0f : t;
}

// Exact on purpose of the shortcut in GetScreenRect: (0, 0, 0, -1) is the same rotation but fails
// here, and merely takes the world-transform path.
bool IsIdentityRotation(const Quaternionf& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

// Four monotonic stops from the outer edges a and d and the borders: a
// negative size counts as none, a border below zero too, and borders that
// overlap meet in the middle, so no cell is inverted and no coordinate
// leaves [a, d].
void Stops(float a, float d, float inA, float inD, float out[4])
{
    // Must come before the span is taken, which is then never negative for finite input.
    d = std::max(d, a);
    inA = std::max(inA, 0.0f);
    inD = std::max(inD, 0.0f);
    const float span = d - a;
    if (span >= 0.0f && inA + inD > span)
    {
        // Shrinks both borders in proportion: from 0 to 10 with borders 8 and 12, k is 0.5, the
        // borders become 4 and 6, and the stops are 0, 4, 4, 10.
        const float k = inA + inD > 0.0f ? span / (inA + inD) : 0.0f;
        inA *= k;
        inD *= k;
    }
    out[0] = a;
    out[1] = a + inA;
    out[2] = d - inD;
    out[3] = d;
}
// The nine cells in row order, cell (r, k) from w = 4 r + k: w, w + 4,
// w + 1, w + 1, w + 4, w + 5.
constexpr uint16_t kBorderedQuadIndices[54] = {0, 4,  1, 1, 4,  5,  1, 5,  2,  2,  5,  6,  2,  6,  3,  3,  6,  7,
                                               4, 8,  5, 5, 8,  9,  5, 9,  6,  6,  9,  10, 6,  10, 7,  7,  10, 11,
                                               8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15};

// A layer's textures that draw this frame, in order, with what their
// batching compares.
struct GUITextureRunItem
{
    // Raw pointers, resolved while the run is gathered and good only until RenderLayerRun returns.
    GUITexture* element;
    Texture* texture;
    Shader* shader;
    Rectf rect;
    GUILayerPassKey key;
};
// Static so that its capacity carries over between runs. RenderLayerRun clears it at both ends,
// and it must not be entered again while a run is in progress.
std::vector<GUITextureRunItem> s_GUITextureRun;

// 16-bit indices from base vertex 0: a chunk holds up to 4,096 bordered quads.
constexpr size_t kMaxGUIQuadsPerDraw = 65536 / 16;
} // namespace

float SnapGUICoordinate(float a) { return SnapCoordinate(a); }

// Writes a 4 by 4 grid, so the caller must provide room for 16 vertices and 54 indices. Corners
// keep their pixel size while the middle stretches: a texture 64 wide with left and right borders
// of 8, drawn from x = 10 at width 200, gets x stops 10, 18, 202, 210 and u stops 0, 0.125, 0.875,
// 1.
void BuildGUIBorderedQuad(const Rectf& rect, const Rectf& source, int left, int right, int top, int bottom, int textureWidth,
                          int textureHeight, ColorRGBA32 color, bool yDown, GUIVertex* vertices, uint16_t* indices)
{
    const float tw = textureWidth > 0 ? float(textureWidth) : 1.0f;
    const float th = textureHeight > 0 ? float(textureHeight) : 1.0f;
    float xs[4], us[4], ys[4], vs[4];
    // The right edge is snapped as a position, not the width, so rects that share an edge meet
    // without a gap: x = 10.4 with width 5.2 covers 10 to 16.
    Stops(SnapCoordinate(rect.x), SnapCoordinate(rect.x + rect.width), float(left), float(right), xs);
    Stops(source.x, source.x + source.width, float(left) / tw, float(right) / tw, us);
    // Row 0 is the bottom row and v grows upward, so the bottom border comes first.
    Stops(source.y, source.y + source.height, float(bottom) / th, float(top) / th, vs);
    if (yDown)
    {
        // Rows run from the GUI rect's bottom edge (y + height) upward.
        float up[4];
        // Stops needs ascending values, so the y-down edges are negated and turned back below.
        // With y = 20, height 100, bottom border 5 and top border 10, the stops are -120, -115,
        // -30, -20, and the rows land at 120, 115, 30, 20.
        Stops(-SnapCoordinate(rect.y + rect.height), -SnapCoordinate(rect.y), float(bottom), float(top), up);
        for (int r = 0; r < 4; ++r)
            ys[r] = -up[r];
    }
    else
        Stops(SnapCoordinate(rect.y), SnapCoordinate(rect.y + rect.height), float(bottom), float(top), ys);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            vertices[4 * r + k] = GUIVertex{xs[k], ys[r], 0.0f, color, us[k], vs[r]};
    std::memcpy(indices, kBorderedQuadIndices, sizeof(kBorderedQuadIndices));
}

namespace
{
// A layer texture's quad as BuildGUIBorderedQuad writes it in pixel space
// (y up, the whole texture), with its u and v stops already made.
inline void WriteLayerQuad(const Rectf& rect, const float us[4], const float vs[4], int left, int right, int top, int bottom,
                           ColorRGBA32 color, GUIVertex* vertices, uint16_t* indices, uint16_t baseVertex)
{
    // Has to stay in step with BuildGUIBorderedQuad, which DrawQuad uses for the same elements: a
    // difference would make a texture shift depending on whether it was batched.
    float xs[4], ys[4];
    Stops(SnapCoordinate(rect.x), SnapCoordinate(rect.x + rect.width), float(left), float(right), xs);
    Stops(SnapCoordinate(rect.y), SnapCoordinate(rect.y + rect.height), float(bottom), float(top), ys);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            vertices[4 * r + k] = GUIVertex{xs[k], ys[r], 0.0f, color, us[k], vs[r]};
    // All quads of a batch share one draw, so each moves its indices to its own 16 vertices: quad
    // 3 has base 48 and uses 48 to 63. The last quad of a full batch ends at 4095 * 16 + 15 =
    // 65535, the largest 16-bit index.
    for (int i = 0; i < 54; ++i)
        indices[i] = uint16_t(kBorderedQuadIndices[i] + baseVertex);
}
} // namespace

// Needs room for 4 vertices and 6 indices, in a y-down space: the larger y gets the source's lower
// v. Edges are not put in order, so a negative width or height flips the quad, where the bordered
// builder collapses it.
void BuildGUIPlainQuad(const Rectf& rect, const Rectf& source, ColorRGBA32 color, GUIVertex* vertices, uint16_t* indices)
{
    const float x0 = SnapCoordinate(rect.x), x1 = SnapCoordinate(rect.x + rect.width);
    const float y0 = SnapCoordinate(rect.y), y1 = SnapCoordinate(rect.y + rect.height);
    const float u0 = source.x, u1 = source.x + source.width, v0 = source.y, v1 = source.y + source.height;
    vertices[0] = GUIVertex{x0, y1, 0.0f, color, u0, v0};
    vertices[1] = GUIVertex{x1, y1, 0.0f, color, u1, v0};
    vertices[2] = GUIVertex{x0, y0, 0.0f, color, u0, v1};
    vertices[3] = GUIVertex{x1, y0, 0.0f, color, u1, v1};
    // The same winding as a cell of the bordered grid: bottom left, top left, bottom right first.
    const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    std::copy(quad, quad + 6, indices);
}

// Gives the share of the stored texture that holds the image when its size was padded: 100 by 60
// stored as 128 by 64 gives 0.78125 and 0.9375. Cases that need no correction give 1.
Vector2f GetGUITextureUVScale(const Texture& texture, int width, int height)
{
    if (texture.GetDimension() != kTexDim2D || (IsPowerOfTwo(width) && IsPowerOfTwo(height)) || texture.IsNPOTAllowed() ||
        texture.GetUsageMode() == 6)
        return Vector2f(1.0f, 1.0f);
    // The mask keeps the shift count within what a 32-bit shift allows.
    const int d = texture.HasMipMap() ? (Texture::GetMasterTextureLimit() & 31) : 0;
    // Both sizes are shifted before dividing, because a dropped mip level rounds down: width 101
    // in 128 at limit 1 is 50 / 64, not 101 / 128. A stored size shifted down to zero yields scale
    // 1 instead of a division by zero.
    const int glw = texture.GetGLWidth() >> d, glh = texture.GetGLHeight() >> d;
    const float sx = glw < 1 ? 1.0f : float(width >> d) / float(glw);
    const float sy = glh < 1 ? 1.0f : float(height >> d) / float(glh);
    return Vector2f(sx, sy);
}

// Creates the material on first use and again whenever the reference no longer resolves. If the
// shader cannot be found the result is null, and the next call tries again.
Velka::Material* GetGUITextureMaterial()
{
    Velka::Material* material = s_GUIMaterial;
    if (material == nullptr)
    {
        Shader* shader = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Shader), "Internal-GUITexture.shader"));
        s_GUIShader = PPtr<Shader>(shader);
        if (shader != nullptr)
            material = Velka::Material::CreateMaterial(shader, 61);
        s_GUIMaterial = PPtr<Velka::Material>(material);
    }
    return material;
}

// Swaps red and blue where the device wants it: (10, 20, 30, 40) becomes (30, 20, 10, 40).
ColorRGBA32 GUIColorForDevice(ColorRGBA32 c) { return gGraphicsCaps.needsToSwizzleVertexColors ? ColorRGBA32(c.b, c.g, c.r, c.a) : c; }

// Draws immediately in y-down coordinates with the matrices the device already has; it neither
// saves nor loads any. A null texture is logged, while a non-finite rect, a missing material or a
// refused chunk ends the call silently.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Velka::Material* material)
{
    Velka::Material* guiMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (!IsFinite(screenRect) || !IsFinite(sourceRect))
        return;
    if (material == nullptr)
        material = guiMaterial;
    if (material == nullptr)
        return;
    const ColorRGBA32 deviceColor = GUIColorForDevice(color);
    // A negative border also selects the bordered quad, where Stops treats it as zero.
    const bool bordered = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const uint32_t vertexCount = bordered ? 16 : 4, indexCount = bordered ? 54 : 6;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    auto* vertices = static_cast<GUIVertex*>(chunk.vertices);
    auto* indices = static_cast<uint16_t*>(chunk.indices);
    if (bordered)
        BuildGUIBorderedQuad(screenRect, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, texture->GetDataWidth(),
                             texture->GetDataHeight(), deviceColor, true, vertices, indices);
    else
        BuildGUIPlainQuad(screenRect, sourceRect, deviceColor, vertices, indices);
    // Writing ends here, before the first draw; every pass below then draws this same chunk.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);

    // A given material's "_MainTex" is replaced.
    if (Corvex::PropertySheet* sheet = material->GetWritableProperties())
        ApplyTextureAndScale(*sheet, *texture, texture->GetDataWidth(), texture->GetDataHeight());
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    VertexDeclaration* declaration = GUIVertexDeclaration();
    // A pass that gives no channels is skipped, and the remaining ones still draw.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader))
            vbo.DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    ColorRGBA32 color, Velka::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder, color, material);
}

// Zero borders select the 4-vertex quad, and the source rect of 0 to 1 takes the whole texture.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Velka::Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

// ---------------------------------------------------------------- GUITexture

GUITexture::GUITexture(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_CachedMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture() { ReleaseSheet(); }

// Drops the references without destroying what they point to; a later GetGUITextureMaterial call
// fills them again.
void GUITexture::CleanupClass()
{
    s_GUIMaterial = PPtr<Velka::Material>();
    s_GUIShader = PPtr<Shader>();
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

// The sheet is built from the cached size as it stands. If that differs from the texture's real
// size, PrepareToDraw notices at the next draw and rebuilds.
void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BuildSheet();
}

void GUITexture::ReleaseSheet()
{
    // The sheet is reference counted, so it is deleted only when DropReference says so. The member
    // is cleared either way, which makes a second call harmless to the count.
    if (m_Sheet != nullptr && m_Sheet->DropReference())
        VELKA_DELETE(m_Sheet, GetMemoryLabel());
    m_Sheet = nullptr;
}

void GUITexture::BuildSheet()
{
    // Called for its side effect: it fills s_GUIShader, which is read two lines on.
    GetGUITextureMaterial();
    Texture* texture = m_Texture;
    Shader* shader = s_GUIShader;
    // Leaves before the release, so an element without a texture or shader keeps its previous
    // sheet.
    if (texture == nullptr || shader == nullptr)
        return;
    ReleaseSheet();
    m_Sheet = shader->CreatePropertySheet(GetMemoryLabel());
    if (m_Sheet != nullptr)
        ApplyTextureAndScale(*m_Sheet, *texture, m_CachedWidth, m_CachedHeight);
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildSheet();
}

Texture* GUITexture::GetTexture() const { return m_Texture; }

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    if (texture != nullptr)
    {
        // The size has to be cached before BuildSheet, which derives the UV scale from it. A null
        // texture leaves the old size and sheet in place; the draw paths stop at the missing
        // texture before using them.
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = MipLimitOf(*texture);
    }
    else
        m_CachedMipLimit = Texture::GetMasterTextureLimit();
    BuildSheet();
}

void GUITexture::GetBorder(int out[4]) const
{
    out[0] = m_LeftBorder;
    out[1] = m_RightBorder;
    out[2] = m_TopBorder;
    out[3] = m_BottomBorder;
}

// Borders reach the screen through the vertices, which are built at each draw, so the sheet needs
// no rebuild.
void GUITexture::SetBorder(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

// Position and scale are fractions of the camera rect, centred on the position, and the inset adds
// pixels. At position 0.5, scale 0.25, camera width 800, inset x 10 and inset width 20, x is 310,
// the right edge 530 and the width 220. With scale 0 the inset alone sets the size. The camera
// rect's own origin is not used.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const Transform* t = GetGameObject().QueryComponentTransform();
    Vector3f p(0.0f, 0.0f, 0.0f), s(1.0f, 1.0f, 1.0f);
    if (t != nullptr && t->GetParent() == nullptr && IsIdentityRotation(t->GetLocalRotation()))
    {
        // The world values of an unrotated root are its local ones, exactly.
        p = t->GetLocalPosition();
        s = t->GetLocalScale();
    }
    else if (t != nullptr)
    {
        p = t->GetPosition();
        s = t->GetWorldScaleLossy();
    }
    const float x = (p.x - s.x * 0.5f) * cameraRect.width + m_PixelInset.x;
    const float right = (p.x + s.x * 0.5f) * cameraRect.width + m_PixelInset.x + m_PixelInset.width;
    const float y = (p.y - s.y * 0.5f) * cameraRect.height + m_PixelInset.y;
    const float top = (p.y + s.y * 0.5f) * cameraRect.height + m_PixelInset.y + m_PixelInset.height;
    return Rectf(x, y, right - x, top - y);
}

// Must succeed before DrawQuad, which uses the sheet and the parsed shader unchecked. False means
// the element is skipped for this draw.
bool GUITexture::PrepareToDraw(Texture& texture, Shader*& shader)
{
    const int mipLimit = MipLimitOf(texture);
    if (texture.GetDataWidth() != m_CachedWidth || texture.GetDataHeight() != m_CachedHeight || mipLimit != m_CachedMipLimit)
    {
        m_CachedWidth = texture.GetDataWidth();
        m_CachedHeight = texture.GetDataHeight();
        m_CachedMipLimit = mipLimit;
        BuildSheet();
        // The rebuild may have created the material anew, so the caller's shader pointer is
        // refreshed through the reference parameter.
        shader = s_GUIShader;
    }
    return shader != nullptr && shader->GetParsedShader() != nullptr && m_Sheet != nullptr;
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    Shader* shader = s_GUIShader;
    if (!PrepareToDraw(*texture, shader))
        return;
    const Rectf rect = GetScreenRect(cameraRect);
    if (!IsFinite(rect))
        return;

    GfxDevice& device = GetGfxDevice();
    // Inside a layer the matrices are shared and restored by the layer itself, so nothing is saved
    // here.
    if (UseGUILayerPixelMatrix(device, cameraRect))
    {
        DrawQuad(*texture, *shader, rect);
        return;
    }
    // Must outlive DrawQuad, since the saved matrices return when it goes out of scope. The pixel
    // matrix starts at 0, 0 because GetScreenRect is relative to the camera rect.
    GfxMatrixStateSaver matrices(device);
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    DrawQuad(*texture, *shader, rect);
}

// Draws in the order given. The pointers in the array must not be null; elements without a
// drawable texture or with a non-finite rect drop out during preparation.
void GUITexture::RenderLayerRun(GUITexture* const* elements, size_t count, const Rectf& cameraRect)
{
    // Nothing below touches the device until every element of the run is
    // prepared, so the batches see the same state the single draws would.
    std::vector<GUITextureRunItem>& run = s_GUITextureRun;
    run.clear();
    Shader* shader = s_GUIShader;
    // Neighbours mostly share a texture: its reference is resolved once for them.
    int lastTextureID = 0;
    Texture* lastTexture = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        GUITexture& e = *elements[i];
        const int textureID = e.m_Texture.GetInstanceID();
        // Besides skipping elements without a texture, this keeps the initial lastTextureID of 0
        // from matching.
        if (textureID == 0)
            continue;
        // A reference that resolved to null is remembered too, so its neighbours are skipped
        // without another lookup.
        Texture* texture = textureID == lastTextureID ? lastTexture : static_cast<Texture*>(e.m_Texture);
        lastTextureID = textureID;
        lastTexture = texture;
        if (texture == nullptr || !e.PrepareToDraw(*texture, shader))
            continue;
        const Rectf rect = e.GetScreenRect(cameraRect);
        if (!IsFinite(rect))
            continue;
        // The key reads the cached values after PrepareToDraw has brought them up to date; built
        // earlier, it could carry the old size.
        run.push_back(
            {&e, texture, shader, rect, GUILayerPassKey{shader, textureID, e.m_CachedWidth, e.m_CachedHeight, e.m_CachedMipLimit}});
    }

    GfxDevice& device = GetGfxDevice();
    for (size_t i = 0; i < run.size();)
    {
        const GUITextureRunItem& first = run[i];
        // Asked again for every batch, since something drawn before may have changed the matrices.
        // It comes before FindGUILayerPass because a matrix load forgets the kept pass.
        if (!UseGUILayerPixelMatrix(device, cameraRect))
        {
            // Not inside a layer's drawing: the element saves and loads for itself.
            GfxMatrixStateSaver matrices(device);
            LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
            first.element->DrawQuad(*first.texture, *first.shader, first.rect);
            ++i;
            continue;
        }
        Corvex::SubShader& sub = first.shader->GetParsedShader()->GetActiveSubShader();
        // With several passes, merging would draw the first pass of all quads before the second
        // pass of the first one, so each element is drawn complete on its own.
        if (sub.passCount != 1)
        {
            first.element->DrawQuad(*first.texture, *first.shader, first.rect);
            ++i;
            continue;
        }
        size_t end = i + 1;
        // Only direct neighbours merge, which keeps the drawing order: keys A, A, B, A give three
        // draws of 2, 1 and 1 quads.
        while (end < run.size() && end - i < kMaxGUIQuadsPerDraw && run[end].key == first.key)
            ++end;
        const uint32_t quads = uint32_t(end - i);
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        // If no chunk is available the batch is dropped, and the loop still moves on to the next
        // one.
        if (vbo.GetChunk(sizeof(GUIVertex), 16 * quads, 54 * quads, kPrimitiveTriangles, chunk))
        {
            auto* vertices = static_cast<GUIVertex*>(chunk.vertices);
            auto* indices = static_cast<uint16_t*>(chunk.indices);
            // The u and v stops depend on the borders and the texture size
            // alone, which neighbours mostly share.
            int stopsFor[6] = {-1, -1, -1, -1, -1, -1};
            float us[4] = {}, vs[4] = {};
            for (uint32_t q = 0; q < quads; ++q)
            {
                const GUITextureRunItem& item = run[i + q];
                const GUITexture& e = *item.element;
                const int tw = e.m_CachedWidth, th = e.m_CachedHeight;
                const int key[6] = {e.m_LeftBorder, e.m_RightBorder, e.m_TopBorder, e.m_BottomBorder, tw, th};
                // The remembered key starts at -1 throughout, which no texture size equals, so the
                // first quad computes its stops.
                if (std::memcmp(key, stopsFor, sizeof(key)) != 0)
                {
                    std::memcpy(stopsFor, key, sizeof(key));
                    const float fw = tw > 0 ? float(tw) : 1.0f, fh = th > 0 ? float(th) : 1.0f;
                    Stops(0.0f, 1.0f, float(e.m_LeftBorder) / fw, float(e.m_RightBorder) / fw, us);
                    Stops(0.0f, 1.0f, float(e.m_BottomBorder) / fh, float(e.m_TopBorder) / fh, vs);
                }
                // Each quad takes its own slice: quad 2 writes vertices from 32 and indices from
                // 108. Colour is per vertex, so elements of different colours can share a batch.
                WriteLayerQuad(item.rect, us, vs, e.m_LeftBorder, e.m_RightBorder, e.m_TopBorder, e.m_BottomBorder,
                               GUIColorForDevice(ColorToBytes(e.m_Color)), vertices + 16 * q, indices + 54 * q, uint16_t(16 * q));
            }
            vbo.ReleaseChunk(chunk, 16 * quads, 54 * quads);
            VertexDeclaration* declaration = GUIVertexDeclaration();
            const ChannelAssigns* channels = FindGUILayerPass(first.key);
            if (channels == nullptr)
            {
                // The first element's sheet serves the whole batch, because an equal shader,
                // texture, size and mip limit lead to equal sheet values.
                channels = sub.passes[0]->ApplyPass(0, first.element->m_Sheet, GetDefaultPassContext(), first.shader);
                KeepGUILayerPass(first.key, channels);
            }
            if (channels != nullptr)
                vbo.DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
        }
        i = end;
    }
    // Leaves no element or texture pointers behind after the call.
    run.clear();
}

// Expects the matrices to be loaded and PrepareToDraw to have succeeded. It writes the 16-vertex
// quad even without borders, y up, unlike DrawGUITexture.
void GUITexture::DrawQuad(Texture& texture, Shader& shader, const Rectf& rect)
{
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUIVertex), 16, 54, kPrimitiveTriangles, chunk))
        return;
    BuildGUIBorderedQuad(rect, Rectf(0.0f, 0.0f, 1.0f, 1.0f), m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder,
                         texture.GetDataWidth(), texture.GetDataHeight(), GUIColorForDevice(ColorToBytes(m_Color)), false,
                         static_cast<GUIVertex*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices));
    vbo.ReleaseChunk(chunk, 16, 54);
    Corvex::SubShader& sub = shader.GetParsedShader()->GetActiveSubShader();
    VertexDeclaration* declaration = GUIVertexDeclaration();
    if (sub.passCount == 1)
    {
        // Built from the same fields as in RenderLayerRun, so single and batched draws can reuse
        // each other's applied pass.
        const GUILayerPassKey key{&shader, texture.GetInstanceID(), m_CachedWidth, m_CachedHeight, m_CachedMipLimit};
        const ChannelAssigns* channels = FindGUILayerPass(key);
        if (channels == nullptr)
        {
            channels = sub.passes[0]->ApplyPass(0, m_Sheet, GetDefaultPassContext(), &shader);
            KeepGUILayerPass(key, channels);
        }
        if (channels != nullptr)
            vbo.DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
        return;
    }
    // A kept pass stands for a one-pass draw, so here each pass is applied afresh and nothing is
    // kept.
    for (int pass = 0; pass < sub.passCount; ++pass)
        if (const ChannelAssigns* channels = sub.passes[size_t(pass)]->ApplyPass(0, m_Sheet, GetDefaultPassContext(), &shader))
            vbo.DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
}
