#pragma once
// Render surfaces of the GLES/core device: the record and the GL storage
// behind it (a texture image or a renderbuffer), whether a multisampled
// surface must be resolved before it is read, and which internal formats a
// texture copy may join.
//
// Threading: main thread only. Ownership: records are kMemGfxDevice
// allocations of AllocRenderSurfaceGLES; the GL objects belong to the
// device's surface slots. Errors: storage errors are the driver's and show
// in the framebuffer status checks.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"

class ApiGLES;
struct GraphicsCapsGLES;

// RenderSurfaceBase's reserved word holds the depth (volume depth or 1).
struct RenderSurfaceGLES : RenderSurfaceBase
{
    GLuint renderbuffer;
    GLenum internalFormat;
    int32_t dimension;

    int32_t Depth() const { return reserved; }
};

struct RenderSurfaceDescGLES
{
    int width = 0;
    int height = 0;
    int depth = 1;
    int samples = 1;
    bool backBuffer = false;
};

RenderSurfaceGLES* AllocRenderSurfaceGLES();
void DeallocRenderSurfaceGLES(RenderSurfaceGLES* surface);
// Allocates a record when surface is null.
RenderSurfaceGLES* InitBackBufferSurfaceGLES(RenderSurfaceGLES* surface, bool colorSurface, const RenderSurfaceDescGLES& desc);
// Fills the record of a colour (format: RenderTextureFormat) or depth
// (format: DepthBufferFormat) surface; with kSurfaceCreateNeverUsed only as
// a back buffer. Storage is CreateSurfaceStorageGLES's.
void InitRenderSurfaceGLES(ApiGLES& api, RenderSurfaceGLES& surface, bool colorSurface, TextureID texture, GLuint renderbuffer,
                           TextureDimension dimension, int format, uint32_t flags, const RenderSurfaceDescGLES& desc);
// Storage on texture (bound on unit 0 here) or, without one, a renderbuffer
// made once. vrStorage: the VR device provides the texture's storage itself.
void CreateSurfaceStorageGLES(ApiGLES& api, RenderSurfaceGLES& surface, GLuint texture, bool vrStorage);

bool IsResolveFloatFormatGLES(GLenum internalFormat);
// framebufferSamples: GL_SAMPLES of the current framebuffer (for a back-buffer source).
bool NeedsResolveGLES(const GraphicsCapsGLES& caps, const RenderSurfaceGLES& source, const RenderSurfaceGLES* destination,
                      int framebufferSamples);
// Whether a texture copy from source into destination is valid.
bool AreFormatsCopyCompatible(GLenum source, GLenum destination);
