#pragma once
// The input-workspace emission rasteriser: writes one renderer's constant
// emission into a system's emission texels through the albedo workspace.
// Real: the albedo workspace's section 0 lists its charts as records of 32
// bytes (the renderer's instance hash as two little-endian 64-bit halves,
// then x, y, width and height in texels as 32-bit integers); every chart of
// the instance hash is filled with the colour as RGBA8, clipped to the
// texture. A trailing partial record is ignored.
// Fake: no chart shapes, only rectangles; the fixed lane values are taken
// and not used.
// Threading: any thread, one workspace and texture per call.
// Errors: false for a null workspace, texture or colour, a non-positive size,
// or a null scratch block when one is needed; nothing is logged.
#include <cstddef>
#include <cstdint>

#include "External/Enlighten/GeoCore.h"
#include "External/Enlighten/PrecomputedBlocks.h"

namespace Enlighten
{
inline constexpr size_t kChartRecordSize = 32;

// The fixed values the host hands the rasteriser with every call.
struct EmissionRasterValues
{
    float lanesA[4] = {};
    float lanesB[4] = {};
    uint32_t maskA[4] = {};
    uint32_t maskB[4] = {};
    float zeroA[4] = {};
    float zeroB[4] = {};
};

// Bytes of scratch memory a call on this workspace needs; 0 for null.
size_t GetEmissionRasterScratchSize(const TextureAlbedoWorkspaceMaterialData* workspace);

// Fills the charts of the instance hash in the RGBA8 texels (width x height)
// with the linear colour (red, green, blue, alpha in 0..1, clamped).
bool RasteriseEmission(const TextureAlbedoWorkspaceMaterialData* workspace, void* scratch, uint8_t* texels, int width, int height,
                       const Geo::GeoGuid& instanceHash, const float colour[4], const EmissionRasterValues& values);
} // namespace Enlighten
