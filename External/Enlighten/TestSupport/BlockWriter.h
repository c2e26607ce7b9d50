#pragma once
// Writes blocks of the GI runtime layer's own format (PrecomputedBlocks.h)
// for tests, fuzz seeds and the GI fixture writer. One thread per call.
#include <cstdint>
#include <string>
#include <vector>

#include "External/Enlighten/PrecomputedBlocks.h"

namespace enlightenfixtures
{
struct Section
{
    uint32_t id = 0;
    std::string bytes;
};

struct BlockLayout
{
    uint32_t magic = Enlighten::kBlockMagic;
    uint32_t kind = Enlighten::kBlockSystemCore;
    uint32_t version = Enlighten::kBlockVersion;
    Geo::GeoGuid guid;
    int32_t values[4] = {};
    std::vector<Section> sections;
    // Written instead of the real section count when not negative.
    int64_t sectionCountOverride = -1;
};

std::string WriteBlock(const BlockLayout& layout);

// A system core with its output and albedo sizes and one section of each id 0-2.
std::string SystemCoreBlock(const Geo::GeoGuid& guid, int outputWidth, int outputHeight, int albedoWidth, int albedoHeight);
std::string ProbeSetBlock(const Geo::GeoGuid& guid, int probeCount);
// A block of the kind with sections 0-3, each a few bytes naming it.
std::string SimpleBlock(uint32_t kind, const Geo::GeoGuid& guid);
} // namespace enlightenfixtures
