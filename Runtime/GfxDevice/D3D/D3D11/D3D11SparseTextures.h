#pragma once
// Sparse textures of the Direct3D 11 device: tiled 2D textures, each with a
// tile pool that starts at 16 tiles and doubles when a new tile finds no
// free one. Every tile reads the pool's shared tile 0 (never written, so
// zero) until the engine uploads it; an upload without data unmaps it.
//
// Threading: the thread that owns the device. Ownership: the pools own their
// buffers; the textures and views are the texture records'. Errors: creation
// failures print the device's line; uploads to unknown textures, or to
// tiles outside the texture, log and change nothing.
#include <cstdint>
#include <map>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

struct D3D11MappedTile
{
    int32_t x, y, mip;
    uint32_t poolTile;
};

struct D3D11TilePool
{
    ID3D11Buffer* pool = nullptr;
    uint32_t capacity = 16; // 64 KB tiles
    uint32_t lastTile = 0;  // the highest pool tile handed out; 0 is the shared one
    int firstPackedMip = 0;
    TextureFormat format = kTexFormatNone;
    DXGI_FORMAT dxgiFormat = DXGI_FORMAT_UNKNOWN;
    std::vector<uint32_t> freeTiles;
    // Starts with {0, 0, -1, 0}: the shared tile.
    std::vector<D3D11MappedTile> mapped;
    int tileWidth = 0, tileHeight = 0;
    int width = 0, height = 0, mipCount = 0;
    // Tiles across and down each standard mip.
    std::vector<D3D11_SUBRESOURCE_TILING> tilings;
};

class D3D11TilePools
{
public:
    D3D11TilePools() = default;
    D3D11TilePools(const D3D11TilePools&) = delete;
    D3D11TilePools& operator=(const D3D11TilePools&) = delete;
    ~D3D11TilePools() { ReleaseAll(); }

    // The tiled texture, its view (both registered as the id's texture
    // record) and its pool; the tile size, {1, 1} when no texture was made.
    SparseTextureInfo Create(TextureID texture, TextureFormat format, int width, int height, int mipCount, TextureColorSpace colorSpace);
    // Maps (and writes) a tile, or unmaps it when data is null.
    void UploadTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch);
    // Every tile of the texture mapped to null, then the pool released.
    void Release(TextureID texture, ID3D11Resource* resource);
    void ReleaseAll();

    const D3D11TilePool* Find(TextureID texture) const;
    size_t GetCount() const { return m_Pools.size(); }

private:
    std::map<TextureID, D3D11TilePool> m_Pools;
};
