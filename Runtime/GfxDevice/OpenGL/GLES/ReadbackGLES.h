#pragma once
// Pixel read-back of the GLES/core device: the read framebuffer's pixels into
// an engine image, read straight into it when the driver's read format is the
// image's own. RGBA32, ARGB32 and RGB24 images are otherwise read as RGBA8
// (the back buffer's own) and turned or packed on the processor; the other
// formats go through a temporary RGBA32 or RGBAFloat buffer and the image
// blitter.
//
// Threading: main thread only. Ownership: the caller's image; a temporary
// buffer is freed before returning, the RGB24 scratch rows are kept per
// thread for the next read. Errors: an image format without a read path, or a
// rectangle that does not fit the image, answers false and reads nothing.
#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"

class ApiGLES;
class ImageReference;
struct RenderSurfaceGLES;

// Bytes per pixel of an image format read-back can fill, 0 for any other.
int ReadbackBytesPerPixelGLES(int imageFormat);
// Reads (left, bottom, width, height) of the bound read framebuffer into
// image at (destX, destY).
bool ReadbackImageGLES(ApiGLES& api, ImageReference& image, int left, int bottom, int width, int height, int destX, int destY);

// Copies (x, y, width, height) of the source surface, bound as the read
// framebuffer (sourceFramebuffer), to offset 0, 0 of the destination's
// texture: a texture copy when the formats allow it, else a framebuffer blit
// into destinationFramebuffer (0 when it has none), else a read and an RGBA32
// upload for an RGBA8 destination. Any other destination logs
// "Unsupported render texture format :%d" and is left unchanged (false).
bool GrabIntoRenderTextureGLES(ApiGLES& api, const RenderSurfaceGLES& destination, GLuint destinationTexture, GLuint destinationFramebuffer,
                               const RenderSurfaceGLES& source, GLuint sourceFramebuffer, int x, int y, int width, int height);
