/*
 * Lets managed scripts read and drive lens flares, projectors and director players. A call turns
 * its managed wrapper into the native component through one of three small resolvers, which raise
 * when there is none, and then forwards to that component's own getter or setter. References to
 * flares and materials cross the boundary as instance IDs, with 0 for null, while a playable is
 * translated through a hook of the camera library. The components hold all the state, and two
 * tables at the end bind managed names to the functions.
 */
#include "Runtime/Mono/RenderingComponentBindings.h"

#include "Runtime/Camera/DirectorPlayer.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace renderingcomponentbindings
{
// The three resolvers differ only in the type they ask for. They raise for a null or destroyed
// component instead of returning null, so the accessors below use the result directly.
LensFlare* Lens(MonoObject* self) { return Scripting::GetNativeOrRaise<LensFlare>(self); }
Projector* ProjectorOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Projector>(self); }
DirectorPlayer* Director(MonoObject* self) { return Scripting::GetNativeOrRaise<DirectorPlayer>(self); }

// VelkaEngine.LensFlare
float LensFlare_GetBrightness(MonoObject* self) { return Lens(self)->GetBrightness(); }
void LensFlare_SetBrightness(MonoObject* self, float value) { Lens(self)->SetBrightness(value); }
float LensFlare_GetFadeSpeed(MonoObject* self) { return Lens(self)->GetFadeSpeed(); }
void LensFlare_SetFadeSpeed(MonoObject* self, float value) { Lens(self)->SetFadeSpeed(value); }
// Colours travel through pointers rather than by value. If Lens raises, nothing has been written
// to out yet.
void LensFlare_GetColor(MonoObject* self, ColorRGBAf* out) { *out = Lens(self)->GetColor(); }
void LensFlare_SetColor(MonoObject* self, const ColorRGBAf* value) { Lens(self)->SetColor(*value); }
MonoObject* LensFlare_GetFlare(MonoObject* self)
{
    // The lens holds a reference by instance ID, and the wrapper is looked up from that ID on each
    // call.
    return Scripting::ScriptingWrapperForInstanceID(Lens(self)->GetFlare().GetInstanceID());
}
void LensFlare_SetFlare(MonoObject* self, MonoObject* flare)
{
    // The lens is resolved before the flare is looked at, so a destroyed lens raises whatever the
    // argument is.
    LensFlare* lens = Lens(self);
    // Only the ID is handed over; the flare object itself is not looked up here. Null becomes 0,
    // which clears the reference.
    lens->SetFlareID(flare != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(flare) : 0);
}

// VelkaEngine.Projector: plain stores, without the consistency check.
float Projector_GetNearClipPlane(MonoObject* self) { return ProjectorOf(self)->GetNearClipPlane(); }
// Nothing here compares the near plane with the far one, so a script may set the two in either
// order, even if they are briefly the wrong way round.
void Projector_SetNearClipPlane(MonoObject* self, float value) { ProjectorOf(self)->SetNearClipPlane(value); }
float Projector_GetFarClipPlane(MonoObject* self) { return ProjectorOf(self)->GetFarClipPlane(); }
void Projector_SetFarClipPlane(MonoObject* self, float value) { ProjectorOf(self)->SetFarClipPlane(value); }
float Projector_GetFieldOfView(MonoObject* self) { return ProjectorOf(self)->GetFieldOfView(); }
void Projector_SetFieldOfView(MonoObject* self, float value) { ProjectorOf(self)->SetFieldOfView(value); }
float Projector_GetAspectRatio(MonoObject* self) { return ProjectorOf(self)->GetAspectRatio(); }
void Projector_SetAspectRatio(MonoObject* self, float value) { ProjectorOf(self)->SetAspectRatio(value); }
// This switch and the values for the two kinds of projection have separate accessors; setting one
// makes no call to the others.
bool Projector_GetOrthographic(MonoObject* self) { return ProjectorOf(self)->GetOrthographic(); }
void Projector_SetOrthographic(MonoObject* self, bool value) { ProjectorOf(self)->SetOrthographic(value); }
float Projector_GetOrthographicSize(MonoObject* self) { return ProjectorOf(self)->GetOrthographicSize(); }
void Projector_SetOrthographicSize(MonoObject* self, float value) { ProjectorOf(self)->SetOrthographicSize(value); }
// The layer mask is unsigned in the component and a signed int in scripts. The cast keeps the
// bits, so a mask with all 32 layers set, 0xFFFFFFFF, reads as -1.
int Projector_GetIgnoreLayers(MonoObject* self) { return int(ProjectorOf(self)->GetIgnoreLayers()); }
// The reverse cast, again bit for bit: -1 from a script becomes 0xFFFFFFFF, which names all 32
// layers.
void Projector_SetIgnoreLayers(MonoObject* self, int value) { ProjectorOf(self)->SetIgnoreLayers(uint32_t(value)); }
MonoObject* Projector_GetMaterial(MonoObject* self)
{
    // As with a lens's flare, the wrapper comes from the stored instance ID and not from a pointer
    // kept here.
    return Scripting::ScriptingWrapperForInstanceID(ProjectorOf(self)->GetMaterial().GetInstanceID());
}
void Projector_SetMaterial(MonoObject* self, MonoObject* material)
{
    // Resolved first, so that a destroyed projector raises before the material is examined.
    Projector* projector = ProjectorOf(self);
    // A null material gives a PPtr with ID 0, the empty reference. Otherwise the PPtr is built
    // from the ID alone, without looking up the material.
    projector->SetMaterial(PPtr<Velka::Material>(material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0));
}

