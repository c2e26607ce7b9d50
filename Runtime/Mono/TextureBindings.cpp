#include "Runtime/Mono/TextureBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Raising skips destructors: the callers keep nothing but plain values and
// raw pointers in their frames.
const char kInvalidTextureParameters[] = "Failed to create texture because of invalid parameters.";

template<class T>
T* ProduceTextureFromScript(int classID)
{
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
}

TextureColorSpace ColorSpaceFromLinear(bool linear) { return linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB; }

// Binds the managed object to the new texture and wakes it as made from code.
void FinishScriptTexture(MonoObject* self, Texture& texture, bool linear)
{
    texture.SetStoredColorSpaceNoDirtyNoApply(ColorSpaceFromLinear(linear));
    Scripting::ConnectScriptingWrapperToObject(self, &texture);
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// The bytes of a byte[] (null and 0 for a null array).
const uint8_t* BytesOf(MonoArray* array, int& count)
{
    count = scripting_array_length_safe(array);
    return count > 0 ? reinterpret_cast<const uint8_t*>(scripting_array_element_ptr(array, 0, 1)) : nullptr;
}

// VelkaEngine.Texture
int Texture_GetMasterTextureLimit() { return Texture::GetMasterTextureLimit(); }
void Texture_SetMasterTextureLimit(int limit) { Texture::SetMasterTextureLimit(limit, true); }
int Texture_GetAnisotropicFiltering() { return Texture::GetAnisoLimit(); }
void Texture_SetAnisotropicFiltering(int mode) { Texture::SetAnisoLimit(mode); }
void Texture_SetGlobalAnisotropicFilteringLimits(int forcedMinimum, int globalMaximum)
{
    Texture::SetGlobalAnisoLimits(forcedMinimum, globalMaximum);
}
int Texture_GetWidth(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetDataWidth(); }
int Texture_GetHeight(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetDataHeight(); }
int Texture_GetFilterMode(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetFilterMode(); }
void Texture_SetFilterMode(MonoObject* self, int mode) { Scripting::GetNativeOrRaise<Texture>(self)->SetFilterMode(mode); }
int Texture_GetAnisoLevel(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetAnisoLevel(); }
void Texture_SetAnisoLevel(MonoObject* self, int level) { Scripting::GetNativeOrRaise<Texture>(self)->SetAnisoLevel(level); }
int Texture_GetWrapMode(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetWrapMode(); }
void Texture_SetWrapMode(MonoObject* self, int mode) { Scripting::GetNativeOrRaise<Texture>(self)->SetWrapMode(mode); }
float Texture_GetMipMapBias(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetMipMapBias(); }
void Texture_SetMipMapBias(MonoObject* self, float bias) { Scripting::GetNativeOrRaise<Texture>(self)->SetMipMapBias(bias); }
intptr_t Texture_GetNativeTexturePtr(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetNativeTexturePtr(); }

// VelkaEngine.Texture2D
void Texture2D_Internal_Create(MonoObject* self, int width, int height, int format, bool mipmap, bool linear, intptr_t nativeTexture)
{
    Texture2D* texture = ProduceTextureFromScript<Texture2D>(CLASS_ID(Texture2D));
    if (!texture->InitTexture(width, height, TextureFormat(format), mipmap ? kTextureCreateMipChain : 0, 1, -1, nativeTexture))
    {
        DestroySingleObject(texture);
        Scripting::RaiseMonoException("%s", kInvalidTextureParameters);
    }
    FinishScriptTexture(self, *texture, linear);
}
int Texture2D_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture2D>(self)->GetTextureFormat(); }
int Texture2D_GetMipmapCount(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture2D>(self)->CountMipmaps(); }
void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Scripting::GetNativeOrRaise<Texture2D>(self)->Apply(updateMipmaps, makeNoLongerReadable);
}
bool Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D* texture = Scripting::GetNativeOrRaise<Texture2D>(self);
    int count = 0;
    const uint8_t* bytes = BytesOf(data, count);
    return LoadImageIntoTextureAndUpload(bytes, size_t(count), *texture);
}

