#pragma once
// The LOD group manager: one compact record per registered LOD group and,
// per camera, the selected LOD mask and fade value of every group, which
// culling tests renderers against. Record 0 is reserved (a disabled group
// points there: its mask is always 0). CalculateLODFade turns a group's
// selection into one renderer's fade value.
// Threading: main thread; culling jobs read the per-camera arrays only while
// the main thread waits for them. CalculateLODFade: any thread.
// Ownership: records point at their groups, which own themselves; camera
// data is owned and keyed by the camera's address.
// Errors: "Duration must be positive." for a cross-fade duration <= 0 (the
// duration stays).
#include <cstdint>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

class LODGroup;

inline constexpr int kMaximumLODLevels = 8;

// Fade parameter tags, as bit patterns of the stored float.
inline constexpr uint32_t kLODFadeTimeFromCoarser = 0x80000001u;
inline constexpr uint32_t kLODFadeTimeBothWays = 0x80000003u;

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float worldSize = 0;
    float maxDistanceSqr = 0;
    int lodCount = 0;
    float distances[kMaximumLODLevels] = {};
    float fadeParameters[kMaximumLODLevels] = {};
    LODGroup* group = nullptr;
    uint32_t forcedMask = 0;
};

// What a record is built from: the group's levels and fade settings.
struct LODGroupDescription
{
    int fadeMode = 0; // 0 none, 1 cross-fade, 2 position fade before the last level
    bool animateCrossFading = false;
    int lodCount = 0;
    float heights[kMaximumLODLevels] = {};
    float fadeWidths[kMaximumLODLevels] = {};
    // The last level holds exactly one billboard renderer.
    bool lastLevelIsBillboard = false;
};

struct CameraLODData
{
    const void* camera = nullptr;
    double lastEvaluation = -1.0e30;
    dynamic_array<uint8_t> masks{kMemRenderer};
    dynamic_array<float> fades{kMemRenderer};
};

class LODGroupManager
{
public:
    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int AddLODGroup(LODGroup* group, const LODGroupDescription& description, const Vector3f& point, float size);
    // The last record takes over the index; its group is told.
    void RemoveLODGroup(int index);
    void UpdateLODGroupParameters(int index, LODGroup* group, const LODGroupDescription& description, const Vector3f& point, float size);
    void UpdateLODGroupReferencePoint(int index, const Vector3f& point) { m_Records[size_t(index)].worldReferencePoint = point; }
    void SetForcedMask(int index, uint32_t mask) { m_Records[size_t(index)].forcedMask = mask; }

    // The camera's arrays, re-evaluated when more than 1 ms passed since the
    // last evaluation; then the data of cameras idle for longer than the
    // cross-fade duration goes. now is the real time in seconds.
    LODDataArray GetCameraLODData(const void* camera, const CullingParameters& parameters, float deltaTime, double now);
    LODDataArray GetCameraLODData(const void* camera, const CullingParameters& parameters, float deltaTime);
    void RemoveStaleCameraLODData(double now);
    void RemoveCameraLODData(const void* camera);
    void CalculateLODMasks(CameraLODData& data, const CullingParameters& parameters, float deltaTime) const;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds);

    int GetLODDataIndex() const { return 0; }
    int GetRecordCount() const { return int(m_Records.size()); }
    const LODGroupRecord& GetRecord(int index) const { return m_Records[size_t(index)]; }
    int GetCameraCount() const { return int(m_CameraData.size()); }

private:
    dynamic_array<LODGroupRecord> m_Records{kMemRenderer};
    dynamic_array<CameraLODData*> m_CameraData{kMemRenderer};
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
};

// Made at start-up, freed at shutdown; null outside.
LODGroupManager* GetLODGroupManagerPtr();
LODGroupManager& GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();

// The fade value of one renderer with LOD mask rendererMask in group
// groupIndex, given the camera's masks and fades: 0 for no fade; negative
// for a position fade; positive for a cross-fade, kept off 0, 0.5 and 1.
float CalculateLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades);
