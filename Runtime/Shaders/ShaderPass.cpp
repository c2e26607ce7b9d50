/*
 * Carries a pass from its stored values to the device. ApplyPass is the entry for drawing: a
 * normal pass chooses one variant per stage, binds the shaders with their values, then sets state
 * objects found by a hash of the properties they depend on; a grab pass copies the rendered
 * picture into a texture through the hook table. SetProgram and CollectStateProperties prepare a
 * pass before it is applied, since the state key rests on the property list the latter builds.
 * Failed variants are recorded on the pass and its programs, and the error shader takes over when
 * no usable set of stages remains.
 */
#include "Runtime/Shaders/ShaderPass.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"

// When false, ApplyNormalPass leaves the stencil state object unset and hands the device just the
// reference value.
bool gPassStencilAllowed = true;

namespace
{
// Hooks start out unset unless GrabPassHooks gives them values, so each one is tested for null
// before it is called. Without the render texture hook a grab pass counts as unsupported.
GrabPassHooks s_GrabPassHooks;
}

GrabPassHooks GetGrabPassHooks() { return s_GrabPassHooks; }
void SetGrabPassHooks(const GrabPassHooks& hooks) { s_GrabPassHooks = hooks; }

namespace Corvex
{
namespace
{
constexpr uint32_t kStateHashSeed = 0x9747B28Cu;
constexpr size_t kPassStackBufferBytes = 2000;

// Float to a clamped integer; NaN reads as the low bound.
int ClampToInt(float v, int lo, int hi)
{
    // Written as a negation because NaN fails every comparison; a plain v < lo would let it
    // through to the integer cast, which is undefined for NaN.
    if (!(v >= float(lo)))
        return lo;
    if (v >= float(hi))
        return hi;
    return int(v);
}

int ToIntSaturated(float v)
{
    if (std::isnan(v))
        return 0;
    // As a float this constant is 2147483648, one more than an int can hold, so equality has to
    // saturate too.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int(v);
}

float ResolveValue(const PassStateValuePair& pair, const PropertySheet* sheet, const ShaderPassContext& context)
{
    // Property -1 marks a value fixed in the shader; any other index is looked up for each
    // resolve.
    if (pair.property == -1)
        return pair.constant;
    FastPropertyName name;
    name.index = pair.property;
    PropertyLocation where = {-1, kPropertySourceDefault};
    return ResolveFloatProperty(sheet, &context.properties, name, where);
}

// Mirrors four neighbouring state values; the face lambda in ResolveState reads them by offset in
// this same order.
struct StencilFaceValues
{
    uint8_t comp, pass, fail, zfail;
};

// Which state values CollectStateProperties visits, in its order.
constexpr int kCollectOrder[] = {
    kPassSrcBlend,
    kPassDstBlend,
    kPassSrcBlendAlpha,
    kPassDstBlendAlpha,
    kPassColorMask,
    kPassAlphaToMask,
    kPassBlendOp,
    kPassBlendOpAlpha,
    kPassZWrite,
    kPassZTest,
    kPassCull,
    kPassDepthBias,
    kPassSlopeDepthBias,
    kPassStencilReadMask,
    kPassStencilWriteMask,
    kPassStencilComp,
    kPassStencilPass,
    kPassStencilFail,
    kPassStencilZFail,
    kPassStencilCompFront,
    kPassStencilPassFront,
    kPassStencilFailFront,
    kPassStencilZFailFront,
    kPassStencilCompBack,
    kPassStencilPassBack,
    kPassStencilFailBack,
    kPassStencilZFailBack,
};
// Checks just the number of entries. Each state value still has to be listed once, or a property
// driving it would be missing from the state key.
static_assert(sizeof(kCollectOrder) / sizeof(kCollectOrder[0]) == kPassStateValueCount);

// Keeps first-seen order. The key hashes values in list order, so a changed order would give other
// keys for the same state.
void AddOnce(dynamic_array<int>& list, int value)
{
    for (int v : list)
        if (v == value)
            return;
    list.push_back(value);
}
} // namespace

// 255 leaves all eight mask bits on. Comparison 8 together with zero operations is what
// ResolveState reads as a stencil face not in use, so an untouched pass leaves stencil disabled.
Pass::Pass(int type) : m_Type(type)
{
    m_State[kPassStencilReadMask].constant = 255.0f;
    m_State[kPassStencilWriteMask].constant = 255.0f;
    m_State[kPassStencilComp].constant = 8.0f;
    m_State[kPassStencilCompFront].constant = 8.0f;
    m_State[kPassStencilCompBack].constant = 8.0f;
}

Pass::~Pass()
{
    for (ShaderProgram*& program : m_Programs)
        if (program != nullptr)
        {
            // Gives back the reference SetProgram took for this stage.
            program->Release();
            program = nullptr;
        }
}

// The pass may be gone on return, so a caller must not touch it after giving up its own reference.
void Pass::Release()
{
    if (--m_RefCount == 0)
    {
        Pass* self = this;
        VELKA_DELETE(self, kMemShader);
    }
}

void Pass::ComputeLightModeAndOptions()
{
    // Resets first, so a missing or unknown tag leaves mode 0 even if an earlier call had found
    // another.
    m_LightMode = 0;
    const auto mode = m_Tags.find(kShaderTagLightMode);
    if (mode != m_Tags.end())
    {
        const char* text = ShaderTagIDToString(mode->second);
        const int found = FindLightMode(text);
        if (found < 0)
        {
            VelkaStr message("Invalid lightMode: ");
            message += text;
            ErrorString(message.c_str());
        }
        else
            m_LightMode = found;
    }
    m_RequiresSoftVegetation = false;
    const auto options = m_Tags.find(kShaderTagRequireOptions);
    if (options != m_Tags.end())
    {
        VelkaStr upper(ShaderTagIDToString(options->second));
        // Raises ASCII letters by hand, independent of the locale, so the tag may be written in
        // either case. The option is then searched as a substring and may stand anywhere in the
        // text.
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        m_RequiresSoftVegetation = std::strstr(upper.c_str(), kSoftVegetationOption) != nullptr;
    }
}

// A grab pass depends on hooks and render texture support alone. A normal pass needs both a vertex
// and a fragment program, must not be broken, and must use blending the hardware can do.
bool Pass::IsSupported() const
{
    const GraphicsCaps& caps = gGraphicsCaps;
    if (m_Type == kPassTypeGrab)
    {
        const bool renderTextures = s_GrabPassHooks.renderTexturesEnabled != nullptr && s_GrabPassHooks.renderTexturesEnabled();
        return renderTextures && caps.npotRenderTextures > 0 && caps.hasRenderToTexture;
    }
    if (m_Programs[kShaderVertex] == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' has no vertex shader\n", gCurrentShaderName.c_str(), m_Name.c_str());
        return false;
    }
    if (m_Programs[kShaderFragment] == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' has no fragment shader\n", gCurrentShaderName.c_str(), m_Name.c_str());
        return false;
    }
    if (m_Broken)
        return false;
    GfxBlendState blend;
    // Judges a single state: the first one cached, or else the values resolved without a sheet in
    // the default context. Values a material sets later are not examined here.
    if (!m_StateCache.empty())
        blend = m_StateCache[0].blend->sourceState;
    else
        blend = ResolveState(nullptr, GetDefaultPassContext()).blend;
    // These factors multiply a colour by itself or by its own complement, source with source or
    // destination with destination, which needs a capability of its own.
    if (!caps.hasMultiplicativeBlend && (blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
                                         blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor))
        return false;
    if (!caps.hasSeparateAlphaBlend && (blend.srcBlend != blend.srcBlendAlpha || blend.dstBlend != blend.dstBlendAlpha))
        return false;
    // Both bounds are included. The tests below split the operations into bands, 1 to 2, 3 to 4, 5
    // to 20 and 21 to 35, each tied to a capability; 0 needs none.
    const auto inRange = [](int op, int lo, int hi) { return op >= lo && op <= hi; };
    const int op = blend.blendOp;
    const int opAlpha = blend.blendOpAlpha;
    if (!caps.hasBlendSub && (inRange(op, 1, 2) || inRange(opAlpha, 1, 2)))
        return false;
    if (!caps.hasBlendMinMax && (inRange(op, 3, 4) || inRange(opAlpha, 3, 4)))
        return false;
    if (!caps.hasBlendLogicOps && inRange(op, 5, 20))
        return false;
    // Operations from 21 up must be the same for colour and alpha: 21 with alpha 0 is refused even
    // where the capability exists.
    if (inRange(op, 21, 35) && (!caps.hasBlendAdvanced || opAlpha != op))
        return false;
    // Catches the reverse mix, such as colour 0 with alpha 21, which the test above does not see
    // because it looks at the colour operation first.
    if (inRange(opAlpha, 21, 35) && opAlpha != op)
        return false;
    return true;
}

// Lists the properties that drive this pass's state and adds them to the shader-wide list.
// ComputeStateKey later hashes the values of such a list, so a property left out could change
// without selecting another state.
void Pass::CollectStateProperties(const PropertySheet* defaults, dynamic_array<int>& shaderWide)
{
    m_StateProperties.clear();
    for (int which : kCollectOrder)
    {
        const int property = m_State[which].property;
        if (property == -1 || static_cast<uint32_t>(property) >= kBuiltinParamVectorBits)
            continue;
        AddOnce(m_StateProperties, property);
        FastPropertyName name;
        name.index = property;
        // The default sheet has no float of this name. The flag makes ApplyNormalPass compute a
        // key from this pass's own list instead of relying on the caller's.
        if (defaults == nullptr || defaults->FindFloatOffset(name) < 0)
            m_StateUsesUndeclaredProperties = true;
    }
    for (int property : m_StateProperties)
        AddOnce(shaderWide, property);
}

// Turns the stored constants and properties into one complete state. It changes nothing in the
// pass, so it can also serve the support check before a device exists.
PassResolvedState Pass::ResolveState(const PropertySheet* sheet, const ShaderPassContext& context) const
{
    float v[kPassStateValueCount];
    for (int i = 0; i < kPassStateValueCount; ++i)
        v[i] = ResolveValue(m_State[i], sheet, context);

    PassResolvedState out;
    // Clears padding as well, so no byte of the result starts out undefined.
    std::memset(&out, 0, sizeof(out));
    // Each clamp keeps the value within its narrower field: a colour mask of 20 becomes 15, and a
    // blend factor of -3 becomes 0.
    out.blend.renderTargetWriteMask = uint32_t(ClampToInt(v[kPassColorMask], 0, 15));
    out.blend.srcBlend = uint8_t(ClampToInt(v[kPassSrcBlend], 0, 10));
    out.blend.dstBlend = uint8_t(ClampToInt(v[kPassDstBlend], 0, 10));
    out.blend.srcBlendAlpha = uint8_t(ClampToInt(v[kPassSrcBlendAlpha], 0, 10));
    out.blend.dstBlendAlpha = uint8_t(ClampToInt(v[kPassDstBlendAlpha], 0, 10));
    out.blend.blendOp = uint8_t(ClampToInt(v[kPassBlendOp], 0, 35));
    out.blend.blendOpAlpha = uint8_t(ClampToInt(v[kPassBlendOpAlpha], 0, 35));
    // Any value other than zero switches this on, NaN included, since NaN compares unequal to
    // zero.
    out.blend.alphaToMask = v[kPassAlphaToMask] != 0.0f;
    out.depth.depthWrite = v[kPassZWrite] != 0.0f;
    out.depth.depthFunc = uint8_t(ClampToInt(v[kPassZTest], 0, 8));
    const int cull = ClampToInt(v[kPassCull], 0, 2);
    out.raster.cullMode = CullMode(cull);
    // The constant bias loses its fraction, 1.7 becoming 1, while the slope bias below stays a
    // float and is not clamped.
    out.raster.depthBias = ToIntSaturated(v[kPassDepthBias]);
    out.raster.slopeScaledDepthBias = v[kPassSlopeDepthBias];

    // Reads one face from four consecutive values starting at first, so comparison, pass, fail and
    // depth-fail must stay adjacent in the state enumeration.
    const auto face = [&](int first, bool& inUse) {
        StencilFaceValues f;
        f.comp = uint8_t(ClampToInt(v[first], 0, 8));
        f.pass = uint8_t(ClampToInt(v[first + 1], 0, 7));
        f.fail = uint8_t(ClampToInt(v[first + 2], 0, 7));
        f.zfail = uint8_t(ClampToInt(v[first + 3], 0, 7));
        inUse = f.comp != 8 || f.pass != 0 || f.fail != 0 || f.zfail != 0;
        // A value driven by a property counts as in use even when it resolves to the default now,
        // so stencil stays enabled for such a pass whatever the material holds.
        for (int i = first; i < first + 4; ++i)
            inUse |= m_State[i].property != -1;
        return f;
    };
    bool generalInUse, frontInUse, backInUse;
    const StencilFaceValues general = face(kPassStencilComp, generalInUse);
    const StencilFaceValues explicitFront = face(kPassStencilCompFront, frontInUse);
    const StencilFaceValues explicitBack = face(kPassStencilCompBack, backInUse);
    const StencilFaceValues none = {8, 0, 0, 0};
    StencilFaceValues front = none, back = none;
    bool frontUsed = false, backUsed = false;
    // The general values go in first and the explicit ones after, so the explicit ones win. With
    // back faces culled, the general set reaches the front face alone.
    if (generalInUse)
    {
        // Culling front faces leaves only back faces to stencil, and the reverse.
        if (cull != kCullFront)
        {
            front = general;
            frontUsed = true;
        }
        if (cull != kCullBack)
        {
            back = general;
            backUsed = true;
        }
    }
    // Replaces the whole face, with no merging. If the general set has comparison 3 and pass 2,
    // and the front gives just comparison 5, the front becomes 5, 0, 0, 0. Culling is not
    // consulted here.
    if (frontInUse)
    {
        front = explicitFront;
        frontUsed = true;
    }
    if (backInUse)
    {
        back = explicitBack;
        backUsed = true;
    }
    // One switch covers both faces; a face without settings keeps comparison 8 and zero operations
    // while the other one is tested.
    out.stencil.stencilEnable = frontUsed || backUsed;
    out.stencil.readMask = uint8_t(ClampToInt(v[kPassStencilReadMask], 0, 255));
    out.stencil.writeMask = uint8_t(ClampToInt(v[kPassStencilWriteMask], 0, 255));
    out.stencil.stencilFuncFront = front.comp;
    out.stencil.stencilPassOpFront = front.pass;
    out.stencil.stencilFailOpFront = front.fail;
    out.stencil.stencilZFailOpFront = front.zfail;
    out.stencil.stencilFuncBack = back.comp;
    out.stencil.stencilPassOpBack = back.pass;
    out.stencil.stencilFailOpBack = back.fail;
    out.stencil.stencilZFailOpBack = back.zfail;
    return out;
}

// Returns a position in m_StateCache, which stays valid when the vector grows, as a pointer to an
// entry would not. A known key returns before anything is resolved, so two different states must
// not share a key. Without a device the result equals the cache size and must not be used as an
// index.
size_t Pass::GetOrCreateStateObjects(uint32_t stateKey, const PropertySheet* sheet, const ShaderPassContext& context)
{
    for (size_t i = 0; i < m_StateCache.size(); ++i)
        if (m_StateCache[i].key == stateKey)
            return i;
    // A shader loaded before the device (one the preloaded managers name):
    // its first draw makes the objects.
    if (!IsGfxDeviceCreated())
        return m_StateCache.size();
    const PassResolvedState state = ResolveState(sheet, context);
    GfxDevice& device = GetGfxDevice();
    PassStateCacheEntry entry;
    entry.key = stateKey;
    entry.blend = device.CreateBlendState(state.blend);
    entry.depth = device.CreateDepthState(state.depth);
    entry.raster = device.CreateRasterState(state.raster);
    entry.stencil = device.CreateStencilState(state.stencil);
    m_StateCache.push_back(entry);
    return m_StateCache.size() - 1;
}

// An unusable program marks the pass broken and leaves the stage as it was; nothing here clears
// that mark again.
void Pass::SetProgram(int stage, ShaderProgram* program)
{
    if (program == nullptr || !program->IsUsable())
    {
        m_Broken = true;
        return;
    }
    // Taken before the old reference is released, so setting the same program again cannot destroy
    // it in between.
    program->AddRef();
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    // Collected from each stage as it is set, so that RemoveFailedVariants can drop a keyword set
    // from all stages and not just the one where it failed.
    for (const ShaderKeywordSet& failed : program->GetFailedKeywordSets())
        m_FailedKeywordSets.push_back(failed);
    program->ComputeHasShadowVariants();
}

void Pass::RemoveFailedVariants()
{
    if (m_FailedKeywordSets.empty())
        return;
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr)
        {
            program->RemoveFailedVariants(m_FailedKeywordSets);
            // A program can lose its last usable variant here, and the pass cannot be drawn
            // without that stage.
            if (!program->IsUsable())
                m_Broken = true;
        }
}

