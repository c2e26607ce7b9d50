#pragma once
// Direct3D 9 layer: "d3d9.dll" over OpenGL 3.3 core contexts of the WGL
// layer (EGL on Mesa).
// Real:
// - Direct3DCreate9 (SDK version 32 only). One adapter, the GL renderer:
//   its description is GL_RENDERER, the driver "mesa", the version the Mesa
//   version in GL_VERSION, the vendor id from GL_VENDOR (the layer's own
//   table: Intel 0x8086, AMD 0x1002, NVIDIA 0x10DE, anything else 0x10005
//   as Mesa's software drivers give). Display modes and the desktop mode
//   come from D3D9LayerSetDisplayModes (one 1024 x 768 mode until the
//   platform gives its own). The adapter's video memory is what the driver
//   reports through GL_NVX_gpu_memory_info; without that query there is no
//   figure.
// - Format checks: colour targets and textures in 8-bit ARGB/XRGB, 565,
//   1555, 4444, 10-bit and the float formats; depth surfaces D16, D24S8,
//   D24X8 and D32; "INTZ" and "DF16" as depth textures, "NULL" as a colour
//   surface, "RESZ" refused. Sample counts are those GL_MAX_SAMPLES allows
//   (2, 4, 8, 16 up to it). Caps: shader model 3.0, the presentation
//   intervals immediate, one and two, the GL limits.
// - CreateDevice with D3DDEVTYPE_HAL (REF fails with D3DERR_NOTAVAILABLE):
//   a core context on the window's device context, which is the X11
//   window's surface or a pbuffer of its size. Every target is a
//   framebuffer object; Present stretches the back buffer into the window's
//   client area and swaps. Reset makes a new back buffer from the new
//   parameters once no D3DPOOL_DEFAULT resource is held by the caller.
// - Render states, transforms, viewport, scissor, clears, two-sided
//   stencil; vertex and index buffers as GL buffers (discard orphans,
//   no-overwrite maps unsynchronised); vertex declarations as attribute
//   layouts bound at the draw; DrawPrimitive, DrawIndexedPrimitive and
//   instancing through SetStreamSourceFreq; render targets, depth surfaces,
//   StretchRect, GetRenderTargetData; event, occlusion and timestamp
//   queries.
// - Without a bound shader the fixed-function vertex and pixel processing:
//   world, view and projection transforms; with D3DRS_LIGHTING (on by
//   default, as on Direct3D 9) per-vertex lighting from the material or the
//   vertex colours as the material sources say, the global ambient and up
//   to eight point, spot and directional lights with range, attenuation,
//   cone and specular (local viewer or not); without it the vertex colour
//   (white without one) and specular colour; the texture stages' select and
//   modulate operations on diffuse, texture factor and current (a stage's
//   texture reads white until textures exist), the specular add, alpha
//   test; programs generated once per combination.
// - Direct3D 9's conventions: pixel centres at integer coordinates, clip
//   depth 0..1, top-left origin, clockwise front faces, A8R8G8B8 as bytes
//   B, G, R, A.
// - Vertex and pixel shaders of models 2.0 and 3.0: token streams
//   translated to GLSL (D3D9ShaderTranslator.h), constant registers as
//   uniform arrays, programs linked per pair. GetRenderTargetData reads the
//   float formats A32B32G32R32F, R32F and A16B16G16R16F as they are.
// - 2D, cube and volume textures of the colour, luminance, 16-bit, float
//   and DXT formats (D3D9Textures.cpp), bound for shader draws with their
//   sampler states; render-target and depth textures drawn into and read.
// Not offered: textures in fixed-function draws (a stage's texture reads
// white), a pixel shader without a vertex shader (the draw fails), fog, sRGB
// reads and writes (the states are kept), lockable render targets, a
// reference device that can be made (it is described like the hardware one;
// one EGL display serves the windows, and the software rasterizer cannot be
// chosen beside the driver on it).
//
// Threading: a device's context is current on one thread at a time, the one
// that made the device or took it with D3D9LayerAcquireThread; a call on a
// thread where no context is current makes the device's current there.
// Errors: HRESULTs as Direct3D 9's. Device loss: a device lost by
// D3D9TestLoseDevice answers D3DERR_DEVICELOST from Present and
// TestCooperativeLevel, then D3DERR_DEVICENOTRESET until a Reset, which
// fails with D3DERR_INVALIDCALL while a D3DPOOL_DEFAULT resource is still
// held by the caller. A device whose GL context is lost (EGL reports it, or
// the driver's reset status on a robust context) answers D3DERR_DEVICELOST
// from then on, Reset included: its resources went with the context.
#include <cstdint>
#include <utility>
#include <vector>

#include "External/D3D9/D3D9Api.h"

// Registers "d3d9.dll" (Direct3DCreate9) with the Win32 layer's module
// table.
void InstallD3D9Modules() noexcept;

IDirect3D9* STDMETHODCALLTYPE D3D9LayerCreate(UINT sdkVersion) noexcept;

// The adapter's modes and desktop mode (the platform's display-mode source
// fills them).
void D3D9LayerSetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE& desktop) noexcept;

// The adapter's dedicated video memory in bytes; false when the driver
// reports none.
bool D3D9LayerAdapterVideoMemory(UINT adapter, uint64_t* bytes) noexcept;

// Thread hand-off of a device's context: release it on this thread, make it
// current on this thread.
void D3D9LayerReleaseThread(IDirect3DDevice9* device) noexcept;
bool D3D9LayerAcquireThread(IDirect3DDevice9* device) noexcept;

// Tests: the device counts as lost; TestCooperativeLevel answers
// D3DERR_DEVICELOST `lostChecks` more times before D3DERR_DEVICENOTRESET.
void D3D9TestLoseDevice(IDirect3DDevice9* device, int lostChecks) noexcept;
// Tests: the next `count` Resets fail with D3DERR_DEVICELOST.
void D3D9TestFailResets(IDirect3DDevice9* device, int count) noexcept;
// Tests: every SetRenderState call of the device appended to the log (null
// stops recording).
void D3D9TestRecordRenderStates(IDirect3DDevice9* device, std::vector<std::pair<DWORD, DWORD>>* log) noexcept;
// Tests: every SetTexture call of the device (stage, texture) appended to
// the log (null stops recording).
void D3D9TestRecordTextureBinds(IDirect3DDevice9* device, std::vector<std::pair<DWORD, const void*>>* log) noexcept;
// Live layer objects of every kind, for leak checks.
int D3D9LayerLiveObjects() noexcept;
