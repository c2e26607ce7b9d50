// The internal calls of the queries (Physics's casts and overlaps, the
// rigidbody sweeps), the hit and contact records and the collision record
// handed to scripts.
#include <algorithm>
#include <string>

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Rigidbody.h"

namespace physicsrecords
{
// Fills the caller's cached layout once per managed class and hands it back on later calls. A null
// class returns the cache as it stands, so callers must look at complete before using an offset.
template<int N>
const RecordLayout<N>& LayoutOf(RecordLayout<N>& layout, MonoClass* klass, const Field (&fields)[N], const char* className)
{
    if (klass == nullptr || klass == layout.klass)
        return layout;
    // A reloaded domain brings a new class: its offsets are read again.
    layout.klass = klass;
    uint32_t alignment = 0;
    // The value size is that of the unboxed struct, which is also the element stride in a managed
    // array. A size of zero or less already marks the layout incomplete.
    layout.size = monoapi::mono_class_value_size(klass, &alignment);
    layout.complete = layout.size > 0;
    for (int i = 0; i < N; ++i)
    {
        MonoClassField* field = scripting_class_get_field_from_name(klass, fields[i].name);
        // Field offsets count from the start of a boxed object, but records are written unboxed,
        // so the header is taken off. With a 16-byte header, a field reported at 28 lies at 12 in
        // the record. A missing field becomes -1.
        layout.offsets[i] = field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
        // Guards the later memcpy calls: a 12-byte field at offset 40 of a 48-byte record would
        // end at 52, so the whole layout is refused rather than one field skipped.
        if (layout.offsets[i] < 0 || layout.offsets[i] + fields[i].width > layout.size)
            layout.complete = false;
    }
    // The class was stored before the checks, so the next call with the same class returns early
    // and this message is logged once per class, not once per query.
    if (!layout.complete)
        ErrorString(
            (std::string("VelkaEngine.") + className + " lacks the fields the physics queries write; no hits are reported").c_str());
    return layout;
}

// The common class when the scripting manager has one, else by name.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    // handle is a pointer to member, so one function serves the hit, contact and collider classes.
    // An entry that is still null falls through to the lookup by name.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

// The order must match the kHit indices that WriteHit uses for the offsets, and each width must
// equal the bytes copied there. With 8-byte pointers the widths add up to 12 + 12 + 4 + 4 + 8 + 8
// = 48.
constexpr Field kHitFields[kHitFieldCount] = {{"m_Point", 12},   {"m_Normal", 12}, {"m_FaceID", 4},
                                              {"m_Distance", 4}, {"m_UV", 8},      {"m_Collider", int(sizeof(void*))}};
// Gives null unless every field was found and fits. WriteHit and ClearHitCollider then leave the
// record alone, and HitArray returns null.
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
    // The offsets are known only at run time and the record is raw memory, so the values go in by
    // memcpy instead of through a native struct.
    std::memcpy(out + layout->offsets[kHitPoint], &point, sizeof(point));
    std::memcpy(out + layout->offsets[kHitNormal], &normal, sizeof(normal));
    std::memcpy(out + layout->offsets[kHitFace], &face, sizeof(face));
    std::memcpy(out + layout->offsets[kHitDistance], &distance, sizeof(distance));
    std::memcpy(out + layout->offsets[kHitUV], &uv, sizeof(uv));
    // The collider is the one managed reference in the record, so it goes through the scripting
    // store call and not through memcpy.
    scripting_gc_store_object(out + layout->offsets[kHitCollider], collider);
}
// Nulls the collider only; point, normal and the other fields keep what the caller had in them.
// The single-hit calls run this before any check that can fail, so a miss cannot leave an older
// collider in the record.
void ClearHitCollider(void* record)
{
    if (const RecordLayout<kHitFieldCount>* layout = HitLayout())
        scripting_gc_store_object(static_cast<char*>(record) + layout->offsets[kHitCollider], nullptr);
}

// The colliders are stored as instance IDs, not references, so the record holds plain data and can
// be filled by memcpy alone. ContactPoint_ColliderFromInstanceId turns an ID into a wrapper on
// demand.
constexpr Field kContactFields[kContactFieldCount] = {
    {"m_Point", 12}, {"m_Normal", 12}, {"m_ThisColliderInstanceID", 4}, {"m_OtherColliderInstanceID", 4}};
