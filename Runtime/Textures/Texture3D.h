#pragma once
// Texture3D (class 117): a volume texture of one uncompressed format with an
// optional mip chain, in one plain block (no sharing), uploaded as a volume
// texture when the device supports them. Always readable.
// Threading: main thread.
// Errors: creation checks and pixel access log with the instance ID and
// leave the texture as it was.
#include <cstdint>

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

struct ColorRGBAf;
struct ColorRGBA32;

inline constexpr int kMaxTexture3DSide = 2048;

class Texture3D : public Texture
{
    REGISTER_DERIVED_CLASS(Texture3D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~Texture3D() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int GetRuntimeMemorySize() const override { return int(m_DataSize); }

    TextureDimension GetDimension() const override { return kTexDim3D; }
    bool ExtractImage(ImageReference& image, int imageIndex = 0) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmap);
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture(bool force);

    // Whole levels, viewed as level width x (level height x level depth).
    void GetPixels(ColorRGBAf* out, int mip) const;
    void GetPixels32(ColorRGBA32* out, int mip) const;
    void SetPixels(int count, const ColorRGBAf* colors, int mip);
    void SetPixels32(int count, const ColorRGBA32* colors, int mip);

    int GetDepth() const { return m_Depth; }
    TextureFormat GetFormat() const { return m_Format; }
    uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_TextureUploaded; }

private:
    bool CheckLevel(const void* pointer, int mip, uint8_t*& level, int& w, int& rows) const;
    void FreeData();
    void DeleteGfxTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_TextureUploaded = false;
};

// Bytes of every level of a width x height x depth volume, in 64 bits.
int64_t CalculateTexture3DSize(int width, int height, int depth, TextureFormat format, int mipCount);

void RegisterClass_Texture3D();
