#pragma once
// What one culling pass reads: the planes (and their packed form for the
// box test), the layer mask and per-layer cull distances, the eye position,
// the five scene lists, the LOD data, the rendering path and the occlusion
// state. Filled by the camera (or by shadow culling for a light) on the main
// thread; read by the culling jobs. Owns nothing: every pointer is a view.
#include <cstdint>
#include <xmmintrin.h>

#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/RendererCullData.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AABB;
struct SceneNode;
struct UmbraTome;
struct UmbraGateState;

inline constexpr int kMaxCullingPlanes = 10;
// Packed planes come in blocks of four (normal x, y, z, distance).
inline constexpr int kMaxPackedCullingPlaneVectors = 4 * ((kMaxCullingPlanes + 3) / 4);

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// A caller's own test over one block of nodes, after the built-in ones.
using CustomCullFunction = void (*)(const SceneNode* nodes, const AABB* bounds, IndexList& visible, void* userData);

// The LOD state of one camera for one block of LOD groups.
struct LODDataArray
{
    const uint8_t* masks = nullptr; // one visible-LOD mask byte per group
    const float* fades = nullptr;   // one fade value per group
    int count = 0;
};

struct CullingParameters
{
    Plane cullingPlanes[kMaxCullingPlanes];
    int cullingPlaneCount = 0;
    __m128 packedCullingPlanes[kMaxPackedCullingPlaneVectors] = {};
    int packedCullingPlaneVectorCount = 0;
    uint32_t cullingMask = 0;
    float layerCullDistances[32] = {};
    int layerCull = kLayerCullNone;
    Vector3f position;
    // What the camera adds for LOD selection and distance culling; the VR
    // device writes the stereo separation during stereo rendering.
    bool isOrthographic = false;
    Vector3f lodPosition;
    float lodFieldOfView = 0;
    float orthoSize = 0;
    int cameraPixelHeight = 0;
    Matrix4x4f worldToClipMatrix;
    float stereoSeparation = 0;
};

struct SceneCullingParameters : CullingParameters
{
    RendererCullData renderers[kVisibleListCount];
    const LODDataArray* lodData = nullptr;
    bool isForward = false;
    bool needsLighting = false;
    int renderPath = 1; // 0 vertex lit, 1 forward, 2 light pre-pass, 3 deferred
    IndexList* sceneCullingOutput = nullptr;
    const UmbraTome* umbraTome = nullptr;
    UmbraGateState* umbraGateState = nullptr;
    // Non-zero forces a single occlusion job; the second is OR-ed with 2
    // into the query flags.
    int umbraDebugFlags = 0;
    int umbraQueryFlags = 0;
    int cameraType = 1;
    bool hasOcclusionData = false;
    CustomCullFunction customCullFunction = nullptr;
    void* customCullUserData = nullptr;
};
