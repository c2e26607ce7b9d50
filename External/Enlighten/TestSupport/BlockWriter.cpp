#include "External/Enlighten/TestSupport/BlockWriter.h"

namespace enlightenfixtures
{
namespace
{
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}
void PutU64(std::string& out, uint64_t value)
{
    PutU32(out, uint32_t(value));
    PutU32(out, uint32_t(value >> 32));
}
} // namespace

std::string WriteBlock(const BlockSpec& spec)
{
    std::string out;
    PutU32(out, spec.magic);
    PutU32(out, spec.kind);
    PutU32(out, spec.version);
    PutU32(out, spec.sectionCountOverride >= 0 ? uint32_t(spec.sectionCountOverride) : uint32_t(spec.sections.size()));
    PutU64(out, spec.guid.A);
    PutU64(out, spec.guid.B);
    for (int32_t value : spec.values)
        PutU32(out, uint32_t(value));
    for (const Section& section : spec.sections)
    {
        PutU32(out, section.id);
        PutU32(out, uint32_t(section.bytes.size()));
        out += section.bytes;
    }
    return out;
}

std::string SystemCoreBlock(const Geo::GeoGuid& guid, int outputWidth, int outputHeight, int albedoWidth, int albedoHeight)
{
    BlockSpec spec;
    spec.kind = Enlighten::kBlockSystemCore;
    spec.guid = guid;
    spec.values[Enlighten::kValueOutputWidth] = outputWidth;
    spec.values[Enlighten::kValueOutputHeight] = outputHeight;
    spec.values[Enlighten::kValueAlbedoWidth] = albedoWidth;
    spec.values[Enlighten::kValueAlbedoHeight] = albedoHeight;
    spec.sections = {{0, "core-0"}, {1, "core-1"}, {2, "core-2"}};
    return WriteBlock(spec);
}

std::string ProbeSetBlock(const Geo::GeoGuid& guid, int probeCount)
{
    BlockSpec spec;
    spec.kind = Enlighten::kBlockProbeSetCore;
    spec.guid = guid;
    spec.values[Enlighten::kValueProbeCount] = probeCount;
    spec.sections = {{0, "probes-0"}, {3, "probes-3"}};
    return WriteBlock(spec);
}

std::string SimpleBlock(uint32_t kind, const Geo::GeoGuid& guid)
{
    BlockSpec spec;
    spec.kind = kind;
    spec.guid = guid;
    for (uint32_t id = 0; id < 4; ++id)
        spec.sections.push_back({id, "section-" + std::to_string(id)});
    return WriteBlock(spec);
}
} // namespace enlightenfixtures
