// The internal calls of the physics scripting API: Physics, the colliders
// and PhysicMaterial. Registered by the module's internal-call callback.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

// A named namespace: the unity build joins this file with the others.
namespace physicsbindings
{
struct ScriptRay
{
    Vector3f origin, direction;
};
// The managed RaycastHit, field for field.
struct ScriptRaycastHit
{
    Vector3f point, normal;
    int faceID;
    float distance;
    Vector2f uv;
    MonoObject* collider;
};

template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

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
    Collider* a = Self<Collider>(first);
    Collider* b = Self<Collider>(second);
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
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetBounceThreshold(value);
}
float Physics_GetSleepThreshold()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetSleepThreshold() : 0.0f;
}
void Physics_SetSleepThreshold(float value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetSleepThreshold(value);
}
float Physics_GetDefaultContactOffset()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}
void Physics_SetDefaultContactOffset(float value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetDefaultContactOffset(value);
}
int Physics_GetSolverIterationCount()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetSolverIterationCount() : 0;
}
void Physics_SetSolverIterationCount(int value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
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
    const AABB bounds = Self<Collider>(self)->GetBounds();
    float distance = 0.0f;
    CalculateClosestPoint(*position, bounds, *value, distance);
}
bool Collider_Raycast(MonoObject* self, const ScriptRay* ray, ScriptRaycastHit* hit, float maxDistance)
{
    ColliderRaycastHit found;
    const bool any = Self<Collider>(self)->Raycast(ray->origin, ray->direction, maxDistance, found);
    hit->point = found.point;
    hit->normal = found.normal;
    hit->faceID = -1;
    hit->distance = found.distance;
    hit->uv = Vector2f(0, 0);
    scripting_gc_store_object(&hit->collider, any ? WrapperOf(Self<Collider>(self)) : nullptr);
    return any;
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
// The second friction pair of old projects: reads 0, writes are dropped.
float Material_GetUnusedFriction(MonoObject* self)
{
    Self<PhysicMaterial>(self);
    return 0.0f;
}
void Material_SetUnusedFriction(MonoObject* self, float) { Self<PhysicMaterial>(self); }
} // namespace physicsbindings

