// The internal calls of the 3D physics scripting API, in one table: Physics,
// the hit and contact records, rigidbodies and constant force, the colliders,
// wheel colliders, physic materials and cloth. The module's internal-call
// callback registers it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/Transform.h"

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
template<int N>
const RecordLayout<N>& LayoutOf(RecordLayout<N>& layout, MonoClass* klass, const Field (&fields)[N], const char* className)
{
    if (klass == nullptr || klass == layout.klass)
        return layout;
    // A reloaded domain brings a new class: its offsets are read again.
    layout.klass = klass;
    uint32_t alignment = 0;
    layout.size = monoapi::mono_class_value_size(klass, &alignment);
    layout.complete = layout.size > 0;
    for (int i = 0; i < N; ++i)
    {
        MonoClassField* field = scripting_class_get_field_from_name(klass, fields[i].name);
        layout.offsets[i] = field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
        if (layout.offsets[i] < 0 || layout.offsets[i] + fields[i].width > layout.size)
            layout.complete = false;
    }
    if (!layout.complete)
        ErrorString(
            (std::string("VelkaEngine.") + className + " lacks the fields the physics queries write; no hits are reported").c_str());
    return layout;
}

// The common class when the scripting manager has one, else by name.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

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
constexpr Field kHitFields[kHitFieldCount] = {{"m_Point", 12},   {"m_Normal", 12}, {"m_FaceID", 4},
                                              {"m_Distance", 4}, {"m_UV", 8},      {"m_Collider", int(sizeof(void*))}};
const RecordLayout<kHitFieldCount>* HitLayout()
{
    static RecordLayout<kHitFieldCount> layout;
    const RecordLayout<kHitFieldCount>& found =
        LayoutOf(layout, EngineClass(&CommonScriptingClasses::RaycastHit, "RaycastHit"), kHitFields, "RaycastHit");
    return found.complete ? &found : nullptr;
}

// Writes a hit into a managed record; collider is the wrapper (or null).
void WriteHit(void* record, const Vector3f& point, const Vector3f& normal, int face, float distance, const Vector2f& uv,
              MonoObject* collider)
{
    const RecordLayout<kHitFieldCount>* layout = HitLayout();
    if (layout == nullptr)
        return;
    char* out = static_cast<char*>(record);
    std::memcpy(out + layout->offsets[kHitPoint], &point, sizeof(point));
    std::memcpy(out + layout->offsets[kHitNormal], &normal, sizeof(normal));
    std::memcpy(out + layout->offsets[kHitFace], &face, sizeof(face));
    std::memcpy(out + layout->offsets[kHitDistance], &distance, sizeof(distance));
    std::memcpy(out + layout->offsets[kHitUV], &uv, sizeof(uv));
    scripting_gc_store_object(out + layout->offsets[kHitCollider], collider);
}
void ClearHitCollider(void* record)
{
    if (const RecordLayout<kHitFieldCount>* layout = HitLayout())
        scripting_gc_store_object(static_cast<char*>(record) + layout->offsets[kHitCollider], nullptr);
}

enum ContactField
{
    kContactPoint,
    kContactNormal,
    kContactThis,
    kContactOther,
    kContactFieldCount
};
constexpr Field kContactFields[kContactFieldCount] = {
    {"m_Point", 12}, {"m_Normal", 12}, {"m_ThisColliderInstanceID", 4}, {"m_OtherColliderInstanceID", 4}};
const RecordLayout<kContactFieldCount>* ContactLayout()
{
    static RecordLayout<kContactFieldCount> layout;
    const RecordLayout<kContactFieldCount>& found =
        LayoutOf(layout, EngineClass(&CommonScriptingClasses::ContactPoint, "ContactPoint"), kContactFields, "ContactPoint");
    return found.complete ? &found : nullptr;
}
} // namespace physicsrecords

// A script's NaN or infinite value would spread through the solver: it never
// reaches the physics layer. Each call site logs it once for the whole run.
namespace physicsfinite
{
inline bool Finite(float value) { return std::isfinite(value); }
inline bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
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
inline bool RefuseOnce(std::atomic<bool>& logged, const char* what, const char* outcome, int instanceID)
{
    if (!logged.exchange(true))
        ErrorStringObject(Format("%s was given a value that is not finite; %s", what, outcome).c_str(), instanceID);
    return false;
}
} // namespace physicsfinite
#define VELKA_FINITE_OR_LOG(what, outcome, instanceID, ...)                                   \
    (physicsfinite::AllFinite(__VA_ARGS__) || physicsfinite::RefuseOnce(                      \
                                                  []() -> std::atomic<bool>& {                \
                                                      static std::atomic<bool> logged{false}; \
                                                      return logged;                          \
                                                  }(),                                        \
                                                  what, outcome, instanceID))

// Physics, the colliders and PhysicMaterial.
namespace physicsbindings
{
struct ScriptRay
{
    Vector3f origin, direction;
};

template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// These settings reach the physics engine; before it is up they are ignored.
PhysicsManager* EngineUpManager() { return GetPhysicsSDK() != nullptr ? GetPhysicsManagerPtr() : nullptr; }

// VelkaEngine.Physics
void Physics_GetGravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0);
}
void Physics_SetGravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}
void Physics_IgnoreLayerCollision(int a, int b, bool ignore)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreLayerCollision(a, b, ignore);
}
bool Physics_GetIgnoreLayerCollision(int a, int b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetIgnoreLayerCollision(a, b);
}
void Physics_IgnoreCollision(MonoObject* first, MonoObject* second, bool ignore)
{
    // The second collider is reported when both are missing.
    Collider* b = Self<Collider>(second);
    Collider* a = Self<Collider>(first);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(*a, *b, ignore);
}
float Physics_GetBounceThreshold()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetBounceThreshold() : 0.0f;
}
void Physics_SetBounceThreshold(float value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetBounceThreshold(value);
}
float Physics_GetSleepThreshold()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetSleepThreshold() : 0.0f;
}
void Physics_SetSleepThreshold(float value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetSleepThreshold(value);
}
float Physics_GetDefaultContactOffset()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}
void Physics_SetDefaultContactOffset(float value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetDefaultContactOffset(value);
}
int Physics_GetSolverIterationCount()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetSolverIterationCount() : 0;
}
void Physics_SetSolverIterationCount(int value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetSolverIterationCount(value);
}
bool Physics_GetQueriesHitTriggers()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetQueriesHitTriggers();
}
void Physics_SetQueriesHitTriggers(bool value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetQueriesHitTriggers(value);
}

// VelkaEngine.Collider
bool Collider_GetEnabled(MonoObject* self) { return Self<Collider>(self)->GetEnabled(); }
void Collider_SetEnabled(MonoObject* self, bool value)
{
    Collider* collider = Self<Collider>(self);
    if (value == collider->GetEnabled())
        return;
    collider->SetEnabled(value);
    collider->Cleanup();
    collider->CreateIfNeeded();
}
MonoObject* Collider_GetAttachedRigidbody(MonoObject* self) { return WrapperOf(Self<Collider>(self)->GetRigidbody()); }
bool Collider_GetIsTrigger(MonoObject* self) { return Self<Collider>(self)->GetIsTrigger(); }
void Collider_SetIsTrigger(MonoObject* self, bool value) { Self<Collider>(self)->SetIsTrigger(value); }
float Collider_GetContactOffset(MonoObject* self) { return Self<Collider>(self)->GetContactOffset(); }
void Collider_SetContactOffset(MonoObject* self, float value) { Self<Collider>(self)->SetContactOffset(value); }
MonoObject* Collider_GetSharedMaterial(MonoObject* self)
{
    PhysicMaterial* material = Self<Collider>(self)->GetMaterialReference();
    return WrapperOf(material);
}
void Collider_SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    Self<Collider>(self)->SetMaterial(PPtr<PhysicMaterial>(InstanceIDOf(material)));
}
MonoObject* Collider_GetMaterial(MonoObject* self) { return WrapperOf(Self<Collider>(self)->GetInstantiatedMaterial()); }
void Collider_GetBounds(MonoObject* self, AABB* value) { *value = Self<Collider>(self)->GetBounds(); }
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    Collider* collider = Self<Collider>(self);
    if (collider->GetShape() == nullptr)
    {
        const Transform* transform = collider->GetGameObject().QueryComponentTransform();
        *value = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        return;
    }
    const AABB bounds = collider->GetBounds();
    float distance = 0.0f;
    CalculateClosestPoint(*position, bounds, *value, distance);
}
bool Collider_Raycast(MonoObject* self, const ScriptRay* ray, void* hit, float maxDistance)
{
    physicsrecords::ClearHitCollider(hit);
    Collider* collider = Self<Collider>(self);
    ColliderRaycastHit found;
    if (!collider->Raycast(ray->origin, ray->direction, maxDistance, found))
        return false;
    // The very wrapper the call was made on.
    physicsrecords::WriteHit(hit, found.point, found.normal, -1, found.distance, Vector2f(0, 0), self);
    return true;
}

// VelkaEngine.BoxCollider, SphereCollider, CapsuleCollider, MeshCollider
template<class T>
void GetCenter(MonoObject* self, Vector3f* value)
{
    *value = Self<T>(self)->GetCenter();
}
template<class T>
void SetCenter(MonoObject* self, const Vector3f* value)
{
    Self<T>(self)->SetCenter(*value);
}
void Box_GetSize(MonoObject* self, Vector3f* value) { *value = Self<BoxCollider>(self)->GetSize(); }
void Box_SetSize(MonoObject* self, const Vector3f* value) { Self<BoxCollider>(self)->SetSize(*value); }
float Sphere_GetRadius(MonoObject* self) { return Self<SphereCollider>(self)->GetRadius(); }
void Sphere_SetRadius(MonoObject* self, float value) { Self<SphereCollider>(self)->SetRadius(value); }
float Capsule_GetRadius(MonoObject* self) { return Self<CapsuleCollider>(self)->GetRadius(); }
void Capsule_SetRadius(MonoObject* self, float value) { Self<CapsuleCollider>(self)->SetRadius(value); }
float Capsule_GetHeight(MonoObject* self) { return Self<CapsuleCollider>(self)->GetHeight(); }
void Capsule_SetHeight(MonoObject* self, float value) { Self<CapsuleCollider>(self)->SetHeight(value); }
int Capsule_GetDirection(MonoObject* self) { return Self<CapsuleCollider>(self)->GetDirection(); }
void Capsule_SetDirection(MonoObject* self, int value) { Self<CapsuleCollider>(self)->SetDirection(value); }
MonoObject* Mesh_GetShared(MonoObject* self)
{
    Mesh* mesh = Self<MeshCollider>(self)->GetSharedMeshReference();
    return WrapperOf(mesh);
}
void Mesh_SetShared(MonoObject* self, MonoObject* mesh) { Self<MeshCollider>(self)->SetSharedMesh(PPtr<Mesh>(InstanceIDOf(mesh))); }
bool Mesh_GetConvex(MonoObject* self) { return Self<MeshCollider>(self)->GetConvex(); }
void Mesh_SetConvex(MonoObject* self, bool value) { Self<MeshCollider>(self)->SetConvex(value); }