// Works as HitLayout does, with a cache of its own. On null, ConvertCollisionToManaged still
// builds the collision but stores no contact array.
const RecordLayout<kContactFieldCount>* ContactLayout()
{
    static RecordLayout<kContactFieldCount> layout;
    const RecordLayout<kContactFieldCount>& found =
        LayoutOf(layout, EngineClass(&CommonScriptingClasses::ContactPoint, "ContactPoint"), kContactFields, "ContactPoint");
    return found.complete ? &found : nullptr;
}
} // namespace physicsrecords

// The queries, the hit and contact records and the rigidbody sweeps.
namespace physicsquerybindings
{
// A null object must stay a null reference, since a hit or a collision view may come without a
// collider or rigidbody.
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Casts and sweeps carry no texture-coordinate weights.
void StoreHit(const RaycastHit& hit, void* out, bool weights = true)
{
    // m_UV receives the barycentric weights of the hit, not a finished texture coordinate.
    // RaycastHit_CalculateRaycastTexCoord expects such weights in its uv argument.
    const Vector2f uv = weights ? hit.barycentricCoordinate : Vector2f(0, 0);
    physicsrecords::WriteHit(out, hit.point, hit.normal, hit.faceIndex, hit.distance, uv, WrapperOf(hit.collider));
}

// Never null while the runtime is up: no hits give an empty array.
MonoArray* HitArray(const std::vector<RaycastHit>& hits, bool weights = true)
{
    // Without a complete layout there is neither a class nor a trusted element size to allocate
    // with, so the result is null here, not an empty array.
    const physicsrecords::RecordLayout<physicsrecords::kHitFieldCount>* layout = physicsrecords::HitLayout();
    if (layout == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(layout->klass, layout->size, int(hits.size()));
    // The null test sits in the loop condition, so a failed allocation skips the writes and
    // returns null.
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
        StoreHit(hits[i], scripting_array_element_ptr(array, int(i), layout->size), weights);
    return array;
}

MonoArray* EmptyHitArray() { return HitArray({}); }

// The length in double from the float components, the sum and the root each
// rounded to float; 1e-5 or less (or not finite) hits nothing.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    // For (3, 0, 4) the sum is 25, the length 5 and the result (0.6, 0, 0.8). On failure unit is
    // left as it was.
    const double x = direction.x, y = direction.y, z = direction.z;
    const float sum = float(x * x + y * y + z * z);
    const float length = float(std::sqrt(double(sum)));
    // The comparison is negated so that a NaN length fails as well. Components near 1e20 give a
    // sum near 1e40, beyond the float range; it becomes infinity and the second test refuses it.
    if (!(length > 1e-5f) || !std::isfinite(length))
        return false;
    unit = Vector3f(float(x / length), float(y / length), float(z / length));
    return true;
}

// VelkaEngine.Physics
bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, void* out, float maxDistance, int mask, int triggers)
{
    // Cleared first because each of the three conditions below can return early.
    physicsrecords::ClearHitCollider(out);
    Vector3f unit;
    RaycastHit hit;
    // The order matters: a direction without usable length returns false before the finite check
    // can log, and the query sees only a unit direction. The cast of mask keeps its bits, so -1
    // becomes 0xFFFFFFFF, every layer.
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.Raycast", "no hit is reported.", 0, *origin, physicsfinite::Distance{maxDistance}) ||
        !GetPhysicsQueries().Raycast(Ray(*origin, unit), maxDistance, hit, uint32_t(mask), triggers))
        return false;
    StoreHit(hit, out);
    return true;
}
// Answers only yes or no, so it takes the any-hit query, has no record to clear or fill, and logs
// under the same name as Physics_Raycast.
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
    // The query returns a reference to this thread's result array, which the next RaycastAll on
    // the thread overwrites. HitArray copies it into managed memory before that can happen.
    return HitArray(GetPhysicsQueries().RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(mask), triggers));
}
bool Physics_CapsuleCast(const Vector3f* p1, const Vector3f* p2, float radius, const Vector3f* direction, void* out, float maxDistance,
                         int mask, int triggers)
{
    // As in Physics_Raycast, the collider is cleared ahead of the checks. Both end points and the
    // radius join the finite check here.
    physicsrecords::ClearHitCollider(out);
    Vector3f unit;
    RaycastHit hit;
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.CapsuleCast", "no hit is reported.", 0, *p1, *p2, radius, physicsfinite::Distance{maxDistance}) ||
        !GetPhysicsQueries().CapsuleCast(*p1, *p2, radius, unit, maxDistance, hit, uint32_t(mask), triggers))
        return false;
    // The false leaves m_UV at (0, 0), as a capsule hit has no barycentric weights to pass on.
    StoreHit(hit, out, false);
    return true;
}
MonoArray* Physics_CapsuleCastAll(const Vector3f* p1, const Vector3f* p2, float radius, const Vector3f* direction, float maxDistance,
                                  int mask, int triggers)
{
    Vector3f unit;
    // Refused input gives the same empty array as a cast that hits nothing, so a script can loop
    // over the result in both cases.
    if (!UnitDirection(*direction, unit) ||
        !VELKA_FINITE_OR_LOG("Physics.CapsuleCastAll", "no hit is reported.", 0, *p1, *p2, radius, physicsfinite::Distance{maxDistance}))
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().CapsuleCastAll(*p1, *p2, radius, unit, maxDistance, uint32_t(mask), triggers), false);
}
bool Physics_CheckSphere(const Vector3f* position, float radius, int mask, int triggers)
{
    // There is no direction to normalize in the overlap tests, so the finite check alone decides
    // whether the query runs.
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
    // Stays empty when the input is refused, which then leads to a zero-length array through the
    // same path as a sphere that touches nothing.
    std::vector<MonoObject*> wrappers;
    if (VELKA_FINITE_OR_LOG("Physics.OverlapSphere", "no hit is reported.", 0, *position, radius))
    {
        const std::vector<Collider*>& found = GetPhysicsQueries().OverlapSphere(*position, radius, uint32_t(mask), triggers);
        wrappers.reserve(found.size());
        for (Collider* c : found)
            wrappers.push_back(WrapperOf(c));
    }
    // The element class comes from the class ID table first, then from EngineClass. If neither
    // knows it, no array can be typed and the result is null.
    MonoClass* colliderClass = Scripting::ClassIDToScriptingClass(CLASS_ID(Collider));
    if (colliderClass == nullptr)
        colliderClass = physicsrecords::EngineClass(&CommonScriptingClasses::Collider, "Collider");
    return colliderClass != nullptr ? scripting_array_from_objects(wrappers.data(), int(wrappers.size()), colliderClass) : nullptr;
}

