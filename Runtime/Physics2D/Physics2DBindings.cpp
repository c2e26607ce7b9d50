// The internal calls of the 2D physics scripting API: the settings, the
// switches and the rigidbody, collider, material and constant-force rows
// here, the queries', joints' and effectors' functions beside their classes,
// and the module's one table of them all (Physics2DCallList.h), registered
// by the module's internal-call callback in table order; and the managed
// "Collision2D" of collision messages.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Physics2DBindingCalls.h"
#include "Runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Queries/RaycastHit2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

// A named namespace: the unity build joins this file with the others.
namespace physics2dbindings
{
// Without settings the getters answer the defaults' zero and setters do nothing.
template<class T, T (Physics2DSettings::*get)() const>
T Setting()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The getter is a template argument, so each setting becomes a plain function whose address
    // the call table can hold. T() is 0 for a number and false for a bool.
    return settings != nullptr ? (settings->*get)() : T();
}
// Shared by the setters made by the two macros below. T is deduced from both the setter and the
// value, so the two must agree exactly; an int handed to a float setter would not compile here.
template<class T>
void Store(void (Physics2DSettings::*set)(T), T value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*set)(value);
}

// The clamps let NaN through and the solver would spread it to every body:
// a script's non-finite value is refused instead.
bool Finite(float value) { return std::isfinite(value); }
// An overload for vectors, so that AcceptFinite can test a float or a Vector2f with the same code.
bool Finite(const Vector2f& value) { return IsFinite(value); }
// Tests a value before it is stored and logs an error if it is refused. The callers store only
// when this returns true, so a refused value leaves the old one in force and the script carries
// on. The instance ID ties the message to an object; the global settings have none and leave it at
// 0.
template<class T>
bool AcceptFinite(const char* what, const char* owner, const T& value, int instanceID = 0)
{
    return VELKA_FINITE_OR_ERROR(Finite(value), instanceID, "%s was given a value that is not finite; the %s is left unchanged.", what,
                                 owner);
}

// Makes one setter for each integer or bool setting. Such values cannot be NaN or infinite, so
// they go to the settings without the finite test that the float setters below need.
#define VELKA_PHYSICS2D_STORE(Name, Type) \
    void Set##Name(Type value) { Store(&Physics2DSettings::Set##Name, value); }
// The name must match a Physics2DSettings setter exactly, because the macro pastes it into both
// the function made here and the member it calls.
VELKA_PHYSICS2D_STORE(VelocityIterations, int)
VELKA_PHYSICS2D_STORE(PositionIterations, int)
VELKA_PHYSICS2D_STORE(QueriesHitTriggers, bool)
VELKA_PHYSICS2D_STORE(QueriesStartInColliders, bool)
VELKA_PHYSICS2D_STORE(ChangeStopsCallbacks, bool)
#undef VELKA_PHYSICS2D_STORE
#define VELKA_PHYSICS2D_TUNING(Name, managed)                     \
    void Set##Name(float value)                                   \
    {                                                             \
        if (AcceptFinite("Physics2D." managed, "setting", value)) \
            Store(&Physics2DSettings::Set##Name, value);          \
    }
VELKA_PHYSICS2D_TUNING(VelocityThreshold, "velocityThreshold")
VELKA_PHYSICS2D_TUNING(MaxLinearCorrection, "maxLinearCorrection")
VELKA_PHYSICS2D_TUNING(MaxAngularCorrection, "maxAngularCorrection")
VELKA_PHYSICS2D_TUNING(MaxTranslationSpeed, "maxTranslationSpeed")
VELKA_PHYSICS2D_TUNING(MaxRotationSpeed, "maxRotationSpeed")
VELKA_PHYSICS2D_TUNING(MinPenetrationForPenalty, "minPenetrationForPenalty")
VELKA_PHYSICS2D_TUNING(BaumgarteScale, "baumgarteScale")
VELKA_PHYSICS2D_TUNING(BaumgarteTimeOfImpactScale, "baumgarteTOIScale")
VELKA_PHYSICS2D_TUNING(TimeToSleep, "timeToSleep")
VELKA_PHYSICS2D_TUNING(LinearSleepTolerance, "linearSleepTolerance")
VELKA_PHYSICS2D_TUNING(AngularSleepTolerance, "angularSleepTolerance")
#undef VELKA_PHYSICS2D_TUNING

void GetGravity(Vector2f* value)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *value = settings != nullptr ? settings->GetGravity() : Vector2f(0, 0);
}
void SetGravity(const Vector2f* value)
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The settings are tested first, so without them a bad gravity is dropped without a message.
    // The float setters above test the value first and would report it even then.
    if (settings != nullptr && AcceptFinite("Physics2D.gravity", "setting", *value))
        settings->SetGravity(*value);
}
// Through the world manager, which re-filters the colliders on the two layers.
void IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    // The settings are written directly only when there is no manager, and then no colliders are
    // re-filtered. Writing them directly while a manager exists would leave existing pairs on the
    // old rule.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore);
    else if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->IgnoreLayerCollision(layer1, layer2, ignore);
}
bool GetIgnoreLayerCollision(int layer1, int layer2)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings no pair of layers counts as ignored.
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}

