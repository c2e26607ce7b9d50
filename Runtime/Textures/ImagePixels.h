#pragma once
// Format-aware pixel access on raw pixel memory: one reader and one writer
// per format, wrapping of out-of-range coordinates (wrap mode 0 repeats, any
// other value clamps), bilinear sampling without texel-centre offset, and
// rectangle reads and writes with their checks. DXT1/3/5 data is read through
// the software decoder. Any thread for distinct memory. Errors are logged
// (no object) and the call returns false or leaves its output unchanged.
// Rows are width x bytes per pixel apart unless an ImageReference says otherwise.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

void WritePixelBytes(uint8_t* destination, uint8_t r, uint8_t g, uint8_t b, uint8_t a, TextureFormat format);
void WritePixelColor(uint8_t* destination, const ColorRGBAf& color, TextureFormat format);
void ReadPixelBytes(const uint8_t* source, TextureFormat format, ColorRGBA32& out);
void ReadPixelColor(const uint8_t* source, TextureFormat format, ColorRGBAf& out);

// The coordinate a wrap mode gives for c on an axis of n pixels.
int WrapPixelCoordinate(int c, int n, int wrapMode);

void SetImagePixel(ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color);
ColorRGBAf GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, int wrapMode, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, int wrapMode, float u, float v);

bool SetImagePixels(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                    int colorCount, const ColorRGBAf* colors);
bool GetImagePixels(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                    ColorRGBAf* colors);
bool GetImagePixels32(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                      ColorRGBA32* colors);
