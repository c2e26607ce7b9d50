#pragma once
// The software DXT1/3/5 decoder: blocks into 32-bit pixels of bytes r, g, b,
// a (the RGBA32 layout). Any thread; no shared state. Every block is written
// whole, 4 x 4 pixels, also at the right and bottom edges, so destinations
// hold whole blocks.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"

// Decodes every block of a width x height image. False, writing nothing, for
// formats other than DXT1, DXT3 and DXT5. The destination must hold
// (height + 3) / 4 x 4 rows of destinationRowLength pixels, at least
// (width + 3) / 4 x 4 of them.
bool DecompressDXTImage(int format, int width, int height, const uint8_t* source, int destinationRowLength, int destinationHeight,
                        uint32_t* destination);
// The four-entry palette of one colour part (8 bytes).
void DecodeDXT1Block(const uint8_t* colorPart, ColorRGBA32 palette[4]);
// Replace the alpha bytes of the 16 pixels at destination (rowLength pixels a
// row); keepMask holds the bits of each pixel that stay.
void DecodeDXT3AlphaBlock(uint32_t* destination, const uint8_t* alphaPart, int rowLength, uint32_t keepMask);
void DecodeDXT5AlphaBlock(uint32_t* destination, const uint8_t* alphaPart, int rowLength, uint32_t keepMask);

struct DXTRegion
{
    uint32_t* pixels = nullptr; // kMemTempAlloc; the caller frees it
    int blockSize = 4;
    int width = 0; // region width in pixels (the buffer's row length)
    int height = 0;
    int x = 0; // the region's first texture column and row
    int y = 0;
};
// Decodes the block-aligned region covering (x, y, width, height) of a texture
// of textureWidth x textureHeight. The rectangle must lie inside the texture.
// False (nothing allocated) for other formats, an empty request or a region
// too large to allocate.
bool DecompressDXTRegion(const uint8_t* data, int textureWidth, int textureHeight, int format, int x, int y, int width, int height,
                         DXTRegion& region);
void FreeDXTRegion(DXTRegion& region);
