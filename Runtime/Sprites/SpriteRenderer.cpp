/*
 * Draws sprites through two paths, one renderer at a time into a dynamic vertex chunk or many at
 * once through the device's dynamic batching, and keeps each renderer's bounds and material
 * properties in step with its sprite. In the batched path a first walk resolves sprites and
 * colours and cuts the items into ranges, then each range is drawn through compact templates, or
 * entry by entry with full matrices if a placement does not fit them. Both paths derive the vertex
 * format from the same channel mask, so declaration, stride and written bytes have to agree.
 * Batches hand the device pointers into the sprites' own arrays, which is why each drawn sprite
 * records a CPU fence. The default material is shared by all renderers and is loaded once engine
 * graphics is up.
 */
#include "Runtime/Sprites/SpriteRenderer.h"

#include <emmintrin.h>

#include <cstring>
#include <typeinfo>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Sprites/SpriteBatchWriter.h"
#include "Runtime/Textures/Texture2D.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(SpriteRenderer, &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

namespace
{
// Null until LoadDefaultSpriteMaterial has run and again after CleanupClass, so a SmartReset
// outside that span puts a null material in slot 0.
Velka::Material* s_DefaultSpriteMaterial = nullptr;

// Counted in indices: 2,048 holds 341 plain quads of 6 indices (2,046), and the next quad opens a
// new batch.
constexpr uint32_t kMaxBatchIndices = 2048;
// Three position floats and two uv floats, 12 + 8. Colour is absent because it belongs to the
// renderer and is added while drawing.
constexpr uint32_t kSpriteVertexBytes = 20;
// The vertex the device's sprite writer packs: position, colour, uv, tangent.
constexpr uint32_t kSpriteBatchVertexBytes = 40;

// The four name functions build their property name on the first call and return the same object
// afterwards, so nothing is constructed during static initialisation.
const Corvex::FastPropertyName& MainTexName()
{
    static const Corvex::FastPropertyName name("_MainTex");
    return name;
}
const Corvex::FastPropertyName& MainTexTexelSizeName()
{
    static const Corvex::FastPropertyName name("_MainTex_TexelSize");
    return name;
}
const Corvex::FastPropertyName& AlphaTexName()
{
    static const Corvex::FastPropertyName name("_AlphaTex");
    return name;
}
const Corvex::FastPropertyName& AlphaSplitName()
{
    static const Corvex::FastPropertyName name("_AlphaSplitEnabled");
    return name;
}
constexpr const char* kAlphaSplitKeyword = "VELKA_ETC1_EXTERNAL_ALPHA";

// The colour conversion's settings, read once a batch.
struct DeviceColorRule
{
    bool linear = GetActiveColorSpace() == kLinearColorSpace;
    bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    ColorRGBA32 Convert(const ColorRGBAf& color) const
    {
        if (!linear)
            return FourChannelBytes(color, swizzle);
        // The conversion to linear works on the floats, ahead of the rounding to bytes; rounding
        // first would merge dark shades that are still distinct here.
        const ColorRGBA32 b = ColorToBytes(GammaToLinearSpace(color));
        return swizzle ? ColorRGBA32(b.b, b.g, b.r, b.a) : b;
    }
    // ColorToBytes on the four channels at once, without its branches: the
    // same clamps (max and min keep a NaN as the scalar comparisons do), the
    // same product, sum and truncation. A NaN truncates to the integer
    // indefinite, which the saturating packs turn into 0. Each channel
    // converts on its own, so red and blue swap ahead of the conversion.
    static ColorRGBA32 FourChannelBytes(const ColorRGBAf& color, bool swizzle)
    {
        __m128 x = _mm_loadu_ps(&color.r);
        // Lane 0 takes blue and lane 2 takes red, while green and alpha stay where they are.
        if (swizzle)
            x = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 0, 1, 2));
        // The operand order matters: both instructions return their second operand when either is
        // NaN, so x has to come second in the max and that result second in the min.
        const __m128 v = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), x));
        // Adding a half makes the truncation round to nearest: 0.5 gives 127.5 + 0.5 = 128, and
        // 1.0 gives 255.5, which truncates to 255.
        const __m128 q = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
        const __m128i i = _mm_cvttps_epi32(q);
        // The signed pack limits the integer indefinite to -32768 and the unsigned pack then
        // raises it to 0. Values from 0 to 255 pass both unchanged.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
        // The word's bytes in memory order are red, green, blue, alpha.
        const int32_t word = _mm_cvtsi128_si32(bytes);
        ColorRGBA32 c;
        std::memcpy(static_cast<void*>(&c), &word, 4);
        return c;
    }
};

