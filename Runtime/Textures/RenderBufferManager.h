#pragma once
// RenderBufferManager: the pool of temporary render textures. GetTempBuffer
// hands out a texture matching the request exactly, reusing the first one
// given back (oldest first) when possible; ReleaseTempBuffer takes it back
// with its surfaces and contents; GarbageCollect destroys those left unused
// for more than the given number of collections. One global pool, created at
// engine start-up and destroyed at shutdown.
// Threading: main thread only; a pool has no lock (each instance is
// independent of the others).
// Ownership: pooled textures are ordinary objects (hide flags 61) that the
// pool destroys; a texture destroyed elsewhere leaves a dead entry that the
// search skips and the next collection drops.
// Errors: invalid requests answer null without logging; releasing a foreign
// texture logs and changes nothing.
#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"

class MemoryPool;

// Bits of GetTempBuffer's flags.
enum RenderBufferFlags : uint32_t
{
    kRBCubemap = 1,
    kRBCreatedFromScript = 2,
    kRBSampleOnlyDepth = 4,
};

// Read-write modes: 0 sRGB exactly when rendering in linear space.
enum RenderTextureReadWrite : int32_t
{
    kRTReadWriteDefault = 0,
    kRTReadWriteLinear = 1,
    kRTReadWriteSRGB = 2,
};

inline constexpr int kTempBufferHideFlags = 61;

// List and set nodes come from a fixed-size pool of the manager's own; the
// pool is made on the first allocation, when the node size is known.
struct RenderBufferNodePool
{
    MemoryPool* pool = nullptr;
    const char* name;
    ~RenderBufferNodePool();
};

template<class T>
class RenderBufferNodeAllocator
{
public:
    using value_type = T;
    explicit RenderBufferNodeAllocator(RenderBufferNodePool* pool) : m_Pool(pool) {}
    template<class U>
    RenderBufferNodeAllocator(const RenderBufferNodeAllocator<U>& other) : m_Pool(other.m_Pool)
    {
    }
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template<class U>
    bool operator==(const RenderBufferNodeAllocator<U>& other) const
    {
        return m_Pool == other.m_Pool;
    }

    RenderBufferNodePool* m_Pool;
};

// Node memory outside the template, so the header needs no pool body.
void* AllocateRenderBufferNode(RenderBufferNodePool& pool, size_t size);
void FreeRenderBufferNode(RenderBufferNodePool& pool, void* p, size_t size);

template<class T>
T* RenderBufferNodeAllocator<T>::allocate(size_t n)
{
    return static_cast<T*>(AllocateRenderBufferNode(*m_Pool, sizeof(T) * n));
}

template<class T>
void RenderBufferNodeAllocator<T>::deallocate(T* p, size_t n)
{
    FreeRenderBufferNode(*m_Pool, p, sizeof(T) * n);
}

class RenderBufferManager
{
public:
    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    RenderTexture* GetTempBuffer(int width, int height, DepthBufferFormat depthFormat, RenderTextureFormat colorFormat, uint32_t flags,
                                 RenderTextureReadWrite readWrite, int antiAliasing = 1);
    void ReleaseTempBuffer(RenderTexture* texture);
    void GarbageCollect(int frames);
    // Destroys every pooled texture, in use or free.
    void Cleanup();
    // Cleanup for a caller that holds the object lock (engine shutdown).
    void CleanupUnderObjectLock();

    int GetFreeCount() const { return int(m_FreeTextures.size()); }
    int GetInUseCount() const { return int(m_TakenTextures.size()); }
    int GetTempCounter() const { return m_TempCounter; }

private:
    struct FreeEntry
    {
        int32_t frame;
        PPtr<RenderTexture> texture;
    };
    void CleanupWith(void (*destroy)(Object*));

    RenderBufferNodePool m_FreeNodes{nullptr, "mempoolalloc"};
    RenderBufferNodePool m_TakenNodes{nullptr, "mempoolalloc"};
    std::list<FreeEntry, RenderBufferNodeAllocator<FreeEntry>> m_FreeTextures{RenderBufferNodeAllocator<FreeEntry>(&m_FreeNodes)};
    std::set<PPtr<RenderTexture>, std::less<PPtr<RenderTexture>>, RenderBufferNodeAllocator<PPtr<RenderTexture>>> m_TakenTextures{
        RenderBufferNodeAllocator<PPtr<RenderTexture>>(&m_TakenNodes)};
    int32_t m_TempCounter = 0;
    int32_t m_FrameCounter = 0;
};

// The global pool; null before CreateRenderBufferManager.
RenderBufferManager* GetRenderBufferManagerPtr();
RenderBufferManager& GetRenderBufferManager();
void CreateRenderBufferManager();
void DestroyRenderBufferManager();

// The render-texture rows of TexturesHookRows alone: the grab pass's
// texture entries and the device's render-texture release.
std::span<const HookRow> RenderTextureHookRows();
