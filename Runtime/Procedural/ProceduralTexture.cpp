/*
 * Puts one output's pixels on a device texture, from one of three sources: a placeholder, the
 * baked bytes or the engine's result. Waking picks between the first two, a generated upload
 * replaces them later, and m_Output.uploadState tells which one is shown. Each upload path
 * registers the texture ID, sets the device texture flag that deletion depends on, and applies the
 * settings again. m_LastUpload decides whether generated pixels can go into the existing device
 * texture. m_BakedData serves twice: it holds the stored bytes until their upload and later the
 * readable copy of generated pixels that ExtractPixels returns.
 */
#include "Runtime/Procedural/ProceduralTexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2D.h"

IMPLEMENT_REGISTER_CLASS(ProceduralTexture)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

namespace
{
// Awake mode of a texture made from code for a material that sets it itself.
constexpr int kAwakeSkipsMaterialLoad = 0x4;
const uint8_t kPlaceholderTexel[4] = {0xFF, 0x00, 0x00, 0xFF};
} // namespace

// Format 2 with usage mode 0 gives DXT1, with usage mode 3 it gives DXT5. Formats 1 and 3 take the
// default and stay uncompressed, which the readable copy in UploadGenerated relies on.
TextureFormat ProceduralTextureFormatFor(int format, int usageMode)
{
    switch (format)
    {
    case 0: return kTexFormatDXT5;
    case 2: return usageMode == 3 || usageMode == 4 ? kTexFormatDXT5 : kTexFormatDXT1;
    default: return kTexFormatRGBA32;
    }
}

ProceduralOutput ProceduralOutputFromTexture(const ProceduralTexture* texture)
{
    if (texture == nullptr)
        return ProceduralOutput{};
    ProceduralOutput output = texture->GetOutput();
    output.usageMode = int(texture->GetUsageMode());
    // The placeholder upload resets the last upload to width 0, so a texture that shows just the
    // placeholder counts as having no data.
    output.hasData = texture->GetLastUpload().width != 0;
    return output;
}

ProceduralTexture* ProceduralTexture::CloneForMaterial(ProceduralMaterial* material) const
{
    auto* clone = static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
    clone->Reset();
    // The flag keeps the wake-up from resolving a material; both material members are set right
    // after it. The wake-up also uploads the placeholder, so it has to run before the flags and
    // upload state are saved below.
    clone->AwakeFromLoad(AwakeFromLoadMode(kAwakeSkipsMaterialLoad));
    clone->m_SubstanceMaterial = material;
    clone->m_Material = material;
    // The assignment of the whole output below would overwrite these two with the source's values.
    // They describe the clone's own device texture, and DeleteDeviceTexture would act on the wrong
    // state without them.
    const uint32_t ownFlags = clone->m_Output.flags;
    const int ownState = clone->m_Output.uploadState;
    clone->m_Output = ProceduralOutputFromTexture(this);
    clone->m_Output.texture = clone->GetInstanceID();
    // The clone's device texture is its own (the placeholder of its wake-up).
    clone->m_Output.flags = ownFlags | kProceduralOutputRebind;
    clone->m_Output.uploadState = ownState;
    clone->m_SourceTextureID = m_TexID;
    clone->SetName(GetName());
    clone->m_UsageMode = m_UsageMode;
    clone->m_Output.usageMode = int(m_UsageMode);
    return clone;
}

ProceduralTexture::ProceduralTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture() = default;

void ProceduralTexture::DeleteDeviceTexture()
{
    // The flag makes a second call do nothing, so cleanup, unloading and the upload paths can all
    // call this without checking first.
    if ((m_Output.flags & kProceduralOutputHasDeviceTexture) == 0)
        return;
    GetGfxDevice().DeleteTexture(m_TexID);
    m_Output.flags &= ~uint32_t(kProceduralOutputHasDeviceTexture);
    m_Output.uploadState = kProceduralUploadNone;
}

void ProceduralTexture::MainThreadCleanup()
{
    DeleteDeviceTexture();
    Super::MainThreadCleanup();
}

void ProceduralTexture::UnloadFromGfxDevice(bool) { DeleteDeviceTexture(); }

void ProceduralTexture::UploadToGfxDevice()
{
    // Width 0 means there are no baked pixels to restore. UploadBaked frees the bytes but keeps
    // the parameters, so a width without bytes means the pixels have to be loaded again.
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
        UploadBaked();
    else
        GetPersistentManager().ReloadFromDisk(*this);
}

void ProceduralTexture::SetSubstanceMaterial(ProceduralMaterial* material)
{
    m_Material = material;
    m_SubstanceMaterial = material;
}

void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Output.texture = GetInstanceID();
    if ((int(mode) & kAwakeSkipsMaterialLoad) == 0)
    {
        // m_Material is replaced only when the stored reference resolves to an object; otherwise
        // it keeps its value.
        if (ProceduralMaterial* material = m_SubstanceMaterial)
            m_Material = material;
    }
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        if (m_Output.uploadState < 2)
            UploadBaked();
    }
    else if (m_Output.uploadState == kProceduralUploadNone)
    {
        UploadPlaceholder();
    }
    ComputeFormat();
}

