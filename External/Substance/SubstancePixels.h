#pragma once
// Pixel work of the layer: channel re-arrangement, box-filtered mip chains
// and encoding into the output pixel formats (RGBA8 bytes, DXT1 and DXT5
// through stb_dxt).
// Real: all of it. Threading: pure functions, any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "External/Substance/SubstanceLinker.h"

// One source image of a re-arrangement: width x height RGBA32.
struct SubstanceArrangeSource
{
    uint32_t uid;
    const uint8_t* pixels;
};

// Writes width x height x 4 bytes: destination channel c of every pixel is
// channel arrangement.channels[c].channel of the source whose UID matches,
// mapped through (a, b) when useAB. Every source must be width x height.
// False for a UID with no source or a channel outside 0-3.
bool ArrangeSubstanceChannels(const SubstanceLinkerArrangement& arrangement, const SubstanceArrangeSource* sources, size_t sourceCount,
                              int width, int height, std::vector<uint8_t>& out);

// The next level of a box-filtered chain: each pixel the average (rounded)
// of the 2 x 2 (or 2 x 1 at an odd edge of 1) pixels it covers.
std::vector<uint8_t> DownsampleSubstanceLevel(const uint8_t* rgba, int width, int height);

// Encodes one RGBA32 level into pixelFormat (RGBA8, DXT1 or DXT5) at out,
// which holds SubstanceLevelSize bytes. False for another format.
bool EncodeSubstanceLevel(const uint8_t* rgba, int width, int height, uint8_t pixelFormat, uint8_t* out);

// A chain of mipmapCount levels (0 = full chain, capped at the full chain)
// encoded one after another, largest first, into out (SubstanceChainSize
// bytes).
bool EncodeSubstanceChain(const uint8_t* rgba, int width, int height, uint8_t pixelFormat, int mipmapCount, uint8_t* out);