// Runs for a managed material under construction: it makes the native material and then ties the
// two together, so that later calls on the same wrapper can find the native side.
void Material_Create(MonoObject* self, ICallString name)
{
    // The UTF-8 copy of the name is a temporary that lives until the end of this statement, so the
    // pointer is good only during the call. A null name becomes the empty name.
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript(name.IsNull() ? "" : name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
float Material_GetFriction(MonoObject* self) { return Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->GetFriction(); }
void Material_SetFriction(MonoObject* self, float value)
{
    // The wrapper is resolved before the value is tested: a dead material raises whatever the
    // value is, and the instance ID for the error message comes from the live object.
    PhysicsMaterial2D* material = Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self);
    if (AcceptFinite("PhysicsMaterial2D.friction", "material", value, material->GetInstanceID()))
        material->SetFriction(value);
}
float Material_GetBounciness(MonoObject* self) { return Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->GetBounciness(); }
void Material_SetBounciness(MonoObject* self, float value)
{
    PhysicsMaterial2D* material = Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self);
    if (AcceptFinite("PhysicsMaterial2D.bounciness", "material", value, material->GetInstanceID()))
        material->SetBounciness(value);
}


// Turns a native object into the managed one a script sees. Null stays null, so callers can pass
// an optional rigidbody, material or collider straight through.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// A collider argument that may be null or destroyed.
Collider2D* OptionalCollider(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // Unlike GetNativeOrRaise this does not raise. A destroyed object has no cached pointer, and
    // the cast turns that null, or an object that is not a collider, into null, which the callers
    // treat as no collider.
    return dynamic_cast<Collider2D*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)));
}

// A null or identical pair is neither ignored nor touching.
bool DistinctPair(const Collider2D* first, const Collider2D* second) { return first != nullptr && second != nullptr && first != second; }
void IgnoreCollision(MonoObject* a, MonoObject* b, bool ignore)
{
    Collider2D* first = OptionalCollider(a);
    Collider2D* second = OptionalCollider(b);
    Physics2DManager* manager = GetPhysics2DManager();
    // The pair is tested before the manager sees it, so a script that passes null, a destroyed
    // collider or the same collider twice gets no effect and no exception.
    if (manager != nullptr && DistinctPair(first, second))
        manager->IgnoreCollision(first, second, ignore);
}
bool GetIgnoreCollision(MonoObject* a, MonoObject* b)
{
    Collider2D* first = OptionalCollider(a);
    Collider2D* second = OptionalCollider(b);
    const Physics2DManager* manager = GetPhysics2DManager();
    // The checks run left to right, so the manager is asked only about two live, different
    // colliders. Every other case answers false.
    return manager != nullptr && DistinctPair(first, second) && manager->GetIgnoreCollision(first, second);
}
bool IsTouching(MonoObject* a, MonoObject* b)
{
    Collider2D* first = OptionalCollider(a);
    Collider2D* second = OptionalCollider(b);
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && DistinctPair(first, second) && manager->IsTouching(first, second);
}
bool IsTouchingLayers(MonoObject* collider, int layerMask)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    // The collider is optional here, so a destroyed one reaches the manager as null and does not
    // raise. The member version, Shape_IsTouchingLayers, raises for it instead.
    return manager != nullptr && manager->IsTouchingLayers(OptionalCollider(collider), layerMask);
}

// The manager's class handle, else the engine assembly's class of that name.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    // The handle is a pointer to a member, so one function serves every class kept in the common
    // table. The lookup by name covers a table that is absent or has no such class yet. The result
    // is null when the engine image is absent too, and callers must test for that.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

