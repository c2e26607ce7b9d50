/*
 * Implements the native side of the engine's script-callable texture functions, plus two
 * application calls for screenshots and the splash screen. A call arrives with a managed object,
 * is resolved to its native texture, has its arrays turned into pointer and length, and is passed
 * on to the texture class. Creation runs in a fixed order: produce, initialise, then bind and
 * wake, with a failed texture destroyed before the exception is raised. Pixel reads go the other
 * way, allocating a managed array that the native code fills in place. Two tables at the end tie
 * managed names to these functions.
 */
#include "Runtime/Mono/TextureBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptTextureCreation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Raising skips destructors: the callers keep nothing but plain values and
// raw pointers in their frames.
const char kInvalidTextureParameters[] = "Failed to create texture because of invalid parameters.";

// The three creators that take no colour space in their own InitTexture call rely on this through
// FinishScriptTexture: true stores linear, false stores sRGB.
TextureColorSpace ColorSpaceFromLinear(bool linear) { return linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB; }

// Binds the managed object to the new texture and wakes it as made from code.
void FinishScriptTexture(MonoObject* self, Texture& texture, bool linear)
{
    // The order matters: the colour space is stored first so that the wake-up, which comes last,
    // already finds it, and the managed object is bound before the texture wakes. Call this only
    // once InitTexture has succeeded, because a failed texture is destroyed and must not be left
    // bound to a script object.
    texture.SetStoredColorSpaceNoDirtyNoApply(ColorSpaceFromLinear(linear));
    Scripting::ConnectScriptingWrapperToObject(self, &texture);
    texture.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// The bytes of a byte[] (null and 0 for a null array).
const uint8_t* BytesOf(MonoArray* array, int& count)
{
    // The count is written in both cases, so a caller can pass pointer and count on together
    // without a null test of its own. The pointer aims into the managed array itself; nothing is
    // copied.
    count = scripting_array_length_safe(array);
    return count > 0 ? reinterpret_cast<const uint8_t*>(scripting_array_element_ptr(array, 0, 1)) : nullptr;
}

// A texture whose memory scripts may touch; any other raises the engine
// exception before an array is looked at.
template<class T>
T* Readable(MonoObject* self)
{
    // The pointer is used without a null test, here and in the bindings below, so they depend on
    // GetNativeOrRaise not returning when there is no native object.
    T* texture = Scripting::GetNativeOrRaise<T>(self);
    if (!texture->IsReadable())
        Scripting::RaiseMonoException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                                      "the texture readable in the Texture Import Settings.",
                                      texture->GetName());
    // Reached only for a readable texture, since the raise above leaves the function. Bindings
    // that call GetNativeOrRaise directly skip this test, so choosing between the two decides
    // whether a non-readable texture is accepted.
    return texture;
}

// Counts elements, not bytes. A null array counts as 0, so null and empty arrays look the same to
// the bindings.
int LengthOf(MonoArray* array) { return scripting_array_length_safe(array); }
template<class T>
T* ElementsOf(MonoArray* array)
{
    // The element address is asked for only when element 0 exists; an empty or null array gives
    // nullptr. T must have exactly the size of the managed element, because its size is used as
    // the stride and the native code then reads or writes the array through this pointer.
    return LengthOf(array) > 0 ? reinterpret_cast<T*>(scripting_array_element_ptr(array, 0, int(sizeof(T)))) : nullptr;
}
// Colour arrays of the engine assembly's value types, looked up beside the
// receiver's own class.
MonoArray* NewValueArray(MonoObject* self, const char* className, int elementSize, int64_t count)
{
    // The count arrives in 64 bits and is tested before it is narrowed. A volume of 2048 x 2048 x
    // 2048 has 8589934592 elements, which would become 0 as a 32-bit int; here it gives null
    // instead of an array that is too short for the native fill.
    if (count < 0 || count > INT32_MAX)
        return nullptr;
    // The lookup starts from the image that holds the receiver's class, so no class handle has to
    // be kept between calls. A class that is not found gives null, and the callers test for null
    // before filling.
    MonoClass* klass = scripting_class_from_name(scripting_class_get_image(scripting_object_get_class(self)), "VelkaEngine", className);
    // The element size comes from the C++ struct the caller will write through, so that struct and
    // the managed value type have to agree in layout.
    return klass != nullptr ? scripting_array_new(klass, elementSize, int(count)) : nullptr;
}
// Copies native bytes into a new managed byte[], so the source may be freed or changed afterwards.
MonoArray* ByteArray(const uint8_t* bytes, size_t count)
{
    // A count of 0 still produces an array, an empty one, and the copy is skipped, so a null
    // source is allowed together with 0. GetRawTextureData uses this to answer with an empty array
    // rather than null.
    MonoArray* array = scripting_array_new(monoapi::mono_get_byte_class(), 1, int(count));
    if (array != nullptr && count != 0)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes, count);
    return array;
}
// A mip level's side: at least 1 however far down.
int LevelSide(int side, int mip) { return mip < 0 || mip >= 31 ? 1 : std::max(side >> mip, 1); }

