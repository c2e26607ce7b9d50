// The internal calls of Cloth.
#include <algorithm>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/PrimitiveColliders.h"

// Cloth.
namespace clothbindings
{
// Raising skips destructors: every call resolves its cloth before anything
// with one exists on its frame.
Cloth* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<Cloth>(self); }

// The scripts carry the solver frequency as one byte; larger values saturate
// instead of wrapping to a small (or zero) frequency.
constexpr uint32_t kMaxScriptSolverFrequency = 255;

// Looks the class up in the image that holds the class of self, under the VelkaEngine namespace,
// so the result belongs to the same assembly as the calling wrapper. Each caller has put self
// through Self before it gets here. A null result makes those callers return null to the script.
MonoClass* EngineClass(MonoObject* self, const char* name)
{
    MonoClass* own = scripting_object_get_class(self);
    return own != nullptr ? scripting_class_from_name(scripting_class_get_image(own), "VelkaEngine", name) : nullptr;
}

// Copies native vectors into a new managed array in one block. The memcpy relies on the managed
// Vector3 having the same layout as Vector3f. The script gets a snapshot: writing to its elements
// doesn't reach the cloth.
MonoArray* VectorArray(MonoObject* self, const dynamic_array<Vector3f>& values)
{
    MonoClass* klass = EngineClass(self, "Vector3");
    if (klass == nullptr)
        return nullptr;
    // An empty source still allocates, so a cloth with no vertices reads as a zero-length array.
    // Null is left for a missing class or a failed allocation.
    MonoArray* array = scripting_array_new(klass, int(sizeof(Vector3f)), int(values.size()));
    // The empty case is skipped because a zero-length array has no element 0 to take the address
    // of.
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(Vector3f))), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

// A null wrapper becomes ID 0 instead of being dropped, so an empty slot in a script's collider
// array keeps its index in the cloth's list.
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// The plain accessors from here on do no checking beyond resolving the wrapper. A value goes to
// the cloth's setter as the script gave it, so any limit belongs in that setter, where native
// callers meet it too.
float GetBendingStiffness(MonoObject* self) { return Self(self)->GetBendingStiffness(); }
void SetBendingStiffness(MonoObject* self, float value) { Self(self)->SetBendingStiffness(value); }
float GetStretchingStiffness(MonoObject* self) { return Self(self)->GetStretchingStiffness(); }
void SetStretchingStiffness(MonoObject* self, float value) { Self(self)->SetStretchingStiffness(value); }
float GetDamping(MonoObject* self) { return Self(self)->GetDamping(); }
void SetDamping(MonoObject* self, float value) { Self(self)->SetDamping(value); }
bool GetUseGravity(MonoObject* self) { return Self(self)->GetUseGravity(); }
void SetUseGravity(MonoObject* self, bool value) { Self(self)->SetUseGravity(value); }
// Vectors cross by pointer in both directions: a getter writes into storage the caller owns, and a
// setter reads through the pointer during the call and doesn't keep it here. The table registers
// these four under INTERNAL_ names.
void GetExternalAcceleration(MonoObject* self, Vector3f* value) { *value = Self(self)->GetExternalAcceleration(); }
void SetExternalAcceleration(MonoObject* self, const Vector3f* value) { Self(self)->SetExternalAcceleration(*value); }
void GetRandomAcceleration(MonoObject* self, Vector3f* value) { *value = Self(self)->GetRandomAcceleration(); }
void SetRandomAcceleration(MonoObject* self, const Vector3f* value) { Self(self)->SetRandomAcceleration(*value); }
float GetWorldVelocityScale(MonoObject* self) { return Self(self)->GetWorldVelocityScale(); }
void SetWorldVelocityScale(MonoObject* self, float value) { Self(self)->SetWorldVelocityScale(value); }
float GetWorldAccelerationScale(MonoObject* self) { return Self(self)->GetWorldAccelerationScale(); }
void SetWorldAccelerationScale(MonoObject* self, float value) { Self(self)->SetWorldAccelerationScale(value); }
float GetFriction(MonoObject* self) { return Self(self)->GetFriction(); }
void SetFriction(MonoObject* self, float value) { Self(self)->SetFriction(value); }
float GetCollisionMassScale(MonoObject* self) { return Self(self)->GetCollisionMassScale(); }
void SetCollisionMassScale(MonoObject* self, float value) { Self(self)->SetCollisionMassScale(value); }
// The flags travel as floats: NaN, like any value but 0, turns one on.
float GetUseContinuousCollision(MonoObject* self) { return Self(self)->GetUseContinuousCollision() ? 1.0f : 0.0f; }
// Since any nonzero value counts, 0.5 and -1 both turn the flag on, while 0 and -0 turn it off.
// The getter gives back exactly 1 or 0, so a script may read a different number from the one it
// wrote.
void SetUseContinuousCollision(MonoObject* self, float value) { Self(self)->SetUseContinuousCollision(value != 0.0f); }
float GetUseVirtualParticles(MonoObject* self) { return Self(self)->GetUseVirtualParticles() ? 1.0f : 0.0f; }
void SetUseVirtualParticles(MonoObject* self, float value) { Self(self)->SetUseVirtualParticles(value != 0.0f); }
bool GetEnabled(MonoObject* self) { return Self(self)->GetEnabled(); }
void SetEnabled(MonoObject* self, bool value) { Self(self)->SetEnabled(value); }
// The cap is applied to the returned value only. The native field is 32 bits wide and can hold
// more, for example from serialized data: a stored 500 reads as 255 here and stays 500 until
// something sets it.
uint32_t GetSolverFrequency(MonoObject* self) { return std::min(Self(self)->GetSolverFrequency(), kMaxScriptSolverFrequency); }
// Clamped before the cloth sees it: 300 is stored as 255, where cutting it to one byte would give
// 44, and 256 would give 0. Zero has no lower bound here and is passed on.
void SetSolverFrequency(MonoObject* self, uint32_t value) { Self(self)->SetSolverFrequency(std::min(value, kMaxScriptSolverFrequency)); }
float GetSleepThreshold(MonoObject* self) { return Self(self)->GetSleepThreshold(); }
void SetSleepThreshold(MonoObject* self, float value) { Self(self)->SetSleepThreshold(value); }

