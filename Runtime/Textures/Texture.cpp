/*
 * Holds the sampler state, device texture ID and process-wide quality settings that texture
 * objects share. A changed setting is stored on the texture and then sent through ApplySettings to
 * TextureSettings::Apply, which fits the anisotropy to the current global limits before calling
 * the device. The global setters change file-level variables and then walk the loaded textures,
 * because the device keeps what it was last sent. The ID map leads from a device texture back to
 * its owner; it exists only between InitializeClass and CleanupClass, and the map functions
 * tolerate its absence.
 */
#include "Runtime/Textures/Texture.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TexturesHooks.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Texture, &Texture::InitializeClass, nullptr, &Texture::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Texture)

Texture::TextureIDMap* Texture::s_TextureIDMap = nullptr;

namespace
{
constexpr int kClassIDProceduralTexture = 186;
constexpr int kDefaultForcedMinAniso = 9;
constexpr int kDefaultForcedMaxAniso = 16;

// These two are the limits Apply reads. The forced pair below is only a stored preference that
// ApplyAnisoMode turns into limits according to the mode.
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
int gAnisoMode = 1;
int gForcedMinAniso = kDefaultForcedMinAniso;
int gForcedMaxAniso = kDefaultForcedMaxAniso;
int gMasterTextureLimit = 0;

// Mode 0 pins the limits to 1..1 and mode 2 uses the forced range; other modes allow 1 up to the
// forced maximum. With the defaults, a bilinear texture of level 4 is sent as 1, 9 and 4 in modes
// 0, 2 and 1.
void ApplyAnisoMode(int mode)
{
    gAnisoMode = mode;
    if (mode == 0)
        TextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        TextureSettings::SetAnisoLimits(gForcedMinAniso, gForcedMaxAniso);
    else
        TextureSettings::SetAnisoLimits(1, gForcedMaxAniso);

    // Limits take effect only inside Apply, so existing textures must be sent again or they would
    // keep their former anisotropy.
    ObjectArray<Object*> textures;
    Object::FindObjectsOfType(CLASS_ID(Texture), textures);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

void ReloadProceduralMaterials(bool unload, bool load)
{
    // The hook is optional; without it nothing is reloaded here.
    if (void (*reload)(bool, bool) = GetTexturesHooks().reloadProceduralMaterials)
        reload(unload, load);
}
} // namespace

void TextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = kTexWrapRepeat;
}

// Filter is clamped to 0..2 and wrap to 0..1, so a stored filter of 7 becomes 2. Anisotropy is
// left alone because Apply limits it on each call without changing the stored value.
void TextureSettings::CheckConsistency()
{
    m_FilterMode = m_FilterMode < 0 ? 0 : (m_FilterMode > 2 ? 2 : m_FilterMode);
    m_WrapMode = m_WrapMode < 0 ? 0 : (m_WrapMode > 1 ? 1 : m_WrapMode);
}

void TextureSettings::Apply(TextureID texture, TextureDimension dimension, bool hasMipMap, TextureColorSpace colorSpace) const
{
    int aniso = m_Aniso;
    // Level 0 opts a texture out even when a minimum is forced: with limits 9..16, level 0 is sent
    // as 1 but level 1 as 9. Nearest filtering also gets 1.
    if (aniso == 0 || m_FilterMode == kTexFilterNearest)
        aniso = 1;
    else if (aniso < gUserMinAniso)
        aniso = gUserMinAniso;
    else if (aniso > gUserMaxAniso)
        aniso = gUserMaxAniso;
    GetGfxDevice().SetTextureParams(texture, dimension, TextureFilterMode(m_FilterMode), TextureWrapMode(m_WrapMode), aniso, m_MipBias,
                                    hasMipMap, colorSpace);
}

void TextureSettings::SetAnisoLimits(int minimum, int maximum)
{
    // Out-of-range limits are reported and then clamped, so the device never
    // receives an anisotropy of 0 or above 16.
    if (minimum < 1)
    {
        ErrorString("gUserMinAniso < 1");
        minimum = 1;
    }
    if (maximum > 16)
    {
        ErrorString("gUserMaxAniso > 16");
        maximum = 16;
    }
    // Only the limits change here; textures already on the device need ApplySettings afterwards,
    // as ApplyAnisoMode does.
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
}

void TextureSettings::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = gUserMinAniso;
    maximum = gUserMaxAniso;
}

Texture::Texture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_TextureSettings.Reset();
    // The ID comes from the real device when there is one, otherwise from the current device
    // interface.
    GfxDevice* device = GetRealGfxDevice();
    (device != nullptr ? device : &GetGfxDevice())->AllocTextureID(&m_TexID);
}

