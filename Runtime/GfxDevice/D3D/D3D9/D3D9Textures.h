#pragma once
// Textures of the Direct3D 9 device: a record per TextureID (the native
// texture and its sampler settings) in the engine's TextureIdMap, the
// TextureFormat to D3DFORMAT table with its fallbacks, and the writing of
// one level into locked memory.
// Threading: the thread that owns the device. Ownership: records come from
// one process-wide pool; a record owns its native texture.
#include <cstdint>

#include "External/D3D9/D3D9Api.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

struct D3D9TextureRecord
{
    IDirect3DBaseTexture9* texture = nullptr;
    DWORD address = D3DTADDRESS_CLAMP;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
    DWORD maxAnisotropy = 1;
    uint32_t mipBias = 0; // float bits
    DWORD srgb = 0;
};

struct D3D9UploadFormat
{
    D3DFORMAT format;     // D3DFMT_UNKNOWN: none
    TextureFormat layout; // of the locked memory; 0: copied by rows or blocks
};
// The record of a format (forced to 32-bit when asked), with the fallbacks
// the capability block decides.
const D3D9UploadFormat& GetD3D9TextureFormat(TextureFormat format, bool force32);

D3D9TextureRecord* FindD3D9TextureRecord(TextureID texture);
D3D9TextureRecord* RegisterD3D9Texture(TextureID texture, IDirect3DBaseTexture9* native);
// Releases the native texture and forgets the ID.
void DeleteD3D9TextureRecord(TextureID texture);

// One level (or slice) of `format` source data into locked memory of the
// record's format: row copies of float formats, block rows, the 16-bit
// single-channel conversion, or the shared image conversion.
void WriteD3D9TextureLevel(const uint8_t* source, int width, int height, TextureFormat format, const D3D9UploadFormat& target,
                           D3DFORMAT destinationFormat, bool decompress, int usageMode, int colorSpace, int mipLevel, uint8_t* destination,
                           int pitch);
