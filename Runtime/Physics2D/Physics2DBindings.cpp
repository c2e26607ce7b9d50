// The internal calls of the 2D physics scripting API that exist so far:
// "VelkaEngine.Physics2D" (gravity, iterations, the tuning values, the
// switches, the layer matrix, pair ignoring and touching),
// "VelkaEngine.Rigidbody2D", the box, circle and edge colliders with their
// base, "VelkaEngine.PhysicsMaterial2D" and "VelkaEngine.ConstantForce2D"
// (the queries are in Queries/); and the managed "Collision2D"
// of collision messages. Registered by the module's internal-call
// callback, in table order.
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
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
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

// A named namespace: the unity build joins this file with the others.
namespace physics2dbindings
{
// Without settings the getters answer the defaults' zero and setters do nothing.
template<class T, T (Physics2DSettings::*get)() const>
T Get()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr ? (settings->*get)() : T();
}
template<class T, void (Physics2DSettings::*set)(T)>
void Set(T value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*set)(value);
}

void GetGravity(Vector2f* value)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *value = settings != nullptr ? settings->GetGravity() : Vector2f(0, 0);
}
void SetGravity(const Vector2f* value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetGravity(*value);
}
void IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->IgnoreLayerCollision(layer1, layer2, ignore);
}
bool GetIgnoreLayerCollision(int layer1, int layer2)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}

void Material_Create(MonoObject* self, ICallString name)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript(name.IsNull() ? "" : name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
float Material_GetFriction(MonoObject* self) { return Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->GetFriction(); }
void Material_SetFriction(MonoObject* self, float value) { Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->SetFriction(value); }
float Material_GetBounciness(MonoObject* self) { return Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->GetBounciness(); }
void Material_SetBounciness(MonoObject* self, float value) { Scripting::GetNativeOrRaise<PhysicsMaterial2D>(self)->SetBounciness(value); }


MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// A collider argument that may be null or destroyed.
Collider2D* OptionalCollider(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return dynamic_cast<Collider2D*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)));
}

void IgnoreCollision(MonoObject* a, MonoObject* b, bool ignore)
{
    Collider2D* first = OptionalCollider(a);
    Collider2D* second = OptionalCollider(b);
    Physics2DManager* manager = GetPhysics2DManager();
    if (first != nullptr && second != nullptr && first != second && manager != nullptr)
        manager->IgnoreCollision(first, second, ignore);
}
bool GetIgnoreCollision(MonoObject* a, MonoObject* b)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->GetIgnoreCollision(OptionalCollider(a), OptionalCollider(b));
}
bool IsTouching(MonoObject* a, MonoObject* b)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouching(OptionalCollider(a), OptionalCollider(b));
}
bool IsTouchingLayers(MonoObject* collider, int layerMask)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouchingLayers(OptionalCollider(collider), layerMask);
}

// The manager's class handle, else the engine assembly's class of that name.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

