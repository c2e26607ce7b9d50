#pragma once
// Private to the physics scripting bindings: what their files share (the
// managed hit and contact records, the finite checks, the wrapper helpers)
// and the table of each binding family, which RegisterPhysicsInternalCalls
// registers in order.
// Threading: main thread (and the threads scripts call from), as the calls
// are made.
// Errors: bad values from scripts are logged once and refused; a missing
// native object raises in the script.
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

class Object;

// The managed hit and contact records hold collider references, so their
// layout is not the engine's: every field is written at the offset the
// engine assembly gives it, checked against the managed size.
namespace physicsrecords
{
struct Field
{
    const char* name;
    int width;
};
template<int N>
struct RecordLayout
{
    MonoClass* klass = nullptr;
    int size = -1;
    int offsets[N] = {};
    bool complete = false;
};

// The common class when the scripting manager has one, else by name.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name);

enum HitField
{
    kHitPoint,
    kHitNormal,
    kHitFace,
    kHitDistance,
    kHitUV,
    kHitCollider,
    kHitFieldCount
};
const RecordLayout<kHitFieldCount>* HitLayout();

// Writes a hit into a managed record; collider is the wrapper (or null).
void WriteHit(void* record, const Vector3f& point, const Vector3f& normal, int face, float distance, const Vector2f& uv,
              MonoObject* collider);
void ClearHitCollider(void* record);

enum ContactField
{
    kContactPoint,
    kContactNormal,
    kContactThis,
    kContactOther,
    kContactFieldCount
};
const RecordLayout<kContactFieldCount>* ContactLayout();
} // namespace physicsrecords

// A script's NaN or infinite value would spread through the solver: it never
// reaches the physics layer. Each call site logs it once for the whole run.
namespace physicsfinite
{
inline bool Finite(float value) { return std::isfinite(value); }
inline bool Finite(const Vector3f& v) { return IsFinite(v); }
// A query's maximum distance may be infinite (no limit), never NaN.
struct Distance
{
    float value;
};
inline bool Finite(Distance d) { return !std::isnan(d.value); }
template<class... T>
bool AllFinite(const T&... values)
{
    return (Finite(values) && ...);
}
} // namespace physicsfinite
#define VELKA_FINITE_OR_LOG(what, outcome, instanceID, ...)                                                                            \
    VELKA_FINITE_OR_ERROR_ONCE(physicsfinite::AllFinite(__VA_ARGS__), instanceID, "%s was given a value that is not finite; %s", what, \
                               outcome)

// Physics, the colliders and PhysicMaterial.
namespace physicsbindings
{
template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

inline MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }
inline int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }
} // namespace physicsbindings

// The queries' record writers, which the character controller's hit shares.
namespace physicsquerybindings
{
MonoObject* WrapperOf(Object* object);
template<class T>
void StoreField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &value, sizeof(T));
}
void StoreReference(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value);
} // namespace physicsquerybindings

// One table a binding family, in the order they are registered.
extern const InternalCallTable kPhysicsBindings;
extern const InternalCallTable kPhysicsQueryBindings;
extern const InternalCallTable kRigidbodyBindings;
extern const InternalCallTable kJointBindings;
extern const InternalCallTable kColliderBindings;
extern const InternalCallTable kWheelColliderBindings;
extern const InternalCallTable kPhysicMaterialBindings;
extern const InternalCallTable kCharacterControllerBindings;
extern const InternalCallTable kClothBindings;