// VelkaEngine.PhysicMaterial
void Material_Create(MonoObject* self, ICallString name)
{
    PhysicMaterial* material = PhysicMaterial::CreateFromCode(name.IsNull() ? "" : name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
float Material_GetDynamicFriction(MonoObject* self) { return Self<PhysicMaterial>(self)->GetDynamicFriction(); }
void Material_SetDynamicFriction(MonoObject* self, float value) { Self<PhysicMaterial>(self)->SetDynamicFriction(value); }
float Material_GetStaticFriction(MonoObject* self) { return Self<PhysicMaterial>(self)->GetStaticFriction(); }
void Material_SetStaticFriction(MonoObject* self, float value) { Self<PhysicMaterial>(self)->SetStaticFriction(value); }
float Material_GetBounciness(MonoObject* self) { return Self<PhysicMaterial>(self)->GetBounciness(); }
void Material_SetBounciness(MonoObject* self, float value) { Self<PhysicMaterial>(self)->SetBounciness(value); }
int Material_GetFrictionCombine(MonoObject* self) { return CombineModeToScript(Self<PhysicMaterial>(self)->GetFrictionCombine()); }
void Material_SetFrictionCombine(MonoObject* self, int value) { Self<PhysicMaterial>(self)->SetScriptFrictionCombine(value); }
int Material_GetBounceCombine(MonoObject* self) { return CombineModeToScript(Self<PhysicMaterial>(self)->GetBounceCombine()); }
void Material_SetBounceCombine(MonoObject* self, int value) { Self<PhysicMaterial>(self)->SetScriptBounceCombine(value); }
} // namespace physicsbindings

// The queries, the hit and contact records and the rigidbody sweeps.
namespace physicsquerybindings
{
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Casts and sweeps carry no texture-coordinate weights.
void StoreHit(const RaycastHit& hit, void* out, bool weights = true)
{
    const Vector2f uv = weights ? hit.barycentricCoordinate : Vector2f(0, 0);
    physicsrecords::WriteHit(out, hit.point, hit.normal, hit.faceIndex, hit.distance, uv, WrapperOf(hit.collider));
}

// Never null while the runtime is up: no hits give an empty array.
MonoArray* HitArray(const std::vector<RaycastHit>& hits, bool weights = true)
{
    const physicsrecords::RecordLayout<physicsrecords::kHitFieldCount>* layout = physicsrecords::HitLayout();
    if (layout == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(layout->klass, layout->size, int(hits.size()));
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
        StoreHit(hits[i], scripting_array_element_ptr(array, int(i), layout->size), weights);
    return array;
}

MonoArray* EmptyHitArray() { return HitArray({}); }

// The length in double from the float components, the sum and the root each
// rounded to float; 1e-5 or less (or not finite) hits nothing.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const double x = direction.x, y = direction.y, z = direction.z;
    const float sum = float(x * x + y * y + z * z);
    const float length = float(std::sqrt(double(sum)));
    if (!(length > 1e-5f) || !std::isfinite(length))
        return false;
    unit = Vector3f(float(x / length), float(y / length), float(z / length));
    return true;
}

// VelkaEngine.Physics
bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, void* out, float maxDistance, int mask, int triggers)
{
    physicsrecords::ClearHitCollider(out);
    Vector3f unit;
    RaycastHit hit;
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.Raycast", "no hit is reported.", 0, *origin, physicsfinite::Distance{maxDistance}) ||
        !GetPhysicsQueries().Raycast(Ray(*origin, unit), maxDistance, hit, uint32_t(mask), triggers))
        return false;
    StoreHit(hit, out);
    return true;
}
bool Physics_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int mask, int triggers)
{
    Vector3f unit;
    return UnitDirection(*direction, unit) &&
           VELKA_FINITE_OR_LOG("Physics.Raycast", "no hit is reported.", 0, *origin, physicsfinite::Distance{maxDistance}) &&
           GetPhysicsQueries().RaycastAny(Ray(*origin, unit), maxDistance, uint32_t(mask), triggers);
}
MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int mask, int triggers)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.RaycastAll", "no hit is reported.", 0, *origin, physicsfinite::Distance{maxDistance}))
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(mask), triggers));
}
bool Physics_CapsuleCast(const Vector3f* p1, const Vector3f* p2, float radius, const Vector3f* direction, void* out, float maxDistance,
                         int mask, int triggers)
{
    physicsrecords::ClearHitCollider(out);
    Vector3f unit;
    RaycastHit hit;
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.CapsuleCast", "no hit is reported.", 0, *p1, *p2, radius, physicsfinite::Distance{maxDistance}) ||
        !GetPhysicsQueries().CapsuleCast(*p1, *p2, radius, unit, maxDistance, hit, uint32_t(mask), triggers))
        return false;
    StoreHit(hit, out, false);
    return true;
}
MonoArray* Physics_CapsuleCastAll(const Vector3f* p1, const Vector3f* p2, float radius, const Vector3f* direction, float maxDistance,
                                  int mask, int triggers)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.CapsuleCastAll", "no hit is reported.", 0, *p1, *p2, radius, physicsfinite::Distance{maxDistance}))
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().CapsuleCastAll(*p1, *p2, radius, unit, maxDistance, uint32_t(mask), triggers), false);
}
bool Physics_CheckSphere(const Vector3f* position, float radius, int mask, int triggers)
{
    return VELKA_FINITE_OR_LOG("Physics.CheckSphere", "no hit is reported.", 0, *position, radius) &&
           GetPhysicsQueries().CheckSphere(*position, radius, uint32_t(mask), triggers);
}
bool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int mask, int triggers)
{
    return VELKA_FINITE_OR_LOG("Physics.CheckCapsule", "no hit is reported.", 0, *start, *end, radius) &&
           GetPhysicsQueries().CheckCapsule(*start, *end, radius, uint32_t(mask), triggers);
}
MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int mask, int triggers)
{
    std::vector<MonoObject*> wrappers;
    if (VELKA_FINITE_OR_LOG("Physics.OverlapSphere", "no hit is reported.", 0, *position, radius))
    {
        const std::vector<Collider*>& found = GetPhysicsQueries().OverlapSphere(*position, radius, uint32_t(mask), triggers);
        wrappers.reserve(found.size());
        for (Collider* c : found)
            wrappers.push_back(WrapperOf(c));
    }
    MonoClass* colliderClass = Scripting::ClassIDToScriptingClass(CLASS_ID(Collider));
    if (colliderClass == nullptr)
        colliderClass = physicsrecords::EngineClass(&CommonScriptingClasses::Collider, "Collider");
    return colliderClass != nullptr ? scripting_array_from_objects(wrappers.data(), int(wrappers.size()), colliderClass) : nullptr;
}

// VelkaEngine.RaycastHit
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* uv, const Vector3f* point, int face, int set, Vector2f* out)
{
    Collider* native = collider != nullptr ? dynamic_cast<Collider*>(Scripting::GetNativeObjectOrRaise(collider)) : nullptr;
    *out = PhysicsQueries::CalculateRaycastTexCoord(native, *uv, *point, face, set);
}

// VelkaEngine.Rigidbody: the direction is checked before the wrapper.
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, void* out, float maxDistance, int triggers)
{
    physicsrecords::ClearHitCollider(out);
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return false;
    Rigidbody* body = Scripting::GetNativeOrRaise<Rigidbody>(self);
    RaycastHit hit;
    if (body->GetActor() == nullptr ||
        !GetPhysicsQueries().SweepTest(*body->GetActor(), unit, maxDistance, hit, body->GetLayer(), triggers))
        return false;
    StoreHit(hit, out, false);
    return true;
}
MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int triggers)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHitArray();
    Rigidbody* body = Scripting::GetNativeOrRaise<Rigidbody>(self);
    if (body->GetActor() == nullptr)
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().SweepTestAll(*body->GetActor(), unit, maxDistance, body->GetLayer(), triggers), false);
}

// VelkaEngine.ContactPoint: 0 or an unknown ID gives null.
MonoObject* ContactPoint_ColliderFromInstanceId(int instanceID)
{
    Object* object = instanceID != 0 ? PPtr<Object>(instanceID).operator->() : nullptr;
    return WrapperOf(dynamic_cast<Collider*>(object));
}

template<class T>
void StoreField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &value, sizeof(T));
}
void StoreReference(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field != nullptr)
        scripting_gc_store_object(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}
} // namespace physicsquerybindings

void* ConvertCollisionToManaged(const ContactRecord& record)
{
    using namespace physicsquerybindings;
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common == nullptr || common->Collision == nullptr || common->ContactPoint == nullptr)
        return nullptr;
    const CollisionView view = ViewCollisionRecord(record);
    MonoObject* collision = scripting_object_new(common->Collision);
    if (collision == nullptr)
        return nullptr;
    StoreField(collision, common->Collision, "m_Impulse", view.impulse);
    StoreField(collision, common->Collision, "m_RelativeVelocity", view.relativeVelocity);
    StoreReference(collision, common->Collision, "m_Rigidbody", WrapperOf(view.rigidbody));
    StoreReference(collision, common->Collision, "m_Collider", WrapperOf(view.collider));
    const physicsrecords::RecordLayout<physicsrecords::kContactFieldCount>* layout = physicsrecords::ContactLayout();
    MonoArray* contacts = layout != nullptr ? scripting_array_new(layout->klass, layout->size, int(view.contacts.size())) : nullptr;
    for (size_t i = 0; contacts != nullptr && i < view.contacts.size(); ++i)
    {
        const CollisionView::Point& p = view.contacts[i];
        char* out = static_cast<char*>(scripting_array_element_ptr(contacts, int(i), layout->size));
        std::memcpy(out + layout->offsets[physicsrecords::kContactPoint], &p.point, sizeof(p.point));
        std::memcpy(out + layout->offsets[physicsrecords::kContactNormal], &p.normal, sizeof(p.normal));
        std::memcpy(out + layout->offsets[physicsrecords::kContactThis], &p.thisColliderID, sizeof(int));
        std::memcpy(out + layout->offsets[physicsrecords::kContactOther], &p.otherColliderID, sizeof(int));
    }
    StoreReference(collision, common->Collision, "m_Contacts", reinterpret_cast<MonoObject*>(contacts));
    return collision;
}

// Rigidbody and ConstantForce.
namespace rigidbodybindings
{
template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

float Body_GetMass(MonoObject* self) { return Self<Rigidbody>(self)->GetMass(); }
void Body_SetMass(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMass(value); }
float Body_GetDrag(MonoObject* self) { return Self<Rigidbody>(self)->GetDrag(); }
void Body_SetDrag(MonoObject* self, float value) { Self<Rigidbody>(self)->SetDrag(value); }
float Body_GetAngularDrag(MonoObject* self) { return Self<Rigidbody>(self)->GetAngularDrag(); }
void Body_SetAngularDrag(MonoObject* self, float value) { Self<Rigidbody>(self)->SetAngularDrag(value); }
float Body_GetMaxAngularVelocity(MonoObject* self) { return Self<Rigidbody>(self)->GetMaxAngularVelocity(); }
void Body_SetMaxAngularVelocity(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMaxAngularVelocity(value); }
float Body_GetMaxDepenetrationVelocity(MonoObject* self) { return Self<Rigidbody>(self)->GetMaxDepenetrationVelocity(); }
void Body_SetMaxDepenetrationVelocity(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMaxDepenetrationVelocity(value); }
float Body_GetSleepThreshold(MonoObject* self) { return Self<Rigidbody>(self)->GetSleepThreshold(); }
void Body_SetSleepThreshold(MonoObject* self, float value) { Self<Rigidbody>(self)->SetSleepThreshold(value); }
int Body_GetSolverIterationCount(MonoObject* self) { return Self<Rigidbody>(self)->GetSolverIterationCount(); }
void Body_SetSolverIterationCount(MonoObject* self, int value) { Self<Rigidbody>(self)->SetSolverIterationCount(value); }
int Body_GetConstraints(MonoObject* self) { return Self<Rigidbody>(self)->GetConstraints(); }
void Body_SetConstraints(MonoObject* self, int value) { Self<Rigidbody>(self)->SetConstraints(value); }
int Body_GetCollisionDetectionMode(MonoObject* self) { return Self<Rigidbody>(self)->GetCollisionDetectionMode(); }
void Body_SetCollisionDetectionMode(MonoObject* self, int value) { Self<Rigidbody>(self)->SetCollisionDetectionMode(value); }
int Body_GetInterpolation(MonoObject* self) { return Self<Rigidbody>(self)->GetInterpolation(); }
void Body_SetInterpolation(MonoObject* self, int value) { Self<Rigidbody>(self)->SetInterpolation(value); }
bool Body_GetUseGravity(MonoObject* self) { return Self<Rigidbody>(self)->GetUseGravity(); }
void Body_SetUseGravity(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetUseGravity(value); }
bool Body_GetIsKinematic(MonoObject* self) { return Self<Rigidbody>(self)->GetIsKinematic(); }
void Body_SetIsKinematic(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetIsKinematic(value); }
bool Body_GetFreezeRotation(MonoObject* self) { return Self<Rigidbody>(self)->GetFreezeRotation(); }
void Body_SetFreezeRotation(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetFreezeRotation(value); }
bool Body_GetDetectCollisions(MonoObject* self) { return Self<Rigidbody>(self)->GetDetectCollisions(); }
void Body_SetDetectCollisions(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetDetectCollisions(value); }
void Body_GetVelocity(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetVelocity(); }
void Body_SetVelocity(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.velocity", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetVelocity(*value);
}
void Body_GetAngularVelocity(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetAngularVelocity(); }
void Body_SetAngularVelocity(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.angularVelocity", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetAngularVelocity(*value);
}
void Body_GetCenterOfMass(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetCenterOfMass(); }
void Body_SetCenterOfMass(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.centerOfMass", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetCenterOfMass(*value);
}
void Body_GetInertiaTensor(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetInertiaTensor(); }
void Body_SetInertiaTensor(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetInertiaTensor(*value); }
void Body_GetWorldCenterOfMass(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetWorldCenterOfMass(); }
void Body_GetPosition(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetPosition(); }
void Body_SetPosition(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.position", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetPosition(*value);
}
void Body_GetInertiaTensorRotation(MonoObject* self, Quaternionf* value) { *value = Self<Rigidbody>(self)->GetInertiaTensorRotation(); }
void Body_SetInertiaTensorRotation(MonoObject* self, const Quaternionf* value) { Self<Rigidbody>(self)->SetInertiaTensorRotation(*value); }
void Body_GetRotation(MonoObject* self, Quaternionf* value) { *value = Self<Rigidbody>(self)->GetRotation(); }
void Body_SetRotation(MonoObject* self, const Quaternionf* value) { Self<Rigidbody>(self)->SetRotation(*value); }
void Body_MovePosition(MonoObject* self, const Vector3f* p)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.MovePosition", "the rigidbody is left unchanged.", body->GetInstanceID(), *p))
        body->MovePosition(*p);
}
void Body_MoveRotation(MonoObject* self, const Quaternionf* q) { Self<Rigidbody>(self)->MoveRotation(*q); }
void Body_AddForce(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddForce", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddForce(*v, mode);
}
void Body_AddRelativeForce(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddRelativeForce", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddRelativeForce(*v, mode);
}
void Body_AddTorque(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddTorque", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddTorque(*v, mode);
}
void Body_AddRelativeTorque(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddRelativeTorque", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddRelativeTorque(*v, mode);
}
void Body_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddForceAtPosition", "the rigidbody is left unchanged.", body->GetInstanceID(), *force, *position))
        body->AddForceAtPosition(*force, *position, mode);
}
void Body_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwards, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddExplosionForce", "the rigidbody is left unchanged.", body->GetInstanceID(), force, *position,
                            radius, upwards))
        body->AddExplosionForce(force, *position, radius, upwards, mode);
}
void Body_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->GetPointVelocity(*point);
}
void Body_GetRelativePointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->GetRelativePointVelocity(*point);
}
void Body_ClosestPointOnBounds(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->ClosestPointOnBounds(*point);
}
void Body_SetDensity(MonoObject* self, float density) { Self<Rigidbody>(self)->SetDensity(density); }
void Body_Sleep(MonoObject* self) { Self<Rigidbody>(self)->Sleep(); }
void Body_WakeUp(MonoObject* self) { Self<Rigidbody>(self)->WakeUp(); }
bool Body_IsSleeping(MonoObject* self) { return Self<Rigidbody>(self)->IsSleeping(); }
// Retired members: they still test the wrapper.
float Body_GetZero(MonoObject* self)
{
    Self<Rigidbody>(self);
    return 0.0f;
}
void Body_IgnoreFloat(MonoObject* self, float) { Self<Rigidbody>(self); }
bool Body_GetFalse(MonoObject* self)
{
    Self<Rigidbody>(self);
    return false;
}
void Body_IgnoreBool(MonoObject* self, bool) { Self<Rigidbody>(self); }