// Rigidbody2D.
Rigidbody2D* Body(MonoObject* self) { return Scripting::GetNativeOrRaise<Rigidbody2D>(self); }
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
void Body_SetMass(MonoObject* self, float value) { Body(self)->SetMass(value); }
void Body_GetCenterOfMass(MonoObject* self, Vector2f* out) { *out = Body(self)->GetCenterOfMass(); }
void Body_SetCenterOfMass(MonoObject* self, const Vector2f* value) { Body(self)->SetCenterOfMass(*value); }
void Body_GetWorldCenterOfMass(MonoObject* self, Vector2f* out) { *out = Body(self)->GetWorldCenterOfMass(); }
float Body_GetInertia(MonoObject* self) { return Body(self)->GetInertia(); }
void Body_SetInertia(MonoObject* self, float value) { Body(self)->SetInertia(value); }
float Body_GetDrag(MonoObject* self) { return Body(self)->GetDrag(); }
void Body_SetDrag(MonoObject* self, float value) { Body(self)->SetDrag(value); }
float Body_GetAngularDrag(MonoObject* self) { return Body(self)->GetAngularDrag(); }
void Body_SetAngularDrag(MonoObject* self, float value) { Body(self)->SetAngularDrag(value); }
float Body_GetGravityScale(MonoObject* self) { return Body(self)->GetGravityScale(); }
void Body_SetGravityScale(MonoObject* self, float value) { Body(self)->SetGravityScale(value); }
bool Body_GetIsKinematic(MonoObject* self) { return Body(self)->GetIsKinematic(); }
void Body_SetIsKinematic(MonoObject* self, bool value) { Body(self)->SetIsKinematic(value); }
bool Body_GetFreezeRotation(MonoObject* self) { return Body(self)->GetFreezeRotation(); }
void Body_SetFreezeRotation(MonoObject* self, bool value)
{
    Rigidbody2D* body = Body(self);
    if (body->GetFreezeRotation() != value)
        body->SetFreezeRotation(value);
}
int Body_GetConstraints(MonoObject* self) { return Body(self)->GetConstraints(); }
void Body_SetConstraints(MonoObject* self, int value) { Body(self)->SetConstraints(value); }
bool Body_IsSleeping(MonoObject* self) { return Body(self)->IsSleeping(); }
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
MonoObject* Shape_GetAttachedRigidbody(MonoObject* self) { return WrapperOf(Shape(self)->GetAttachedRigidbody()); }
int Shape_GetShapeCount(MonoObject* self) { return Shape(self)->GetShapeCount(); }
void Shape_GetBounds(MonoObject* self, Collider2DBounds* out) { *out = Shape(self)->GetBounds(); }
int Shape_GetErrorState(MonoObject* self) { return Shape(self)->GetErrorState(); }
bool Shape_OverlapPoint(MonoObject* self, const Vector2f* point) { return Shape(self)->OverlapPoint(*point); }
MonoObject* Shape_GetSharedMaterial(MonoObject* self) { return WrapperOf(Shape(self)->GetMaterial()); }
void Shape_SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    const int instanceID = material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0;
    Shape(self)->SetMaterial(PPtr<PhysicsMaterial2D>(instanceID));
}
bool Shape_IsTouching(MonoObject* self, MonoObject* other)
{
    Collider2D* collider = Shape(self);
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouching(collider, OptionalCollider(other));
}
bool Shape_IsTouchingLayers(MonoObject* self, int layerMask)
{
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
MonoArray* PointArray(const std::vector<Vector2f>& points)
{
    MonoClass* vector2 = EngineClass(&CommonScriptingClasses::Vector2, "Vector2");
    if (vector2 == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(vector2, int(sizeof(Vector2f)), int(points.size()));
    if (array != nullptr && !points.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(Vector2f))), points.data(), points.size() * sizeof(Vector2f));
    return array;
}
std::vector<Vector2f> PointsOf(MonoArray* array)
{
    std::vector<Vector2f> points;
    const int count = array != nullptr ? scripting_array_length(array) : 0;
    if (count > 0)
    {
        points.resize(size_t(count));
        std::memcpy(points.data(), scripting_array_element_ptr(array, 0, int(sizeof(Vector2f))), points.size() * sizeof(Vector2f));
    }
    return points;
}
MonoArray* Edge_GetPoints(MonoObject* self) { return PointArray(Scripting::GetNativeOrRaise<EdgeCollider2D>(self)->GetPoints()); }
void Edge_SetPoints(MonoObject* self, MonoArray* value)
{
    // The wrapper test comes first: raising skips the destructor of the copy.
    EdgeCollider2D* edge = Scripting::GetNativeOrRaise<EdgeCollider2D>(self);
    const std::vector<Vector2f> points = PointsOf(value);
    if (points.size() < 2)
    {
        ErrorStringObject("Invalid points assigned to 2D edge collider.", edge->GetInstanceID());
        return;
    }
    edge->SetPoints(points.data(), int(points.size()));
}