void Texture::MainThreadCleanup()
{
    // The map entry goes before the ID is freed, so a lookup cannot lead from a freed ID to this
    // object. Zeroing the ID keeps a repeated call from freeing it twice.
    EraseTextureID(m_TexID);
    if (m_TexID != 0)
        GetGfxDevice().FreeTextureID(m_TexID);
    m_TexID = 0;
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = kTexUsageNone;
    m_ColorSpace = kTexColorSpaceLinear;
}

// The stored colour space counts only while the active colour space is 1; otherwise linear is sent
// whatever the texture stores.
TextureColorSpace Texture::GetActiveTextureColorSpace() const { return GetActiveColorSpace() == 1 ? m_ColorSpace : kTexColorSpaceLinear; }

void Texture::ApplySettings() { m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace()); }

// Like the other setters, returns early on an equal value to spare a device call. ApplySettings is
// virtual, so Texture2D can update its second device texture too.
void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(TextureUsageMode mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(TextureColorSpace space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

intptr_t Texture::GetNativeTexturePtr() const { return GetGfxDevice().GetNativeTexturePointer(m_TexID); }

// The count starts at 0, so each Release must match an earlier Retain. After the call that reaches
// 0 the object must not be used.
void Texture::Release()
{
    if (--m_RefCount == 0)
        DestroySingleObject(this);
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gMasterTextureLimit)
        return;
    gMasterTextureLimit = limit;
    // Without a reload the new limit shows only in later uploads, since mip levels are dropped
    // while uploading.
    if (!reloadTextures)
        return;
    ObjectArray<Object*> textures;
    Object::FindObjectsOfType(CLASS_ID(Texture), textures);
    for (Object* object : textures)
    {
        // Procedural textures are left out of the loop and reloaded through the hook below.
        if (object->GetClassID() == kClassIDProceduralTexture)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    ReloadProceduralMaterials(true, true);
    // Sprites join here when their subsystem exists.
}

int Texture::GetMasterTextureLimit() { return gMasterTextureLimit; }

void Texture::SetAnisoLimit(int mode)
{
    if (mode == gAnisoMode)
        return;
    ApplyAnisoMode(mode);
}

int Texture::GetAnisoLimit() { return gAnisoMode; }

// A change takes effect through the current mode: in mode 0 the new values are merely remembered,
// while mode 1 uses just the maximum.
void Texture::SetGlobalAnisoLimits(int minimum, int maximum)
{
    if (minimum == -1)
        minimum = kDefaultForcedMinAniso;
    if (maximum == -1)
        maximum = kDefaultForcedMaxAniso;
    if (minimum == gForcedMinAniso && maximum == gForcedMaxAniso)
        return;
    gForcedMinAniso = minimum;
    gForcedMaxAniso = maximum;
    ApplyAnisoMode(gAnisoMode);
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    // Instance IDs are collected rather than pointers, so that each one can be looked up again
    // just before use.
    ObjectArray<int> ids;
    Object::FindInstanceIDsOfType(CLASS_ID(Texture), ids, true);
    for (int id : ids)
    {
        // An earlier texture's reload may have destroyed this one.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || object->GetClassID() == kClassIDProceduralTexture)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    ReloadProceduralMaterials(unload, load);
}

Texture* Texture::FindTextureByID(TextureID texture)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    auto it = s_TextureIDMap->find(texture);
    return it != s_TextureIDMap->end() ? it->second : nullptr;
}

void Texture::InsertTextureID(TextureID texture, Texture* owner)
{
    // With no map the entry is dropped silently, and FindTextureByID then returns null for that
    // texture.
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->emplace(texture, owner);
}

void Texture::EraseTextureID(TextureID texture)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(texture);
}

void Texture::InitializeClass()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = VELKA_NEW(TextureIDMap, kMemTexture)();
}

void Texture::CleanupClass()
{
    BuiltinTextures::ForgetDefaultTextures();
    if (s_TextureIDMap != nullptr)
        VELKA_DELETE(s_TextureIDMap, kMemTexture);
    // Null makes later lookups, inserts and erases harmless, so a texture cleaned up after this
    // point does not touch the deleted map.
    s_TextureIDMap = nullptr;
}

int TextureShaderFacts::GetDimension() const { return m_Texture.GetDimension(); }
TextureID TextureShaderFacts::GetTextureID() const { return m_Texture.GetTextureID(); }
const Object* TextureShaderFacts::GetTextureObject() const { return &m_Texture; }
float TextureShaderFacts::GetTexelSizeX() const { return m_Texture.GetTexelSizeX(); }
float TextureShaderFacts::GetTexelSizeY() const { return m_Texture.GetTexelSizeY(); }
int TextureShaderFacts::GetDataWidth() const { return m_Texture.GetDataWidth(); }
int TextureShaderFacts::GetDataHeight() const { return m_Texture.GetDataHeight(); }
int TextureShaderFacts::GetUsageMode() const { return m_Texture.GetUsageMode(); }
int TextureShaderFacts::GetStoredColorSpace() const { return m_Texture.GetStoredColorSpace(); }