// VelkaEngine.Cubemap
void Cubemap_Internal_Create(MonoObject* self, int size, int format, bool mipmap, bool linear)
{
    Cubemap* cubemap = ProduceTextureFromScript<Cubemap>(CLASS_ID(Cubemap));
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipmap ? kTextureCreateMipChain : 0, 6, -1, 0))
    {
        DestroySingleObject(cubemap);
        Scripting::RaiseMonoException("%s", kInvalidTextureParameters);
    }
    FinishScriptTexture(self, *cubemap, linear);
}
int Cubemap_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<Cubemap>(self)->GetTextureFormat(); }
void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Scripting::GetNativeOrRaise<Cubemap>(self)->Apply(updateMipmaps, makeNoLongerReadable);
}
void Cubemap_SmoothEdges(MonoObject* self, int width) { Scripting::GetNativeOrRaise<Cubemap>(self)->SmoothEdges(width); }
void Cubemap_GetPixel(MonoObject* self, int face, int x, int y, ColorRGBAf* out)
{
    *out = Scripting::GetNativeOrRaise<Cubemap>(self)->GetPixel(face, x, y);
}

// VelkaEngine.Texture3D
void Texture3D_Internal_Create(MonoObject* self, int width, int height, int depth, int format, bool mipmap, bool linear)
{
    Texture3D* texture = ProduceTextureFromScript<Texture3D>(CLASS_ID(Texture3D));
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap))
    {
        DestroySingleObject(texture);
        Scripting::RaiseMonoException("%s", kInvalidTextureParameters);
    }
    FinishScriptTexture(self, *texture, linear);
}
int Texture3D_GetDepth(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture3D>(self)->GetDepth(); }
int Texture3D_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture3D>(self)->GetFormat(); }
void Texture3D_Apply(MonoObject* self, bool updateMipmaps) { Scripting::GetNativeOrRaise<Texture3D>(self)->Apply(updateMipmaps); }

// VelkaEngine.SparseTexture
void SparseTexture_Internal_Create(MonoObject* self, int width, int height, int format, int mipCount, bool linear)
{
    SparseTexture* texture = ProduceTextureFromScript<SparseTexture>(CLASS_ID(SparseTexture));
    const bool created = texture->InitTexture(width, height, TextureFormat(format), mipCount, linear);
    if (!created)
    {
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        DestroySingleObject(texture);
        Scripting::RaiseMonoException("Failed to create sparse texture because of invalid parameters.");
    }
    FinishScriptTexture(self, *texture, linear);
}
int SparseTexture_GetTileWidth(MonoObject* self) { return Scripting::GetNativeOrRaise<SparseTexture>(self)->GetTileWidth(); }
int SparseTexture_GetTileHeight(MonoObject* self) { return Scripting::GetNativeOrRaise<SparseTexture>(self)->GetTileHeight(); }
bool SparseTexture_GetIsCreated(MonoObject* self) { return Scripting::GetNativeOrRaise<SparseTexture>(self)->IsInitialized(); }
void SparseTexture_UpdateTile(MonoObject* self, int tileX, int tileY, int mip, MonoArray* colors)
{
    SparseTexture* texture = Scripting::GetNativeOrRaise<SparseTexture>(self);
    const int count = scripting_array_length_safe(colors);
    const ColorRGBA32* data = count > 0 ? reinterpret_cast<const ColorRGBA32*>(scripting_array_element_ptr(colors, 0, 4)) : nullptr;
    texture->UploadTileColor32(tileX, tileY, mip, data, count);
}
void SparseTexture_UpdateTileRaw(MonoObject* self, int tileX, int tileY, int mip, MonoArray* data)
{
    SparseTexture* texture = Scripting::GetNativeOrRaise<SparseTexture>(self);
    int count = 0;
    const uint8_t* bytes = BytesOf(data, count);
    texture->UploadTile(tileX, tileY, mip, bytes, count);
}
void SparseTexture_UnloadTile(MonoObject* self, int tileX, int tileY, int mip)
{
    Scripting::GetNativeOrRaise<SparseTexture>(self)->UploadTile(tileX, tileY, mip, nullptr, 0);
}

// VelkaEngine.Application
bool Application_GetIsShowingSplashScreen() { return !IsSplashScreenFinished(); }

void Application_CaptureScreenshot(ICallString fileName, int superSize)
{
    // The engine's conversion ends a text at its first NUL, which would name
    // another file: a NUL is passed on after the text so the request refuses it.
    VelkaStr name = fileName.AsUTF8();
    const char16_t* units = fileName.IsNull() ? nullptr : scripting_string_chars(fileName.str);
    const int length = fileName.Length();
    for (int i = 0; units != nullptr && i < length; ++i)
        if (units[i] == 0)
        {
            name += '\0';
            break;
        }
    RequestScreenshot(name.data(), name.size(), superSize);
}
} // namespace

