// The internal calls of the scripts' ParticleEmitter, ParticleAnimator and
// ParticleRenderer. A script object without its native component raises a
// null-reference exception. Registered by the module's internal-call
// callback, in table order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"

// A named namespace: the unity build joins this file with the others.
namespace legacyparticlebindings
{
// The result is dereferenced without a test because GetNativeOrRaise raises instead of returning
// null. The calls below reach their native object through this lookup or its two siblings, so none
// of them tests the receiver itself.
ParticleEmitter& EmitterOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<ParticleEmitter>(self); }
ParticleAnimator& AnimatorOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<ParticleAnimator>(self); }
ParticleRenderer& RendererOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<ParticleRenderer>(self); }

// Negative values are stored as 0; NaN passes, as the field allows it.
float NonNegative(float value) { return value < 0.0f ? 0.0f : value; }

// The engine's value classes, from the receiver's assembly: the common
// class table is filled only once a domain has loaded the game.
MonoClass* EngineClass(MonoObject* self, const char* name)
{
    // Goes from the receiver's class to the image that holds it and looks the name up there. A
    // null result means the class was not found, and the array getters below then return null to
    // the script.
    MonoClass* own = scripting_object_get_class(self);
    return own != nullptr ? scripting_class_from_name(scripting_class_get_image(own), "VelkaEngine", name) : nullptr;
}

// Scripts see colours as floats while the animator keeps bytes, so a key read back moves in steps
// of 1/255: a stored 128 reads as about 0.502.
ColorRGBAf ToColor(const ColorRGBA32& c) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    // The four channels are converted one by one and narrowed to uint8_t. Emit3 and
    // SetColorAnimation both store colours through here.
    return ColorRGBA32(uint8_t(NormalizedToByte(c.r)), uint8_t(NormalizedToByte(c.g)), uint8_t(NormalizedToByte(c.b)),
                       uint8_t(NormalizedToByte(c.a)));
}

// The emitter's plain settings; the clamped ones are stored through NonNegative.
#define VELKA_LEGACY_EMITTER_FLOATS(X) \
    X(minSize, true)                   \
    X(maxSize, true)                   \
    X(minEnergy, true)                 \
    X(maxEnergy, true)                 \
    X(minEmission, true)               \
    X(maxEmission, true)               \
    X(emitterVelocityScale, false)     \
    X(angularVelocity, false)          \
    X(rndAngularVelocity, true)
// Makes one getter and setter pair for each row of the list above. With clamped true, as for
// minSize, a script value of -2 is stored as 0; with false, as for angularVelocity, -2 is stored
// as it is.
#define VELKA_LEGACY_FLOAT_ACCESSORS(field, clamped)                      \
    float Get_##field(MonoObject* self) { return EmitterOf(self).field; } \
    void Set_##field(MonoObject* self, float value) { EmitterOf(self).field = (clamped) ? NonNegative(value) : value; }
// The same list is expanded again in the call table below, so a field added to it gets both its
// functions and its two rows. The count in the static_assert must then grow by two.
VELKA_LEGACY_EMITTER_FLOATS(VELKA_LEGACY_FLOAT_ACCESSORS)
#undef VELKA_LEGACY_FLOAT_ACCESSORS

#define VELKA_LEGACY_VECTOR_ACCESSORS(prefix, receiver, field)                                     \
    void prefix##Get_##field(MonoObject* self, Vector3f* value) { *value = receiver(self).field; } \
    void prefix##Set_##field(MonoObject* self, const Vector3f* value) { receiver(self).field = *value; }
VELKA_LEGACY_VECTOR_ACCESSORS(Emitter, EmitterOf, worldVelocity)
VELKA_LEGACY_VECTOR_ACCESSORS(Emitter, EmitterOf, localVelocity)
VELKA_LEGACY_VECTOR_ACCESSORS(Emitter, EmitterOf, rndVelocity)
VELKA_LEGACY_VECTOR_ACCESSORS(Animator, AnimatorOf, worldRotationAxis)
VELKA_LEGACY_VECTOR_ACCESSORS(Animator, AnimatorOf, localRotationAxis)
VELKA_LEGACY_VECTOR_ACCESSORS(Animator, AnimatorOf, rndForce)
VELKA_LEGACY_VECTOR_ACCESSORS(Animator, AnimatorOf, force)
#undef VELKA_LEGACY_VECTOR_ACCESSORS

