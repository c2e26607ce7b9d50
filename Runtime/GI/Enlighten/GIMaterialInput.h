#pragma once
// The realtime GI's surface input: which systems need their albedo and
// emission rendered again (by renderer, by terrain rectangle, all of them),
// the rendering through the meta pass into each system's buffers, and a
// script's constant emission per renderer. The manager's side of these is
// in EnlightenRuntimeManager (UpdateMaterialsForRenderer,
// UpdateMaterialsForTerrain, UpdateAllMaterials, SetEmissive,
// InvalidateEnvironment, RenderDirtyMaterials), defined in GIMaterialInput.cpp.
// Threading: main thread only; the runtime's worker reads the buffers only
// after an albedo update reached it through its command queue.
// Errors: without a usable graphics device each albedo rendering logs
// kGIAlbedoNeedsDeviceMessage and fails; missing data answers false silently.
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Math/Color/ColorRGBA.h"

class ImageReference;
struct RadiositySystemData;

extern const char* const kGIAlbedoNeedsDeviceMessage;

// The chunks [firstColumn, endColumn) x [firstRow, endRow) of a terrain of
// columns x rows chunks that the UV rectangle touches.
struct GITerrainChunkRange
{
    int firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
};
GITerrainChunkRange CalculateTerrainChunkRange(int columns, int rows, float x, float y, float width, float height);

// The current scene mapping's renderers of the system, as the meta pass
// draws them.
GIMetaRenderers CollectSystemRenderers(const Hash128& systemGuid);

// Renders the system's albedo (and its emission when asked, else zero)
// into its buffers; false without data, buffers or a usable device.
bool RenderSystemAlbedoAndEmission(RadiositySystemData& data, const Hash128& systemGuid, bool emission, int emissionMode);

// The colour (gamma space, alpha kept) into the renderer's charts of the
// system's emission buffer, through its albedo workspace.
bool FillRendererEmission(RadiositySystemData& data, const Hash128& instanceHash, const ColorRGBAf& colour);

// The environment the runtime lights the scene from: six faces (+X, -X,
// +Y, -Y, +Z, -Z) of resolution x resolution texels of four floats (red,
// green, blue in linear colour, 1), each face resolution rows.
inline constexpr int kGIEnvironmentResolution = 8;
// From the render settings: the skybox drawn into every face (ambient mode
// 0 with a sky material; one pass per face for a sky of six passes), the
// trilight colours clamped to 1 (mode 1), else the scaled sky colour.
// False when the skybox cannot be drawn or there are no render settings.
bool CaptureEnvironment(int resolution, float* texels);
// One read-back face (TextureFormat 5 or 6, ARGB) into its texels: scaled,
// from sRGB to linear unless a float image in linear colour space, times
// the linear intensity; false for other formats.
bool ConvertEnvironmentFace(const ImageReference& face, float intensity, float* out);
// The 27 coefficients (red 0-8, green 9-17, blue 18-26) of the faces as the
// runtime's environment; a uniform colour gives that colour as its first
// coefficient of each channel.
void ProjectEnvironment(int resolution, const float* texels, float coefficients[27]);
