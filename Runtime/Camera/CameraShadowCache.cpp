/*
 * Keeps the records in an ordered map keyed by light instance ID. Insert, Clear and the destructor
 * give maps back through one helper, which skips a null map and does nothing when there is no
 * pool.
 */
#include "Runtime/Camera/CameraShadowCache.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
void ReleaseCachedShadowMap(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}
} // namespace

CameraShadowCache* CameraShadowCache::Create() { return VELKA_NEW(CameraShadowCache, kMemShadow)(); }

void CameraShadowCache::Destroy(CameraShadowCache* cache)
{
    if (cache != nullptr)
        VELKA_DELETE(cache, kMemShadow);
}

CameraShadowCache::~CameraShadowCache() { Clear(); }

int CameraShadowCache::KeyOf(const Light* light)
{
    if (light == nullptr)
        return 0;
    const CameraShadowHooks& hooks = GetCameraHooks().shadows;
    return hooks.getLightInstanceID != nullptr ? hooks.getLightInstanceID(*light) : 0;
}

bool CameraShadowCache::Insert(const CachedShadowMap& record, int lightInstanceID)
{
    // Copies the record only if the key is free; otherwise the iterator points at the stored one,
    // so that the two maps can be compared.
    auto [it, inserted] = m_Entries.try_emplace(lightInstanceID, record);
    // The dropped record's map would otherwise never reach the pool again.
    if (!inserted && record.shadowMap != it->second.shadowMap)
        ReleaseCachedShadowMap(record.shadowMap);
    return inserted;
}

const CachedShadowMap* CameraShadowCache::Find(int lightInstanceID) const
{
    auto it = m_Entries.find(lightInstanceID);
    // Later inserts leave this pointer valid, as map nodes do not move; Clear ends it.
    return it != m_Entries.end() ? &it->second : nullptr;
}

void CameraShadowCache::Clear()
{
    for (auto& [key, record] : m_Entries)
        ReleaseCachedShadowMap(record.shadowMap);
    // The destructor calls Clear again; entries left here would have their maps released twice.
    m_Entries.clear();
}
