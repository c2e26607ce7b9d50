#pragma once
// The runtime shader: sub-shaders (best first) of shared passes, the default
// property sheet, fallback and dependencies, and what is decided over them
// after conversion: render queues, the active sub-shader for the LOD limit,
// the sub-shader of each rendering path, light modes, the removal of what
// the device cannot run, and fallback and dependency resolution.
// Threading: main thread; no lock.
// Ownership: an IntShader owns its sub-shaders and its default sheet's
// reference; sub-shaders hold references to their passes. kMemShader.
// Errors: unknown light modes and queues are reported and the defaults stay;
// unsupported passes are removed with console warnings.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderTags.h"

class Shader;
// A shader asset's dependencies: what its fallback, dependencies and pass
// references resolved to.
using ShaderDependencyList = std::vector<PPtr<Shader>>;

namespace Corvex
{
class Pass;
class PropertySheet;
class ShaderErrors;

// Light modes with the rendering path kind each serves (5: none).
#define VELKA_SHADER_LIGHT_MODE_LIST(X)      \
    X(Always, "ALWAYS", 5)                   \
    X(Vertex, "VERTEX", 0)                   \
    X(VertexLM, "VERTEXLM", 1)               \
    X(VertexLMRGBM, "VERTEXLMRGBM", 1)       \
    X(ForwardBase, "FORWARDBASE", 2)         \
    X(ForwardAdd, "FORWARDADD", 2)           \
    X(PrePassBase, "PREPASSBASE", 3)         \
    X(PrePassFinal, "PREPASSFINAL", 3)       \
    X(ShadowCaster, "SHADOWCASTER", 5)       \
    X(ShadowCollector, "SHADOWCOLLECTOR", 5) \
    X(Deferred, "DEFERRED", 4)               \
    X(Meta, "META", 5)

enum ShaderLightMode : int
{
#define VELKA_LIGHT_MODE_ENUM(name, text, path) kLightMode##name,
    VELKA_SHADER_LIGHT_MODE_LIST(VELKA_LIGHT_MODE_ENUM)
#undef VELKA_LIGHT_MODE_ENUM
    kLightModeCount
};
static_assert(kLightModeCount == 12);

constexpr int kRenderPathKindCount = 5;
constexpr int kRenderPathKindNone = 5;

const char* GetLightModeName(int lightMode);
int GetLightModePathKind(int lightMode);
// The REQUIREOPTIONS option that follows the light modes in the same table.
inline constexpr const char* kSoftVegetationOption = "SOFTVEGETATION";
// An index in the light-mode table, -1 when the text names none (ASCII case ignored).
int FindLightMode(const char* text);

// Queue names, tried in order: BACKGROUND 1000, GEOMETRY 2000, ALPHATEST
// 2450, TRANSPARENT 3000, OVERLAY 4000. The sum is formed in 64 bits and
// clamped to int32_t.
bool ParseRenderQueue(const char* text, int& queue);

class SubShader
{
public:
    SubShader() = default;
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    SubShader* CreateCopy() const;
    void Analyze();
    bool RemoveUnsupportedPasses();
    void RemovePassAt(size_t position);
    void FindPassesByName(const VelkaStr& name, dynamic_array<Pass*>& out) const;
    void AppendPass(Pass* pass) { passes.push_back(pass); }

    dynamic_array<Pass*> passes{kMemShader};
    int passCount = 0;
    ShaderTagMap tags;
    int lod = 0;
    uint32_t pathMask = 0;
    bool hasForwardAddPass = false;
    bool forwardAddShadows = false;
    bool hasLitPasses = false;
    bool castsShadows = true;
    int shadowCasterPass = -1;
    int queue = -1;

private:
    int FindShadowCasterPass() const;
};

class IntShader
{
public:
    IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;
    ~IntShader();

    void Analyze();
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const { return maximumLOD; }
    int GetTag(int tag, bool activeSubShaderOnly) const;
    int GetSubShaderQueue(int index) const;
    int FindSubShaderWithTag(int tag, int value) const;
    PropertySheet* CreatePropertySheet(MemLabelId label) const;
    bool IsBatchingDisabled(float lodFade) const;
    Pass* FindFirstPassWithLightMode(int lightMode, int& passIndex) const;
    void RemoveUnsupportedSubShaders();
    // Fallback and dependencies through FindShaderForDependency.
    void ApplyFallback(ShaderDependencyList& dependencies, bool baked);
    void ResolveDependencies(ShaderDependencyList& dependencies, bool baked);
    void CreateStateObjectsForAllPasses(uint32_t stateKey, const PropertySheet* sheet, const class ShaderPassContext& context);
    SubShader& GetActiveSubShader() const { return *subShaders[size_t(activeSubShader)]; }

    dynamic_array<SubShader*> subShaders{kMemShader};
    int pathSubShader[kRenderPathKindCount] = {-1, -1, -1, -1, -1};
    int activeSubShader = 0;
    int renderQueue = 2000;
    int maximumLOD = -1;
    bool ignoreProjector = false;
    int disableBatching = 0;
    bool hasLitPasses = false;
    dynamic_array<int> stateProperties{kMemShader};
    PropertySheet* defaultProperties = nullptr;
    VelkaStr customName;
    VelkaStr fallbackName;
    std::vector<std::pair<VelkaStr, VelkaStr>> dependencies;
};

// The error shader's runtime shader, loading the error shader on first use.
IntShader* GetErrorIntShader();
} // namespace Corvex
