/*
 * Lets managed code read and change procedural materials and their textures. A call that has a
 * receiver first resolves it to the native object through MaterialOf or TextureOf, which raise if
 * there is none, then converts its arguments, calls the native method and converts the result
 * back. Strings, arrays and property descriptions are built as new managed objects, while native
 * objects go back as their wrappers. No state is kept here: what the calls change lives in the
 * material, its linked substance or the substance system. The table at the end ties the managed
 * names to the functions.
 */
#include "Runtime/Scene/SceneManagement/ProceduralBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the unity build joins this file with the others.
namespace proceduralbindings
{
// Raising skips destructors: names are converted only after the native
// object was found.
ProceduralMaterial* MaterialOf(MonoObject* self) { return Scripting::GetNativeOrRaise<ProceduralMaterial>(self); }
// Raises like MaterialOf, so the callers use the result without a null check.
ProceduralTexture* TextureOf(MonoObject* self) { return Scripting::GetNativeOrRaise<ProceduralTexture>(self); }
// Turns a missing native object into a managed null instead of raising; the getters that may find
// nothing return through it.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Takes a pointer to a member of CommonScriptingClasses, so one function serves each cached class.
// The cached handle wins; otherwise the class is looked up by name in the engine image. The result
// is null when both ways fail, and the callers then return a null array.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* image = GetScriptingEngineImage();
    return image != nullptr ? scripting_class_from_name(image, "VelkaEngine", name) : nullptr;
}

// The length is passed explicitly, so the text is not cut at an embedded zero byte by a length
// count here.
MonoString* StringOf(const VelkaStr& text) { return scripting_string_new_len(text.data(), int(text.size())); }

// Copies raw bytes into the field at its offset from the start of the object. The size must equal
// the width of the managed field, because nothing here compares them, and the field must hold a
// plain value: references go through StoreReference. A field name that the class does not have is
// skipped without an error.
void StoreField(MonoObject* object, MonoClass* klass, const char* name, const void* value, size_t size)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value, size);
}

// The counterpart of StoreField for references. The store goes through the garbage collector's
// function rather than memcpy, so that the collector learns of a reference written into a managed
// object. An unknown field name is skipped here too.
void StoreReference(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        scripting_gc_store_object(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}

// Builds one managed description per input, in the order of m_Inputs, and fills its fields by
// name. The names given to StoreReference and StoreField must match the fields of the managed
// class, since a mismatch leaves that field at its default without any message.
MonoArray* ProceduralMaterial_GetProceduralPropertyDescriptions(MonoObject* self)
{
    ProceduralMaterial* material = MaterialOf(self);
    MonoClass* klass = EngineClass(&CommonScriptingClasses::ProceduralPropertyDescription, "ProceduralPropertyDescription");
    if (klass == nullptr)
        return nullptr;
    // Held by reference, so the inputs are not copied; the array gets its length from the same
    // vector that the loop walks, which keeps index i valid in both.
    const std::vector<SubstanceInput>& inputs = material->GetData().m_Inputs;
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), int(inputs.size()));
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const SubstanceInput& input = inputs[i];
        MonoObject* description = scripting_object_new(klass);
        // The description goes into the array before its strings are made. The allocations that
        // follow may start a collection, and by then the description can be reached through the
        // array.
        scripting_array_set_object(array, int(i), description);
        StoreReference(description, klass, "name", reinterpret_cast<MonoObject*>(StringOf(input.name)));
        StoreReference(description, klass, "label", reinterpret_cast<MonoObject*>(StringOf(input.label)));
        StoreReference(description, klass, "group", reinterpret_cast<MonoObject*>(StringOf(input.group)));
        // The type is copied into a 32-bit local so that StoreField has exactly four bytes to
        // read, whatever the width of the native member.
        const int32_t type = input.type;
        // The masked flag is reduced to 0 or 1, because the managed bool is written as a single
        // byte: a mask result such as 0x100 would otherwise be cut to 0.
        const uint8_t hasRange = (input.flags & kSubstanceInputClamped) != 0 ? 1 : 0;
        StoreField(description, klass, "type", &type, sizeof(type));
        StoreField(description, klass, "hasRange", &hasRange, sizeof(hasRange));
        StoreField(description, klass, "minimum", &input.minimum, sizeof(float));
        StoreField(description, klass, "maximum", &input.maximum, sizeof(float));
        StoreField(description, klass, "step", &input.step, sizeof(float));
        // Only the text of each enum item is passed on, in the order of enumValues. An input with
        // no enum items gives an empty vector here, not a skipped field.
        std::vector<VelkaStr> options;
        options.reserve(input.enumValues.size());
        for (const SubstanceEnumItem& item : input.enumValues)
            options.push_back(item.text);
        StoreReference(description, klass, "enumOptions", reinterpret_cast<MonoObject*>(StringVectorToScriptingArray(options)));
        StoreReference(description, klass, "componentLabels",
                       reinterpret_cast<MonoObject*>(StringVectorToScriptingArray(input.componentLabels)));
    }
    return array;
}

