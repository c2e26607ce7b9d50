#pragma once
// A camera's shadow maps of the current render, by light: the render loops
// store a light's record once they have rendered its map and look the light
// up before rendering it again; the camera clears the cache when it has
// finished rendering, giving every map back to the temporary pool.
// Threading: main thread only.
// Ownership: the cache owns the temporary shadow maps of its records; a
// record dropped on a duplicate insert, Clear and Destroy give them back.
// Errors: none; a null map is kept and never released.
#include <cstdint>
#include <functional>
#include <map>

#include "Runtime/Camera/ShadowReceivers.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Light;
class RenderTexture;

// What the render loops keep of a light's rendered shadows. The map comes
// first; the rest is copied as given.
struct CachedShadowMap
{
    RenderTexture* shadowMap = nullptr; // temporary; may be null
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    float splitDistances[5] = {};
    Vector4f splitSpheres[kMaxShadowCascades];
    int cascadeCount = 1;
    int lightType = 0;
    int shadowType = 0;
    int width = 0;
    int height = 0;
};

class CameraShadowCache
{
public:
    // An empty cache under kMemShadow; Destroy frees it.
    static CameraShadowCache* Create();
    // Releases every map, erases every entry and frees the cache (null: nothing).
    static void Destroy(CameraShadowCache* cache);

    CameraShadowCache() = default;
    ~CameraShadowCache();
    CameraShadowCache(const CameraShadowCache&) = delete;
    CameraShadowCache& operator=(const CameraShadowCache&) = delete;

    // The light's instance ID; 0 for none.
    static int KeyOf(const Light* light);

    // Copies the record under the key unless one is there: then the first
    // stays and the new record's map goes back to the pool (unless it is the
    // stored one). Answers whether the record was stored.
    bool Insert(const CachedShadowMap& record, int lightInstanceID);
    bool Insert(const CachedShadowMap& record, const Light* light) { return Insert(record, KeyOf(light)); }

    // The stored record, or null.
    const CachedShadowMap* Find(int lightInstanceID) const;
    const CachedShadowMap* Find(const Light* light) const { return Find(KeyOf(light)); }

    // Gives back every non-null map in key order, then erases every entry.
    void Clear();

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }

private:
    using Entries = std::map<int32_t, CachedShadowMap, std::less<int32_t>,
                             stl_allocator<std::pair<const int32_t, CachedShadowMap>, MemLabelIdentifier::kMemShadow>>;
    Entries m_Entries;
};