PolygonCollider2D* Polygon(MonoObject* self) { return Scripting::GetNativeOrRaise<PolygonCollider2D>(self); }
MonoArray* Polygon_GetPoints(MonoObject* self)
{
    const Polygon2D& polygon = Polygon(self)->GetPolygon();
    return PointArray(polygon.GetPathCount() > 0 ? polygon.GetPath(0) : std::vector<Vector2f>());
}
void Polygon_SetPoints(MonoObject* self, MonoArray* value)
{
    PolygonCollider2D* collider = Polygon(self);
    const std::vector<Vector2f> points = PointsOf(value);
    collider->GetPolygon().SetPoints(points.data(), int(points.size()));
    collider->RebuildAfterPathChange();
}
MonoArray* Polygon_GetPath(MonoObject* self, int index)
{
    PolygonCollider2D* collider = Polygon(self);
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    if (index >= collider->GetPolygon().GetPathCount())
        Scripting::RaiseArgumentException("Path %d does not exist.", index);
    return PointArray(collider->GetPolygon().GetPath(index));
}
void Polygon_SetPath(MonoObject* self, int index, MonoArray* value)
{
    if (index < 0)
        Scripting::RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    PolygonCollider2D* collider = Polygon(self);
    const std::vector<Vector2f> points = PointsOf(value);
    collider->GetPolygon().SetPath(index, points);
    collider->RebuildAfterPathChange();
}
int Polygon_GetPathCount(MonoObject* self) { return Polygon(self)->GetPolygon().GetPathCount(); }
void Polygon_SetPathCount(MonoObject* self, int count)
{
    PolygonCollider2D* collider = Polygon(self);
    collider->GetPolygon().SetPathCount(count);
    collider->RebuildAfterPathChange();
}
int Polygon_GetTotalPointCount(MonoObject* self) { return Polygon(self)->GetPolygon().GetTotalPointCount(); }
void Polygon_CreatePrimitive(MonoObject* self, int sides, const Vector2f* scale, const Vector2f* offset)
{
    if (sides < 3)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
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
    return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
}
void StoreReferenceField(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        scripting_gc_store_object(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}
template<class T>
void StoreValueField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &value, sizeof(T));
}

MonoObject* Collision2DHook(void* queuedContact)
{
    IPhysics2D* physics = GetIPhysics2D();
    return physics != nullptr && queuedContact != nullptr ? static_cast<MonoObject*>(physics->CreateCollision2D(queuedContact)) : nullptr;
}

constexpr HookRow kPhysics2DHookRows[] = {
    VELKA_HOOK_ROW(MonoHooks, collision2DToManaged, &Collision2DHook),
};

struct InternalCallRow
{
    const char* name;
    const void* function;
};

