// The internal calls of the scripts' ParticleSystem. Each waits for the
// frame's particle updates first and raises a null-reference exception for
// a script object without its native system. Registered by the module's
// internal-call callback, in table order.
#include <algorithm>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Scene/GameObject.h"

// A named namespace: the unity build joins this file with the others.
namespace particlesystembindings
{
// Waits in SyncJobs before the native system is looked up, because the update jobs write a
// system's state and particles on other threads until then; a value read earlier could be half
// updated. When no update is in flight the wait returns at once, so a run of property reads in one
// frame pays for it once. The returned reference is used without a null check, which relies on
// GetNativeOrRaise not returning when the object has no native system.
ParticleSystem& Self(MonoObject* self)
{
    ParticleSystem::SyncJobs();
    return *Scripting::GetNativeOrRaise<ParticleSystem>(self);
}

// Gives the address of the first record inside the script's own array, so native code reads and
// writes the elements in place with a stride of sizeof(ScriptParticle). The length is set only for
// a non-null array. An empty array yields a null pointer with length 0, because there is no
// element 0 to take the address of; both callers then pass a count of 0 with it.
ScriptParticle* Records(MonoArray* particles, int& length)
{
    if (particles == nullptr)
        Scripting::RaiseNullException("The particles array is null.");
    length = scripting_array_length(particles);
    return length > 0 ? reinterpret_cast<ScriptParticle*>(scripting_array_element_ptr(particles, 0, sizeof(ScriptParticle))) : nullptr;
}

float GetStartDelay(MonoObject* self) { return Self(self).GetReadOnlyState().startDelay; }
void SetStartDelay(MonoObject* self, float value) { Self(self).GetReadOnlyState().startDelay = value; }
bool GetIsPlaying(MonoObject* self) { return Self(self).GetState().playing; }
// Playing, stopped and paused are derived from two flags: with playing set, neither this nor
// GetIsPaused is true; with playing clear, the stopped flag picks exactly one of them.
bool GetIsStopped(MonoObject* self)
{
    const ParticleSystemState& state = Self(self).GetState();
    return !state.playing && state.stopped;
}
// Paused means not playing but not stopped either, so a system with playing false and stopped
// false reports true here and false from GetIsStopped.
bool GetIsPaused(MonoObject* self)
{
    const ParticleSystemState& state = Self(self).GetState();
    return !state.playing && !state.stopped;
}
bool GetLoop(MonoObject* self) { return Self(self).GetReadOnlyState().looping; }
void SetLoop(MonoObject* self, bool value) { Self(self).GetReadOnlyState().looping = value; }
bool GetPlayOnAwake(MonoObject* self) { return Self(self).GetReadOnlyState().playOnAwake; }
void SetPlayOnAwake(MonoObject* self, bool value) { Self(self).GetReadOnlyState().playOnAwake = value; }
float GetTime(MonoObject* self) { return Self(self).GetState().t; }
void SetTime(MonoObject* self, float value) { Self(self).GetState().t = value; }
float GetDuration(MonoObject* self) { return Self(self).GetReadOnlyState().lengthInSec; }
float GetPlaybackSpeed(MonoObject* self) { return Self(self).GetReadOnlyState().speed; }
void SetPlaybackSpeed(MonoObject* self, float value) { Self(self).GetReadOnlyState().speed = value; }
// Counts the particles after the jobs are done; the size is narrowed to int for the script.
int GetParticleCount(MonoObject* self) { return int(Self(self).GetParticles().array_size()); }
bool GetEnableEmission(MonoObject* self) { return Self(self).GetEmissionModule().GetEnabled(); }
// Marks the procedural state as invalid along with the change, as do the setters of emission rate,
// start speed, lifetime and gravity. A new setter for a value of that kind needs the same mark.
void SetEnableEmission(MonoObject* self, bool value)
{
    ParticleSystem& system = Self(self);
    system.GetEmissionModule().SetEnabled(value);
    system.GetState().proceduralInvalid = true;
}
float GetEmissionRate(MonoObject* self) { return Self(self).GetEmissionModule().GetRate().GetScalar(); }
// Writes the rate's scalar, the same part of the curve that GetEmissionRate reads back.
void SetEmissionRate(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    system.GetState().proceduralInvalid = true;
    system.GetEmissionModule().GetRate().SetScalar(value);
}
float GetStartSpeed(MonoObject* self) { return Self(self).GetInitialModule().GetSpeedCurve().GetScalar(); }
void SetStartSpeed(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    system.GetState().proceduralInvalid = true;
    system.GetInitialModule().GetSpeedCurve().SetScalar(value);
}
float GetStartSize(MonoObject* self) { return Self(self).GetInitialModule().GetSizeCurve().GetScalar(); }
void SetStartSize(MonoObject* self, float value) { Self(self).GetInitialModule().GetSizeCurve().SetScalar(value); }
// Results come back through the pointer rather than as a return value. The stored colour has one
// byte per channel, so 255 reads as 1.0 and 128 as about 0.502. Only maxColor is read, which is
// also the only end that SetStartColor writes.
void GetStartColor(MonoObject* self, ColorRGBAf* value)
{
    const ColorRGBA32 c = Self(self).GetInitialModule().GetColor().maxColor;
    *value = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
// Each channel is quantised to a byte, so a script that sets a colour and reads it back can get a
// slightly different value, a multiple of 1/255.
void SetStartColor(MonoObject* self, const ColorRGBAf* value)
{
    Self(self).GetInitialModule().GetColor().maxColor =
        ColorRGBA32(uint8_t(NormalizedToByte(value->r)), uint8_t(NormalizedToByte(value->g)), uint8_t(NormalizedToByte(value->b)),
                    uint8_t(NormalizedToByte(value->a)));
}
float GetStartRotation(MonoObject* self) { return Self(self).GetInitialModule().GetRotationCurve().GetScalar(); }
void SetStartRotation(MonoObject* self, float value) { Self(self).GetInitialModule().GetRotationCurve().SetScalar(value); }
float GetStartLifetime(MonoObject* self) { return Self(self).GetInitialModule().GetLifeTimeCurve().GetScalar(); }
void SetStartLifetime(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    system.GetState().proceduralInvalid = true;
    system.GetInitialModule().GetLifeTimeCurve().SetScalar(value);
}
float GetGravityModifier(MonoObject* self) { return Self(self).GetInitialModule().GetGravityModifier(); }
void SetGravityModifier(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    system.GetState().proceduralInvalid = true;
    system.GetInitialModule().SetGravityModifier(value);
}
int GetMaxParticles(MonoObject* self) { return Self(self).GetInitialModule().GetMaxNumParticles(); }
// Stores the new maximum before calling LimitMaxParticles, which takes no argument and so has to
// find the limit in the system itself.
void SetMaxParticles(MonoObject* self, int value)
{
    ParticleSystem& system = Self(self);
    system.GetInitialModule().SetMaxNumParticles(value);
    system.LimitMaxParticles();
}
// The script's enumeration is mapped onto one flag: 0 stands for particles that move with the
// transform, 1 for those that do not.
int GetSimulationSpace(MonoObject* self) { return Self(self).GetReadOnlyState().moveWithTransform ? 0 : 1; }
// Any value other than 0 clears the flag, so setting 7 is read back as 1.
void SetSimulationSpace(MonoObject* self, int value) { Self(self).GetReadOnlyState().moveWithTransform = value == 0; }
unsigned GetRandomSeed(MonoObject* self) { return Self(self).GetReadOnlyState().randomSeed; }
void SetRandomSeed(MonoObject* self, unsigned value) { Self(self).GetReadOnlyState().randomSeed = value; }

// Replaces the system's particles with the first records of the array. For an array of 3, a size
// of 2 passes two records, a size of 0 passes none, and both -1 and 5 pass all three.
void SetParticles(MonoObject* self, MonoArray* particles, int size)
{
    // The system is resolved before the array is looked at, so a script object without its native
    // system raises first even when the array is null too.
    ParticleSystem& system = Self(self);
    int length = 0;
    ScriptParticle* records = Records(particles, length);
    // -1 (or any size outside the array) means the whole array.
    const int n = size >= 0 && size <= length ? size : length;
    system.SetParticles(records, size_t(n));
}
// Fills the array from its start and returns how many records were asked for; elements past that
// count are not part of the result. With 10 live particles an array of 4 gives 4, and an array of
// 50 gives 10.
int GetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleSystem& system = Self(self);
    int length = 0;
    ScriptParticle* records = Records(particles, length);
    // Bounded by both sides: the array's length keeps the copy inside managed memory, and the
    // particle count keeps it from reading past the live ones.
    const int n = std::min(length, int(system.GetParticles().array_size()));
    system.GetParticles(records, size_t(n));
    return n;
}
void Simulate(MonoObject* self, float t, bool restart) { Self(self).Simulate(t, restart); }
void Play(MonoObject* self) { Self(self).Play(true); }
void Stop(MonoObject* self) { Self(self).Stop(); }
void Pause(MonoObject* self) { Self(self).Pause(); }
void Clear(MonoObject* self) { Self(self).Clear(true); }
bool IsAlive(MonoObject* self) { return Self(self).IsAlive(); }
void EmitCount(MonoObject* self, int count) { Self(self).Emit(count); }
// A null particle is ignored without an exception, but only after Self has checked the system.
void EmitParticle(MonoObject* self, ScriptParticle* particle)
{
    ParticleSystem& system = Self(self);
    if (particle != nullptr)
        system.Emit(*particle);
}

// Turns the id kept in a collision event into a script object. Both id 0 and an id that resolves
// to no object give null, so a script has to test the result. No particle system is involved,
// hence no wait for the jobs.
MonoObject* InstanceIDToCollider(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The count covers the events of every body, while GetCollisionEvents copies those of one game
// object, so an array of this size is large enough for any of them.
int GetSafeCollisionEventSize(MonoObject* system)
{
    if (system == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    return int(Self(system).GetSafeCollisionEventSize());
}

// Both script objects are checked before the array, so the exception names the first missing
// argument. The return value is the number of events written, which can be smaller than the array;
// the remaining elements keep their old contents.
int GetCollisionEvents(MonoObject* gameObject, MonoObject* system, MonoArray* events)
{
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(gameObject);
    if (system == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    ParticleSystem& ps = Self(system);
    const Velka::GameObject* go = Scripting::GetNativeOrRaise<Velka::GameObject>(gameObject);
    if (events == nullptr)
        Scripting::RaiseNullException("The collision events array is null.");
    const int length = scripting_array_length(events);
    // Leaves before the address of element 0 is taken, since an empty array has none.
    if (length <= 0)
        return 0;
    // The stride of 40 bytes has to equal kScriptEventSize in CopyCollisionEvents, which advances
    // through the array by that amount.
    return int(ps.CopyCollisionEvents(*go, scripting_array_element_ptr(events, 0, 40), size_t(length)));
}

// Pairs the managed name with the address of its native function. A row with a null name ends a
// table, because the registration loop has no count to go by.
struct InternalCallRow
{
    const char* name;
    const void* function;
};

// Adjacent string literals are joined, so "get_time" becomes
// "VelkaEngine.ParticleSystem::get_time". The cast drops the function's signature, so the compiler
// cannot check it against the managed declaration; the two must be kept alike by hand.
#define VELKA_PARTICLE_CALL(managed, function)                                           \
    {                                                                                    \
        "VelkaEngine.ParticleSystem::" managed, reinterpret_cast<const void*>(&function) \
    }

const InternalCallRow kInternalCalls[] = {
    VELKA_PARTICLE_CALL("get_startDelay", GetStartDelay),
    VELKA_PARTICLE_CALL("set_startDelay", SetStartDelay),
    VELKA_PARTICLE_CALL("get_isPlaying", GetIsPlaying),
    VELKA_PARTICLE_CALL("get_isStopped", GetIsStopped),
    VELKA_PARTICLE_CALL("get_isPaused", GetIsPaused),
    VELKA_PARTICLE_CALL("get_loop", GetLoop),
    VELKA_PARTICLE_CALL("set_loop", SetLoop),
    VELKA_PARTICLE_CALL("get_playOnAwake", GetPlayOnAwake),
    VELKA_PARTICLE_CALL("set_playOnAwake", SetPlayOnAwake),
    VELKA_PARTICLE_CALL("get_time", GetTime),
    VELKA_PARTICLE_CALL("set_time", SetTime),
    VELKA_PARTICLE_CALL("get_duration", GetDuration),
    VELKA_PARTICLE_CALL("get_playbackSpeed", GetPlaybackSpeed),
    VELKA_PARTICLE_CALL("set_playbackSpeed", SetPlaybackSpeed),
    VELKA_PARTICLE_CALL("get_particleCount", GetParticleCount),
    VELKA_PARTICLE_CALL("get_enableEmission", GetEnableEmission),
    VELKA_PARTICLE_CALL("set_enableEmission", SetEnableEmission),
    VELKA_PARTICLE_CALL("get_emissionRate", GetEmissionRate),
    VELKA_PARTICLE_CALL("set_emissionRate", SetEmissionRate),
    VELKA_PARTICLE_CALL("get_startSpeed", GetStartSpeed),
    VELKA_PARTICLE_CALL("set_startSpeed", SetStartSpeed),
    VELKA_PARTICLE_CALL("get_startSize", GetStartSize),
    VELKA_PARTICLE_CALL("set_startSize", SetStartSize),
    VELKA_PARTICLE_CALL("INTERNAL_get_startColor", GetStartColor),
    VELKA_PARTICLE_CALL("INTERNAL_set_startColor", SetStartColor),
    VELKA_PARTICLE_CALL("get_startRotation", GetStartRotation),
    VELKA_PARTICLE_CALL("set_startRotation", SetStartRotation),
    VELKA_PARTICLE_CALL("get_startLifetime", GetStartLifetime),
    VELKA_PARTICLE_CALL("set_startLifetime", SetStartLifetime),
    VELKA_PARTICLE_CALL("get_gravityModifier", GetGravityModifier),
    VELKA_PARTICLE_CALL("set_gravityModifier", SetGravityModifier),
    VELKA_PARTICLE_CALL("get_maxParticles", GetMaxParticles),
    VELKA_PARTICLE_CALL("set_maxParticles", SetMaxParticles),
    VELKA_PARTICLE_CALL("get_simulationSpace", GetSimulationSpace),
    VELKA_PARTICLE_CALL("set_simulationSpace", SetSimulationSpace),
    VELKA_PARTICLE_CALL("get_randomSeed", GetRandomSeed),
    VELKA_PARTICLE_CALL("set_randomSeed", SetRandomSeed),
    VELKA_PARTICLE_CALL("SetParticles", SetParticles),
    VELKA_PARTICLE_CALL("GetParticles", GetParticles),
    VELKA_PARTICLE_CALL("Internal_Simulate", Simulate),
    VELKA_PARTICLE_CALL("Internal_Play", Play),
    VELKA_PARTICLE_CALL("Internal_Stop", Stop),
    VELKA_PARTICLE_CALL("Internal_Pause", Pause),
    VELKA_PARTICLE_CALL("Internal_Clear", Clear),
    VELKA_PARTICLE_CALL("Internal_IsAlive", IsAlive),
    VELKA_PARTICLE_CALL("INTERNAL_CALL_Emit", EmitCount),
    VELKA_PARTICLE_CALL("Internal_Emit", EmitParticle),
    {nullptr, nullptr},
};
#undef VELKA_PARTICLE_CALL
// The added 1 is the terminating row. Adding or removing a call fails the build until the number
// here is changed as well.
static_assert(sizeof(kInternalCalls) / sizeof(kInternalCalls[0]) == 47 + 1, "the scripts' ParticleSystem has 47 calls");

// These names belong to other managed classes, so they are written in full instead of through the
// macro's ParticleSystem prefix.
const InternalCallRow kCollisionCalls[] = {
    {"VelkaEngine.ParticleCollisionEvent::InstanceIDToCollider", reinterpret_cast<const void*>(&InstanceIDToCollider)},
    {"VelkaEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize", reinterpret_cast<const void*>(&GetSafeCollisionEventSize)},
    {"VelkaEngine.ParticleSystemExtensionsImpl::GetCollisionEvents", reinterpret_cast<const void*>(&GetCollisionEvents)},
    {nullptr, nullptr},
};
} // namespace particlesystembindings

// Walks both tables to their null rows, then lets the renderer register its own calls.
void RegisterParticleSystemInternalCalls()
{
    for (const particlesystembindings::InternalCallRow* table :
         {particlesystembindings::kInternalCalls, particlesystembindings::kCollisionCalls})
    {
        for (const particlesystembindings::InternalCallRow* row = table; row->name != nullptr; ++row)
            RegisterInternalCall(row->name, row->function);
    }
    RegisterParticleSystemRendererInternalCalls();
}