// The default layout in channel order, as the device's sprite writer packs it.
VertexDeclaration* SpriteDeclaration(uint32_t mask)
{
    // Offsets run in the order Render writes its bytes. With normal and tangent both present they
    // are 0, 12, 24, 28 and 36, for 52 bytes in all; a channel added or moved here has to change
    // in Render and SpriteStride too. Channels outside the mask stay zeroed.
    VertexChannelsLayout layout = {};
    uint8_t offset = 0;
    layout.channels[kShaderChannelVertex] = {0, offset, kChannelFormatFloat, 3};
    offset += 12;
    if (mask & (1u << kShaderChannelNormal))
    {
        layout.channels[kShaderChannelNormal] = {0, offset, kChannelFormatFloat, 3};
        offset += 12;
    }
    layout.channels[kShaderChannelColor] = {0, offset, kChannelFormatColor, 4};
    offset += 4;
    layout.channels[kShaderChannelTexCoord0] = {0, offset, kChannelFormatFloat, 2};
    offset += 8;
    if (mask & (1u << kShaderChannelTangent))
        layout.channels[kShaderChannelTangent] = {0, offset, kChannelFormatFloat, 4};
    return GetGfxDevice().GetVertexDeclaration(layout);
}

// Has to equal the sum of the channel sizes in SpriteDeclaration: 24 bytes for the plain layout,
// 36 with a normal, 40 with a tangent and 52 with both. The 40-byte case is the one RenderBatch
// can send through templates.
uint32_t SpriteStride(uint32_t mask)
{
    uint32_t stride = 12 + 4 + 8;
    if (mask & (1u << kShaderChannelNormal))
        stride += 12;
    if (mask & (1u << kShaderChannelTangent))
        stride += 16;
    return stride;
}

// Gives null for an entry without a renderer or with one of another kind, and callers skip such
// entries. The downcast at the end relies on the type check before it. If the type record's
// address differs for the same type, the virtual call still decides, so a mismatch costs a call
// and not a wrong answer.
SpriteRenderer* RendererOf(const RenderMultipleMeshItem& item)
{
    const DrawUtilRenderer* renderer = item.renderer;
    if (renderer == nullptr)
        return nullptr;
    // The usual entry is exactly the sprite renderer's interface, whose type
    // is fixed: its type record answers without the virtual call.
    if (&typeid(*renderer) != &typeid(SpriteRendererDrawInterface) && renderer->GetRendererType() != kRendererSprite)
        return nullptr;
    return &static_cast<const SpriteRendererDrawInterface*>(renderer)->GetRenderer();
}

// Fills info only when the object has a renderer with a resolved sprite; on false it is left as
// the caller passed it. The lower corner is centre minus extent, so a centre of 0.25 with an
// extent of 0.5 gives -0.25.
bool SpriteInfoOfGameObject(Velka::GameObject& gameObject, RectTransformSpriteInfo& info)
{
    auto* renderer = gameObject.QueryComponent<SpriteRenderer>();
    Sprite* sprite = renderer != nullptr ? renderer->GetSprite() : nullptr;
    if (sprite == nullptr)
        return false;
    info.hasSprite = true;
    info.rectSize = Vector2f(sprite->GetRect().width, sprite->GetRect().height);
    info.pixelsPerUnit = sprite->GetPixelsToUnits();
    const AABB bounds = sprite->GetBounds();
    info.boundsMin = Vector2f(bounds.GetCenter().x - bounds.GetExtent().x, bounds.GetCenter().y - bounds.GetExtent().y);
    return true;
}

constexpr HookRow kSpritesHookRows[] = {
    VELKA_HOOK_ROW(SceneHooks, spriteInfo, &SpriteInfoOfGameObject),
};
} // namespace

std::span<const HookRow> SpritesHookRows() { return HookRows(kSpritesHookRows); }