bool GetEmit(MonoObject* self) { return EmitterOf(self).IsEmitting(); }
void SetEmit(MonoObject* self, bool value) { EmitterOf(self).SetEmit(value); }
bool GetUseWorldSpace(MonoObject* self) { return EmitterOf(self).useWorldSpace; }
// Writes the flag and nothing else: the positions and velocities already held by the particles are
// not converted by this call.
void SetUseWorldSpace(MonoObject* self, bool value) { EmitterOf(self).useWorldSpace = value; }
bool GetRndRotation(MonoObject* self) { return EmitterOf(self).rndRotation; }
void SetRndRotation(MonoObject* self, bool value) { EmitterOf(self).rndRotation = value; }
bool GetEnabled(MonoObject* self) { return EmitterOf(self).GetEnabled(); }
void SetEnabled(MonoObject* self, bool value)
{
    ParticleEmitter& emitter = EmitterOf(self);
    // An unchanged value is dropped here, so the emitter's SetEnabled runs only when the state
    // really flips. A script that sets enabled to true every frame therefore costs one comparison.
    if (emitter.GetEnabled() != value)
        emitter.SetEnabled(value);
}
int GetParticleCount(MonoObject* self) { return EmitterOf(self).GetParticleCount(); }

// Gives the script a new array filled by ReadParticles. Editing its elements does not change the
// emitter; the script has to assign the array back, which arrives in SetParticles.
MonoArray* GetParticles(MonoObject* self)
{
    ParticleEmitter& emitter = EmitterOf(self);
    MonoClass* klass = EngineClass(self, "Particle");
    if (klass == nullptr)
        return nullptr;
    // Read once, so that the array's length and the number of records read into it are the same.
    const int count = emitter.GetParticleCount();
    // The element size is that of ScriptLegacyParticle, and the records are written straight into
    // the array's memory. The managed Particle struct must therefore keep the same fields, order
    // and size as the native one.
    MonoArray* array = scripting_array_new(klass, int(sizeof(ScriptLegacyParticle)), count);
    // An empty array has no element 0 to point at, so it is returned without asking for its
    // address. An emitter without particles thus gives an empty array, not null.
    if (array != nullptr && count > 0)
        emitter.ReadParticles(
            reinterpret_cast<ScriptLegacyParticle*>(scripting_array_element_ptr(array, 0, int(sizeof(ScriptLegacyParticle)))), 0, count);
    return array;
}
void SetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleEmitter& emitter = EmitterOf(self);
    // The lines after this use the array without another test, so they rely on the raise leaving
    // the function.
    if (particles == nullptr)
        Scripting::RaiseNullException("The particles array is null.");
    const int length = scripting_array_length(particles);
    // An empty array is passed on as a null pointer with length 0, again without taking the
    // address of a missing element. Otherwise the records are read in place from the managed
    // array, with the same layout rule as in GetParticles.
    const auto* records =
        length > 0
            ? reinterpret_cast<const ScriptLegacyParticle*>(scripting_array_element_ptr(particles, 0, int(sizeof(ScriptLegacyParticle))))
            : nullptr;
    emitter.WriteParticles(records, length);
}
void ClearParticles(MonoObject* self) { EmitterOf(self).ClearParticles(); }
// The count goes to the emitter as the script gave it; no range is applied here.
void Emit2(MonoObject* self, int count) { EmitterOf(self).ScriptEmit(count); }
// Structs arrive as pointers and numbers by value, and the order must be that of the managed
// declaration. The float colour is turned into bytes before the emitter sees it, while size and
// energy are passed without the clamping used by the setters above.
void Emit3(MonoObject* self, const Vector3f* position, const Vector3f* velocity, float size, float energy, const ColorRGBAf* color,
           float rotation, float angularVelocity)
{
    EmitterOf(self).EmitParticle(*position, *velocity, size, energy, ToBytes(*color), rotation, angularVelocity);
}
// Steps this one emitter at once with the script's own time step, within the call.
void Simulate(MonoObject* self, float deltaTime) { EmitterOf(self).UpdateParticleSystem(deltaTime); }