// The usual shape of the calls by name: the receiver is resolved in a statement of its own, so a
// raise happens before any UTF-8 string exists. The converted string is a temporary that lives
// until the native call returns, which keeps the c_str pointer valid for the whole call but no
// longer.
bool ProceduralMaterial_HasProceduralProperty(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return material->HasInput(name.AsUTF8().c_str());
}
bool ProceduralMaterial_GetProceduralBoolean(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return material->GetBoolean(name.AsUTF8().c_str());
}
bool ProceduralMaterial_IsProceduralPropertyVisible(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return material->IsPropertyVisible(name.AsUTF8().c_str());
}
void ProceduralMaterial_SetProceduralBoolean(MonoObject* self, ICallString name, bool value)
{
    ProceduralMaterial* material = MaterialOf(self);
    material->SetBoolean(name.AsUTF8().c_str(), value);
}
float ProceduralMaterial_GetProceduralFloat(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return material->GetFloat(name.AsUTF8().c_str());
}
void ProceduralMaterial_SetProceduralFloat(MonoObject* self, ICallString name, float value)
{
    ProceduralMaterial* material = MaterialOf(self);
    material->SetFloat(name.AsUTF8().c_str(), value);
}
// The native side fills a plain array of four floats, which is repacked as x, y, z, w.
// GetProceduralColor reads through the same GetVector.
Vector4f ProceduralMaterial_GetProceduralVector(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    float v[4];
    material->GetVector(name.AsUTF8().c_str(), v);
    return Vector4f(v[0], v[1], v[2], v[3]);
}
// The vector arrives by address, not by value, so value must point to a readable Vector4f for the
// length of the call. Its components are copied in x, y, z, w order, the order in which
// GetProceduralVector unpacks them.
void ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralVector(MonoObject* self, ICallString name, const Vector4f* value)
{
    ProceduralMaterial* material = MaterialOf(self);
    const float v[4] = {value->x, value->y, value->z, value->w};
    material->SetVector(name.AsUTF8().c_str(), v);
}
// Colours have no native getter of their own here: r, g, b and a are the four floats of the vector
// input. An input holding (1, 0.5, 0, 1) therefore reads as red 1, green 0.5, blue 0 and alpha 1,
// without any conversion.
ColorRGBAf ProceduralMaterial_GetProceduralColor(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    float v[4];
    material->GetVector(name.AsUTF8().c_str(), v);
    return ColorRGBAf(v[0], v[1], v[2], v[3]);
}
// Writes through SetVector as SetProceduralVector does, with r, g, b, a in the places of x, y, z,
// w.
void ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralColor(MonoObject* self, ICallString name, const ColorRGBAf* value)
{
    ProceduralMaterial* material = MaterialOf(self);
    const float v[4] = {value->r, value->g, value->b, value->a};
    material->SetVector(name.AsUTF8().c_str(), v);
}
int ProceduralMaterial_GetProceduralEnum(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return material->GetEnum(name.AsUTF8().c_str());
}
void ProceduralMaterial_SetProceduralEnum(MonoObject* self, ICallString name, int value)
{
    ProceduralMaterial* material = MaterialOf(self);
    material->SetEnum(name.AsUTF8().c_str(), value);
}
// A null from GetTexture2D reaches managed code as null, through WrapperOf.
MonoObject* ProceduralMaterial_GetProceduralTexture(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return WrapperOf(material->GetTexture2D(name.AsUTF8().c_str()));
}
// Unlike the receiver, the texture argument may be null or already destroyed: it is read without
// raising and becomes a null pointer.
void ProceduralMaterial_SetProceduralTexture(MonoObject* self, ICallString name, MonoObject* texture)
{
    ProceduralMaterial* material = MaterialOf(self);
    Object* native = texture != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(texture)) : nullptr;
    // The cast also gives null for a texture of another kind, so SetTexture2D receives either a
    // Texture2D or null, never a mistyped pointer.
    material->SetTexture2D(name.AsUTF8().c_str(), dynamic_cast<Texture2D*>(native));
}
bool ProceduralMaterial_IsProceduralPropertyCached(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return material->IsInputCached(name.AsUTF8().c_str());
}
void ProceduralMaterial_CacheProceduralProperty(MonoObject* self, ICallString name, bool value)
{
    ProceduralMaterial* material = MaterialOf(self);
    material->SetInputCached(name.AsUTF8().c_str(), value);
}
// The one-line calls need no separate lookup statement: they hold no converted string, so nothing
// with a destructor is alive if MaterialOf raises.
void ProceduralMaterial_ClearCache(MonoObject* self) { MaterialOf(self)->ClearCache(); }

