/*
 * Turns blend, depth, stencil and raster descriptions into cached state objects and skips GL calls
 * for state that is already current. A Get function looks its description up in a map and fills
 * the object on first sight; the matching Apply function compares it with the object applied last
 * and records it as current. BindTexture keeps a similar record per texture unit. The records hold
 * only while nothing else changes GL behind them; Reset drops them and sends defaults. For the
 * draw itself, WriteBuiltinMatricesGLES sends matrices according to the dirty bits of
 * TransformStateGLES, and DrawRangesGLES issues the ranges.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferSetGLES.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Orders descriptions by their raw bytes, which is enough for a map key but is no numeric order.
// Two descriptions share one state object only when every byte agrees, so 0.0f and -0.0f in a
// float field count as different keys.
template<typename Description>
bool DescriptionLess(const Description& a, const Description& b)
{
    return std::memcmp(&a, &b, sizeof(Description)) < 0;
}

// ApplyBlendState compares this word to decide on glColorMask, so renderTargetWriteMask has to lie
// within the first four bytes of the description. A difference in other bits of the word costs no
// more than a repeated glColorMask.
uint32_t FirstWord(const GfxBlendState& state)
{
    uint32_t word;
    std::memcpy(&word, &state, sizeof(word));
    return word;
}

// Judged by the four factors alone: under the add equation they give source * 1 + target * 0,
// which is the source unchanged, so blending can be disabled.
bool IsBlendOffGLES(const BlendStateGLES& state)
{
    return state.srcColor == GL_ONE && state.dstColor == GL_ZERO && state.srcAlpha == GL_ONE && state.dstAlpha == GL_ZERO;
}

// (filter, wrap) of the shared samplers 0-3.
constexpr int kSharedSamplerFilterGLES[4] = {0, 1, 0, 1};
// Read in pairs with the array above: sampler 2 has filter 0 and wrap 0, sampler 3 has filter 1
// and wrap 0.
constexpr int kSharedSamplerWrapGLES[4] = {1, 1, 0, 0};
} // namespace

template<typename Object, typename Description>
bool DeviceStateGLES::Cache<Object, Description>::Less::operator()(const Description& a, const Description& b) const
{
    return DescriptionLess(a, b);
}

// Has to run before any other Reset: Reset applies m_DefaultDepth, and ApplyDepthState ignores a
// null state, which would leave the depth test unsent.
void DeviceStateGLES::Init(bool forbidsZeroColorMask)
{
    m_DefaultDepth = GetDepthState(GfxDepthState{true, kFuncLEqual});
    // Without colour output: write nothing, or where the driver refuses an
    // all-zero mask write everything through a blend that keeps the target.
    GfxBlendState noColor{};
    if (forbidsZeroColorMask)
    {
        // Source * 0 + target * 1 is the target again, so all four channels can be open without
        // changing a pixel.
        noColor.renderTargetWriteMask = 15;
        noColor.srcBlend = noColor.srcBlendAlpha = kBlendZero;
        noColor.dstBlend = noColor.dstBlendAlpha = kBlendOne;
    }
    else
    {
        // The write mask stays 0 from the initialisation above, so the factors have no visible
        // effect; one and zero are the pair that lets ApplyBlendState keep blending disabled.
        noColor.srcBlend = noColor.srcBlendAlpha = kBlendOne;
        noColor.dstBlend = noColor.dstBlendAlpha = kBlendZero;
    }
    m_NoColorBlend = GetBlendState(noColor);
    Reset(false);
}

// The state caches and the shared sampler names survive a reset, so pointers handed out earlier
// can still be applied afterwards.
void DeviceStateGLES::Reset(bool reapply)
{
    for (TextureUnitGLES& unit : m_Units)
        unit = TextureUnitGLES();
    // No valid unit equals -1, so the next BindTexture activates its unit again.
    m_ActiveUnit = -1;
    // With a count of 0 no unit passes the early-out in BindTexture, so the first bind on each
    // unit reaches the API object.
    m_UnitsInUse = 0;
    m_StencilReference = -1;
    if (reapply)
        m_Api.Invalidate(nullptr);

    // GL may hold anything now (a plug-in ran, a context switched): the
    // defaults are sent in full rather than assumed, or a later state whose
    // comparison is on would never enable the depth test.
    m_Depth = nullptr;
    m_Blend = nullptr;
    m_Stencil = nullptr;
    m_Raster = nullptr;
    GfxBlendState opaque{};
    opaque.renderTargetWriteMask = 15;
    opaque.srcBlend = opaque.srcBlendAlpha = kBlendOne;
    opaque.dstBlend = opaque.dstBlendAlpha = kBlendZero;
    GfxStencilState stencil{};
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncAlways;
    ApplyDepthState(m_DefaultDepth);
    ApplyBlendState(GetBlendState(opaque), true);
    ApplyStencilState(GetStencilState(stencil), 0);
    ApplyRasterState(GetRasterState(GfxRasterState{kCullBack, 0, 0.0f}));
}

// The first lookup inserts an empty slot, which is then filled. The object lives behind a
// unique_ptr, so its address stays the same while the map grows, and equal descriptions yield the
// same pointer, which ApplyBlendState relies on for its quick exit.
const DeviceBlendStateGLES* DeviceStateGLES::GetBlendState(const GfxBlendState& description)
{
    std::unique_ptr<DeviceBlendStateGLES>& slot = m_BlendCache.objects[description];
    if (!slot)
    {
        slot = std::make_unique<DeviceBlendStateGLES>();
        slot->sourceState = description;
        // Convert receives the description as plain bytes, so it depends on the field layout of
        // GfxBlendState; the two have to change together.
        BlendStateGLES::Convert(reinterpret_cast<const uint8_t*>(&description), slot->gl);
    }
    return slot.get();
}

const DeviceDepthStateGLES* DeviceStateGLES::GetDepthState(const GfxDepthState& description)
{
    std::unique_ptr<DeviceDepthStateGLES>& slot = m_DepthCache.objects[description];
    if (!slot)
    {
        slot = std::make_unique<DeviceDepthStateGLES>();
        slot->sourceState = description;
        // 0 is free as the mark for a disabled comparison because GL's comparison enums start at
        // GL_NEVER, 0x0200. ApplyDepthState turns the mark into a disabled depth test.
        slot->depthFunc = description.depthFunc == kFuncDisabled ? 0 : CompareFunctionGLES(description.depthFunc);
    }
    return slot.get();
}

const DeviceStencilStateGLES* DeviceStateGLES::GetStencilState(const GfxStencilState& description)
{
    std::unique_ptr<DeviceStencilStateGLES>& slot = m_StencilCache.objects[description];
    if (!slot)
    {
        slot = std::make_unique<DeviceStencilStateGLES>();
        slot->sourceState = description;
        StencilStateGLES::Convert(reinterpret_cast<const uint8_t*>(&description), slot->gl);
    }
    return slot.get();
}

// Nothing is converted here: ApplyRasterState reads the cull mode and the biases straight from
// sourceState.
const DeviceRasterStateGLES* DeviceStateGLES::GetRasterState(const GfxRasterState& description)
{
    std::unique_ptr<DeviceRasterStateGLES>& slot = m_RasterCache.objects[description];
    if (!slot)
    {
        slot = std::make_unique<DeviceRasterStateGLES>();
        slot->sourceState = description;
    }
    return slot.get();
}

void DeviceStateGLES::ApplyBlendState(const DeviceBlendStateGLES* state, bool blendMinMax)
{
    const DeviceBlendStateGLES* old = m_Blend;
    if (state == nullptr || state == old)
        return;
    // Recorded before anything is sent, so the early returns below also leave this state as the
    // current one.
    m_Blend = state;
    const GfxBlendState& n = state->sourceState;
    if (old == nullptr || FirstWord(n) != FirstWord(old->sourceState))
    {
        const uint32_t mask = n.renderTargetWriteMask;
        // The mask runs from red in bit 3 down to alpha in bit 0: 14 writes red, green and blue
        // but not alpha.
        m_Api.gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    }
    const BlendStateGLES& g = state->gl;
    // An unknown old state counts as off here, so a blending state that follows it enables
    // blending and sends its factors in full.
    const bool oldOff = old == nullptr || IsBlendOffGLES(old->gl);
    if (IsBlendOffGLES(g))
    {
        // Off after off sends nothing, but after a reset GL's real setting is unknown and the
        // disable has to go out.
        if (old == nullptr || !oldOff)
            m_Api.Disable(kCapabilityBlendGLES);
        return;
    }
    // While blending was off, states passed by without sending their factors or equation, so GL
    // may still hold those of a much earlier state. Both are therefore sent without comparing, and
    // only the other branch may skip them.
    if (oldOff)
    {
        m_Api.Enable(kCapabilityBlendGLES);
        m_Api.gl.glBlendFuncSeparate(g.srcColor, g.dstColor, g.srcAlpha, g.dstAlpha);
    }
    else
    {
        const BlendStateGLES& o = old->gl;
        if (g.srcColor != o.srcColor || g.dstColor != o.dstColor || g.srcAlpha != o.srcAlpha || g.dstAlpha != o.dstAlpha)
            m_Api.gl.glBlendFuncSeparate(g.srcColor, g.dstColor, g.srcAlpha, g.dstAlpha);
        if (g.colorEquation == o.colorEquation && g.alphaEquation == o.alphaEquation)
            return;
    }
    // Bit 1 of the flags marks an advanced equation. It goes through glBlendEquation, which sets
    // colour and alpha together, so alphaEquation is not used.
    if (g.flags & 2u)
    {
        if (m_Api.Caps().hasAdvancedBlend && m_Api.gl.glBlendEquation)
            m_Api.gl.glBlendEquation(g.colorEquation);
        return;
    }
    // Bit 0 marks a min/max equation; without support for it the factors above are still sent but
    // the equation is left alone.
    if ((g.flags & 1u) && !blendMinMax)
        return;
    m_Api.gl.glBlendEquationSeparate(g.colorEquation, g.alphaEquation);
}

void DeviceStateGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* old = m_Depth;
    if (state == nullptr || state == old)
        return;
    m_Depth = state;
    // kGLUnknown stands in for a missing old state, so that the comparison below sees a change and
    // sends the first state whether its test is on or off.
    const GLenum oldFunc = old != nullptr ? old->depthFunc : kGLUnknown;
    if (state->depthFunc != oldFunc)
    {
        if (state->depthFunc != 0)
        {
            // Going from one comparison to another needs only glDepthFunc; the enable is sent when
            // the test was off or unknown.
            if (oldFunc == 0 || old == nullptr)
                m_Api.Enable(kCapabilityDepthTestGLES);
            m_Api.gl.glDepthFunc(state->depthFunc);
        }
        else
            m_Api.Disable(kCapabilityDepthTestGLES);
    }
    if (old == nullptr || state->sourceState.depthWrite != old->sourceState.depthWrite)
        m_Api.gl.glDepthMask(state->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void DeviceStateGLES::ApplyStencilState(const DeviceStencilStateGLES* state, int reference)
{
    // The reference is not part of the state object, so the same pointer with another reference
    // still has to be sent.
    if (state == nullptr || (state == m_Stencil && reference == m_StencilReference))
        return;
    m_Stencil = state;
    m_StencilReference = reference;
    m_Api.SetStencilState(&state->gl, reference);
}

void DeviceStateGLES::ApplyRasterState(const DeviceRasterStateGLES* state)
{
    const DeviceRasterStateGLES* old = m_Raster;
    if (state == nullptr || state == old)
        return;
    m_Raster = state;
    const GfxRasterState& n = state->sourceState;
    if (old == nullptr || n.cullMode != old->sourceState.cullMode)
        m_Api.SetCullMode(n.cullMode);
    // Compared in the float form GL receives, so two biases that round to the same float cause no
    // call.
    const float bias = static_cast<float>(n.depthBias);
    if (old == nullptr || n.slopeScaledDepthBias != old->sourceState.slopeScaledDepthBias ||
        bias != static_cast<float>(old->sourceState.depthBias))
    {
        m_Api.gl.glPolygonOffset(n.slopeScaledDepthBias, bias);
        // The offset is slope * factor plus bias units, so with both at zero it adds nothing and
        // the capability can be off. A bias of -1 with slope 0 enables it.
        if (n.slopeScaledDepthBias == 0.0f && bias == 0.0f)
            m_Api.Disable(kCapabilityPolygonOffsetFillGLES);
        else
            m_Api.Enable(kCapabilityPolygonOffsetFillGLES);
    }
}

void DeviceStateGLES::BindTexture(GLuint texture, int target, int unit, int sampler, bool supportsCompute)
{
    if (unit < 0 || unit >= kGLESTextureUnits)
        return;
    TextureUnitGLES& record = m_Units[unit];
    // Checked against the API's own record too: surface creation, uploads
    // and readbacks activate and bind units of their own.
    if (m_ActiveUnit != unit || m_Api.GetActiveTextureUnit() != unit)
    {
        // GL binds textures to the active unit, so this has to come before the bind at the end.
        m_Api.ActivateTextureUnit(unit);
        m_ActiveUnit = unit;
    }
    if (supportsCompute && record.sampler != sampler)
    {
        // Name 0 unbinds the sampler object, and the texture's own filter and wrap settings apply
        // again. It is used for any index outside 0-3.
        GLuint name = 0;
        if (sampler >= 0 && sampler < 4)
        {
            if (m_Samplers[sampler] == 0)
                m_Samplers[sampler] = m_Api.CreateSampler(kSharedSamplerFilterGLES[sampler], kSharedSamplerWrapGLES[sampler], 1);
            name = m_Samplers[sampler];
        }
        m_Api.BindSampler(unit, name);
        record.sampler = sampler;
    }
    // The API object's record is asked as well, because code that binds through it directly leaves
    // this unit's record stale.
    if (unit < m_UnitsInUse && record.texture == texture && record.target == target && m_Api.GetBoundTexture(unit) == texture)
        return;
    // A high-water mark: a first bind on unit 5 makes it 6, while units 0-4 keep kGLUnknown as
    // their texture and so still bind when asked.
    if (unit >= m_UnitsInUse)
        m_UnitsInUse = unit + 1;
    record.texture = texture;
    record.target = target;
    m_Api.BindTexture(texture, target);
}

// GL may hand a deleted name out again. A record still holding it would make a new texture of the
// same name look bound already.
void DeviceStateGLES::ForgetTexture(GLuint texture)
{
    for (TextureUnitGLES& unit : m_Units)
        if (unit.texture == texture)
            unit = TextureUnitGLES();
}

void DeviceStateGLES::ReleaseSamplers()
{
    for (GLuint& sampler : m_Samplers)
        if (sampler != 0)
        {
            m_Api.DeleteSampler(sampler);
            // 0 means not made yet, so a later BindTexture creates the sampler again.
            sampler = 0;
        }
}

int PrimitiveCountGLES(int topology, int count) { return GetPrimitiveCount(count, static_cast<GfxPrimitiveType>(topology)); }

DrawResultGLES DrawRangesGLES(ApiGLES& api, GLuint indexBuffer, const DrawBuffersRange* ranges, int rangeCount,
                              const AttributeSetupGLES& attributes, int geometryInput, GfxDeviceStats* stats)
{
    DrawResultGLES result;
    if (rangeCount <= 0)
        return result;
    // The largest count of all ranges goes to every setup call, so one setup covers each of them:
    // ranges of 24 and 100 vertices pass 100.
    int maxVertices = 0;
    for (int i = 0; i < rangeCount; ++i)
        maxVertices = static_cast<int>(ranges[i].vertexCount) > maxVertices ? static_cast<int>(ranges[i].vertexCount) : maxVertices;
    const bool baseVertex = api.Caps().hasBaseVertex;
    if (attributes.setup != nullptr)
        attributes.setup(attributes.user, baseVertex ? 0 : static_cast<int>(ranges[0].baseVertex), maxVertices);
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const int topology = static_cast<int>(range.topology);
        if (geometryInput >= 0 && geometryInput != topology)
            DebugStringToFileOnce("The given primitive topology does not match with the topology expected by the geometry shader", 256, 0);
        int count;
        if (indexBuffer != 0)
        {
            // Without base-vertex drawing the attributes move to this range's
            // first vertex instead.
            if (!baseVertex && i > 0 && range.baseVertex != ranges[i - 1].baseVertex && attributes.setup != nullptr)
                attributes.setup(attributes.user, static_cast<int>(range.baseVertex), maxVertices);
            api.BindElementArrayBuffer(indexBuffer);
            count = static_cast<int>(range.indexCount);
            // Both ways reach the same vertex. With base vertex 100, index 3 reads vertex 103
            // either because GL adds the 100 or because the attributes already start there.
            api.DrawElements(topology, range.firstIndexByte, count, baseVertex ? static_cast<int>(range.baseVertex) : 0, 1);
        }
        else
        {
            count = static_cast<int>(range.vertexCount);
            api.DrawArrays(topology, static_cast<int>(range.firstVertex), count, 1);
        }
        const int primitives = PrimitiveCountGLES(topology, count);
        if (stats != nullptr)
            stats->AddDrawCall(primitives, static_cast<int>(range.vertexCount));
        result.primitives += primitives;
        // Counts the range's vertexCount for indexed draws too, not the number of indices.
        result.vertices += static_cast<int>(range.vertexCount);
        ++result.draws;
    }
    return result;
}

void TransformStateGLES::UpdateWorldView()
{
    if (dirty & (kWorldDirty | kViewDirty))
        MultiplyMatrices4x4(&view, &world, &worldView);
    // Callers that need to know what changed have to copy dirty first. The projection bit stays,
    // since world-view does not depend on it.
    dirty &= ~(kWorldDirty | kViewDirty);
}

namespace
{
// The buffer entry of a built-in matrix inside a uniform block: the block is
// the program's one with the parameter's key (binding and name, as the
// parameters make it); -1 when the program has none.
int FindBuiltinBlockGLES(const GpuProgramParameters& params, UniformBufferSetGLES& buffers, int32_t key)
{
    for (const ConstantBuffer& block : params.GetConstantBuffers())
    {
        // The binding fills the high half and the low 16 bits of the name the low half: binding 2
        // and name 5 give 131077. The mask keeps the sign bits of a negative name out of the
        // binding's half.
        const int32_t blockKey =
            static_cast<int32_t>((static_cast<uint32_t>(block.bindIndex) << 16) | (static_cast<uint32_t>(block.name) & 0xFFFF));
        if (blockKey == key)
            return buffers.Find(block.name, block.size, block.bindIndex);
    }
    return -1;
}
} // namespace

// The dirty bits speak of changed matrices only, not of a switch to another program.
int WriteBuiltinMatricesGLES(ApiGLES& api, const BuiltinMatrixParamSlots& slots, TransformStateGLES& transform,
                             const GpuProgramParameters* params, UniformBufferSetGLES* buffers)
{
    // A program without per-object matrices leaves world-view to its lazy getter.
    bool any = false;
    for (const BuiltinMatrixParamSlots::Entry& entry : slots.entries)
        any = any || entry.location >= 0;
    // Leaving before UpdateWorldView keeps the world and view bits set for whoever needs the
    // product next.
    if (!any)
        return 0;
    // Copied before UpdateWorldView clears the world and view bits; read afterwards, a moved
    // object would no longer look changed and its matrices would be skipped.
    const uint32_t dirty = transform.dirty;
    transform.UpdateWorldView();
    int written = 0;
    for (int index = 0; index < kShaderPerObjectMatCount; ++index)
    {
        const BuiltinMatrixParamSlots::Entry& entry = slots.entries[index];
        if (entry.location < 0 || (entry.constantBuffer != 0 && (params == nullptr || buffers == nullptr)))
            continue;
        // The combined matrix depends on all three inputs, the world matrix and its inverse on the
        // world alone, and the rest on world and view. With only the projection bit set, 4, just
        // the combined matrix is written.
        const bool needed = index == kShaderInstanceMatMVP ? dirty != 0
                            : (index == kShaderInstanceMatM || index == kShaderInstanceMatInvM)
                                ? (dirty & TransformStateGLES::kWorldDirty) != 0
                                : (dirty & (TransformStateGLES::kWorldDirty | TransformStateGLES::kViewDirty)) != 0;
        if (!needed)
            continue;
        Matrix4x4f value;
        switch (index)
        {
        case kShaderInstanceMatMVP: MultiplyMatrices4x4(&transform.projection, &transform.worldView, &value); break;
        case kShaderInstanceMatMV: value = transform.worldView; break;
        case kShaderInstanceMatM: value = transform.world; break;
        case kShaderInstanceMatInvM: Matrix4x4f::Invert_General3D(transform.world, value); break;
        case kShaderInstanceMatTransMV: TransposeMatrix4x4(transform.worldView.GetPtr(), &value); break;
        // Every other index gets the transposed inverse of world-view, which keeps normals
        // perpendicular to their surface under uneven scaling: a scale of 2 along x becomes 0.5.
        default:
        {
            Matrix4x4f inverse;
            Matrix4x4f::Invert_General3D(transform.worldView, inverse);
            TransposeMatrix4x4(inverse.GetPtr(), &value);
            break;
        }
        }
        // glUniformMatrix4fv writes to the program in use, so the program these slots belong to
        // has to be bound already.
        if (entry.constantBuffer == 0)
            api.gl.glUniformMatrix4fv(entry.location, 1, GL_FALSE, value.GetPtr());
        else
            buffers->SetData(FindBuiltinBlockGLES(*params, *buffers, entry.constantBuffer), entry.location, value.GetPtr(),
                             static_cast<int>(sizeof(float) * 16));
        ++written;
    }
    return written;
}

// The channel table is copied, so the layout need not outlive the call. The handle is the object's
// own address under another type, which FromHandle casts back.
VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    VertexDeclarationGLES* declaration = VELKA_NEW(VertexDeclarationGLES, kMemGfxDevice)();
    std::memcpy(declaration->channels, layout.channels, sizeof(declaration->channels));
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

// Accepts only handles made by CreateVertexDeclaration, since it casts back to that type and frees
// under the same memory label.
void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationGLES* owned = reinterpret_cast<VertexDeclarationGLES*>(declaration);
    VELKA_DELETE(owned, kMemGfxDevice);
}
