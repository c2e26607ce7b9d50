/*
 * Serves the managed material calls: the functions on an existing material turn the managed object
 * into a native one through Self, convert names, strings and wrappers, and forward to it, while
 * the creation functions build a native material and tie it to the managed object. Properties are
 * addressed either by a ready index through NameOfID or by text through NameOfString, and both end
 * in the same kind of FastPropertyName. Shader and material arguments go through ObjectOrNone,
 * which answers null for a missing object and leaves the caller to raise, log or pass the null on.
 * The list macro at the end pairs the functions with their managed names and fills the exported
 * table.
 */
#include "Runtime/Mono/MaterialBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/ShaderBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace materialbindings
{
// Raising skips destructors: every call resolves its objects before anything
// with one exists on its frame.
Velka::Material* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<Velka::Material>(self); }

// Resolves a wrapper without raising, unlike Self. Null comes back in three cases: the wrapper is
// null, its instance ID finds no object, or the object found is not of class T or derived from it.
// Callers cannot tell these cases apart, so a wrong class is handled just like a missing object.
template<class T>
T* ObjectOrNone(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // The lookup goes by instance ID and not by a pointer kept in the wrapper, so a wrapper whose
    // native object is gone ends as null here.
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    // The static_cast checks nothing at run time; the class test before it is what makes it valid,
    // and the null test has to come before both.
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// Stores the number as it comes, with no check that it was ever handed out. The numbers are the
// ones PropertyNameToIndex returns, as NameOfString below shows.
Corvex::FastPropertyName NameOfID(int id)
{
    Corvex::FastPropertyName name;
    name.index = id;
    return name;
}
// A null string is no name.
Corvex::FastPropertyName NameOfString(ICallString text)
{
    if (text.IsNull())
        return Corvex::FastPropertyName();
    // The UTF-8 copy has to outlive the index lookup, since c_str() points into it.
    const VelkaStr name = text.AsUTF8();
    return NameOfID(Corvex::PropertyNameToIndex(name.c_str()));
}
// Folds a null string into an empty one, so the native methods that receive the result see no
// difference between the two.
VelkaStr TextOf(ICallString text) { return text.IsNull() ? VelkaStr() : text.AsUTF8(); }

MonoObject* Material_GetShader(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self)->GetShader()); }
void Material_SetShader(MonoObject* self, MonoObject* shader)
{
    Velka::Material* material = Self(self);
    // A null, destroyed or wrongly typed shader reaches SetShader as null and raises nothing,
    // whereas Material_CreateWithShader raises for the same input.
    material->SetShader(ObjectOrNone<Shader>(shader));
}
// The colour comes in by address and is read without a test, so the caller must pass a valid
// pointer. The same holds for the matrix, offset and scale setters below.
void Material_SetColor(MonoObject* self, int name, const ColorRGBAf* color) { Self(self)->SetColor(NameOfID(name), *color); }
ColorRGBAf Material_GetColor(MonoObject* self, int name) { return Self(self)->GetColor(NameOfID(name)); }
// A null texture clears the property.
void Material_SetTexture(MonoObject* self, int name, MonoObject* texture)
{
    Velka::Material* material = Self(self);
    // The lookup stops at Object: no class test is made here, unlike in ObjectOrNone, because
    // SetTexture is given a plain Object pointer. A wrapper whose ID finds nothing gives null and
    // so acts like a null texture.
    Object* native = texture != nullptr ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(texture)) : nullptr;
    material->SetTexture(NameOfID(name), native);
}
MonoObject* Material_GetTexture(MonoObject* self, int name)
{
    return Scripting::ScriptingWrapperFor(Self(self)->GetTexture(NameOfID(name)));
}
void Material_GetTextureOffset(MonoObject* self, ICallString name, Vector2f* out)
{
    // With the lookup in a statement of its own, Self can raise only before NameOfString makes its
    // UTF-8 copy. The other calls below that take text keep the same order.
    Velka::Material* material = Self(self);
    *out = material->GetTextureOffset(NameOfString(name));
}
void Material_GetTextureScale(MonoObject* self, ICallString name, Vector2f* out)
{
    Velka::Material* material = Self(self);
    *out = material->GetTextureScale(NameOfString(name));
}
void Material_SetTextureOffset(MonoObject* self, ICallString name, const Vector2f* offset)
{
    Velka::Material* material = Self(self);
    material->SetTextureOffset(NameOfString(name), *offset);
}
void Material_SetTextureScale(MonoObject* self, ICallString name, const Vector2f* scale)
{
    // Offset and scale travel in separate calls, and each call turns the name into its index
    // again.
    Velka::Material* material = Self(self);
    material->SetTextureScale(NameOfString(name), *scale);
}
void Material_SetMatrix(MonoObject* self, int name, const Matrix4x4f* value) { Self(self)->SetMatrix(NameOfID(name), *value); }
Matrix4x4f Material_GetMatrix(MonoObject* self, int name) { return Self(self)->GetMatrix(NameOfID(name)); }
void Material_SetFloat(MonoObject* self, int name, float value) { Self(self)->SetFloat(NameOfID(name), value); }
float Material_GetFloat(MonoObject* self, int name) { return Self(self)->GetFloat(NameOfID(name)); }
void Material_SetBuffer(MonoObject* self, ICallString name, MonoObject* buffer)
{
    Velka::Material* material = Self(self);
    // A compute buffer is not resolved through an instance ID as shaders and textures are;
    // ScriptComputeBufferHandle turns the managed object into the handle that the material is
    // given.
    material->SetComputeBuffer(NameOfString(name), ScriptComputeBufferHandle(buffer));
}
bool Material_HasProperty(MonoObject* self, int name) { return Self(self)->HasProperty(NameOfID(name)); }
MonoString* Material_GetTag(MonoObject* self, ICallString tag, bool searchFallbacks, ICallString defaultValue)
{
    Velka::Material* material = Self(self);
    // The flag is turned round on the way: the caller says whether to search fallbacks, the native
    // method takes the opposite, so true goes in as false.
    const VelkaStr value = material->GetTag(TextOf(tag), !searchFallbacks, TextOf(defaultValue));
    // The length is handed over in bytes of the UTF-8 text, so the end is not looked for by a
    // terminator.
    return scripting_string_new_len(value.data(), int(value.size()));
}
void Material_SetOverrideTag(MonoObject* self, ICallString tag, ICallString value)
{
    Velka::Material* material = Self(self);
    // A null value arrives as an empty string, so the call still goes through to the material.
    material->SetOverrideTag(TextOf(tag), TextOf(value));
}
// Blends the property sheets of two materials into this one. The objects are resolved in the order
// start, end, self, so when several are missing the exception concerns the first of them.
void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    Velka::Material* from = ObjectOrNone<Velka::Material>(start);
    // The raise must not return: from is dereferenced further down with no second test, and the
    // same goes for the check on the other material.
    if (from == nullptr)
        Scripting::RaiseNullExceptionObject(start);
    Velka::Material* to = ObjectOrNone<Velka::Material>(end);
    if (to == nullptr)
        Scripting::RaiseNullExceptionObject(end);
    Velka::Material* material = Self(self);
    const Corvex::PropertySheet* fromSheet = from->GetProperties();
    const Corvex::PropertySheet* toSheet = to->GetProperties();
    Corvex::PropertySheet* sheet = material->GetWritableProperties();
    // Marked before the null test below, so the material counts as changed even when a sheet is
    // missing and no blending takes place.
    material->SetPropertiesDirty();
    // The blend factor is held to 0..1, so 1.5 blends as 1 and -0.2 as 0. If one of the three
    // sheets is null, the blend is skipped without a message.
    if (fromSheet != nullptr && toSheet != nullptr && sheet != nullptr)
        sheet->LerpProperties(*fromSheet, *toSheet, std::clamp(t, 0.0f, 1.0f));
}
int Material_GetPassCount(MonoObject* self) { return Self(self)->GetPassCount(); }
// The pass for the immediate drawing that follows; false when it has
// nothing to draw with or the quality level leaves it out.
bool Material_SetPass(MonoObject* self, int pass)
{
    Velka::Material* material = Self(self);
    // Valid indices run from 0 to the count less one: with 3 passes, 0, 1 and 2 go on, while -1
    // and 3 are refused. A material without passes refuses every index.
    const int passCount = material->GetPassCount();
    if (pass < 0 || pass >= passCount)
    {
        // The macro both logs against the material's instance ID and leaves the function with
        // false, so the code below can rely on the index being in range.
        VELKA_ERROR_OBJECT_RETURN(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                                         material->GetName(), passCount)
                                      .c_str(),
                                  material->GetInstanceID(), false);
    }
    // Leaving here, or at the range check above, happens before SetSetPassChannels, so the shader
    // and channels recorded by an earlier call stay in place.
    if (!IsPassRequireOptionsSatisfied(pass, *material))
        return false;
    Shader* shader = material->GetShader();
    // Both the shader and its parsed form may be null. Either case leaves the channels null, which
    // makes the answer false without calling SetPassSlow.
    const Corvex::IntShader* runtime = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const ChannelAssigns* channels =
        runtime != nullptr ? material->SetPassSlow(pass, GetDefaultPassContext(), runtime->activeSubShader) : nullptr;
    // Runs with null channels too, so a pass that got this far but could not be set up replaces
    // what an earlier pass recorded.
    Shader::SetSetPassChannels(shader, channels);
    return channels != nullptr;
}
// Reads the actual queue, whereas the setter below writes the custom one, so the two are not a
// plain pair around one field.
int Material_GetRenderQueue(MonoObject* self) { return Self(self)->GetActualRenderQueue(); }
void Material_SetRenderQueue(MonoObject* self, int queue) { Self(self)->SetCustomRenderQueue(queue); }
// The managed object has no native material yet, so Self, which would raise for that, is not used
// by the three creation calls.
void Material_CreateWithString(MonoObject* self, ICallString contents)
{
    const VelkaStr text = TextOf(contents);
    Velka::Material* material = Velka::Material::CreateMaterialFromString(text.c_str(), 0);
    // If creation gives null, the managed object stays unconnected and no exception is raised
    // here; a later call that goes through Self raises instead.
    if (material != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
void Material_CreateWithShader(MonoObject* self, MonoObject* shader)
{
    Shader* native = ObjectOrNone<Shader>(shader);
    // Raised before anything is created, so a failed call leaves no native material behind. A
    // wrapper of another class is reported as null as well.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(shader);
    Velka::Material* material = Velka::Material::CreateMaterial(native, 0);
    if (material != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
void Material_CreateWithMaterial(MonoObject* self, MonoObject* source)
{
    Velka::Material* native = ObjectOrNone<Velka::Material>(source);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(source);
    // Passing the dereferenced material selects the overload that starts from a material, not the
    // one above that takes a shader pointer.
    Velka::Material* material = Velka::Material::CreateMaterial(*native, 0);
    if (material != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, material);
}
// A missing source is reported before the material itself is looked at.
void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* source)
{
    // A destroyed source or one of another class counts as missing too and ends in the same
    // message.
    Velka::Material* from = ObjectOrNone<Velka::Material>(source);
    if (from == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    Self(self)->CopyPropertiesFromMaterial(*from);
}
void Material_EnableKeyword(MonoObject* self, ICallString keyword)
{
    Velka::Material* material = Self(self);
    // A null keyword reaches the material as an empty string, here and in the two functions that
    // follow.
    material->EnableKeyword(TextOf(keyword));
}
void Material_DisableKeyword(MonoObject* self, ICallString keyword)
{
    Velka::Material* material = Self(self);
    material->DisableKeyword(TextOf(keyword));
}
bool Material_IsKeywordEnabled(MonoObject* self, ICallString keyword)
{
    Velka::Material* material = Self(self);
    // Held in a local because IsKeywordEnabled takes a C string, which must stay valid during the
    // call.
    const VelkaStr text = TextOf(keyword);
    return material->IsKeywordEnabled(text.c_str());
}
MonoArray* Material_GetShaderKeywords(MonoObject* self)
{
    std::vector<VelkaStr> names;
    Self(self)->GetShaderKeywordNames(names);
    return StringVectorToScriptingArray(names);
}
// Gathers the whole managed array first and hands it over in one call, so the material sees one
// complete list and not a series of additions. An empty array still makes that call, with an empty
// list.
void Material_SetShaderKeywords(MonoObject* self, MonoArray* keywords)
{
    Velka::Material* material = Self(self);
    std::vector<VelkaStr> names;
    const int count = scripting_array_length_safe(keywords);
    for (int i = 0; i < count; ++i)
    {
        MonoString* element = nullptr;
        // Copies the element's pointer out of the array storage as bytes, which avoids reading it
        // through a cast address. The stride is the size of a pointer, so with 8-byte pointers
        // element 2 lies 16 bytes after the first.
        std::memcpy(&element, scripting_array_element_ptr(keywords, i, int(sizeof(MonoString*))), sizeof(element));
        // A null element becomes an empty name and is not dropped, so the list keeps the array's
        // length and order.
        names.push_back(element != nullptr ? scripting_cpp_string_for(element) : VelkaStr());
    }
    material->SetShaderKeywordNames(names);
}
int Material_GetGlobalIlluminationFlags(MonoObject* self) { return int(Self(self)->GetGlobalIlluminationFlags()); }
// The bits pass unchanged between the signed managed value and the unsigned native one: -1 arrives
// as 0xFFFFFFFF.
void Material_SetGlobalIlluminationFlags(MonoObject* self, int flags) { Self(self)->SetGlobalIlluminationFlags(uint32_t(flags)); }
} // namespace materialbindings

// Each line pairs a managed method name with its function. The name is only a string, so the
// compiler does not check it against the managed side; renaming a method there needs the same
// change here, and a new function needs a line of its own.
#define VELKA_MATERIAL_SHADER_BINDINGS_LIST(X)                                                                    \
    X("VelkaEngine.Material::get_shader", materialbindings::Material_GetShader)                                   \
    X("VelkaEngine.Material::set_shader", materialbindings::Material_SetShader)                                   \
    X("VelkaEngine.Material::INTERNAL_CALL_SetColor", materialbindings::Material_SetColor)                        \
    X("VelkaEngine.Material::GetColor", materialbindings::Material_GetColor)                                      \
    X("VelkaEngine.Material::SetTexture", materialbindings::Material_SetTexture)                                  \
    X("VelkaEngine.Material::GetTexture", materialbindings::Material_GetTexture)                                  \
    X("VelkaEngine.Material::Internal_GetTextureOffset", materialbindings::Material_GetTextureOffset)             \
    X("VelkaEngine.Material::Internal_GetTextureScale", materialbindings::Material_GetTextureScale)               \
    X("VelkaEngine.Material::INTERNAL_CALL_SetTextureOffset", materialbindings::Material_SetTextureOffset)        \
    X("VelkaEngine.Material::INTERNAL_CALL_SetTextureScale", materialbindings::Material_SetTextureScale)          \
    X("VelkaEngine.Material::INTERNAL_CALL_SetMatrix", materialbindings::Material_SetMatrix)                      \
    X("VelkaEngine.Material::GetMatrix", materialbindings::Material_GetMatrix)                                    \
    X("VelkaEngine.Material::SetFloat", materialbindings::Material_SetFloat)                                      \
    X("VelkaEngine.Material::GetFloat", materialbindings::Material_GetFloat)                                      \
    X("VelkaEngine.Material::SetBuffer", materialbindings::Material_SetBuffer)                                    \
    X("VelkaEngine.Material::HasProperty", materialbindings::Material_HasProperty)                                \
    X("VelkaEngine.Material::GetTag", materialbindings::Material_GetTag)                                          \
    X("VelkaEngine.Material::SetOverrideTag", materialbindings::Material_SetOverrideTag)                          \
    X("VelkaEngine.Material::Lerp", materialbindings::Material_Lerp)                                              \
    X("VelkaEngine.Material::get_passCount", materialbindings::Material_GetPassCount)                             \
    X("VelkaEngine.Material::SetPass", materialbindings::Material_SetPass)                                        \
    X("VelkaEngine.Material::get_renderQueue", materialbindings::Material_GetRenderQueue)                         \
    X("VelkaEngine.Material::set_renderQueue", materialbindings::Material_SetRenderQueue)                         \
    X("VelkaEngine.Material::Internal_CreateWithString", materialbindings::Material_CreateWithString)             \
    X("VelkaEngine.Material::Internal_CreateWithShader", materialbindings::Material_CreateWithShader)             \
    X("VelkaEngine.Material::Internal_CreateWithMaterial", materialbindings::Material_CreateWithMaterial)         \
    X("VelkaEngine.Material::CopyPropertiesFromMaterial", materialbindings::Material_CopyPropertiesFromMaterial)  \
    X("VelkaEngine.Material::EnableKeyword", materialbindings::Material_EnableKeyword)                            \
    X("VelkaEngine.Material::DisableKeyword", materialbindings::Material_DisableKeyword)                          \
    X("VelkaEngine.Material::IsKeywordEnabled", materialbindings::Material_IsKeywordEnabled)                      \
    X("VelkaEngine.Material::get_shaderKeywords", materialbindings::Material_GetShaderKeywords)                   \
    X("VelkaEngine.Material::set_shaderKeywords", materialbindings::Material_SetShaderKeywords)                   \
    X("VelkaEngine.Material::get_globalIlluminationFlags", materialbindings::Material_GetGlobalIlluminationFlags) \
    X("VelkaEngine.Material::set_globalIlluminationFlags", materialbindings::Material_SetGlobalIlluminationFlags)
// Expands the list into the table that the header declares. The list macro is dropped right after,
// so it does not reach files joined behind this one.
VELKA_INTERNAL_CALL_TABLE(kMaterialShaderBindings, VELKA_MATERIAL_SHADER_BINDINGS_LIST)
#undef VELKA_MATERIAL_SHADER_BINDINGS_LIST