// Rigidbody2D.
Rigidbody2D* Body(MonoObject* self) { return Scripting::GetNativeOrRaise<Rigidbody2D>(self); }
// Vectors cross the boundary through pointers: getters write to the caller's struct and setters
// read from it. Body resolves the wrapper first and raises if there is no native rigidbody, so
// nothing is written in that case.
void Body_GetPosition(MonoObject* self, Vector2f* out) { *out = Body(self)->GetPosition(); }
void Body_SetPosition(MonoObject* self, const Vector2f* value) { Body(self)->SetPosition(*value); }
float Body_GetRotation(MonoObject* self) { return Body(self)->GetRotation(); }
void Body_SetRotation(MonoObject* self, float value) { Body(self)->SetRotation(value); }
void Body_MovePosition(MonoObject* self, const Vector2f* value) { Body(self)->MovePosition(*value); }
void Body_MoveRotation(MonoObject* self, float value) { Body(self)->MoveRotation(value); }
void Body_GetVelocity(MonoObject* self, Vector2f* out) { *out = Body(self)->GetVelocity(); }
void Body_SetVelocity(MonoObject* self, const Vector2f* value) { Body(self)->SetVelocity(*value); }
float Body_GetAngularVelocity(MonoObject* self) { return Body(self)->GetAngularVelocity(); }
void Body_SetAngularVelocity(MonoObject* self, float value) { Body(self)->SetAngularVelocity(value); }
float Body_GetMass(MonoObject* self) { return Body(self)->GetMass(); }
void Body_SetMass(MonoObject* self, float value)
{
    // The body is looked up once and kept, because it supplies the instance ID for the error as
    // well as the target of the store. Inertia, drag, angular drag and gravity scale below follow
    // the same pattern.
    Rigidbody2D* body = Body(self);
    if (AcceptFinite("Rigidbody2D.mass", "rigidbody", value, body->GetInstanceID()))
        body->SetMass(value);
}
void Body_GetCenterOfMass(MonoObject* self, Vector2f* out) { *out = Body(self)->GetCenterOfMass(); }
void Body_SetCenterOfMass(MonoObject* self, const Vector2f* value) { Body(self)->SetCenterOfMass(*value); }
void Body_GetWorldCenterOfMass(MonoObject* self, Vector2f* out) { *out = Body(self)->GetWorldCenterOfMass(); }
float Body_GetInertia(MonoObject* self) { return Body(self)->GetInertia(); }
void Body_SetInertia(MonoObject* self, float value)
{
    Rigidbody2D* body = Body(self);
    if (AcceptFinite("Rigidbody2D.inertia", "rigidbody", value, body->GetInstanceID()))
        body->SetInertia(value);
}
float Body_GetDrag(MonoObject* self) { return Body(self)->GetDrag(); }
void Body_SetDrag(MonoObject* self, float value)
{
    Rigidbody2D* body = Body(self);
    if (AcceptFinite("Rigidbody2D.drag", "rigidbody", value, body->GetInstanceID()))
        body->SetDrag(value);
}
float Body_GetAngularDrag(MonoObject* self) { return Body(self)->GetAngularDrag(); }
void Body_SetAngularDrag(MonoObject* self, float value)
{
    Rigidbody2D* body = Body(self);
    if (AcceptFinite("Rigidbody2D.angularDrag", "rigidbody", value, body->GetInstanceID()))
        body->SetAngularDrag(value);
}
float Body_GetGravityScale(MonoObject* self) { return Body(self)->GetGravityScale(); }
void Body_SetGravityScale(MonoObject* self, float value)
{
    Rigidbody2D* body = Body(self);
    if (AcceptFinite("Rigidbody2D.gravityScale", "rigidbody", value, body->GetInstanceID()))
        body->SetGravityScale(value);
}
bool Body_GetIsKinematic(MonoObject* self) { return Body(self)->GetIsKinematic(); }
void Body_SetIsKinematic(MonoObject* self, bool value) { Body(self)->SetIsKinematic(value); }
bool Body_GetFreezeRotation(MonoObject* self) { return Body(self)->GetFreezeRotation(); }
void Body_SetFreezeRotation(MonoObject* self, bool value)
{
    Rigidbody2D* body = Body(self);
    // Setting the flag to the value it already has does nothing, which spares the body whatever
    // work a change entails.
    if (body->GetFreezeRotation() != value)
        body->SetFreezeRotation(value);
}
int Body_GetConstraints(MonoObject* self) { return Body(self)->GetConstraints(); }
void Body_SetConstraints(MonoObject* self, int value) { Body(self)->SetConstraints(value); }
bool Body_IsSleeping(MonoObject* self) { return Body(self)->IsSleeping(); }
// The scripting API has both questions, and answering one as the negation of the other keeps them
// from disagreeing.
bool Body_IsAwake(MonoObject* self) { return !Body(self)->IsSleeping(); }
void Body_Sleep(MonoObject* self) { Body(self)->SetSleeping(true); }
void Body_WakeUp(MonoObject* self) { Body(self)->SetSleeping(false); }
bool Body_GetSimulated(MonoObject* self) { return Body(self)->IsSimulated(); }
void Body_SetSimulated(MonoObject* self, bool value) { Body(self)->SetSimulated(value); }
int Body_GetInterpolation(MonoObject* self) { return Body(self)->GetInterpolation(); }
void Body_SetInterpolation(MonoObject* self, int value) { Body(self)->SetInterpolation(uint8_t(value)); }
int Body_GetSleepMode(MonoObject* self) { return Body(self)->GetSleepMode(); }
void Body_SetSleepMode(MonoObject* self, int value) { Body(self)->SetSleepMode(uint8_t(value)); }
int Body_GetCollisionDetectionMode(MonoObject* self) { return Body(self)->GetCollisionDetectionMode(); }
void Body_SetCollisionDetectionMode(MonoObject* self, int value) { Body(self)->SetCollisionDetectionMode(uint8_t(value)); }
bool Body_IsTouching(MonoObject* self, MonoObject* other)
{
    // The body is resolved in its own statement, so a destroyed rigidbody raises before the other
    // argument is looked at. A destroyed collider does not raise but is passed on as null.
    Rigidbody2D* body = Body(self);
    return body->IsTouching(OptionalCollider(other));
}
bool Body_IsTouchingLayers(MonoObject* self, int layerMask) { return Body(self)->IsTouchingLayers(layerMask); }
void Body_AddForce(MonoObject* self, const Vector2f* force, int mode) { Body(self)->AddForce(*force, mode); }
void Body_AddRelativeForce(MonoObject* self, const Vector2f* force, int mode) { Body(self)->AddRelativeForce(*force, mode); }
void Body_AddForceAtPosition(MonoObject* self, const Vector2f* force, const Vector2f* position, int mode)
{
    Body(self)->AddForceAtPosition(*force, *position, mode);
}
void Body_AddTorque(MonoObject* self, float torque, int mode) { Body(self)->AddTorque(torque, mode); }
// One body serves every point and vector conversion of the rigidbody. The member is a template
// argument, so each use has its own address and the same plain signature, which is what a call
// table entry needs.
template<Vector2f (Rigidbody2D::*convert)(const Vector2f&) const>
void Body_Convert(MonoObject* self, const Vector2f* in, Vector2f* out)
{
    *out = (Body(self)->*convert)(*in);
}

