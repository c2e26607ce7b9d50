#pragma once
// One entry of the renderer scene: what culling needs of a renderer without
// reaching into the renderer. Its index is the renderer's scene handle.
// Threading: written on the main thread; read by culling jobs while the main
// thread waits for them.
#include <cstdint>

class BaseRenderer;

struct SceneNode
{
    BaseRenderer* renderer = nullptr; // null for a placeholder of the static range
    uint32_t layer = 0;               // 0-31; culling tests bit `layer` of the mask
    int32_t pvsHandle = -1;           // index in the occlusion data's static objects, or -1
    uint16_t lodDataIndex = 0;
    uint16_t lodGroupIndex = 0;
    uint32_t lodIndexMask = 0;           // 0: not in a LOD group; low 8 bits take part in culling
    bool needsCullCallback = false;      // the game object wants the "will render" message
    bool dirtyAABB = false;              // queued in the dirty-bounds list
    bool pendingRemoval = false;         // left while removals were deferred; culling skips it
    uint8_t rendererType = kTypeUnknown; // the renderer's RendererType, fixed at its creation

    static constexpr uint8_t kTypeUnknown = 0xFF; // culling asks the renderer
};
