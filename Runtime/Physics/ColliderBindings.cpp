// The internal calls of the colliders: Collider, BoxCollider, SphereCollider,
// CapsuleCollider and MeshCollider.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Transform.h"

namespace physicsbindings
{
// The script side passes a pointer to its own ray struct, so this layout is read straight from
// that memory: origin first, then direction, six floats. Reordering the fields or adding one would
// shift what Collider_Raycast reads.
struct ScriptRay
{
    Vector3f origin, direction;
};

// VelkaEngine.Collider
bool Collider_GetEnabled(MonoObject* self) { return Self<Collider>(self)->GetEnabled(); }
// Applies an enable change by rebuilding the collider rather than by toggling its existing shape.
// Assigning the current value returns early, which spares a script that sets the property every
// frame from a cleanup and creation each time.
void Collider_SetEnabled(MonoObject* self, bool value)
{
    Collider* collider = Self<Collider>(self);
    if (value == collider->GetEnabled())
        return;
    // The flag is stored before the cleanup and the rebuild, so both already see the new state.
    // Cleanup has to come before CreateIfNeeded so that the creation starts without the old shape.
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
// The material is handed over as a PPtr built from its instance ID, not as a raw pointer. This
// function is registered for both set_material and set_sharedMaterial, so the two assignments
// behave alike; the properties differ only in their getters.
void Collider_SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    Self<Collider>(self)->SetMaterial(PPtr<PhysicMaterial>(InstanceIDOf(material)));
}
// Goes through GetInstantiatedMaterial, whereas the sharedMaterial getter uses
// GetMaterialReference. Keep the two apart, because a script picks one or the other to choose
// which material it edits.
MonoObject* Collider_GetMaterial(MonoObject* self) { return WrapperOf(Self<Collider>(self)->GetInstantiatedMaterial()); }
// Structs such as the box are written through a caller-supplied pointer, while bool, float and int
// values in these bindings are returned directly.
void Collider_GetBounds(MonoObject* self, AABB* value) { *value = Self<Collider>(self)->GetBounds(); }
// Works on the collider's axis-aligned bounds and not on its real surface, so for a sphere or a
// rotated box the result can lie off the collider itself.
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    Collider* collider = Self<Collider>(self);
    // Without a shape the requested position is ignored: the answer is the transform's position,
    // or the origin when the game object has no transform. The output is therefore written on this
    // path too.
    if (collider->GetShape() == nullptr)
    {
        const Transform* transform = collider->GetGameObject().QueryComponentTransform();
        *value = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        return;
    }
    const AABB bounds = collider->GetBounds();
    // CalculateClosestPoint also reports a distance, which this call drops; only the point goes
    // back to the script.
    float distance = 0.0f;
    CalculateClosestPoint(*position, bounds, *value, distance);
}
// Casts against this one collider and returns whether it was hit. On a hit, the point, normal and
// distance come from the cast, while -1 and a zero Vector2f are passed for every collider type,
// mesh colliders included.
bool Collider_Raycast(MonoObject* self, const ScriptRay* ray, void* hit, float maxDistance)
{
    // Cleared before the cast so that a miss, which returns without writing the record, cannot
    // leave the collider of an earlier hit in a reused struct.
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
// One template serves the box, sphere and capsule colliders, each instantiated in the table below.
// The type only needs a SetCenter taking a vector; mesh colliders have no entry for a center.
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
// The integer is passed on without a range check. The geometry helpers accept 0, 1 and 2 for x, y
// and z and treat anything else as 0.
void Capsule_SetDirection(MonoObject* self, int value) { Self<CapsuleCollider>(self)->SetDirection(value); }
MonoObject* Mesh_GetShared(MonoObject* self)
{
    Mesh* mesh = Self<MeshCollider>(self)->GetSharedMeshReference();
    return WrapperOf(mesh);
}
// Like the material setter, this passes a PPtr made from the mesh's instance ID instead of a
// pointer.
void Mesh_SetShared(MonoObject* self, MonoObject* mesh) { Self<MeshCollider>(self)->SetSharedMesh(PPtr<Mesh>(InstanceIDOf(mesh))); }
bool Mesh_GetConvex(MonoObject* self) { return Self<MeshCollider>(self)->GetConvex(); }
void Mesh_SetConvex(MonoObject* self, bool value) { Self<MeshCollider>(self)->SetConvex(value); }
} // namespace physicsbindings

