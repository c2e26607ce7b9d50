#pragma once
// PNG and JPEG files for the tests, fuzz seeds and benchmarks, written by
// libpng and libjpeg-turbo themselves so that the decoders are checked
// against the libraries' own output. Never linked into the engine.
// Rows are given top row first, as the files store them.
#include <cstdint>
#include <vector>

struct PNGFixture
{
    int width = 1;
    int height = 1;
    int colorType = 2; // PNG_COLOR_TYPE_* value
    int bitDepth = 8;
    bool interlaced = false;
    double gamma = 0.0; // a gAMA chunk when above 0
    // Packed rows as libpng takes them for colorType and bitDepth (16-bit
    // samples big-endian), top row first.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;      // RGB triples for colour type 3
    std::vector<uint8_t> transparency; // tRNS alpha per palette entry
};

// The file's bytes; empty when libpng refused the description.
std::vector<uint8_t> WritePNGFixture(const PNGFixture& fixture);

// Baseline RGB (components 3) or greyscale (components 1) JPEG of rows given
// top row first; progressive when asked.
std::vector<uint8_t> WriteJPEGFixture(int width, int height, int components, const std::vector<uint8_t>& rows, int quality,
                                      bool progressive = false);

// Four-component JPEG of CMYK rows (four bytes a pixel, top row first),
// stored as CMYK or, with ycck, converted by libjpeg to YCCK; the values
// are stored as given, so with the Adobe marker (libjpeg's default for both)
// they are read as inverted ones, 255 meaning no ink.
std::vector<uint8_t> WriteCMYKJPEGFixture(int width, int height, const std::vector<uint8_t>& rows, int quality, bool ycck,
                                          bool adobeMarker);