void ProceduralTexture::ComputeFormat()
{
    m_Output.textureFormat = int(ProceduralTextureFormatFor(m_Output.format, m_Output.usageMode));
    m_Output.usageMode = int(m_UsageMode);
}

void ProceduralTexture::UploadPlaceholder()
{
    // This also resets uploadState to none, so the new state has to be written after it.
    DeleteDeviceTexture();
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, kPlaceholderTexel, 4, 1, 1, kTexFormatARGB32, 1, kUploadTextureCreate, m_UsageMode,
                                   kTexColorSpaceLinear);
    InsertTextureID(m_TexID, this);
    m_Output.flags |= kProceduralOutputHasDeviceTexture;
    m_Output.uploadState = kProceduralUploadPlaceholder;
    // The placeholder is no output data: the material still generates it.
    ForgetLastUpload();
    m_MipCount = 1;
    ApplySettings();
}

int64_t ProceduralTexture::ExpectedBakedSize(const TextureParameters& p)
{
    // The size is computed only after sides, format and mip count have passed, and in 64 bits. A 4
    // x 4 RGBA32 image with 3 mips needs 64 + 16 + 4 = 84 bytes.
    if (p.width <= 0 || p.height <= 0 || p.width > kMaxTextureSide || p.height > kMaxTextureSide)
        return -1;
    if (!IsValidTextureFormat(TextureFormat(p.textureFormat)) || IsCompressedCrunchTextureFormat(TextureFormat(p.textureFormat)))
        return -1;
    if (p.mipLevels < 1 || p.mipLevels > CalculateMipMapCount3D(p.width, p.height, 1))
        return -1;
    return CalculateImageMipMapSize64(p.width, p.height, p.textureFormat, p.mipLevels);
}

bool ProceduralTexture::UploadBaked()
{
    const int64_t expected = ExpectedBakedSize(m_BakedParameters);
    // Surplus bytes are accepted and ignored; only too few are refused.
    if (expected < 0 || int64_t(m_BakedData.size()) < expected)
    {
        // Clearing the parameters too leaves width 0, so later wake-ups and UploadToGfxDevice do
        // not try the same data again.
        m_BakedData.clear();
        m_BakedParameters = TextureParameters{};
        UploadPlaceholder();
        VELKA_ERROR_OBJECT_RETURN("ProceduralTexture: the baked data does not match its size, mip count and format", GetInstanceID(),
                                  false);
    }
    DeleteDeviceTexture();
    SetTexelSize(1.0f / float(m_BakedParameters.width), 1.0f / float(m_BakedParameters.height));
    UploadTexture2DData(m_TexID, m_BakedData.data(), int(expected), m_BakedParameters.width, m_BakedParameters.height,
                        m_BakedParameters.mipLevels, TextureFormat(m_BakedParameters.textureFormat), kUploadTextureCreate, m_UsageMode,
                        GetActiveTextureColorSpace(), GetMasterTextureLimit());
    InsertTextureID(m_TexID, this);
    m_Output.flags |= kProceduralOutputHasDeviceTexture;
    m_Output.uploadState = kProceduralUploadBaked;
    m_MipCount = m_BakedParameters.mipLevels;
    ApplySettings();
    // Recording the upload marks the output as having data and lets a generated result with the
    // same four values update this device texture in place. The bytes are freed because the device
    // now holds the pixels.
    m_LastUpload = m_BakedParameters;
    m_BakedData.clear();
    return true;
}

void ProceduralTexture::UploadGenerated(const SubstanceTexture& data)
{
    int mips = data.mipmapCount;
    // A count of 0 stands for the full chain: 512 x 256 gives 10 levels.
    if (mips == 0)
        mips = CalculateMipMapCount3D(data.level0Width, data.level0Height, 1);
    const TextureParameters key{data.level0Width, data.level0Height, mips, m_Output.textureFormat};
    // After a placeholder the last upload has width 0, so the first real result differs and
    // creates its own device texture. From then on, results with an unchanged key reuse it.
    const bool same = key.width == m_LastUpload.width && key.height == m_LastUpload.height && key.mipLevels == m_LastUpload.mipLevels &&
                      key.textureFormat == m_LastUpload.textureFormat;
    if (!same)
        DeleteDeviceTexture();
    const int size = CalculateImageMipMapSize(key.width, key.height, key.textureFormat, key.mipLevels);
    SetTexelSize(1.0f / float(key.width), 1.0f / float(key.height));
    UploadTexture2DData(m_TexID, static_cast<const uint8_t*>(data.buffer), size, key.width, key.height, key.mipLevels,
                        TextureFormat(key.textureFormat), same ? 0u : uint32_t(kUploadTextureCreate), m_UsageMode,
                        GetActiveTextureColorSpace(), GetMasterTextureLimit());
    InsertTextureID(m_TexID, this);
    m_Output.flags |= kProceduralOutputHasDeviceTexture;
    m_LastUpload = key;
    // The caller frees the engine's buffer, so a readable material needs a copy. It holds the top
    // level only, at 4 bytes a texel: 256 x 128 takes 131072 bytes. Compressed formats are left
    // out because that size would not fit them.
    if (m_Material != nullptr && m_Material->IsReadable() &&
        (key.textureFormat == kTexFormatRGBA32 || key.textureFormat == kTexFormatARGB32))
    {
        const auto* pixels = static_cast<const uint8_t*>(data.buffer);
        m_BakedData.assign(pixels, pixels + size_t(key.width) * size_t(key.height) * 4);
        m_BakedParameters = key;
    }
    m_MipCount = key.mipLevels;
    ApplySettings();
    m_Output.uploadState = kProceduralUploadGenerated;
}

