#pragma once
// Billboard assets for serialized files, for tests and fuzz seeds: a filler
// that sets every stored field from a seed. Main thread, like the object model.
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// seed images (every second one rotated), a seed-sided fan outline, sizes
// from the seed, the material (1, 80 + seed). Seed 0 keeps Reset's fields.
void FillFixtureBillboardAsset(BillboardAsset& asset, int seed);
void AddFixtureBillboardAsset(SerializedFileDescription& description, SInt64 localID, int seed);
