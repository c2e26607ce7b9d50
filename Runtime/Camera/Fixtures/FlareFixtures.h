#pragma once
// Lens flares, flare assets and flare layers for serialized files, for
// tests and fuzz seeds: fillers that set every stored field from a seed.
// Main thread, like the object model.
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/FlareLayer.h"
#include "Runtime/Camera/Effects/Halo.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// Seed 0 keeps the defaults of Reset.
void FillFixtureLensFlare(LensFlare& flare, int seed);
// seed elements with image indices seed, seed + 1, …; layout seed % 6.
void FillFixtureFlare(Flare& flare, int seed);

void AddFixtureLensFlare(SerializedFileDescription& description, SInt64 localID, int seed);
void AddFixtureFlare(SerializedFileDescription& description, SInt64 localID, int seed);
void AddFixtureFlareLayer(SerializedFileDescription& description, SInt64 localID);

// Seed 0: the reset values.
void FillFixtureHalo(Halo& halo, int seed);
void AddFixtureHalo(SerializedFileDescription& description, SInt64 localID, int seed);
void AddFixtureHaloLayer(SerializedFileDescription& description, SInt64 localID);

// Seed 0: the reset values; odd seeds are orthographic with planes closer
// than the consistency check allows, as stored files may hold them.
void FillFixtureProjector(Projector& projector, int seed);
void AddFixtureProjector(SerializedFileDescription& description, SInt64 localID, int seed);
