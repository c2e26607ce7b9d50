#pragma once
// The realtime GI runtime's precomputed blocks: the five kinds it reads from
// streams (input workspace, visibility, albedo workspace, system core and
// probe-set core), their readers and their releases.
// Real: a small block format of this layer (below); the readers check the
// magic word, the kind, the version and every section size against the bytes
// the stream still holds before they allocate, skip the sections the mask
// does not select, and give null for anything else, so data of any other
// format never loads. The system core carries its output and albedo sizes,
// the probe-set core its probe count.
// Fake: the sections are opaque bytes; no block holds real precomputed data.
// Threading: any thread, one stream per call.
// Ownership: a block is one allocation of the runtime's allocator, freed by
// the release of its kind.
// Errors: a rejected stream gives null; nothing is logged here.
#include <cstddef>
#include <cstdint>

#include "External/Enlighten/GeoCore.h"

namespace Enlighten
{
// Block layout, little-endian: magic, kind, version, section count (32-bit
// each), the guid (two 64-bit halves), four 32-bit values, then each section
// as its id (0-31), its byte size (32-bit) and its bytes.
inline constexpr uint32_t kBlockMagic = 0x42494756u; // "VGIB"
inline constexpr uint32_t kBlockVersion = 1;
inline constexpr uint32_t kMaxBlockSections = 32;
inline constexpr size_t kBlockHeaderSize = 48;

enum BlockKind : uint32_t
{
    kBlockInputWorkspace = 1,
    kBlockVisibility = 2,
    kBlockAlbedoWorkspace = 3,
    kBlockSystemCore = 4,
    kBlockProbeSetCore = 5,
};

// The values of a system core: output width and height, albedo width and
// height. Of a probe-set core: the probe count.
enum BlockValue
{
    kValueOutputWidth = 0,
    kValueOutputHeight = 1,
    kValueAlbedoWidth = 2,
    kValueAlbedoHeight = 3,
    kValueProbeCount = 0,
};

struct RuntimeBlock
{
    uint32_t kind;
    uint32_t sectionMask; // the sections kept
    Geo::GeoGuid guid;
    int32_t values[4];
    uint64_t dataSize;
    uint8_t* data; // the kept sections' bytes, back to back
};

struct InputWorkspace : RuntimeBlock
{
};
struct PrecomputedVisibilityData : RuntimeBlock
{
};
struct TextureAlbedoWorkspaceMaterialData : RuntimeBlock
{
};
struct RadSystemCore : RuntimeBlock
{
};
struct RadProbeSetCore : RuntimeBlock
{
};

inline constexpr uint32_t kAllSections = 0xffffffffu;

InputWorkspace* ReadInputWorkspaceFromStream(Geo::IGeoStream& stream, uint32_t sectionMask);
PrecomputedVisibilityData* ReadPrecomputedVisibilityFromStream(Geo::IGeoStream& stream);
TextureAlbedoWorkspaceMaterialData* ReadTextureAlbedoWorkspaceFromStream(Geo::IGeoStream& stream, uint32_t sectionMask);
RadSystemCore* ReadRadSystemCoreFromStream(Geo::IGeoStream& stream, uint32_t sectionMask);
RadProbeSetCore* ReadRadProbeSetCoreFromStream(Geo::IGeoStream& stream, uint32_t sectionMask);

// The reader behind all five: null unless the stream holds a whole block of
// that kind.
RuntimeBlock* ReadBlockFromStream(Geo::IGeoStream& stream, BlockKind kind, uint32_t sectionMask);
void ReleaseBlock(RuntimeBlock* block);

inline void ReleaseInputWorkspace(InputWorkspace* block) { ReleaseBlock(block); }
inline void ReleaseVisibilityData(PrecomputedVisibilityData* block) { ReleaseBlock(block); }
inline void ReleaseAlbedoWorkspace(TextureAlbedoWorkspaceMaterialData* block) { ReleaseBlock(block); }
inline void ReleaseSystemCore(RadSystemCore* block) { ReleaseBlock(block); }
inline void ReleaseProbeSetCore(RadProbeSetCore* block) { ReleaseBlock(block); }

// The albedo size of a system core; false for null.
bool GetAlbedoTextureSize(const RadSystemCore* core, int& width, int& height);
bool GetOutputTextureSize(const RadSystemCore* core, int& width, int& height);
int GetProbeCount(const RadProbeSetCore* core);
} // namespace Enlighten
