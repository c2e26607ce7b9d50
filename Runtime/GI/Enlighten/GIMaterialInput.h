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
