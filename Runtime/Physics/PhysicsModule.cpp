/*
 * Connects the physics library to the engine's module system. RegisterModule_Physics only hands
 * callbacks to the module manager; those callbacks register classes and internal calls, install
 * the two service objects at set-up and remove them at clean-up. PhysicsInterface lets callers
 * that know only IPhysics reach bodies, colliders, cooking and cloth through plain objects and
 * void pointers. Set-up and clean-up are a pair: the objects are built in memory taken by hand, so
 * they must be destroyed and freed by hand under the same label.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MouseEvents.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// Callers pass general Object references, so the methods that need a certain class find it with
// dynamic_cast. An object of another class is not an error: setters do nothing and getters answer
// zero or a default state.
class PhysicsInterface final : public IPhysics
{
public:
    void SetRigidbodyState(Object& rigidbody, const RigidbodyState& state) override
    {
        auto* body = dynamic_cast<Rigidbody*>(&rigidbody);
        if (body == nullptr)
            return;
        body->SetPosition(state.position);
        body->SetRotation(state.rotation);
        body->SetVelocity(state.velocity);
        body->SetAngularVelocity(state.angularVelocity);
    }
    void GetRigidbodyState(Object& rigidbody, RigidbodyState& state) override
    {
        // Reset first, so that an object that is no Rigidbody leaves the default state and not the
        // caller's old values.
        state = RigidbodyState{};
        if (const auto* body = dynamic_cast<Rigidbody*>(&rigidbody))
        {
            state.position = body->GetPosition();
            state.rotation = body->GetRotation();
            state.velocity = body->GetVelocity();
            state.angularVelocity = body->GetAngularVelocity();
        }
    }
    Vector3f GetRigidbodyVelocity(Object& rigidbody) override
    {
        const auto* body = dynamic_cast<Rigidbody*>(&rigidbody);
        return body != nullptr ? body->GetVelocity() : Vector3f(0, 0, 0);
    }
    Vector3f GetGravity() override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        // Without a physics manager there is no gravity to report, and the answer is the zero
        // vector.
        return manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0);
    }
    void SetCapsuleHeight(Object& capsule, float height) override
    {
        if (auto* collider = dynamic_cast<CapsuleCollider*>(&capsule))
            collider->SetHeight(height);
    }
    void* ConvertCollisionToManaged(void* record) override
    {
        // The leading :: picks the free function. Without it the name would find this member,
        // which takes a void pointer and not a record. The record must really be a ContactRecord,
        // as the cast checks nothing.
        return record != nullptr ? ::ConvertCollisionToManaged(*static_cast<const ContactRecord*>(record)) : nullptr;
    }
    int GetMeshFilterMeshID(Object& meshFilter) override
    {
        const auto* filter = dynamic_cast<MeshFilter*>(&meshFilter);
        // Answers the ID held by the reference, with 0 standing for an object that is no
        // MeshFilter.
        return filter != nullptr ? filter->GetSharedMeshReference().GetInstanceID() : 0;
    }
    int GetMeshColliderMeshID(Object& meshCollider) override
    {
        const auto* collider = dynamic_cast<MeshCollider*>(&meshCollider);
        return collider != nullptr ? collider->GetSharedMeshReference().GetInstanceID() : 0;
    }
    void* CreateCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags) override
    {
        // Qualified with :: for the same reason as above: the plain name would call this very
        // method again without end.
        return ::CreateCollisionMesh(mesh, convex, matrix, transformFlags);
    }
    bool CookCollisionMesh(Mesh& mesh, bool convex, bool option, std::vector<uint8_t>& bytes) override
    {
        return ::CookCollisionMesh(mesh, convex, option, bytes);
    }
    void UpdateClothFromSkin(Object& cloth, const void* vertices, const void* normals, const void* tangents, int stride,
                             bool finish) override
    {
        SetClothSkinningInput(cloth, vertices, normals, tangents, stride, finish);
    }
    // The layer's objects share no release entry; the typed ones below serve.
    void ReleasePhysicsObject(void*) override {}
    void* CreateHeightField(const void* description) override
    {
        physx::PxPhysics* physics = GetPhysicsSDK();
        if (physics == nullptr || description == nullptr)
            return nullptr;
        // The description is untyped in the interface but must point to a PxHeightFieldDesc.
        return physics->createHeightField(*static_cast<const physx::PxHeightFieldDesc*>(description));
    }
    void ReleaseTriangleMesh(void* mesh) override
    {
        if (mesh != nullptr)
            static_cast<physx::PxTriangleMesh*>(mesh)->release();
    }
    void ReleaseConvexMesh(void* mesh) override
    {
        if (mesh != nullptr)
            static_cast<physx::PxConvexMesh*>(mesh)->release();
    }
    // The convex argument has to match the one the bytes were cooked with, since a hull and a
    // triangle mesh are read by different SDK calls. The bytes are only needed during the call to
    // create the mesh, and the caller keeps ownership of them.
    void* CreateMeshFromCookedData(bool convex, const void* data, uint32_t size) override
    {
        physx::PxPhysics* physics = GetPhysicsSDK();
        if (physics == nullptr || data == nullptr)
            return nullptr;
        physx::PxDefaultMemoryInputData input(static_cast<const physx::PxU8*>(data), size);
        if (convex)
            return physics->createConvexMesh(input);
        return physics->createTriangleMesh(input);
    }
};

void SetupPhysicsModule()
{
    void* memory = VELKA_MALLOC(kMemPhysics, sizeof(PhysicsInterface));
    // Placement new builds the object in memory labelled kMemPhysics, so a plain delete must not
    // be used on it; CleanupPhysicsModule does the matching destruction and free.
    SetIPhysics(new (memory) PhysicsInterface());
    void* raycast = VELKA_MALLOC(kMemPhysics, sizeof(PhysicsRaycastInterface));
    SetRaycastInterface(new (raycast) PhysicsRaycastInterface());
}

void CleanupPhysicsModule()
{
    if (IRaycast* raycast = GetRaycastInterface())
    {
        // The global pointer is cleared before the object is destroyed, so that code asking for
        // the interface meanwhile gets null and not a dying object.
        SetRaycastInterface(nullptr);
        raycast->~IRaycast();
        VELKA_FREE(kMemPhysics, raycast);
    }
    IPhysics* physics = GetIPhysics();
    SetIPhysics(nullptr);
    // Null when set-up never ran or clean-up already has, in which case nothing is left to free.
    if (physics == nullptr)
        return;
    physics->~IPhysics();
    // Frees through the base pointer. This is the allocated address because IPhysics is the only
    // base of PhysicsInterface; another base placed before it would shift the pointer.
    VELKA_FREE(kMemPhysics, physics);
}
} // namespace

// In class-ID order, as the module has always registered them.
void RegisterPhysicsModuleClasses()
{
    RegisterClass_Rigidbody();
    RegisterClass_PhysicsManager();
    RegisterClass_Collider();
    RegisterClass_Joint();
    RegisterClass_HingeJoint();
    RegisterClass_MeshCollider();
    RegisterClass_BoxCollider();
    RegisterClass_ConstantForce();
    RegisterClass_PhysicMaterial();
    RegisterClass_SphereCollider();
    RegisterClass_CapsuleCollider();
    RegisterClass_FixedJoint();
    RegisterClass_CharacterController();
    RegisterClass_CharacterJoint();
    RegisterClass_SpringJoint();
    RegisterClass_WheelCollider();
    RegisterClass_ConfigurableJoint();
    RegisterClass_Cloth();
}

void RegisterModule_Physics()
{
    ModuleManager& modules = ModuleManager::Get();
    // The lambda adapts the signature: the manager passes a context, which the registration
    // function does not take.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterPhysicsModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterPhysicsInternalCalls);
    modules.AddRegisterICallsCallback(&RegisterMouseEventInternalCalls);
    modules.AddSetupCallback(&SetupPhysicsModule);
    modules.AddCleanupAllModulesCallback(&CleanupPhysicsModule);
}
