#pragma once
// The component benchmarks' world: the scene's classes and the 2D module
// started once per process, with the real 2D settings in their slot.
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

// Started on the first call; every call (one at the start of each
// benchmark) puts the 2D settings back to their defaults, which a benchmark
// may change, and each benchmark destroys the objects it made. The world
// then holds only its ground body and is made again, contact records and
// solver allocators included, so that no benchmark's world keeps what an
// earlier one left in it.
inline void StartPhysics2DBenchmarkWorld()
{
    static Physics2DSettings* const settings = [] {
        SceneStartSteps steps;
        steps.addMessageIdentifiers = [] { SetupPhysics2DModule(); };
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterPhysics2DModuleClasses}, steps);
        InitializeManagerContext();
        auto* made =
            static_cast<Physics2DSettings*>(Object::Produce(CLASS_ID(Physics2DSettings), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, made);
        return made;
    }();
    const b2World* world = GetPhysics2DWorld();
    if (world != nullptr && world->GetBodyCount() == 1 && world->GetJointCount() == 0)
    {
        DestroyPhysics2DWorld();
        CreatePhysics2DWorld();
    }
    settings->Reset();
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The component with whatever it requires, or null.
template<class T>
T* AddBenchmarkComponent(Velka::GameObject& go)
{
    VelkaStr error;
    return static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
}
