#pragma once
// The component benchmarks' world: the scene's classes and the 2D module
// started once per process, with the real 2D settings in their slot.
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

inline void StartPhysics2DBenchmarkWorld()
{
    static const bool started = [] {
        SceneStartSteps steps;
        steps.addMessageIdentifiers = [] { SetupPhysics2DModule(); };
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterPhysics2DModuleClasses}, steps);
        InitializeManagerContext();
        auto* settings =
            static_cast<Physics2DSettings*>(Object::Produce(CLASS_ID(Physics2DSettings), 0, kMemBaseObject, kObjectCreationLocked));
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, settings);
        return true;
    }();
    (void)started;
}

// The component with whatever it requires, or null.
template<class T>
T* AddBenchmarkComponent(Velka::GameObject& go)
{
    VelkaStr error;
    return static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
}