// Collider2D and its kinds.
Collider2D* Shape(MonoObject* self) { return Scripting::GetNativeOrRaise<Collider2D>(self); }
bool Shape_GetIsTrigger(MonoObject* self) { return Shape(self)->GetIsTrigger(); }
void Shape_SetIsTrigger(MonoObject* self, bool value) { Shape(self)->SetIsTrigger(value); }
bool Shape_GetUsedByEffector(MonoObject* self) { return Shape(self)->GetUsedByEffector(); }
void Shape_SetUsedByEffector(MonoObject* self, bool value) { Shape(self)->SetUsedByEffector(value); }
void Shape_GetOffset(MonoObject* self, Vector2f* out) { *out = Shape(self)->GetOffset(); }
void Shape_SetOffset(MonoObject* self, const Vector2f* value) { Shape(self)->SetOffset(*value); }
// A collider without a rigidbody gives the script null.
MonoObject* Shape_GetAttachedRigidbody(MonoObject* self) { return WrapperOf(Shape(self)->GetAttachedRigidbody()); }
int Shape_GetShapeCount(MonoObject* self) { return Shape(self)->GetShapeCount(); }
void Shape_GetBounds(MonoObject* self, Collider2DBounds* out) { *out = Shape(self)->GetBounds(); }
int Shape_GetErrorState(MonoObject* self) { return Shape(self)->GetErrorState(); }
bool Shape_OverlapPoint(MonoObject* self, const Vector2f* point) { return Shape(self)->OverlapPoint(*point); }
MonoObject* Shape_GetSharedMaterial(MonoObject* self) { return WrapperOf(Shape(self)->GetMaterial()); }
void Shape_SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    // The material is passed on by instance ID and the native object is not resolved here. Null
    // becomes ID 0, which clears the reference, so assigning null from a script removes the shared
    // material.
    const int instanceID = material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0;
    Shape(self)->SetMaterial(PPtr<PhysicsMaterial2D>(instanceID));
}
bool Shape_IsTouching(MonoObject* self, MonoObject* other)
{
    // Self is resolved before the manager is fetched, so a destroyed collider raises even when
    // there is no physics manager. Only the other collider may be null.
    Collider2D* collider = Shape(self);
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouching(collider, OptionalCollider(other));
}
bool Shape_IsTouchingLayers(MonoObject* self, int layerMask)
{
    // Resolved first for the same reason as in Shape_IsTouching: the exception for a dead collider
    // must not depend on whether a manager exists.
    Collider2D* collider = Shape(self);
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouchingLayers(collider, layerMask);
}
float Circle_GetRadius(MonoObject* self) { return Scripting::GetNativeOrRaise<CircleCollider2D>(self)->GetRadius(); }
void Circle_SetRadius(MonoObject* self, float value) { Scripting::GetNativeOrRaise<CircleCollider2D>(self)->SetRadius(value); }
void Box_GetSize(MonoObject* self, Vector2f* out) { *out = Scripting::GetNativeOrRaise<BoxCollider2D>(self)->GetSize(); }
void Box_SetSize(MonoObject* self, const Vector2f* value) { Scripting::GetNativeOrRaise<BoxCollider2D>(self)->SetSize(*value); }
void Edge_Reset(MonoObject* self) { Scripting::GetNativeOrRaise<EdgeCollider2D>(self)->Reset(); }
int Edge_GetEdgeCount(MonoObject* self) { return Scripting::GetNativeOrRaise<EdgeCollider2D>(self)->GetEdgeCount(); }
int Edge_GetPointCount(MonoObject* self) { return Scripting::GetNativeOrRaise<EdgeCollider2D>(self)->GetPointCount(); }
// Builds a managed Vector2 array from native points in one copy. This relies on the managed struct
// having the same layout as Vector2f, so a change to either must be matched in the other. The
// result is null if the class or the array cannot be had, and an empty array for no points.
MonoArray* PointArray(const std::vector<Vector2f>& points)
{
    MonoClass* vector2 = EngineClass(&CommonScriptingClasses::Vector2, "Vector2");
    if (vector2 == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(vector2, int(sizeof(Vector2f)), int(points.size()));
    // With no points there is no element 0 to take the address of, so the copy is skipped. The
    // elements hold no object references, which is why a raw copy without a GC store is allowed.
    if (array != nullptr && !points.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(Vector2f))), points.data(), points.size() * sizeof(Vector2f));
    return array;
}
// The reverse of PointArray: a native copy of a managed array. Null and an empty array both give
// an empty vector, so callers that must tell them apart have to look at the array first.
std::vector<Vector2f> PointsOf(MonoArray* array)
{
    std::vector<Vector2f> points;
    const int count = array != nullptr ? scripting_array_length(array) : 0;
    if (count > 0)
    {
        // The vector is sized before the copy, because memcpy writes into existing elements. Three
        // points mean three elements of two floats, 24 bytes.
        points.resize(size_t(count));
        std::memcpy(points.data(), scripting_array_element_ptr(array, 0, int(sizeof(Vector2f))), points.size() * sizeof(Vector2f));
    }
    return points;
}
MonoArray* Edge_GetPoints(MonoObject* self) { return PointArray(Scripting::GetNativeOrRaise<EdgeCollider2D>(self)->GetPoints()); }
void Edge_SetPoints(MonoObject* self, MonoArray* value)
{
    // The array is checked before the wrapper, and copied only after the
    // wrapper test: raising skips the destructor of the copy.
    if (value == nullptr || scripting_array_length(value) < 2)
    {
        // Logged, not raised, so the script goes on and the edge keeps its old points. An edge
        // needs two points: an array of one is refused, while an array of two gives a single edge.
        // The ID is read from the wrapper, since the native object has not been looked up yet.
        ErrorStringObject("Invalid points assigned to 2D edge collider.", Scripting::GetInstanceIDFromScriptingWrapper(self));
        return;
    }
    EdgeCollider2D* edge = Scripting::GetNativeOrRaise<EdgeCollider2D>(self);
    const std::vector<Vector2f> points = PointsOf(value);
    edge->SetPoints(points.data(), int(points.size()));
}

