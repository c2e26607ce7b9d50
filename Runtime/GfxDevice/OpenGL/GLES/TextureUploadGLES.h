#pragma once
// Texture uploads of the GLES/core device: whole mip chains of 2D, cube and
// 3D textures in the engine format the device takes (converting or decoding
// on the CPU when it takes another), rectangles of 2D textures, immutable
// storage with the mip chain trimmed to the format's smallest side, and
// empty images for render textures.
//
// Threading: main thread only. Ownership: the caller owns the pixels; one
// temporary buffer per upload is freed before returning. Errors: sizes and
// data lengths come from assets; a request whose data block is shorter than
// its mip chain, or whose sizes are not positive, is refused with a logged
// error and uploads nothing.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"
#include "Runtime/Textures/TextureFormat.h"

class ApiGLES;

// Bytes of one face (or of the whole 3D texture) with mipCount levels.
int64_t TextureChainSizeGLES(TextureFormat format, TextureDimension dimension, int width, int height, int depth, int mipCount);

// faceDataSize is the distance between cube faces; dataSize the length of
// the block at pixels. Answers the bytes of the block consumed, 0 when
// nothing was uploaded (a 2D-array or unknown dimension, or a refused request).
int64_t UploadTextureGLES(ApiGLES& api, GLuint texture, TextureDimension dimension, TextureFormat format, const void* pixels,
                          size_t dataSize, int64_t faceDataSize, int width, int height, int depth, int mipCount, bool sRGB);
// Updates a rectangle of mip level of a 2D texture; false when refused.
bool UploadTextureSubImageGLES(ApiGLES& api, GLuint texture, TextureFormat format, const void* pixels, size_t dataSize, int mipLevel, int x,
                               int y, int width, int height, bool sRGB);
// Immutable storage on the texture bound to the active unit; answers the mip
// count allocated (the one of the storage already there is not re-read).
int AllocateTextureStorageGLES(ApiGLES& api, TextureDimension dimension, GLenum internalFormat, int width, int height, int depth,
                               int mipCount);
// An empty image on the texture bound to the active unit (render textures).
void AllocateTextureImageGLES(ApiGLES& api, TextureDimension dimension, GLenum internalFormat, int width, int height, int depth,
                              bool mipmaps, int samples);
