#include "Runtime/Mono/RenderingComponentBindings.h"

#include "Runtime/Camera/DirectorPlayer.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace renderingcomponentbindings
{
LensFlare* Lens(MonoObject* self) { return Scripting::GetNativeOrRaise<LensFlare>(self); }
Projector* ProjectorOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Projector>(self); }
DirectorPlayer* Director(MonoObject* self) { return Scripting::GetNativeOrRaise<DirectorPlayer>(self); }

// VelkaEngine.LensFlare
float LensFlare_GetBrightness(MonoObject* self) { return Lens(self)->GetBrightness(); }
void LensFlare_SetBrightness(MonoObject* self, float value) { Lens(self)->SetBrightness(value); }
float LensFlare_GetFadeSpeed(MonoObject* self) { return Lens(self)->GetFadeSpeed(); }
void LensFlare_SetFadeSpeed(MonoObject* self, float value) { Lens(self)->SetFadeSpeed(value); }
void LensFlare_GetColor(MonoObject* self, ColorRGBAf* out) { *out = Lens(self)->GetColor(); }
void LensFlare_SetColor(MonoObject* self, const ColorRGBAf* value) { Lens(self)->SetColor(*value); }
MonoObject* LensFlare_GetFlare(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(Lens(self)->GetFlare().GetInstanceID());
}
void LensFlare_SetFlare(MonoObject* self, MonoObject* flare)
{
    LensFlare* lens = Lens(self);
    lens->SetFlareID(flare != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(flare) : 0);
}

// VelkaEngine.Projector: plain stores, without the consistency check.
float Projector_GetNearClipPlane(MonoObject* self) { return ProjectorOf(self)->GetNearClipPlane(); }
void Projector_SetNearClipPlane(MonoObject* self, float value) { ProjectorOf(self)->SetNearClipPlane(value); }
float Projector_GetFarClipPlane(MonoObject* self) { return ProjectorOf(self)->GetFarClipPlane(); }
void Projector_SetFarClipPlane(MonoObject* self, float value) { ProjectorOf(self)->SetFarClipPlane(value); }
float Projector_GetFieldOfView(MonoObject* self) { return ProjectorOf(self)->GetFieldOfView(); }
void Projector_SetFieldOfView(MonoObject* self, float value) { ProjectorOf(self)->SetFieldOfView(value); }
float Projector_GetAspectRatio(MonoObject* self) { return ProjectorOf(self)->GetAspectRatio(); }
void Projector_SetAspectRatio(MonoObject* self, float value) { ProjectorOf(self)->SetAspectRatio(value); }
bool Projector_GetOrthographic(MonoObject* self) { return ProjectorOf(self)->GetOrthographic(); }
void Projector_SetOrthographic(MonoObject* self, bool value) { ProjectorOf(self)->SetOrthographic(value); }
float Projector_GetOrthographicSize(MonoObject* self) { return ProjectorOf(self)->GetOrthographicSize(); }
void Projector_SetOrthographicSize(MonoObject* self, float value) { ProjectorOf(self)->SetOrthographicSize(value); }
int Projector_GetIgnoreLayers(MonoObject* self) { return int(ProjectorOf(self)->GetIgnoreLayers()); }
void Projector_SetIgnoreLayers(MonoObject* self, int value) { ProjectorOf(self)->SetIgnoreLayers(uint32_t(value)); }
MonoObject* Projector_GetMaterial(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(ProjectorOf(self)->GetMaterial().GetInstanceID());
}
void Projector_SetMaterial(MonoObject* self, MonoObject* material)
{
    Projector* projector = ProjectorOf(self);
    projector->SetMaterial(PPtr<Velka::Material>(material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0));
}

// VelkaEngine.Experimental.Director.DirectorPlayer
void DirectorPlayer_PlayInternal(MonoObject* self, MonoObject* playable, MonoObject* customData)
{
    DirectorPlayer* director = Director(self);
    auto* scriptPlayable = reinterpret_cast<ScriptingObject*>(playable);
    Playable* native = playable != nullptr && GetCameraHooks().director.playableFromScript != nullptr
                           ? GetCameraHooks().director.playableFromScript(scriptPlayable)
                           : nullptr;
    director->Play(native, reinterpret_cast<ScriptingObject*>(customData));
}
void DirectorPlayer_Stop(MonoObject* self) { Director(self)->Stop(); }
void DirectorPlayer_SetTime(MonoObject* self, double time) { Director(self)->SetTime(time); }
double DirectorPlayer_GetTime(MonoObject* self) { return Director(self)->GetTime(); }
void DirectorPlayer_SetTimeUpdateMode(MonoObject* self, int mode) { Director(self)->SetTimeUpdateMode(mode); }
int DirectorPlayer_GetTimeUpdateMode(MonoObject* self) { return Director(self)->GetTimeUpdateMode(); }
} // namespace renderingcomponentbindings