// Guards the Color32 bindings that shift a size by the level or write into it. The format text
// needs exactly one %d, which receives the level count.
bool MipLevelValid(const Texture2D& texture, int mip, const char* format)
{
    // Valid levels run from 0 to count - 1: with 5 levels, 4 passes and 5 is logged against the
    // texture. The caller gets false and no exception, so the script carries on after the failed
    // call.
    const int count = texture.CountDataMipmaps();
    if (mip >= 0 && mip < count)
        return true;
    VELKA_ERROR_OBJECT_RETURN(Format(format, count).c_str(), texture.GetInstanceID(), false);
}

// The pixel bytes of every image, without the allocation's padding.
size_t PixelBytesOf(const SharedTextureData& pixels) { return size_t(pixels.GetImageSize()) * size_t(pixels.GetImageCount()); }

// Overlays the rectangle that managed code passes by pointer, so the four floats must keep this
// order and no field may be put between them.
struct ScriptRect
{
    float x, y, width, height;
};

// VelkaEngine.Texture
int Texture_GetMasterTextureLimit() { return Texture::GetMasterTextureLimit(); }
void Texture_SetMasterTextureLimit(int limit) { Texture::SetMasterTextureLimit(limit, true); }
int Texture_GetAnisotropicFiltering() { return Texture::GetAnisoLimit(); }
void Texture_SetAnisotropicFiltering(int mode) { Texture::SetAnisoLimit(mode); }
void Texture_SetGlobalAnisotropicFilteringLimits(int forcedMinimum, int globalMaximum)
{
    // Both limits are handed over in one call, unlike the separate getter and setter for the
    // filtering mode.
    Texture::SetGlobalAnisoLimits(forcedMinimum, globalMaximum);
}
// This and the accessors that follow resolve the object as the base Texture, so one binding serves
// the derived texture types as well. None of them needs readable texture memory.
int Texture_GetWidth(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetDataWidth(); }
int Texture_GetHeight(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetDataHeight(); }
int Texture_GetFilterMode(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetFilterMode(); }
// The mode travels as a plain int in both directions and is not range-checked here; the same goes
// for the wrap mode and the anisotropic level.
void Texture_SetFilterMode(MonoObject* self, int mode) { Scripting::GetNativeOrRaise<Texture>(self)->SetFilterMode(mode); }
int Texture_GetAnisoLevel(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetAnisoLevel(); }
void Texture_SetAnisoLevel(MonoObject* self, int level) { Scripting::GetNativeOrRaise<Texture>(self)->SetAnisoLevel(level); }
int Texture_GetWrapMode(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetWrapMode(); }
void Texture_SetWrapMode(MonoObject* self, int mode) { Scripting::GetNativeOrRaise<Texture>(self)->SetWrapMode(mode); }
float Texture_GetMipMapBias(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetMipMapBias(); }
void Texture_SetMipMapBias(MonoObject* self, float bias) { Scripting::GetNativeOrRaise<Texture>(self)->SetMipMapBias(bias); }
intptr_t Texture_GetNativeTexturePtr(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture>(self)->GetNativeTexturePtr(); }

// The vector is written through a pointer supplied by the caller instead of being returned, so the
// managed declaration must pass its storage by reference.
void Texture_GetTexelSize(MonoObject* self, Vector2f* out)
{
    const Texture* texture = Scripting::GetNativeOrRaise<Texture>(self);
    *out = Vector2f(texture->GetTexelSizeX(), texture->GetTexelSizeY());
}
int Texture_GetNativeTextureID(MonoObject* self) { return int(Scripting::GetNativeOrRaise<Texture>(self)->GetNativeTexturePtr()); }