PolygonCollider2D* Polygon(MonoObject* self) { return Scripting::GetNativeOrRaise<PolygonCollider2D>(self); }
MonoArray* Polygon_GetPoints(MonoObject* self)
{
    // Reads the first path only, whatever the number of paths; Polygon_GetPath reaches the others.
    // A polygon without paths gives an empty array, where asking for path 0 would be out of range.
    const Polygon2D& polygon = Polygon(self)->GetPolygon();
    return PointArray(polygon.GetPathCount() > 0 ? polygon.GetPath(0) : std::vector<Vector2f>());
}
void Polygon_SetPoints(MonoObject* self, MonoArray* value)
{
    // The collider is resolved before the points are copied: GetNativeOrRaise may raise, and
    // raising would skip the vector's destructor and leak its memory.
    PolygonCollider2D* collider = Polygon(self);
    const std::vector<Vector2f> points = PointsOf(value);
    collider->GetPolygon().SetPoints(points.data(), int(points.size()));
    // The points were changed inside the polygon data, which does not update the collider by
    // itself. Without this call the collision shapes would still follow the old outline.
    collider->RebuildAfterPathChange();
}
MonoArray* Polygon_GetPath(MonoObject* self, int index)
{
    PolygonCollider2D* collider = Polygon(self);
    // Negative and too large indexes raise separately, so that each gets its own message. Both
    // tests come before the path is read, since GetPath is handed the index as it is.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    // Valid indexes run from 0 to the count minus 1: with two paths, 0 and 1 are read and 2
    // raises.
    if (index >= collider->GetPolygon().GetPathCount())
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
    return PointArray(collider->GetPolygon().GetPath(index));
}
void Polygon_SetPath(MonoObject* self, int index, MonoArray* value)
{
    // Raised before the vector below exists, so no destructor is skipped. The index is also tested
    // before the wrapper, so a negative one is reported even for a destroyed collider.
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    PolygonCollider2D* collider = Polygon(self);
    const std::vector<Vector2f> points = PointsOf(value);
    collider->GetPolygon().SetPath(index, points);
    // One rebuild follows the edit, as in Polygon_SetPoints. Code that edits the polygon data in
    // some new way must end with the same call.
    collider->RebuildAfterPathChange();
}
int Polygon_GetPathCount(MonoObject* self) { return Polygon(self)->GetPolygon().GetPathCount(); }
void Polygon_SetPathCount(MonoObject* self, int count)
{
    PolygonCollider2D* collider = Polygon(self);
    // The count is changed in the polygon data first and the shapes are rebuilt from the result,
    // so the two steps cannot be swapped.
    collider->GetPolygon().SetPathCount(count);
    collider->RebuildAfterPathChange();
}
int Polygon_GetTotalPointCount(MonoObject* self) { return Polygon(self)->GetPolygon().GetTotalPointCount(); }
// Replaces the outline with a regular shape. Bad arguments are logged and leave the collider as it
// was, and they are tested before the wrapper is resolved, so a bad argument on a destroyed
// collider is logged and nothing is raised.
void Polygon_CreatePrimitive(MonoObject* self, int sides, const Vector2f* scale, const Vector2f* offset)
{
    if (sides < 3)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, and its
    // negation is true. A test for x <= 0 would let NaN through. Either axis failing is enough.
    if (!(scale->x > 0.0f) || !(scale->y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    Polygon(self)->CreatePrimitive(sides, *scale, *offset, true);
}

// ConstantForce2D: the values are stored unchecked and act from the next fixed step.
ConstantForce2D* Push(MonoObject* self) { return Scripting::GetNativeOrRaise<ConstantForce2D>(self); }
void Push_GetForce(MonoObject* self, Vector2f* out) { *out = Push(self)->GetForce(); }
void Push_SetForce(MonoObject* self, const Vector2f* value) { Push(self)->SetForce(*value); }
void Push_GetRelativeForce(MonoObject* self, Vector2f* out) { *out = Push(self)->GetRelativeForce(); }
void Push_SetRelativeForce(MonoObject* self, const Vector2f* value) { Push(self)->SetRelativeForce(*value); }
float Push_GetTorque(MonoObject* self) { return Push(self)->GetTorque(); }
void Push_SetTorque(MonoObject* self, float value) { Push(self)->SetTorque(value); }

// Where a field of a managed value type lies inside one array element.
int ElementFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    // The runtime gives field offsets as if the struct were boxed, header included, but array
    // elements have no header. With a 16-byte header, a field reported at 24 lies at byte 8 of the
    // element. A missing field gives -1, which the caller must test before using the result as an
    // offset.
    return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
}
// Writes an object reference into a field of a managed object. The offset is used as reported,
// since a real object does begin with its header. The store goes through the GC function so that
// the collector learns of the reference. A field that is not found is skipped.
void StoreReferenceField(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        scripting_gc_store_object(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}
// The same for plain values, where no GC store is needed. The size copied is that of T, so T must
// have the size of the managed field; a larger type would overwrite the field after it.
template<class T>
void StoreValueField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &value, sizeof(T));
}

