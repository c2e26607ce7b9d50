// The internal calls of the Physics class's settings, and the registration of
// every binding family's table. The module's internal-call callback runs it.
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsSDK.h"

namespace physicsbindings
{
// These settings reach the physics engine; before it is up they are ignored.
PhysicsManager* EngineUpManager() { return GetPhysicsSDK() != nullptr ? GetPhysicsManagerPtr() : nullptr; }

// VelkaEngine.Physics
void Physics_GetGravity(Vector3f* value)
{
    // The vector goes back through a pointer, and it is written on both paths. Without a manager a
    // script reads (0, 0, 0), not the default of -9.81 on y.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0);
}
void Physics_SetGravity(const Vector3f* value)
{
    // The plain lookup is enough, so gravity can be set before the engine is up: the manager
    // stores it and touches only the scenes that exist.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}
void Physics_IgnoreLayerCollision(int a, int b, bool ignore)
{
    // The manager's answer (whether the matrix changed) is dropped. Layer numbers outside 0 to 31
    // are logged there and change nothing.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreLayerCollision(a, b, ignore);
}
bool Physics_GetIgnoreLayerCollision(int a, int b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // False covers three cases: the layers collide, a layer number is invalid (also logged), or
    // there is no manager.
    return manager != nullptr && manager->GetIgnoreLayerCollision(a, b);
}
void Physics_IgnoreCollision(MonoObject* first, MonoObject* second, bool ignore)
{
    // The second collider is reported when both are missing.
    Collider* b = Self<Collider>(second);
    // Both colliders are resolved before the manager is looked up, so a missing one raises in the
    // script even when there is no manager to call.
    Collider* a = Self<Collider>(first);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(*a, *b, ignore);
}
// Reading needs only the manager, while the setter also needs the engine. With the default of 2, a
// script that sets 5 before the engine is up still reads 2.
float Physics_GetBounceThreshold()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetBounceThreshold() : 0.0f;
}
void Physics_SetBounceThreshold(float value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetBounceThreshold(value);
}
float Physics_GetSleepThreshold()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetSleepThreshold() : 0.0f;
}
// The manager only stores this value; unlike the bounce threshold, nothing is sent to the scene
// from here.
void Physics_SetSleepThreshold(float value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetSleepThreshold(value);
}
float Physics_GetDefaultContactOffset()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}
// Zero, negative and NaN values are logged and refused by the manager, so the getter then still
// gives the previous offset.
void Physics_SetDefaultContactOffset(float value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetDefaultContactOffset(value);
}
// A result of 0 can only mean there is no manager, because the stored count is kept between 1 and
// 100.
int Physics_GetSolverIterationCount()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetSolverIterationCount() : 0;
}
// The count is clamped without a message: 0 is stored as 1 and 500 as 100, so a script may read
// back another number than it set.
void Physics_SetSolverIterationCount(int value)
{
    if (PhysicsManager* manager = EngineUpManager())
        manager->SetSolverIterationCount(value);
}
bool Physics_GetQueriesHitTriggers()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager this answers false, although a new manager starts with true.
    return manager != nullptr && manager->GetQueriesHitTriggers();
}
void Physics_SetQueriesHitTriggers(bool value)
{
    // The flag lives in the manager alone, so unlike the four settings above it is accepted before
    // the engine is up.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetQueriesHitTriggers(value);
}
} // namespace physicsbindings