// VelkaEngine.Texture2D
void Texture2D_Internal_Create(MonoObject* self, int width, int height, int format, bool mipmap, bool linear, intptr_t nativeTexture)
{
    // Nothing else holds the new texture until FinishScriptTexture binds it, so this function has
    // to dispose of it on failure.
    Texture2D* texture = ProduceTextureFromScript<Texture2D>(CLASS_ID(Texture2D));
    // The mip chain is requested by a flag, 0 meaning none. The 1 after it is the number of
    // images; the cubemap creator passes 6 in that position. The native texture handle is passed
    // through unchanged.
    if (!texture->InitTexture(width, height, TextureFormat(format), mipmap ? kTextureCreateMipChain : 0, 1, -1, nativeTexture))
    {
        // Destruction has to come before the raise: raising does not return here, so a line after
        // it would not run and the texture would stay behind with no owner. The managed object has
        // not been bound at this point.
        DestroySingleObject(texture);
        Scripting::RaiseMonoException("%s", kInvalidTextureParameters);
    }
    FinishScriptTexture(self, *texture, linear);
}
int Texture2D_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture2D>(self)->GetTextureFormat(); }
int Texture2D_GetMipmapCount(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture2D>(self)->CountDataMipmaps(); }
void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // Readable memory is required even when the script asks only for an upload, so calling Apply
    // again on a texture that has already lost its readability raises an exception.
    Readable<Texture2D>(self)->Apply(updateMipmaps, makeNoLongerReadable);
}
void Texture2D_UpdateExternalTexture(MonoObject* self, intptr_t nativeTexture)
{
    Texture2D* texture = Scripting::GetNativeOrRaise<Texture2D>(self);
    // Registers another native texture under the ID this object already has, so whatever refers to
    // the ID keeps working. Only the registration is changed here; the size and format held by the
    // object are not touched.
    GetGfxDevice().RegisterNativeTexture(texture->GetTextureID(), nativeTexture, kTexDim2D);
}
// Hands out the wrapper of a built-in texture rather than creating one, so this and the black
// texture below do not go through the create and finish steps.
MonoObject* Texture2D_GetWhiteTexture() { return Scripting::ScriptingWrapperFor(BuiltinTextures::GetWhiteTexture()); }
MonoObject* Texture2D_GetBlackTexture() { return Scripting::ScriptingWrapperFor(BuiltinTextures::GetBlackTexture()); }
// The leading 0 is the image index, since a 2D texture has one image; the cubemap bindings pass
// the face in the same place. Coordinates go on unchecked to Texture2D. The colour comes by
// pointer here, whereas GetPixel returns its colour by value.
void Texture2D_SetPixel(MonoObject* self, int x, int y, const ColorRGBAf* color) { Readable<Texture2D>(self)->SetPixel(0, x, y, *color); }
ColorRGBAf Texture2D_GetPixel(MonoObject* self, int x, int y) { return Readable<Texture2D>(self)->GetPixel(0, x, y); }
ColorRGBAf Texture2D_GetPixelBilinear(MonoObject* self, float u, float v) { return Readable<Texture2D>(self)->GetPixelBilinear(0, u, v); }
void Texture2D_SetPixels(MonoObject* self, int x, int y, int width, int height, MonoArray* colors, int mip)
{
    // Readability is tested before the array is touched, so a non-readable texture raises the same
    // exception whatever the array holds.
    Texture2D* texture = Readable<Texture2D>(self);
    // The array length goes along with the pointer so that Texture2D can compare it with the
    // block. A null array arrives as length 0 and a null pointer. The final 0 is again the single
    // image.
    texture->SetPixels(x, y, width, height, LengthOf(colors), ElementsOf<ColorRGBAf>(colors), mip, 0);
}
void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int mip)
{
    Texture2D* texture = Readable<Texture2D>(self);
    // A bad level is logged and leaves the texture unchanged. The length is passed on, as this
    // overload works on a whole level and takes no rectangle.
    if (MipLevelValid(*texture, mip, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        texture->SetPixels32(mip, ElementsOf<ColorRGBA32>(colors), LengthOf(colors));
}
void Texture2D_SetBlockOfPixels32(MonoObject* self, int x, int y, int width, int height, MonoArray* colors, int mip)
{
    Texture2D* texture = Readable<Texture2D>(self);
    if (!MipLevelValid(*texture, mip, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return;
    // The product is formed in 64 bits because a 32-bit one could wrap and pass the test: 65536 x
    // 65536 is 4294967296, which would wrap to 0.
    const int64_t area = int64_t(width) * int64_t(height);
    const int length = LengthOf(colors);
    // The length test has to be made here because the SetPixels32 overload below receives no
    // length and could not tell that the array ends early. A longer array is accepted: 20 colours
    // for a 4 x 4 block pass, 15 are refused with a logged error.
    if (area < 0 || area > INT32_MAX || area > length)
    {
        // The empty last argument is the return value, as the function returns void; the macro
        // logs and leaves.
        VELKA_ERROR_OBJECT_RETURN(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", length, width, height).c_str(),
                                  texture->GetInstanceID(), );
    }
    texture->SetPixels32(x, y, width, height, mip, ElementsOf<ColorRGBA32>(colors));
}
MonoArray* Texture2D_GetPixels(MonoObject* self, int x, int y, int width, int height, int mip)
{
    Texture2D* texture = Readable<Texture2D>(self);
    // Formed in 64 bits: a block too large for an array gives null, never a short one.
    const int64_t count = int64_t(width) * int64_t(height);
    // One negative side makes the product negative and gives null, with nothing logged.
    if (count < 0 || count > INT32_MAX)
        return nullptr;
    MonoArray* array = NewValueArray(self, "Color", int(sizeof(ColorRGBAf)), count);
    // A block with a zero side returns an empty array without asking the texture for pixels. The
    // array was sized from the same width and height that GetPixels receives, so keep the two in
    // step when changing either.
    if (array != nullptr && count != 0)
        texture->GetPixels(x, y, width, height, mip, ElementsOf<ColorRGBAf>(array), 0);
    return array;
}
MonoArray* Texture2D_GetPixels32(MonoObject* self, int mip)
{
    Texture2D* texture = Readable<Texture2D>(self);
    // This has to come before the shifts below, since shifting by a negative amount or by the full
    // width of an int is undefined in C++.
    if (!MipLevelValid(*texture, mip, "GetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return nullptr;
    // Small levels are rounded up to the smallest side the format can store. For a 64 x 16 texture
    // whose format has a minimum of 4, level 3 would be 8 x 2 by shifting and becomes 8 x 4, so
    // the array gets 32 elements instead of 16.
    const int minimum = GetMinimumTextureMipSizeForFormat(texture->GetTextureFormat());
    const int width = std::max(texture->GetDataWidth() >> mip, minimum);
    const int height = std::max(texture->GetDataHeight() >> mip, minimum);
    const int64_t count = int64_t(width) * height;
    MonoArray* array = NewValueArray(self, "Color32", int(sizeof(ColorRGBA32)), count);
    // The element count is passed so the native side knows the room it has. Narrowing it is sound
    // at this point because NewValueArray has already returned null for a count above INT32_MAX.
    if (array != nullptr && count != 0)
        texture->GetPixels32(mip, ElementsOf<ColorRGBA32>(array), int(count));
    return array;
}
void Texture2D_LoadRawTextureData(MonoObject* self, MonoArray* data)
{
    Texture2D* texture = Readable<Texture2D>(self);
    const int length = LengthOf(data);
    // Success ends the call here. The rest only works out whether the failure was caused by too
    // little data.
    if (texture->LoadRawTextureData(ElementsOf<uint8_t>(data), size_t(length)))
        return;
    const SharedTextureData* pixels = texture->GetSharedTextureData();
    // Only data shorter than the pixel bytes of the images raises. If the load fails for another
    // reason, or there is no pixel data to compare with, the call returns without an exception.
    // With 1000 bytes needed, 999 raise and 1000 do not.
    if (pixels != nullptr && size_t(length) < PixelBytesOf(*pixels))
        Scripting::RaiseMonoException("LoadRawTextureData: not enough data provided (will result in overread).");
}
MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    // Readability is not required here; what counts is whether pixel data is present in memory.
    const Texture2D* texture = Scripting::GetNativeOrRaise<Texture2D>(self);
    const SharedTextureData* pixels = texture->GetSharedTextureData();
    // A texture without pixel data yields an empty array, so the script does not receive null for
    // this case.
    if (pixels == nullptr || pixels->GetData() == nullptr)
        return ByteArray(nullptr, 0);
    // The length covers the images' pixels and leaves out the padding, the same measure
    // LoadRawTextureData compares against, so an array taken here is long enough to load back into
    // a texture of the same layout.
    return ByteArray(pixels->GetData(), PixelBytesOf(*pixels));
}
bool Texture2D_Resize(MonoObject* self, int width, int height, int format, bool hasMipMap)
{
    // The caller chooses format and mip chain, and the result of the resize is returned to the
    // script. Readable memory is not asked for, unlike the variant below.
    return Scripting::GetNativeOrRaise<Texture2D>(self)->ResizeWithFormat(width, height, TextureFormat(format), hasMipMap);
}
bool Texture2D_ResizeWH(MonoObject* self, int width, int height)
{
    // Changes only the size: the current format and the presence of mips are read from the texture
    // and passed back in.
    Texture2D* texture = Readable<Texture2D>(self);
    return texture->ResizeWithFormat(width, height, texture->GetTextureFormat(), texture->HasMipMap());
}
void Texture2D_Compress(MonoObject* self, bool highQuality) { Scripting::GetNativeOrRaise<Texture2D>(self)->Compress(highQuality); }
void Texture2D_ReadPixels(MonoObject* self, const ScriptRect* source, int destX, int destY, bool recalculateMipMaps)
{
    Texture2D* texture = Readable<Texture2D>(self);
    // Checked before any pixel is read, and after the readability test, so a non-readable texture
    // reports that problem first. The flag is static and therefore applies to the whole process
    // rather than to one texture.
    if (!Texture2D::s_ScreenReadAllowed)
        Scripting::RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture without proper "
                                          "crossdomain.xml authorization");
    // The GL back buffer reads back bottom row first, as textures store them.
    texture->ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY, false,
                        recalculateMipMaps);
}
MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    Texture2D* texture = Readable<Texture2D>(self);
    // Declared after Readable on purpose: a raise skips destructors, so the buffer must not exist
    // yet when the readability exception can be thrown.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The encoded bytes are copied into the managed array before the temporary buffer is released
    // at return. A failed encode gives null rather than an empty array.
    return texture->EncodeToPNG(bytes) ? ByteArray(bytes.data(), bytes.size()) : nullptr;
}
MonoArray* Texture2D_EncodeToJPG(MonoObject* self, int quality)
{
    Texture2D* texture = Readable<Texture2D>(self);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Quality is forced into 0 to 100 instead of being refused: 150 encodes as 100 and -5 as 0.
    return texture->EncodeToJPG(bytes, std::clamp(quality, 0, 100)) ? ByteArray(bytes.data(), bytes.size()) : nullptr;
}
bool Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    // Goes without the readability test, as the image data is loaded into the texture and its old
    // pixels are not read here.
    Texture2D* texture = Scripting::GetNativeOrRaise<Texture2D>(self);
    int count = 0;
    const uint8_t* bytes = BytesOf(data, count);
    // A null or empty array reaches the loader as a null pointer with size 0, and the script sees
    // the loader's own result.
    return LoadImageIntoTextureAndUpload(bytes, size_t(count), *texture);
}

// VelkaEngine.Cubemap
void Cubemap_Internal_Create(MonoObject* self, int size, int format, bool mipmap, bool linear)
{
    Cubemap* cubemap = ProduceTextureFromScript<Cubemap>(CLASS_ID(Cubemap));
    // A face is square, so the size is passed for both sides, and 6 is the number of images, one
    // for each face. The last argument is 0 because this call offers no native texture to wrap.
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipmap ? kTextureCreateMipChain : 0, 6, -1, 0))
    {
        DestroySingleObject(cubemap);
        Scripting::RaiseMonoException("%s", kInvalidTextureParameters);
    }
    FinishScriptTexture(self, *cubemap, linear);
}
int Cubemap_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<Cubemap>(self)->GetTextureFormat(); }
int Cubemap_GetMipmapCount(MonoObject* self) { return Scripting::GetNativeOrRaise<Cubemap>(self)->CountDataMipmaps(); }
// Whatever the format, the mip choice is the caller's.
void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Cubemap* cubemap = Readable<Cubemap>(self);
    // Both flags are set before the upload, so the upload runs with the texture already marked.
    // From then on the bindings that use Readable, this one included, raise for this cubemap.
    if (makeNoLongerReadable)
    {
        cubemap->SetIsReadable(false);
        cubemap->SetIsUnreloadable(true);
    }
    // Without the update, mip levels that a script filled through SetPixels are kept instead of
    // being rebuilt.
    if (updateMipmaps)
        cubemap->UpdateImageData();
    else
        cubemap->UpdateImageDataDontTouchMipmap();
}
void Cubemap_SetPixel(MonoObject* self, int face, int x, int y, const ColorRGBAf* color)
{
    // The face takes the image position that Texture2D_SetPixel fills with 0.
    Readable<Cubemap>(self)->SetPixel(face, x, y, *color);
}
MonoArray* Cubemap_GetPixels(MonoObject* self, int face, int mip)
{
    Cubemap* cubemap = Readable<Cubemap>(self);
    // The width stands for both sides. A 64-wide cubemap gives 16 at level 2, so the array holds
    // 256 colours. The level itself is not compared with the level count here; LevelSide never
    // goes below 1.
    const int side = LevelSide(cubemap->GetDataWidth(), mip);
    // The cast makes the multiplication 64-bit, so the range test in NewValueArray sees the true
    // product.
    MonoArray* array = NewValueArray(self, "Color", int(sizeof(ColorRGBAf)), int64_t(side) * side);
    if (array != nullptr)
        cubemap->GetPixels(0, 0, side, side, mip, ElementsOf<ColorRGBAf>(array), face);
    return array;
}
void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int face, int mip)
{
    Cubemap* cubemap = Readable<Cubemap>(self);
    const int side = LevelSide(cubemap->GetDataWidth(), mip);
    // The whole level of one face is written from the origin. The array's length is passed along,
    // not compared with the side here. The face goes last in this call, but first in SetPixel and
    // GetPixel.
    cubemap->SetPixels(0, 0, side, side, LengthOf(colors), ElementsOf<ColorRGBAf>(colors), mip, face);
}
void Cubemap_SmoothEdges(MonoObject* self, int width) { Scripting::GetNativeOrRaise<Cubemap>(self)->SmoothEdges(width); }
ColorRGBAf Cubemap_GetPixel(MonoObject* self, int face, int x, int y) { return Readable<Cubemap>(self)->GetPixel(face, x, y); }

