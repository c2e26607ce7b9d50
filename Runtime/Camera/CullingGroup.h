#pragma once
// Culling groups: a script's own bounding spheres, culled with a target
// camera (a visibility bit per sphere) and measured against distance bands
// from a reference point; the script hears of changed states through the
// managed "CullingGroup.SendEvents".
// State byte per sphere: bit 7 visible, bits 0-6 distance band.
// Threading: main thread, except the sphere jobs that CullAndSendEvents
// starts and waits for; each job writes only the states of its own pieces.
// Ownership: a group belongs to its managed wrapper (kMemCulling); it holds
// the pin of the script's sphere array and the wrapper's handle and gives
// both back through the camera table's cullingGroupScripting group when it
// goes.
// Errors: configuration errors log and leave the group unchanged; an index
// out of range logs "CullingGroup index is out of bounds" and answers 0.
#include <cstddef>
#include <cstdint>
#include <xmmintrin.h>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Camera;
class Transform;

// A squared distance in four lanes, for four spheres at once.
struct alignas(16) CullingGroupDistance
{
    float lanes[4];
};

inline constexpr int kMaxCullingGroupDistances = 127;
inline constexpr uint8_t kCullingGroupVisibleBit = 0x80;
inline constexpr uint8_t kCullingGroupBandMask = 0x7F;

// Shared with the managed side, byte for byte.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t prevState;
    uint8_t thisState;
    uint8_t filler[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed CullingGroupEvent is 8 bytes");
static_assert(offsetof(CullingGroupEvent, prevState) == 4 && offsetof(CullingGroupEvent, thisState) == 5,
              "the managed CullingGroupEvent field offsets");

// The part of a group the managed IsVisible and GetDistance read in place
// (pointer and count read fresh each call, under the native calls' thread
// rules); it heads the group and follows every change of either.
struct CullingGroupScriptView
{
    const uint8_t* states;
    int32_t count;
};
static_assert(offsetof(CullingGroupScriptView, states) == 0 && offsetof(CullingGroupScriptView, count) == 8,
              "the managed CullingGroup reads the states pointer at 0 and the count at 8");

class CullingGroup
{
    // First: the managed side finds it at the group's address.
    CullingGroupScriptView m_ScriptView{};

public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    void SetScriptHandle(uint32_t handle) { m_ScriptHandle = handle; }
    uint32_t GetScriptHandle() const { return m_ScriptHandle; }
    bool IsEnabled() const { return m_ManagerIndex != -1; }
    void SetEnabled(bool enabled);
    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }

    PPtr<Camera> m_TargetCamera;

    // The script's array (pinned under pinHandle, 0 for none) or null.
    void SetBoundingSpheres(const Vector4f* spheres, int length, uint32_t pinHandle);
    void SetBoundingSphereCount(int count);
    int GetBoundingSphereCount() const { return m_BoundingSphereCount; }
    void EraseSwapBack(int index);
    // Options bit 0: any visibility; bit 1: any band.
    int QueryIndices(bool visible, int distanceBand, int options, int* result, int firstIndex, int capacity) const;
    bool IsVisible(int index) const;
    int GetDistance(int index) const;
    void SetBoundingDistances(const float* distances, int count);
    int GetBoundingDistanceCount() const { return int(m_BoundingDistances.size()); }
    void SetDistanceReferencePoint(const Vector3f& point);
    void SetDistanceReferencePoint(PPtr<Transform> transform) { m_ReferenceTransform = transform; }

    // For the manager's jobs.
    Vector3f GetReferencePoint() const;
    // Re-reads the pinned array; the spheres a cull may touch (logs once
    // when the script left the count above the array's length).
    int PrepareSpheresForCulling();
    const Vector4f* GetSpheres() const { return m_BoundingSpheres; }
    uint8_t* GetStates() { return m_States.data(); }
    const uint8_t* GetStates() const { return m_States.data(); }
    const CullingGroupDistance* GetDistances() const { return m_BoundingDistances.data(); }
    bool GetLastDistanceIsInfinity() const { return m_LastDistanceIsInfinity; }
    // The two event passes: became visible, then every other change. A
    // group disposed from its own events is deleted once its pass ends.
    void SendEvents();
    // Deletes the group, or, while it sends its events, takes it out of
    // culling and leaves the deletion to SendEvents.
    void Dispose();

private:
    void UpdateScriptView()
    {
        m_ScriptView.states = m_States.data();
        m_ScriptView.count = m_BoundingSphereCount;
    }

    uint32_t m_ScriptHandle = 0;
    int m_ManagerIndex = -1;
    const Vector4f* m_BoundingSpheres = nullptr;
    int m_BoundingSphereArrayLength = 0;
    int m_BoundingSphereCount = 0;
    dynamic_array<uint8_t> m_States{kMemCulling};
    dynamic_array<uint8_t> m_PrevStates{kMemCulling};
    Vector3f m_ReferencePoint;
    PPtr<Transform> m_ReferenceTransform;
    dynamic_array<CullingGroupDistance> m_BoundingDistances{kMemCulling};
    bool m_LastDistanceIsInfinity = false;
    uint32_t m_SphereArrayHandle = 0;
    bool m_ReportedShortArray = false;
    bool m_SendingEvents = false;
    bool m_DisposeRequested = false;
};

class CullingGroupManager
{
public:
    void AddCullingGroup(CullingGroup& group);
    void RemoveCullingGroup(CullingGroup& group);
    int GetGroupCount() const { return int(m_Groups.size()); }
    CullingGroup* GetGroup(int index) const { return m_Groups[size_t(index)]; }

    // The spheres of every group for this camera, after its occlusion query.
    void CullAndSendEvents(const CullingParameters& parameters, int cameraInstanceID, const SceneCullingOutput& output,
                           JobGroupID occlusionFence);

private:
    dynamic_array<CullingGroup*> m_Groups{kMemCulling};
};

// A group whose script never disposed it, handed over from the collector's
// finalizer thread: it is deleted on the main thread, before the next cull
// (whose jobs may be reading it until then), the next group made or the
// manager's end. Any thread.
void QueueCullingGroupRelease(CullingGroup* group);
// The queued groups deleted. Main thread.
void ReleaseQueuedCullingGroups();

// Made at start-up, freed at shutdown; null outside.
CullingGroupManager* GetCullingGroupManagerPtr();
void CreateCullingGroupManager();
void DestroyCullingGroupManager();

// The distance bands of count spheres, four at a time: the number of
// squared distances below |centre − reference|² − radius². Clears the
// visible bits.
void CalculateCullingGroupBands(const Vector4f* spheres, int count, const Vector3f& reference, const CullingGroupDistance* distances,
                                int distanceCount, uint8_t* states);
