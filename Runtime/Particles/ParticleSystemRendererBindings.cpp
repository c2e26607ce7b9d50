// The internal calls of the scripts' ParticleSystemRenderer. Each raises a
// null-reference exception for a script object without its native
// renderer; the size and stretch setters store repaired values.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

// A named namespace: the unity build joins this file with the others.
namespace particlerendererbindings
{
// No null test follows because GetNativeOrRaise does not return normally without a native object.
// A new binding must fetch its renderer through here to raise the same exception.
ParticleSystemRenderer& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<ParticleSystemRenderer>(self); }

int GetRenderMode(MonoObject* self) { return Self(self).GetRenderMode(); }
void SetRenderMode(MonoObject* self, int value) { Self(self).SetRenderMode(value); }
float GetMaxParticleSize(MonoObject* self) { return Self(self).GetMaxParticleSize(); }
void SetMaxParticleSize(MonoObject* self, float value) { Self(self).SetMaxParticleSize(value); }
float GetCameraVelocityScale(MonoObject* self) { return Self(self).GetCameraVelocityScale(); }
void SetCameraVelocityScale(MonoObject* self, float value) { Self(self).SetCameraVelocityScale(value); }
float GetVelocityScale(MonoObject* self) { return Self(self).GetVelocityScale(); }
void SetVelocityScale(MonoObject* self, float value) { Self(self).SetVelocityScale(value); }
float GetLengthScale(MonoObject* self) { return Self(self).GetLengthScale(); }
void SetLengthScale(MonoObject* self, float value) { Self(self).SetLengthScale(value); }
MonoObject* GetMesh(MonoObject* self)
{
    Mesh* mesh = Self(self).GetMeshReference(0);
    // An empty mesh slot reaches the script as null instead of a wrapper around nothing.
    return mesh != nullptr ? Scripting::ScriptingWrapperFor(mesh) : nullptr;
}
void SetMesh(MonoObject* self, MonoObject* mesh)
{
    // Fetched first, so a missing renderer raises before the mesh argument is looked at.
    ParticleSystemRenderer& renderer = Self(self);
    // A script null becomes instance ID 0, so assigning null empties slot 0; further mesh slots
    // are not touched.
    renderer.SetMeshReference(0, PPtr<Mesh>(mesh != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(mesh) : 0));
    // Must follow the store: the renderer keeps its meshes cached apart from the references, and
    // the cache would otherwise still reflect the previous one.
    renderer.UpdateCachedMeshes();
}

struct InternalCallRow
{
    const char* name;
    // The address is untyped, so the compiler cannot check it against the script's declaration;
    // parameters and result must be kept in step by hand.
    const void* function;
};

// The name must be a string literal, since it is joined to the prefix at compile time: "get_mesh"
// gives "VelkaEngine.ParticleSystemRenderer::get_mesh".
#define VELKA_RENDERER_CALL(name, function)                                                   \
    {                                                                                         \
        "VelkaEngine.ParticleSystemRenderer::" name, reinterpret_cast<const void*>(&function) \
    }
const InternalCallRow kInternalCalls[] = {
    VELKA_RENDERER_CALL("get_renderMode", GetRenderMode),
    VELKA_RENDERER_CALL("set_renderMode", SetRenderMode),
    VELKA_RENDERER_CALL("get_maxParticleSize", GetMaxParticleSize),
    VELKA_RENDERER_CALL("set_maxParticleSize", SetMaxParticleSize),
    VELKA_RENDERER_CALL("get_cameraVelocityScale", GetCameraVelocityScale),
    VELKA_RENDERER_CALL("set_cameraVelocityScale", SetCameraVelocityScale),
    VELKA_RENDERER_CALL("get_velocityScale", GetVelocityScale),
    VELKA_RENDERER_CALL("set_velocityScale", SetVelocityScale),
    VELKA_RENDERER_CALL("get_lengthScale", GetLengthScale),
    VELKA_RENDERER_CALL("set_lengthScale", SetLengthScale),
    VELKA_RENDERER_CALL("get_mesh", GetMesh),
    VELKA_RENDERER_CALL("set_mesh", SetMesh),
};
#undef VELKA_RENDERER_CALL
} // namespace particlerendererbindings

// Walks the table, so a new call needs only its function and a row there.
void RegisterParticleSystemRendererInternalCalls()
{
    for (const particlerendererbindings::InternalCallRow& row : particlerendererbindings::kInternalCalls)
        RegisterInternalCall(row.name, row.function);
}
