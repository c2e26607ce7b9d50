#pragma once
// Texture format rules of the GLES/core device: the pixel format and type
// that belong to a GL internal format when an image is specified without
// immutable storage, the float and integer classes, the smallest mip side a
// compressed format keeps, and the engine format actually uploaded when the
// device cannot take a texture's own one.
//
// Threading: main thread only (the warnings go to the console). Ownership:
// none. Errors: an internal format outside the table answers 0 and 0.
#include <cstdint>

#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"
#include "Runtime/Textures/TextureFormat.h"

struct GraphicsCaps;
struct GraphicsCapsGLES;

struct PixelFormatGLES
{
    GLenum format = 0;
    GLenum type = 0;
};

// halfType is the caps' halfFloatType.
PixelFormatGLES GetPixelFormatGLES(GLenum internalFormat, GLenum halfType);
// The internal format given to glTexImage*: the format itself on core and ES3+
// levels, the unsized pixel format on level 1.
GLenum GetImageInternalFormatGLES(GLenum internalFormat, const GraphicsCapsGLES& caps);
bool IsFloatInternalFormatGLES(GLenum internalFormat);
bool IsIntegerInternalFormatGLES(GLenum internalFormat);
// Smallest mip side kept when allocating storage (dimension 2 is 2D).
int GetMinimumMipSideGLES(GLenum internalFormat, int dimension);

TextureFormat GetUploadTextureFormatGLES(TextureFormat format, const GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES);
// True, printing the format family's warning, for a compressed format the
// device does not support.
bool IsUnsupportedCompressedFormatGLES(TextureFormat format, const GraphicsCaps& caps);
