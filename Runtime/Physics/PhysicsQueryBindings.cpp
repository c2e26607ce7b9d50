// The internal calls of the scripts' physics queries (Physics, RaycastHit,
// Rigidbody sweeps) and the managed Collision a collision message carries.
#include <cmath>
#include <cstring>

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Rigidbody.h"

// A named namespace: the unity build joins this file with the others.
namespace physicsquerybindings
{
// The managed RaycastHit, field for field.
struct ScriptRaycastHit
{
    Vector3f point;
    Vector3f normal;
    int faceID;
    float distance;
    Vector2f uv;
    MonoObject* collider;
};

// The managed ContactPoint, field for field.
struct ScriptContactPoint
{
    Vector3f point;
    Vector3f normal;
    int thisColliderInstanceID;
    int otherColliderInstanceID;
};

MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

void StoreHit(const RaycastHit& hit, ScriptRaycastHit& out)
{
    out.point = hit.point;
    out.normal = hit.normal;
    out.faceID = hit.faceIndex;
    out.distance = hit.distance;
    out.uv = hit.barycentricCoordinate;
    scripting_gc_store_object(&out.collider, WrapperOf(hit.collider));
}

MonoArray* HitArray(const std::vector<RaycastHit>& hits)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common == nullptr || common->RaycastHit == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(common->RaycastHit, int(sizeof(ScriptRaycastHit)), int(hits.size()));
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
        StoreHit(hits[i], *reinterpret_cast<ScriptRaycastHit*>(scripting_array_element_ptr(array, int(i), int(sizeof(ScriptRaycastHit)))));
    return array;
}

MonoArray* EmptyHitArray() { return HitArray({}); }

// Directions of length 1e-5 or less hit nothing; others are normalised.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = Magnitude(direction);
    if (!(length > 1e-5f))
        return false;
    unit = direction / length;
    return true;
}

// VelkaEngine.Physics
bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, ScriptRaycastHit* out, float maxDistance, int mask, int triggers)
{
    std::memset(static_cast<void*>(out), 0, sizeof(*out));
    Vector3f unit;
    RaycastHit hit;
    if (!UnitDirection(*direction, unit) || !GetPhysicsQueries().Raycast(Ray(*origin, unit), maxDistance, hit, uint32_t(mask), triggers))
        return false;
    StoreHit(hit, *out);
    return true;
}
bool Physics_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int mask, int triggers)
{
    Vector3f unit;
    return UnitDirection(*direction, unit) && GetPhysicsQueries().RaycastAny(Ray(*origin, unit), maxDistance, uint32_t(mask), triggers);
}
MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int mask, int triggers)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(mask), triggers));
}
bool Physics_CapsuleCast(const Vector3f* p1, const Vector3f* p2, float radius, const Vector3f* direction, ScriptRaycastHit* out,
                         float maxDistance, int mask, int triggers)
{
    std::memset(static_cast<void*>(out), 0, sizeof(*out));
    Vector3f unit;
    RaycastHit hit;
    if (!UnitDirection(*direction, unit) ||
        !GetPhysicsQueries().CapsuleCast(*p1, *p2, radius, unit, maxDistance, hit, uint32_t(mask), triggers))
        return false;
    StoreHit(hit, *out);
    return true;
}
MonoArray* Physics_CapsuleCastAll(const Vector3f* p1, const Vector3f* p2, float radius, const Vector3f* direction, float maxDistance,
                                  int mask, int triggers)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().CapsuleCastAll(*p1, *p2, radius, unit, maxDistance, uint32_t(mask), triggers));
}
bool Physics_CheckSphere(const Vector3f* position, float radius, int mask, int triggers)
{
    return GetPhysicsQueries().CheckSphere(*position, radius, uint32_t(mask), triggers);
}
bool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int mask, int triggers)
{
    return GetPhysicsQueries().CheckCapsule(*start, *end, radius, uint32_t(mask), triggers);
}
MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int mask, int triggers)
{
    const std::vector<Collider*>& found = GetPhysicsQueries().OverlapSphere(*position, radius, uint32_t(mask), triggers);
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(found.size());
    for (Collider* c : found)
        wrappers.push_back(WrapperOf(c));
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* colliderClass = common != nullptr ? common->Collider : nullptr;
    return colliderClass != nullptr ? scripting_array_from_objects(wrappers.data(), int(wrappers.size()), colliderClass) : nullptr;
}

// VelkaEngine.RaycastHit
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* uv, const Vector3f* point, int face, int set, Vector2f* out)
{
    Collider* native = collider != nullptr ? dynamic_cast<Collider*>(Scripting::GetNativeObjectOrRaise(collider)) : nullptr;
    *out = PhysicsQueries::CalculateRaycastTexCoord(native, *uv, *point, face, set);
}

// VelkaEngine.Rigidbody
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, ScriptRaycastHit* out, float maxDistance, int triggers)
{
    std::memset(static_cast<void*>(out), 0, sizeof(*out));
    Rigidbody* body = Scripting::GetNativeOrRaise<Rigidbody>(self);
    Vector3f unit;
    RaycastHit hit;
    if (body->GetActor() == nullptr || !UnitDirection(*direction, unit) ||
        !GetPhysicsQueries().SweepTest(*body->GetActor(), unit, maxDistance, hit, body->GetLayer(), triggers))
        return false;
    StoreHit(hit, *out);
    return true;
}
MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int triggers)
{
    Rigidbody* body = Scripting::GetNativeOrRaise<Rigidbody>(self);
    Vector3f unit;
    if (body->GetActor() == nullptr || !UnitDirection(*direction, unit))
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().SweepTestAll(*body->GetActor(), unit, maxDistance, body->GetLayer(), triggers));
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
    MonoArray* contacts = scripting_array_new(common->ContactPoint, int(sizeof(ScriptContactPoint)), int(view.contacts.size()));
    for (size_t i = 0; contacts != nullptr && i < view.contacts.size(); ++i)
    {
        const CollisionView::Point& p = view.contacts[i];
        const ScriptContactPoint point{p.point, p.normal, p.thisColliderID, p.otherColliderID};
        std::memcpy(scripting_array_element_ptr(contacts, int(i), int(sizeof(ScriptContactPoint))), &point, sizeof(point));
    }
    StoreReference(collision, common->Collision, "m_Contacts", reinterpret_cast<MonoObject*>(contacts));
    return collision;
}

void RegisterPhysicsQueryInternalCalls()
{
    using namespace physicsquerybindings;
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_Internal_Raycast", &Physics_Raycast);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", &Physics_RaycastTest);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_RaycastAll", &Physics_RaycastAll);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast", &Physics_CapsuleCast);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_CapsuleCastAll", &Physics_CapsuleCastAll);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_CheckSphere", &Physics_CheckSphere);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_CheckCapsule", &Physics_CheckCapsule);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_CALL_OverlapSphere", &Physics_OverlapSphere);
    RegisterInternalCall("VelkaEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord", &RaycastHit_CalculateRaycastTexCoord);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_SweepTest", &Rigidbody_SweepTest);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_SweepTestAll", &Rigidbody_SweepTestAll);
}
