#include "Runtime/Mono/ShaderBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// VelkaEngine.Shader::PropertyToID
int Shader_PropertyToID(ICallString name)
{
    if (name.IsNull())
        return -1;
    const VelkaStr text = name.AsUTF8();
    return Corvex::PropertyNameToIndex(text.c_str());
}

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
    return !keyword.IsNull() && GetDefaultPassContext().keywords.IsEnabled(KeywordIndexOf(keyword));
}
// VelkaEngine.Shader::Find: by name through the script mapper (old built-in
// names too); null when none is registered under the name.
MonoObject* Shader_Find(ICallString name)
{
    if (name.IsNull())
        return nullptr;
    const ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return nullptr;
    Shader* shader = mapper->FindShader(name.AsUTF8());
    if (shader == nullptr)
        return nullptr;
    shader->ParseShaderIfNeeded();
    return Scripting::ScriptingWrapperFor(shader);
}
} // namespace

#define VELKA_SHADER_BINDINGS_LIST(X)                                  \
    X("VelkaEngine.Shader::PropertyToID", Shader_PropertyToID)         \
    X("VelkaEngine.Shader::EnableKeyword", Shader_EnableKeyword)       \
    X("VelkaEngine.Shader::DisableKeyword", Shader_DisableKeyword)     \
    X("VelkaEngine.Shader::IsKeywordEnabled", Shader_IsKeywordEnabled) \
    X("VelkaEngine.Shader::Find", Shader_Find)
VELKA_INTERNAL_CALL_TABLE(kShaderBindings, VELKA_SHADER_BINDINGS_LIST)
#undef VELKA_SHADER_BINDINGS_LIST