bool Pass::HasShadowVariants() const
{
    for (const ShaderProgram* program : m_Programs)
        if (program != nullptr && program->HasShadowVariants())
            return true;
    return false;
}

// Fills out with one variant per stage. When a stage fails, its keyword sets are marked failed in
// all programs and the choice starts over, so the stages do not end up with variants picked under
// different failures. If nothing usable remains, the error shader's programs are put in and the
// shader is queued for reporting. Entries may still be null, and callers must allow for that.
void Pass::ChooseSubPrograms(const ShaderKeywordSet& keywords, Shader* shader, SubProgram* out[kShaderTypeCount])
{
    for (int s = 0; s < kShaderTypeCount; ++s)
        out[s] = nullptr;
    int failures = 0;
    for (int stage = 0; stage < kShaderTypeCount;)
    {
        ShaderProgram* program = m_Programs[stage];
        if (program == nullptr)
        {
            ++stage;
            continue;
        }
        ShaderKeywordSet used;
        int status = kSubProgramOK;
        SubProgram* chosen = program->GetSubProgram(keywords, used, status);
        // A null choice without the failed status is accepted: the stage stays empty and no retry
        // is made.
        if (status != kSubProgramFailed)
        {
            out[stage] = chosen;
            ++stage;
            continue;
        }
        for (ShaderProgram* p : m_Programs)
            if (p != nullptr)
            {
                // Marks both the set asked for and the set of the variant tried, which may differ
                // when no variant matches the request exactly.
                AppendKeywordSetOnce(p->GetFailedKeywordSets(), keywords);
                AppendKeywordSetOnce(p->GetFailedKeywordSets(), used);
                // A cached choice may be one of the sets just failed.
                p->ForgetCachedChoices();
            }
        for (int s = 0; s < kShaderTypeCount; ++s)
            out[s] = nullptr;
        ++failures;
        // Failures one to nine restart from the first stage. From the tenth on the loop just moves
        // forward, which guarantees that it ends; the result is discarded below because stands
        // requires fewer than ten.
        if (failures < 10)
            stage = 0;
        else
            ++stage;
    }

    if (failures > 0)
    {
        // Gathers the sets from the programs into the pass, because RemoveFailedVariants works
        // from the pass's own list.
        for (ShaderProgram* p : m_Programs)
            if (p != nullptr)
                for (const ShaderKeywordSet& failed : p->GetFailedKeywordSets())
                    AppendKeywordSetOnce(m_FailedKeywordSets, failed);
        if (!m_FailedKeywordSets.empty())
        {
            // The chosen variants are never among the failed sets (those
            // were failed before the last retry), so out stays valid.
            for (int s = 0; s < kShaderTypeCount; ++s)
                if (out[s] != nullptr && ContainsKeywordSet(m_FailedKeywordSets, out[s]->GetKeywords()))
                    out[s] = nullptr;
            RemoveFailedVariants();
        }
    }

    // Evaluated after the removal above, which may itself have marked the pass broken.
    bool stands = !m_Broken && failures < 10;
    // A fragment program of the fragment-only kind cannot be drawn without a vertex program; other
    // kinds are let through.
    if (stands && out[kShaderVertex] == nullptr && out[kShaderFragment] != nullptr)
    {
        const GpuProgram* fragment = out[kShaderFragment]->GetGpuProgram();
        if (fragment != nullptr && fragment->m_ImplementationID == kGpuProgramKindFragmentOnly)
            stands = false;
    }
    if (stands)
        return;

    for (int s = 0; s < kShaderTypeCount; ++s)
        out[s] = nullptr;
    IntShader* error = GetErrorIntShader();
    if (error != nullptr && !error->subShaders.empty() && !error->GetActiveSubShader().passes.empty())
    {
        Pass* errorPass = error->GetActiveSubShader().passes[0];
        // If this is the error pass itself, its programs have just failed, so all stages stay
        // empty instead of being filled from the same pass.
        if (errorPass != this)
            for (int s = 0; s < kShaderTypeCount; ++s)
            {
                ShaderProgram* p = errorPass->m_Programs[s];
                if (p != nullptr && p->GetSubProgramCount() > 0)
                {
                    // Takes the first variant whatever the keywords are, and compiles it at once
                    // because it has not come through the selection above.
                    out[s] = p->GetSubProgramAt(0);
                    out[s]->EnsureCompiled();
                }
            }
    }
    if (failures > 0)
        Shader::QueueShaderWithFailedVariants(shader);
    else
        Shader::QueueShaderWithoutVariants(shader);
}

