#pragma once
// The GI meta pass: draws a system's renderers with their materials' meta
// pass at their realtime lightmap UVs into a temporary render texture,
// reads it back, fills the empty texels around the charts and shrinks the
// result to the system's albedo size.
// Threading: main thread (it draws); DilateAndDownsample touches only its
// arguments.
// Ownership: the caller owns every image and buffer passed in.
// Errors: RenderGIMeta answers false without a temporary render texture or
// when the readback fails; a pair with neither its own nor the default
// material's meta pass logs kGIMetaPassMissingMessage and is skipped.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector4.h"

class ImageReference;
struct ChartMap;
namespace Velka
{
class Material;
}

// One renderer of a system as the meta pass draws it.
struct GIMetaRenderer
{
    int instanceID = 0;
    // Scale x, scale y, offset x, offset y of its realtime lightmap UVs.
    Vector4f lightmapST{1, 1, 0, 0};
    // A terrain chunk's scale and offset in its terrain.
    Vector4f terrainChunkST{1, 1, 0, 0};
};
using GIMetaRenderers = std::vector<GIMetaRenderer>;

// Meta flag bits.
enum GIMetaFlags : int
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    kGIMetaVertexControl = 8,
};
enum GIMetaMode : int
{
    kGIMetaModeAlbedo = 0,
    kGIMetaModeEmission = 1,
};

extern const char* const kGIMetaPassMissingMessage;

// GI flag 4 (black emission) clear and flag 1 (realtime) or 2 (baked) set.
bool HasRealtimeEmission(const Velka::Material* material);
bool HasBakedEmission(const Velka::Material* material);

// Renders the renderers into the image (its size, four 8-bit channels in
// RGBA order afterwards); the readback's result.
bool RenderGIMeta(int mode, const GIMetaRenderers& renderers, int metaFlags, ImageReference& image);
// The draw loop of RenderGIMeta, with the pass's global properties.
void DrawGIMetaRenderers(int metaFlags, const GIMetaRenderers& renderers, int mode);

// Dilates the RGBA8 image dilationPasses times (empty texels take the
// alpha-weighted mean of their 3 x 3 neighbourhood, of their own chart when
// the chart map has the image's size), halves it downsampleCount times by
// truncated 2 x 2 means and writes the final texels, densely packed, to out
// (room for the image's texels is enough).
void DilateAndDownsample(const ImageReference& image, int downsampleCount, int dilationPasses, uint8_t* out, const ChartMap* chartMap);
// With postProcess off, the image's texels copied to out; else
// DilateAndDownsample.
void PostProcessGIMeta(const ImageReference& image, uint8_t* out, int downsampleCount, int dilationPasses, bool postProcess,
                       const ChartMap* chartMap);