// Rows bound to ReturnZeroFloat and DoNothing keep a managed property callable with no setting
// behind it: writes are dropped and reads give 0. The INTERNAL_ gravity rows pass a Vector3f by
// pointer, so their managed side must do the same.
#define VELKA_PHYSICS_BINDINGS_LIST(X)                                                                   \
    X("VelkaEngine.Physics::INTERNAL_get_gravity", physicsbindings::Physics_GetGravity)                  \
    X("VelkaEngine.Physics::INTERNAL_set_gravity", physicsbindings::Physics_SetGravity)                  \
    X("VelkaEngine.Physics::get_minPenetrationForPenalty", SharedInternalCall::ReturnZeroFloat)          \
    X("VelkaEngine.Physics::set_minPenetrationForPenalty", SharedInternalCall::DoNothing)                \
    X("VelkaEngine.Physics::get_defaultContactOffset", physicsbindings::Physics_GetDefaultContactOffset) \
    X("VelkaEngine.Physics::set_defaultContactOffset", physicsbindings::Physics_SetDefaultContactOffset) \
    X("VelkaEngine.Physics::get_bounceThreshold", physicsbindings::Physics_GetBounceThreshold)           \
    X("VelkaEngine.Physics::set_bounceThreshold", physicsbindings::Physics_SetBounceThreshold)           \
    X("VelkaEngine.Physics::get_sleepVelocity", SharedInternalCall::ReturnZeroFloat)                     \
    X("VelkaEngine.Physics::set_sleepVelocity", SharedInternalCall::DoNothing)                           \
    X("VelkaEngine.Physics::get_sleepAngularVelocity", SharedInternalCall::ReturnZeroFloat)              \
    X("VelkaEngine.Physics::set_sleepAngularVelocity", SharedInternalCall::DoNothing)                    \
    X("VelkaEngine.Physics::get_maxAngularVelocity", SharedInternalCall::ReturnZeroFloat)                \
    X("VelkaEngine.Physics::set_maxAngularVelocity", SharedInternalCall::DoNothing)                      \
    X("VelkaEngine.Physics::get_solverIterationCount", physicsbindings::Physics_GetSolverIterationCount) \
    X("VelkaEngine.Physics::set_solverIterationCount", physicsbindings::Physics_SetSolverIterationCount) \
    X("VelkaEngine.Physics::get_sleepThreshold", physicsbindings::Physics_GetSleepThreshold)             \
    X("VelkaEngine.Physics::set_sleepThreshold", physicsbindings::Physics_SetSleepThreshold)             \
    X("VelkaEngine.Physics::get_queriesHitTriggers", physicsbindings::Physics_GetQueriesHitTriggers)     \
    X("VelkaEngine.Physics::set_queriesHitTriggers", physicsbindings::Physics_SetQueriesHitTriggers)     \
    X("VelkaEngine.Physics::get_penetrationPenaltyForce", SharedInternalCall::ReturnZeroFloat)           \
    X("VelkaEngine.Physics::set_penetrationPenaltyForce", SharedInternalCall::DoNothing)                 \
    X("VelkaEngine.Physics::IgnoreCollision", physicsbindings::Physics_IgnoreCollision)                  \
    X("VelkaEngine.Physics::IgnoreLayerCollision", physicsbindings::Physics_IgnoreLayerCollision)        \
    X("VelkaEngine.Physics::GetIgnoreLayerCollision", physicsbindings::Physics_GetIgnoreLayerCollision)
// Defines the first table that the array below lists; the list macro has no use after this.
VELKA_INTERNAL_CALL_TABLE(kPhysicsBindings, VELKA_PHYSICS_BINDINGS_LIST)
#undef VELKA_PHYSICS_BINDINGS_LIST

namespace
{
// Registration follows this order. The closing nullptr is what stops the loops over the array, so
// a new binding family goes before it; without it they would run past the end.
const InternalCallTable* const kPhysicsInternalCallTables[] = {
    &kPhysicsBindings,       &kPhysicsQueryBindings,   &kRigidbodyBindings,           &kJointBindings, &kColliderBindings,
    &kWheelColliderBindings, &kPhysicMaterialBindings, &kCharacterControllerBindings, &kClothBindings, nullptr};
} // namespace

// Hands out the array itself, which lives as long as the program. No count comes with it: a caller
// must stop at the null entry.
const InternalCallTable* const* GetPhysicsInternalCallTables() { return kPhysicsInternalCallTables; }

void RegisterPhysicsInternalCalls()
{
    // The loop walks pointers to tables, so the null test is on the entry and the second
    // dereference gives the table to register.
    for (const InternalCallTable* const* table = kPhysicsInternalCallTables; *table != nullptr; ++table)
        RegisterInternalCallTable(**table);
}
