#pragma once
// Generation of one procedural snapshot on the Substance worker: changed
// inputs pushed to the engine (hints first), the outputs to compute
// selected, the engine run, and image inputs filled from textures the main
// thread reads. Materials of loading behaviour 4 and 5 are served from the
// output cache first; outputs it served are not computed, and those the
// engine generated are written to it.
// Threading: the worker thread only.
// Errors: failing engine calls are reported through the system's report
// command and the job goes on.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Procedural/SubstanceSystem.h"

struct ProceduralMaterialData;

// True when something was computed or served from the cache.
bool StartComputation(ProceduralMaterialData& job, SubstanceJobOutputs& outputs);
void ApplyInputs(ProceduralMaterialData& job, bool& changed, int pass, std::set<uint32_t>& selected);
void SelectOutputs(ProceduralMaterialData& job, bool& changed, int pass, std::set<uint32_t>& selected, const std::set<uint32_t>& cached);
// The engine's kind-9 request for the image input with engine index inputIndex.
void ApplyTextureInput(ProceduralMaterialData& job, uint32_t inputIndex, SubstanceTextureInputDesc& request);
// Fetched pixels (bytesPerSource 3 or 4 a pixel) into the form the request
// asks: grey 8-bit (r + g + b) / 3, grey 16-bit (r + g + b) * 256 / 3, or
// every channel * 257 for 16-bit colour; out is left empty for 8-bit colour.
void ConvertTextureInput(const uint8_t* pixels, size_t count, int bytesPerSource, bool grey, bool wide, std::vector<uint8_t>& out);

// The worker's steps: PackSubstances and StartComputation.
SubstanceJobSteps ProceduralJobSteps();
