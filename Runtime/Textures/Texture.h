#pragma once
// Texture (class 27): the abstract base of every texture object, with its
// sampler settings (TextureSettings, serialized as "GLTextureSettings"), the
// device texture handle and the process-wide state every texture shares: the
// master texture limit, the anisotropic filtering mode and its limits, and
// the map from device texture IDs back to textures.
// Threading: main thread only; settings reach the device through its
// interface, which may queue them for the render thread.
// Ownership: the texture ID is allocated at construction and handed back to
// the device at MainThreadCleanup.
// Errors: settings read from data are clamped by CheckConsistency; anisotropy
// limits outside 1..16 are logged and clamped.
#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Shaders/ShadersHooks.h"

class ImageReference;
class SharedTextureData;
class Texture;

// The facts a property sheet reads of a texture, answered live from it.
class TextureShaderFacts final : public ShaderTexture
{
public:
    explicit TextureShaderFacts(const Texture& texture) : m_Texture(texture) {}
    int GetDimension() const override;
    TextureID GetTextureID() const override;
    float GetTexelSizeX() const override;
    float GetTexelSizeY() const override;
    int GetDataWidth() const override;
    int GetDataHeight() const override;
    int GetUsageMode() const override;
    int GetStoredColorSpace() const override;
    const Object* GetTextureObject() const override;

private:
    const Texture& m_Texture;
};

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

enum TextureColorSpace : int32_t
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1,
    kTexColorSpaceSRGBXenon = 2,
};

enum TextureUsageMode : int32_t
{
    kTexUsageNone = 0,
    kTexUsageNeverRescale = 6,
};

struct TextureSettings
{
    int m_FilterMode;
    int m_Aniso;
    float m_MipBias;
    int m_WrapMode;

    TextureSettings() { Reset(); }
    void Reset();
    void CheckConsistency();
    void Apply(TextureID texture, TextureDimension dimension, bool hasMipMap, TextureColorSpace colorSpace) const;

    // The clamp Apply uses (gUserMinAniso, gUserMaxAniso).
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);

    DECLARE_SERIALIZE(GLTextureSettings)
};

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    TRANSFER(m_WrapMode);
}

class Texture : public NamedObject
{
    REGISTER_DERIVED_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    virtual TextureDimension GetDimension() const = 0;
    virtual bool ExtractImage(ImageReference& image, int imageIndex = 0) const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNPOTAllowed() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    // Sampler settings: a changed value is stored and sent at once.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetMipMapBiasNoDirty(float bias) { SetMipMapBias(bias); }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }

    void SetUsageMode(TextureUsageMode mode);
    void SetStoredColorSpace(TextureColorSpace space);
    void SetUsageModeNoDirtyNoApply(TextureUsageMode mode) { m_UsageMode = mode; }
    void SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace space) { m_ColorSpace = space; }
    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }
    // The stored colour space while the player renders linear, else 0.
    TextureColorSpace GetActiveTextureColorSpace() const;

    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    TextureID GetTextureID() const { return m_TexID; }
    intptr_t GetNativeTexturePtr() const;
    // What materials and property sheets hold of the texture; lives as long as it.
    const ShaderTexture& GetShaderTexture() const { return m_ShaderFacts; }

    void Retain() { ++m_RefCount; }
    // Destroys the texture when the last internal user lets go.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Class-wide state (main thread).
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    static void SetAnisoLimit(int mode);
    static int GetAnisoLimit();
    // -1 for either stands for its default (9, 16).
    static void SetGlobalAnisoLimits(int minimum, int maximum);
    static void ReloadAll(bool unload = true, bool load = true, bool forceUnloadAll = false);
    static Texture* FindTextureByID(TextureID texture);
    static void InitializeClass();
    static void CleanupClass();

    // Maps a device texture back to its texture; an existing entry stays.
    static void InsertTextureID(TextureID texture, Texture* owner);
    static void EraseTextureID(TextureID texture);

protected:
    TextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    SharedTextureData* m_TexData = nullptr;
    TextureUsageMode m_UsageMode = kTexUsageNone;
    TextureColorSpace m_ColorSpace = kTexColorSpaceLinear;
    int m_RefCount = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
    TextureShaderFacts m_ShaderFacts{*this};

    // Ordered by the unsigned ID.
    using TextureIDMap = std::map<TextureID, Texture*, std::less<TextureID>,
                                  stl_allocator<std::pair<const TextureID, Texture*>, MemLabelIdentifier::kMemTexture, 16>>;
    static TextureIDMap* s_TextureIDMap;
};

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void RegisterClass_Texture();

// A bool read from a file may hold any byte: its stored byte decides, so no
// bool outside true and false is ever loaded.
inline bool StoredBoolValue(const bool& value)
{
    unsigned char byte;
    std::memcpy(&byte, &value, 1);
    return byte != 0;
}

// The rows and the steps of TexturesHooks.h: the quality settings'
// texture-limit hooks, the device's texture reload hook, the shader
// library's decode values and the render textures' entries; uninstalling
// clears what is still this library's.
void InstallTextureHooks();
void UninstallTextureHooks();