bool ProceduralTexture::ExtractPixels(ColorRGBA32* out) const
{
    const char* name = m_Material != nullptr ? m_Material->GetName() : "";
    // Format 1 is the one accepted here. Both refusals warn with the material's name, while
    // missing pixels further down just return false.
    if (m_Output.format != 1)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0,
                                   "Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", name);
        return false;
    }
    if (m_Material != nullptr && !m_Material->IsReadable())
    {
        DebugStringToFileFormatted(
            __FILE__, __LINE__, kWarning, 0,
            "The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its texture outputs.", name);
        return false;
    }
    const TextureParameters& p = m_BakedParameters;
    // The product is taken in 64 bits so that large sides cannot overflow an int before the
    // comparison.
    if (m_BakedData.empty() || (p.textureFormat != kTexFormatRGBA32 && p.textureFormat != kTexFormatARGB32) ||
        int64_t(m_BakedData.size()) < int64_t(p.width) * p.height * 4)
        return false;
    ImageReference source(p.width, p.height, p.width * 4, TextureFormat(p.textureFormat), const_cast<uint8_t*>(m_BakedData.data()));
    ImageReference destination(p.width, p.height, p.width * 4, kTexFormatRGBA32, out);
    // The blit reorders the channels when the copy is ARGB32. It writes width x height texels,
    // which out must have room for.
    destination.BlitImage(source);
    return true;
}

bool ProceduralTexture::ExtractImage(ImageReference& image, int) const
{
    bool ok;
    // ExtractPixels writes rows without padding, so it can fill the image directly only when size,
    // format and row length all match. Any other image goes through a temporary buffer and a blit.
    if (image.GetFormat() == kTexFormatRGBA32 && image.GetWidth() == m_BakedParameters.width &&
        image.GetHeight() == m_BakedParameters.height && image.GetRowBytes() == image.GetWidth() * 4)
        ok = ExtractPixels(reinterpret_cast<ColorRGBA32*>(image.GetImageData()));
    else
    {
        // A negative side would become a huge count once cast to size_t, so it is raised to 0 and
        // the extraction is not attempted.
        const int w = std::max(m_BakedParameters.width, 0), h = std::max(m_BakedParameters.height, 0);
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
        ok = w > 0 && h > 0 && ExtractPixels(pixels.data());
        if (ok)
            image.BlitImage(ImageReference(w, h, w * 4, kTexFormatRGBA32, pixels.data()));
    }
    if (!ok)
    {
        VELKA_ERROR_OBJECT_RETURN("Texture data not accessible.", GetInstanceID(), false);
    }
    return true;
}

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    // The identifiers, flags and enums pass through locals of the stored types and are copied back
    // only when reading. The order of the transfers and the Align calls is the stored layout, so
    // moving one changes how existing data is read.
    UInt64 textureUID = m_Output.substanceTextureUID;
    transfer.Transfer(textureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.type, "Type");
    transfer.Transfer(m_Output.alphaSource, "AlphaSource");
    UInt64 alphaUID = m_Output.alphaSourceUID;
    transfer.Transfer(alphaUID, "m_AlphaSourceUID");
    bool grayscale = m_Output.alphaSourceIsGrayscale != 0;
    bool inverted = m_Output.alphaSourceIsInverted != 0;
    transfer.Transfer(grayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(inverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    int usage = int(m_UsageMode);
    int space = int(m_ColorSpace);
    transfer.Transfer(usage, "m_LightmapFormat");
    transfer.Transfer(space, "m_ColorSpace");
    if (transfer.IsReading())
    {
        m_Output.substanceTextureUID = textureUID;
        m_Output.alphaSourceUID = alphaUID;
        m_Output.alphaSourceIsGrayscale = StoredBoolValue(grayscale) ? 1 : 0;
        m_Output.alphaSourceIsInverted = StoredBoolValue(inverted) ? 1 : 0;
        m_UsageMode = TextureUsageMode(usage);
        m_ColorSpace = TextureColorSpace(space);
    }
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        // A stored format outside 0 to 3, such as 7, becomes 0 and is then encoded as DXT5.
        if (m_Output.format < 0 || m_Output.format > 3)
            m_Output.format = 0;
    }
}
