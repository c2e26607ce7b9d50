#pragma once
// Shadow-map set-up of one shadowed light for one camera. On the main thread
// PrepareShadowMap decides whether the light gets a map, sizes it, picks its
// format, splits its cascades and collects its casters; one set-up job then
// chooses every caster material's shadow caster pass and computes the view
// and projection matrices (six cube faces, one spot frustum or up to four
// cascades). Drawing the map is the render loop's next step.
// Threading: PrepareShadowMap on the main thread; ShadowMapSetupJob on a
// worker, writing only its own data. Readers wait on `setupJob` first.
// Ownership: the job data is reference counted (1 at construction) and
// lives under kMemTempJobAlloc; the caller releases it at the end of the
// camera. Errors: every refusal is silent and answers null.
#include <atomic>
#include <cstdint>

#include "Runtime/Camera/RendererCullData.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/PropertySheet.h"

class BaseRenderer;
class RenderTexture;
class Shader;
struct ActiveLight;
struct CullResults;
struct IndexList;
struct QualitySetting;
namespace Velka
{
class Material;
}

struct ShadowCasterRenderer
{
    BaseRenderer* renderer = nullptr;
    int sceneList = 0;
    int nodeIndex = 0;
    int materialCount = 0;
    int firstMaterial = 0; // into casterMaterials
};

struct ShadowCasterMaterial
{
    Velka::Material* material = nullptr;
    Shader* shader = nullptr;
};

struct ShadowCasterPass
{
    int subMeshIndex = 0;
    int subShaderIndex = 0;
    Shader* shader = nullptr; // the one drawn with
    Velka::Material* material = nullptr;
};

struct ShadowCasterInfo
{
    const AABB* worldAABB = nullptr;
    float lodFade = 0.0f;
    int rendererIndex = 0; // into casterRenderers
    uint32_t visibilityMask = 1;
    int passBegin = 0; // [passBegin, passEnd) of casterPasses
    int passEnd = 0;
};

// What the job reads of the camera and the quality level, taken on the main
// thread so that the job touches neither.
struct ShadowCameraSnapshot
{
    bool orthographic = false;
    float nearClip = 0.0f;
    float sphereOffset = 0.0f; // the stable-fit sphere offset of the camera
    Matrix4x4f cameraToWorld;
    Matrix4x4f projectionInverse; // implicit projection for projectionNear..projectionFar, inverted
    int shadowProjection = 1;     // 0 close fit, 1 stable fit
    float shadowNearPlaneOffset = 0.0f;
};

struct ShadowMapJobData
{
    ShadowMapJobData(CullResults& results, const ActiveLight& lightRecord, const MinMaxAABB* receivers);
    ~ShadowMapJobData();
    ShadowMapJobData(const ShadowMapJobData&) = delete;
    ShadowMapJobData& operator=(const ShadowMapJobData&) = delete;

    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the data at the last release.
    void Release();

    CullResults* cullResults = nullptr;
    const ActiveLight* activeLight = nullptr;
    ShadowCullContext cullContext;
    const MinMaxAABB* receiverBounds = nullptr;
    int width = 0;
    int height = 0;
    bool isCubeMap = false;
    int resolutionShift = 0;
    int format = 3;
    MinMaxAABB casterBounds;
    dynamic_array<ShadowCasterInfo> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPass> casterPasses{kMemTempJobAlloc};
    int lightType = 0;
    float lightRange = 0.0f;
    int shadowType = 0;
    float shadowBias = 0.0f;
    float shadowNormalBias = 0.0f;
    Vector3f lightPosition;
    Vector3f lightDirection = Vector3f(0.0f, 0.0f, 1.0f);
    Quaternionf lightRotation = Quaternionf::identity();
    dynamic_array<ShadowCasterRenderer> casterRenderers{kMemRenderer};
    dynamic_array<ShadowCasterMaterial> casterMaterials{kMemRenderer};
    Matrix4x4f worldToShadow[4];
    RenderTexture* shadowMap = nullptr;
    Corvex::ShaderPassContext passContext;
    JobGroupID setupJob;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    int cascadeColumns = 0;
    int cascadeRows = 0;
    int cascadeWidth = 0;
    int cascadeHeight = 0;
    int currentCascade = 0;
    int cascadeCount = 1;
    Matrix4x4f cubeFaceView[6];
    Matrix4x4f cubeFaceProjection[6];
    Vector3f cubeFaceDirection[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;

    // Taken by PrepareShadowMap.
    LightShadowState light;
    ShadowCameraSnapshot camera;
    std::atomic<int> refCount{1};
};

// The smallest power of two not below v; 0 gives 0.
uint32_t NextPowerOfTwo(uint32_t v);

// The map size in texels from the light's type and screen rectangle, the
// camera's pixel size and the device's limits (see the table in the code).
int CalculateShadowMapSize(const ActiveLight& light, int resolutionShift, const ShadowCullContext& context);

// The map's format and the height of a two-cascade map; false when the
// device can render no allowed point-light format.
bool ChooseShadowMapFormat(ShadowMapJobData& data);

// Halves the map until it fits 30 % of the free graphics memory; false when
// it cannot fit above 4 x 4.
bool FitShadowMapToMemoryBudget(ShadowMapJobData& data);

// The renderers of the five visible-caster lists with their materials;
// false when there is none.
bool CollectShadowCasters(ShadowMapJobData& data, const IndexList visibleCasters[kVisibleListCount]);

// Every caster's shadow caster passes and, for a directional light, the
// bounds of the casters inside the camera frustum.
void PrepareShadowCasterPasses(ShadowMapJobData& data);

// The set-up job (userData is the ShadowMapJobData).
void ShadowMapSetupJob(void* userData);

// The light's shadow map data for the camera, with the set-up job scheduled
// on its `setupJob`; null when the light gets no shadow map.
ShadowMapJobData* PrepareShadowMap(CullResults& results, const ActiveLight& light, const MinMaxAABB& receivers);
