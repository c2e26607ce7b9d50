#pragma once
// Test data of realtime GI: the data files of two systems and one probe set
// in the GI runtime layer's block format, named as the player looks them up,
// written into a folder or packed into an archive. Tests, fuzz seeds and
// benchmarks only; one thread per call.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/Hash128.h"

namespace gifixtures
{
using Files = std::vector<std::pair<std::string, std::string>>;

// The first system's hash text begins with "0f".
Hash128 SystemAHash();
Hash128 SystemBHash();
Hash128 ProbeSetHash();

struct SystemLayout
{
    Hash128 hash;
    int outputWidth = 4;
    int outputHeight = 4;
    int albedoWidth = 4;
    int albedoHeight = 2;
    // The normal texture declares its size but holds one texel less.
    bool shortNormalTexture = false;
    bool withChartMap = true;
};

// The six files of a system and the one of a probe set, by relative name
// ("0f/0f....rsc.sse").
Files SystemFiles(const SystemLayout& layout);
Files ProbeSetFiles(const Hash128& hash, int probeCount);
// Both systems (A with a short normal texture when asked) and the probe set.
Files SceneFiles(bool shortNormalTextureA = false);

std::string NormalTextureBytes(int32_t width, int32_t height, int32_t texelsHeld);
std::string ChartMapBytes(int32_t width, int32_t height);

// Writes every file below folder (sub-folders made as needed); false on failure.
bool WriteFiles(const std::string& folder, const Files& files);
// A "VelkaFS" archive holding each file below prefix ("Lightmaps/...").
std::string ArchiveWithFiles(const Files& files, const std::string& prefix);
} // namespace gifixtures
