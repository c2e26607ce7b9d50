#pragma once
// Clearing the active render target (through the device when the viewport
// covers it, else with the clear shader's quad), drawing a textured unit
// quad in immediate mode, and binding a list of surfaces as one setup.
// Threading: main thread only.
// Errors: without the clear shader, or when its active sub-shader does not
// have 8 passes, a partial clear does nothing, silently.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Shader;
struct ChannelAssigns;
struct ColorRGBAf;

// Bits of the clear flags; 0-7 also index the clear shader's passes.
enum ClearFlags : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7,
};

void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, Corvex::ShaderPassContext& context);
// The shader-drawn clear; depth and stencil values are not used.
void ClearRenderTargetWithQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, Corvex::ShaderPassContext& context);
void DrawImmediateQuad(GfxDevice& device, const ChannelAssigns& channels, bool flipVertically, float uExtent, float vExtent);
// Takes each surface's pending actions into the record and resets them.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, const RenderSurfaceHandle* colorSurfaces,
                                  RenderSurfaceHandle depthSurface, int mipLevel, int cubeFace, uint32_t flags);

// The clear shader is looked up once ("Internal-Clear.shader") and kept;
// this puts one in its place (null: look it up again on the next clear).
void SetRenderTargetClearShader(Shader* shader);