// The argument is evaluated before VectorArray runs, so a wrapper without a cloth raises before
// any class lookup or allocation.
MonoArray* GetVertices(MonoObject* self) { return VectorArray(self, Self(self)->GetVertices()); }
MonoArray* GetNormals(MonoObject* self) { return VectorArray(self, Self(self)->GetNormals()); }
void ClearTransformMotion(MonoObject* self) { Self(self)->ClearTransformMotion(); }
void SetEnabledFading(MonoObject* self, bool enabled, float fadeTime) { Self(self)->SetEnabledFading(enabled, fadeTime); }

// The coefficient calls treat managed elements as this struct, two packed floats. A field added on
// the native side alone would shift every element after the first, so the build stops instead. The
// managed struct isn't checked and has to be changed together with this one.
static_assert(sizeof(ClothConstrainCoefficients) == 8);
// Same block copy as VectorArray, with the element size taken from the native struct: three
// coefficients copy 24 bytes. It works because the elements hold no object references.
MonoArray* GetCoefficients(MonoObject* self)
{
    Cloth* cloth = Self(self);
    MonoClass* klass = EngineClass(self, "ClothSkinningCoefficient");
    if (klass == nullptr)
        return nullptr;
    const auto& values = cloth->GetCoefficients();
    MonoArray* array = scripting_array_new(klass, int(sizeof(ClothConstrainCoefficients)), int(values.size()));
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(ClothConstrainCoefficients))), values.data(),
                    values.size() * sizeof(ClothConstrainCoefficients));
    return array;
}
// Hands the cloth a pointer straight into the managed array, without an intermediate copy. The
// pointer is good only for the duration of this call, so the cloth has to copy whatever it keeps.
void SetCoefficients(MonoObject* self, MonoArray* values)
{
    Cloth* cloth = Self(self);
    // Unlike the collider setters, this one raises nothing itself for a null array; the length
    // alone decides what follows.
    const int count = scripting_array_length_safe(values);
    // With a count of 0, first stays null and no element address is taken. The zero count is still
    // passed on, so the cloth's own length check decides whether it is accepted.
    const auto* first = count > 0 ? reinterpret_cast<const ClothConstrainCoefficients*>(
                                        scripting_array_element_ptr(values, 0, int(sizeof(ClothConstrainCoefficients))))
                                  : nullptr;
    cloth->SetCoefficients(first, size_t(count));
}