void Constant_GetForce(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetForce(); }
void Constant_SetForce(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetForce(*value); }
void Constant_GetRelativeForce(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetRelativeForce(); }
void Constant_SetRelativeForce(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetRelativeForce(*value); }
void Constant_GetTorque(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetTorque(); }
void Constant_SetTorque(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetTorque(*value); }
void Constant_GetRelativeTorque(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetRelativeTorque(); }
void Constant_SetRelativeTorque(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetRelativeTorque(*value); }
} // namespace rigidbodybindings

// The joints. Records cross byte for byte; the engine's setters clamp.
namespace jointbindings
{
static_assert(sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20 && sizeof(JointSpring) == 12);
static_assert(sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8 && sizeof(JointDrive) == 16);

template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

MonoObject* Joint_GetConnectedBody(MonoObject* self)
{
    Rigidbody* body = Self<Joint>(self)->GetConnectedBody();
    return body != nullptr ? Scripting::ScriptingWrapperFor(body) : nullptr;
}
void Joint_SetConnectedBody(MonoObject* self, MonoObject* body)
{
    Joint* joint = Self<Joint>(self);
    joint->SetConnectedBody(PPtr<Rigidbody>(body != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(body) : 0));
}
void Joint_GetAxis(MonoObject* self, Vector3f* value) { *value = Self<Joint>(self)->GetAxis(); }
void Joint_SetAxis(MonoObject* self, const Vector3f* value) { Self<Joint>(self)->SetAxis(*value); }
void Joint_GetAnchor(MonoObject* self, Vector3f* value) { *value = Self<Joint>(self)->GetAnchor(); }
void Joint_SetAnchor(MonoObject* self, const Vector3f* value) { Self<Joint>(self)->SetAnchor(*value); }
void Joint_GetConnectedAnchor(MonoObject* self, Vector3f* value) { *value = Self<Joint>(self)->GetConnectedAnchor(); }
void Joint_SetConnectedAnchor(MonoObject* self, const Vector3f* value) { Self<Joint>(self)->SetConnectedAnchor(*value); }
bool Joint_GetAutoConfigureConnectedAnchor(MonoObject* self) { return Self<Joint>(self)->GetAutoConfigureConnectedAnchor(); }
void Joint_SetAutoConfigureConnectedAnchor(MonoObject* self, bool value) { Self<Joint>(self)->SetAutoConfigureConnectedAnchor(value); }
float Joint_GetBreakForce(MonoObject* self) { return Self<Joint>(self)->GetBreakForce(); }
void Joint_SetBreakForce(MonoObject* self, float value) { Self<Joint>(self)->SetBreakForce(value); }
float Joint_GetBreakTorque(MonoObject* self) { return Self<Joint>(self)->GetBreakTorque(); }
void Joint_SetBreakTorque(MonoObject* self, float value) { Self<Joint>(self)->SetBreakTorque(value); }
bool Joint_GetEnableCollision(MonoObject* self) { return Self<Joint>(self)->GetEnableCollision(); }
void Joint_SetEnableCollision(MonoObject* self, bool value) { Self<Joint>(self)->SetEnableCollision(value); }
bool Joint_GetEnablePreprocessing(MonoObject* self) { return Self<Joint>(self)->GetEnablePreprocessing(); }
void Joint_SetEnablePreprocessing(MonoObject* self, bool value) { Self<Joint>(self)->SetEnablePreprocessing(value); }
void HingeJoint_GetMotor(MonoObject* self, JointMotor* value) { *value = Self<HingeJoint>(self)->GetMotor(); }
void HingeJoint_SetMotor(MonoObject* self, const JointMotor* value) { Self<HingeJoint>(self)->SetMotor(*value); }
void HingeJoint_GetLimits(MonoObject* self, JointLimits* value) { *value = Self<HingeJoint>(self)->GetLimits(); }
void HingeJoint_SetLimits(MonoObject* self, const JointLimits* value) { Self<HingeJoint>(self)->SetLimits(*value); }
void HingeJoint_GetSpring(MonoObject* self, JointSpring* value) { *value = Self<HingeJoint>(self)->GetSpring(); }
void HingeJoint_SetSpring(MonoObject* self, const JointSpring* value) { Self<HingeJoint>(self)->SetSpring(*value); }
bool HingeJoint_GetUseMotor(MonoObject* self) { return Self<HingeJoint>(self)->GetUseMotor(); }
void HingeJoint_SetUseMotor(MonoObject* self, bool value) { Self<HingeJoint>(self)->SetUseMotor(value); }
bool HingeJoint_GetUseLimits(MonoObject* self) { return Self<HingeJoint>(self)->GetUseLimits(); }
void HingeJoint_SetUseLimits(MonoObject* self, bool value) { Self<HingeJoint>(self)->SetUseLimits(value); }
bool HingeJoint_GetUseSpring(MonoObject* self) { return Self<HingeJoint>(self)->GetUseSpring(); }
void HingeJoint_SetUseSpring(MonoObject* self, bool value) { Self<HingeJoint>(self)->SetUseSpring(value); }
float HingeJoint_GetVelocity(MonoObject* self) { return Self<HingeJoint>(self)->GetVelocity(); }
float HingeJoint_GetAngle(MonoObject* self) { return Self<HingeJoint>(self)->GetAngle(); }
float SpringJoint_GetSpring(MonoObject* self) { return Self<SpringJoint>(self)->GetSpring(); }
void SpringJoint_SetSpring(MonoObject* self, float value) { Self<SpringJoint>(self)->SetSpring(value); }
float SpringJoint_GetDamper(MonoObject* self) { return Self<SpringJoint>(self)->GetDamper(); }
void SpringJoint_SetDamper(MonoObject* self, float value) { Self<SpringJoint>(self)->SetDamper(value); }
float SpringJoint_GetMinDistance(MonoObject* self) { return Self<SpringJoint>(self)->GetMinDistance(); }
void SpringJoint_SetMinDistance(MonoObject* self, float value) { Self<SpringJoint>(self)->SetMinDistance(value); }
float SpringJoint_GetMaxDistance(MonoObject* self) { return Self<SpringJoint>(self)->GetMaxDistance(); }
void SpringJoint_SetMaxDistance(MonoObject* self, float value) { Self<SpringJoint>(self)->SetMaxDistance(value); }
float SpringJoint_GetTolerance(MonoObject* self) { return Self<SpringJoint>(self)->GetTolerance(); }
void SpringJoint_SetTolerance(MonoObject* self, float value) { Self<SpringJoint>(self)->SetTolerance(value); }
void CharacterJoint_GetSwingAxis(MonoObject* self, Vector3f* value) { *value = Self<CharacterJoint>(self)->GetSwingAxis(); }
void CharacterJoint_SetSwingAxis(MonoObject* self, const Vector3f* value) { Self<CharacterJoint>(self)->SetSwingAxis(*value); }
void CharacterJoint_GetTwistLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<CharacterJoint>(self)->GetTwistLimitSpring();
}
void CharacterJoint_SetTwistLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<CharacterJoint>(self)->SetTwistLimitSpring(*value);
}
void CharacterJoint_GetSwingLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<CharacterJoint>(self)->GetSwingLimitSpring();
}
void CharacterJoint_SetSwingLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<CharacterJoint>(self)->SetSwingLimitSpring(*value);
}
void CharacterJoint_GetLowTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetLowTwistLimit(); }
void CharacterJoint_SetLowTwistLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<CharacterJoint>(self)->SetLowTwistLimit(*value);
}
void CharacterJoint_GetHighTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetHighTwistLimit(); }
void CharacterJoint_SetHighTwistLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<CharacterJoint>(self)->SetHighTwistLimit(*value);
}
void CharacterJoint_GetSwing1Limit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetSwing1Limit(); }
void CharacterJoint_SetSwing1Limit(MonoObject* self, const SoftJointLimit* value) { Self<CharacterJoint>(self)->SetSwing1Limit(*value); }
void CharacterJoint_GetSwing2Limit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetSwing2Limit(); }
void CharacterJoint_SetSwing2Limit(MonoObject* self, const SoftJointLimit* value) { Self<CharacterJoint>(self)->SetSwing2Limit(*value); }
bool CharacterJoint_GetEnableProjection(MonoObject* self) { return Self<CharacterJoint>(self)->GetEnableProjection(); }
void CharacterJoint_SetEnableProjection(MonoObject* self, bool value) { Self<CharacterJoint>(self)->SetEnableProjection(value); }
float CharacterJoint_GetProjectionDistance(MonoObject* self) { return Self<CharacterJoint>(self)->GetProjectionDistance(); }
void CharacterJoint_SetProjectionDistance(MonoObject* self, float value) { Self<CharacterJoint>(self)->SetProjectionDistance(value); }
float CharacterJoint_GetProjectionAngle(MonoObject* self) { return Self<CharacterJoint>(self)->GetProjectionAngle(); }
void CharacterJoint_SetProjectionAngle(MonoObject* self, float value) { Self<CharacterJoint>(self)->SetProjectionAngle(value); }
void ConfigurableJoint_GetSecondaryAxis(MonoObject* self, Vector3f* value) { *value = Self<ConfigurableJoint>(self)->GetSecondaryAxis(); }
void ConfigurableJoint_SetSecondaryAxis(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetSecondaryAxis(*value);
}
int ConfigurableJoint_GetXMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(0); }
void ConfigurableJoint_SetXMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(0, value); }
int ConfigurableJoint_GetYMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(1); }
void ConfigurableJoint_SetYMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(1, value); }
int ConfigurableJoint_GetZMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(2); }
void ConfigurableJoint_SetZMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(2, value); }
int ConfigurableJoint_GetAngularXMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(3); }
void ConfigurableJoint_SetAngularXMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(3, value); }
int ConfigurableJoint_GetAngularYMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(4); }
void ConfigurableJoint_SetAngularYMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(4, value); }
int ConfigurableJoint_GetAngularZMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(5); }
void ConfigurableJoint_SetAngularZMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(5, value); }
void ConfigurableJoint_GetLinearLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<ConfigurableJoint>(self)->GetLinearLimitSpring();
}
void ConfigurableJoint_SetLinearLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<ConfigurableJoint>(self)->SetLinearLimitSpring(*value);
}
void ConfigurableJoint_GetAngularXLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularXLimitSpring();
}
void ConfigurableJoint_SetAngularXLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<ConfigurableJoint>(self)->SetAngularXLimitSpring(*value);
}
void ConfigurableJoint_GetAngularYZLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularYZLimitSpring();
}
void ConfigurableJoint_SetAngularYZLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<ConfigurableJoint>(self)->SetAngularYZLimitSpring(*value);
}
void ConfigurableJoint_GetLinearLimit(MonoObject* self, SoftJointLimit* value) { *value = Self<ConfigurableJoint>(self)->GetLinearLimit(); }
void ConfigurableJoint_SetLinearLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetLinearLimit(*value);
}
void ConfigurableJoint_GetLowAngularXLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetLowAngularXLimit();
}
void ConfigurableJoint_SetLowAngularXLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetLowAngularXLimit(*value);
}
void ConfigurableJoint_GetHighAngularXLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetHighAngularXLimit();
}
void ConfigurableJoint_SetHighAngularXLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetHighAngularXLimit(*value);
}
void ConfigurableJoint_GetAngularYLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularYLimit();
}
void ConfigurableJoint_SetAngularYLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetAngularYLimit(*value);
}
void ConfigurableJoint_GetAngularZLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularZLimit();
}
void ConfigurableJoint_SetAngularZLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetAngularZLimit(*value);
}
void ConfigurableJoint_GetTargetPosition(MonoObject* self, Vector3f* value) { *value = Self<ConfigurableJoint>(self)->GetTargetPosition(); }
void ConfigurableJoint_SetTargetPosition(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetTargetPosition(*value);
}
void ConfigurableJoint_GetTargetVelocity(MonoObject* self, Vector3f* value) { *value = Self<ConfigurableJoint>(self)->GetTargetVelocity(); }
void ConfigurableJoint_SetTargetVelocity(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetTargetVelocity(*value);
}
void ConfigurableJoint_GetXDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(0); }
void ConfigurableJoint_SetXDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(0, *value); }
void ConfigurableJoint_GetYDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(1); }
void ConfigurableJoint_SetYDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(1, *value); }
void ConfigurableJoint_GetZDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(2); }
void ConfigurableJoint_SetZDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(2, *value); }
void ConfigurableJoint_GetTargetRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self<ConfigurableJoint>(self)->GetTargetRotation();
}
void ConfigurableJoint_SetTargetRotation(MonoObject* self, const Quaternionf* value)
{
    Self<ConfigurableJoint>(self)->SetTargetRotation(*value);
}
void ConfigurableJoint_GetTargetAngularVelocity(MonoObject* self, Vector3f* value)
{
    *value = Self<ConfigurableJoint>(self)->GetTargetAngularVelocity();
}
void ConfigurableJoint_SetTargetAngularVelocity(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetTargetAngularVelocity(*value);
}
int ConfigurableJoint_GetRotationDriveMode(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetRotationDriveMode(); }
void ConfigurableJoint_SetRotationDriveMode(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetRotationDriveMode(value); }
void ConfigurableJoint_GetAngularXDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(4); }
void ConfigurableJoint_SetAngularXDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(4, *value); }
void ConfigurableJoint_GetAngularYZDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(3); }
void ConfigurableJoint_SetAngularYZDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(3, *value); }
void ConfigurableJoint_GetSlerpDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(5); }
void ConfigurableJoint_SetSlerpDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(5, *value); }
int ConfigurableJoint_GetProjectionMode(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetProjectionMode(); }
void ConfigurableJoint_SetProjectionMode(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetProjectionMode(value); }
float ConfigurableJoint_GetProjectionDistance(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetProjectionDistance(); }
void ConfigurableJoint_SetProjectionDistance(MonoObject* self, float value) { Self<ConfigurableJoint>(self)->SetProjectionDistance(value); }
float ConfigurableJoint_GetProjectionAngle(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetProjectionAngle(); }
void ConfigurableJoint_SetProjectionAngle(MonoObject* self, float value) { Self<ConfigurableJoint>(self)->SetProjectionAngle(value); }
bool ConfigurableJoint_GetConfiguredInWorldSpace(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetConfiguredInWorldSpace(); }
void ConfigurableJoint_SetConfiguredInWorldSpace(MonoObject* self, bool value)
{
    Self<ConfigurableJoint>(self)->SetConfiguredInWorldSpace(value);
}
bool ConfigurableJoint_GetSwapBodies(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetSwapBodies(); }
void ConfigurableJoint_SetSwapBodies(MonoObject* self, bool value) { Self<ConfigurableJoint>(self)->SetSwapBodies(value); }
} // namespace jointbindings