#define VELKA_PHYSICS2D_PROPERTY(managed, Type, Name)                                                                   \
    {"VelkaEngine.Physics2D::get_" managed, reinterpret_cast<const void*>(&Get<Type, &Physics2DSettings::Get##Name>)},  \
    {                                                                                                                   \
        "VelkaEngine.Physics2D::set_" managed, reinterpret_cast<const void*>(&Set<Type, &Physics2DSettings::Set##Name>) \
    }

const InternalCallRow kInternalCalls[] = {
    {"VelkaEngine.Physics2D::INTERNAL_get_gravity", reinterpret_cast<const void*>(&GetGravity)},
    {"VelkaEngine.Physics2D::INTERNAL_set_gravity", reinterpret_cast<const void*>(&SetGravity)},
    VELKA_PHYSICS2D_PROPERTY("velocityIterations", int, VelocityIterations),
    VELKA_PHYSICS2D_PROPERTY("positionIterations", int, PositionIterations),
    VELKA_PHYSICS2D_PROPERTY("velocityThreshold", float, VelocityThreshold),
    VELKA_PHYSICS2D_PROPERTY("maxLinearCorrection", float, MaxLinearCorrection),
    VELKA_PHYSICS2D_PROPERTY("maxAngularCorrection", float, MaxAngularCorrection),
    VELKA_PHYSICS2D_PROPERTY("maxTranslationSpeed", float, MaxTranslationSpeed),
    VELKA_PHYSICS2D_PROPERTY("maxRotationSpeed", float, MaxRotationSpeed),
    VELKA_PHYSICS2D_PROPERTY("minPenetrationForPenalty", float, MinPenetrationForPenalty),
    VELKA_PHYSICS2D_PROPERTY("baumgarteScale", float, BaumgarteScale),
    VELKA_PHYSICS2D_PROPERTY("baumgarteTOIScale", float, BaumgarteTimeOfImpactScale),
    VELKA_PHYSICS2D_PROPERTY("timeToSleep", float, TimeToSleep),
    VELKA_PHYSICS2D_PROPERTY("linearSleepTolerance", float, LinearSleepTolerance),
    VELKA_PHYSICS2D_PROPERTY("angularSleepTolerance", float, AngularSleepTolerance),
    VELKA_PHYSICS2D_PROPERTY("queriesHitTriggers", bool, QueriesHitTriggers),
    VELKA_PHYSICS2D_PROPERTY("queriesStartInColliders", bool, QueriesStartInColliders),
    VELKA_PHYSICS2D_PROPERTY("changeStopsCallbacks", bool, ChangeStopsCallbacks),
    {"VelkaEngine.Physics2D::IgnoreCollision", reinterpret_cast<const void*>(&IgnoreCollision)},
    {"VelkaEngine.Physics2D::GetIgnoreCollision", reinterpret_cast<const void*>(&GetIgnoreCollision)},
    {"VelkaEngine.Physics2D::IgnoreLayerCollision", reinterpret_cast<const void*>(&IgnoreLayerCollision)},
    {"VelkaEngine.Physics2D::GetIgnoreLayerCollision", reinterpret_cast<const void*>(&GetIgnoreLayerCollision)},
    {"VelkaEngine.Physics2D::IsTouching", reinterpret_cast<const void*>(&IsTouching)},
    {"VelkaEngine.Physics2D::IsTouchingLayers", reinterpret_cast<const void*>(&IsTouchingLayers)},
#define VELKA_ROW(managed, function)                                     \
    {                                                                    \
        "VelkaEngine." managed, reinterpret_cast<const void*>(&function) \
    }
    VELKA_ROW("Rigidbody2D::INTERNAL_get_position", Body_GetPosition),
    VELKA_ROW("Rigidbody2D::INTERNAL_set_position", Body_SetPosition),
    VELKA_ROW("Rigidbody2D::get_rotation", Body_GetRotation),
    VELKA_ROW("Rigidbody2D::set_rotation", Body_SetRotation),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_MovePosition", Body_MovePosition),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_MoveRotation", Body_MoveRotation),
    VELKA_ROW("Rigidbody2D::INTERNAL_get_velocity", Body_GetVelocity),
    VELKA_ROW("Rigidbody2D::INTERNAL_set_velocity", Body_SetVelocity),
    VELKA_ROW("Rigidbody2D::get_angularVelocity", Body_GetAngularVelocity),
    VELKA_ROW("Rigidbody2D::set_angularVelocity", Body_SetAngularVelocity),
    VELKA_ROW("Rigidbody2D::get_mass", Body_GetMass),
    VELKA_ROW("Rigidbody2D::set_mass", Body_SetMass),
    VELKA_ROW("Rigidbody2D::INTERNAL_get_centerOfMass", Body_GetCenterOfMass),
    VELKA_ROW("Rigidbody2D::INTERNAL_set_centerOfMass", Body_SetCenterOfMass),
    VELKA_ROW("Rigidbody2D::INTERNAL_get_worldCenterOfMass", Body_GetWorldCenterOfMass),
    VELKA_ROW("Rigidbody2D::get_inertia", Body_GetInertia),
    VELKA_ROW("Rigidbody2D::set_inertia", Body_SetInertia),
    VELKA_ROW("Rigidbody2D::get_drag", Body_GetDrag),
    VELKA_ROW("Rigidbody2D::set_drag", Body_SetDrag),
    VELKA_ROW("Rigidbody2D::get_angularDrag", Body_GetAngularDrag),
    VELKA_ROW("Rigidbody2D::set_angularDrag", Body_SetAngularDrag),
    VELKA_ROW("Rigidbody2D::get_gravityScale", Body_GetGravityScale),
    VELKA_ROW("Rigidbody2D::set_gravityScale", Body_SetGravityScale),
    VELKA_ROW("Rigidbody2D::get_isKinematic", Body_GetIsKinematic),
    VELKA_ROW("Rigidbody2D::set_isKinematic", Body_SetIsKinematic),
    VELKA_ROW("Rigidbody2D::get_fixedAngle", Body_GetFreezeRotation),
    VELKA_ROW("Rigidbody2D::set_fixedAngle", Body_SetFreezeRotation),
    VELKA_ROW("Rigidbody2D::get_freezeRotation", Body_GetFreezeRotation),
    VELKA_ROW("Rigidbody2D::set_freezeRotation", Body_SetFreezeRotation),
    VELKA_ROW("Rigidbody2D::get_constraints", Body_GetConstraints),
    VELKA_ROW("Rigidbody2D::set_constraints", Body_SetConstraints),
    VELKA_ROW("Rigidbody2D::IsSleeping", Body_IsSleeping),
    VELKA_ROW("Rigidbody2D::IsAwake", Body_IsAwake),
    VELKA_ROW("Rigidbody2D::Sleep", Body_Sleep),
    VELKA_ROW("Rigidbody2D::WakeUp", Body_WakeUp),
    VELKA_ROW("Rigidbody2D::get_simulated", Body_GetSimulated),
    VELKA_ROW("Rigidbody2D::set_simulated", Body_SetSimulated),
    VELKA_ROW("Rigidbody2D::get_interpolation", Body_GetInterpolation),
    VELKA_ROW("Rigidbody2D::set_interpolation", Body_SetInterpolation),
    VELKA_ROW("Rigidbody2D::get_sleepMode", Body_GetSleepMode),
    VELKA_ROW("Rigidbody2D::set_sleepMode", Body_SetSleepMode),
    VELKA_ROW("Rigidbody2D::get_collisionDetectionMode", Body_GetCollisionDetectionMode),
    VELKA_ROW("Rigidbody2D::set_collisionDetectionMode", Body_SetCollisionDetectionMode),
    VELKA_ROW("Rigidbody2D::IsTouching", Body_IsTouching),
    VELKA_ROW("Rigidbody2D::IsTouchingLayers", Body_IsTouchingLayers),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_AddForce", Body_AddForce),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_AddRelativeForce", Body_AddRelativeForce),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_AddForceAtPosition", Body_AddForceAtPosition),
    VELKA_ROW("Rigidbody2D::AddTorque", Body_AddTorque),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint", Body_Convert<&Rigidbody2D::GetPoint>),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint", Body_Convert<&Rigidbody2D::GetRelativePoint>),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector", Body_Convert<&Rigidbody2D::GetVector>),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector", Body_Convert<&Rigidbody2D::GetRelativeVector>),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity", Body_Convert<&Rigidbody2D::GetPointVelocity>),
    VELKA_ROW("Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity",
              Body_Convert<&Rigidbody2D::GetRelativePointVelocity>),
    VELKA_ROW("Collider2D::get_isTrigger", Shape_GetIsTrigger),
    VELKA_ROW("Collider2D::set_isTrigger", Shape_SetIsTrigger),
    VELKA_ROW("Collider2D::get_usedByEffector", Shape_GetUsedByEffector),
    VELKA_ROW("Collider2D::set_usedByEffector", Shape_SetUsedByEffector),
    VELKA_ROW("Collider2D::INTERNAL_get_offset", Shape_GetOffset),
    VELKA_ROW("Collider2D::INTERNAL_set_offset", Shape_SetOffset),
    VELKA_ROW("Collider2D::get_attachedRigidbody", Shape_GetAttachedRigidbody),
    VELKA_ROW("Collider2D::get_shapeCount", Shape_GetShapeCount),
    VELKA_ROW("Collider2D::INTERNAL_get_bounds", Shape_GetBounds),
    VELKA_ROW("Collider2D::get_errorState", Shape_GetErrorState),
    VELKA_ROW("Collider2D::INTERNAL_CALL_OverlapPoint", Shape_OverlapPoint),
    VELKA_ROW("Collider2D::get_sharedMaterial", Shape_GetSharedMaterial),
    VELKA_ROW("Collider2D::set_sharedMaterial", Shape_SetSharedMaterial),
    VELKA_ROW("Collider2D::IsTouching", Shape_IsTouching),
    VELKA_ROW("Collider2D::IsTouchingLayers", Shape_IsTouchingLayers),
    VELKA_ROW("CircleCollider2D::get_radius", Circle_GetRadius),
    VELKA_ROW("CircleCollider2D::set_radius", Circle_SetRadius),
    VELKA_ROW("BoxCollider2D::INTERNAL_get_size", Box_GetSize),
    VELKA_ROW("BoxCollider2D::INTERNAL_set_size", Box_SetSize),
    VELKA_ROW("EdgeCollider2D::Reset", Edge_Reset),
    VELKA_ROW("EdgeCollider2D::get_edgeCount", Edge_GetEdgeCount),
    VELKA_ROW("EdgeCollider2D::get_pointCount", Edge_GetPointCount),
    VELKA_ROW("EdgeCollider2D::get_points", Edge_GetPoints),
    VELKA_ROW("EdgeCollider2D::set_points", Edge_SetPoints),
    VELKA_ROW("ConstantForce2D::INTERNAL_get_force", Push_GetForce),
    VELKA_ROW("ConstantForce2D::INTERNAL_set_force", Push_SetForce),
    VELKA_ROW("ConstantForce2D::INTERNAL_get_relativeForce", Push_GetRelativeForce),
    VELKA_ROW("ConstantForce2D::INTERNAL_set_relativeForce", Push_SetRelativeForce),
    VELKA_ROW("ConstantForce2D::get_torque", Push_GetTorque),
    VELKA_ROW("ConstantForce2D::set_torque", Push_SetTorque),
    VELKA_ROW("PolygonCollider2D::get_points", Polygon_GetPoints),
    VELKA_ROW("PolygonCollider2D::set_points", Polygon_SetPoints),
    VELKA_ROW("PolygonCollider2D::GetPath", Polygon_GetPath),
    VELKA_ROW("PolygonCollider2D::SetPath", Polygon_SetPath),
    VELKA_ROW("PolygonCollider2D::get_pathCount", Polygon_GetPathCount),
    VELKA_ROW("PolygonCollider2D::set_pathCount", Polygon_SetPathCount),
    VELKA_ROW("PolygonCollider2D::GetTotalPointCount", Polygon_GetTotalPointCount),
    VELKA_ROW("PolygonCollider2D::INTERNAL_CALL_CreatePrimitive", Polygon_CreatePrimitive),