#define VELKA_TEXTURE_BINDINGS_LIST(X)                                                                         \
    X("VelkaEngine.Texture::get_masterTextureLimit", Texture_GetMasterTextureLimit)                            \
    X("VelkaEngine.Texture::set_masterTextureLimit", Texture_SetMasterTextureLimit)                            \
    X("VelkaEngine.Texture::get_anisotropicFiltering", Texture_GetAnisotropicFiltering)                        \
    X("VelkaEngine.Texture::set_anisotropicFiltering", Texture_SetAnisotropicFiltering)                        \
    X("VelkaEngine.Texture::SetGlobalAnisotropicFilteringLimits", Texture_SetGlobalAnisotropicFilteringLimits) \
    X("VelkaEngine.Texture::Internal_GetWidth", Texture_GetWidth)                                              \
    X("VelkaEngine.Texture::Internal_GetHeight", Texture_GetHeight)                                            \
    X("VelkaEngine.Texture::get_filterMode", Texture_GetFilterMode)                                            \
    X("VelkaEngine.Texture::set_filterMode", Texture_SetFilterMode)                                            \
    X("VelkaEngine.Texture::get_anisoLevel", Texture_GetAnisoLevel)                                            \
    X("VelkaEngine.Texture::set_anisoLevel", Texture_SetAnisoLevel)                                            \
    X("VelkaEngine.Texture::get_wrapMode", Texture_GetWrapMode)                                                \
    X("VelkaEngine.Texture::set_wrapMode", Texture_SetWrapMode)                                                \
    X("VelkaEngine.Texture::get_mipMapBias", Texture_GetMipMapBias)                                            \
    X("VelkaEngine.Texture::set_mipMapBias", Texture_SetMipMapBias)                                            \
    X("VelkaEngine.Texture::GetNativeTexturePtr", Texture_GetNativeTexturePtr)                                 \
    X("VelkaEngine.Texture2D::Internal_Create", Texture2D_Internal_Create)                                     \
    X("VelkaEngine.Texture2D::get_format", Texture2D_GetFormat)                                                \
    X("VelkaEngine.Texture2D::get_mipmapCount", Texture2D_GetMipmapCount)                                      \
    X("VelkaEngine.Texture2D::Apply", Texture2D_Apply)                                                         \
    X("VelkaEngine.Texture2D::LoadImage", Texture2D_LoadImage)                                                 \
    X("VelkaEngine.Cubemap::Internal_Create", Cubemap_Internal_Create)                                         \
    X("VelkaEngine.Cubemap::get_format", Cubemap_GetFormat)                                                    \
    X("VelkaEngine.Cubemap::Apply", Cubemap_Apply)                                                             \
    X("VelkaEngine.Cubemap::SmoothEdges", Cubemap_SmoothEdges)                                                 \
    X("VelkaEngine.Cubemap::INTERNAL_CALL_GetPixel", Cubemap_GetPixel)                                         \
    X("VelkaEngine.Texture3D::Internal_Create", Texture3D_Internal_Create)                                     \
    X("VelkaEngine.Texture3D::get_depth", Texture3D_GetDepth)                                                  \
    X("VelkaEngine.Texture3D::get_format", Texture3D_GetFormat)                                                \
    X("VelkaEngine.Texture3D::Apply", Texture3D_Apply)                                                         \
    X("VelkaEngine.SparseTexture::Internal_Create", SparseTexture_Internal_Create)                             \
    X("VelkaEngine.SparseTexture::get_tileWidth", SparseTexture_GetTileWidth)                                  \
    X("VelkaEngine.SparseTexture::get_tileHeight", SparseTexture_GetTileHeight)                                \
    X("VelkaEngine.SparseTexture::get_isCreated", SparseTexture_GetIsCreated)                                  \
    X("VelkaEngine.SparseTexture::UpdateTile", SparseTexture_UpdateTile)                                       \
    X("VelkaEngine.SparseTexture::UpdateTileRaw", SparseTexture_UpdateTileRaw)                                 \
    X("VelkaEngine.SparseTexture::UnloadTile", SparseTexture_UnloadTile)
VELKA_INTERNAL_CALL_TABLE(kTextureBindings, VELKA_TEXTURE_BINDINGS_LIST)
#undef VELKA_TEXTURE_BINDINGS_LIST

#define VELKA_TEXTURE_APPLICATION_BINDINGS_LIST(X)                                 \
    X("VelkaEngine.Application::CaptureScreenshot", Application_CaptureScreenshot) \
    X("VelkaEngine.Application::get_isShowingSplashScreen", Application_GetIsShowingSplashScreen)
VELKA_INTERNAL_CALL_TABLE(kTextureApplicationBindings, VELKA_TEXTURE_APPLICATION_BINDINGS_LIST)
#undef VELKA_TEXTURE_APPLICATION_BINDINGS_LIST
