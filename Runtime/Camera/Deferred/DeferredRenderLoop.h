#pragma once
// The deferred shading loop (rendering path 3) and what the light pre-pass
// loop (path 2, PrePassRenderLoop.h) shares with it: the geometry pass that
// writes the stencil bits and gathers the shadow-receiver bounds, the depth
// resolve, the depth of forward objects and the depth-normals combine.
// Objects whose shader has no deferred (or pre-pass) sub-shader are not
// drawn; they come back in the forward list, in sorted order.
// Threading: main thread; only the opaque sort runs on job workers.
// Ownership: every texture the loops make is a temporary stored in the
// render loop's built-in slots, which ReleaseBuiltinTextures returns. The
// loops' materials are kept by instance ID and follow the graphics
// settings' shaders each frame.
// Errors: a shader with too few passes is refused with the graphics
// settings' message and the loop draws nothing; a camera without pixels or
// a temporary texture that cannot be had logs "Failed to create
// RenderTexture with format %d" and skips the loop.
#include <cstdint>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class RenderTexture;
struct LayerStencilMap;
struct RenderLoop;
namespace Velka
{
class Material;
}

void DoDeferredShadingRenderLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& opaque, dynamic_array<RenderQueueEntry>& forward,
                                 RenderTexture** depthTexture, RenderTexture** depthNormals, bool* depthReady);

// A material kept by instance ID, so that a destroyed one is made again.
struct DeferredMaterialSlot
{
    int instanceID = 0;
};
// The slot's material for the shader of the settings entry (0 deferred,
// 1 deferred reflections, 2 legacy deferred), made or re-pointed; null
// when there is no shader or it has too few passes (logged).
Velka::Material* RefreshDeferredMaterial(DeferredMaterialSlot& slot, int settingsEntry, int minimumPassCount);

// The G-buffer's stencil state: always, replace, read mask 0xFF, write mask 0xEF.
const DeviceStencilState* GetDeferredGeometryStencilState();
// 128 for a statically lightmapped or probe-lit object, else 192; +32
// wholly beyond the shadow distance; OR the layer's excluded-layer bit.
int CalculateDeferredStencilBase(uint32_t lightmapIndices, bool probeLit, bool beyondShadowDistance, int layerStencilBit);

// The geometry pass of both loops over the entries in their sorted order.
struct DeferredGeometryPass
{
    RenderLoop* loop = nullptr;
    const dynamic_array<RenderQueueEntry>* entries = nullptr;
    const LayerStencilMap* stencilMap = nullptr;
    dynamic_array<RenderQueueEntry>* forward = nullptr;
    int pathKind = 4;   // the shader's sub-shader table column: 4 deferred, 3 pre-pass
    int lightMode = 10; // the light mode of the drawn passes
    bool flushWhenBatchingDisabled = true;
    // Filled by the pass.
    bool forwardReceivers = false;
    MinMaxAABB receiverBounds;
};
void DrawDeferredGeometry(DeferredGeometryPass& pass);

// Non-empty bounds grown by 0.01 on every side; empty ones stay as they are.
MinMaxAABB WidenDeferredReceiverBounds(const MinMaxAABB& bounds);
// The shadow fade vector and the fade centre written to the device.
Vector4f SetupDeferredShadowFade(RenderLoop& loop);
// The scene's ambient values for the loops' passes, with "velka_Ambient"
// the render settings' flat ambient colour (linear in linear colour space).
void SetupDeferredAmbient(GfxDevice& device);

// Makes the G-buffer target 0 (or the normals buffer) and the camera
// target's depth active and draws the forward entries' depth.
void RenderForwardObjectsDepth(RenderLoop& loop, RenderTexture* cameraTarget, const dynamic_array<RenderQueueEntry>& forward,
                               RenderTexture* colorTarget, bool cameraWantsDepth);
// The "Deferred Depth" copy on the renderers that need one; null elsewhere.
RenderTexture* ResolveDeferredDepth(RenderLoop& loop, RenderTexture* cameraTarget);
RenderTexture* CombineDepthNormals(RenderLoop& loop);
// Makes the colour targets and the camera target's depth (or the back
// buffer's) active with the target flags.
bool SetDeferredTargets(RenderTexture* const* colors, int colorCount, RenderTexture* depthOf, uint32_t flags);
// A camera-sized temporary of the format, named and created; null (and the
// message) when none can be had.
RenderTexture* GetDeferredTemporary(RenderLoop& loop, int slot, const char* name, int colorFormat, int readWrite, int depthBits);

// One reflection probe as the reflections pass draws it.
struct DeferredReflectionProbe
{
    bool exists = true;
    int importance = 1;
    Vector3f center{0, 0, 0};
    Vector3f extents{0, 0, 0};
    float blendDistance = 0.0f;
    bool boxProjection = false;
    Vector3f position{0, 0, 0};
    TextureID texture = 0;
    Vector4f decode{1, 1, 0, 0};
};
// The four ways a probe box is drawn, by the planes it reaches.
enum DeferredProbeShape
{
    kDeferredProbeQuad = 0,     // near and far: a full-screen quad
    kDeferredProbeMarked = 1,   // neither: stencil-marked volume
    kDeferredProbeNearOnly = 2, // back faces, depth greater
    kDeferredProbeFarOnly = 3,
};
DeferredProbeShape ClassifyDeferredProbe(const DeferredReflectionProbe& probe, const Vector3f& viewAxis, float axisOffset, float quadDepth,
                                         float farLimit);
// The reflections buffer with the sky (the sky probe's texture and decode
// values; the black cube without one) and the probes (sorted with
// ReflectionProbeLess); null without the material or the buffer.
RenderTexture* RenderDeferredReflections(RenderLoop& loop, RenderTexture* cameraTarget, const DeferredReflectionProbe* probes,
                                         int probeCount, const DeferredReflectionProbe* sky = nullptr);

// Forgets the loops' materials and interned state (tests that rebuild the
// object world).
void ResetDeferredRenderLoops();