// VelkaEngine.Experimental.Director.DirectorPlayer
void DirectorPlayer_PlayInternal(MonoObject* self, MonoObject* playable, MonoObject* customData)
{
    // Raises for a destroyed player before the hook is called, so no playable is translated in
    // vain.
    DirectorPlayer* director = Director(self);
    // Same pointer under the type name the camera library uses; nothing is converted.
    auto* scriptPlayable = reinterpret_cast<ScriptingObject*>(playable);
    // The translation belongs to a function pointer in the camera hooks, which may be unset. A
    // null playable or an unset hook both give a null native playable, and the test must come
    // first, because calling an unset pointer would crash.
    Playable* native = playable != nullptr && GetCameraHooks().director.playableFromScript != nullptr
                           ? GetCameraHooks().director.playableFromScript(scriptPlayable)
                           : nullptr;
    // Play is called even when native is null, so what happens then is decided by the player and
    // not here. The custom data is passed through untouched.
    director->Play(native, reinterpret_cast<ScriptingObject*>(customData));
}
void DirectorPlayer_Stop(MonoObject* self) { Director(self)->Stop(); }
void DirectorPlayer_SetTime(MonoObject* self, double time) { Director(self)->SetTime(time); }
double DirectorPlayer_GetTime(MonoObject* self) { return Director(self)->GetTime(); }
// The mode goes through as a plain int, with no cast to an enum and no range check at this level.
void DirectorPlayer_SetTimeUpdateMode(MonoObject* self, int mode) { Director(self)->SetTimeUpdateMode(mode); }
int DirectorPlayer_GetTimeUpdateMode(MonoObject* self) { return Director(self)->GetTimeUpdateMode(); }
} // namespace renderingcomponentbindings