// The cache size belongs to the linked substance, not to the material itself. A material without
// one answers 4.
int ProceduralMaterial_get_cacheSize(MonoObject* self)
{
    const LinkedSubstance* linked = MaterialOf(self)->GetData().linkedSubstance.Get();
    return linked != nullptr ? linked->budgetLevel : 4;
}
// Without a linked substance the value is dropped, and the getter goes on answering its fallback
// of 4.
void ProceduralMaterial_set_cacheSize(MonoObject* self, int value)
{
    if (LinkedSubstance* linked = MaterialOf(self)->GetData().linkedSubstance.Get())
        linked->SetCacheSize(value);
}
int ProceduralMaterial_get_animationUpdateRate(MonoObject* self) { return MaterialOf(self)->GetAnimationUpdateRate(); }
void ProceduralMaterial_set_animationUpdateRate(MonoObject* self, int value) { MaterialOf(self)->SetAnimationUpdateRate(value); }
void ProceduralMaterial_RebuildTextures(MonoObject* self) { MaterialOf(self)->RebuildTextures(); }
void ProceduralMaterial_RebuildTexturesImmediately(MonoObject* self) { MaterialOf(self)->RebuildTexturesImmediately(); }
bool ProceduralMaterial_get_isProcessing(MonoObject* self) { return MaterialOf(self)->IsProcessing(); }
// Takes no receiver, as it acts on the whole substance system rather than on one material. Without
// a system there is nothing to stop and the call returns.
void ProceduralMaterial_StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopRebuilds();
}
bool ProceduralMaterial_get_isCachedDataAvailable(MonoObject* self) { return MaterialOf(self)->IsCachedDataAvailable(); }
// Derived from two sources: the animated flag makes it true whatever the loading behavior is;
// otherwise only the two behaviors tested below make it false. A material that is not animated but
// has kProceduralLoadGenerate gives true, one with kProceduralLoadCacheNothing gives false.
bool ProceduralMaterial_get_isLoadTimeGenerated(MonoObject* self)
{
    const ProceduralMaterial* material = MaterialOf(self);
    const int behavior = material->GetLoadingBehavior();
    return (material->GetFlags() & kProceduralAnimated) != 0 ||
           (behavior != kProceduralLoadNothing && behavior != kProceduralLoadCacheNothing);
}
// Narrower than the getter: it picks between two loading behaviors only, so setting true on a
// material with another generating behavior replaces that behavior with kProceduralLoadGenerate.
void ProceduralMaterial_set_isLoadTimeGenerated(MonoObject* self, bool value)
{
    MaterialOf(self)->SetLoadingBehavior(value ? kProceduralLoadGenerate : kProceduralLoadNothing);
}
int ProceduralMaterial_get_loadingBehavior(MonoObject* self) { return MaterialOf(self)->GetLoadingBehavior(); }
bool ProceduralMaterial_get_isSupported() { return true; }
// A setting of the substance system, shared by the materials, so there is no receiver. It reads as
// 0 when there is no system.
int ProceduralMaterial_get_substanceProcessorUsage()
{
    const SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetProcessorUsage() : 0;
}
// Without a substance system the value is not remembered anywhere.
void ProceduralMaterial_set_substanceProcessorUsage(int value)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(value);
}
MonoString* ProceduralMaterial_get_preset(MonoObject* self) { return StringOf(MaterialOf(self)->GetPreset()); }
void ProceduralMaterial_set_preset(MonoObject* self, ICallString preset)
{
    ProceduralMaterial* material = MaterialOf(self);
    // The text is kept in a named local because the string_view below only points into it; the
    // local must outlive the SetPreset call. The view carries the length, so no terminating zero
    // is needed.
    const VelkaStr text = preset.AsUTF8();
    material->SetPreset(std::string_view(text.data(), text.size()));
}
// Returns one array slot per output, in the order of the outputs.
MonoArray* ProceduralMaterial_GetGeneratedTextures(MonoObject* self)
{
    ProceduralMaterial* material = MaterialOf(self);
    MonoClass* textureClass = Scripting::ClassIDToScriptingClass(CLASS_ID(Texture));
    // The image is fetched only if the class ID gave no class, so a null image here means either
    // that the class is already known or that no engine image exists. The check after the lookup
    // tells the two apart.
    MonoImage* image = textureClass == nullptr ? GetScriptingEngineImage() : nullptr;
    if (image != nullptr)
        textureClass = scripting_class_from_name(image, "VelkaEngine", "Texture");
    if (textureClass == nullptr)
        return nullptr;
    const std::vector<ProceduralOutput>& outputs = material->GetData().outputs;
    MonoArray* array = scripting_array_new(textureClass, int(sizeof(MonoObject*)), int(outputs.size()));
    // Outputs hold their texture by instance ID, so the wrapper is looked up by ID here rather
    // than from an object pointer as in WrapperOf.
    for (size_t i = 0; i < outputs.size(); ++i)
        scripting_array_set_object(array, int(i), Scripting::ScriptingWrapperForInstanceID(outputs[i].texture));
    return array;
}
MonoObject* ProceduralMaterial_GetGeneratedTexture(MonoObject* self, ICallString name)
{
    ProceduralMaterial* material = MaterialOf(self);
    return WrapperOf(material->GetGeneratedTexture(name.AsUTF8().c_str()));
}
bool ProceduralMaterial_get_isReadable(MonoObject* self) { return MaterialOf(self)->IsReadable(); }
// Changes the flag and nothing else: no rebuild is started from here.
void ProceduralMaterial_set_isReadable(MonoObject* self, bool value)
{
    // A reference into the material's own data, so the assignment below changes the material and
    // not a copy. Only the readable bit is set or cleared; the other flags keep their values.
    uint32_t& flags = MaterialOf(self)->GetData().m_Flags;
    flags = value ? flags | kProceduralReadable : flags & ~uint32_t(kProceduralReadable);
}

