#pragma once
// Graphics settings for serialized files, for tests and fuzz seeds: every
// stored field set from a seed, with the preloaded collections given.
// Main thread, like the object model.
#include <vector>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// Seed 0 keeps the defaults; the others name shaders in file 1 and give
// modes other than 1. preloaded: instance IDs (FixtureReference values).
void FillFixtureGraphicsSettings(GraphicsSettings& settings, int seed, const std::vector<int>& preloaded);

void AddFixtureGraphicsSettings(SerializedFileDescription& description, SInt64 localID, int seed, const std::vector<int>& preloaded);

// Settings whose deferred shading and light pre-pass shaders are the
// built-in file's lighting shaders: references to those local IDs in the
// description's file number resourcesFile (its external file of the
// built-in resources); modes 1, nothing preloaded.
void AddBuiltinShaderGraphicsSettings(SerializedFileDescription& description, SInt64 localID, int resourcesFile,
                                      SInt64 deferredShaderLocalID, SInt64 prePassShaderLocalID);