bool GetDoesAnimateColor(MonoObject* self) { return AnimatorOf(self).doesAnimateColor; }
void SetDoesAnimateColor(MonoObject* self, bool value) { AnimatorOf(self).doesAnimateColor = value; }
float GetSizeGrow(MonoObject* self) { return AnimatorOf(self).sizeGrow; }
void SetSizeGrow(MonoObject* self, float value) { AnimatorOf(self).sizeGrow = value; }
float GetDamping(MonoObject* self) { return AnimatorOf(self).GetDamping(); }
// Uses the animator's method, unlike the plain field write of sizeGrow above, so that any rule
// SetDamping keeps also holds for scripts. Autodestruct is handled the same way.
void SetDamping(MonoObject* self, float value) { AnimatorOf(self).SetDamping(value); }
bool GetAutodestruct(MonoObject* self) { return AnimatorOf(self).GetAutodestruct(); }
void SetAutodestruct(MonoObject* self, bool value) { AnimatorOf(self).SetAutodestruct(value); }
// Builds a new float array of kColorKeys elements from the animator's byte colours. Changing an
// element has no effect on the animator until the array is assigned back.
MonoArray* GetColorAnimation(MonoObject* self)
{
    ParticleAnimator& animator = AnimatorOf(self);
    MonoClass* klass = EngineClass(self, "Color");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(ColorRGBAf)), ParticleAnimator::kColorKeys);
    if (array == nullptr)
        return nullptr;
    auto* out = reinterpret_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, int(sizeof(ColorRGBAf))));
    for (int k = 0; k < ParticleAnimator::kColorKeys; ++k)
        out[k] = ToColor(animator.colorAnimation[k]);
    return array;
}
void SetColorAnimation(MonoObject* self, MonoArray* colors)
{
    ParticleAnimator& animator = AnimatorOf(self);
    if (colors == nullptr)
        Scripting::RaiseNullException("The colorAnimation array is null.");
    // Checked before the first key is written, so an array of the wrong length leaves the old keys
    // whole. It also keeps the loop below inside the array, as that loop runs to kColorKeys and
    // not to the array's length.
    if (scripting_array_length(colors) != ParticleAnimator::kColorKeys)
        Scripting::RaiseMonoException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    const auto* in = reinterpret_cast<const ColorRGBAf*>(scripting_array_element_ptr(colors, 0, int(sizeof(ColorRGBAf))));
    for (int k = 0; k < ParticleAnimator::kColorKeys; ++k)
        animator.colorAnimation[k] = ToBytes(in[k]);
}

int GetRenderMode(MonoObject* self) { return RendererOf(self).stretchParticles; }
// The integer is stored as given and has the meaning of LegacyParticleRenderMode: 1 is stretched
// and 2 is the sorted billboard, for example.
void SetRenderMode(MonoObject* self, int value) { RendererOf(self).stretchParticles = value; }
float GetLengthScale(MonoObject* self) { return RendererOf(self).lengthScale; }
void SetLengthScale(MonoObject* self, float value) { RendererOf(self).lengthScale = value; }
float GetVelocityScale(MonoObject* self) { return RendererOf(self).velocityScale; }
void SetVelocityScale(MonoObject* self, float value) { RendererOf(self).velocityScale = value; }
float GetCameraVelocityScale(MonoObject* self) { return RendererOf(self).cameraVelocityScale; }
void SetCameraVelocityScale(MonoObject* self, float value) { RendererOf(self).cameraVelocityScale = value; }
float GetMaxParticleSize(MonoObject* self) { return RendererOf(self).maxParticleSize; }
void SetMaxParticleSize(MonoObject* self, float value) { RendererOf(self).maxParticleSize = value; }
int GetXTile(MonoObject* self) { return RendererOf(self).GetUVAnimationXTile(); }
// Tile counts and cycles go through the renderer's setters, not straight to fields like the scales
// above, since the setters repair bad numbers and the sheet-frame table depends on the tile
// counts.
void SetXTile(MonoObject* self, int value) { RendererOf(self).SetUVAnimationXTile(value); }
int GetYTile(MonoObject* self) { return RendererOf(self).GetUVAnimationYTile(); }
void SetYTile(MonoObject* self, int value) { RendererOf(self).SetUVAnimationYTile(value); }
float GetCycles(MonoObject* self) { return RendererOf(self).GetUVAnimationCycles(); }
void SetCycles(MonoObject* self, float value) { RendererOf(self).SetUVAnimationCycles(value); }
// Copies the renderer's sheet-frame table into a new managed array. A grid of one cell has no
// table, so the script then gets an empty array and not null.
MonoArray* GetUVTiles(MonoObject* self)
{
    const dynamic_array<Rectf, 16>& frames = RendererOf(self).GetUVFrames();
    MonoClass* klass = EngineClass(self, "Rect");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(Rectf)), int(frames.size()));
    // The frames are copied as one block, which needs the managed Rect to have the layout of
    // Rectf. Four frames copy 4 * sizeof(Rectf) bytes; an empty table skips the copy and the
    // element address.
    if (array != nullptr && !frames.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(Rectf))), frames.data(), frames.size() * sizeof(Rectf));
    return array;
}
void SetUVTiles(MonoObject* self, MonoArray* tiles)
{
    ParticleRenderer& renderer = RendererOf(self);
    if (tiles == nullptr)
        Scripting::RaiseNullException("The uvTiles array is null.");
    const int length = scripting_array_length(tiles);
    // The managed rectangles are read in place as Rectf, so the layout rule of GetUVTiles holds in
    // this direction too. An empty array becomes a null pointer with count 0.
    const auto* in = length > 0 ? reinterpret_cast<const Rectf*>(scripting_array_element_ptr(tiles, 0, int(sizeof(Rectf)))) : nullptr;
    renderer.SetUVFrames(in, length);
}