// Turns the script's references into instance IDs, so the cloth stores PPtrs and no managed
// pointers. Null raises, whereas an empty array is valid and passes an empty list.
void SetCapsuleColliders(MonoObject* self, MonoArray* values)
{
    // The null array is reported before the wrapper.
    if (values == nullptr)
        Scripting::RaiseNullException("capsuleColliders array is null");
    // Has to stay above the vector: if this raised with the vector already built, its destructor
    // would be skipped and its memory leaked.
    Cloth* cloth = Self(self);
    const int count = scripting_array_length(values);
    std::vector<PPtr<CapsuleCollider>> colliders(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        colliders[size_t(i)] = PPtr<CapsuleCollider>(InstanceIDOf(scripting_array_get_object(values, i)));
    cloth->SetCapsuleColliders(colliders);
}

// The scripts' pair: two object references.
struct ScriptSpherePair
{
    // The setter overlays this struct on the array's memory and steps by its size, so the order
    // and number of fields must match the managed pair. A third managed field would misplace every
    // pair after the first.
    MonoObject* first;
    MonoObject* second;
};
// Follows SetCapsuleColliders in its null check and order of steps, but the elements are value
// types holding two references, so they are read in place and not fetched as objects.
void SetSphereColliders(MonoObject* self, MonoArray* values)
{
    if (values == nullptr)
        Scripting::RaiseNullException("sphereColliders array is null");
    Cloth* cloth = Self(self);
    const int count = scripting_array_length(values);
    std::vector<Cloth::SpherePair> colliders(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto* pair = reinterpret_cast<const ScriptSpherePair*>(scripting_array_element_ptr(values, i, int(sizeof(ScriptSpherePair))));
        // Each side is converted on its own, so a pair with only one sphere set keeps that sphere
        // and gets ID 0 for the other.
        colliders[size_t(i)] = {PPtr<SphereCollider>(InstanceIDOf(pair->first)), PPtr<SphereCollider>(InstanceIDOf(pair->second))};
    }
    cloth->SetSphereColliders(colliders);
}
// The reverse of InstanceIDOf for the getters: a missing object becomes a null reference, which
// keeps the array the same length as the cloth's list.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Where a field of a managed value type lies inside one array element.
int ElementFieldOffset(MonoClass* klass, const char* name)
{
    // The runtime reports field offsets as if the value were boxed, counting the object header,
    // but array elements have no header. With a 16-byte header, fields reported at 16 and 24 lie
    // at 0 and 8 in the element.
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    // Not found gives -1 because 0 is a valid offset, that of the first field.
    return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
}

// Each stored reference dereferenced (loading it when needed) and wrapped;
// one that no longer resolves reads null.
MonoArray* GetCapsuleColliders(MonoObject* self)
{
    Cloth* cloth = Self(self);
    MonoClass* klass = EngineClass(self, "CapsuleCollider");
    if (klass == nullptr)
        return nullptr;
    const std::vector<PPtr<CapsuleCollider>>& colliders = cloth->GetCapsuleColliders();
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), int(colliders.size()));
    // The null test sits in the loop condition, so a failed allocation skips the loop and null is
    // returned.
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        scripting_array_set_object(array, int(i), WrapperOf(static_cast<CapsuleCollider*>(colliders[i])));
    return array;
}

// Fills an array of managed structs field by field. Size and offsets come from the runtime's own
// description of the class, so this getter, unlike the setter, doesn't depend on ScriptSpherePair.
MonoArray* GetSphereColliders(MonoObject* self)
{
    Cloth* cloth = Self(self);
    MonoClass* klass = EngineClass(self, "ClothSphereColliderPair");
    if (klass == nullptr)
        return nullptr;
    const int elementSize = scripting_class_array_element_size(klass);
    const int firstOffset = ElementFieldOffset(klass, "first");
    const int secondOffset = ElementFieldOffset(klass, "second");
    // Checked before allocating: with an unknown size or offset the stores below would land on the
    // wrong bytes.
    if (elementSize <= 0 || firstOffset < 0 || secondOffset < 0)
        return nullptr;
    const std::vector<Cloth::SpherePair>& pairs = cloth->GetSphereColliders();
    MonoArray* array = scripting_array_new(klass, elementSize, int(pairs.size()));
    for (size_t i = 0; array != nullptr && i < pairs.size(); ++i)
    {
        // With 16-byte elements, index 2 starts 32 bytes into the data, and a second field at
        // offset 8 is written at byte 40.
        char* element = scripting_array_element_ptr(array, int(i), elementSize);
        // References are stored through the runtime's GC call, not by memcpy as for the float
        // arrays, because a collector using write barriers must be told of each reference written
        // to the heap.
        scripting_gc_store_object(element + firstOffset, WrapperOf(static_cast<SphereCollider*>(pairs[i].first)));
        scripting_gc_store_object(element + secondOffset, WrapperOf(static_cast<SphereCollider*>(pairs[i].second)));
    }
    return array;
}
} // namespace clothbindings