// VelkaEngine.Texture3D
void Texture3D_Internal_Create(MonoObject* self, int width, int height, int depth, int format, bool mipmap, bool linear)
{
    Texture3D* texture = ProduceTextureFromScript<Texture3D>(CLASS_ID(Texture3D));
    // Takes the mip choice as a bool, where the 2D and cubemap creators translate it into a flag.
    // Failure follows the same path: destroy, then raise.
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap))
    {
        DestroySingleObject(texture);
        Scripting::RaiseMonoException("%s", kInvalidTextureParameters);
    }
    FinishScriptTexture(self, *texture, linear);
}
int Texture3D_GetDepth(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture3D>(self)->GetDepth(); }
int Texture3D_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<Texture3D>(self)->GetFormat(); }
// The Texture3D bindings do not go through Readable, so none of them raises the not-readable
// exception.
void Texture3D_Apply(MonoObject* self, bool updateMipmaps) { Scripting::GetNativeOrRaise<Texture3D>(self)->Apply(updateMipmaps); }
// Depth shrinks with the level just as width and height do, each stopping at 1. For 64 x 32 x 4 at
// level 3 the sides are 8, 4 and 1, giving 32 elements.
int64_t VolumeLevelCount(const Texture3D& texture, int mip)
{
    // The cast on the first factor carries through the chain, so both multiplications are done in
    // 64 bits.
    return int64_t(LevelSide(texture.GetDataWidth(), mip)) * LevelSide(texture.GetDataHeight(), mip) * LevelSide(texture.GetDepth(), mip);
}
MonoArray* Texture3D_GetPixels(MonoObject* self, int mip)
{
    const Texture3D* texture = Scripting::GetNativeOrRaise<Texture3D>(self);
    MonoArray* array = NewValueArray(self, "Color", int(sizeof(ColorRGBAf)), VolumeLevelCount(*texture, mip));
    // The texture gets no length, so the array must already have the exact element count of the
    // level. That makes VolumeLevelCount the only thing here keeping the fill within the array.
    if (array != nullptr)
        texture->GetPixels(ElementsOf<ColorRGBAf>(array), mip);
    return array;
}
MonoArray* Texture3D_GetPixels32(MonoObject* self, int mip)
{
    const Texture3D* texture = Scripting::GetNativeOrRaise<Texture3D>(self);
    MonoArray* array = NewValueArray(self, "Color32", int(sizeof(ColorRGBA32)), VolumeLevelCount(*texture, mip));
    // Same arrangement as the float version, with the element type changed in three places that
    // must agree: the class name, the element size and the pointer type.
    if (array != nullptr)
        texture->GetPixels32(ElementsOf<ColorRGBA32>(array), mip);
    return array;
}
void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int mip)
{
    // Here the length comes first and goes with the pointer, so the comparison with the level's
    // size is left to Texture3D.
    Scripting::GetNativeOrRaise<Texture3D>(self)->SetPixels(LengthOf(colors), ElementsOf<ColorRGBAf>(colors), mip);
}
void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int mip)
{
    Scripting::GetNativeOrRaise<Texture3D>(self)->SetPixels32(LengthOf(colors), ElementsOf<ColorRGBA32>(colors), mip);
}

