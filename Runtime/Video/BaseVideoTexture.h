#pragma once
// BaseVideoTexture (class 237, abstract): a 2D texture fed from a CPU image
// buffer of width x height ARGB pixels (bottom-up rows, with one spare row
// in front of the image), shared by movie and webcam textures. Every video
// texture joins one process-wide list in construction order; the statics
// below walk it for the audio module's video slots.
// Threading: main thread only.
// Errors: an image size whose bytes do not fit 32 bits is refused with
// "integer overflow in addition" / "integer overflow in multiplication";
// the texture then has no buffer and uploads nothing.
#include <cstdint>

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

class BaseVideoTexture : public Texture
{
    REGISTER_DERIVED_CLASS(BaseVideoTexture, Texture)
public:
    BaseVideoTexture(MemLabelId label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    void MainThreadCleanup() override;
    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference& image, int imageIndex = 0) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetRuntimeMemorySize() const override { return m_Width * m_Height * 4; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    virtual void UploadTextureData();
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void SpareHookA() {}
    virtual void SpareHookB() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual TextureFormat GetBufferTextureFormat(TextureColorSpace) const { return kTexFormatARGB32; }

    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool value) { m_DidUpdateThisFrame = value; }
    bool GetUseImageBuffer() const { return m_UseImageBuffer; }
    void SetUseImageBuffer(bool value) { m_UseImageBuffer = value; }

    // The process-wide list's walks, in construction order.
    static void StopVideoTextures();
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void SpareHookAVideoTextures();
    static void SpareHookBVideoTextures();
    static int CountVideoTextures();

protected:
    void CreateDeviceTexture(const uint32_t* pixels);
    void ApplyVideoTextureSettings();
    // The stored colour space while the player renders linear, else 0.
    TextureColorSpace VideoColorSpace() const;

    uint32_t* m_ImageBuffer = nullptr;
    int m_Width = 16;
    int m_Height = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_UseImageBuffer = true;

private:
    bool m_Listed = false;
};

void RegisterClass_BaseVideoTexture();
