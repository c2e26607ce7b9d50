#pragma once
// Pass setup: one pass of a runtime shader with its render-state values
// (constants or material property numbers), the device state objects it
// caches per state key, its program lists per stage, and ApplyPass, which
// chooses the variants, hands programs and values to the device and sets
// blend, depth, raster and stencil state. A grab pass copies the screen into
// a temporary render texture instead.
// Threading: main thread. With a threaded device the parameter values are
// copied at the call, so the render thread never reads the sheets.
// Ownership: passes are shared by sub-shaders through a reference count
// (starts at 1); a pass owns its tag map and its references to program lists.
// Errors: a pass whose variants cannot run draws with the error shader's
// programs; missing properties read as 0.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

class Shader;
struct ChannelAssigns;

// Render loops clear it while deferred rendering owns the stencil.
extern bool gPassStencilAllowed;

namespace Corvex
{
class PropertySheet;
class ShaderPassContext;
class ShaderProgram;
class SubProgram;

// The 27 render-state values of a pass, in their order.
enum PassStateValue : int
{
    kPassSrcBlend = 0,
    kPassDstBlend,
    kPassSrcBlendAlpha,
    kPassDstBlendAlpha,
    kPassBlendOp,
    kPassBlendOpAlpha,
    kPassColorMask,
    kPassAlphaToMask,
    kPassZWrite,
    kPassZTest,
    kPassCull,
    kPassDepthBias,
    kPassSlopeDepthBias,
    kPassStencilReadMask,
    kPassStencilWriteMask,
    kPassStencilComp, // the general set: comparison, pass, fail, depth fail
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
    kPassStateValueCount,
};
static_assert(kPassStateValueCount == 27);

struct PassStateValuePair
{
    float constant = 0.0f;
    int property = -1; // -1: the constant stands
};

enum PassType : int
{
    kPassTypeNormal = 0,
    kPassTypeGrab = 2,
};

struct PassStateCacheEntry
{
    uint32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

// The descriptions one state key resolves to (before the device objects are made).
struct PassResolvedState
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
};

class Pass
{
public:
    explicit Pass(int type);
    Pass(const Pass&) = delete;
    // Owners call Release; the last one destroys.
    ~Pass();
    Pass& operator=(const Pass&) = delete;

    void AddRef() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Channels of the vertex sub-program, or null (always null for a grab pass).
    const ChannelAssigns* ApplyPass(uint32_t stateKey, const PropertySheet* sheet, ShaderPassContext& context, Shader* shader);
    const ChannelAssigns* ApplyNormalPass(uint32_t stateKey, const PropertySheet* sheet, ShaderPassContext& context, Shader* shader);

    // The sub-programs for the context's keywords (Part of variant choice);
    // out holds six, by stage.
    void ChooseSubPrograms(const ShaderKeywordSet& keywords, Shader* shader, SubProgram* out[kShaderTypeCount]);

    void CollectStateProperties(const PropertySheet* defaults, dynamic_array<int>& shaderWide);
    // Position of the key's entry in the state cache, made when new; with no
    // device nothing is made and the answer is the cache's size.
    size_t GetOrCreateStateObjects(uint32_t stateKey, const PropertySheet* sheet, const ShaderPassContext& context);
    PassResolvedState ResolveState(const PropertySheet* sheet, const ShaderPassContext& context) const;
    uint32_t ComputeParameterHash(const ShaderKeywordSet& keywords, Shader* shader, const PropertySheet* sheet, ShaderPassContext& context);

    // Variant lists.
    void SetProgram(int stage, ShaderProgram* program);
    void RemoveFailedVariants();
    ShaderProgram* GetProgram(int stage) const { return m_Programs[stage]; }
    bool HasShadowVariants() const;

    // Light mode and options from the tags; reports an unknown light mode.
    void ComputeLightModeAndOptions();
    bool IsSupported() const;

    PassStateValuePair& StateValue(int which) { return m_State[which]; }
    const PassStateValuePair& StateValue(int which) const { return m_State[which]; }
    PassStateValuePair& StencilRef() { return m_StencilRef; }

    int GetType() const { return m_Type; }
    int GetLightMode() const { return m_LightMode; }
    bool RequiresSoftVegetation() const { return m_RequiresSoftVegetation; }
    const VelkaStr& GetName() const { return m_Name; }
    void SetName(const VelkaStr& name) { m_Name = name; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int name) { m_GrabTextureName = name; }
    GpuProgramUsedNames& GetProgramProperties() { return m_ProgramProperties; }
    const GpuProgramUsedNames& GetProgramProperties() const { return m_ProgramProperties; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    bool IsBroken() const { return m_Broken; }
    const dynamic_array<ShaderKeywordSet>& GetFailedKeywordSets() const { return m_FailedKeywordSets; }
    const dynamic_array<int>& GetStateProperties() const { return m_StateProperties; }
    bool StateUsesUndeclaredProperties() const { return m_StateUsesUndeclaredProperties; }
    const dynamic_array<PassStateCacheEntry>& GetStateCache() const { return m_StateCache; }

private:

    dynamic_array<PassStateCacheEntry> m_StateCache{kMemShader};
    PassStateValuePair m_State[kPassStateValueCount];
    PassStateValuePair m_StencilRef;
    ShaderProgram* m_Programs[kShaderTypeCount] = {};
    dynamic_array<ShaderKeywordSet> m_FailedKeywordSets{kMemShader};
    dynamic_array<int> m_StateProperties{kMemShader};
    GpuProgramUsedNames m_ProgramProperties;
    ShaderTagMap m_Tags;
    VelkaStr m_Name;
    int m_Type;
    int m_LightMode = 0;
    int m_RefCount = 1;
    int m_GrabTextureName = -1;
    int m_GpuProgramID = -1;
    bool m_Broken = false;
    bool m_RequiresSoftVegetation = false;
    bool m_StateUsesUndeclaredProperties = false;
};

// Hands the six sub-programs to the device: directly on a device that does
// not record for another thread, else as prepared value buffers.
void SetShaders(SubProgram* const programs[kShaderTypeCount], const PropertySheet* sheet, ShaderPassContext& context);

// 0 for an empty list; else MurmurHash2 (seed 0x9747B28C) of the listed
// properties' float values in order.
uint32_t ComputeStateKey(const dynamic_array<int>& properties, const PropertySheet* sheet, const ShaderPassContext& context);
uint32_t ComputeStateKeyOfValues(const float* values, size_t count);

// Grab textures: "GrabPass Temp" temporaries, one per name per frame.
namespace GrabPass
{
void* GrabTexture(void* camera, int grabName);
void ReleaseTextures();
void Reset();
} // namespace GrabPass
} // namespace Corvex
