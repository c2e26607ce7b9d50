#pragma once
// The engine side every physics benchmark steps: the scene and physics
// classes (joints and controllers among them), the job queue, the layer's
// main scene and a physics manager in its slot.
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/EngineMaterials.h"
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

// Started on first use and kept for the benchmarks after it: each of them
// takes down what it made before it ends. The layer holds one foundation a
// process, so a benchmark making its own releases this world first; the
// next one that asks for it gets it started afresh.
inline PhysicsBenchmarkWorld*& PhysicsBenchmarkWorldSlot()
{
    static PhysicsBenchmarkWorld* world = nullptr;
    return world;
}

inline PhysicsBenchmarkWorld& GetPhysicsBenchmarkWorld()
{
    PhysicsBenchmarkWorld*& world = PhysicsBenchmarkWorldSlot();
    if (world == nullptr)
        world = new PhysicsBenchmarkWorld();
    return *world;
}

inline void ReleasePhysicsBenchmarkWorld()
{
    PhysicsBenchmarkWorld*& world = PhysicsBenchmarkWorldSlot();
    if (world == nullptr)
        return;
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
    ResetScene();
    ReleaseMainPhysicsScene();
    StopPhysicsSDK();
    ReleaseAllEngineMaterials();
    delete world;
    world = nullptr;
}
