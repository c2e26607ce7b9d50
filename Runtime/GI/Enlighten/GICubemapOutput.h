#pragma once
// Dynamic cube-map outputs of the realtime GI runtime: an engine cube map
// whose private pixel data the runtime writes face by face, uploaded when
// the runtime asks.
// Threading: main thread (creation, upload and release touch the texture).
// Ownership: the runtime owns the handle it receives; releasing the handle
// releases the output, which destroys the cube map.
// Errors: a cube map that cannot be made logs "Error allocating texture for
// dynamic cubemap." and gives null.
#include <cstdint>

#include "External/Enlighten/UpdateManager.h"

class Texture2D;
enum TextureFormat : int32_t;
enum TextureUsageMode : int32_t;

class GICubemapOutput : public Enlighten::ICubemapOutput
{
public:
    GICubemapOutput(int textureInstanceID, void* owner) : m_Texture(textureInstanceID), m_Owner(owner) {}
    ~GICubemapOutput() override;
    GICubemapOutput(const GICubemapOutput&) = delete;
    GICubemapOutput& operator=(const GICubemapOutput&) = delete;

    void Release() override { delete this; }
    uint8_t* GetFacePointer(int face) override { return face >= 0 && face < 6 ? m_Faces[face] : nullptr; }
    int GetRowPitch() const override { return m_RowPitch; }
    int GetSlicePitch() const override { return -1; }
    int GetMipCount() const override { return m_MipCount; }
    void Lock() override {}
    void Upload() override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool IsOwner(const void* owner) const override { return owner == m_Owner; }

    int GetTextureInstanceID() const { return m_Texture; }

private:
    friend Enlighten::ICubemapOutputHandle* CreateDynamicCubemapOutput(int faceSize, void* owner);

    int m_Texture;
    uint8_t* m_Faces[6] = {};
    int m_RowPitch = 0;
    int m_MipCount = 0;
    void* m_Owner;
};

class GICubemapOutputHandle : public Enlighten::ICubemapOutputHandle
{
public:
    explicit GICubemapOutputHandle(GICubemapOutput* output) : m_Output(output) {}
    ~GICubemapOutputHandle() override
    {
        if (m_Output != nullptr)
            m_Output->Release();
    }
    GICubemapOutputHandle(const GICubemapOutputHandle&) = delete;
    GICubemapOutputHandle& operator=(const GICubemapOutputHandle&) = delete;

    void Release() override { delete this; }
    Enlighten::ICubemapOutput* GetOutput() override { return m_Output; }

private:
    GICubemapOutput* m_Output;
};

// The resource callback's cube-map request: an RGBA32 cube map of the face
// size with mipmaps, named "Velka GI cubemap", texels zero.
Enlighten::ICubemapOutputHandle* CreateDynamicCubemapOutput(int faceSize, void* owner);

// An engine-made texture of the GI outputs: hidden and never saved, no
// mipmaps, one image, named, of that usage mode, its texels zero and
// uploaded. Null when the size or format is refused.
Texture2D* CreateGITexture2D(int width, int height, TextureFormat format, TextureUsageMode usageMode, const char* name);
