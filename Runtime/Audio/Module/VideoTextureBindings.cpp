// The internal calls of VelkaEngine.WebCamTexture and VelkaEngine.MovieTexture
// over the video textures of Runtime/Video, one table per class.
#include "Runtime/Audio/Module/AudioModuleBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/WebCamTexture.h"

// A named namespace: the unity build joins this file with the module's others.
namespace videotexturebindings
{
// Raising skips destructors: every call resolves its texture before it
// holds anything with one.
MovieTexture* MovieOf(MonoObject* self) { return Scripting::GetNativeOrRaise<MovieTexture>(self); }
// GetNativeOrRaise gives a texture or raises, which lets the calls below use the pointer without a
// null check.
WebCamTexture* WebCamOf(MonoObject* self) { return Scripting::GetNativeOrRaise<WebCamTexture>(self); }

// VelkaEngine.MovieTexture
void MovieTexture_Play(MonoObject* self) { MovieOf(self)->Play(); }
void MovieTexture_Pause(MonoObject* self) { MovieOf(self)->Pause(); }
void MovieTexture_Stop(MonoObject* self) { MovieOf(self)->Stop(); }
MonoObject* MovieTexture_GetAudioClip(MonoObject* self) { return Scripting::ScriptingWrapperFor(MovieOf(self)->GetMovieAudioClip()); }
bool MovieTexture_GetLoop(MonoObject* self) { return MovieOf(self)->GetLoop(); }
void MovieTexture_SetLoop(MonoObject* self, bool loop) { MovieOf(self)->SetLoop(loop); }
bool MovieTexture_GetIsPlaying(MonoObject* self) { return MovieOf(self)->IsPlaying(); }
bool MovieTexture_GetIsReadyToPlay(MonoObject* self) { return MovieOf(self)->IsReadyToPlay(); }
float MovieTexture_GetDuration(MonoObject* self) { return MovieOf(self)->GetDuration(); }

// The managed WebCamDevice holds a string reference beside its flags word
// (bit 0 front-facing), so its size and offsets are the runtime's: each
// field is written where the class puts it, once its size is checked.
struct WebCamDeviceLayout
{
    // The class the other fields were read from; it is the key DeviceLayoutOf compares.
    MonoClass* klass = nullptr;
    int size = -1;
    // Counted from the start of the value, without the object header; -1 when the field is
    // missing.
    int nameOffset = -1;
    int flagsOffset = -1;
    // Set only when both fields lie inside the value, and the one thing to test before writing to
    // an element.
    bool complete = false;
};
int ValueFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    // Mono counts field offsets from the start of a boxed object, while array elements have no
    // header. With a 16-byte header, a field at 24 lies 8 bytes into the element.
    return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
}
const WebCamDeviceLayout& DeviceLayoutOf(MonoClass* klass)
{
    static WebCamDeviceLayout layout;
    // One layout is cached and refilled in place, so a reference returned earlier changes when
    // another class is passed. A null class gets whatever is cached, which at first is an
    // incomplete layout.
    if (klass == nullptr || klass == layout.klass)
        return layout;
    // A reloaded domain brings a new class: its layout is read again.
    layout.klass = klass;
    uint32_t alignment = 0;
    layout.size = monoapi::mono_class_value_size(klass, &alignment);
    layout.nameOffset = ValueFieldOffset(klass, "m_Name");
    layout.flagsOffset = ValueFieldOffset(klass, "m_Flags");
    // Guards the raw writes of the device list: the value size must equal the array's stride, and
    // each field must end within it. With 8-byte pointers, a name at 0 and flags at 8 in a size of
    // 16 pass, since 8 and 12 do not exceed 16.
    layout.complete = layout.size > 0 && layout.size == scripting_class_array_element_size(klass) && layout.nameOffset >= 0 &&
                      layout.nameOffset + int(sizeof(MonoString*)) <= layout.size && layout.flagsOffset >= 0 &&
                      layout.flagsOffset + int(sizeof(int32_t)) <= layout.size;
    // The class is already cached, so this is logged once for a class and not at each list.
    if (!layout.complete)
        ErrorString("VelkaEngine.WebCamDevice lacks the name and flags fields the device list writes; no devices are listed");
    return layout;
}