int SpriteRendererDrawInterface::GetInstanceID() const { return m_Renderer.GetInstanceID(); }
const MaterialPropertyBlock* SpriteRendererDrawInterface::GetPropertyBlock() const { return m_Renderer.GetCustomProperties(); }

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererSprite, label, mode)
{
    // Sprites are flat and unlit by default: no shadows, no probes.
    SetShadowCastingMode(kShadowCastingOff);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetUseLightProbes(false);
}

// The material has to wait for the graphics callback, while the geometry writer is a plain
// function pointer and can be installed at once.
void SpriteRenderer::InitializeClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&LoadDefaultSpriteMaterial);
    SetSpriteGeometryWriter(&WriteSpriteBatchGeometry);
}

void SpriteRenderer::CleanupClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&LoadDefaultSpriteMaterial);
    // Clears the writer only while it is still this one, so a different writer installed in the
    // meantime stays in place.
    if (GetSpriteGeometryWriter() == &WriteSpriteBatchGeometry)
        SetSpriteGeometryWriter(nullptr);
    // Drops the pointer without destroying the material, which came from the builtin resource
    // manager.
    s_DefaultSpriteMaterial = nullptr;
}

Velka::Material* SpriteRenderer::GetDefaultSpriteMaterial() { return s_DefaultSpriteMaterial; }

void SpriteRenderer::LoadDefaultSpriteMaterial()
{
    // The cast yields null when the resource is absent or is not a material, and
    // GetDefaultSpriteMaterial then returns null.
    s_DefaultSpriteMaterial =
        dynamic_cast<Velka::Material*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Material), VelkaStr("Sprites-Default.mat")));
}

// Loading fills the sprite reference without going through SetSprite, so the bounds and the
// property block are brought up to date here, after the base class has finished its own awake
// work.
void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BoundsChanged();
    UpdateMaterialProperties();
}

void SpriteRenderer::SmartReset()
{
    Super::SmartReset();
    // The count comes first so that slot 0 exists when the material is assigned. One slot is all a
    // sprite uses, since Render refuses higher material indices.
    SetMaterialCount(1);
    SetMaterial(PPtr<Velka::Material>(s_DefaultSpriteMaterial), 0);
}

// Setting the same reference again does nothing. Setting a null one still marks the bounds as
// changed but leaves the old texture properties in the block, where they have no effect because a
// renderer without a sprite draws nothing.
void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    BoundsChanged();
    UpdateMaterialProperties();
}

void SetSpriteRenderDataProperties(MaterialPropertyBlock& block, const Sprite& sprite)
{
    const SpriteAssetRenderData& rd = sprite.GetRD();
    Texture2D* texture = rd.texture;
    // A missing texture is written as ID 0 and a zero texel vector instead of being skipped;
    // otherwise the block would keep the values of the sprite shown before.
    block.ReplacePropertyTexture(MainTexName(), kTexDim2D, texture != nullptr ? texture->GetTextureID() : TextureID(0));
    const Vector4f texel = texture != nullptr ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                                                         float(texture->GetDataHeight()))
                                              : Vector4f(0, 0, 0, 0);
    block.ReplacePropertyVector(MainTexTexelSizeName(), texel);
    Texture2D* alpha = rd.alphaTexture;
    // The test is on the reference, not on the loaded object. With no alpha reference the block's
    // alpha texture is left as it was and the split flag of 0 goes with it.
    if (!rd.alphaTexture.IsNull())
        block.ReplacePropertyTexture(AlphaTexName(), kTexDim2D, alpha != nullptr ? alpha->GetTextureID() : TextureID(0));
    block.ReplacePropertyFloat(AlphaSplitName(), rd.alphaTexture.IsNull() ? 0.0f : 1.0f);
}

void SpriteRenderer::UpdateMaterialProperties()
{
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    MaterialPropertyBlock& block = GetPropertyBlockRememberToUpdateHash();
    SetSpriteRenderDataProperties(block, *sprite);
    // The hash covers the block's contents, so it is computed after the last property has been
    // replaced.
    block.ComputeHash();
    const bool alpha = static_cast<Texture2D*>(sprite->GetRD().alphaTexture) != nullptr;
    // The keyword goes on the shared materials themselves.
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        Velka::Material* material = GetMaterial(i);
        if (material == nullptr)
            continue;
        if (alpha)
            material->EnableKeyword(VelkaStr(kAlphaSplitKeyword));
        else
            material->DisableKeyword(VelkaStr(kAlphaSplitKeyword));
    }
}

