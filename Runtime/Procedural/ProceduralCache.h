#pragma once
// The output cache of procedural materials of loading behaviour 4 and 5: one
// folder of the bundle cache per material state, named after the material's
// hash, with one file per output ("<authored UID>.cache": a 12-byte
// little-endian header of width, height, the engine's two format bytes, mip
// count, padding and data size, then the pixels) and the bundle cache's
// entry index listing the files.
// Threading: reading and writing run on the Substance worker during a job;
// the availability check runs on the main thread and only reads. The bundle
// cache serialises its own bookkeeping.
// Errors: a file that is missing, of the wrong length or whose data size is
// not what its size, mips and the output's format need is deleted and costs
// a regeneration of that output; a full cache leaves outputs unwritten.
#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Procedural/SubstanceSystem.h"

struct ProceduralMaterialData;
struct ProceduralOutput;

inline constexpr size_t kProceduralCacheHeaderSize = 12;

// The 16 hash bytes in order as unsigned decimals, without separator.
VelkaStr ProceduralCacheFolderName(const Hash128& hash);
// The material's folder in the current bundle cache; empty without one.
VelkaStr GetProceduralCacheFolder(const ProceduralMaterialData& data);
// checkOnly: the file exists and its header fits its length and the
// output. Otherwise its pixels are loaded (through the Substance system's
// allocator) into outputs under the output's texture.
bool ReadProceduralCacheFile(VelkaStr& path, SubstanceJobOutputs& outputs, const VelkaStr& folder, const ProceduralOutput& output,
                             bool checkOnly);
// True when every write completed, or when a file exists already while its
// texture shows baked or generated data.
bool WriteProceduralCacheFile(VelkaStr& path, const VelkaStr& folder, const ProceduralOutput& output, const SubstanceTexture& data);
// Serves what the cache holds into outputs (which it replaces) and names the
// served outputs in cached; true when every output was served.
bool ReadProceduralOutputCache(ProceduralMaterialData& job, SubstanceJobOutputs& outputs, std::set<uint32_t>& cached);
// Writes the outputs the engine generated (those not served from the cache).
void WriteProceduralOutputCache(ProceduralMaterialData& job, const SubstanceJobOutputs& outputs, const std::set<uint32_t>& cached);
// Main thread: the folder's index lists files and every output's file checks.
bool IsProceduralCachedDataAvailable(const ProceduralMaterialData& data);
