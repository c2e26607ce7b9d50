#pragma once
// The legacy device's GL formats of the engine's texture formats 0-20 and
// render-texture formats. Main thread; pure tables.
#include <GL/gl.h>

struct GLTextureFormatGL
{
    GLenum internal;
    GLenum internalSRGB;
    GLenum format; // 0xFFFFFFFF for compressed formats
    GLenum type;
};

// False for formats outside the table or without a GL equivalent.
bool GetGLTextureFormat(int format, bool sRGB, GLTextureFormatGL& out);
// Colour storage of a RenderTextureFormat; internal 0 when it has none.
GLTextureFormatGL GetGLRenderTextureFormat(int format, bool sRGB);