// A value type of the engine assembly: the scripting manager's entry, else
// looked up beside the calling class.
MonoClass* EngineValueClass(MonoClass* CommonScriptingClasses::*entry, MonoObject* near, const char* name)
{
    // entry picks the field of the common classes to read; a missing table or an empty field falls
    // through to the lookup by name.
    if (const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr(); classes != nullptr && classes->*entry != nullptr)
        return classes->*entry;
    MonoImage* image = near != nullptr ? scripting_class_get_image(scripting_object_get_class(near)) : GetScriptingEngineImage();
    return image != nullptr ? scripting_class_from_name(image, "VelkaEngine", name) : nullptr;
}

template<class T>
T* ElementsOf(MonoArray* array)
{
    // Null for a null or empty array, as there is no first element to point at. The size given
    // does not matter at index 0, which is why GetPixels32 can view Color32 elements as bytes.
    return scripting_array_length_safe(array) > 0 ? reinterpret_cast<T*>(scripting_array_element_ptr(array, 0, int(sizeof(T)))) : nullptr;
}

// VelkaEngine.WebCamTexture
WebCamTexture* NewWebCamTexture(const std::string& device)
{
    // A provider registered for the name comes first; one that returns null leaves the ordinary
    // texture to be made.
    if (WebCamTexture::DeviceProvider create = WebCamTexture::FindDeviceProvider(device))
        if (WebCamTexture* made = create())
            return made;
    return static_cast<WebCamTexture*>(Object::Produce(CLASS_ID(WebCamTexture), 0, kMemBaseObject, kObjectCreationLocked));
}

void WebCamTexture_Internal_Create(MonoObject* self, ICallString device, int requestedWidth, int requestedHeight, float requestedFPS)
{
    std::string name = device.IsNull() ? std::string() : std::string(device.AsUTF8().c_str());
    // The wrapper has no texture yet, so self is not resolved here. The provider is looked up by
    // the name as the script gave it, and its texture goes through the same steps as a produced
    // one: Reset, connect, AwakeFromLoad, then the requested values.
    WebCamTexture* texture = NewWebCamTexture(name);
    texture->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetRequestedFPS(requestedFPS);
    // An empty name becomes the first device's; with no device it stays
    // empty, so a camera plugged in later is still the one Play opens (the
    // placeholder name would never be found).
    if (name.empty())
    {
        std::vector<WebCamDevice> devices;
        // false settles for the list already taken, where get_devices passes true to have it taken
        // again.
        WebCamTexture::GetWebCamDeviceList(devices, false);
        if (!devices.empty())
            name = devices[0].name;
    }
    texture->SetDevice(name);
}
void WebCamTexture_Play(MonoObject* self) { WebCamOf(self)->Play(); }
void WebCamTexture_Pause(MonoObject* self) { WebCamOf(self)->Pause(); }
void WebCamTexture_Stop(MonoObject* self) { WebCamOf(self)->Stop(); }
bool WebCamTexture_GetIsPlaying(MonoObject* self) { return WebCamOf(self)->IsPlaying(); }
MonoString* WebCamTexture_GetDeviceName(MonoObject* self) { return scripting_string_new(WebCamOf(self)->GetDeviceName().c_str()); }
void WebCamTexture_SetDeviceName(MonoObject* self, ICallString name)
{
    // Resolved before the name is copied, since a raise would skip the string's destructor.
    WebCamTexture* texture = WebCamOf(self);
    texture->SetDevice(name.IsNull() ? std::string() : std::string(name.AsUTF8().c_str()));
}
float WebCamTexture_GetRequestedFPS(MonoObject* self) { return WebCamOf(self)->GetRequestedFPS(); }
void WebCamTexture_SetRequestedFPS(MonoObject* self, float fps) { WebCamOf(self)->SetRequestedFPS(fps); }
int WebCamTexture_GetRequestedWidth(MonoObject* self) { return WebCamOf(self)->GetRequestedWidth(); }
void WebCamTexture_SetRequestedWidth(MonoObject* self, int width) { WebCamOf(self)->SetRequestedWidth(width); }
int WebCamTexture_GetRequestedHeight(MonoObject* self) { return WebCamOf(self)->GetRequestedHeight(); }
void WebCamTexture_SetRequestedHeight(MonoObject* self, int height) { WebCamOf(self)->SetRequestedHeight(height); }
int WebCamTexture_GetVideoRotationAngle(MonoObject* self) { return WebCamOf(self)->GetVideoRotationAngle(); }
bool WebCamTexture_GetVideoVerticallyMirrored(MonoObject* self) { return WebCamOf(self)->IsVideoVerticallyMirrored(); }
bool WebCamTexture_GetDidUpdateThisFrame(MonoObject* self) { return WebCamOf(self)->DidUpdateThisFrame(); }