// The macro is expanded outside the namespace, so each function is named with its full
// qualification. Each string has to match the managed declaration exactly; properties use the get_
// and set_ names of their accessors, and the colour accessors add an INTERNAL_ prefix.
#define VELKA_RENDERING_COMPONENT_GRAPHICS_BINDINGS_LIST(X)                                                     \
    X("VelkaEngine.LensFlare::get_brightness", renderingcomponentbindings::LensFlare_GetBrightness)             \
    X("VelkaEngine.LensFlare::set_brightness", renderingcomponentbindings::LensFlare_SetBrightness)             \
    X("VelkaEngine.LensFlare::get_fadeSpeed", renderingcomponentbindings::LensFlare_GetFadeSpeed)               \
    X("VelkaEngine.LensFlare::set_fadeSpeed", renderingcomponentbindings::LensFlare_SetFadeSpeed)               \
    X("VelkaEngine.LensFlare::INTERNAL_get_color", renderingcomponentbindings::LensFlare_GetColor)              \
    X("VelkaEngine.LensFlare::INTERNAL_set_color", renderingcomponentbindings::LensFlare_SetColor)              \
    X("VelkaEngine.LensFlare::get_flare", renderingcomponentbindings::LensFlare_GetFlare)                       \
    X("VelkaEngine.LensFlare::set_flare", renderingcomponentbindings::LensFlare_SetFlare)                       \
    X("VelkaEngine.Projector::get_nearClipPlane", renderingcomponentbindings::Projector_GetNearClipPlane)       \
    X("VelkaEngine.Projector::set_nearClipPlane", renderingcomponentbindings::Projector_SetNearClipPlane)       \
    X("VelkaEngine.Projector::get_farClipPlane", renderingcomponentbindings::Projector_GetFarClipPlane)         \
    X("VelkaEngine.Projector::set_farClipPlane", renderingcomponentbindings::Projector_SetFarClipPlane)         \
    X("VelkaEngine.Projector::get_fieldOfView", renderingcomponentbindings::Projector_GetFieldOfView)           \
    X("VelkaEngine.Projector::set_fieldOfView", renderingcomponentbindings::Projector_SetFieldOfView)           \
    X("VelkaEngine.Projector::get_aspectRatio", renderingcomponentbindings::Projector_GetAspectRatio)           \
    X("VelkaEngine.Projector::set_aspectRatio", renderingcomponentbindings::Projector_SetAspectRatio)           \
    X("VelkaEngine.Projector::get_orthographic", renderingcomponentbindings::Projector_GetOrthographic)         \
    X("VelkaEngine.Projector::set_orthographic", renderingcomponentbindings::Projector_SetOrthographic)         \
    X("VelkaEngine.Projector::get_orthographicSize", renderingcomponentbindings::Projector_GetOrthographicSize) \
    X("VelkaEngine.Projector::set_orthographicSize", renderingcomponentbindings::Projector_SetOrthographicSize) \
    X("VelkaEngine.Projector::get_ignoreLayers", renderingcomponentbindings::Projector_GetIgnoreLayers)         \
    X("VelkaEngine.Projector::set_ignoreLayers", renderingcomponentbindings::Projector_SetIgnoreLayers)         \
    X("VelkaEngine.Projector::get_material", renderingcomponentbindings::Projector_GetMaterial)                 \
    X("VelkaEngine.Projector::set_material", renderingcomponentbindings::Projector_SetMaterial)
// Lens flares and projectors share this table, while the director player gets its own below. Both
// names have to agree with the extern declarations in the header.
VELKA_INTERNAL_CALL_TABLE(kRenderingComponentGraphicsBindings, VELKA_RENDERING_COMPONENT_GRAPHICS_BINDINGS_LIST)
#undef VELKA_RENDERING_COMPONENT_GRAPHICS_BINDINGS_LIST

#define VELKA_RENDERING_COMPONENT_DIRECTOR_PLAYER_BINDINGS_LIST(X)                                                                         \
    X("VelkaEngine.Experimental.Director.DirectorPlayer::PlayInternal", renderingcomponentbindings::DirectorPlayer_PlayInternal)           \
    X("VelkaEngine.Experimental.Director.DirectorPlayer::Stop", renderingcomponentbindings::DirectorPlayer_Stop)                           \
    X("VelkaEngine.Experimental.Director.DirectorPlayer::SetTime", renderingcomponentbindings::DirectorPlayer_SetTime)                     \
    X("VelkaEngine.Experimental.Director.DirectorPlayer::GetTime", renderingcomponentbindings::DirectorPlayer_GetTime)                     \
    X("VelkaEngine.Experimental.Director.DirectorPlayer::SetTimeUpdateMode", renderingcomponentbindings::DirectorPlayer_SetTimeUpdateMode) \
    X("VelkaEngine.Experimental.Director.DirectorPlayer::GetTimeUpdateMode", renderingcomponentbindings::DirectorPlayer_GetTimeUpdateMode)
VELKA_INTERNAL_CALL_TABLE(kRenderingComponentDirectorPlayerBindings, VELKA_RENDERING_COMPONENT_DIRECTOR_PLAYER_BINDINGS_LIST)
#undef VELKA_RENDERING_COMPONENT_DIRECTOR_PLAYER_BINDINGS_LIST