void RegisterRenderingComponentInternalCalls()
{
    using namespace renderingcomponentbindings;
    RegisterInternalCall("VelkaEngine.LensFlare::get_brightness", &LensFlare_GetBrightness);
    RegisterInternalCall("VelkaEngine.LensFlare::set_brightness", &LensFlare_SetBrightness);
    RegisterInternalCall("VelkaEngine.LensFlare::get_fadeSpeed", &LensFlare_GetFadeSpeed);
    RegisterInternalCall("VelkaEngine.LensFlare::set_fadeSpeed", &LensFlare_SetFadeSpeed);
    RegisterInternalCall("VelkaEngine.LensFlare::INTERNAL_get_color", &LensFlare_GetColor);
    RegisterInternalCall("VelkaEngine.LensFlare::INTERNAL_set_color", &LensFlare_SetColor);
    RegisterInternalCall("VelkaEngine.LensFlare::get_flare", &LensFlare_GetFlare);
    RegisterInternalCall("VelkaEngine.LensFlare::set_flare", &LensFlare_SetFlare);
    RegisterInternalCall("VelkaEngine.Projector::get_nearClipPlane", &Projector_GetNearClipPlane);
    RegisterInternalCall("VelkaEngine.Projector::set_nearClipPlane", &Projector_SetNearClipPlane);
    RegisterInternalCall("VelkaEngine.Projector::get_farClipPlane", &Projector_GetFarClipPlane);
    RegisterInternalCall("VelkaEngine.Projector::set_farClipPlane", &Projector_SetFarClipPlane);
    RegisterInternalCall("VelkaEngine.Projector::get_fieldOfView", &Projector_GetFieldOfView);
    RegisterInternalCall("VelkaEngine.Projector::set_fieldOfView", &Projector_SetFieldOfView);
    RegisterInternalCall("VelkaEngine.Projector::get_aspectRatio", &Projector_GetAspectRatio);
    RegisterInternalCall("VelkaEngine.Projector::set_aspectRatio", &Projector_SetAspectRatio);
    RegisterInternalCall("VelkaEngine.Projector::get_orthographic", &Projector_GetOrthographic);
    RegisterInternalCall("VelkaEngine.Projector::set_orthographic", &Projector_SetOrthographic);
    RegisterInternalCall("VelkaEngine.Projector::get_orthographicSize", &Projector_GetOrthographicSize);
    RegisterInternalCall("VelkaEngine.Projector::set_orthographicSize", &Projector_SetOrthographicSize);
    RegisterInternalCall("VelkaEngine.Projector::get_ignoreLayers", &Projector_GetIgnoreLayers);
    RegisterInternalCall("VelkaEngine.Projector::set_ignoreLayers", &Projector_SetIgnoreLayers);
    RegisterInternalCall("VelkaEngine.Projector::get_material", &Projector_GetMaterial);
    RegisterInternalCall("VelkaEngine.Projector::set_material", &Projector_SetMaterial);
    RegisterInternalCall("VelkaEngine.Experimental.Director.DirectorPlayer::PlayInternal", &DirectorPlayer_PlayInternal);
    RegisterInternalCall("VelkaEngine.Experimental.Director.DirectorPlayer::Stop", &DirectorPlayer_Stop);
    RegisterInternalCall("VelkaEngine.Experimental.Director.DirectorPlayer::SetTime", &DirectorPlayer_SetTime);
    RegisterInternalCall("VelkaEngine.Experimental.Director.DirectorPlayer::GetTime", &DirectorPlayer_GetTime);
    RegisterInternalCall("VelkaEngine.Experimental.Director.DirectorPlayer::SetTimeUpdateMode", &DirectorPlayer_SetTimeUpdateMode);
    RegisterInternalCall("VelkaEngine.Experimental.Director.DirectorPlayer::GetTimeUpdateMode", &DirectorPlayer_GetTimeUpdateMode);
}
