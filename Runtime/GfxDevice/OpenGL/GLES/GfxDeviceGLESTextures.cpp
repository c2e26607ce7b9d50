// The device's texture operations: GL names live in the process-wide
// TextureIdMap as the textures' native values.
#include <algorithm>

#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/Texture.h"

// Creates the GL name on first use and records it in the map. The dimension counts at that moment
// only: a later call with another dimension still returns the existing name.
GLuint GfxDeviceGLES::GetOrCreateTextureGLES(TextureID texture, TextureDimension dimension)
{
    TextureIdMap& map = GetTextureIdMap();
    GLuint name = static_cast<GLuint>(map.QueryNativeTexture(texture));
    if (name == 0)
    {
        name = m_Api.CreateTextureName(dimension);
        map.UpdateTexture(texture, static_cast<intptr_t>(name));
        m_TextureDimensionsGLES[texture] = dimension;
    }
    return name;
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap,
                                     int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace)
{
    (void)colorSpace;
    // Looks the name up without creating one, so parameters set before the first upload are
    // dropped.
    const GLuint name = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(texture));
    if (name == 0)
        return;
    // The active unit gets its texture back: a draw that set its textures
    // before must not sample this one through a unit it believes bound.
    const int unit = std::clamp(m_Api.GetActiveTextureUnit(), 0, kGLESTextureUnits - 1);
    // The dimension is saved along with the name, because GL binds a texture to the target of its
    // own kind and the restore needs both.
    const GLuint previous = m_Api.GetBoundTexture(unit);
    const int previousDimension = m_Api.GetBoundTextureDimension(unit);
    m_Api.BindTexture(name, dimension);
    m_Api.SetTextureParams(name, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap);
    m_Api.BindTexture(previous, previousDimension);
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                                    TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                    TextureColorSpace colorSpace)
{
    (void)uploadFlags;
    (void)usageMode;
    // Old data stores 2D textures as dimension 1.
    if (dimension == kTexDim1D)
        dimension = kTexDim2D;
    // A negative size becomes 0 here; cast directly, -1 would turn into the largest size_t value.
    const size_t size = static_cast<size_t>(std::max(dataSize, 0));
    // The size is passed twice, as the total and as the size of one slice, because a 2D texture
    // has a single slice. UploadTextureCube passes a separate size per face.
    UploadTextureGLES(m_Api, GetOrCreateTextureGLES(texture, dimension), dimension, format, data, size, static_cast<int64_t>(size), width,
                      height, 1, mipCount, colorSpace == kTexColorSpaceSRGB);
}

// Updates part of an existing texture. An ID without a GL name is ignored, so a full upload or a
// surface creation has to come first.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                           int height, TextureFormat format, TextureColorSpace colorSpace)
{
    const GLuint name = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(texture));
    if (name == 0)
        return;
    UploadTextureSubImageGLES(m_Api, name, format, data, static_cast<size_t>(std::max(dataSize, 0)), mipLevel, x, y, width, height,
                              colorSpace == kTexColorSpaceSRGB);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace)
{
    (void)uploadFlags;
    // The one edge length serves as both width and height, and faceDataSize tells the upload how
    // far apart the faces lie in the data.
    UploadTextureGLES(m_Api, GetOrCreateTextureGLES(texture, kTexDimCube), kTexDimCube, format, data,
                      static_cast<size_t>(std::max(dataSize, 0)), faceDataSize, size, size, 1, mipCount, colorSpace == kTexColorSpaceSRGB);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                    TextureFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    const size_t size = static_cast<size_t>(std::max(dataSize, 0));
    // The closing false means 3D textures are uploaded as linear; this method has no colour space
    // parameter.
    UploadTextureGLES(m_Api, GetOrCreateTextureGLES(texture, kTexDim3D), kTexDim3D, format, data, size, static_cast<int64_t>(size), width,
                      height, depth, mipCount, false);
}

// Does nothing for an ID without a GL name, so a second call for the same ID is harmless.
// DestroyRenderSurface also comes through here for surfaces backed by a texture.
void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureIdMap& map = GetTextureIdMap();
    GLuint name = static_cast<GLuint>(map.QueryNativeTexture(texture));
    if (name == 0)
        return;
    // A unit still naming it would skip the bind of a new texture given the same name.
    if (m_DeviceStateReady)
        m_DeviceState.ForgetTexture(name);
    // The name was read from the map beforehand, so the entry can go right after the GL object.
    // The compute and dimension records are dropped as well, so a reused ID starts without the old
    // texture's data.
    m_Api.DeleteTexture(name);
    map.Remove(texture);
    ForgetComputeTextureGLES(texture);
    m_TextureDimensionsGLES.erase(texture);
}
