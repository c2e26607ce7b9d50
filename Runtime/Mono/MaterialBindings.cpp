#include "Runtime/Mono/MaterialBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// VelkaEngine.Material::SetPass: true when the pass has channels to draw with.
bool Material_SetPass(MonoObject* self, int pass)
{
    Velka::Material* material = Scripting::GetNativeOrRaise<Velka::Material>(self);
    Shader* shader = material->GetShader();
    const Corvex::IntShader* runtime = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // SetPassSlow sets nothing for a pass index outside the sub-shader.
    const ChannelAssigns* channels =
        runtime != nullptr ? material->SetPassSlow(pass, GetDefaultPassContext(), runtime->activeSubShader) : nullptr;
    Shader::SetSetPassChannels(shader, channels);
    return channels != nullptr;
}
} // namespace

#define VELKA_MATERIAL_SHADER_BINDINGS_LIST(X) X("VelkaEngine.Material::SetPass", Material_SetPass)
VELKA_INTERNAL_CALL_TABLE(kMaterialShaderBindings, VELKA_MATERIAL_SHADER_BINDINGS_LIST)
#undef VELKA_MATERIAL_SHADER_BINDINGS_LIST