// WheelCollider.
namespace wheelbindings
{
WheelCollider* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<WheelCollider>(self); }

// The scripts' struct: five floats in the stored order.
struct ScriptFrictionCurve
{
    float extremumSlip, extremumValue, asymptoteSlip, asymptoteValue, stiffness;
};
static_assert(sizeof(ScriptFrictionCurve) == 20);
static_assert(sizeof(JointSpring) == 12);

WheelFrictionCurve FromScript(const ScriptFrictionCurve& c)
{
    return WheelFrictionCurve{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}
ScriptFrictionCurve ToScript(const WheelFrictionCurve& c)
{
    return ScriptFrictionCurve{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}

void GetCenter(MonoObject* self, Vector3f* value) { *value = Self(self)->GetCenter(); }
void SetCenter(MonoObject* self, const Vector3f* value) { Self(self)->SetCenter(*value); }
float GetRadius(MonoObject* self) { return Self(self)->GetRadius(); }
void SetRadius(MonoObject* self, float value) { Self(self)->SetRadius(value); }
void GetSpring(MonoObject* self, JointSpring* value) { *value = Self(self)->GetSuspensionSpring(); }
void SetSpring(MonoObject* self, const JointSpring* value) { Self(self)->SetSuspensionSpring(*value); }
float GetSuspensionDistance(MonoObject* self) { return Self(self)->GetSuspensionDistance(); }
void SetSuspensionDistance(MonoObject* self, float value) { Self(self)->SetSuspensionDistance(value); }
float GetForceAppPointDistance(MonoObject* self) { return Self(self)->GetForceAppPointDistance(); }
void SetForceAppPointDistance(MonoObject* self, float value) { Self(self)->SetForceAppPointDistance(value); }
float GetMass(MonoObject* self) { return Self(self)->GetMass(); }
void SetMass(MonoObject* self, float value) { Self(self)->SetMass(value); }
float GetDampingRate(MonoObject* self) { return Self(self)->GetWheelDampingRate(); }
void SetDampingRate(MonoObject* self, float value) { Self(self)->SetWheelDampingRate(value); }
void GetForward(MonoObject* self, ScriptFrictionCurve* value) { *value = ToScript(Self(self)->GetForwardFriction()); }
void SetForward(MonoObject* self, const ScriptFrictionCurve* value) { Self(self)->SetForwardFriction(FromScript(*value)); }
void GetSideways(MonoObject* self, ScriptFrictionCurve* value) { *value = ToScript(Self(self)->GetSidewaysFriction()); }
void SetSideways(MonoObject* self, const ScriptFrictionCurve* value) { Self(self)->SetSidewaysFriction(FromScript(*value)); }
float GetMotorTorque(MonoObject* self) { return Self(self)->GetMotorTorque(); }
void SetMotorTorque(MonoObject* self, float value) { Self(self)->SetMotorTorque(value); }
float GetBrakeTorque(MonoObject* self) { return Self(self)->GetBrakeTorque(); }
void SetBrakeTorque(MonoObject* self, float value) { Self(self)->SetBrakeTorque(value); }
float GetSteerAngle(MonoObject* self) { return Self(self)->GetSteerAngle(); }
void SetSteerAngle(MonoObject* self, float value) { Self(self)->SetSteerAngle(value); }
bool GetIsGrounded(MonoObject* self) { return Self(self)->IsGrounded(); }
float GetRpm(MonoObject* self) { return Self(self)->GetRpm(); }
float GetSprungMass(MonoObject* self) { return Self(self)->GetSprungMass(); }
void ConfigureVehicleSubsteps(MonoObject* self, float threshold, int below, int above)
{
    Self(self)->ConfigureVehicleSubsteps(threshold, below, above);
}
void GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation) { Self(self)->GetWorldPose(*position, *rotation); }

// The managed WheelHit's fields, found by name in the runtime's layout: the
// collider reference follows fifteen floats, where a 64-bit runtime may pad.
struct WheelHitLayout
{
    MonoClass* klass = nullptr;
    int size = -1;
    int point = -1, normal = -1, forwardDir = -1, sidewaysDir = -1, force = -1, forwardSlip = -1, sidewaysSlip = -1, collider = -1;
    // Every field present and inside the managed value.
    bool Complete() const
    {
        auto inside = [this](int offset, int width) { return offset >= 0 && offset + width <= size; };
        return inside(point, 12) && inside(normal, 12) && inside(forwardDir, 12) && inside(sidewaysDir, 12) && inside(force, 4) &&
               inside(forwardSlip, 4) && inside(sidewaysSlip, 4) && inside(collider, int(sizeof(void*)));
    }
};
const WheelHitLayout& LayoutOf(MonoObject* self)
{
    static WheelHitLayout layout;
    MonoClass* own = scripting_object_get_class(self);
    MonoClass* klass = own != nullptr ? scripting_class_from_name(scripting_class_get_image(own), "VelkaEngine", "WheelHit") : nullptr;
    if (klass == nullptr || klass == layout.klass)
        return layout;
    // A reloaded domain brings a new class: its offsets are read again.
    auto offset = [klass](const char* name) {
        MonoClassField* field = scripting_class_get_field_from_name(klass, name);
        return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
    };
    layout.klass = klass;
    uint32_t alignment = 0;
    layout.size = monoapi::mono_class_value_size(klass, &alignment);
    layout.point = offset("m_Point");
    layout.normal = offset("m_Normal");
    layout.forwardDir = offset("m_ForwardDir");
    layout.sidewaysDir = offset("m_SidewaysDir");
    layout.force = offset("m_Force");
    layout.forwardSlip = offset("m_ForwardSlip");
    layout.sidewaysSlip = offset("m_SidewaysSlip");
    layout.collider = offset("m_Collider");
    return layout;
}
// False (the record untouched) for a wheel without a vehicle or in the air.
bool GetGroundHit(MonoObject* self, char* out)
{
    WheelHit hit;
    if (!Self(self)->GetGroundHit(hit))
        return false;
    const WheelHitLayout& layout = LayoutOf(self);
    if (!layout.Complete())
        return false;
    std::memcpy(out + layout.point, &hit.point, sizeof(Vector3f));
    std::memcpy(out + layout.normal, &hit.normal, sizeof(Vector3f));
    std::memcpy(out + layout.forwardDir, &hit.forwardDir, sizeof(Vector3f));
    std::memcpy(out + layout.sidewaysDir, &hit.sidewaysDir, sizeof(Vector3f));
    std::memcpy(out + layout.force, &hit.force, sizeof(float));
    std::memcpy(out + layout.forwardSlip, &hit.forwardSlip, sizeof(float));
    std::memcpy(out + layout.sidewaysSlip, &hit.sidewaysSlip, sizeof(float));
    scripting_gc_store_object(out + layout.collider, hit.collider != nullptr ? Scripting::ScriptingWrapperFor(hit.collider) : nullptr);
    return true;
}
} // namespace wheelbindings

// CharacterController.
namespace controllerbindings
{
CharacterController* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<CharacterController>(self); }

int Move(MonoObject* self, const Vector3f* motion)
{
    CharacterController* controller = Self(self);
    if (!VELKA_FINITE_OR_LOG("CharacterController.Move", "the controller is left unchanged.", controller->GetInstanceID(), *motion))
        return 0;
    return controller->Move(*motion);
}
bool SimpleMove(MonoObject* self, const Vector3f* speed)
{
    CharacterController* controller = Self(self);
    if (!VELKA_FINITE_OR_LOG("CharacterController.SimpleMove", "the controller is left unchanged.", controller->GetInstanceID(), *speed))
        return controller->IsGrounded();
    return controller->SimpleMove(*speed);
}
bool GetIsGrounded(MonoObject* self) { return Self(self)->IsGrounded(); }
void GetVelocity(MonoObject* self, Vector3f* value) { *value = Self(self)->GetVelocity(); }
int GetCollisionFlags(MonoObject* self) { return Self(self)->GetCollisionFlags(); }
float GetRadius(MonoObject* self) { return Self(self)->GetRadius(); }
void SetRadius(MonoObject* self, float value) { Self(self)->SetRadius(value); }
float GetHeight(MonoObject* self) { return Self(self)->GetHeight(); }
void SetHeight(MonoObject* self, float value) { Self(self)->SetHeight(value); }
void GetCenter(MonoObject* self, Vector3f* value) { *value = Self(self)->GetCenter(); }
void SetCenter(MonoObject* self, const Vector3f* value) { Self(self)->SetCenter(*value); }
float GetSlopeLimit(MonoObject* self) { return Self(self)->GetSlopeLimit(); }
void SetSlopeLimit(MonoObject* self, float value) { Self(self)->SetSlopeLimit(value); }
float GetStepOffset(MonoObject* self) { return Self(self)->GetStepOffset(); }
void SetStepOffset(MonoObject* self, float value) { Self(self)->SetStepOffset(value); }
float GetSkinWidth(MonoObject* self) { return Self(self)->GetSkinWidth(); }
void SetSkinWidth(MonoObject* self, float value) { Self(self)->SetSkinWidth(value); }
bool GetDetectCollisions(MonoObject* self) { return Self(self)->GetDetectCollisions(); }
void SetDetectCollisions(MonoObject* self, bool value) { Self(self)->SetDetectCollisions(value); }
} // namespace controllerbindings