// Binds the chosen variants together with their parameter values. A threadable device receives the
// values as flat blocks, one per stage; any other device gets the variants and resolves the values
// itself. Empty stages are passed on as null.
void SetShaders(SubProgram* const programs[kShaderTypeCount], const PropertySheet* sheet, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(programs, sheet, context);
        return;
    }
    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    // The device copies the values before it returns, so the usual small
    // blocks live on the stack instead of taking the heap on every pass.
    constexpr int kLocalValueBytes = 512;
    // A row is 512 bytes, a multiple of 16, so the block of each stage starts aligned and not just
    // the first.
    alignas(16) uint8_t local[kShaderTypeCount][kLocalValueBytes];
    bool heap[kShaderTypeCount] = {};
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        SubProgram* sub = programs[s];
        if (sub == nullptr)
            continue;
        GpuProgramParameters& p = sub->GetParameters();
        // Has to come before the size and the values are read, as in ComputeParameterHash.
        p.EnsurePrepared();
        gpuPrograms[s] = sub->GetGpuProgram();
        params[s] = &p;
        if (p.GetValuesSize() > 0)
        {
            // A block of exactly 512 bytes still fits the stack row; 513 goes to the heap. A stage
            // without values keeps a null buffer.
            heap[s] = p.GetValuesSize() > kLocalValueBytes;
            buffers[s] = heap[s] ? static_cast<uint8_t*>(VELKA_MALLOC(kMemTempAlloc, size_t(p.GetValuesSize()))) : local[s];
            bool missing = false;
            p.WriteValues(sheet, context, buffers[s], buffers[s], nullptr, &missing);
        }
    }
    const uint8_t* constBuffers[kShaderTypeCount];
    for (int s = 0; s < kShaderTypeCount; ++s)
        constBuffers[s] = buffers[s];
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(gpuPrograms, params, constBuffers);
    for (int s = 0; s < kShaderTypeCount; ++s)
        if (heap[s])
            VELKA_FREE(kMemTempAlloc, buffers[s]);
}