#undef VELKA_ROW
    {"VelkaEngine.PhysicsMaterial2D::Internal_Create", reinterpret_cast<const void*>(&Material_Create)},
    {"VelkaEngine.PhysicsMaterial2D::get_friction", reinterpret_cast<const void*>(&Material_GetFriction)},
    {"VelkaEngine.PhysicsMaterial2D::set_friction", reinterpret_cast<const void*>(&Material_SetFriction)},
    {"VelkaEngine.PhysicsMaterial2D::get_bounciness", reinterpret_cast<const void*>(&Material_GetBounciness)},
    {"VelkaEngine.PhysicsMaterial2D::set_bounciness", reinterpret_cast<const void*>(&Material_SetBounciness)},
    {nullptr, nullptr},
};
#undef VELKA_PHYSICS2D_PROPERTY
} // namespace physics2dbindings

void RegisterPhysics2DInternalCalls()
{
    for (const physics2dbindings::InternalCallRow* row = physics2dbindings::kInternalCalls; row->name != nullptr; ++row)
        RegisterInternalCall(row->name, row->function);
    RegisterPhysics2DQueryInternalCalls();
    RegisterEffector2DInternalCalls();
    RegisterJoint2DInternalCalls();
}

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
    const float sign = receiverIsA ? -1.0f : 1.0f;
    const Vector2f normal(sign * copy.normal.x, sign * copy.normal.y);
    const Vector2f relativeVelocity(sign * copy.relativeVelocity.x, sign * copy.relativeVelocity.y);

    const int elementSize = scripting_class_array_element_size(pointClass);
    const int pointOffset = ElementFieldOffset(pointClass, "m_Point");
    const int normalOffset = ElementFieldOffset(pointClass, "m_Normal");
    const int otherOffset = ElementFieldOffset(pointClass, "m_OtherCollider");
    const int ownOffset = ElementFieldOffset(pointClass, "m_Collider");
    if (elementSize <= 0 || pointOffset < 0 || normalOffset < 0 || otherOffset < 0 || ownOffset < 0)
        return nullptr;
    const int count = copy.pointCount < 0 ? 0 : (copy.pointCount > 2 ? 2 : copy.pointCount);
    MonoArray* contacts = scripting_array_new(pointClass, elementSize, count);
    MonoObject* otherWrapper = WrapperOf(otherCollider);
    MonoObject* ownWrapper = WrapperOf(ownCollider);
    for (int i = 0; contacts != nullptr && i < count; ++i)
    {
        char* element = scripting_array_element_ptr(contacts, i, elementSize);
        std::memcpy(element + pointOffset, &copy.points[i], sizeof(Vector2f));
        std::memcpy(element + normalOffset, &normal, sizeof(Vector2f));
        scripting_gc_store_object(element + otherOffset, otherWrapper);
        scripting_gc_store_object(element + ownOffset, ownWrapper);
    }

    MonoObject* collision = scripting_object_new(klass);
    if (collision == nullptr)
        return nullptr;
    StoreReferenceField(collision, klass, "m_Rigidbody", WrapperOf(otherRigidbody));
    StoreReferenceField(collision, klass, "m_Collider", otherWrapper);
    StoreReferenceField(collision, klass, "m_Contacts", reinterpret_cast<MonoObject*>(contacts));
    StoreValueField(collision, klass, "m_RelativeVelocity", relativeVelocity);
    StoreValueField(collision, klass, "m_Enabled", copy.enabled);
    return collision;
}

std::span<const HookRow> Physics2DHookRows() { return HookRows(physics2dbindings::kPhysics2DHookRows); }