void* ConvertControllerHitToManaged(const ControllerColliderHit& hit)
{
    using namespace physicsquerybindings;
    MonoClass* klass = physicsrecords::EngineClass(&CommonScriptingClasses::ControllerColliderHit, "ControllerColliderHit");
    MonoObject* managed = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (managed == nullptr)
        return nullptr;
    StoreReference(managed, klass, "m_Controller", WrapperOf(hit.controller));
    StoreReference(managed, klass, "m_Collider", WrapperOf(hit.collider));
    StoreField(managed, klass, "m_Point", hit.point);
    StoreField(managed, klass, "m_Normal", hit.normal);
    StoreField(managed, klass, "m_MoveDirection", hit.moveDirection);
    StoreField(managed, klass, "m_MoveLength", hit.moveLength);
    StoreField(managed, klass, "m_Push", hit.push);
    return managed;
}

// Cloth.
namespace clothbindings
{
// Raising skips destructors: every call resolves its cloth before anything
// with one exists on its frame.
Cloth* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<Cloth>(self); }

// The scripts carry the solver frequency as one byte; larger values saturate
// instead of wrapping to a small (or zero) frequency.
constexpr uint32_t kMaxScriptSolverFrequency = 255;

MonoClass* EngineClass(MonoObject* self, const char* name)
{
    MonoClass* own = scripting_object_get_class(self);
    return own != nullptr ? scripting_class_from_name(scripting_class_get_image(own), "VelkaEngine", name) : nullptr;
}

MonoArray* VectorArray(MonoObject* self, const dynamic_array<Vector3f>& values)
{
    MonoClass* klass = EngineClass(self, "Vector3");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(Vector3f)), int(values.size()));
    if (array != nullptr && !values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(Vector3f))), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

float GetBendingStiffness(MonoObject* self) { return Self(self)->GetBendingStiffness(); }
void SetBendingStiffness(MonoObject* self, float value) { Self(self)->SetBendingStiffness(value); }
float GetStretchingStiffness(MonoObject* self) { return Self(self)->GetStretchingStiffness(); }
void SetStretchingStiffness(MonoObject* self, float value) { Self(self)->SetStretchingStiffness(value); }
float GetDamping(MonoObject* self) { return Self(self)->GetDamping(); }
void SetDamping(MonoObject* self, float value) { Self(self)->SetDamping(value); }
bool GetUseGravity(MonoObject* self) { return Self(self)->GetUseGravity(); }
void SetUseGravity(MonoObject* self, bool value) { Self(self)->SetUseGravity(value); }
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
void SetUseContinuousCollision(MonoObject* self, float value) { Self(self)->SetUseContinuousCollision(value != 0.0f); }
float GetUseVirtualParticles(MonoObject* self) { return Self(self)->GetUseVirtualParticles() ? 1.0f : 0.0f; }
void SetUseVirtualParticles(MonoObject* self, float value) { Self(self)->SetUseVirtualParticles(value != 0.0f); }
bool GetEnabled(MonoObject* self) { return Self(self)->GetEnabled(); }
void SetEnabled(MonoObject* self, bool value) { Self(self)->SetEnabled(value); }
uint32_t GetSolverFrequency(MonoObject* self) { return std::min(Self(self)->GetSolverFrequency(), kMaxScriptSolverFrequency); }
void SetSolverFrequency(MonoObject* self, uint32_t value) { Self(self)->SetSolverFrequency(std::min(value, kMaxScriptSolverFrequency)); }
float GetSleepThreshold(MonoObject* self) { return Self(self)->GetSleepThreshold(); }
void SetSleepThreshold(MonoObject* self, float value) { Self(self)->SetSleepThreshold(value); }

MonoArray* GetVertices(MonoObject* self) { return VectorArray(self, Self(self)->GetVertices()); }
MonoArray* GetNormals(MonoObject* self) { return VectorArray(self, Self(self)->GetNormals()); }
void ClearTransformMotion(MonoObject* self) { Self(self)->ClearTransformMotion(); }
void SetEnabledFading(MonoObject* self, bool enabled, float fadeTime) { Self(self)->SetEnabledFading(enabled, fadeTime); }

static_assert(sizeof(ClothConstrainCoefficients) == 8);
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
void SetCoefficients(MonoObject* self, MonoArray* values)
{
    Cloth* cloth = Self(self);
    const int count = scripting_array_length_safe(values);
    const auto* first = count > 0 ? reinterpret_cast<const ClothConstrainCoefficients*>(
                                        scripting_array_element_ptr(values, 0, int(sizeof(ClothConstrainCoefficients))))
                                  : nullptr;
    cloth->SetCoefficients(first, size_t(count));
}

void SetCapsuleColliders(MonoObject* self, MonoArray* values)
{
    // The null array is reported before the wrapper.
    if (values == nullptr)
        Scripting::RaiseNullException("capsuleColliders array is null");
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
    MonoObject* first;
    MonoObject* second;
};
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
        colliders[size_t(i)] = {PPtr<SphereCollider>(InstanceIDOf(pair->first)), PPtr<SphereCollider>(InstanceIDOf(pair->second))};
    }
    cloth->SetSphereColliders(colliders);
}
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Where a field of a managed value type lies inside one array element.
int ElementFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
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
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        scripting_array_set_object(array, int(i), WrapperOf(static_cast<CapsuleCollider*>(colliders[i])));
    return array;
}

MonoArray* GetSphereColliders(MonoObject* self)
{
    Cloth* cloth = Self(self);
    MonoClass* klass = EngineClass(self, "ClothSphereColliderPair");
    if (klass == nullptr)
        return nullptr;
    const int elementSize = scripting_class_array_element_size(klass);
    const int firstOffset = ElementFieldOffset(klass, "first");
    const int secondOffset = ElementFieldOffset(klass, "second");
    if (elementSize <= 0 || firstOffset < 0 || secondOffset < 0)
        return nullptr;
    const std::vector<Cloth::SpherePair>& pairs = cloth->GetSphereColliders();
    MonoArray* array = scripting_array_new(klass, elementSize, int(pairs.size()));
    for (size_t i = 0; array != nullptr && i < pairs.size(); ++i)
    {
        char* element = scripting_array_element_ptr(array, int(i), elementSize);
        scripting_gc_store_object(element + firstOffset, WrapperOf(static_cast<SphereCollider*>(pairs[i].first)));
        scripting_gc_store_object(element + secondOffset, WrapperOf(static_cast<SphereCollider*>(pairs[i].second)));
    }
    return array;
}
} // namespace clothbindings

#undef VELKA_FINITE_OR_LOG