int ProceduralTexture_GetProceduralOutputType(MonoObject* self) { return TextureOf(self)->GetOutput().type; }
// A texture without a material gives null, while a destroyed texture raises.
MonoObject* ProceduralTexture_GetProceduralMaterial(MonoObject* self) { return WrapperOf(TextureOf(self)->GetSubstanceMaterial()); }
bool ProceduralTexture_get_hasAlpha(MonoObject* self) { return TextureOf(self)->HasAlpha(); }
bool ProceduralTexture_HasBeenGenerated(MonoObject* self) { return TextureOf(self)->HasBeenGenerated(); }
// Chooses between two records of the format: that of the last upload for the two loading behaviors
// tested below, and that of the output description otherwise.
int ProceduralTexture_get_format(MonoObject* self)
{
    const ProceduralTexture* texture = TextureOf(self);
    const ProceduralMaterial* material = texture->GetSubstanceMaterial();
    // The texture may have no material; -1 then takes the place of a behavior, and the output's
    // own format is meant to be returned.
    const int behavior = material != nullptr ? material->GetLoadingBehavior() : -1;
    if (behavior == kProceduralLoadGenerateKeepFormat || behavior == kProceduralLoadBaked)
        return texture->GetLastUpload().textureFormat;
    return texture->GetOutput().textureFormat;
}
// Returns the pixels as a Color32 array of width times height, row after row. The array's size
// comes from the data size, while the pixels come from the readable copy, which may have another
// size. If no pixels can be extracted the array is still returned, without pixel data copied in.
MonoArray* ProceduralTexture_GetPixels32(MonoObject* self)
{
    const ProceduralTexture* texture = TextureOf(self);
    MonoClass* klass = EngineClass(&CommonScriptingClasses::Color32, "Color32");
    if (klass == nullptr)
        return nullptr;
    // Each side is at least 1, so a texture with no data, 0 by 0, gives an array of one element
    // rather than an empty one.
    const int w = std::max(texture->GetDataWidth(), 1), h = std::max(texture->GetDataHeight(), 1);
    MonoArray* array = scripting_array_new(klass, int(sizeof(ColorRGBA32)), w * h);
    if (array == nullptr)
        return nullptr;
    // ColorRGBA32 is written straight over the managed elements, so its layout must match that of
    // the managed Color32.
    auto* out = reinterpret_cast<ColorRGBA32*>(scripting_array_element_ptr(array, 0, int(sizeof(ColorRGBA32))));
    // The readable copy is written at its own size: another size than the
    // array's goes through a buffer of its own and only the common part is
    // copied, so nothing is written past the array.
    const TextureParameters& copy = texture->GetBakedParameters();
    if (copy.width == w && copy.height == h)
    {
        texture->ExtractPixels(out);
        return array;
    }
    // Negative sizes become 0 before the conversion to size_t, where they would turn into huge
    // counts. The buffer has at least one element, so its data pointer can be handed over even for
    // an empty copy.
    const int cw = std::max(copy.width, 0), ch = std::max(copy.height, 0);
    std::vector<ColorRGBA32> pixels(std::max<size_t>(size_t(cw) * size_t(ch), 1));
    // Rows are copied one by one because the two strides differ: w in the array, cw in the buffer.
    // For a 4 by 4 array and an 8 by 2 copy, the buffer holds 16 pixels and two rows of 4 pixels
    // are copied; row 1 goes from buffer index 8 to array index 4. Rows 2 and 3 of the array are
    // not written.
    if (texture->ExtractPixels(pixels.data()))
        for (int y = 0; y < std::min(h, ch); ++y)
            std::memcpy(out + size_t(y) * size_t(w), pixels.data() + size_t(y) * size_t(cw), size_t(std::min(w, cw)) * sizeof(ColorRGBA32));
    return array;
}
} // namespace proceduralbindings

