#pragma once
// Billboard assets for serialized files, for tests and fuzz seeds: a filler
// that sets every stored field from a seed. Main thread, like the object model.
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// seed images (every second one rotated), a seed-sided fan outline, sizes
// from the seed, the material (1, 80 + seed). Seed 0 keeps Reset's fields.
void FillFixtureBillboardAsset(BillboardAsset& asset, int seed);
void AddFixtureBillboardAsset(SerializedFileDescription& description, SInt64 localID, int seed);

// seed + 2 points, widths and colours from the seed, world space for even seeds.
void FillFixtureLineRenderer(LineRenderer& line, int seed);
void AddFixtureLineRenderer(SerializedFileDescription& description, SInt64 localID, int seed);
// Time, widths, one colour, the distance and autodestruct (odd seeds) from the seed.
void FillFixtureTrailRenderer(TrailRenderer& trail, int seed);
void AddFixtureTrailRenderer(SerializedFileDescription& description, SInt64 localID, int seed);
// A billboard renderer naming the asset at assetLocalID of the same file.
void AddFixtureBillboardRenderer(SerializedFileDescription& description, SInt64 localID, SInt64 assetLocalID);
