/*
 * Backs the managed Shader class with native calls and lists them in a table for registration.
 * Names arrive as managed strings, are converted to UTF-8 and become integer indices, through the
 * property registry for values and the keyword map for keywords. Global values and keywords both
 * live in the default pass context, so a change made here is shared by everything that uses that
 * context. Calls on a single shader first resolve the managed object through ShaderSelf.
 */
#include "Runtime/Mono/ShaderBindings.h"

#include <cstring>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// VelkaEngine.Shader::PropertyToID
int Shader_PropertyToID(ICallString name)
{
    if (name.IsNull())
        return -1;
    const VelkaStr text = name.AsUTF8();
    // The index returned is the number that the setters below take and NameOfID turns back into a
    // name. Only a null name is refused above; an empty one is looked up like any other.
    return Corvex::PropertyNameToIndex(text.c_str());
}

// Goes through a get-or-create call, so even a query or a disable can give a new keyword its
// index. Callers test for null before they come here.
int KeywordIndexOf(ICallString keyword)
{
    const VelkaStr text = keyword.AsUTF8();
    return ShaderKeywordMap::GetOrCreateIndex(text.c_str());
}

// VelkaEngine.Shader::EnableKeyword
void Shader_EnableKeyword(ICallString keyword)
{
    if (!keyword.IsNull())
        GetDefaultPassContext().keywords.Enable(KeywordIndexOf(keyword));
}

// VelkaEngine.Shader::DisableKeyword
void Shader_DisableKeyword(ICallString keyword)
{
    if (!keyword.IsNull())
        GetDefaultPassContext().keywords.Disable(KeywordIndexOf(keyword));
}

// VelkaEngine.Shader::IsKeywordEnabled
bool Shader_IsKeywordEnabled(ICallString keyword)
{
    // The null test has to stay first: && stops there, and a null string is never converted.
    return !keyword.IsNull() && GetDefaultPassContext().keywords.IsEnabled(KeywordIndexOf(keyword));
}
// VelkaEngine.Shader::Find: by name through the script mapper (old built-in
// names too); null when none is registered under the name. A null name is
// the empty one.
MonoObject* Shader_Find(ICallString name)
{
    const ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return nullptr;
    Shader* shader = mapper->FindShader(name.IsNull() ? VelkaStr() : name.AsUTF8());
    if (shader == nullptr)
        return nullptr;
    // Parsed before the wrapper is handed out, so that a script asking next for, say, the render
    // queue can be answered from the parsed data.
    shader->ParseShaderIfNeeded();
    return Scripting::ScriptingWrapperFor(shader);
}
// Unlike Find, this asks the built-in resource manager by class and name, bypassing the script
// mapper, and does not parse the shader here.
MonoObject* Shader_FindBuiltin(ICallString name)
{
    const VelkaStr text = name.IsNull() ? VelkaStr() : name.AsUTF8();
    return Scripting::ScriptingWrapperFor(GetBuiltinResourceManager().GetResource(CLASS_ID(Shader), text));
}
// The calls below use the result without a test, relying on the raise to leave the call when the
// managed object has no native shader.
Shader* ShaderSelf(MonoObject* self) { return Scripting::GetNativeOrRaise<Shader>(self); }
bool Shader_GetIsSupported(MonoObject* self) { return ShaderSelf(self)->IsSupported(); }
int Shader_GetMaximumLOD(MonoObject* self) { return ShaderSelf(self)->GetMaximumLOD(); }
void Shader_SetMaximumLOD(MonoObject* self, int lod) { ShaderSelf(self)->SetMaximumLOD(lod); }
int Shader_GetGlobalMaximumLOD() { return Shader::GetGlobalMaximumLOD(); }
void Shader_SetGlobalMaximumLOD(int lod) { Shader::SetGlobalMaximumLOD(lod); }
int Shader_GetRenderQueue(MonoObject* self)
{
    const Corvex::IntShader* parsed = ShaderSelf(self)->GetParsedShader();
    // A shader without parsed data answers 2000 and raises nothing.
    return parsed != nullptr ? parsed->renderQueue : 2000;
}
int Shader_GetDisableBatching(MonoObject* self)
{
    const Corvex::IntShader* parsed = ShaderSelf(self)->GetParsedShader();
    // Without parsed data the answer is 0, in the same way as for the render queue.
    return parsed != nullptr ? parsed->disableBatching : 0;
}
// Wraps a number from PropertyToID without going back to the registry or checking it, so setters
// that take a number do no string work.
Corvex::FastPropertyName NameOfID(int id)
{
    Corvex::FastPropertyName name;
    name.index = id;
    return name;
}
// The sheet belongs to the same pass context that holds the global keywords; the global setters
// that have an effect write to it.
Corvex::PropertySheet& GlobalSheet() { return GetDefaultPassContext().properties; }
void Shader_SetGlobalColor(int name, const ColorRGBAf* color)
{
    // A colour is kept as a plain vector, with r, g, b, a as x, y, z, w and no colour conversion
    // on the way.
    GlobalSheet().SetVector(NameOfID(name), Vector4f(color->r, color->g, color->b, color->a));
}
void Shader_SetGlobalFloat(int name, float value) { GlobalSheet().SetFloat(NameOfID(name), value); }
void Shader_SetGlobalMatrix(int name, const Matrix4x4f* value) { GlobalSheet().SetMatrix(NameOfID(name), *value); }
// A null texture unsets what the name held.
void Shader_SetGlobalTexture(int name, MonoObject* texture)
{
    // Resolved through the instance ID and not with GetNativeOrRaise, so a texture without a
    // native object is no error: an ID that finds nothing is passed on as null, just like a null
    // texture.
    Object* native = texture != nullptr ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(texture)) : nullptr;
    GlobalSheet().SetTexture(NameOfID(name), ShaderTextureOf(native));
}
// This call and the next accept their arguments and change nothing; their rows in the table keep
// the managed methods bound.
void Shader_SetGlobalTexGenMode(ICallString, int) {}
void Shader_SetGlobalTextureMatrixName(ICallString, ICallString) {}
// Takes the name as text, unlike the setters above that take a number, so it does the lookup
// itself. A null name is turned away first, because PropertyToID would answer -1 for it. A null
// buffer sets handle 0.
void Shader_SetGlobalBuffer(ICallString name, MonoObject* buffer)
{
    if (name.IsNull())
        return;
    GlobalSheet().SetBuffer(NameOfID(Shader_PropertyToID(name)), ScriptComputeBufferHandle(buffer));
}
} // namespace

