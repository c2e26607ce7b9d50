#pragma once
// The records the render loops and their hook groups (CameraHooks'
// renderLoop and renderLoopLights, see CameraHooks.h) pass: a temporary
// render texture request and one object's forward and vertex lights.
// Threading: main thread, while a camera renders.
// Errors: none.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class RenderTexture;
class Shader;
struct ActiveLight;
struct CullResults;
struct RenderLoop;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{}

// A temporary render texture request.
struct TempRenderTextureDesc
{
    int width = -1;  // -1: the current camera's pixel width
    int height = -1; // -1: its height
    int depthBits = 0;
    int colorFormat = 0; // RenderTextureFormat
    int readWrite = 0;   // 0 default, 1 linear, 2 sRGB
    int antiAliasing = 1;
};

// The first eight lights the results list for a visible renderer.
struct VertexLightRecord;
void BuildVertexLightRecord(const CullResults& results, int visibleRendererIndex, VertexLightRecord& out);

// One object's lights as the forward loop reads them: spherical harmonics
// (nine per channel: red, green, blue), the main directional light, then
// pixelLightCount additive lights and vertexLightCount vertex lights in
// `lights`. Lights are the cull results' visible-light records.
inline constexpr int kMaxForwardRecordLights = 16;
struct ForwardLightRecord
{
    float sh[27] = {};
    const ActiveLight* mainLight = nullptr;
    int pixelLightCount = 0;
    int vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float secondFade = 1.0f;
    const ActiveLight* lights[kMaxForwardRecordLights] = {};
};
bool operator==(const ForwardLightRecord& a, const ForwardLightRecord& b);

// Flags of the per-object light look-up.
enum ForwardLightFlags : uint32_t
{
    kForwardLightLightmapped = 1u << 0,
    kForwardLightVertexLitSubShader = 1u << 1,
    kForwardLightNoAdditivePass = 1u << 2,
};

struct ForwardLightParams
{
    int pixelLightCount = 0;
    float ambientSH[27] = {};
    uint32_t flags = 0;
};

inline constexpr int kMaxVertexLights = 8;
struct VertexLightRecord
{
    int count = 0;
    const ActiveLight* lights[kMaxVertexLights] = {};
};
inline bool operator==(const VertexLightRecord& a, const VertexLightRecord& b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.lights[i] != b.lights[i])
            return false;
    return true;
}