// Pairs each managed method name with its function. A new call needs a function above and an entry
// here, and the text must match the managed declaration. The two setters that take a struct by
// address are listed under names with the INTERNAL_CALL_ prefix.
#define PROCEDURAL_BINDINGS(X)                                                                                                           \
    X("VelkaEngine.ProceduralMaterial::GetProceduralPropertyDescriptions",                                                               \
      proceduralbindings::ProceduralMaterial_GetProceduralPropertyDescriptions)                                                          \
    X("VelkaEngine.ProceduralMaterial::HasProceduralProperty", proceduralbindings::ProceduralMaterial_HasProceduralProperty)             \
    X("VelkaEngine.ProceduralMaterial::GetProceduralBoolean", proceduralbindings::ProceduralMaterial_GetProceduralBoolean)               \
    X("VelkaEngine.ProceduralMaterial::IsProceduralPropertyVisible", proceduralbindings::ProceduralMaterial_IsProceduralPropertyVisible) \
    X("VelkaEngine.ProceduralMaterial::SetProceduralBoolean", proceduralbindings::ProceduralMaterial_SetProceduralBoolean)               \
    X("VelkaEngine.ProceduralMaterial::GetProceduralFloat", proceduralbindings::ProceduralMaterial_GetProceduralFloat)                   \
    X("VelkaEngine.ProceduralMaterial::SetProceduralFloat", proceduralbindings::ProceduralMaterial_SetProceduralFloat)                   \
    X("VelkaEngine.ProceduralMaterial::GetProceduralVector", proceduralbindings::ProceduralMaterial_GetProceduralVector)                 \
    X("VelkaEngine.ProceduralMaterial::INTERNAL_CALL_SetProceduralVector",                                                               \
      proceduralbindings::ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralVector)                                                   \
    X("VelkaEngine.ProceduralMaterial::GetProceduralColor", proceduralbindings::ProceduralMaterial_GetProceduralColor)                   \
    X("VelkaEngine.ProceduralMaterial::INTERNAL_CALL_SetProceduralColor",                                                                \
      proceduralbindings::ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralColor)                                                    \
    X("VelkaEngine.ProceduralMaterial::GetProceduralEnum", proceduralbindings::ProceduralMaterial_GetProceduralEnum)                     \
    X("VelkaEngine.ProceduralMaterial::SetProceduralEnum", proceduralbindings::ProceduralMaterial_SetProceduralEnum)                     \
    X("VelkaEngine.ProceduralMaterial::GetProceduralTexture", proceduralbindings::ProceduralMaterial_GetProceduralTexture)               \
    X("VelkaEngine.ProceduralMaterial::SetProceduralTexture", proceduralbindings::ProceduralMaterial_SetProceduralTexture)               \
    X("VelkaEngine.ProceduralMaterial::IsProceduralPropertyCached", proceduralbindings::ProceduralMaterial_IsProceduralPropertyCached)   \
    X("VelkaEngine.ProceduralMaterial::CacheProceduralProperty", proceduralbindings::ProceduralMaterial_CacheProceduralProperty)         \
    X("VelkaEngine.ProceduralMaterial::ClearCache", proceduralbindings::ProceduralMaterial_ClearCache)                                   \
    X("VelkaEngine.ProceduralMaterial::get_cacheSize", proceduralbindings::ProceduralMaterial_get_cacheSize)                             \
    X("VelkaEngine.ProceduralMaterial::set_cacheSize", proceduralbindings::ProceduralMaterial_set_cacheSize)                             \
    X("VelkaEngine.ProceduralMaterial::get_animationUpdateRate", proceduralbindings::ProceduralMaterial_get_animationUpdateRate)         \
    X("VelkaEngine.ProceduralMaterial::set_animationUpdateRate", proceduralbindings::ProceduralMaterial_set_animationUpdateRate)         \
    X("VelkaEngine.ProceduralMaterial::RebuildTextures", proceduralbindings::ProceduralMaterial_RebuildTextures)                         \
    X("VelkaEngine.ProceduralMaterial::RebuildTexturesImmediately", proceduralbindings::ProceduralMaterial_RebuildTexturesImmediately)   \
    X("VelkaEngine.ProceduralMaterial::get_isProcessing", proceduralbindings::ProceduralMaterial_get_isProcessing)                       \
    X("VelkaEngine.ProceduralMaterial::StopRebuilds", proceduralbindings::ProceduralMaterial_StopRebuilds)                               \
    X("VelkaEngine.ProceduralMaterial::get_isCachedDataAvailable", proceduralbindings::ProceduralMaterial_get_isCachedDataAvailable)     \
    X("VelkaEngine.ProceduralMaterial::get_isLoadTimeGenerated", proceduralbindings::ProceduralMaterial_get_isLoadTimeGenerated)         \
    X("VelkaEngine.ProceduralMaterial::set_isLoadTimeGenerated", proceduralbindings::ProceduralMaterial_set_isLoadTimeGenerated)         \
    X("VelkaEngine.ProceduralMaterial::get_loadingBehavior", proceduralbindings::ProceduralMaterial_get_loadingBehavior)                 \
    X("VelkaEngine.ProceduralMaterial::get_isSupported", proceduralbindings::ProceduralMaterial_get_isSupported)                         \
    X("VelkaEngine.ProceduralMaterial::get_substanceProcessorUsage", proceduralbindings::ProceduralMaterial_get_substanceProcessorUsage) \
    X("VelkaEngine.ProceduralMaterial::set_substanceProcessorUsage", proceduralbindings::ProceduralMaterial_set_substanceProcessorUsage) \
    X("VelkaEngine.ProceduralMaterial::get_preset", proceduralbindings::ProceduralMaterial_get_preset)                                   \
    X("VelkaEngine.ProceduralMaterial::set_preset", proceduralbindings::ProceduralMaterial_set_preset)                                   \
    X("VelkaEngine.ProceduralMaterial::GetGeneratedTextures", proceduralbindings::ProceduralMaterial_GetGeneratedTextures)               \
    X("VelkaEngine.ProceduralMaterial::GetGeneratedTexture", proceduralbindings::ProceduralMaterial_GetGeneratedTexture)                 \
    X("VelkaEngine.ProceduralMaterial::get_isReadable", proceduralbindings::ProceduralMaterial_get_isReadable)                           \
    X("VelkaEngine.ProceduralMaterial::set_isReadable", proceduralbindings::ProceduralMaterial_set_isReadable)                           \
    X("VelkaEngine.ProceduralTexture::GetProceduralOutputType", proceduralbindings::ProceduralTexture_GetProceduralOutputType)           \
    X("VelkaEngine.ProceduralTexture::GetProceduralMaterial", proceduralbindings::ProceduralTexture_GetProceduralMaterial)               \
    X("VelkaEngine.ProceduralTexture::get_hasAlpha", proceduralbindings::ProceduralTexture_get_hasAlpha)                                 \
    X("VelkaEngine.ProceduralTexture::HasBeenGenerated", proceduralbindings::ProceduralTexture_HasBeenGenerated)                         \
    X("VelkaEngine.ProceduralTexture::get_format", proceduralbindings::ProceduralTexture_get_format)                                     \
    X("VelkaEngine.ProceduralTexture::GetPixels32", proceduralbindings::ProceduralTexture_GetPixels32)

// Expands the list into the kProceduralBindings table; the list macro has no use after this and is
// undefined again.
VELKA_INTERNAL_CALL_TABLE(kProceduralBindings, PROCEDURAL_BINDINGS)
#undef PROCEDURAL_BINDINGS