// VelkaEngine.SparseTexture
void SparseTexture_Internal_Create(MonoObject* self, int width, int height, int format, int mipCount, bool linear)
{
    SparseTexture* texture = ProduceTextureFromScript<SparseTexture>(CLASS_ID(SparseTexture));
    // The colour space goes into InitTexture as well as into the finishing step, which the other
    // creators do not do. The level count is given by the script instead of a yes or no for a full
    // chain.
    const bool created = texture->InitTexture(width, height, TextureFormat(format), mipCount, linear);
    if (!created)
    {
        // On this failure path the texture is woken before it is destroyed, a step the other
        // creators do not have.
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
    // The 4 is the stride in bytes of one ColorRGBA32 element, while the count stays in colours.
    const ColorRGBA32* data = count > 0 ? reinterpret_cast<const ColorRGBA32*>(scripting_array_element_ptr(colors, 0, 4)) : nullptr;
    texture->UploadTileColor32(tileX, tileY, mip, data, count);
}
void SparseTexture_UpdateTileRaw(MonoObject* self, int tileX, int tileY, int mip, MonoArray* data)
{
    SparseTexture* texture = Scripting::GetNativeOrRaise<SparseTexture>(self);
    int count = 0;
    const uint8_t* bytes = BytesOf(data, count);
    // The count is in bytes here, whereas UpdateTile passes a number of colours.
    texture->UploadTile(tileX, tileY, mip, bytes, count);
}
void SparseTexture_UnloadTile(MonoObject* self, int tileX, int tileY, int mip)
{
    // A null pointer with size 0 is how an unload is expressed to UploadTile. UpdateTileRaw with a
    // null or empty array ends in this very same call.
    Scripting::GetNativeOrRaise<SparseTexture>(self)->UploadTile(tileX, tileY, mip, nullptr, 0);
}

// VelkaEngine.Application
bool Application_GetIsShowingSplashScreen() { return !IsSplashScreenFinished(); }

void Application_CaptureScreenshot(ICallString fileName, int superSize)
{
    // The engine's conversion ends a text at its first NUL, which would name
    // another file: a NUL is passed on after the text so the request refuses it.
    VelkaStr name = fileName.AsUTF8();
    // The UTF-16 units are read from the managed string itself, because the converted text has
    // already lost whatever followed a NUL. A null string leaves the pointer null and the loop
    // does not run.
    const char16_t* units = fileName.IsNull() ? nullptr : scripting_string_chars(fileName.str);
    const int length = fileName.Length();
    for (int i = 0; units != nullptr && i < length; ++i)
        if (units[i] == 0)
        {
            // One NUL is enough to mark the name, so the scan stops at the first. A name made of
            // "shot", a NUL and ".png" goes on as "shot" plus a NUL, 5 bytes long.
            name += '\0';
            break;
        }
    // The size is passed explicitly because the appended NUL would be invisible to a callee that
    // measured the text as a C string.
    RequestScreenshot(name.data(), name.size(), superSize);
}
} // namespace