// Scripts ask for the devices there are now, so the list is taken again.
MonoArray* WebCamTexture_GetDevices()
{
    std::vector<WebCamDevice> devices;
    WebCamTexture::GetWebCamDeviceList(devices, true);
    MonoClass* klass = EngineValueClass(&CommonScriptingClasses::WebCamDevice, nullptr, "WebCamDevice");
    if (klass == nullptr)
        return nullptr;
    const WebCamDeviceLayout& layout = DeviceLayoutOf(klass);
    // An incomplete layout gives an empty array, not null, so nothing is written through bad
    // offsets. The element size is kept at 1 or more.
    if (!layout.complete)
        return scripting_array_new(klass, layout.size > 0 ? layout.size : 1, 0);
    MonoArray* array = scripting_array_new(klass, layout.size, int(devices.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        char* element = scripting_array_element_ptr(array, int(i), layout.size);
        // The collector must see the reference stored into the array.
        scripting_gc_store_object(element + layout.nameOffset,
                                  reinterpret_cast<MonoObject*>(scripting_string_new(devices[i].name.c_str())));
        const int32_t flags = devices[i].isFrontFacing ? 1 : 0;
        std::memcpy(element + layout.flagsOffset, &flags, sizeof(flags));
    }
    return array;
}

// The image buffer when reads are allowed: a running texture with a frame.
const uint32_t* ReadableImage(const WebCamTexture& texture)
{
    // Tested before readability, so a stopped texture logs this message alone. Both refusals
    // return null, which each pixel call checks before reading.
    if (!texture.IsPlaying())
        VELKA_ERROR_OBJECT_RETURN("Cannot get pixels when webcam is not running", texture.GetInstanceID(), nullptr);
    if (!texture.GetUseImageBuffer())
        VELKA_ERROR_OBJECT_RETURN("Cannot get pixels when webcam is non-readable", texture.GetInstanceID(), nullptr);
    return texture.GetImageBuffer();
}

// The buffer's pixels are ARGB in memory order (alpha first).
ColorRGBAf ColorOf(uint32_t pixel)
{
    // Read byte by byte, so the result does not depend on the machine's byte order: bytes 255, 51,
    // 102, 204 become red 0.2, green 0.4, blue 0.8, alpha 1.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&pixel);
    return ColorRGBAf(bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f, bytes[0] / 255.0f);
}

// Coordinates outside the frame read its edge, never memory beside it.
uint32_t PixelAt(const WebCamTexture& texture, const uint32_t* image, int x, int y)
{
    // Both sizes must be above 0, which the callers check first, because std::clamp is undefined
    // when its upper bound is below its lower.
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // In a 320 x 240 frame, (400, -3) becomes (319, 0).
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // Rows follow each other without padding; the index is formed in size_t so that large frames
    // do not overflow an int.
    return image[size_t(y) * size_t(width) + size_t(x)];
}

void WebCamTexture_GetPixel(MonoObject* self, int x, int y, ColorRGBAf* out)
{
    // A raise here leaves out untouched; past it, out is zeroed first, so a refused read answers
    // transparent black.
    const WebCamTexture* texture = WebCamOf(self);
    *out = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const uint32_t* image = ReadableImage(*texture);
    if (image != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
        *out = ColorOf(PixelAt(*texture, image, x, y));
}

MonoArray* WebCamTexture_GetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight)
{
    const WebCamTexture* texture = WebCamOf(self);
    // Multiplied in 64 bits so that the test below sees the true count: 65536 x 65536 is
    // 4294967296, comes back as 0 from int32_t, differs, and answers null.
    const int64_t count = int64_t(blockWidth) * int64_t(blockHeight);
    if (count != int64_t(int32_t(count)))
        return nullptr;
    MonoClass* klass = EngineValueClass(&CommonScriptingClasses::Color, self, "Color");
    // Tested apart from the count, since two negative sides have a positive product: -2 x -3 is 6,
    // yet gives an empty array.
    const bool filled = blockWidth > 0 && blockHeight > 0;
    MonoArray* array = klass != nullptr ? scripting_array_new(klass, int(sizeof(ColorRGBAf)), filled ? int(count) : 0) : nullptr;
    // An empty block returns before ReadableImage, so it logs nothing even when the texture is
    // stopped.
    if (array == nullptr || !filled)
        return array;
    const uint32_t* image = ReadableImage(*texture);
    // The caller still gets an array of the full block size, left at the zeros a new managed array
    // holds.
    if (image == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return array;
    ColorRGBAf* colors = ElementsOf<ColorRGBAf>(array);
    // Clamping is done for each pixel, so a block over the edge repeats it: two columns from x =
    // 319 in a 320-wide frame both read column 319.
    for (int row = 0; row < blockHeight; ++row)
        for (int column = 0; column < blockWidth; ++column)
            colors[size_t(row) * size_t(blockWidth) + size_t(column)] = ColorOf(PixelAt(*texture, image, x + column, y + row));
    return array;
}

MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colors)
{
    const WebCamTexture* texture = WebCamOf(self);
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    const int64_t count = int64_t(width) * int64_t(height);
    if (colors != nullptr)
    {
        const int length = scripting_array_length_safe(colors);
        // The given array must fit exactly; longer ones are refused too. This comes before the
        // running check, so a wrong length on a stopped texture logs only the length error.
        if (length != count)
        {
            DebugStringToFileFormatted(__FILE__, __LINE__, kError, texture->GetInstanceID(),
                                       "Input color array length needs to match width * height, but %d != %d * %d", length, width, height);
            return nullptr;
        }
    }
    else
    {
        MonoClass* klass = EngineValueClass(&CommonScriptingClasses::Color32, self, "Color32");
        // Four bytes for each Color32; a count that does not fit 32 bits leaves colors null and
        // answers null.
        colors = klass != nullptr && count == int64_t(int32_t(count)) ? scripting_array_new(klass, 4, int(count)) : nullptr;
        if (colors == nullptr)
            return nullptr;
    }
    const uint32_t* image = ReadableImage(*texture);
    // On a refusal a new array holds zeros, while a given one keeps what it had. A count of 0 also
    // stops here, where ElementsOf would give null.
    if (image == nullptr || count == 0)
        return colors;
    auto* out = ElementsOf<uint8_t>(colors);
    for (int64_t i = 0; i < count; ++i)
    {
        // Moves alpha from first to last: bytes 255, 10, 20, 30 are written as 10, 20, 30, 255.
        const auto* argb = reinterpret_cast<const uint8_t*>(image + i);
        out[i * 4 + 0] = argb[1];
        out[i * 4 + 1] = argb[2];
        out[i * 4 + 2] = argb[3];
        out[i * 4 + 3] = argb[0];
    }
    return colors;
}
} // namespace videotexturebindings

