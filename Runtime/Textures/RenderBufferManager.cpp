/*
 * Recycles temporary render textures so that repeated requests do not create new ones.
 * GetTempBuffer moves a matching texture from the free list to the taken set or makes one,
 * ReleaseTempBuffer moves it back with the current frame number, and GarbageCollect advances that
 * number and destroys entries left unused too long. Both containers hold instance IDs rather than
 * owning pointers, so each use first looks up whether the texture still exists. A single manager
 * instance is created on demand, without locking.
 */
#include "Runtime/Textures/RenderBufferManager.h"

#include <cstdio>

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
RenderBufferManager* s_RenderBufferManager = nullptr;

// Blocks per bubble: enough for a busy frame's textures without regrowth.
constexpr int kNodesPerBubble = 64;

// A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 is 64. Zero would
// pass the bit test, hence x > 0.
bool IsPowerOfTwoCubeSide(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Gives null once the texture is gone, and also when the ID now belongs to an object of another
// class, so the cast is valid.
RenderTexture* LiveTexture(PPtr<RenderTexture> texture)
{
    Object* object = Object::IDToPointer(texture.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyLocked(Object* object) { DestroySingleObject(object); }

void DestroyUnderLock(Object* object) { DeleteObjectUnlocked(object); }
} // namespace

RenderBufferNodePool::~RenderBufferNodePool()
{
    if (pool != nullptr)
        VELKA_DELETE(pool, kMemPoolAlloc);
}

// The first request creates the pool and fixes its block size. Nodes of 48 bytes, for example,
// would give bubbles of 48 * 64 = 3072 bytes.
void* AllocateRenderBufferNode(RenderBufferNodePool& pool, size_t size)
{
    if (pool.pool == nullptr)
        pool.pool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, pool.name, int(size), int(size) * kNodesPerBubble);
    // Only nodes are expected; anything else takes the heap.
    if (int(size) == pool.pool->GetBlockSize())
        return pool.pool->Allocate();
    return VELKA_MALLOC(kMemPoolAlloc, size);
}

// Takes the size again because it decides between pool and heap; it must equal the size given at
// allocation, or the block goes back to the wrong one.
void FreeRenderBufferNode(RenderBufferNodePool& pool, void* p, size_t size)
{
    if (p == nullptr)
        return;
    if (pool.pool != nullptr && int(size) == pool.pool->GetBlockSize())
        pool.pool->Deallocate(p);
    else
        VELKA_FREE(kMemPoolAlloc, p);
}

RenderBufferManager::RenderBufferManager() = default;

RenderBufferManager::~RenderBufferManager()
{
    // The nodes go back before their pools do.
    m_FreeTextures.clear();
    m_TakenTextures.clear();
}

// Returns null without logging for a request it cannot meet: a cube side that is not a power of
// two, unequal cube sides, a sample count other than 1, 2, 4 or 8, or no camera rectangle to size
// from. Each texture handed out stays in the taken set until ReleaseTempBuffer or a cleanup.
RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, DepthBufferFormat depthFormat, RenderTextureFormat colorFormat,
                                                  uint32_t flags, RenderTextureReadWrite readWrite, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    colorFormat = ResolveDefaultRTFormat(colorFormat);
    const TextureDimension dimension = (flags & kRBCubemap) ? kTexDimCube : kTexDim2D;
    bool sRGB = readWrite == kRTReadWriteSRGB || (readWrite == kRTReadWriteDefault && GetActiveColorSpace() == kLinearColorSpace);
    if (colorFormat == device.GetDefaultHDRRTFormat())
        sRGB = false;
    // What the texture's setter will store; matching compares with that.
    const bool storedSRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace;

    if (width < 1 || height < 1)
    {
        if (dimension == kTexDimCube)
            return nullptr;
        RectT<int> viewport(0, 0, 0, 0);
        const TexturesHooks hooks = GetTexturesHooks();
        if (hooks.currentCameraPixelRect == nullptr || !hooks.currentCameraPixelRect(viewport))
            return nullptr;
        // A negative size is a divisor of the camera rectangle and zero means its full extent:
        // with a width of 1920, -2 gives 960 and 0 gives 1920.
        width = width < 0 ? viewport.width / -width : viewport.width;
        height = height < 0 ? viewport.height / -height : viewport.height;
    }
    if (dimension == kTexDimCube && (!IsPowerOfTwoCubeSide(width) || width != height))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    const bool sampleOnlyDepth = (flags & kRBSampleOnlyDepth) != 0;
    const bool fromScript = (flags & kRBCreatedFromScript) != 0;

    // Every property must match exactly; a larger texture is not used for a smaller request.
    // Releases append at the back, so the match released longest ago is taken first. Dead entries
    // are passed over here and dropped by GarbageCollect.
    for (auto it = m_FreeTextures.begin(); it != m_FreeTextures.end(); ++it)
    {
        RenderTexture* t = LiveTexture(it->texture);
        if (t == nullptr || t->GetDepthFormat() != depthFormat || t->GetColorFormat() != colorFormat || t->GetDimension() != dimension ||
            t->GetSRGBReadWrite() != storedSRGB || t->GetAntiAliasing() != antiAliasing || t->GetSampleOnlyDepth() != sampleOnlyDepth ||
            t->GetWidth() != width || t->GetHeight() != height)
            continue;
        m_FreeTextures.erase(it);
        m_TakenTextures.insert(PPtr<RenderTexture>(t));
        // The last user may have changed the sampling settings, so they are put back before the
        // texture is handed out again.
        TextureSettings& settings = t->GetSettings();
        settings.Reset();
        settings.m_WrapMode = kTexWrapClamp;
        settings.m_Aniso = 0;
        t->ApplySettings();
        t->SetCreatedFromScript(fromScript);
        if (fromScript)
            t->DiscardContents(true, true);
        return t;
    }

    ++m_TempCounter;
    auto* t = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    if (t == nullptr)
        return nullptr;
    // The description is filled in before AwakeFromLoad and Create, so both see the final size and
    // formats.
    t->Reset();
    t->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_TempCounter, width, height);
    t->SetName(name);
    t->SetWidth(width);
    t->SetHeight(height);
    t->SetColorFormat(colorFormat);
    t->SetDepthFormat(depthFormat);
    t->SetDimension(dimension);
    t->SetSRGBReadWrite(sRGB);
    t->SetAntiAliasing(antiAliasing);
    t->SetSampleOnlyDepth(sampleOnlyDepth);
    t->SetCreatedFromScript(fromScript);
    t->AwakeFromLoad(kDefaultAwakeFromLoad);
    // A script-made temporary is created by its first use.
    if (!fromScript)
        t->Create();
    m_TakenTextures.insert(PPtr<RenderTexture>(t));
    return t;
}

