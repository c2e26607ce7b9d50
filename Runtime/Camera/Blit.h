#pragma once
// Full-screen copies: a quad drawn with one material pass or all of them
// (BlitWithMaterial), with several texture-coordinate taps (BlitMultiTap),
// or with the built-in copy material, which grabs the screen when there is
// no source (BlitCopy). Also the process-wide depth-sharing values through
// which an image filter's output keeps the scene's depth buffer.
// Threading: main thread only.
// Ownership: the copy material is made on first use and forgotten by the
// engine's clean-up.
// Errors: an invalid pass and a missing copy shader are logged and draw
// nothing; the matrices and "_MainTex" are always put back.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector2.h"

class RenderTexture;
class Texture;
namespace Velka
{
class Material;
}

// Non-default only while an image filter's callback runs (saved and
// restored around each run, so runs may nest).
extern bool gFilterDepthShareActive;
extern RenderTexture* gFilterCameraTexture;
extern RenderTexture* gFilterFinalTarget;

void BlitWithMaterial(Texture* source, RenderTexture* destination, Velka::Material* material, int pass, bool setTarget, int cubeFace);
void BlitMultiTap(Texture* source, RenderTexture* destination, Velka::Material* material, int tapCount, const Vector2f* offsets,
                  int cubeFace);
void BlitCopy(Texture* source, RenderTexture* destination);
// The cached copy material ("Hidden/BlitCopy"), or null (logged) while the shader is missing.
Velka::Material* GetBlitCopyMaterial();
// A texture's colour and depth surfaces (the back buffer's for null);
// false when it cannot be created.
bool GetRenderTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth);