// Each X pairs a managed method's full name with the function that answers it. The table holds
// only what is listed here, so a new call needs its line as well as its function, and a renamed
// managed method needs its string changed.
#define VELKA_WEBCAM_TEXTURE_ICALLS(X)                                                                                          \
    X("VelkaEngine.WebCamTexture::Internal_CreateWebCamTexture", videotexturebindings::WebCamTexture_Internal_Create)           \
    X("VelkaEngine.WebCamTexture::INTERNAL_CALL_Play", videotexturebindings::WebCamTexture_Play)                                \
    X("VelkaEngine.WebCamTexture::INTERNAL_CALL_Pause", videotexturebindings::WebCamTexture_Pause)                              \
    X("VelkaEngine.WebCamTexture::INTERNAL_CALL_Stop", videotexturebindings::WebCamTexture_Stop)                                \
    X("VelkaEngine.WebCamTexture::get_isPlaying", videotexturebindings::WebCamTexture_GetIsPlaying)                             \
    X("VelkaEngine.WebCamTexture::get_deviceName", videotexturebindings::WebCamTexture_GetDeviceName)                           \
    X("VelkaEngine.WebCamTexture::set_deviceName", videotexturebindings::WebCamTexture_SetDeviceName)                           \
    X("VelkaEngine.WebCamTexture::get_requestedFPS", videotexturebindings::WebCamTexture_GetRequestedFPS)                       \
    X("VelkaEngine.WebCamTexture::set_requestedFPS", videotexturebindings::WebCamTexture_SetRequestedFPS)                       \
    X("VelkaEngine.WebCamTexture::get_requestedWidth", videotexturebindings::WebCamTexture_GetRequestedWidth)                   \
    X("VelkaEngine.WebCamTexture::set_requestedWidth", videotexturebindings::WebCamTexture_SetRequestedWidth)                   \
    X("VelkaEngine.WebCamTexture::get_requestedHeight", videotexturebindings::WebCamTexture_GetRequestedHeight)                 \
    X("VelkaEngine.WebCamTexture::set_requestedHeight", videotexturebindings::WebCamTexture_SetRequestedHeight)                 \
    X("VelkaEngine.WebCamTexture::get_devices", videotexturebindings::WebCamTexture_GetDevices)                                 \
    X("VelkaEngine.WebCamTexture::GetPixel", videotexturebindings::WebCamTexture_GetPixel)                                      \
    X("VelkaEngine.WebCamTexture::GetPixels", videotexturebindings::WebCamTexture_GetPixels)                                    \
    X("VelkaEngine.WebCamTexture::GetPixels32", videotexturebindings::WebCamTexture_GetPixels32)                                \
    X("VelkaEngine.WebCamTexture::get_videoRotationAngle", videotexturebindings::WebCamTexture_GetVideoRotationAngle)           \
    X("VelkaEngine.WebCamTexture::get_videoVerticallyMirrored", videotexturebindings::WebCamTexture_GetVideoVerticallyMirrored) \
    X("VelkaEngine.WebCamTexture::get_didUpdateThisFrame", videotexturebindings::WebCamTexture_GetDidUpdateThisFrame)
