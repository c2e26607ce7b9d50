/*
 * Eases tree winds towards the scene's wind zones and lends them to renderers. A renderer's
 * request marks the asset's shared wind, its own pooled local wind, or both; the next Update
 * advances the marked ones, clears the marks and merely moves the last time of the rest. A local
 * wind is created when spherical zones reach the renderer's bounds and goes back to the pool once
 * it has settled on the global wind. Renderers keep either a slot pointer or an integer handle
 * that stands for one.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr int kLocalWindsPerBubble = 20;
// A renderer's local wind has settled back to the global wind within this.
constexpr float kSettledDistance = 1e-5f;

MemoryPool* s_Pool = nullptr;
SpeedTreeWindManager* s_Manager = nullptr;

InitAndCleanupRegistration s_Registration(
    ProcessStatic::WindZonePool, [](void*) { CreateSpeedTreeWindManager(); }, [](void*) { DestroySpeedTreeWindManager(); });

bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
} // namespace

// Splits a wind vector into unit direction and strength: (3, 0, 4) has length 5 and gives (0.6, 0,
// 0.8, 5).
Vector4f MakeWindInput(const Vector3f& w, const SpeedTreeWind& wind)
{
    float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (std::isinf(length))
    {
        // A sum too large to square: its direction from the largest
        // components, so that the table sees a direction and full strength.
        const float m = std::max(std::fabs(w.x), std::max(std::fabs(w.y), std::fabs(w.z)));
        // Dividing by the largest component keeps the squares finite: (1e30, 0, 0) overflows when
        // squared but becomes (1, 0, 0). If that component is itself infinite the division would
        // give NaN, so the signs of the infinite components replace it.
        Vector3f v = w / m;
        if (std::isinf(m))
            v = Vector3f(std::isinf(w.x) ? std::copysign(1.0f, w.x) : 0.0f, std::isinf(w.y) ? std::copysign(1.0f, w.y) : 0.0f,
                         std::isinf(w.z) ? std::copysign(1.0f, w.z) : 0.0f);
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vector4f(v.x / l, v.y / l, v.z / l, length);
    }
    // NaN lands here too: the direction stays and the strength eases to 0.
    if (!(length > 1e-6f))
    {
        const Vector3f& d = wind.GetTargetDirection();
        return Vector4f(d.x, d.y, d.z, 0.0f);
    }
    return Vector4f(w.x / length, w.y / length, w.z / length, length);
}

SpeedTreeWindManager::SpeedTreeWindManager(MemoryPool& pool) : m_Pool(pool) {}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        // Local winds are built by placement new in pool memory, so each needs an explicit
        // destructor call before its block is returned.
        local->~SpeedTreeLocalWind();
        m_Pool.Deallocate(local);
    }
}

// Matches by address, not by content. The result points into m_Registry, so do not keep it across
// Register or Unregister.
SpeedTreeWindManager::Entry* SpeedTreeWindManager::Find(const SpeedTreeWind& wind)
{
    for (Entry& entry : m_Registry)
        if (entry.wind == &wind)
            return &entry;
    return nullptr;
}

bool SpeedTreeWindManager::IsRegistered(const SpeedTreeWind& wind) const
{
    return const_cast<SpeedTreeWindManager*>(this)->Find(wind) != nullptr;
}

bool SpeedTreeWindManager::IsRequested(const SpeedTreeWind& wind) const
{
    const Entry* entry = const_cast<SpeedTreeWindManager*>(this)->Find(wind);
    return entry != nullptr && entry->requested;
}

void SpeedTreeWindManager::Register(SpeedTreeWind& wind)
{
    if (Find(wind) != nullptr)
        return;
    // The inactive advance fills the rest table, so the wind has defined shader values before its
    // first Update.
    wind.Advance(false, m_CurrentTime);
    m_Registry.push_back(Entry{&wind, false});
}

void SpeedTreeWindManager::Unregister(const SpeedTreeWind& wind)
{
    auto it = std::find_if(m_Registry.begin(), m_Registry.end(), [&](const Entry& e) { return e.wind == &wind; });
    if (it != m_Registry.end())
        m_Registry.erase(it);
}

void SpeedTreeWindManager::RefreshGlobalWind()
{
    // The zones are summed again only after the manager's time has changed; further requests at
    // the same time reuse the sum.
    if (m_GlobalWindStamp == m_CurrentTime)
        return;
    m_GlobalWind = SumWindZones(AABB(), kWindZoneModeDirectional);
    m_GlobalWindStamp = m_CurrentTime;
}

void SpeedTreeWindManager::Update(float t)
{
    RefreshGlobalWind();
    for (Entry& entry : m_Registry)
    {
        if (entry.requested)
        {
            // The target is set before advancing, so this step already eases towards the new wind.
            entry.wind->SetStrengthAndDirection(MakeWindInput(m_GlobalWind, *entry.wind));
            entry.wind->Advance(true, t);
            entry.requested = false;
        }
        else
            entry.wind->SetLastTime(t);
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->used)
        {
            const Vector3f w = SumWindZones(local->bounds, kWindZoneModeSpherical) + m_GlobalWind;
            local->wind.SetStrengthAndDirection(MakeWindInput(w, local->wind));
            local->wind.Advance(true, t);
            local->used = false;
        }
        else
            local->wind.SetLastTime(t);
    }
    // Set last, because the stamp test in RefreshGlobalWind compares with it. After a request at
    // 1.0, Update(1.1) still uses the sum made at 1.0, and the first request afterwards sums the
    // zones anew.
    m_CurrentTime = t;
}

const SpeedTreeWind* SpeedTreeWindManager::GetWindForRenderer(const AABB& bounds, SpeedTreeLocalWind*& slot,
                                                              const SpeedTreeWindAsset& asset)
{
    RefreshGlobalWind();
    const Vector3f g = m_GlobalWind;
    const SpeedTreeWind* shared = nullptr;
    if (Entry* entry = Find(asset.GetWind()))
    {
        const SpeedTreeWind& wind = *entry->wind;
        // The shared wind counts as absent only when its target strength is zero, no easing is
        // running and there is no global wind. It is marked even if a local wind is returned
        // below, so it is up to date when the renderer falls back to it.
        if (wind.GetTargetStrength() != 0.0f || wind.IsChanging() || !IsZero(g))
        {
            entry->requested = true;
            shared = entry->wind;
        }
    }
    const Vector3f local = SumWindZones(bounds, kWindZoneModeSpherical);
    if (slot == nullptr && !IsZero(local))
    {
        void* memory = m_Pool.Allocate();
        // With no pool memory the renderer goes without its local wind and gets the shared one,
        // which may be null.
        if (memory == nullptr)
            return shared;
        auto* made = new (memory) SpeedTreeLocalWind();
        // Copying the whole shared wind carries over its easing state and clocks, so the local
        // wind continues from the current motion. Without one, only the stored parameters are
        // taken and the run-time state starts fresh.
        if (shared != nullptr)
            made->wind = *shared;
        else
        {
            made->wind.CopyParameters(asset.GetWind());
            made->wind.Advance(true, m_CurrentTime);
        }
        made->wind.SetStrengthAndDirection(MakeWindInput(local + g, made->wind));
        // The list stays sorted by address, which the binary search in ReleaseLocalWind relies on.
        m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), made), made);
        slot = made;
    }
    if (slot == nullptr)
        return shared;
    slot->bounds = bounds;
    const SpeedTreeWind& wind = slot->wind;
    const Vector3f& d = wind.GetTargetDirection();
    // Compares the global wind with the local target as vectors. With g = (2, 0, 0), a target of
    // direction (1, 0, 0) and strength 2 gives zero and the slot is released once easing ends; a
    // target of (2, 0, 1) gives a squared distance of 1 and keeps it.
    const Vector3f diff = g - d * wind.GetTargetStrength();
    if (!wind.IsChanging() && diff.x * diff.x + diff.y * diff.y + diff.z * diff.z <= kSettledDistance * kSettledDistance)
    {
        ReleaseLocalWind(slot);
        slot = nullptr;
        return shared;
    }
    slot->used = true;
    return &slot->wind;
}

const SpeedTreeWind* SpeedTreeWindManager::GetWindAndTimes(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                                           const SpeedTreeWindAsset& asset)
{
    const SpeedTreeWind* wind = GetWindForRenderer(bounds, slot, asset);
    if (wind == nullptr)
    {
        times = SpeedTreeWindTimes();
        return nullptr;
    }
    // Clocks accumulate once per manager time: of two calls at 3.5, the first stamps and adds, the
    // second leaves the clocks alone.
    if (times.stamp != m_CurrentTime)
    {
        times.stamp = m_CurrentTime;
        wind->AccumulateTimes(times.clocks);
    }
    return wind;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* local)
{
    if (local == nullptr)
        return;
    // Only addresses are compared before the match, so a pointer that is no longer listed is
    // ignored without being read.
    auto it = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), local);
    if (it == m_LocalWinds.end() || *it != local)
        return;
    m_LocalWinds.erase(it);
    // Clears any handle entry that refers to this wind, so UpdateWind cannot pass on a dangling
    // slot.
    for (SpeedTreeLocalWind*& held : m_Handles)
        if (held == local)
            held = nullptr;
    local->~SpeedTreeLocalWind();
    m_Pool.Deallocate(local);
}

const SpeedTreeWind* SpeedTreeWindManager::UpdateWind(SpeedTreeWindTimes& times, int& handle, const AABB& bounds,
                                                      const SpeedTreeWindAsset& asset)
{
    // Handles are one-based, so 0 means none and handle 1 uses m_Handles[0]. An out-of-range value
    // is replaced by a freed handle if there is one, else by a new entry.
    if (handle <= 0 || size_t(handle) > m_Handles.size())
    {
        if (!m_FreeHandles.empty())
        {
            handle = m_FreeHandles.back();
            m_FreeHandles.pop_back();
        }
        else
        {
            m_Handles.push_back(nullptr);
            handle = int(m_Handles.size());
        }
        m_Handles[size_t(handle) - 1] = nullptr;
    }
    return GetWindAndTimes(times, m_Handles[size_t(handle) - 1], bounds, asset);
}

void SpeedTreeWindManager::ReleaseWind(int& handle)
{
    if (handle <= 0 || size_t(handle) > m_Handles.size())
    {
        handle = 0;
        return;
    }
    ReleaseLocalWind(m_Handles[size_t(handle) - 1]);
    m_Handles[size_t(handle) - 1] = nullptr;
    m_FreeHandles.push_back(handle);
    handle = 0;
}

SpeedTreeWindManager* GetSpeedTreeWindManager() { return s_Manager; }

void CreateSpeedTreeWindManager()
{
    if (s_Manager != nullptr)
        return;
    // The pool comes first because the manager keeps using it; destruction runs the other way
    // round, as the manager's destructor returns blocks to the pool.
    s_Pool = VELKA_NEW(MemoryPool, kMemTerrain)(false, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)),
                                                kLocalWindsPerBubble * int(sizeof(SpeedTreeLocalWind)), kMemTerrain);
    s_Manager = VELKA_NEW(SpeedTreeWindManager, kMemTerrain)(*s_Pool);
}

void DestroySpeedTreeWindManager()
{
    VELKA_DELETE(s_Manager, kMemTerrain);
    s_Manager = nullptr;
    VELKA_DELETE(s_Pool, kMemTerrain);
    s_Pool = nullptr;
}

void SpeedTreeWindManagerFrameUpdate()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (s_Manager != nullptr && time != nullptr)
        s_Manager->Update(float(time->GetCurTime()));
}