void RegisterPhysicsInternalCalls()
{
    using namespace physicsbindings;
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_get_gravity", &Physics_GetGravity);
    RegisterInternalCall("VelkaEngine.Physics::INTERNAL_set_gravity", &Physics_SetGravity);
    RegisterInternalCall("VelkaEngine.Physics::IgnoreLayerCollision", &Physics_IgnoreLayerCollision);
    RegisterInternalCall("VelkaEngine.Physics::GetIgnoreLayerCollision", &Physics_GetIgnoreLayerCollision);
    RegisterInternalCall("VelkaEngine.Physics::IgnoreCollision", &Physics_IgnoreCollision);
    RegisterInternalCall("VelkaEngine.Physics::get_bounceThreshold", &Physics_GetBounceThreshold);
    RegisterInternalCall("VelkaEngine.Physics::set_bounceThreshold", &Physics_SetBounceThreshold);
    RegisterInternalCall("VelkaEngine.Physics::get_sleepThreshold", &Physics_GetSleepThreshold);
    RegisterInternalCall("VelkaEngine.Physics::set_sleepThreshold", &Physics_SetSleepThreshold);
    RegisterInternalCall("VelkaEngine.Physics::get_defaultContactOffset", &Physics_GetDefaultContactOffset);
    RegisterInternalCall("VelkaEngine.Physics::set_defaultContactOffset", &Physics_SetDefaultContactOffset);
    RegisterInternalCall("VelkaEngine.Physics::get_solverIterationCount", &Physics_GetSolverIterationCount);
    RegisterInternalCall("VelkaEngine.Physics::set_solverIterationCount", &Physics_SetSolverIterationCount);
    RegisterInternalCall("VelkaEngine.Physics::get_queriesHitTriggers", &Physics_GetQueriesHitTriggers);
    RegisterInternalCall("VelkaEngine.Physics::set_queriesHitTriggers", &Physics_SetQueriesHitTriggers);
    RegisterInternalCall("VelkaEngine.Collider::get_attachedRigidbody", &Collider_GetAttachedRigidbody);
    RegisterInternalCall("VelkaEngine.Collider::get_enabled", &Collider_GetEnabled);
    RegisterInternalCall("VelkaEngine.Collider::set_enabled", &Collider_SetEnabled);
    RegisterInternalCall("VelkaEngine.Collider::get_isTrigger", &Collider_GetIsTrigger);
    RegisterInternalCall("VelkaEngine.Collider::set_isTrigger", &Collider_SetIsTrigger);
    RegisterInternalCall("VelkaEngine.Collider::get_contactOffset", &Collider_GetContactOffset);
    RegisterInternalCall("VelkaEngine.Collider::set_contactOffset", &Collider_SetContactOffset);
    RegisterInternalCall("VelkaEngine.Collider::get_sharedMaterial", &Collider_GetSharedMaterial);
    RegisterInternalCall("VelkaEngine.Collider::set_sharedMaterial", &Collider_SetSharedMaterial);
    RegisterInternalCall("VelkaEngine.Collider::get_material", &Collider_GetMaterial);
    RegisterInternalCall("VelkaEngine.Collider::set_material", &Collider_SetSharedMaterial);
    RegisterInternalCall("VelkaEngine.Collider::INTERNAL_get_bounds", &Collider_GetBounds);
    RegisterInternalCall("VelkaEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds", &Collider_ClosestPointOnBounds);
    RegisterInternalCall("VelkaEngine.Collider::INTERNAL_CALL_Internal_Raycast", &Collider_Raycast);
    RegisterInternalCall("VelkaEngine.BoxCollider::INTERNAL_get_center", &GetCenter<BoxCollider>);
    RegisterInternalCall("VelkaEngine.BoxCollider::INTERNAL_set_center", &SetCenter<BoxCollider>);
    RegisterInternalCall("VelkaEngine.BoxCollider::INTERNAL_get_size", &Box_GetSize);
    RegisterInternalCall("VelkaEngine.BoxCollider::INTERNAL_set_size", &Box_SetSize);
    RegisterInternalCall("VelkaEngine.SphereCollider::INTERNAL_get_center", &GetCenter<SphereCollider>);
    RegisterInternalCall("VelkaEngine.SphereCollider::INTERNAL_set_center", &SetCenter<SphereCollider>);
    RegisterInternalCall("VelkaEngine.SphereCollider::get_radius", &Sphere_GetRadius);
    RegisterInternalCall("VelkaEngine.SphereCollider::set_radius", &Sphere_SetRadius);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::INTERNAL_get_center", &GetCenter<CapsuleCollider>);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::INTERNAL_set_center", &SetCenter<CapsuleCollider>);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::get_radius", &Capsule_GetRadius);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::set_radius", &Capsule_SetRadius);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::get_height", &Capsule_GetHeight);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::set_height", &Capsule_SetHeight);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::get_direction", &Capsule_GetDirection);
    RegisterInternalCall("VelkaEngine.CapsuleCollider::set_direction", &Capsule_SetDirection);
    RegisterInternalCall("VelkaEngine.MeshCollider::get_sharedMesh", &Mesh_GetShared);
    RegisterInternalCall("VelkaEngine.MeshCollider::set_sharedMesh", &Mesh_SetShared);
    RegisterInternalCall("VelkaEngine.MeshCollider::get_convex", &Mesh_GetConvex);
    RegisterInternalCall("VelkaEngine.MeshCollider::set_convex", &Mesh_SetConvex);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::Internal_CreateDynamicsMaterial", &Material_Create);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_dynamicFriction", &Material_GetDynamicFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_dynamicFriction", &Material_SetDynamicFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_staticFriction", &Material_GetStaticFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_staticFriction", &Material_SetStaticFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_dynamicFriction2", &Material_GetUnusedFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_dynamicFriction2", &Material_SetUnusedFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_staticFriction2", &Material_GetUnusedFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_staticFriction2", &Material_SetUnusedFriction);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_bounciness", &Material_GetBounciness);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_bounciness", &Material_SetBounciness);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_frictionCombine", &Material_GetFrictionCombine);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_frictionCombine", &Material_SetFrictionCombine);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::get_bounceCombine", &Material_GetBounceCombine);
    RegisterInternalCall("VelkaEngine.PhysicMaterial::set_bounceCombine", &Material_SetBounceCombine);
    RegisterPhysicsQueryInternalCalls();
}
