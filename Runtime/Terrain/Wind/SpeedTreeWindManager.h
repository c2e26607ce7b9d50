#pragma once
// The wind manager: the registry of the loaded wind assets' winds, the
// global wind from the directional zones, and the local winds of trees
// within reach of a spherical zone. Once per frame (loop slot 32) it
// advances every wind a renderer asked for since the last frame; the others
// only follow the game time.
// Threading: main thread only (the frame hook and the renderers' per-frame
// preparation). Ownership: the manager owns its arrays, the pool and every
// local wind; the registered winds belong to their assets. A renderer holds
// its local wind through a slot (or a handle) that only the manager fills.
// Errors: none are reported; an unregistered asset gets no shared wind.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class MemoryPool;
class SpeedTreeWindAsset;

struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool used = false;
};

class SpeedTreeWindManager
{
public:
    explicit SpeedTreeWindManager(MemoryPool& pool);
    ~SpeedTreeWindManager();
    SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
    SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;

    // A second registration changes nothing; a new one writes the rest table.
    void Register(SpeedTreeWind& wind);
    void Unregister(const SpeedTreeWind& wind);
    bool IsRegistered(const SpeedTreeWind& wind) const;
    bool IsRequested(const SpeedTreeWind& wind) const;
    size_t GetRegisteredCount() const { return m_Registry.size(); }

    // The wind whose table the renderer uses, or null.
    const SpeedTreeWind* GetWindForRenderer(const AABB& bounds, SpeedTreeLocalWind*& slot, const SpeedTreeWindAsset& asset);
    // The same plus the renderer's clocks, advanced once per manager time;
    // without a wind the eleven floats are zeroed.
    const SpeedTreeWind* GetWindAndTimes(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                         const SpeedTreeWindAsset& asset);
    void ReleaseLocalWind(SpeedTreeLocalWind* local);
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }

    // The tree code's form: a handle (0 = none) stands for the slot.
    const SpeedTreeWind* UpdateWind(SpeedTreeWindTimes& times, int& handle, const AABB& bounds, const SpeedTreeWindAsset& asset);
    void ReleaseWind(int& handle);

    // The frame update at game time t.
    void Update(float t);
    float GetCurrentTime() const { return m_CurrentTime; }
    const Vector3f& GetGlobalWind() const { return m_GlobalWind; }

private:
    struct Entry
    {
        SpeedTreeWind* wind;
        bool requested;
    };
    template<class T>
    using Array = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemTerrain, 16>>;

    void RefreshGlobalWind();
    Entry* Find(const SpeedTreeWind& wind);

    MemoryPool& m_Pool;
    Array<Entry> m_Registry;
    Array<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_GlobalWind{0.0f, 0.0f, 0.0f};
    float m_GlobalWindStamp = -1.0f;
    float m_CurrentTime = 0.0f;
    // Handle h names m_Handles[h - 1]; freed handles are reused.
    Array<SpeedTreeLocalWind*> m_Handles;
    Array<int> m_FreeHandles;
};

// Null before start-up made the manager and after shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();
// The start-up and shutdown of the pool and the manager (the start-up
// table runs them; tests may too).
void CreateSpeedTreeWindManager();
void DestroySpeedTreeWindManager();
// Loop slot 32: the update at the time manager's current time.
void SpeedTreeWindManagerFrameUpdate();

// The wind input from a vector: its direction and length, or the wind's
// target direction with strength 0 when it is at most 1e-6 long.
Vector4f MakeWindInput(const Vector3f& w, const SpeedTreeWind& wind);
