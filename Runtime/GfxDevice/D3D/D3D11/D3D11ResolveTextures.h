#pragma once
// The Direct3D 11 device's cache of single-sample textures that
// multisampled targets are resolved into before they are copied or read:
// eight entries keyed by size, render-texture format and sRGB, the least
// recently used one emptied when a new key needs room.
//
// Threading: the thread that owns the device. Ownership: the cache owns its
// textures and views. Errors: a failed creation answers null and leaves the
// entry free; nothing is logged.
#include <cstdint>

#include "External/D3D11/D3D11.h"

struct D3D11ResolveTexture
{
    int width = 0; // 0: a free entry
    int height = 0;
    int format = 0;
    bool srgb = false;
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    int lastUse = 0;
};

class D3D11ResolveTextureCache
{
public:
    static constexpr int kEntryCount = 8;

    D3D11ResolveTextureCache() = default;
    D3D11ResolveTextureCache(const D3D11ResolveTextureCache&) = delete;
    D3D11ResolveTextureCache& operator=(const D3D11ResolveTextureCache&) = delete;
    ~D3D11ResolveTextureCache() { ReleaseAll(); }

    // The entry of the key, made on a miss; null when it cannot be made.
    const D3D11ResolveTexture* Get(ID3D11Device* device, D3D_FEATURE_LEVEL level, int width, int height, int format, bool srgb);
    const D3D11ResolveTexture& GetEntry(int index) const { return m_Entries[index]; }
    void ReleaseAll();

private:
    D3D11ResolveTexture m_Entries[kEntryCount];
    int m_UseCounter = 0;
};
