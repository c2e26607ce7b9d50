/*
 * Ties the 2D physics code into the module manager, which decides when each part runs.
 * Registration only adds callbacks, for the classes, the script calls, the set-up and the
 * clean-up, and builds nothing itself. The set-up makes the manager and publishes it through
 * SetIPhysics2D. The clean-up fetches it from the same accessor, detaches the world context from
 * it, destroys it and clears the accessor.
 */
#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

void SetupPhysics2DModule()
{
    // A failed allocation installs null, which the clean-up accepts.
    void* memory = VELKA_MALLOC_NULL(kMemPhysics2D, sizeof(Physics2DManager));
    SetIPhysics2D(memory != nullptr ? new (memory) Physics2DManager() : nullptr);
}

void CleanupPhysics2DModule()
{
    IPhysics2D* manager = GetIPhysics2D();
    if (manager != nullptr)
    {
        // A world still standing must not call the deleted manager.
        ForgetPhysics2DManager(manager);
        // The memory came from VELKA_MALLOC_NULL, so delete would not match it: the virtual
        // destructor runs Physics2DManager's through the interface, then the block is freed under
        // the label it was allocated with.
        manager->~IPhysics2D();
        VELKA_FREE(kMemPhysics2D, manager);
    }
    // Cleared in either case, so a second clean-up finds null and deletes nothing twice.
    SetIPhysics2D(nullptr);
}

void RegisterPhysics2DModuleClasses()
{
    RegisterClass_Physics2DSettings();
    RegisterClass_Rigidbody2D();
    RegisterClass_PhysicsMaterial2D();
    RegisterClass_Collider2D();
    RegisterClass_BoxCollider2D();
    RegisterClass_CircleCollider2D();
    RegisterClass_EdgeCollider2D();
    RegisterClass_PolygonCollider2D();
    RegisterClass_PhysicsUpdateBehaviour2D();
    RegisterClass_ConstantForce2D();
    RegisterClass_Effector2D();
    RegisterClass_AreaEffector2D();
    RegisterClass_PointEffector2D();
    RegisterClass_PlatformEffector2D();
    RegisterClass_SurfaceEffector2D();
    RegisterClass_Joint2D();
    RegisterClass_AnchoredJoint2D();
    RegisterClass_SpringJoint2D();
    RegisterClass_DistanceJoint2D();
    RegisterClass_HingeJoint2D();
    RegisterClass_SliderJoint2D();
    RegisterClass_WheelJoint2D();
}

void RegisterModule_Physics2D()
{
    ModuleManager& modules = ModuleManager::Get();
    // The lambda drops the context argument, so the registration function can also be called
    // without one.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterPhysics2DModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterPhysics2DInternalCalls);
    modules.AddSetupCallback(&SetupPhysics2DModule);
    modules.AddCleanupAllModulesCallback(&CleanupPhysics2DModule);
}
