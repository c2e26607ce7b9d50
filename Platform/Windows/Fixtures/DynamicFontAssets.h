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