// VelkaEngine.RaycastHit
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* uv, const Vector3f* point, int face, int set, Vector2f* out)
{
    // A null reference, or an object that is not a Collider, reaches the calculation as null,
    // which it answers with (0, 0).
    Collider* native = collider != nullptr ? dynamic_cast<Collider*>(Scripting::GetNativeObjectOrRaise(collider)) : nullptr;
    *out = PhysicsQueries::CalculateRaycastTexCoord(native, *uv, *point, face, set);
}

// VelkaEngine.Rigidbody: the direction is checked before the wrapper.
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, void* out, float maxDistance, int triggers)
{
    // Clearing comes before the wrapper is resolved, so the record is already reset if
    // GetNativeOrRaise raises.
    physicsrecords::ClearHitCollider(out);
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return false;
    Rigidbody* body = Scripting::GetNativeOrRaise<Rigidbody>(self);
    RaycastHit hit;
    // A body without an actor has no shapes to sweep and counts as a miss. The script passes no
    // mask: the body's layer goes along instead and selects its row of the layer matrix.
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
    // Same rule as in Rigidbody_SweepTest, but a missing actor is answered with an empty array.
    if (body->GetActor() == nullptr)
        return EmptyHitArray();
    return HitArray(GetPhysicsQueries().SweepTestAll(*body->GetActor(), unit, maxDistance, body->GetLayer(), triggers), false);
}

