#pragma once
// Per-object forward lights: turns a renderer's importance-sorted light
// list into its light set (main light, additional pixel lights with a
// fade, up to four vertex lights, the rest folded into spherical
// harmonics with the ambient light) and writes the built-in shader values
// and keywords of the base pass, of each additional light and of fixed
// vertex lighting for up to eight lights.
// Threading: main thread, during rendering.
// Ownership: light sets live in the caller's byte buffer for one camera
// render and point into the camera's ActiveLights.
// Errors: none; counts beyond the fixed limits are cut.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class GfxDevice;
class Light;
struct VertexLightData;
namespace Corvex
{
class ShaderPassContext;
}

enum ObjectLightFlags
{
    kObjectLightStaticLightmap = 1 << 0,
    kObjectLightVertexLit = 1 << 1,
    kObjectLightNoAddPixelLights = 1 << 2,
    kObjectLightBlendProbesAvailable = 1 << 3,
    kObjectLightProxyProbesAvailable = 1 << 4,
};

constexpr int kMaxForwardVertexLights = 4;
constexpr int kMaxFixedVertexLights = 8;

// Shared by every renderer of one render pass.
struct ObjectLightSettings
{
    int flags = 0;
    int pixelLightLimit = 0;
    SphericalHarmonicsL2 ambientSH{};
};

// One renderer's block; the light pointers follow it in the buffer,
// pixel lights first, then vertex lights.
struct ObjectLightSet
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    int pixelLightCount;
    int vertexLightCount;
    float pixelFade;
    float vertexFade;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
};
static_assert(sizeof(ObjectLightSet) % alignof(const ActiveLight*) == 0);

// Appends one light set; returns its byte offset in the buffer.
size_t BuildObjectLightSet(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* list, int count, const ActiveLights& lights,
                           const VisibleRenderer& renderer, const ObjectLightSettings& settings);
// Appends n = min(count, 8) and the first n lights (offscreen ones included).
size_t BuildVertexLitLightList(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* list, int count, const ActiveLights& lights);
// Adds the light to sh with the weight, as seen from the renderer.
void AddLightToSH(SphericalHarmonicsL2& sh, const ActiveLight& light, const VisibleRenderer& renderer, float weight);

void SetupForwardBaseLights(const ObjectLightSet& set);
// A pass that takes no lights: no vertex lights are on for it, whatever the
// base pass before it set.
void SetupNoLights();
void SetupForwardAddLight(const Light& light, float scale);
void SetupObjectVertexLights(int count, const ActiveLight* const* lights, Corvex::ShaderPassContext& context);
void SetupFixedVertexLights(int count, const VertexLightData* records, Corvex::ShaderPassContext& context);

// The light's screen rectangle in pixels of the viewport (its origin added
// unless already applied), rounded and set as the device scissor.
void SetLightScissorRect(const Rectf& screenRect, const RectT<int>& viewport, bool viewportOriginApplied, GfxDevice& device);
void EnableLightScissor(bool enable, const RectT<int>& rect, GfxDevice& device);