// The managed buffer's native pointer field, found by name on its class; a
// null or disposed buffer has no handle.
uint32_t ScriptComputeBufferHandle(MonoObject* buffer)
{
    if (buffer == nullptr)
        return 0;
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(buffer), "m_Ptr");
    if (field == nullptr)
        return 0;
    ComputeBuffer* native = nullptr;
    // Mono counts a field's offset from the start of the object, header included, so it is added
    // to the object pointer itself. memcpy reads the pointer's bytes without an aliasing cast.
    std::memcpy(&native, reinterpret_cast<char*>(buffer) + scripting_field_get_offset(field), sizeof(native));
    return native != nullptr ? native->GetBufferHandle() : 0;
}

// Each row ties a managed method's full name to its function, whose parameters must match the
// managed declaration. The INTERNAL_CALL_ rows are the two that take a struct by pointer, the
// colour and the matrix.
#define VELKA_SHADER_BINDINGS_LIST(X)                                                      \
    X("VelkaEngine.Shader::PropertyToID", Shader_PropertyToID)                             \
    X("VelkaEngine.Shader::EnableKeyword", Shader_EnableKeyword)                           \
    X("VelkaEngine.Shader::DisableKeyword", Shader_DisableKeyword)                         \
    X("VelkaEngine.Shader::IsKeywordEnabled", Shader_IsKeywordEnabled)                     \
    X("VelkaEngine.Shader::Find", Shader_Find)                                             \
    X("VelkaEngine.Shader::FindBuiltin", Shader_FindBuiltin)                               \
    X("VelkaEngine.Shader::get_isSupported", Shader_GetIsSupported)                        \
    X("VelkaEngine.Shader::get_maximumLOD", Shader_GetMaximumLOD)                          \
    X("VelkaEngine.Shader::set_maximumLOD", Shader_SetMaximumLOD)                          \
    X("VelkaEngine.Shader::get_globalMaximumLOD", Shader_GetGlobalMaximumLOD)              \
    X("VelkaEngine.Shader::set_globalMaximumLOD", Shader_SetGlobalMaximumLOD)              \
    X("VelkaEngine.Shader::get_renderQueue", Shader_GetRenderQueue)                        \
    X("VelkaEngine.Shader::get_disableBatching", Shader_GetDisableBatching)                \
    X("VelkaEngine.Shader::INTERNAL_CALL_SetGlobalColor", Shader_SetGlobalColor)           \
    X("VelkaEngine.Shader::SetGlobalFloat", Shader_SetGlobalFloat)                         \
    X("VelkaEngine.Shader::SetGlobalTexture", Shader_SetGlobalTexture)                     \
    X("VelkaEngine.Shader::INTERNAL_CALL_SetGlobalMatrix", Shader_SetGlobalMatrix)         \
    X("VelkaEngine.Shader::SetGlobalTexGenMode", Shader_SetGlobalTexGenMode)               \
    X("VelkaEngine.Shader::SetGlobalTextureMatrixName", Shader_SetGlobalTextureMatrixName) \
    X("VelkaEngine.Shader::SetGlobalBuffer", Shader_SetGlobalBuffer)
VELKA_INTERNAL_CALL_TABLE(kShaderBindings, VELKA_SHADER_BINDINGS_LIST)
#undef VELKA_SHADER_BINDINGS_LIST
