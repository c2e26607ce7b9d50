#pragma once
// The interning table of shader tag names and values (gShaderTagMap): one id
// per text, texts compared without ASCII case, stored as first registered.
// Threading: ShaderTagToID takes a lock, because material and compute-shader
// loads intern tags on the preload thread while the main thread parses.
// Ownership: the table owns its texts; CleanupShaderTagMap frees them.
#include <map>

namespace Corvex
{
// The twelve ids registered when the table is made.
enum ShaderTagFixedID : int
{
    kShaderTagLightMode = 0,
    kShaderTagShadowCaster = 1,
    kShaderTagShadowCollector = 2,
    kShaderTagVertex = 3,
    kShaderTagVertexLM = 4,
    kShaderTagVertexLMRGBM = 5,
    kShaderTagTrue = 6,
    kShaderTagQueue = 7,
    kShaderTagRequireOptions = 8,
    kShaderTagForceNoShadowCasting = 9,
    kShaderTagIgnoreProjector = 10,
    kShaderTagShadowSupport = 11,
    kShaderTagFixedCount = 12,
};

// The id of the text, registering it when new (the table is made on demand).
int ShaderTagToID(const char* text);
// The text of an id; "<unknown tag>" when no text has it.
const char* ShaderTagIDToString(int id);

// Makes the table with its fixed ids; nothing when it exists.
void InitShaderTagMap();
void CleanupShaderTagMap();
} // namespace Corvex

// Tag-name id to tag-value id, ordered by name id.
using ShaderTagMap = std::map<int, int>;