VELKA_INTERNAL_CALL_TABLE(kWebCamTextureInternalCalls, VELKA_WEBCAM_TEXTURE_ICALLS)
#undef VELKA_WEBCAM_TEXTURE_ICALLS

#define VELKA_MOVIE_TEXTURE_ICALLS(X)                                                                     \
    X("VelkaEngine.MovieTexture::INTERNAL_CALL_Play", videotexturebindings::MovieTexture_Play)            \
    X("VelkaEngine.MovieTexture::INTERNAL_CALL_Stop", videotexturebindings::MovieTexture_Stop)            \
    X("VelkaEngine.MovieTexture::INTERNAL_CALL_Pause", videotexturebindings::MovieTexture_Pause)          \
    X("VelkaEngine.MovieTexture::get_audioClip", videotexturebindings::MovieTexture_GetAudioClip)         \
    X("VelkaEngine.MovieTexture::get_loop", videotexturebindings::MovieTexture_GetLoop)                   \
    X("VelkaEngine.MovieTexture::set_loop", videotexturebindings::MovieTexture_SetLoop)                   \
    X("VelkaEngine.MovieTexture::get_isPlaying", videotexturebindings::MovieTexture_GetIsPlaying)         \
    X("VelkaEngine.MovieTexture::get_isReadyToPlay", videotexturebindings::MovieTexture_GetIsReadyToPlay) \
    X("VelkaEngine.MovieTexture::get_duration", videotexturebindings::MovieTexture_GetDuration)
VELKA_INTERNAL_CALL_TABLE(kMovieTextureInternalCalls, VELKA_MOVIE_TEXTURE_ICALLS)
#undef VELKA_MOVIE_TEXTURE_ICALLS

void RegisterWebCamTextureBindings() { RegisterInternalCallTable(kWebCamTextureInternalCalls); }
// Separate from the webcam's, so either class's table can be registered without the other.
void RegisterMovieTextureBindings() { RegisterInternalCallTable(kMovieTextureInternalCalls); }