// Each entry pairs a script method's full name with the native function that serves it, so the
// string must match the script declaration exactly. The INTERNAL_ names belong to calls that move
// structs through pointers. Every line but the last needs its trailing backslash, and a line
// comment inside the list would swallow the entries after it. An entry must also keep to two macro
// arguments, so a template argument list with a comma would need an alias.
#define VELKA_COLLIDER_BINDINGS_LIST(X)                                                                           \
    X("VelkaEngine.Collider::get_enabled", physicsbindings::Collider_GetEnabled)                                  \
    X("VelkaEngine.Collider::set_enabled", physicsbindings::Collider_SetEnabled)                                  \
    X("VelkaEngine.Collider::get_attachedRigidbody", physicsbindings::Collider_GetAttachedRigidbody)              \
    X("VelkaEngine.Collider::get_isTrigger", physicsbindings::Collider_GetIsTrigger)                              \
    X("VelkaEngine.Collider::set_isTrigger", physicsbindings::Collider_SetIsTrigger)                              \
    X("VelkaEngine.Collider::get_contactOffset", physicsbindings::Collider_GetContactOffset)                      \
    X("VelkaEngine.Collider::set_contactOffset", physicsbindings::Collider_SetContactOffset)                      \
    X("VelkaEngine.Collider::get_material", physicsbindings::Collider_GetMaterial)                                \
    X("VelkaEngine.Collider::set_material", physicsbindings::Collider_SetSharedMaterial)                          \
    X("VelkaEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds", physicsbindings::Collider_ClosestPointOnBounds) \
    X("VelkaEngine.Collider::get_sharedMaterial", physicsbindings::Collider_GetSharedMaterial)                    \
    X("VelkaEngine.Collider::set_sharedMaterial", physicsbindings::Collider_SetSharedMaterial)                    \
    X("VelkaEngine.Collider::INTERNAL_get_bounds", physicsbindings::Collider_GetBounds)                           \
    X("VelkaEngine.Collider::INTERNAL_CALL_Internal_Raycast", physicsbindings::Collider_Raycast)                  \
    X("VelkaEngine.BoxCollider::INTERNAL_get_center", physicsbindings::GetCenter<BoxCollider>)                    \
    X("VelkaEngine.BoxCollider::INTERNAL_set_center", physicsbindings::SetCenter<BoxCollider>)                    \
    X("VelkaEngine.BoxCollider::INTERNAL_get_size", physicsbindings::Box_GetSize)                                 \
    X("VelkaEngine.BoxCollider::INTERNAL_set_size", physicsbindings::Box_SetSize)                                 \
    X("VelkaEngine.SphereCollider::INTERNAL_get_center", physicsbindings::GetCenter<SphereCollider>)              \
    X("VelkaEngine.SphereCollider::INTERNAL_set_center", physicsbindings::SetCenter<SphereCollider>)              \
    X("VelkaEngine.SphereCollider::get_radius", physicsbindings::Sphere_GetRadius)                                \
    X("VelkaEngine.SphereCollider::set_radius", physicsbindings::Sphere_SetRadius)                                \
    X("VelkaEngine.MeshCollider::get_sharedMesh", physicsbindings::Mesh_GetShared)                                \
    X("VelkaEngine.MeshCollider::set_sharedMesh", physicsbindings::Mesh_SetShared)                                \
    X("VelkaEngine.MeshCollider::get_convex", physicsbindings::Mesh_GetConvex)                                    \
    X("VelkaEngine.MeshCollider::set_convex", physicsbindings::Mesh_SetConvex)                                    \
    X("VelkaEngine.CapsuleCollider::INTERNAL_get_center", physicsbindings::GetCenter<CapsuleCollider>)            \
    X("VelkaEngine.CapsuleCollider::INTERNAL_set_center", physicsbindings::SetCenter<CapsuleCollider>)            \
    X("VelkaEngine.CapsuleCollider::get_radius", physicsbindings::Capsule_GetRadius)                              \
    X("VelkaEngine.CapsuleCollider::set_radius", physicsbindings::Capsule_SetRadius)                              \
    X("VelkaEngine.CapsuleCollider::get_height", physicsbindings::Capsule_GetHeight)                              \
    X("VelkaEngine.CapsuleCollider::set_height", physicsbindings::Capsule_SetHeight)                              \
    X("VelkaEngine.CapsuleCollider::get_direction", physicsbindings::Capsule_GetDirection)                        \
    X("VelkaEngine.CapsuleCollider::set_direction", physicsbindings::Capsule_SetDirection)
// Expands the list into kColliderBindings. The list macro has to exist up to this point and is
// undefined right after, which keeps its name from leaking any further.
VELKA_INTERNAL_CALL_TABLE(kColliderBindings, VELKA_COLLIDER_BINDINGS_LIST)
#undef VELKA_COLLIDER_BINDINGS_LIST
