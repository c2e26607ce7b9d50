#pragma once
// Pixel read-back of the GLES/core device: the read framebuffer's pixels into
// an engine image, read straight into it when the driver's read format is the
// image's own, else through a temporary RGBA32 or RGBAFloat buffer and the
// image blitter.
//
// Threading: main thread only. Ownership: the caller's image; the temporary
// buffer is freed before returning. Errors: an image format without a read
// path, or a rectangle that does not fit the image, answers false and reads
// nothing.
#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"

class ApiGLES;
class ImageReference;

// Bytes per pixel of an image format read-back can fill, 0 for any other.
int ReadbackBytesPerPixelGLES(int imageFormat);
// Reads (left, bottom, width, height) of the bound read framebuffer into
// image at (destX, destY).
bool ReadbackImageGLES(ApiGLES& api, ImageReference& image, int left, int bottom, int width, int height, int destX, int destY);
