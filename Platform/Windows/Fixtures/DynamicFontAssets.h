#pragma once
// A dynamic font of the player games with what draws it: the shader (text
// given), an Alpha8 texture of 256 x 256 that the font engine fills, a
// material of the two, and the font over outline font data, its size and
// line spacing fontSize; the font and its texture are named `name`.
// Threading: one writer per process at a time.
#include <cstdint>
#include <string>
#include <vector>

struct SerializedFileDescription;

struct DynamicFontAssetIDs
{
    int64_t shader, material, texture, font;
};

void AddDynamicFontAssets(SerializedFileDescription& description, const DynamicFontAssetIDs& ids, const std::string& shaderText,
                          const char* name, const char* materialName, int fontSize, std::vector<char> fontData);

// The shader `name` that draws a font's quads in their vertex colour, its
// alpha scaled by the glyph coverage (no depth test, alpha blended);
// passTags ("" or "Tags { ... } ") go at the start of its pass.
std::string FontShaderText(const char* name, const char* passTags);
// Outline font data of the family: the printable letters as bars of eight
// heights (so that words differ letter by letter), each advance wide, and a
// space spaceAdvance wide unless that is 0.
std::vector<char> BarFontData(const char* family, int unitsPerEm, int advance, int spaceAdvance);