// Returns the vertex variant's channel assignments, or null when that stage is empty. A device
// must exist, because GetOrCreateStateObjects otherwise returns a position past the end of the
// cache.
const ChannelAssigns* Pass::ApplyNormalPass(uint32_t stateKey, const PropertySheet* sheet, ShaderPassContext& context, Shader* shader)
{
    SubProgram* programs[kShaderTypeCount];
    ChooseSubPrograms(context.keywords, shader, programs);
    SetShaders(programs, sheet, context);
    const ChannelAssigns* channels = programs[kShaderVertex] != nullptr ? &programs[kShaderVertex]->GetChannels() : nullptr;

    size_t position = 0;
    if (m_StateUsesUndeclaredProperties)
    {
        // Replaces the caller's key by one over this pass's own properties, then creates the state
        // if those values are new.
        stateKey = ComputeStateKey(m_StateProperties, sheet, context);
        position = GetOrCreateStateObjects(stateKey, sheet, context);
    }
    else
    {
        // An empty cache is filled under key 0, the key of a pass whose state depends on no
        // properties. If the search then finds no match, position 0 stands and the first entry is
        // used.
        if (m_StateCache.empty())
            GetOrCreateStateObjects(0, sheet, context);
        for (size_t i = 0; i < m_StateCache.size(); ++i)
            if (m_StateCache[i].key == stateKey)
            {
                position = i;
                break;
            }
    }
    const PassStateCacheEntry& entry = m_StateCache[position];
    GfxDevice& device = GetGfxDevice();
    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetRasterState(entry.raster);
    // Resolved on each application and kept out of the cached objects, so materials that differ
    // only in the reference value share one stencil state.
    const int stencilRef = ToIntSaturated(ResolveValue(m_StencilRef, sheet, context));
    if (gPassStencilAllowed)
        device.SetStencilState(entry.stencil, stencilRef);
    else
        device.SetPassStencilRef(stencilRef);
    return channels;
}