// Called through a hook table, so the contact arrives as an untyped pointer. The answer is null
// when there is no physics module or no contact.
MonoObject* Collision2DHook(void* queuedContact)
{
    IPhysics2D* physics = GetIPhysics2D();
    return physics != nullptr && queuedContact != nullptr ? static_cast<MonoObject*>(physics->CreateCollision2D(queuedContact)) : nullptr;
}

Velka::GameObject* EventRaycast2DHook(const Ray& ray, float distance, int layerMask)
{
    IPhysics2D* physics = GetIPhysics2D();
    RaycastHit2D hit;
    // The hit is read only after the query reports success. Without a module, or when the ray
    // meets nothing, the result is null.
    if (physics == nullptr || !physics->GetFirstRayIntersection(&ray, distance, layerMask, &hit))
        return nullptr;
    return physics->GetHitGameObject(hit.collider);
}

// The rows fill hooks that belong to other modules, which can then reach 2D physics without
// linking to it. The table has static storage, so the span handed out by Physics2DHookRows stays
// valid.
constexpr HookRow kPhysics2DHookRows[] = {
    VELKA_HOOK_ROW(MonoHooks, collision2DToManaged, &Collision2DHook),
    VELKA_HOOK_ROW(SceneManagementHooks, physics2DEventRaycast, &EventRaycast2DHook),
};