#define VELKA_PHYSICS_ICALLS(X)                                                                                                       \
    X("VelkaEngine.Physics::INTERNAL_get_gravity", physicsbindings::Physics_GetGravity)                                               \
    X("VelkaEngine.Physics::INTERNAL_set_gravity", physicsbindings::Physics_SetGravity)                                               \
    X("VelkaEngine.Physics::get_minPenetrationForPenalty", SharedInternalCall::ReturnZeroFloat)                                       \
    X("VelkaEngine.Physics::set_minPenetrationForPenalty", SharedInternalCall::DoNothing)                                             \
    X("VelkaEngine.Physics::get_defaultContactOffset", physicsbindings::Physics_GetDefaultContactOffset)                              \
    X("VelkaEngine.Physics::set_defaultContactOffset", physicsbindings::Physics_SetDefaultContactOffset)                              \
    X("VelkaEngine.Physics::get_bounceThreshold", physicsbindings::Physics_GetBounceThreshold)                                        \
    X("VelkaEngine.Physics::set_bounceThreshold", physicsbindings::Physics_SetBounceThreshold)                                        \
    X("VelkaEngine.Physics::get_sleepVelocity", SharedInternalCall::ReturnZeroFloat)                                                  \
    X("VelkaEngine.Physics::set_sleepVelocity", SharedInternalCall::DoNothing)                                                        \
    X("VelkaEngine.Physics::get_sleepAngularVelocity", SharedInternalCall::ReturnZeroFloat)                                           \
    X("VelkaEngine.Physics::set_sleepAngularVelocity", SharedInternalCall::DoNothing)                                                 \
    X("VelkaEngine.Physics::get_maxAngularVelocity", SharedInternalCall::ReturnZeroFloat)                                             \
    X("VelkaEngine.Physics::set_maxAngularVelocity", SharedInternalCall::DoNothing)                                                   \
    X("VelkaEngine.Physics::get_solverIterationCount", physicsbindings::Physics_GetSolverIterationCount)                              \
    X("VelkaEngine.Physics::set_solverIterationCount", physicsbindings::Physics_SetSolverIterationCount)                              \
    X("VelkaEngine.Physics::get_sleepThreshold", physicsbindings::Physics_GetSleepThreshold)                                          \
    X("VelkaEngine.Physics::set_sleepThreshold", physicsbindings::Physics_SetSleepThreshold)                                          \
    X("VelkaEngine.Physics::get_queriesHitTriggers", physicsbindings::Physics_GetQueriesHitTriggers)                                  \
    X("VelkaEngine.Physics::set_queriesHitTriggers", physicsbindings::Physics_SetQueriesHitTriggers)                                  \
    X("VelkaEngine.Physics::INTERNAL_CALL_RaycastAll", physicsquerybindings::Physics_RaycastAll)                                      \
    X("VelkaEngine.Physics::INTERNAL_CALL_OverlapSphere", physicsquerybindings::Physics_OverlapSphere)                                \
    X("VelkaEngine.Physics::INTERNAL_CALL_CapsuleCastAll", physicsquerybindings::Physics_CapsuleCastAll)                              \
    X("VelkaEngine.Physics::INTERNAL_CALL_CheckSphere", physicsquerybindings::Physics_CheckSphere)                                    \
    X("VelkaEngine.Physics::INTERNAL_CALL_CheckCapsule", physicsquerybindings::Physics_CheckCapsule)                                  \
    X("VelkaEngine.Physics::get_penetrationPenaltyForce", SharedInternalCall::ReturnZeroFloat)                                        \
    X("VelkaEngine.Physics::set_penetrationPenaltyForce", SharedInternalCall::DoNothing)                                              \
    X("VelkaEngine.Physics::IgnoreCollision", physicsbindings::Physics_IgnoreCollision)                                               \
    X("VelkaEngine.Physics::IgnoreLayerCollision", physicsbindings::Physics_IgnoreLayerCollision)                                     \
    X("VelkaEngine.Physics::GetIgnoreLayerCollision", physicsbindings::Physics_GetIgnoreLayerCollision)                               \
    X("VelkaEngine.Physics::INTERNAL_CALL_Internal_Raycast", physicsquerybindings::Physics_Raycast)                                   \
    X("VelkaEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast", physicsquerybindings::Physics_CapsuleCast)                           \
    X("VelkaEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", physicsquerybindings::Physics_RaycastTest)                           \
    X("VelkaEngine.ContactPoint::ColliderFromInstanceId", physicsquerybindings::ContactPoint_ColliderFromInstanceId)                  \
    X("VelkaEngine.Rigidbody::INTERNAL_get_velocity", rigidbodybindings::Body_GetVelocity)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_set_velocity", rigidbodybindings::Body_SetVelocity)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_get_angularVelocity", rigidbodybindings::Body_GetAngularVelocity)                              \
    X("VelkaEngine.Rigidbody::INTERNAL_set_angularVelocity", rigidbodybindings::Body_SetAngularVelocity)                              \
    X("VelkaEngine.Rigidbody::get_drag", rigidbodybindings::Body_GetDrag)                                                             \
    X("VelkaEngine.Rigidbody::set_drag", rigidbodybindings::Body_SetDrag)                                                             \
    X("VelkaEngine.Rigidbody::get_angularDrag", rigidbodybindings::Body_GetAngularDrag)                                               \
    X("VelkaEngine.Rigidbody::set_angularDrag", rigidbodybindings::Body_SetAngularDrag)                                               \
    X("VelkaEngine.Rigidbody::get_mass", rigidbodybindings::Body_GetMass)                                                             \
    X("VelkaEngine.Rigidbody::set_mass", rigidbodybindings::Body_SetMass)                                                             \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_SetDensity", rigidbodybindings::Body_SetDensity)                                          \
    X("VelkaEngine.Rigidbody::get_useGravity", rigidbodybindings::Body_GetUseGravity)                                                 \
    X("VelkaEngine.Rigidbody::set_useGravity", rigidbodybindings::Body_SetUseGravity)                                                 \
    X("VelkaEngine.Rigidbody::get_maxDepenetrationVelocity", rigidbodybindings::Body_GetMaxDepenetrationVelocity)                     \
    X("VelkaEngine.Rigidbody::set_maxDepenetrationVelocity", rigidbodybindings::Body_SetMaxDepenetrationVelocity)                     \
    X("VelkaEngine.Rigidbody::get_isKinematic", rigidbodybindings::Body_GetIsKinematic)                                               \
    X("VelkaEngine.Rigidbody::set_isKinematic", rigidbodybindings::Body_SetIsKinematic)                                               \
    X("VelkaEngine.Rigidbody::get_freezeRotation", rigidbodybindings::Body_GetFreezeRotation)                                         \
    X("VelkaEngine.Rigidbody::set_freezeRotation", rigidbodybindings::Body_SetFreezeRotation)                                         \
    X("VelkaEngine.Rigidbody::get_constraints", rigidbodybindings::Body_GetConstraints)                                               \
    X("VelkaEngine.Rigidbody::set_constraints", rigidbodybindings::Body_SetConstraints)                                               \
    X("VelkaEngine.Rigidbody::get_collisionDetectionMode", rigidbodybindings::Body_GetCollisionDetectionMode)                         \
    X("VelkaEngine.Rigidbody::set_collisionDetectionMode", rigidbodybindings::Body_SetCollisionDetectionMode)                         \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddForce", rigidbodybindings::Body_AddForce)                                              \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce", rigidbodybindings::Body_AddRelativeForce)                              \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddTorque", rigidbodybindings::Body_AddTorque)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", rigidbodybindings::Body_AddRelativeTorque)                            \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition", rigidbodybindings::Body_AddForceAtPosition)                          \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce", rigidbodybindings::Body_AddExplosionForce)                            \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds", rigidbodybindings::Body_ClosestPointOnBounds)                      \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity", rigidbodybindings::Body_GetRelativePointVelocity)              \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity", rigidbodybindings::Body_GetPointVelocity)                              \
    X("VelkaEngine.Rigidbody::INTERNAL_get_centerOfMass", rigidbodybindings::Body_GetCenterOfMass)                                    \
    X("VelkaEngine.Rigidbody::INTERNAL_set_centerOfMass", rigidbodybindings::Body_SetCenterOfMass)                                    \
    X("VelkaEngine.Rigidbody::INTERNAL_get_worldCenterOfMass", rigidbodybindings::Body_GetWorldCenterOfMass)                          \
    X("VelkaEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation", rigidbodybindings::Body_GetInertiaTensorRotation)                  \
    X("VelkaEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation", rigidbodybindings::Body_SetInertiaTensorRotation)                  \
    X("VelkaEngine.Rigidbody::INTERNAL_get_inertiaTensor", rigidbodybindings::Body_GetInertiaTensor)                                  \
    X("VelkaEngine.Rigidbody::INTERNAL_set_inertiaTensor", rigidbodybindings::Body_SetInertiaTensor)                                  \
    X("VelkaEngine.Rigidbody::get_detectCollisions", rigidbodybindings::Body_GetDetectCollisions)                                     \
    X("VelkaEngine.Rigidbody::set_detectCollisions", rigidbodybindings::Body_SetDetectCollisions)                                     \
    X("VelkaEngine.Rigidbody::get_useConeFriction", rigidbodybindings::Body_GetFalse)                                                 \
    X("VelkaEngine.Rigidbody::set_useConeFriction", rigidbodybindings::Body_IgnoreBool)                                               \
    X("VelkaEngine.Rigidbody::INTERNAL_get_position", rigidbodybindings::Body_GetPosition)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_set_position", rigidbodybindings::Body_SetPosition)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_get_rotation", rigidbodybindings::Body_GetRotation)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_set_rotation", rigidbodybindings::Body_SetRotation)                                            \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_MovePosition", rigidbodybindings::Body_MovePosition)                                      \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_MoveRotation", rigidbodybindings::Body_MoveRotation)                                      \
    X("VelkaEngine.Rigidbody::get_interpolation", rigidbodybindings::Body_GetInterpolation)                                           \
    X("VelkaEngine.Rigidbody::set_interpolation", rigidbodybindings::Body_SetInterpolation)                                           \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_Sleep", rigidbodybindings::Body_Sleep)                                                    \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_IsSleeping", rigidbodybindings::Body_IsSleeping)                                          \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_WakeUp", rigidbodybindings::Body_WakeUp)                                                  \
    X("VelkaEngine.Rigidbody::get_solverIterationCount", rigidbodybindings::Body_GetSolverIterationCount)                             \
    X("VelkaEngine.Rigidbody::set_solverIterationCount", rigidbodybindings::Body_SetSolverIterationCount)                             \
    X("VelkaEngine.Rigidbody::get_sleepVelocity", rigidbodybindings::Body_GetZero)                                                    \
    X("VelkaEngine.Rigidbody::set_sleepVelocity", rigidbodybindings::Body_IgnoreFloat)                                                \
    X("VelkaEngine.Rigidbody::get_sleepAngularVelocity", rigidbodybindings::Body_GetZero)                                             \
    X("VelkaEngine.Rigidbody::set_sleepAngularVelocity", rigidbodybindings::Body_IgnoreFloat)                                         \
    X("VelkaEngine.Rigidbody::get_sleepThreshold", rigidbodybindings::Body_GetSleepThreshold)                                         \
    X("VelkaEngine.Rigidbody::set_sleepThreshold", rigidbodybindings::Body_SetSleepThreshold)                                         \
    X("VelkaEngine.Rigidbody::get_maxAngularVelocity", rigidbodybindings::Body_GetMaxAngularVelocity)                                 \
    X("VelkaEngine.Rigidbody::set_maxAngularVelocity", rigidbodybindings::Body_SetMaxAngularVelocity)                                 \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_SweepTest", physicsquerybindings::Rigidbody_SweepTest)                                    \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_SweepTestAll", physicsquerybindings::Rigidbody_SweepTestAll)                              \
    X("VelkaEngine.Joint::get_connectedBody", jointbindings::Joint_GetConnectedBody)                                                  \
    X("VelkaEngine.Joint::set_connectedBody", jointbindings::Joint_SetConnectedBody)                                                  \
    X("VelkaEngine.Joint::INTERNAL_get_axis", jointbindings::Joint_GetAxis)                                                           \
    X("VelkaEngine.Joint::INTERNAL_set_axis", jointbindings::Joint_SetAxis)                                                           \
    X("VelkaEngine.Joint::INTERNAL_get_anchor", jointbindings::Joint_GetAnchor)                                                       \
    X("VelkaEngine.Joint::INTERNAL_set_anchor", jointbindings::Joint_SetAnchor)                                                       \
    X("VelkaEngine.Joint::INTERNAL_get_connectedAnchor", jointbindings::Joint_GetConnectedAnchor)                                     \
    X("VelkaEngine.Joint::INTERNAL_set_connectedAnchor", jointbindings::Joint_SetConnectedAnchor)                                     \
    X("VelkaEngine.Joint::get_autoConfigureConnectedAnchor", jointbindings::Joint_GetAutoConfigureConnectedAnchor)                    \
    X("VelkaEngine.Joint::set_autoConfigureConnectedAnchor", jointbindings::Joint_SetAutoConfigureConnectedAnchor)                    \
    X("VelkaEngine.Joint::get_breakForce", jointbindings::Joint_GetBreakForce)                                                        \
    X("VelkaEngine.Joint::set_breakForce", jointbindings::Joint_SetBreakForce)                                                        \
    X("VelkaEngine.Joint::get_breakTorque", jointbindings::Joint_GetBreakTorque)                                                      \
    X("VelkaEngine.Joint::set_breakTorque", jointbindings::Joint_SetBreakTorque)                                                      \
    X("VelkaEngine.Joint::get_enableCollision", jointbindings::Joint_GetEnableCollision)                                              \
    X("VelkaEngine.Joint::set_enableCollision", jointbindings::Joint_SetEnableCollision)                                              \
    X("VelkaEngine.Joint::get_enablePreprocessing", jointbindings::Joint_GetEnablePreprocessing)                                      \
    X("VelkaEngine.Joint::set_enablePreprocessing", jointbindings::Joint_SetEnablePreprocessing)                                      \
    X("VelkaEngine.HingeJoint::INTERNAL_get_motor", jointbindings::HingeJoint_GetMotor)                                               \
    X("VelkaEngine.HingeJoint::INTERNAL_set_motor", jointbindings::HingeJoint_SetMotor)                                               \
    X("VelkaEngine.HingeJoint::INTERNAL_get_limits", jointbindings::HingeJoint_GetLimits)                                             \
    X("VelkaEngine.HingeJoint::INTERNAL_set_limits", jointbindings::HingeJoint_SetLimits)                                             \
    X("VelkaEngine.HingeJoint::INTERNAL_get_spring", jointbindings::HingeJoint_GetSpring)                                             \
    X("VelkaEngine.HingeJoint::INTERNAL_set_spring", jointbindings::HingeJoint_SetSpring)                                             \
    X("VelkaEngine.HingeJoint::get_useMotor", jointbindings::HingeJoint_GetUseMotor)                                                  \
    X("VelkaEngine.HingeJoint::set_useMotor", jointbindings::HingeJoint_SetUseMotor)                                                  \
    X("VelkaEngine.HingeJoint::get_useLimits", jointbindings::HingeJoint_GetUseLimits)                                                \
    X("VelkaEngine.HingeJoint::set_useLimits", jointbindings::HingeJoint_SetUseLimits)                                                \
    X("VelkaEngine.HingeJoint::get_useSpring", jointbindings::HingeJoint_GetUseSpring)                                                \
    X("VelkaEngine.HingeJoint::set_useSpring", jointbindings::HingeJoint_SetUseSpring)                                                \
    X("VelkaEngine.HingeJoint::get_velocity", jointbindings::HingeJoint_GetVelocity)                                                  \
    X("VelkaEngine.HingeJoint::get_angle", jointbindings::HingeJoint_GetAngle)                                                        \
    X("VelkaEngine.SpringJoint::get_spring", jointbindings::SpringJoint_GetSpring)                                                    \
    X("VelkaEngine.SpringJoint::set_spring", jointbindings::SpringJoint_SetSpring)                                                    \
    X("VelkaEngine.SpringJoint::get_damper", jointbindings::SpringJoint_GetDamper)                                                    \
    X("VelkaEngine.SpringJoint::set_damper", jointbindings::SpringJoint_SetDamper)                                                    \
    X("VelkaEngine.SpringJoint::get_minDistance", jointbindings::SpringJoint_GetMinDistance)                                          \
    X("VelkaEngine.SpringJoint::set_minDistance", jointbindings::SpringJoint_SetMinDistance)                                          \
    X("VelkaEngine.SpringJoint::get_maxDistance", jointbindings::SpringJoint_GetMaxDistance)                                          \
    X("VelkaEngine.SpringJoint::set_maxDistance", jointbindings::SpringJoint_SetMaxDistance)                                          \
    X("VelkaEngine.SpringJoint::get_tolerance", jointbindings::SpringJoint_GetTolerance)                                              \
    X("VelkaEngine.SpringJoint::set_tolerance", jointbindings::SpringJoint_SetTolerance)                                              \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swingAxis", jointbindings::CharacterJoint_GetSwingAxis)                               \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swingAxis", jointbindings::CharacterJoint_SetSwingAxis)                               \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_twistLimitSpring", jointbindings::CharacterJoint_GetTwistLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_twistLimitSpring", jointbindings::CharacterJoint_SetTwistLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swingLimitSpring", jointbindings::CharacterJoint_GetSwingLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swingLimitSpring", jointbindings::CharacterJoint_SetSwingLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_lowTwistLimit", jointbindings::CharacterJoint_GetLowTwistLimit)                       \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_lowTwistLimit", jointbindings::CharacterJoint_SetLowTwistLimit)                       \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_highTwistLimit", jointbindings::CharacterJoint_GetHighTwistLimit)                     \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_highTwistLimit", jointbindings::CharacterJoint_SetHighTwistLimit)                     \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swing1Limit", jointbindings::CharacterJoint_GetSwing1Limit)                           \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swing1Limit", jointbindings::CharacterJoint_SetSwing1Limit)                           \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swing2Limit", jointbindings::CharacterJoint_GetSwing2Limit)                           \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swing2Limit", jointbindings::CharacterJoint_SetSwing2Limit)                           \
    X("VelkaEngine.CharacterJoint::get_enableProjection", jointbindings::CharacterJoint_GetEnableProjection)                          \
    X("VelkaEngine.CharacterJoint::set_enableProjection", jointbindings::CharacterJoint_SetEnableProjection)                          \
    X("VelkaEngine.CharacterJoint::get_projectionDistance", jointbindings::CharacterJoint_GetProjectionDistance)                      \
    X("VelkaEngine.CharacterJoint::set_projectionDistance", jointbindings::CharacterJoint_SetProjectionDistance)                      \
    X("VelkaEngine.CharacterJoint::get_projectionAngle", jointbindings::CharacterJoint_GetProjectionAngle)                            \
    X("VelkaEngine.CharacterJoint::set_projectionAngle", jointbindings::CharacterJoint_SetProjectionAngle)                            \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis", jointbindings::ConfigurableJoint_GetSecondaryAxis)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis", jointbindings::ConfigurableJoint_SetSecondaryAxis)                 \
    X("VelkaEngine.ConfigurableJoint::get_xMotion", jointbindings::ConfigurableJoint_GetXMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::set_xMotion", jointbindings::ConfigurableJoint_SetXMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::get_yMotion", jointbindings::ConfigurableJoint_GetYMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::set_yMotion", jointbindings::ConfigurableJoint_SetYMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::get_zMotion", jointbindings::ConfigurableJoint_GetZMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::set_zMotion", jointbindings::ConfigurableJoint_SetZMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::get_angularXMotion", jointbindings::ConfigurableJoint_GetAngularXMotion)                        \
    X("VelkaEngine.ConfigurableJoint::set_angularXMotion", jointbindings::ConfigurableJoint_SetAngularXMotion)                        \
    X("VelkaEngine.ConfigurableJoint::get_angularYMotion", jointbindings::ConfigurableJoint_GetAngularYMotion)                        \
    X("VelkaEngine.ConfigurableJoint::set_angularYMotion", jointbindings::ConfigurableJoint_SetAngularYMotion)                        \
    X("VelkaEngine.ConfigurableJoint::get_angularZMotion", jointbindings::ConfigurableJoint_GetAngularZMotion)                        \
    X("VelkaEngine.ConfigurableJoint::set_angularZMotion", jointbindings::ConfigurableJoint_SetAngularZMotion)                        \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_linearLimitSpring", jointbindings::ConfigurableJoint_GetLinearLimitSpring)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring", jointbindings::ConfigurableJoint_SetLinearLimitSpring)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularXLimitSpring", jointbindings::ConfigurableJoint_GetAngularXLimitSpring)     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularXLimitSpring", jointbindings::ConfigurableJoint_SetAngularXLimitSpring)     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularYZLimitSpring", jointbindings::ConfigurableJoint_GetAngularYZLimitSpring)   \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularYZLimitSpring", jointbindings::ConfigurableJoint_SetAngularYZLimitSpring)   \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_linearLimit", jointbindings::ConfigurableJoint_GetLinearLimit)                     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_linearLimit", jointbindings::ConfigurableJoint_SetLinearLimit)                     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit", jointbindings::ConfigurableJoint_GetLowAngularXLimit)           \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit", jointbindings::ConfigurableJoint_SetLowAngularXLimit)           \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit", jointbindings::ConfigurableJoint_GetHighAngularXLimit)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit", jointbindings::ConfigurableJoint_SetHighAngularXLimit)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularYLimit", jointbindings::ConfigurableJoint_GetAngularYLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularYLimit", jointbindings::ConfigurableJoint_SetAngularYLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularZLimit", jointbindings::ConfigurableJoint_GetAngularZLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularZLimit", jointbindings::ConfigurableJoint_SetAngularZLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetPosition", jointbindings::ConfigurableJoint_GetTargetPosition)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetPosition", jointbindings::ConfigurableJoint_SetTargetPosition)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetVelocity", jointbindings::ConfigurableJoint_GetTargetVelocity)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetVelocity", jointbindings::ConfigurableJoint_SetTargetVelocity)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_xDrive", jointbindings::ConfigurableJoint_GetXDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_xDrive", jointbindings::ConfigurableJoint_SetXDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_yDrive", jointbindings::ConfigurableJoint_GetYDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_yDrive", jointbindings::ConfigurableJoint_SetYDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_zDrive", jointbindings::ConfigurableJoint_GetZDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_zDrive", jointbindings::ConfigurableJoint_SetZDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetRotation", jointbindings::ConfigurableJoint_GetTargetRotation)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetRotation", jointbindings::ConfigurableJoint_SetTargetRotation)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity", jointbindings::ConfigurableJoint_GetTargetAngularVelocity) \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity", jointbindings::ConfigurableJoint_SetTargetAngularVelocity) \
    X("VelkaEngine.ConfigurableJoint::get_rotationDriveMode", jointbindings::ConfigurableJoint_GetRotationDriveMode)                  \
    X("VelkaEngine.ConfigurableJoint::set_rotationDriveMode", jointbindings::ConfigurableJoint_SetRotationDriveMode)                  \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularXDrive", jointbindings::ConfigurableJoint_GetAngularXDrive)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularXDrive", jointbindings::ConfigurableJoint_SetAngularXDrive)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive", jointbindings::ConfigurableJoint_GetAngularYZDrive)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive", jointbindings::ConfigurableJoint_SetAngularYZDrive)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_slerpDrive", jointbindings::ConfigurableJoint_GetSlerpDrive)                       \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_slerpDrive", jointbindings::ConfigurableJoint_SetSlerpDrive)                       \
    X("VelkaEngine.ConfigurableJoint::get_projectionMode", jointbindings::ConfigurableJoint_GetProjectionMode)                        \
    X("VelkaEngine.ConfigurableJoint::set_projectionMode", jointbindings::ConfigurableJoint_SetProjectionMode)                        \
    X("VelkaEngine.ConfigurableJoint::get_projectionDistance", jointbindings::ConfigurableJoint_GetProjectionDistance)                \
    X("VelkaEngine.ConfigurableJoint::set_projectionDistance", jointbindings::ConfigurableJoint_SetProjectionDistance)                \
    X("VelkaEngine.ConfigurableJoint::get_projectionAngle", jointbindings::ConfigurableJoint_GetProjectionAngle)                      \
    X("VelkaEngine.ConfigurableJoint::set_projectionAngle", jointbindings::ConfigurableJoint_SetProjectionAngle)                      \
    X("VelkaEngine.ConfigurableJoint::get_configuredInWorldSpace", jointbindings::ConfigurableJoint_GetConfiguredInWorldSpace)        \
    X("VelkaEngine.ConfigurableJoint::set_configuredInWorldSpace", jointbindings::ConfigurableJoint_SetConfiguredInWorldSpace)        \
    X("VelkaEngine.ConfigurableJoint::get_swapBodies", jointbindings::ConfigurableJoint_GetSwapBodies)                                \
    X("VelkaEngine.ConfigurableJoint::set_swapBodies", jointbindings::ConfigurableJoint_SetSwapBodies)                                \
    X("VelkaEngine.ConstantForce::INTERNAL_get_force", rigidbodybindings::Constant_GetForce)                                          \
    X("VelkaEngine.ConstantForce::INTERNAL_set_force", rigidbodybindings::Constant_SetForce)                                          \
    X("VelkaEngine.ConstantForce::INTERNAL_get_relativeForce", rigidbodybindings::Constant_GetRelativeForce)                          \
    X("VelkaEngine.ConstantForce::INTERNAL_set_relativeForce", rigidbodybindings::Constant_SetRelativeForce)                          \
    X("VelkaEngine.ConstantForce::INTERNAL_get_torque", rigidbodybindings::Constant_GetTorque)                                        \
    X("VelkaEngine.ConstantForce::INTERNAL_set_torque", rigidbodybindings::Constant_SetTorque)                                        \
    X("VelkaEngine.ConstantForce::INTERNAL_get_relativeTorque", rigidbodybindings::Constant_GetRelativeTorque)                        \
    X("VelkaEngine.ConstantForce::INTERNAL_set_relativeTorque", rigidbodybindings::Constant_SetRelativeTorque)                        \
    X("VelkaEngine.Collider::get_enabled", physicsbindings::Collider_GetEnabled)                                                      \
    X("VelkaEngine.Collider::set_enabled", physicsbindings::Collider_SetEnabled)                                                      \
    X("VelkaEngine.Collider::get_attachedRigidbody", physicsbindings::Collider_GetAttachedRigidbody)                                  \
    X("VelkaEngine.Collider::get_isTrigger", physicsbindings::Collider_GetIsTrigger)                                                  \
    X("VelkaEngine.Collider::set_isTrigger", physicsbindings::Collider_SetIsTrigger)                                                  \
    X("VelkaEngine.Collider::get_contactOffset", physicsbindings::Collider_GetContactOffset)                                          \
    X("VelkaEngine.Collider::set_contactOffset", physicsbindings::Collider_SetContactOffset)                                          \
    X("VelkaEngine.Collider::get_material", physicsbindings::Collider_GetMaterial)                                                    \
    X("VelkaEngine.Collider::set_material", physicsbindings::Collider_SetSharedMaterial)                                              \
    X("VelkaEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds", physicsbindings::Collider_ClosestPointOnBounds)                     \
    X("VelkaEngine.Collider::get_sharedMaterial", physicsbindings::Collider_GetSharedMaterial)                                        \
    X("VelkaEngine.Collider::set_sharedMaterial", physicsbindings::Collider_SetSharedMaterial)                                        \
    X("VelkaEngine.Collider::INTERNAL_get_bounds", physicsbindings::Collider_GetBounds)                                               \
    X("VelkaEngine.Collider::INTERNAL_CALL_Internal_Raycast", physicsbindings::Collider_Raycast)                                      \
    X("VelkaEngine.BoxCollider::INTERNAL_get_center", physicsbindings::GetCenter<BoxCollider>)                                        \
    X("VelkaEngine.BoxCollider::INTERNAL_set_center", physicsbindings::SetCenter<BoxCollider>)                                        \
    X("VelkaEngine.BoxCollider::INTERNAL_get_size", physicsbindings::Box_GetSize)                                                     \
    X("VelkaEngine.BoxCollider::INTERNAL_set_size", physicsbindings::Box_SetSize)                                                     \
    X("VelkaEngine.SphereCollider::INTERNAL_get_center", physicsbindings::GetCenter<SphereCollider>)                                  \
    X("VelkaEngine.SphereCollider::INTERNAL_set_center", physicsbindings::SetCenter<SphereCollider>)                                  \
    X("VelkaEngine.SphereCollider::get_radius", physicsbindings::Sphere_GetRadius)                                                    \
    X("VelkaEngine.SphereCollider::set_radius", physicsbindings::Sphere_SetRadius)                                                    \
    X("VelkaEngine.MeshCollider::get_sharedMesh", physicsbindings::Mesh_GetShared)                                                    \
    X("VelkaEngine.MeshCollider::set_sharedMesh", physicsbindings::Mesh_SetShared)                                                    \
    X("VelkaEngine.MeshCollider::get_convex", physicsbindings::Mesh_GetConvex)                                                        \
    X("VelkaEngine.MeshCollider::set_convex", physicsbindings::Mesh_SetConvex)                                                        \
    X("VelkaEngine.CapsuleCollider::INTERNAL_get_center", physicsbindings::GetCenter<CapsuleCollider>)                                \
    X("VelkaEngine.CapsuleCollider::INTERNAL_set_center", physicsbindings::SetCenter<CapsuleCollider>)                                \
    X("VelkaEngine.CapsuleCollider::get_radius", physicsbindings::Capsule_GetRadius)                                                  \
    X("VelkaEngine.CapsuleCollider::set_radius", physicsbindings::Capsule_SetRadius)                                                  \
    X("VelkaEngine.CapsuleCollider::get_height", physicsbindings::Capsule_GetHeight)                                                  \
    X("VelkaEngine.CapsuleCollider::set_height", physicsbindings::Capsule_SetHeight)                                                  \
    X("VelkaEngine.CapsuleCollider::get_direction", physicsbindings::Capsule_GetDirection)                                            \
    X("VelkaEngine.CapsuleCollider::set_direction", physicsbindings::Capsule_SetDirection)                                            \
    X("VelkaEngine.WheelCollider::INTERNAL_get_center", wheelbindings::GetCenter)                                                     \
    X("VelkaEngine.WheelCollider::INTERNAL_set_center", wheelbindings::SetCenter)                                                     \
    X("VelkaEngine.WheelCollider::get_radius", wheelbindings::GetRadius)                                                              \
    X("VelkaEngine.WheelCollider::set_radius", wheelbindings::SetRadius)                                                              \
    X("VelkaEngine.WheelCollider::get_suspensionDistance", wheelbindings::GetSuspensionDistance)                                      \
    X("VelkaEngine.WheelCollider::set_suspensionDistance", wheelbindings::SetSuspensionDistance)                                      \
    X("VelkaEngine.WheelCollider::INTERNAL_get_suspensionSpring", wheelbindings::GetSpring)                                           \
    X("VelkaEngine.WheelCollider::INTERNAL_set_suspensionSpring", wheelbindings::SetSpring)                                           \
    X("VelkaEngine.WheelCollider::get_forceAppPointDistance", wheelbindings::GetForceAppPointDistance)                                \
    X("VelkaEngine.WheelCollider::set_forceAppPointDistance", wheelbindings::SetForceAppPointDistance)                                \
    X("VelkaEngine.WheelCollider::get_mass", wheelbindings::GetMass)                                                                  \
    X("VelkaEngine.WheelCollider::set_mass", wheelbindings::SetMass)                                                                  \
    X("VelkaEngine.WheelCollider::get_wheelDampingRate", wheelbindings::GetDampingRate)                                               \
    X("VelkaEngine.WheelCollider::set_wheelDampingRate", wheelbindings::SetDampingRate)                                               \
    X("VelkaEngine.WheelCollider::INTERNAL_get_forwardFriction", wheelbindings::GetForward)                                           \
    X("VelkaEngine.WheelCollider::INTERNAL_set_forwardFriction", wheelbindings::SetForward)                                           \
    X("VelkaEngine.WheelCollider::INTERNAL_get_sidewaysFriction", wheelbindings::GetSideways)                                         \
    X("VelkaEngine.WheelCollider::INTERNAL_set_sidewaysFriction", wheelbindings::SetSideways)                                         \
    X("VelkaEngine.WheelCollider::get_motorTorque", wheelbindings::GetMotorTorque)                                                    \
    X("VelkaEngine.WheelCollider::set_motorTorque", wheelbindings::SetMotorTorque)                                                    \
    X("VelkaEngine.WheelCollider::get_brakeTorque", wheelbindings::GetBrakeTorque)                                                    \
    X("VelkaEngine.WheelCollider::set_brakeTorque", wheelbindings::SetBrakeTorque)                                                    \
    X("VelkaEngine.WheelCollider::get_steerAngle", wheelbindings::GetSteerAngle)                                                      \
    X("VelkaEngine.WheelCollider::set_steerAngle", wheelbindings::SetSteerAngle)                                                      \
    X("VelkaEngine.WheelCollider::get_isGrounded", wheelbindings::GetIsGrounded)                                                      \
    X("VelkaEngine.WheelCollider::ConfigureVehicleSubsteps", wheelbindings::ConfigureVehicleSubsteps)                                 \
    X("VelkaEngine.WheelCollider::get_sprungMass", wheelbindings::GetSprungMass)                                                      \
    X("VelkaEngine.WheelCollider::GetGroundHit", wheelbindings::GetGroundHit)                                                         \
    X("VelkaEngine.WheelCollider::GetWorldPose", wheelbindings::GetWorldPose)                                                         \
    X("VelkaEngine.WheelCollider::get_rpm", wheelbindings::GetRpm)                                                                    \
    X("VelkaEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord", physicsquerybindings::RaycastHit_CalculateRaycastTexCoord)    \
    X("VelkaEngine.PhysicMaterial::Internal_CreateDynamicsMaterial", physicsbindings::Material_Create)                                \
    X("VelkaEngine.PhysicMaterial::get_dynamicFriction", physicsbindings::Material_GetDynamicFriction)                                \
    X("VelkaEngine.PhysicMaterial::set_dynamicFriction", physicsbindings::Material_SetDynamicFriction)                                \
    X("VelkaEngine.PhysicMaterial::get_staticFriction", physicsbindings::Material_GetStaticFriction)                                  \
    X("VelkaEngine.PhysicMaterial::set_staticFriction", physicsbindings::Material_SetStaticFriction)                                  \
    X("VelkaEngine.PhysicMaterial::get_bounciness", physicsbindings::Material_GetBounciness)                                          \
    X("VelkaEngine.PhysicMaterial::set_bounciness", physicsbindings::Material_SetBounciness)                                          \
    X("VelkaEngine.PhysicMaterial::get_dynamicFriction2", SharedInternalCall::ReturnZeroFloat)                                        \
    X("VelkaEngine.PhysicMaterial::set_dynamicFriction2", SharedInternalCall::DoNothing)                                              \
    X("VelkaEngine.PhysicMaterial::get_staticFriction2", SharedInternalCall::ReturnZeroFloat)                                         \
    X("VelkaEngine.PhysicMaterial::set_staticFriction2", SharedInternalCall::DoNothing)                                               \
    X("VelkaEngine.PhysicMaterial::get_frictionCombine", physicsbindings::Material_GetFrictionCombine)                                \
    X("VelkaEngine.PhysicMaterial::set_frictionCombine", physicsbindings::Material_SetFrictionCombine)                                \
    X("VelkaEngine.PhysicMaterial::get_bounceCombine", physicsbindings::Material_GetBounceCombine)                                    \
    X("VelkaEngine.PhysicMaterial::set_bounceCombine", physicsbindings::Material_SetBounceCombine)                                    \
    X("VelkaEngine.CharacterController::INTERNAL_CALL_SimpleMove", controllerbindings::SimpleMove)                                    \
    X("VelkaEngine.CharacterController::INTERNAL_CALL_Move", controllerbindings::Move)                                                \
    X("VelkaEngine.CharacterController::get_isGrounded", controllerbindings::GetIsGrounded)                                           \
    X("VelkaEngine.CharacterController::INTERNAL_get_velocity", controllerbindings::GetVelocity)                                      \
    X("VelkaEngine.CharacterController::get_collisionFlags", controllerbindings::GetCollisionFlags)                                   \
    X("VelkaEngine.CharacterController::get_radius", controllerbindings::GetRadius)                                                   \
    X("VelkaEngine.CharacterController::set_radius", controllerbindings::SetRadius)                                                   \
    X("VelkaEngine.CharacterController::get_height", controllerbindings::GetHeight)                                                   \
    X("VelkaEngine.CharacterController::set_height", controllerbindings::SetHeight)                                                   \
    X("VelkaEngine.CharacterController::INTERNAL_get_center", controllerbindings::GetCenter)                                          \
    X("VelkaEngine.CharacterController::INTERNAL_set_center", controllerbindings::SetCenter)                                          \
    X("VelkaEngine.CharacterController::get_slopeLimit", controllerbindings::GetSlopeLimit)                                           \
    X("VelkaEngine.CharacterController::set_slopeLimit", controllerbindings::SetSlopeLimit)                                           \
    X("VelkaEngine.CharacterController::get_stepOffset", controllerbindings::GetStepOffset)                                           \
    X("VelkaEngine.CharacterController::set_stepOffset", controllerbindings::SetStepOffset)                                           \
    X("VelkaEngine.CharacterController::get_skinWidth", controllerbindings::GetSkinWidth)                                             \
    X("VelkaEngine.CharacterController::set_skinWidth", controllerbindings::SetSkinWidth)                                             \
    X("VelkaEngine.CharacterController::get_detectCollisions", controllerbindings::GetDetectCollisions)                               \
    X("VelkaEngine.CharacterController::set_detectCollisions", controllerbindings::SetDetectCollisions)                               \
    X("VelkaEngine.Cloth::get_sleepThreshold", clothbindings::GetSleepThreshold)                                                      \
    X("VelkaEngine.Cloth::set_sleepThreshold", clothbindings::SetSleepThreshold)                                                      \
    X("VelkaEngine.Cloth::get_bendingStiffness", clothbindings::GetBendingStiffness)                                                  \
    X("VelkaEngine.Cloth::set_bendingStiffness", clothbindings::SetBendingStiffness)                                                  \
    X("VelkaEngine.Cloth::get_stretchingStiffness", clothbindings::GetStretchingStiffness)                                            \
    X("VelkaEngine.Cloth::set_stretchingStiffness", clothbindings::SetStretchingStiffness)                                            \
    X("VelkaEngine.Cloth::get_damping", clothbindings::GetDamping)                                                                    \
    X("VelkaEngine.Cloth::set_damping", clothbindings::SetDamping)                                                                    \
    X("VelkaEngine.Cloth::INTERNAL_get_externalAcceleration", clothbindings::GetExternalAcceleration)                                 \
    X("VelkaEngine.Cloth::INTERNAL_set_externalAcceleration", clothbindings::SetExternalAcceleration)                                 \
    X("VelkaEngine.Cloth::INTERNAL_get_randomAcceleration", clothbindings::GetRandomAcceleration)                                     \
    X("VelkaEngine.Cloth::INTERNAL_set_randomAcceleration", clothbindings::SetRandomAcceleration)                                     \
    X("VelkaEngine.Cloth::get_useGravity", clothbindings::GetUseGravity)                                                              \
    X("VelkaEngine.Cloth::set_useGravity", clothbindings::SetUseGravity)                                                              \
    X("VelkaEngine.Cloth::get_selfCollision", SharedInternalCall::ReturnFalse)                                                        \
    X("VelkaEngine.Cloth::set_selfCollision", SharedInternalCall::DoNothing)                                                          \
    X("VelkaEngine.Cloth::get_enabled", clothbindings::GetEnabled)                                                                    \
    X("VelkaEngine.Cloth::set_enabled", clothbindings::SetEnabled)                                                                    \
    X("VelkaEngine.Cloth::get_vertices", clothbindings::GetVertices)                                                                  \
    X("VelkaEngine.Cloth::get_normals", clothbindings::GetNormals)                                                                    \
    X("VelkaEngine.Cloth::get_friction", clothbindings::GetFriction)                                                                  \
    X("VelkaEngine.Cloth::set_friction", clothbindings::SetFriction)                                                                  \
    X("VelkaEngine.Cloth::get_collisionMassScale", clothbindings::GetCollisionMassScale)                                              \
    X("VelkaEngine.Cloth::set_collisionMassScale", clothbindings::SetCollisionMassScale)                                              \
    X("VelkaEngine.Cloth::get_useContinuousCollision", clothbindings::GetUseContinuousCollision)                                      \
    X("VelkaEngine.Cloth::set_useContinuousCollision", clothbindings::SetUseContinuousCollision)                                      \
    X("VelkaEngine.Cloth::get_useVirtualParticles", clothbindings::GetUseVirtualParticles)                                            \
    X("VelkaEngine.Cloth::set_useVirtualParticles", clothbindings::SetUseVirtualParticles)                                            \
    X("VelkaEngine.Cloth::INTERNAL_CALL_ClearTransformMotion", clothbindings::ClearTransformMotion)                                   \
    X("VelkaEngine.Cloth::get_coefficients", clothbindings::GetCoefficients)                                                          \
    X("VelkaEngine.Cloth::set_coefficients", clothbindings::SetCoefficients)                                                          \
    X("VelkaEngine.Cloth::get_worldVelocityScale", clothbindings::GetWorldVelocityScale)                                              \
    X("VelkaEngine.Cloth::set_worldVelocityScale", clothbindings::SetWorldVelocityScale)                                              \
    X("VelkaEngine.Cloth::get_worldAccelerationScale", clothbindings::GetWorldAccelerationScale)                                      \
    X("VelkaEngine.Cloth::set_worldAccelerationScale", clothbindings::SetWorldAccelerationScale)                                      \
    X("VelkaEngine.Cloth::SetEnabledFading", clothbindings::SetEnabledFading)                                                         \
    X("VelkaEngine.Cloth::get_solverFrequency", clothbindings::GetSolverFrequency)                                                    \
    X("VelkaEngine.Cloth::set_solverFrequency", clothbindings::SetSolverFrequency)                                                    \
    X("VelkaEngine.Cloth::get_capsuleColliders", clothbindings::GetCapsuleColliders)                                                  \
    X("VelkaEngine.Cloth::set_capsuleColliders", clothbindings::SetCapsuleColliders)                                                  \
    X("VelkaEngine.Cloth::get_sphereColliders", clothbindings::GetSphereColliders)                                                    \
    X("VelkaEngine.Cloth::set_sphereColliders", clothbindings::SetSphereColliders)
VELKA_INTERNAL_CALL_TABLE(kPhysicsInternalCalls, VELKA_PHYSICS_ICALLS)
#undef VELKA_PHYSICS_ICALLS

void RegisterPhysicsInternalCalls() { RegisterInternalCallTable(kPhysicsInternalCalls); }
