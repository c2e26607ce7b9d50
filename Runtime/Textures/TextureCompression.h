#pragma once
// The block-compression glue: unpacking crunched textures through the crunch
// decompressor layer (External/Crunch) and DXT1/DXT5 encoding of RGBA32
// images through stb_dxt. Any thread; the encoder's one-time set-up is
// guarded by std::call_once. Crunch failures are logged (no object) and give
// null.
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// Unpacks imageCount images of mipCount levels each into a new buffer
// (kMemTempAlloc, the caller frees it): full DXT mip chains of width x height
// one after another, largest level first. On success byteCount and format are
// replaced by the unpacked size and the DXT format.
uint8_t* DecompressCrunchedTexture(const uint8_t* data, int& byteCount, TextureFormat& format, int mipCount, int width, int height,
                                   int imageCount);

// Encodes a width x height RGBA32 image (rows of width x 4 bytes) into DXT1
// (8-byte blocks) or, with alpha, DXT5 (16-byte blocks); dither selects the
// encoder's dithering mode.
void CompressImageDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool alpha, bool dither);

// How often the encoder's one-time set-up ran in this process (0 or 1).
int GetDXTEncoderSetupCount();