// VelkaEngine.ContactPoint: 0 or an unknown ID gives null.
MonoObject* ContactPoint_ColliderFromInstanceId(int instanceID)
{
    Object* object = instanceID != 0 ? PPtr<Object>(instanceID).operator->() : nullptr;
    // The dynamic_cast also turns the ID of an object that is not a collider into null, so the
    // wrapper is always that of a Collider.
    return WrapperOf(dynamic_cast<Collider*>(object));
}

// For class instances, not value records: the object pointer includes the header, so the field
// offset is used as reported, without the subtraction made in LayoutOf. A field that does not
// exist is skipped silently.
void StoreReference(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field != nullptr)
        scripting_gc_store_object(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}
} // namespace physicsquerybindings

// Builds the managed collision for one contact record: impulse, velocity and the two references
// first, then the array of contact points. Null means a needed class or the object itself was not
// available.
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
    // One element per contact point of the view. A view without points gives an empty array, while
    // an incomplete layout gives null.
    MonoArray* contacts = layout != nullptr ? scripting_array_new(layout->klass, layout->size, int(view.contacts.size())) : nullptr;
    for (size_t i = 0; contacts != nullptr && i < view.contacts.size(); ++i)
    {
        const CollisionView::Point& p = view.contacts[i];
        // Elements lie unboxed in the array, so the header-free offsets of the layout apply
        // directly to the element's address.
        char* out = static_cast<char*>(scripting_array_element_ptr(contacts, int(i), layout->size));
        std::memcpy(out + layout->offsets[physicsrecords::kContactPoint], &p.point, sizeof(p.point));
        std::memcpy(out + layout->offsets[physicsrecords::kContactNormal], &p.normal, sizeof(p.normal));
        std::memcpy(out + layout->offsets[physicsrecords::kContactThis], &p.thisColliderID, sizeof(int));
        std::memcpy(out + layout->offsets[physicsrecords::kContactOther], &p.otherColliderID, sizeof(int));
    }
    // Stored even when null, so m_Contacts then holds a null reference. The cast works because a
    // Mono array starts with the object header.
    StoreReference(collision, common->Collision, "m_Contacts", reinterpret_cast<MonoObject*>(contacts));
    return collision;
}

// Pairs each managed method name with its native function. The names are strings, so the compiler
// cannot notice one that differs from the managed declaration; a renamed method or changed
// parameter list must be carried over by hand.
#define VELKA_PHYSICS_QUERY_BINDINGS_LIST(X)                                                                         \
    X("VelkaEngine.Physics::INTERNAL_CALL_RaycastAll", physicsquerybindings::Physics_RaycastAll)                     \
    X("VelkaEngine.Physics::INTERNAL_CALL_OverlapSphere", physicsquerybindings::Physics_OverlapSphere)               \
    X("VelkaEngine.Physics::INTERNAL_CALL_CapsuleCastAll", physicsquerybindings::Physics_CapsuleCastAll)             \
    X("VelkaEngine.Physics::INTERNAL_CALL_CheckSphere", physicsquerybindings::Physics_CheckSphere)                   \
    X("VelkaEngine.Physics::INTERNAL_CALL_CheckCapsule", physicsquerybindings::Physics_CheckCapsule)                 \
    X("VelkaEngine.Physics::INTERNAL_CALL_Internal_Raycast", physicsquerybindings::Physics_Raycast)                  \
    X("VelkaEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast", physicsquerybindings::Physics_CapsuleCast)          \
    X("VelkaEngine.Physics::INTERNAL_CALL_Internal_RaycastTest", physicsquerybindings::Physics_RaycastTest)          \
    X("VelkaEngine.ContactPoint::ColliderFromInstanceId", physicsquerybindings::ContactPoint_ColliderFromInstanceId) \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_SweepTest", physicsquerybindings::Rigidbody_SweepTest)                   \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_SweepTestAll", physicsquerybindings::Rigidbody_SweepTestAll)             \
    X("VelkaEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord", physicsquerybindings::RaycastHit_CalculateRaycastTexCoord)
VELKA_INTERNAL_CALL_TABLE(kPhysicsQueryBindings, VELKA_PHYSICS_QUERY_BINDINGS_LIST)
#undef VELKA_PHYSICS_QUERY_BINDINGS_LIST