// Null is ignored. A second release of the same texture is reported as an error, since the first
// removed it from the taken set; without that check one texture could be handed to two users.
void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto it = m_TakenTextures.find(PPtr<RenderTexture>(texture));
    if (it == m_TakenTextures.end())
    {
        VELKA_ERROR_OBJECT_RETURN("Attempting to release RenderTexture that were not gotten as a temp buffer", texture->GetInstanceID(), );
    }
    m_TakenTextures.erase(it);
    m_FreeTextures.push_back(FreeEntry{m_FrameCounter, PPtr<RenderTexture>(texture)});
}

// Each call counts as one frame. With frames = 2, a texture released at count 10 survives counts
// 11 and 12 and is destroyed at 13, when its age is 3. Taken textures are not touched.
void RenderBufferManager::GarbageCollect(int frames)
{
    // Wrapping arithmetic: after the counter wraps an age turns negative.
    m_FrameCounter = int32_t(uint32_t(m_FrameCounter) + 1u);
    for (auto it = m_FreeTextures.begin(); it != m_FreeTextures.end();)
    {
        const int32_t age = int32_t(uint32_t(m_FrameCounter) - uint32_t(it->frame));
        RenderTexture* t = LiveTexture(it->texture);
        // Entries of textures destroyed elsewhere go whatever their age.
        if (t == nullptr || age > frames || age < 0)
        {
            if (t != nullptr)
                DestroySingleObject(t);
            // erase returns the next entry, so the loop advances only when nothing was removed.
            it = m_FreeTextures.erase(it);
        }
        else
            ++it;
    }
}

// Destroys taken textures too, so pointers still held by callers dangle afterwards. The two public
// versions differ only in the function that deletes each object.
void RenderBufferManager::CleanupWith(void (*destroy)(Object*))
{
    for (PPtr<RenderTexture> taken : m_TakenTextures)
        if (RenderTexture* t = LiveTexture(taken))
            destroy(t);
    m_TakenTextures.clear();
    for (const FreeEntry& entry : m_FreeTextures)
        if (RenderTexture* t = LiveTexture(entry.texture))
            destroy(t);
    m_FreeTextures.clear();
}

void RenderBufferManager::Cleanup() { CleanupWith(&DestroyLocked); }

void RenderBufferManager::CleanupUnderObjectLock() { CleanupWith(&DestroyUnderLock); }

// May be null, before the first creation or after destruction; GetRenderBufferManager creates the
// manager instead.
RenderBufferManager* GetRenderBufferManagerPtr() { return s_RenderBufferManager; }

RenderBufferManager& GetRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        CreateRenderBufferManager();
    return *s_RenderBufferManager;
}

void CreateRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        s_RenderBufferManager = VELKA_NEW(RenderBufferManager, kMemRenderer)();
}

// The manager's destructor only empties its lists. Run a cleanup first if the textures should go
// too, because their IDs are lost here.
void DestroyRenderBufferManager()
{
    if (s_RenderBufferManager != nullptr)
        VELKA_DELETE(s_RenderBufferManager, kMemRenderer);
    s_RenderBufferManager = nullptr;
}