// A grab pass binds no programs and therefore returns null even when it succeeds; null does not
// signal failure. It stops early when the hooks, the camera or the texture are missing, leaving
// the global texture property as it was.
const ChannelAssigns* Pass::ApplyPass(uint32_t stateKey, const PropertySheet* sheet, ShaderPassContext& context, Shader* shader)
{
    if (m_Type == kPassTypeNormal)
        return ApplyNormalPass(stateKey, sheet, context, shader);
    if (m_Type != kPassTypeGrab || s_GrabPassHooks.getCurrentCamera == nullptr)
        return nullptr;
    void* camera = s_GrabPassHooks.getCurrentCamera();
    if (camera == nullptr)
        return nullptr;
    void* texture = GrabPass::GrabTexture(camera, m_GrabTextureName);
    if (texture == nullptr)
        return nullptr;
    if (s_GrabPassHooks.setFilterMode != nullptr)
        s_GrabPassHooks.setFilterMode(texture, 1);
    if (s_GrabPassHooks.setGlobalProperty != nullptr)
    {
        // Looked up per grab (a few a frame at most), never kept in a static:
        // a kept number would outlive a fresh name registry.
        const int name = m_GrabTextureName == -1 ? FastPropertyName("_GrabTexture").index : m_GrabTextureName;
        s_GrabPassHooks.setGlobalProperty(texture, name);
    }
    return nullptr;
}

