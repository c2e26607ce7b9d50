#pragma once
// The crunch decompressor layer: the operations the texture glue calls to
// unpack crunch-compressed DXT data, behind a replaceable back end.
// Real: the dispatch to the installed back end and the shipped back end,
// which has no decoder: it opens no context and its texture-info call fails,
// so crunched textures take the engine's refusal path.
// Fake: nothing. Tests install a back end of their own (TestSupport) that
// unpacks a plain container of stored DXT levels.
// Threading: any thread may unpack; installing a back end is for start-up
// and tests, with no unpacking in flight.
#include <cstdint>

// The record the texture-info call fills. The caller sets m_StructSize to
// sizeof(CrunchTextureInfo) first; a record of another size is refused.
struct CrunchTextureInfo
{
    uint32_t m_StructSize;
    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_Levels;
    uint32_t m_Faces;
    uint32_t m_BytesPerBlock;
    uint32_t m_Format; // 0 DXT1, 1 DXT3, 2 DXT5
};

using CrunchUnpackContext = void*;

inline constexpr uint32_t kCrunchMaxLevels = 16;

// Returns an unpack context, or null when the data cannot be unpacked.
CrunchUnpackContext CrunchUnpackBegin(const void* data, uint32_t dataSize);
bool CrunchGetTextureInfo(const void* data, uint32_t dataSize, CrunchTextureInfo* info);
// 8 for crunch format 0, 16 for the others.
uint32_t CrunchGetBytesPerDXTBlock(uint32_t crunchFormat);
// Unpacks one level of every face: destinations holds one pointer per face,
// each with room for destinationSize bytes in rows rowPitch bytes apart.
bool CrunchUnpackLevel(CrunchUnpackContext context, void* const* destinations, uint32_t destinationCount, uint32_t destinationSize,
                       uint32_t rowPitch, uint32_t levelIndex);
bool CrunchUnpackEnd(CrunchUnpackContext context);

struct CrunchBackend
{
    const char* name;
    CrunchUnpackContext (*begin)(const void* data, uint32_t dataSize);
    bool (*getTextureInfo)(const void* data, uint32_t dataSize, CrunchTextureInfo* info);
    bool (*unpackLevel)(CrunchUnpackContext context, void* const* destinations, uint32_t destinationCount, uint32_t destinationSize,
                        uint32_t rowPitch, uint32_t levelIndex);
    bool (*end)(CrunchUnpackContext context);
};

// The back end with no decoder.
const CrunchBackend& GetShippedCrunchBackend();
// Installs backend (null: the shipped one) and returns the one it replaces.
const CrunchBackend* SetCrunchBackend(const CrunchBackend* backend);
const CrunchBackend& GetCrunchBackend();