// One entry of the table: the full managed name and the address of the native function behind it.
struct InternalCallRow
{
    const char* name;
    // Kept without its type so that functions of different signatures fit one table. The compiler
    // cannot compare it with the managed declaration, so a changed parameter list must be changed
    // on both sides by hand.
    const void* function;
};

// Adjacent string literals join, so "get_emit" becomes "VelkaEngine.ParticleEmitter::get_emit".
// The two macros below do the same for the other classes.
#define VELKA_EMITTER_CALL(managed, function)                                             \
    {                                                                                     \
        "VelkaEngine.ParticleEmitter::" managed, reinterpret_cast<const void*>(&function) \
    }
#define VELKA_ANIMATOR_CALL(managed, function)                                             \
    {                                                                                      \
        "VelkaEngine.ParticleAnimator::" managed, reinterpret_cast<const void*>(&function) \
    }
#define VELKA_RENDERER_CALL(managed, function)                                             \
    {                                                                                      \
        "VelkaEngine.ParticleRenderer::" managed, reinterpret_cast<const void*>(&function) \
    }
// Gives two rows for each float field and ends with a comma of its own, which is why the next row
// in the table follows the expansion without one.
#define VELKA_EMITTER_FLOAT_ROWS(field, clamped) \
    VELKA_EMITTER_CALL("get_" #field, Get_##field), VELKA_EMITTER_CALL("set_" #field, Set_##field),

// Each name must match a managed method exactly. The Vector3f properties have the INTERNAL_get_
// and INTERNAL_set_ names, and their functions pass the vector through a pointer instead of
// returning it. The row of nulls must stay last, because registration stops there.
const InternalCallRow kInternalCalls[] = {
    VELKA_EMITTER_CALL("get_emit", GetEmit),
    VELKA_EMITTER_CALL("set_emit", SetEmit),
    VELKA_LEGACY_EMITTER_FLOATS(VELKA_EMITTER_FLOAT_ROWS) VELKA_EMITTER_CALL("INTERNAL_get_worldVelocity", EmitterGet_worldVelocity),
    VELKA_EMITTER_CALL("INTERNAL_set_worldVelocity", EmitterSet_worldVelocity),
    VELKA_EMITTER_CALL("INTERNAL_get_localVelocity", EmitterGet_localVelocity),
    VELKA_EMITTER_CALL("INTERNAL_set_localVelocity", EmitterSet_localVelocity),
    VELKA_EMITTER_CALL("INTERNAL_get_rndVelocity", EmitterGet_rndVelocity),
    VELKA_EMITTER_CALL("INTERNAL_set_rndVelocity", EmitterSet_rndVelocity),
    VELKA_EMITTER_CALL("get_useWorldSpace", GetUseWorldSpace),
    VELKA_EMITTER_CALL("set_useWorldSpace", SetUseWorldSpace),
    VELKA_EMITTER_CALL("get_rndRotation", GetRndRotation),
    VELKA_EMITTER_CALL("set_rndRotation", SetRndRotation),
    VELKA_EMITTER_CALL("get_particles", GetParticles),
    VELKA_EMITTER_CALL("set_particles", SetParticles),
    VELKA_EMITTER_CALL("get_particleCount", GetParticleCount),
    VELKA_EMITTER_CALL("INTERNAL_CALL_ClearParticles", ClearParticles),
    VELKA_EMITTER_CALL("Emit2", Emit2),
    VELKA_EMITTER_CALL("Emit3", Emit3),
    VELKA_EMITTER_CALL("Simulate", Simulate),
    VELKA_EMITTER_CALL("get_enabled", GetEnabled),
    VELKA_EMITTER_CALL("set_enabled", SetEnabled),

    VELKA_ANIMATOR_CALL("get_doesAnimateColor", GetDoesAnimateColor),
    VELKA_ANIMATOR_CALL("set_doesAnimateColor", SetDoesAnimateColor),
    VELKA_ANIMATOR_CALL("INTERNAL_get_worldRotationAxis", AnimatorGet_worldRotationAxis),
    VELKA_ANIMATOR_CALL("INTERNAL_set_worldRotationAxis", AnimatorSet_worldRotationAxis),
    VELKA_ANIMATOR_CALL("INTERNAL_get_localRotationAxis", AnimatorGet_localRotationAxis),
    VELKA_ANIMATOR_CALL("INTERNAL_set_localRotationAxis", AnimatorSet_localRotationAxis),
    VELKA_ANIMATOR_CALL("get_sizeGrow", GetSizeGrow),
    VELKA_ANIMATOR_CALL("set_sizeGrow", SetSizeGrow),
    VELKA_ANIMATOR_CALL("INTERNAL_get_rndForce", AnimatorGet_rndForce),
    VELKA_ANIMATOR_CALL("INTERNAL_set_rndForce", AnimatorSet_rndForce),
    VELKA_ANIMATOR_CALL("INTERNAL_get_force", AnimatorGet_force),
    VELKA_ANIMATOR_CALL("INTERNAL_set_force", AnimatorSet_force),
    VELKA_ANIMATOR_CALL("get_damping", GetDamping),
    VELKA_ANIMATOR_CALL("set_damping", SetDamping),
    VELKA_ANIMATOR_CALL("get_autodestruct", GetAutodestruct),
    VELKA_ANIMATOR_CALL("set_autodestruct", SetAutodestruct),
    VELKA_ANIMATOR_CALL("get_colorAnimation", GetColorAnimation),
    VELKA_ANIMATOR_CALL("set_colorAnimation", SetColorAnimation),

    VELKA_RENDERER_CALL("get_particleRenderMode", GetRenderMode),
    VELKA_RENDERER_CALL("set_particleRenderMode", SetRenderMode),
    VELKA_RENDERER_CALL("get_lengthScale", GetLengthScale),
    VELKA_RENDERER_CALL("set_lengthScale", SetLengthScale),
    VELKA_RENDERER_CALL("get_velocityScale", GetVelocityScale),
    VELKA_RENDERER_CALL("set_velocityScale", SetVelocityScale),
    VELKA_RENDERER_CALL("get_cameraVelocityScale", GetCameraVelocityScale),
    VELKA_RENDERER_CALL("set_cameraVelocityScale", SetCameraVelocityScale),
    VELKA_RENDERER_CALL("get_maxParticleSize", GetMaxParticleSize),
    VELKA_RENDERER_CALL("set_maxParticleSize", SetMaxParticleSize),
    VELKA_RENDERER_CALL("get_uvAnimationXTile", GetXTile),
    VELKA_RENDERER_CALL("set_uvAnimationXTile", SetXTile),
    VELKA_RENDERER_CALL("get_uvAnimationYTile", GetYTile),
    VELKA_RENDERER_CALL("set_uvAnimationYTile", SetYTile),
    VELKA_RENDERER_CALL("get_uvAnimationCycles", GetCycles),
    VELKA_RENDERER_CALL("set_uvAnimationCycles", SetCycles),
    VELKA_RENDERER_CALL("get_uvTiles", GetUVTiles),
    VELKA_RENDERER_CALL("set_uvTiles", SetUVTiles),
    {nullptr, nullptr},
};
#undef VELKA_EMITTER_FLOAT_ROWS
#undef VELKA_RENDERER_CALL
#undef VELKA_ANIMATOR_CALL
#undef VELKA_EMITTER_CALL
#undef VELKA_LEGACY_EMITTER_FLOATS
// The emitter has 39 rows, 18 of them from the nine float fields, and the animator and renderer
// have 18 each: 39 + 18 + 18 = 75. The added 1 is the closing null row.
static_assert(sizeof(kInternalCalls) / sizeof(kInternalCalls[0]) == 75 + 1, "the legacy particle classes have 75 calls");
} // namespace legacyparticlebindings

// Walks the table until the first null name and does not use its size, so a row placed behind the
// closing one would never be registered.
void RegisterParticlesLegacyBindings()
{
    for (const legacyparticlebindings::InternalCallRow* row = legacyparticlebindings::kInternalCalls; row->name != nullptr; ++row)
        RegisterInternalCall(row->name, row->function);
}