// An empty list gives 0, matching the key ApplyNormalPass uses for its first entry. The raw bytes
// are hashed, so 0.0 and -0.0 give different keys, which costs an extra cache entry but not a
// wrong state.
uint32_t ComputeStateKeyOfValues(const float* values, size_t count)
{
    if (count == 0)
        return 0;
    return MurmurHash2(values, count * sizeof(float), kStateHashSeed);
}

// Hashes values as resolved, before clamping: cull values 1.2 and 1.7 get separate keys although
// both resolve to 1.
uint32_t ComputeStateKey(const dynamic_array<int>& properties, const PropertySheet* sheet, const ShaderPassContext& context)
{
    if (properties.empty())
        return 0;
    float stackValues[64];
    std::vector<float> heapValues;
    float* values = stackValues;
    // Up to 64 values stay on the stack; the vector is declared outside this block so that its
    // memory lives until the hash is done.
    if (properties.size() > 64)
    {
        heapValues.resize(properties.size());
        values = heapValues.data();
    }
    for (size_t i = 0; i < properties.size(); ++i)
    {
        FastPropertyName name;
        name.index = properties[i];
        PropertyLocation where = {-1, kPropertySourceDefault};
        values[i] = ResolveFloatProperty(sheet, &context.properties, name, where);
    }
    return ComputeStateKeyOfValues(values, properties.size());
}

