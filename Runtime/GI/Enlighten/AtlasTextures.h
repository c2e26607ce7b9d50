#pragma once
// The realtime GI output textures: one AtlasTextures per lightmap atlas of
// the scene mapping, whose three textures the atlas's systems share (slot 0
// the irradiance, slot 1 the directionality, both "Velka GI SystemTex RGBM"
// in usage mode 2; slot 2 the normals, "Velka GI SystemTex Directionality"
// in usage mode 0; all atlasSize² of TextureFormat 4). The runtime writes a
// system's outputs into the system's own buffers (AtlasedSystem); a finished
// update's outputs are copied into the textures on the main thread, so a
// texture is never applied while the worker writes the next result.
// Threading: main thread, except the use count (atomic).
// Ownership: the manager's atlas map owns each AtlasTextures; the textures
// are engine objects that Release destroys.
// Errors: releasing an atlas in use logs kAtlasTextureInUseMessage and
// keeps everything.
#include <atomic>
#include <cstdint>

class Texture2D;

extern const char* const kAtlasTextureInUseMessage;

// The GI debug texture kinds (types 5 and 6 give nothing).
enum GIDebugTextureType : int
{
    kGIDebugNone = 0,
    kGIDebugAlbedo = 1,
    kGIDebugEmissive = 2,
    kGIDebugIrradiance = 3,
    kGIDebugDirectionality = 4,
    kGIDebugInputLighting = 7,
};

struct AtlasTextures
{
    static constexpr int kSlotCount = 3;
    static constexpr int kIrradianceSlot = 0;
    static constexpr int kDirectionalitySlot = 1;
    static constexpr int kNormalSlot = 2;

    // Texture instance IDs, 0 for none.
    int textures[kSlotCount] = {};
    // The slot's pixels changed since it was last applied.
    bool dirty[kSlotCount] = {};
    // System outputs that point into the textures.
    std::atomic<int> useCount{1};

    void AddUse() { useCount.fetch_add(1, std::memory_order_relaxed); }
    void RemoveUse() { useCount.fetch_sub(1, std::memory_order_acq_rel); }
    // The slot's texture, loaded on demand; null for none.
    Texture2D* GetTexture(int slot) const;
    // Applies the dirty slots (no mipmaps, kept readable); how many.
    int ApplyDirty();
    // Destroys the three textures unless in use (then the error, false).
    bool Release();
};