// Pairs each managed method name with its native function. The compiler can't check the strings or
// compare signatures with the script side, so a rename or a changed parameter has to be made in
// both places. The selfCollision entries use shared stubs that never resolve a cloth, matching the
// constant false and the empty setter in the class.
#define VELKA_CLOTH_BINDINGS_LIST(X)                                                                  \
    X("VelkaEngine.Cloth::get_sleepThreshold", clothbindings::GetSleepThreshold)                      \
    X("VelkaEngine.Cloth::set_sleepThreshold", clothbindings::SetSleepThreshold)                      \
    X("VelkaEngine.Cloth::get_bendingStiffness", clothbindings::GetBendingStiffness)                  \
    X("VelkaEngine.Cloth::set_bendingStiffness", clothbindings::SetBendingStiffness)                  \
    X("VelkaEngine.Cloth::get_stretchingStiffness", clothbindings::GetStretchingStiffness)            \
    X("VelkaEngine.Cloth::set_stretchingStiffness", clothbindings::SetStretchingStiffness)            \
    X("VelkaEngine.Cloth::get_damping", clothbindings::GetDamping)                                    \
    X("VelkaEngine.Cloth::set_damping", clothbindings::SetDamping)                                    \
    X("VelkaEngine.Cloth::INTERNAL_get_externalAcceleration", clothbindings::GetExternalAcceleration) \
    X("VelkaEngine.Cloth::INTERNAL_set_externalAcceleration", clothbindings::SetExternalAcceleration) \
    X("VelkaEngine.Cloth::INTERNAL_get_randomAcceleration", clothbindings::GetRandomAcceleration)     \
    X("VelkaEngine.Cloth::INTERNAL_set_randomAcceleration", clothbindings::SetRandomAcceleration)     \
    X("VelkaEngine.Cloth::get_useGravity", clothbindings::GetUseGravity)                              \
    X("VelkaEngine.Cloth::set_useGravity", clothbindings::SetUseGravity)                              \
    X("VelkaEngine.Cloth::get_selfCollision", SharedInternalCall::ReturnFalse)                        \
    X("VelkaEngine.Cloth::set_selfCollision", SharedInternalCall::DoNothing)                          \
    X("VelkaEngine.Cloth::get_enabled", clothbindings::GetEnabled)                                    \
    X("VelkaEngine.Cloth::set_enabled", clothbindings::SetEnabled)                                    \
    X("VelkaEngine.Cloth::get_vertices", clothbindings::GetVertices)                                  \
    X("VelkaEngine.Cloth::get_normals", clothbindings::GetNormals)                                    \
    X("VelkaEngine.Cloth::get_friction", clothbindings::GetFriction)                                  \
    X("VelkaEngine.Cloth::set_friction", clothbindings::SetFriction)                                  \
    X("VelkaEngine.Cloth::get_collisionMassScale", clothbindings::GetCollisionMassScale)              \
    X("VelkaEngine.Cloth::set_collisionMassScale", clothbindings::SetCollisionMassScale)              \
    X("VelkaEngine.Cloth::get_useContinuousCollision", clothbindings::GetUseContinuousCollision)      \
    X("VelkaEngine.Cloth::set_useContinuousCollision", clothbindings::SetUseContinuousCollision)      \
    X("VelkaEngine.Cloth::get_useVirtualParticles", clothbindings::GetUseVirtualParticles)            \
    X("VelkaEngine.Cloth::set_useVirtualParticles", clothbindings::SetUseVirtualParticles)            \
    X("VelkaEngine.Cloth::INTERNAL_CALL_ClearTransformMotion", clothbindings::ClearTransformMotion)   \
    X("VelkaEngine.Cloth::get_coefficients", clothbindings::GetCoefficients)                          \
    X("VelkaEngine.Cloth::set_coefficients", clothbindings::SetCoefficients)                          \
    X("VelkaEngine.Cloth::get_worldVelocityScale", clothbindings::GetWorldVelocityScale)              \
    X("VelkaEngine.Cloth::set_worldVelocityScale", clothbindings::SetWorldVelocityScale)              \
    X("VelkaEngine.Cloth::get_worldAccelerationScale", clothbindings::GetWorldAccelerationScale)      \
    X("VelkaEngine.Cloth::set_worldAccelerationScale", clothbindings::SetWorldAccelerationScale)      \
    X("VelkaEngine.Cloth::SetEnabledFading", clothbindings::SetEnabledFading)                         \
    X("VelkaEngine.Cloth::get_solverFrequency", clothbindings::GetSolverFrequency)                    \
    X("VelkaEngine.Cloth::set_solverFrequency", clothbindings::SetSolverFrequency)                    \
    X("VelkaEngine.Cloth::get_capsuleColliders", clothbindings::GetCapsuleColliders)                  \
    X("VelkaEngine.Cloth::set_capsuleColliders", clothbindings::SetCapsuleColliders)                  \
    X("VelkaEngine.Cloth::get_sphereColliders", clothbindings::GetSphereColliders)                    \
    X("VelkaEngine.Cloth::set_sphereColliders", clothbindings::SetSphereColliders)
// The list macro is expanded here and undefined right after, so new entries must go into the list
// above this line.
VELKA_INTERNAL_CALL_TABLE(kClothBindings, VELKA_CLOTH_BINDINGS_LIST)
#undef VELKA_CLOTH_BINDINGS_LIST
