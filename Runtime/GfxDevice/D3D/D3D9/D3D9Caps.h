#pragma once
// The capability record from a Direct3D 9 adapter, the driver workarounds
// and the "Direct3D:" start-up block; the values only this back end reads
// live in a block of its own next to the record.
// Threading: the thread that creates the device, before any other reads.
#include "External/D3D9/D3D9Api.h"

struct GraphicsCaps;

constexpr int kD3D9FormatTableSize = 22;
// Direct3D formats of the first texture formats and of the render-texture
// formats (D3DFMT_UNKNOWN: none).
extern const D3DFORMAT kD3D9TextureFormats[kD3D9FormatTableSize];
extern const D3DFORMAT kD3D9RenderTextureFormats[kD3D9FormatTableSize];

struct D3D9CapsBlock
{
    D3DCAPS9 caps = {};
    bool textureFormats[kD3D9FormatTableSize] = {};
    bool hasA8 = false, hasL8 = false, hasA8L8 = false, hasL16 = false;
    bool hasDF16 = false, hasINTZ = false, hasNULL = false, hasRESZ = false, slowINTZ = false;
};
extern D3D9CapsBlock gD3D9Caps;

// What the platform said about the adapter's video memory.
struct D3D9VideoMemory
{
    float megabytes = 0.0f;
    const char* source = "";
};
// The adapter's video memory and where the figure came from: the driver's
// memory query through the layer ("EGL"), else 64 MB ("fallback").
D3D9VideoMemory QueryD3D9VideoMemory(UINT adapter);

// Fills the record and the block from the adapter, applies the workarounds
// and prints the block. Returns false when the caps cannot be read.
bool FillD3D9GraphicsCaps(GraphicsCaps& caps, D3D9CapsBlock& block, IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type,
                          D3DFORMAT adapterFormat, const D3D9VideoMemory& videoMemory);
void ApplyD3D9DriverWorkarounds(GraphicsCaps& caps, D3D9CapsBlock& block, DWORD vendorId, DWORD driverHigh, DWORD driverLow);
// The vendor's name, or "Unknown (ID=%x)".
const char* GetD3D9VendorName(DWORD vendorId, char* buffer, size_t size);
