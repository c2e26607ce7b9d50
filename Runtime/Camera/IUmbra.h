#pragma once
// The occlusion module's interface: tomes (the scene's baked visibility data),
// per-camera visibility queries and their occlusion buffers, portal gates,
// and the light, shadow-caster, box and sphere tests over a query's result.
// The module installs its implementation when it is set up; until then
// GetIUmbra (the module interfaces' accessor) answers null and every caller
// skips occlusion.
// Threading: tome loading, gate states and portals on the main thread, never
// while a camera is culled; queries, merges and the cull operations on job
// threads, each writing only its own visibility, index range or bytes.
// Ownership: whatever an operation creates belongs to its caller and goes
// back through the matching release (tomes: the scene settings; visibilities
// and shadow contexts: the culling results; gate states: the renderer scene).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

class AABB;
struct CullingParameters;
struct IndexList;
struct SceneCullingParameters;
struct Vector3f;
struct Vector4f;
struct UmbraTome;
struct UmbraGateState;
struct UmbraVisibility;
struct UmbraOcclusionBuffer;
struct UmbraShadowCullContext;

// What the camera light culling hands the local-light test: the camera's
// visibility, one sphere (centre, radius) and one shadow flag per light.
struct UmbraLocalLightCullInput
{
    const UmbraVisibility* visibility = nullptr; // null: no occlusion for this camera
    const Vector4f* lightSpheres = nullptr;
    const bool* lightHasShadows = nullptr;
};

class IUmbra
{
public:
    // Null for no data, and for data the runtime cannot load.
    virtual const UmbraTome* LoadTome(const uint8_t* data, size_t size) = 0;
    virtual void UnloadTome(const UmbraTome* tome) = 0;
    // The bytes the tome writes back out as.
    virtual size_t GetTomeSize(const UmbraTome* tome) = 0;
    virtual int GetStaticObjectCount(const UmbraTome* tome) = 0;
    // The index of static object i in the scene settings' PVS object list.
    virtual int GetObjectIndex(const UmbraTome* tome, int i) = 0;
    virtual UmbraShadowCullContext* CreateShadowCullContext() = 0;
    virtual void DestroyShadowCullContext(UmbraShadowCullContext* context) = 0;
    virtual UmbraOcclusionBuffer* GetOcclusionBuffer(UmbraVisibility* visibility) = 0;
    // objectIndexStorage (room for the tome's static objects) or null to
    // allocate it; label is for the visibility's own records.
    virtual UmbraVisibility* CreateVisibility(const UmbraTome* tome, int* objectIndexStorage, MemLabelId label) = 0;
    virtual void DestroyVisibility(UmbraVisibility* visibility, bool ownsIndexStorage, MemLabelId label) = 0;
    virtual void SetPortalOpen(const UmbraTome* tome, UmbraGateState* gateState, int portalIndex, bool open) = 0;
    // Also tells every loaded occlusion portal its portal index. Null
    // without portals.
    virtual UmbraGateState* CreateGateState(const UmbraTome* tome) = 0;
    // Rewrites lights[0, count) in place.
    virtual void CullLocalLights(const UmbraLocalLightCullInput& input, int* lights, int& count) = 0;
    // Scene list `sceneList` of a shadow record: keeps the possible casters
    // of indices[0, count) (list 0: writes the static casters, up to
    // capacity); returns the kept count.
    virtual int CullShadowCasters(const UmbraShadowCullContext* context, int sceneList, const AABB* bounds, int* indices, int count,
                                  int capacity, int flags) = 0;
    // Folds visibilities 1…count−1 into visibility 0 and list 0 of
    // visibleLists.
    virtual void MergeVisibility(IndexList* visibleLists, const UmbraTome* tome, UmbraVisibility* const* visibilities, int count) = 0;
    // One of jobCount parallel jobs; true when the query failed.
    virtual bool QueryPortalVisibility(UmbraVisibility* visibility, const SceneCullingParameters& parameters, int queryFlags, int jobIndex,
                                       int jobCount) = 0;
    virtual int QueryShadowVisibility(UmbraShadowCullContext* context, const UmbraVisibility* cameraVisibility,
                                      const CullingParameters& lightParameters, const Vector3f& rayDirection, const AABB* receivers,
                                      int receiverCount) = 0;
    // Keeps, in order, the indices whose box the buffer reports visible.
    virtual void CullIndexedAABBs(const AABB* bounds, const UmbraOcclusionBuffer* buffer, IndexList& indices) = 0;
    // Spheres [start, end) as (centre, radius): visible ORs bit into the
    // sphere's state byte, invisible clears it when clear is set.
    virtual void CullSpheresToBits(const Vector4f* spheres, const UmbraOcclusionBuffer* buffer, int start, int end, uint8_t* states,
                                   uint8_t bit, bool clear) = 0;
    // Frees a gate state from CreateGateState.
    virtual void ReleaseGateState(UmbraGateState* gateState) = 0;

protected:
    ~IUmbra() = default;
};
