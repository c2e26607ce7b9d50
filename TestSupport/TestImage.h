#pragma once
// Writes an RGBA8 image (rows top to bottom, 4 bytes a pixel) as PNG next to
// the test's log: <working folder>/test-images/<suite>.<test>-<name>.png, so
// a failed read-back leaves the actual picture behind. Test thread only.
#include <cstdint>
#include <string>
#include <vector>

// The path written, empty on failure (the reason on stderr).
std::string WriteTestImagePng(const std::string& name, int width, int height, const uint8_t* rgba);
// Writes any path; false on failure.
bool WritePngFile(const std::string& path, int width, int height, const uint8_t* rgba);

// A PNG file decoded to RGBA8, rows top to bottom as stored.
struct DecodedPng
{
    bool ok = false;
    int width = 0, height = 0;
    bool alpha = false; // whether the file itself has an alpha channel
    std::vector<uint8_t> rgba;
    std::string error;
};
DecodedPng ReadPngFile(const std::string& path);