// Hashes the pass address, the keywords and the values of each chosen variant, so equal results
// suggest draws that can share their setup. The address makes the hash meaningful within this
// process and the life of the pass. Failed choices are not handled here as they are in
// ChooseSubPrograms.
uint32_t Pass::ComputeParameterHash(const ShaderKeywordSet& keywords, Shader*, const PropertySheet* sheet, ShaderPassContext& context)
{
    SubProgram* chosen[kShaderTypeCount] = {};
    // Must add up to exactly what is written below. With 8-byte pointers the header takes 8 + 16 =
    // 24 bytes; values of 64 and 32 bytes bring the total to 120.
    size_t size = sizeof(Pass*) + sizeof(ShaderKeywordSet);
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        if (m_Programs[s] == nullptr)
            continue;
        ShaderKeywordSet used;
        int status = kSubProgramOK;
        chosen[s] = m_Programs[s]->GetSubProgram(keywords, used, status);
        if (chosen[s] != nullptr)
        {
            chosen[s]->EnsureCompiled();
            chosen[s]->GetParameters().EnsurePrepared();
            size += size_t(chosen[s]->GetParameters().GetValuesSize());
        }
    }
    uint8_t stackBuffer[kPassStackBufferBytes];
    uint8_t* buffer = size < kPassStackBufferBytes ? stackBuffer : static_cast<uint8_t*>(VELKA_MALLOC(kMemTempAlloc, size));
    // Bytes that WriteValues leaves untouched would otherwise hold stack or heap remains and make
    // equal inputs hash differently.
    std::memset(buffer, 0, size);
    const Pass* self = this;
    std::memcpy(buffer, &self, sizeof(self));
    std::memcpy(buffer + sizeof(self), &keywords, sizeof(keywords));
    uint8_t* at = buffer + sizeof(self) + sizeof(keywords);
    for (SubProgram* sub : chosen)
        if (sub != nullptr && sub->GetParameters().GetValuesSize() > 0)
        {
            bool missing = false;
            uint8_t* end = sub->GetParameters().WriteValues(sheet, context, at, at, nullptr, &missing);
            // Advances by the full declared size and not by the end WriteValues returns, so a
            // stage keeps its place. In the example above the second block starts at 24 + 64 = 88.
            at += sub->GetParameters().GetValuesSize();
            (void)end;
        }
    const uint32_t hash = MurmurHash2(buffer, size, kStateHashSeed);
    if (buffer != stackBuffer)
        VELKA_FREE(kMemTempAlloc, buffer);
    return hash;
}

