#pragma once
// SparseTexture (class 171): a partially resident 2D texture. The device
// texture is created at full size and memory is committed tile by tile as
// scripts upload or unload tiles; the object keeps no pixels of its own.
// Threading: main thread.
// Errors: every failure logs and leaves the device texture and its tiles
// unchanged.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

class SparseTexture : public Texture
{
    REGISTER_DERIVED_CLASS(SparseTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    SparseTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~SparseTexture() override;

    void MainThreadCleanup() override;
    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference&, int = 0) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // The tiles are the caller's to upload again.
    void UploadToGfxDevice() override {}

    bool InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear);
    void UploadTile(int tileX, int tileY, int mip, const uint8_t* data, int dataSize);
    void UploadTileColor32(int tileX, int tileY, int mip, const ColorRGBA32* colors, int colorCount);

    bool IsInitialized() const { return m_IsCreated; }
    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    TextureFormat GetFormat() const { return m_Format; }

private:
    bool TileUploadErrorCheck(int tileX, int tileY, int mip) const;
    void GetUploadTileSize(int mip, int& width, int& height) const;
    void DeleteGfxTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_TileWidth = 1;
    int m_TileHeight = 1;
    TextureFormat m_Format = kTexFormatARGB32;
    bool m_IsCreated = false;
};

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int format = int(m_Format);
    int space = int(m_ColorSpace);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(space, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    m_Format = TextureFormat(format);
    m_ColorSpace = TextureColorSpace(space);
}

void RegisterClass_SparseTexture();
