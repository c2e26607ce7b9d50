/*
 * Serialises a block layout into a byte string in the form ReadBlockFromStream parses. WriteBlock
 * puts down the header fields and sections as given, without checking them, so a test can also
 * produce blocks the reader must reject. The other builders fill in a layout for one kind of block
 * and pass it through WriteBlock.
 */
#include "External/Enlighten/TestSupport/BlockWriter.h"

namespace enlightenfixtures
{
namespace
{
// Low byte first, matching LoadU32 in the reader: 0x01020304 is written as 04 03 02 01.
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

std::string WriteBlock(const BlockLayout& layout)
{
    std::string out;
    PutU32(out, layout.magic);
    PutU32(out, layout.kind);
    PutU32(out, layout.version);
    // An override changes only the number in the header, not the sections that follow. With 3
    // sections, an override of 33 exceeds kMaxBlockSections, and one of 5 promises sections that
    // are not there.
    PutU32(out, layout.sectionCountOverride >= 0 ? uint32_t(layout.sectionCountOverride) : uint32_t(layout.sections.size()));
    PutU64(out, layout.guid.A);
    PutU64(out, layout.guid.B);
    for (int32_t value : layout.values)
        PutU32(out, uint32_t(value));
    for (const Section& section : layout.sections)
    {
        PutU32(out, section.id);
        PutU32(out, uint32_t(section.bytes.size()));
        out += section.bytes;
    }
    return out;
}

std::string SystemCoreBlock(const Geo::GeoGuid& guid, int outputWidth, int outputHeight, int albedoWidth, int albedoHeight)
{
    BlockLayout layout;
    layout.kind = Enlighten::kBlockSystemCore;
    layout.guid = guid;
    layout.values[Enlighten::kValueOutputWidth] = outputWidth;
    layout.values[Enlighten::kValueOutputHeight] = outputHeight;
    layout.values[Enlighten::kValueAlbedoWidth] = albedoWidth;
    layout.values[Enlighten::kValueAlbedoHeight] = albedoHeight;
    layout.sections = {{0, "core-0"}, {1, "core-1"}, {2, "core-2"}};
    return WriteBlock(layout);
}

std::string ProbeSetBlock(const Geo::GeoGuid& guid, int probeCount)
{
    BlockLayout layout;
    layout.kind = Enlighten::kBlockProbeSetCore;
    layout.guid = guid;
    layout.values[Enlighten::kValueProbeCount] = probeCount;
    // The ids leave a gap, which the reader accepts, as it needs neither consecutive nor sorted
    // ids.
    layout.sections = {{0, "probes-0"}, {3, "probes-3"}};
    return WriteBlock(layout);
}

// The kind is a plain number, so values outside BlockKind can be written too. The four header
// values stay 0.
std::string SimpleBlock(uint32_t kind, const Geo::GeoGuid& guid)
{
    BlockLayout layout;
    layout.kind = kind;
    layout.guid = guid;
    for (uint32_t id = 0; id < 4; ++id)
        layout.sections.push_back({id, "section-" + std::to_string(id)});
    return WriteBlock(layout);
}
} // namespace enlightenfixtures