// ---- Grab pass

namespace
{
struct NamedGrab
{
    int name;
    void* texture;
};
// The unnamed texture is replaced at each grab, while a named one is kept and shared until
// ReleaseTextures or Reset.
void* s_UnnamedGrab = nullptr;
std::vector<NamedGrab> s_NamedGrabs;

void* NewGrabTexture(int width, int height, bool hdr)
{
    if (s_GrabPassHooks.getTempBuffer == nullptr)
        return nullptr;
    void* texture = s_GrabPassHooks.getTempBuffer(width, height, 2, hdr ? 9 : 7, 0, 0, 1);
    if (texture != nullptr && s_GrabPassHooks.setName != nullptr)
        s_GrabPassHooks.setName(texture, "GrabPass Temp");
    return texture;
}

void Grab(void* texture, const GrabPassCameraInfo& info)
{
    // floor makes negative positions round to the nearest as well: -1.2 gives -1, where a bare
    // cast of -0.7 would give 0.
    const auto round = [](float v) { return int(std::floor(v + 0.5f)); };
    if (s_GrabPassHooks.grabPixels != nullptr)
        s_GrabPassHooks.grabPixels(texture, round(info.renderX), round(info.renderY), round(info.renderWidth), round(info.renderHeight));
    if (s_GrabPassHooks.correctVerticalTexelSize != nullptr)
        s_GrabPassHooks.correctVerticalTexelSize(texture, false);
}
} // namespace

namespace GrabPass
{
// Returns a texture holding the grabbed picture, or null when the camera or buffer hooks are
// missing or no buffer is available. The cached pointers here keep ownership, so a caller must not
// release the result.
void* GrabTexture(void* camera, int grabName)
{
    if (s_GrabPassHooks.getCameraInfo == nullptr)
        return nullptr;
    GrabPassCameraInfo info;
    s_GrabPassHooks.getCameraInfo(camera, info);
    int width = 0, height = 0;
    // The size of the active render texture takes precedence; the camera's pixel size, rounded so
    // that 1919.6 becomes 1920, is the fallback.
    if (s_GrabPassHooks.getActiveRenderTextureSize == nullptr || !s_GrabPassHooks.getActiveRenderTextureSize(width, height))
    {
        width = int(info.pixelWidth + 0.5f);
        height = int(info.pixelHeight + 0.5f);
    }
    if (grabName == -1)
    {
        // The previous buffer goes back before a new one is requested, so a pointer from an
        // earlier unnamed grab must not be used after this.
        if (s_UnnamedGrab != nullptr && s_GrabPassHooks.releaseTempBuffer != nullptr)
            s_GrabPassHooks.releaseTempBuffer(s_UnnamedGrab);
        s_UnnamedGrab = NewGrabTexture(width, height, info.hdr);
        if (s_UnnamedGrab != nullptr)
            Grab(s_UnnamedGrab, info);
        return s_UnnamedGrab;
    }
    // The first grab under a name is the one that copies. Later passes asking for that name get
    // the same picture, even if more has been drawn or the size has changed since.
    for (const NamedGrab& g : s_NamedGrabs)
        if (g.name == grabName)
            return g.texture;
    void* texture = NewGrabTexture(width, height, info.hdr);
    // A failed request is not recorded, so the next grab of this name tries again.
    if (texture == nullptr)
        return nullptr;
    s_NamedGrabs.push_back({grabName, texture});
    Grab(texture, info);
    return texture;
}

// Ends the sharing of named grabs: the next request for a name copies the picture anew. Without
// the release hook the pointers are just forgotten.
void ReleaseTextures()
{
    if (s_GrabPassHooks.releaseTempBuffer != nullptr)
    {
        if (s_UnnamedGrab != nullptr)
            s_GrabPassHooks.releaseTempBuffer(s_UnnamedGrab);
        for (const NamedGrab& g : s_NamedGrabs)
            s_GrabPassHooks.releaseTempBuffer(g.texture);
    }
    s_UnnamedGrab = nullptr;
    s_NamedGrabs.clear();
}

// Forgets the textures without handing them to releaseTempBuffer, unlike ReleaseTextures, so it
// suits textures that no longer need returning.
void Reset()
{
    s_UnnamedGrab = nullptr;
    s_NamedGrabs.clear();
}
} // namespace GrabPass
} // namespace Corvex