// The module's one table: the names, null-terminated, and beside them the
// functions, entry i binding name i.
namespace calls = physics2dcalls;
namespace query = physics2dquerybindings;
namespace joint = jointbindings;
namespace effector = effectorbindings;
// The list is included twice, each time with another meaning for its rows. Here a row becomes a
// name: class Foo and method Bar give "VelkaEngine.Foo::Bar", the adjacent literals being joined.
// The aliases above are there for the function names in the list.
#define VELKA_PHYSICS2D_CALL(Class, method, function) "VelkaEngine." #Class "::" #method,
const char* const kPhysics2DCallNames[] = {
#include "Runtime/Physics2D/Physics2DCallList.h"
    nullptr};
#undef VELKA_PHYSICS2D_CALL
// In this pass the same row gives the function's address. The cast drops the signature, so the
// compiler cannot compare it with the managed declaration; whoever changes a parameter must change
// both sides.
#define VELKA_PHYSICS2D_CALL(Class, method, function) reinterpret_cast<const void*>(&function),
const void* const kPhysics2DCallFunctions[] = {
#include "Runtime/Physics2D/Physics2DCallList.h"
};
#undef VELKA_PHYSICS2D_CALL
// The names have one entry more, the closing null: three rows give four names and three functions.
// Both arrays must come from the same list, or names would be bound to the wrong functions.
static_assert(std::size(kPhysics2DCallFunctions) + 1 == std::size(kPhysics2DCallNames), "one function a name");
} // namespace physics2dbindings

void RegisterPhysics2DInternalCalls()
{
    const char* const* names = physics2dbindings::kPhysics2DCallNames;
    // The loop stops at the null that closes the names. The functions have no terminator of their
    // own, so the equal counts asserted above are what keeps the index in range.
    for (size_t i = 0; names[i] != nullptr; ++i)
        RegisterInternalCall(names[i], physics2dbindings::kPhysics2DCallFunctions[i]);
}

std::span<const char* const> Physics2DInternalCallNames()
{
    // Leaves out the closing null, so that this span and the functions' span have the same length
    // and can be walked with one index.
    return std::span<const char* const>(physics2dbindings::kPhysics2DCallNames, std::size(physics2dbindings::kPhysics2DCallNames) - 1);
}

std::span<const void* const> Physics2DInternalCallFunctions() { return physics2dbindings::kPhysics2DCallFunctions; }

