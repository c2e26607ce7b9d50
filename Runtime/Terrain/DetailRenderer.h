#pragma once
// One terrain's details for one camera: the patches within the detail
// distance get their meshes from the detail database (built once, kept
// across frames), are culled by distance and frustum, and go to the camera
// as one-frame mesh renderers with the waving and billboard properties.
// Threading: main thread, while the camera draws. Ownership: the patch
// meshes are its own; the three materials too.
#include <cstdint>
#include <map>

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class IntermediateRenderers;
class Mesh;
class TerrainData;
namespace Velka
{
class Material;
}

// What the detail pass needs of the camera.
struct DetailCameraView
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4f worldToClip;
    IntermediateRenderers* output = nullptr;
};

struct DetailPatchRender
{
    Mesh* mesh = nullptr;
    bool visible = false;
    bool meshMissing = false;
    bool initialised = false;
    int lastUsedFrame = 0;
    int x = 0, z = 0;
};

// Map nodes come from one process-wide pool of single-node blocks.
template<class T>
struct DetailNodeAllocator
{
    using value_type = T;
    DetailNodeAllocator() = default;
    template<class U>
    DetailNodeAllocator(const DetailNodeAllocator<U>&)
    {
    }
    static MemoryPool& Pool()
    {
        static MemoryPool* s_Pool = nullptr;
        if (s_Pool == nullptr)
        {
            s_Pool = new MemoryPool(true, "mempoolalloc", int(sizeof(T)), 32768, kMemPoolAlloc);
            MemoryPool::RegisterStaticMemoryPool(s_Pool);
        }
        return *s_Pool;
    }
    T* allocate(size_t n) { return static_cast<T*>(n == 1 ? Pool().Allocate() : Pool().Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) { Pool().Deallocate(p); }
    template<class U>
    bool operator==(const DetailNodeAllocator<U>&) const
    {
        return true;
    }
};

class DetailRenderer
{
public:
    using PatchMap = std::map<int, DetailPatchRender, std::less<int>, DetailNodeAllocator<std::pair<const int, DetailPatchRender>>>;

    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // One frame of details for the camera: density clamped to 0 ... 1; with
    // collect only the patches near the camera are built, and the ones not
    // used this frame lose their meshes at the end.
    void Render(const DetailCameraView& camera, float distance, int layer, float density, bool collect);
    // Drops the meshes of the patches the database marks dirty.
    void ReloadDirtyDetails();
    void ReloadAllDetails();
    void Cleanup();

    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
    {
        m_LightmapIndex = staticIndex;
        m_DynamicLightmapIndex = dynamicIndex;
    }
    void SetLightmapScaleOffset(const Vector4f& staticST, const Vector4f& dynamicST)
    {
        m_LightmapScaleOffset = staticST;
        m_DynamicLightmapScaleOffset = dynamicST;
    }

    const PatchMap& GetPatches(int renderMode) const { return m_Patches[renderMode]; }
    Velka::Material* GetMaterial(int renderMode) const { return m_Materials[renderMode]; }
    float GetWaveTime() const { return m_WaveTime; }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    DetailPatchRender& GetPatchRender(int x, int z, int renderMode, float density);
    void Erase(PatchMap& map, PatchMap::iterator at);

    Velka::Material* m_Materials[3] = {nullptr, nullptr, nullptr};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize{0.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_DynamicLightmapIndex = 0xFFFF;
    Vector4f m_LightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_DynamicLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    PatchMap m_Patches[3];
    Vector3f m_Position;
    int m_FrameCounter = 0;
    float m_WaveTime = 0.0f;
    // The detail grid the kept meshes were built on.
    int m_BuiltPatchCount = 0;
    int m_BuiltPatchSamples = 0;
};
