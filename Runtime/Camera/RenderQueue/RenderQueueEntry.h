#pragma once
// One (visible renderer, material slot) pair of a render loop's queue. The
// sub-shader choice and the mirrored flag share one 16-bit word; the two
// lightmap indices one 32-bit word; the sorting layer and order one 32-bit
// key compared unsigned. The renderer's batching answer is taken with the
// entry, while the renderer's fields are in cache anyway, so the draw loop
// need not reach into the renderer again for it. Main thread; lives in the
// loop's queue for a frame.
#include <cstdint>

class Shader;
struct VisibleRenderer;
namespace Velka
{
class Material;
}

// Static (baked) index in the low half, dynamic (realtime) in the high half;
// 0xFFFF is none.
struct LightmapIndices
{
    uint32_t packed = 0xFFFFFFFFu;

    uint16_t GetStatic() const { return uint16_t(packed & 0xFFFFu); }
    uint16_t GetDynamic() const { return uint16_t(packed >> 16); }
    void Set(uint16_t staticIndex, uint16_t dynamicIndex) { packed = uint32_t(staticIndex) | (uint32_t(dynamicIndex) << 16); }
    friend bool operator==(LightmapIndices a, LightmapIndices b) { return a.packed == b.packed; }
};
static_assert(sizeof(LightmapIndices) == 4);

inline constexpr uint32_t kDefaultGlobalLayeringData = 0x80008000u;
inline constexpr uint16_t kSubShaderNotChosen = 0x7FFF;

struct RenderQueueEntry
{
    Velka::Material* material = nullptr;
    int16_t queue = 0;
    uint16_t subMeshIndex = 0;
    uint16_t subShaderIndex : 15 = kSubShaderNotChosen;
    uint16_t mirrored : 1 = 0;
    uint16_t materialIndex = 0;
    LightmapIndices lightmapIndices;
    int32_t staticBatchIndex = 0;
    float sortDistance = 0.0f;
    float viewDepth = 0.0f;
    const VisibleRenderer* visibleRenderer = nullptr;
    Shader* shader = nullptr;
    uint16_t distanceSortPriority = 0;
    int8_t allowsBatching = -1; // BaseRenderer::AllowsBatching() as 0 or 1; -1: not taken
    uint32_t layering = kDefaultGlobalLayeringData;
};