// Builds the managed collision for one receiver of a queued contact record. It needs the class
// handles and field offsets first and gives up with null before allocating if one is missing. Then
// it makes the array of contact points, then the collision object, and fills the fields by name.
// The caller sets receiverIsA before asking, because the same record reads differently from each
// side.
void* CreateManagedCollision2D(const Physics2DContactRecord& copy)
{
    using namespace physics2dbindings;
    MonoClass* klass = EngineClass(&CommonScriptingClasses::Collision2D, "Collision2D");
    MonoClass* pointClass = EngineClass(&CommonScriptingClasses::ContactPoint2D, "ContactPoint2D");
    if (klass == nullptr || pointClass == nullptr)
        return nullptr;
    // From the receiver's side: the normal points from the other object to
    // it, the relative velocity is its own minus the other's.
    const bool receiverIsA = copy.receiverIsA;
    Rigidbody2D* otherRigidbody = receiverIsA ? copy.rigidbodyB : copy.rigidbodyA;
    Collider2D* otherCollider = receiverIsA ? copy.colliderB : copy.colliderA;
    Collider2D* ownCollider = receiverIsA ? copy.colliderA : copy.colliderB;
    // The record holds the normal from A to B and B's velocity minus A's, so B takes them as they
    // are and A needs both reversed. With A moving at (3, 0) and B at (1, 0) the record has (-2,
    // 0): B sees (-2, 0) and A sees (2, 0).
    const float sign = receiverIsA ? -1.0f : 1.0f;
    const Vector2f normal(sign * copy.normal.x, sign * copy.normal.y);
    const Vector2f relativeVelocity(sign * copy.relativeVelocity.x, sign * copy.relativeVelocity.y);

    const int elementSize = scripting_class_array_element_size(pointClass);
    const int pointOffset = ElementFieldOffset(pointClass, "m_Point");
    const int normalOffset = ElementFieldOffset(pointClass, "m_Normal");
    const int otherOffset = ElementFieldOffset(pointClass, "m_OtherCollider");
    const int ownOffset = ElementFieldOffset(pointClass, "m_Collider");
    // The contact fields are written at raw offsets, so one missing field stops the whole
    // conversion; writing at -1 would damage the memory before the element.
    if (elementSize <= 0 || pointOffset < 0 || normalOffset < 0 || otherOffset < 0 || ownOffset < 0)
        return nullptr;
    // Clamped to 0 to 2, since a record has room for two points; a larger count would read past
    // them.
    const int count = copy.pointCount < 0 ? 0 : (copy.pointCount > 2 ? 2 : copy.pointCount);
    MonoArray* contacts = scripting_array_new(pointClass, elementSize, count);
    // The wrappers are fetched once and shared by the contacts and the collision itself.
    MonoObject* otherWrapper = WrapperOf(otherCollider);
    MonoObject* ownWrapper = WrapperOf(ownCollider);
    // If the array could not be made, the loop is skipped and the collision is still returned,
    // with null contacts.
    for (int i = 0; contacts != nullptr && i < count; ++i)
    {
        char* element = scripting_array_element_ptr(contacts, i, elementSize);
        std::memcpy(element + pointOffset, &copy.points[i], sizeof(Vector2f));
        // The points of one contact share a single normal, so the same value goes into each
        // element.
        std::memcpy(element + normalOffset, &normal, sizeof(Vector2f));
        // References inside the array elements need the GC store just as fields of objects do; a
        // plain copy could hide them from the collector.
        scripting_gc_store_object(element + otherOffset, otherWrapper);
        scripting_gc_store_object(element + ownOffset, ownWrapper);
    }

    MonoObject* collision = scripting_object_new(klass);
    if (collision == nullptr)
        return nullptr;
    // These fields describe the other party. The rigidbody is null when the other collider has
    // none, while the collider is still given.
    StoreReferenceField(collision, klass, "m_Rigidbody", WrapperOf(otherRigidbody));
    StoreReferenceField(collision, klass, "m_Collider", otherWrapper);
    StoreReferenceField(collision, klass, "m_Contacts", reinterpret_cast<MonoObject*>(contacts));
    StoreValueField(collision, klass, "m_RelativeVelocity", relativeVelocity);
    StoreValueField(collision, klass, "m_Enabled", copy.enabled);
    return collision;
}

std::span<const HookRow> Physics2DHookRows() { return HookRows(physics2dbindings::kPhysics2DHookRows); }