void SpriteRenderer::UpdateLocalAABB()
{
    Sprite* sprite = m_Sprite;
    // Without a sprite the box collapses to a point at the local origin, so the world box below
    // becomes the object's position.
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds(Vector2f(0, 0)) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SpriteRenderer::UpdateTransformInfo()
{
    if (IsTransformDirty())
    {
        const TransformType kind = GetTransform().CalculateTransformMatrix(m_TransformInfo.worldMatrix);
        // Every sprite counts as non-uniformly scaled and none as mirrored,
        // so differently scaled sprites share batches.
        m_TransformInfo.transformType = TransformType((kind & ~(1 | kTransformOddNegativeScale)) | kTransformNonUniformScale);
    }
    if (IsBoundsDirty())
        UpdateLocalAABB();
    // Runs on each call because either input may have just changed, and needs both the matrix and
    // the local box refreshed first.
    TransformAABBByCorners(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

// Both counts are zeroed before anything can fail, so a caller that ignores the result sees an
// empty mesh. A sprite with vertices but no indices, or the reverse, counts as having no geometry.
bool SpriteRenderer::GetGeometrySize(uint32_t& indexCount, uint32_t& vertexCount) const
{
    indexCount = vertexCount = 0;
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return false;
    const SpriteAssetRenderData& rd = sprite->GetRD();
    const size_t indexBytes = rd.indices.size() * sizeof(uint16_t), vertexBytes = rd.vertices.size() * kSpriteVertexBytes;
    if (indexBytes / 2 == 0 || vertexBytes / kSpriteVertexBytes == 0)
        return false;
    indexCount = uint32_t(indexBytes / 2);
    vertexCount = uint32_t(vertexBytes / kSpriteVertexBytes);
    return true;
}

// The pointers are borrowed from the sprite's render data and last only while those arrays are
// unchanged. On failure both are null.
bool SpriteRenderer::GetGeometry(const SpriteVertex*& vertices, const uint16_t*& indices) const
{
    uint32_t indexCount, vertexCount;
    vertices = nullptr;
    indices = nullptr;
    if (!GetGeometrySize(indexCount, vertexCount))
        return false;
    const SpriteAssetRenderData& rd = static_cast<Sprite*>(m_Sprite)->GetRD();
    vertices = rd.vertices.data();
    indices = rd.indices.data();
    return true;
}

// Reads the colour space and swizzle settings on each call; RenderMultiple keeps one rule for its
// whole walk instead.
ColorRGBA32 ConvertColorForDevice(const ColorRGBAf& color) { return DeviceColorRule().Convert(color); }

// Position, colour and uv are in the mask whatever the shader asks for, while normal and tangent
// join only when the source map names them. The result drives both the stride and the declaration.
uint32_t GetSpriteChannelMask(const ChannelAssigns& channels)
{
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (channels.sourceMap & (1u << kShaderChannelNormal))
        mask |= 1u << kShaderChannelNormal;
    if (channels.sourceMap & (1u << kShaderChannelTangent))
        mask |= 1u << kShaderChannelTangent;
    return mask;
}

// Writes one sprite into a dynamic chunk and draws it. A missing sprite, empty geometry or a
// refused chunk ends the call with nothing drawn and no message; a material index above 0 logs a
// warning.
void SpriteRenderer::Render(int materialIndex, const ChannelAssigns& channels)
{
    if (static_cast<Sprite*>(m_Sprite) == nullptr)
        return;
    if (materialIndex > 0)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0,
                                   "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                                   "SpriteRenderer's material list.",
                                   GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "");
        return;
    }
    const SpriteVertex* vertices;
    const uint16_t* indices;
    uint32_t indexCount, vertexCount;
    if (!GetGeometrySize(indexCount, vertexCount) || !GetGeometry(vertices, indices))
        return;
    GfxDevice& device = GetGfxDevice();
    const uint32_t mask = GetSpriteChannelMask(channels);
    const uint32_t stride = SpriteStride(mask);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    const ColorRGBA32 color = ConvertColorForDevice(m_Color);
    // Positions stay local: the render loop has set the world matrix.
    const bool normal = mask & (1u << kShaderChannelNormal), tangent = mask & (1u << kShaderChannelTangent);
    // The write pointer moves by the full stride for each vertex while p walks the channels inside
    // it, so p need not advance past the last channel.
    uint8_t* out = static_cast<uint8_t*>(chunk.vertices);
    for (uint32_t v = 0; v < vertexCount; ++v, out += stride)
    {
        uint8_t* p = out;
        std::memcpy(p, &vertices[v].pos, 12);
        p += 12;
        if (normal)
        {
            // Sprites store no normals or tangents, so each vertex gets constants: the normal
            // points down negative z, and the tangent runs along x with -1 as its fourth
            // component.
            const float n[3] = {0.0f, 0.0f, -1.0f};
            std::memcpy(p, n, 12);
            p += 12;
        }
        std::memcpy(p, &color, 4);
        p += 4;
        std::memcpy(p, &vertices[v].uv, 8);
        p += 8;
        if (tangent)
        {
            const float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
            std::memcpy(p, t, 16);
        }
    }
    // Indices are copied unchanged because the chunk holds this sprite alone and its vertices
    // begin at 0.
    std::memcpy(chunk.indices, indices, size_t(indexCount) * 2);
    // The chunk is released with the counts actually written before it is drawn, and its memory is
    // not touched after this. The property block has to reach the device before the draw as well.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        device.SetShaderProperties(*block);
    vbo.DrawChunk(chunk, channels, SpriteDeclaration(mask), 0, 0, 0, 0, 0);
}

namespace
{
// The geometry of a resolved sprite; false when it has none to draw.
bool SpriteGeometry(const Sprite& sprite, uint32_t& indexCount, uint32_t& vertexCount)
{
    // The counts are written even when the result is false, so one may be nonzero; a caller that
    // adds them up has to clear them itself.
    const SpriteAssetRenderData& rd = sprite.GetRD();
    indexCount = uint32_t(rd.indices.size());
    vertexCount = uint32_t(rd.vertices.size());
    return indexCount != 0 && vertexCount != 0;
}

// Flat placements (the usual 2D sprite) go through the device's sprite
// writer: one template and one instance a sprite, 256 templates a call.
// False, having appended nothing, when some entry needs its full matrix.
bool AppendThroughTemplates(GfxDevice& device, const RenderMultipleMeshItem* first, Sprite* const* sprites, const ColorRGBA32* colors,
                            int count, uint32_t fence)
{
    // The slot goes into the instance as a byte, so 256 templates, slots 0 to 255, is the most one
    // call can tell apart.
    constexpr int kTemplatesACall = 256;
    dynamic_array<SpriteTemplate> templates(kMemTempAlloc);
    // Sized for the worst case and left uninitialised: the first n entries are written in the loop
    // and nothing beyond them is read. Skipped items leave no gaps, since n counts only drawn
    // sprites.
    templates.resize_uninitialized(size_t(count));
    dynamic_array<float> instances(kMemTempAlloc);
    instances.resize_uninitialized(size_t(count) * kSpriteInstanceWords);
    // Vertex and index totals of each call.
    dynamic_array<uint32_t> totals(kMemTempAlloc);
    uint32_t callVertices = 0, callIndices = 0;
    // A run of one sprite shares the template's first 24 bytes (addresses
    // and counts); each entry patches in its colour. Each run's sprite
    // records the fence once.
    dynamic_array<Sprite*> runs(kMemTempAlloc);
    const Sprite* runSprite = nullptr;
    bool runDraws = false;
    uint32_t runVertices = 0, runIndices = 0;
    __m128i addresses = _mm_setzero_si128(), counts = _mm_setzero_si128();
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        Sprite* sprite = sprites[i];
        if (sprite == nullptr)
            continue;
        if (sprite != runSprite)
        {
            // Neighbouring entries with the same sprite reuse the addresses and counts set up
            // here. A sprite that comes back after another one starts a new run and is recorded
            // again, which merely sets the same fence twice.
            runSprite = sprite;
            runs.push_back(sprite);
            runDraws = SpriteGeometry(*sprite, runIndices, runVertices);
            const SpriteAssetRenderData& rd = sprite->GetRD();
            addresses = _mm_set_epi64x(int64_t(reinterpret_cast<uintptr_t>(rd.indices.data())),
                                       int64_t(reinterpret_cast<uintptr_t>(rd.vertices.data())));
            // The vertex count fills the low 32 bits and the index count the next 32. The upper
            // half is zero so that the colour can be merged in with a plain OR.
            counts = _mm_set_epi64x(0, int64_t(uint64_t(runVertices) | uint64_t(runIndices) << 32));
        }
        if (!runDraws)
            continue;
        const int slot = n % kTemplatesACall;
        // The first placement that does not fit ends the attempt. No fence has been set and no
        // device call made by then, so the caller can start the whole batch again by the other
        // route.
        if (!MakeSpriteInstanceFromColumns(first[i].matrix, uint8_t(slot), instances.data() + size_t(n) * kSpriteInstanceWords))
            return false;
        uint32_t color;
        std::memcpy(&color, &colors[i], 4);
        uint8_t* t = templates[size_t(n)].bytes;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), addresses);
        // Shifting the colour by 8 bytes puts it at bytes 24 to 27 of the template, straight after
        // the two counts. The next store clears bytes 28 to 43.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), _mm_or_si128(counts, _mm_slli_si128(_mm_cvtsi32_si128(int32_t(color)), 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 28), _mm_setzero_si128());
        // Slot 0 again means the previous call is full, so its totals are stored before this
        // sprite is added to fresh ones. The last call's totals are stored after the loop.
        if (slot == 0 && n != 0)
        {
            totals.push_back(callVertices);
            totals.push_back(callIndices);
            callVertices = callIndices = 0;
        }
        callVertices += runVertices;
        callIndices += runIndices;
        ++n;
    }
    if (n != 0)
    {
        totals.push_back(callVertices);
        totals.push_back(callIndices);
    }
    // Fences are set once every placement is known to fit and before the device receives the first
    // array address.
    for (Sprite* sprite : runs)
        sprite->SetRenderFence(fence);
    // With 600 sprites this makes calls of 256, 256 and 88, reading pairs 0, 1 and 2 from totals.
    // The slot numbers restart at 0 in each call, matching the template pointer passed with it.
    for (int call = 0; call * kTemplatesACall < n; ++call)
    {
        const int at = call * kTemplatesACall;
        const int k = n - at < kTemplatesACall ? n - at : kTemplatesACall;
        device.DynamicBatchSprite(templates.data() + at, k, instances.data() + size_t(at) * kSpriteInstanceWords, k * kSpriteInstanceWords,
                                  int(totals[size_t(call) * 2]), int(totals[size_t(call) * 2 + 1]));
    }
    return true;
}

