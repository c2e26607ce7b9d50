#pragma once
// ProceduralTexture (class 186): a 2D texture that receives one output of a
// ProceduralMaterial. It keeps the output's description, the baked pixels
// stored with the asset (if any) and the record of its last upload; with
// neither baked nor generated data it shows a 1 x 1 opaque red placeholder.
// Threading: main thread (uploads of generated data come from the
// Substance system's main-thread update).
// Errors: baked data whose size does not match its parameters is refused
// with an error and the placeholder is shown instead.
#include <cstdint>
#include <vector>

#include "External/Substance/SubstanceEngine.h"
#include "Runtime/Procedural/ProceduralTypes.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

class ProceduralMaterial;

// Size, mip count and format of stored or uploaded pixels.
struct TextureParameters
{
    int width = 0;
    int height = 0;
    int mipLevels = 0;
    int textureFormat = 0;

    static const char* GetTypeString() { return "TextureParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// Format (0-3) and usage mode -> the TextureFormat the output is encoded in.
TextureFormat ProceduralTextureFormatFor(int format, int usageMode);
// A texture's output description with its usage mode and whether it was
// ever uploaded; a default one (AlphaSourceIsGrayscale 1) without a texture.
ProceduralOutput ProceduralOutputFromTexture(const class ProceduralTexture* texture);

// The texture format of "nothing uploaded".
inline constexpr int kProceduralNoUploadFormat = 62;

class ProceduralTexture : public Texture
{
    REGISTER_DERIVED_CLASS(ProceduralTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralTexture(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference& image, int imageIndex = 0) const override;
    int GetDataWidth() const override { return m_LastUpload.width; }
    int GetDataHeight() const override { return m_LastUpload.height; }
    bool HasMipMap() const override { return m_LastUpload.mipLevels != 1; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // Texture format from Format and the usage mode, usage mode into the output.
    void ComputeFormat();
    void UploadPlaceholder();
    // False (placeholder shown) when the baked bytes do not fit their parameters.
    bool UploadBaked();
    // Pixels the engine delivered in the chosen texture format; the same
    // size, mip count and format update the device texture in place, any
    // change makes a new one. The caller keeps and frees the pixels.
    void UploadGenerated(const SubstanceTexture& data);
    // The readable copy as RGBA32 into out (width x height of the baked
    // parameters); warns and answers false for outputs that keep none.
    bool ExtractPixels(ColorRGBA32* out) const;
    // A copy of this texture's output for material, made from code; the
    // material's properties still point at this texture's device texture.
    ProceduralTexture* CloneForMaterial(ProceduralMaterial* material) const;
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }

    const ProceduralOutput& GetOutput() const { return m_Output; }
    ProceduralOutput& GetOutput() { return m_Output; }
    const TextureParameters& GetLastUpload() const { return m_LastUpload; }
    // Nothing uploaded any more: the next upload makes a new device texture.
    void ForgetLastUpload() { m_LastUpload = TextureParameters{0, 0, 0, kProceduralNoUploadFormat}; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    PPtr<ProceduralMaterial> GetSubstanceMaterialPPtr() const { return m_SubstanceMaterial; }
    ProceduralMaterial* GetSubstanceMaterial() const { return m_Material; }
    void SetSubstanceMaterial(ProceduralMaterial* material);
    bool HasAlpha() const { return m_Output.format == 0 || m_Output.format == 1; }
    bool HasBeenGenerated() const { return m_Output.uploadState == kProceduralUploadGenerated; }

    // Fixture writer and tests: the stored fields.
    void SetStoredOutput(const ProceduralOutput& output) { m_Output = output; }
    void SetBakedData(const TextureParameters& parameters, std::vector<uint8_t> bytes)
    {
        m_BakedParameters = parameters;
        m_BakedData = std::move(bytes);
    }
    void SetSubstanceMaterialPPtr(PPtr<ProceduralMaterial> material) { m_SubstanceMaterial = material; }

private:
    void DeleteDeviceTexture();
    // The bytes the parameters need, or -1 when they describe no valid image.
    static int64_t ExpectedBakedSize(const TextureParameters& parameters);

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Material = nullptr;
    TextureParameters m_LastUpload{0, 0, 0, kProceduralNoUploadFormat};
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_SourceTextureID = 0;
    ProceduralOutput m_Output;
};

void RegisterClass_ProceduralTexture();
