#pragma once
// The engine side every physics benchmark steps: the scene and physics
// classes (joints and controllers among them), the job queue, the layer's
// main scene and a physics manager in its slot, started once per process.
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

struct PhysicsBenchmarkWorld
{
    PhysicsManager* manager = nullptr;
    PhysicsBenchmarkWorld()
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_PhysicsManager, &RegisterClass_PhysicMaterial, &RegisterClass_Collider,
                    &RegisterClass_BoxCollider, &RegisterClass_SphereCollider, &RegisterClass_Rigidbody, &RegisterClass_Joint,
                    &RegisterClass_HingeJoint, &RegisterClass_CharacterController});
        CreateJobQueue(0);
        StartPhysicsSDK();
        RecreateMainPhysicsScene(false);
        manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
    }
};

inline PhysicsBenchmarkWorld& GetPhysicsBenchmarkWorld()
{
    static PhysicsBenchmarkWorld world;
    return world;
}