// One batch's entries and totals, found in the walk before any is drawn.
struct BatchRange
{
    // Start indexes the items as given. Count includes entries that draw nothing, which keeps the
    // range contiguous; the totals cover only those that draw.
    int start;
    int count;
    uint32_t indexTotal;
    uint32_t vertexTotal;
};
} // namespace

void SpriteRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    // A negative count is treated as zero, which also keeps the array sizes below from wrapping.
    const int count = data.count > 0 ? data.count : 0;
    // Each sprite reference is resolved once for the walk and the batches.
    dynamic_array<Sprite*> sprites(kMemTempAlloc);
    sprites.resize_uninitialized(size_t(count));
    // So are the device colours, in the same walk over the renderers.
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    colors.resize_uninitialized(size_t(count));
    // And the batches: runs of at most 2,048 indices, a larger sprite alone.
    dynamic_array<BatchRange> batches(kMemTempAlloc);
    const DeviceColorRule colorRule;
    // Neighbours mostly show the same sprite: an ID just resolved to an
    // object names that object, and its geometry, for the rest of the walk.
    int lastID = 0;
    Sprite* last = nullptr;
    uint32_t lastIndices = 0, lastVertices = 0;
    int rangeStart = 0;
    uint32_t indexTotal = 0, vertexTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        SpriteRenderer* renderer = RendererOf(data.items[i]);
        if (renderer == nullptr)
        {
            // A null sprite marks the entry as skipped for both drawing routes. Its colour may
            // stay uninitialised, because they test the sprite before reading it.
            sprites[size_t(i)] = nullptr;
            continue;
        }
        colors[size_t(i)] = colorRule.Convert(renderer->GetColor());
        const int id = renderer->GetSpriteReference().GetInstanceID();
        // An ID of 0 is resolved each time, since 0 is also the starting value of lastID and a
        // match with it would prove nothing. A failed lookup leaves the remembered sprite alone,
        // so a later entry can still match it.
        if (id == 0 || id != lastID)
        {
            Sprite* sprite = renderer->GetSprite();
            if (sprite == nullptr)
            {
                sprites[size_t(i)] = nullptr;
                continue;
            }
            lastID = id;
            last = sprite;
            // Clearing both counts keeps a sprite that has only vertices or only indices out of
            // the totals, as the drawing loops skip it too.
            if (!SpriteGeometry(*sprite, lastIndices, lastVertices))
                lastIndices = lastVertices = 0;
        }
        sprites[size_t(i)] = last;
        if (indexTotal + lastIndices <= kMaxBatchIndices)
        {
            indexTotal += lastIndices;
            vertexTotal += lastVertices;
            continue;
        }
        // With 1,500 indices gathered and a sprite of 600, the sum of 2,100 is over the limit: the
        // earlier entries close as one batch and this sprite opens the next with 600. A sprite of
        // 3,000 closes the earlier batch as well, then falls through to get one of its own.
        if (indexTotal != 0)
        {
            batches.push_back(BatchRange{rangeStart, i - rangeStart, indexTotal, vertexTotal});
            rangeStart = i;
            indexTotal = vertexTotal = 0;
            if (lastIndices <= kMaxBatchIndices)
            {
                indexTotal = lastIndices;
                vertexTotal = lastVertices;
                continue;
            }
        }
        // One sprite above the limit: a batch of its own.
        batches.push_back(BatchRange{i, 1, lastIndices, lastVertices});
        rangeStart = i + 1;
    }
    // Closes the last open range. A tail made up only of entries without geometry has an index
    // total of 0 and gives no batch.
    if (rangeStart < count && indexTotal != 0)
        batches.push_back(BatchRange{rangeStart, count - rangeStart, indexTotal, vertexTotal});
    // Items, sprites and colours run in parallel, so all three move by the same start.
    for (const BatchRange& b : batches)
        RenderBatch(data.items + b.start, sprites.data() + b.start, colors.data() + b.start, b.count, b.indexTotal, b.vertexTotal,
                    channels);
}