// One row joins the full managed method name to its function. The name is only a string, so the
// compiler cannot notice a misspelling, and parameter order and types must be kept equal to the
// managed declaration by hand. A new binding needs both the function above and a row here.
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
    X("VelkaEngine.Texture::INTERNAL_get_texelSize", Texture_GetTexelSize)                                     \
    X("VelkaEngine.Texture::GetNativeTextureID", Texture_GetNativeTextureID)                                   \
    X("VelkaEngine.Texture2D::Internal_Create", Texture2D_Internal_Create)                                     \
    X("VelkaEngine.Texture2D::get_format", Texture2D_GetFormat)                                                \
    X("VelkaEngine.Texture2D::get_mipmapCount", Texture2D_GetMipmapCount)                                      \
    X("VelkaEngine.Texture2D::Apply", Texture2D_Apply)                                                         \
    X("VelkaEngine.Texture2D::LoadImage", Texture2D_LoadImage)                                                 \
    X("VelkaEngine.Texture2D::UpdateExternalTexture", Texture2D_UpdateExternalTexture)                         \
    X("VelkaEngine.Texture2D::get_whiteTexture", Texture2D_GetWhiteTexture)                                    \
    X("VelkaEngine.Texture2D::get_blackTexture", Texture2D_GetBlackTexture)                                    \
    X("VelkaEngine.Texture2D::INTERNAL_CALL_SetPixel", Texture2D_SetPixel)                                     \
    X("VelkaEngine.Texture2D::GetPixel", Texture2D_GetPixel)                                                   \
    X("VelkaEngine.Texture2D::GetPixelBilinear", Texture2D_GetPixelBilinear)                                   \
    X("VelkaEngine.Texture2D::SetPixels", Texture2D_SetPixels)                                                 \
    X("VelkaEngine.Texture2D::SetAllPixels32", Texture2D_SetAllPixels32)                                       \
    X("VelkaEngine.Texture2D::SetBlockOfPixels32", Texture2D_SetBlockOfPixels32)                               \
    X("VelkaEngine.Texture2D::LoadRawTextureData", Texture2D_LoadRawTextureData)                               \
    X("VelkaEngine.Texture2D::GetRawTextureData", Texture2D_GetRawTextureData)                                 \
    X("VelkaEngine.Texture2D::GetPixels", Texture2D_GetPixels)                                                 \
    X("VelkaEngine.Texture2D::GetPixels32", Texture2D_GetPixels32)                                             \
    X("VelkaEngine.Texture2D::Resize", Texture2D_Resize)                                                       \
    X("VelkaEngine.Texture2D::Internal_ResizeWH", Texture2D_ResizeWH)                                          \
    X("VelkaEngine.Texture2D::INTERNAL_CALL_Compress", Texture2D_Compress)                                     \
    X("VelkaEngine.Texture2D::INTERNAL_CALL_ReadPixels", Texture2D_ReadPixels)                                 \
    X("VelkaEngine.Texture2D::EncodeToPNG", Texture2D_EncodeToPNG)                                             \
    X("VelkaEngine.Texture2D::EncodeToJPG", Texture2D_EncodeToJPG)                                             \
    X("VelkaEngine.Cubemap::Internal_Create", Cubemap_Internal_Create)                                         \
    X("VelkaEngine.Cubemap::get_format", Cubemap_GetFormat)                                                    \
    X("VelkaEngine.Cubemap::Apply", Cubemap_Apply)                                                             \
    X("VelkaEngine.Cubemap::SmoothEdges", Cubemap_SmoothEdges)                                                 \
    X("VelkaEngine.Cubemap::GetPixel", Cubemap_GetPixel)                                                       \
    X("VelkaEngine.Cubemap::INTERNAL_CALL_SetPixel", Cubemap_SetPixel)                                         \
    X("VelkaEngine.Cubemap::GetPixels", Cubemap_GetPixels)                                                     \
    X("VelkaEngine.Cubemap::SetPixels", Cubemap_SetPixels)                                                     \
    X("VelkaEngine.Cubemap::get_mipmapCount", Cubemap_GetMipmapCount)                                          \
    X("VelkaEngine.Texture3D::Internal_Create", Texture3D_Internal_Create)                                     \
    X("VelkaEngine.Texture3D::get_depth", Texture3D_GetDepth)                                                  \
    X("VelkaEngine.Texture3D::get_format", Texture3D_GetFormat)                                                \
    X("VelkaEngine.Texture3D::Apply", Texture3D_Apply)                                                         \
    X("VelkaEngine.Texture3D::GetPixels", Texture3D_GetPixels)                                                 \
    X("VelkaEngine.Texture3D::GetPixels32", Texture3D_GetPixels32)                                             \
    X("VelkaEngine.Texture3D::SetPixels", Texture3D_SetPixels)                                                 \
    X("VelkaEngine.Texture3D::SetPixels32", Texture3D_SetPixels32)                                             \
    X("VelkaEngine.SparseTexture::Internal_Create", SparseTexture_Internal_Create)                             \
    X("VelkaEngine.SparseTexture::get_tileWidth", SparseTexture_GetTileWidth)                                  \
    X("VelkaEngine.SparseTexture::get_tileHeight", SparseTexture_GetTileHeight)                                \
    X("VelkaEngine.SparseTexture::get_isCreated", SparseTexture_GetIsCreated)                                  \
    X("VelkaEngine.SparseTexture::UpdateTile", SparseTexture_UpdateTile)                                       \
    X("VelkaEngine.SparseTexture::UpdateTileRaw", SparseTexture_UpdateTileRaw)                                 \
    X("VelkaEngine.SparseTexture::UnloadTile", SparseTexture_UnloadTile)
// The list is expanded into the table here and undefined straight afterwards, so the macro does
// not leak further. The application calls get a table of their own below.
VELKA_INTERNAL_CALL_TABLE(kTextureBindings, VELKA_TEXTURE_BINDINGS_LIST)
#undef VELKA_TEXTURE_BINDINGS_LIST

#define VELKA_TEXTURE_APPLICATION_BINDINGS_LIST(X)                                 \
    X("VelkaEngine.Application::CaptureScreenshot", Application_CaptureScreenshot) \
    X("VelkaEngine.Application::get_isShowingSplashScreen", Application_GetIsShowingSplashScreen)
VELKA_INTERNAL_CALL_TABLE(kTextureApplicationBindings, VELKA_TEXTURE_APPLICATION_BINDINGS_LIST)
#undef VELKA_TEXTURE_APPLICATION_BINDINGS_LIST
