#include "Runtime/Mono/InternalCalls.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/AudioClipBindings.h"
#include "Runtime/Mono/CommandBufferBindings.h"
#include "Runtime/Mono/ComputeBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/CullingGroupBindings.h"
#include "Runtime/Mono/CursorBindings.h"
#include "Runtime/Mono/GameplayBindings.h"
#include "Runtime/Mono/InputBindings.h"
#include "Runtime/Mono/LODGroupBindings.h"
#include "Runtime/Mono/MaterialBindings.h"
#include "Runtime/Mono/MeshBindings.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/RenderTextureBindings.h"
#include "Runtime/Mono/RenderingComponentBindings.h"
#include "Runtime/Mono/ResourcesBindings.h"
#include "Runtime/Mono/ScriptBindings.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ShaderBindings.h"
#include "Runtime/Mono/SkyboxBindings.h"
#include "Runtime/Mono/TextureBindings.h"
#include "Runtime/Mono/TimeCaptureBindings.h"

namespace
{
std::vector<InternalCallRegistration>& Registrations()
{
    static std::vector<InternalCallRegistration> s_Registrations;
    return s_Registrations;
}

// VelkaEngine.Debug::Log
void Debug_Log(ICallString message)
{
    const VelkaStr text = message.IsNull() ? VelkaStr("Null") : message.AsUTF8();
    DebugStringToFile(text.c_str(), 0, "", 0, kLog);
}

void RegisterEngineInternalCalls()
{
    RegisterInternalCall("VelkaEngine.Debug::Log", reinterpret_cast<const void*>(&Debug_Log));
    RegisterObjectBindingInternalCalls();
    RegisterResourcesInternalCalls();
    RegisterGameplayBindingInternalCalls();
    RegisterCoroutineInternalCalls();
    RegisterTimeCaptureInternalCalls();
    RegisterShaderInternalCalls();
    RegisterComputeInternalCalls();
    RegisterMaterialInternalCalls();
    RegisterTextureInternalCalls();
    RegisterRenderTextureInternalCalls();
    RegisterWrapperValueInternalCalls();
    RegisterMeshInternalCalls();
    RegisterCommandBufferInternalCalls();
    RegisterRenderingComponentInternalCalls();
    RegisterSkyboxInternalCalls();
    RegisterCullingGroupInternalCalls();
    RegisterLODGroupInternalCalls();
    RegisterInputInternalCalls();
    RegisterCursorInternalCalls();
    RegisterAudioClipInternalCalls();
}
}

void AddInternalCallRegistration(InternalCallRegistration registration)
{
    std::vector<InternalCallRegistration>& list = Registrations();
    if (registration != nullptr && std::find(list.begin(), list.end(), registration) == list.end())
        list.push_back(registration);
}

void RemoveInternalCallRegistration(InternalCallRegistration registration)
{
    std::vector<InternalCallRegistration>& list = Registrations();
    list.erase(std::remove(list.begin(), list.end(), registration), list.end());
}

void RegisterInternalCall(const char* name, const void* function) { monoapi::mono_add_internal_call(name, function); }

void RegisterScriptingInternalCalls()
{
    RegisterEngineInternalCalls();
    for (InternalCallRegistration registration : Registrations())
        registration();
}

int ICallString::Length() const { return str != nullptr ? scripting_string_length(str) : 0; }

VelkaStr ICallString::AsUTF8() const { return scripting_cpp_string_for(str); }