void SpriteRenderer::RenderBatch(const RenderMultipleMeshItem* first, Sprite* const* sprites, const ColorRGBA32* colors, int count,
                                 uint32_t indexTotal, uint32_t vertexTotal, const ChannelAssigns& channels)
{
    if (vertexTotal == 0 || indexTotal == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The first entry's block serves the whole batch.
    if (first[0].renderer != nullptr)
        if (const MaterialPropertyBlock* block = first[0].renderer->GetPropertyBlock())
            device.SetShaderProperties(*block);
    const uint32_t mask = GetSpriteChannelMask(channels);
    const uint32_t stride = SpriteStride(mask);
    // The fence number is taken before any sprite records it, and the matching fence is inserted
    // after batching ends, so it passes only when the device is through with these sprites'
    // arrays.
    const uint32_t fence = device.GetNextCPUFence();
    // The totals announce how much geometry will follow, so they have to match what the loops
    // below append; both sides skip the same entries.
    device.BeginDynamicBatching(channels, mask, stride, SpriteDeclaration(mask), vertexTotal, indexTotal, kPrimitiveTriangles);
    // The template route packs a tangent but no normal, so its 40 bytes fit just that channel
    // mask. A false result has appended nothing, and the loop below then fills the batch already
    // begun.
    if (stride == kSpriteBatchVertexBytes && AppendThroughTemplates(device, first, sprites, colors, count, fence))
    {
        device.EndDynamicBatching(0);
        device.InsertCPUFence();
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        Sprite* sprite = sprites[i];
        uint32_t indexCount, vertexCount;
        if (sprite == nullptr || !SpriteGeometry(*sprite, indexCount, vertexCount))
            continue;
        const SpriteAssetRenderData& rd = sprite->GetRD();
        // The threaded device reads the sprite's arrays later: the sprite
        // waits on this fence before it changes or frees them.
        sprite->SetRenderFence(fence);
        device.DynamicBatchMeshIndexed(first[i].matrix, rd.vertices.data(), int(vertexCount), rd.indices.data(), int(indexCount),
                                       colors[i]);
    }
    device.EndDynamicBatching(0);
    device.InsertCPUFence();
}
