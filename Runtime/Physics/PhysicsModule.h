#pragma once
// The "Physics" module: its registration function, which the player stores
// in the module manager's table, adds the registration of the module's
// classes, the set-up that installs IPhysics and the clean-up that removes
// it.
// Threading: main thread, during start-up and shutdown.
void RegisterModule_Physics();
// The classes of the module in registration order (for the module manager
// and the tests).
void RegisterPhysicsModuleClasses();
// Registers the tables of the physics scripting API's internal calls, one
// per binding family, in order ("VelkaEngine.Physics::INTERNAL_get_gravity"
// first).
void RegisterPhysicsInternalCalls();
// Those tables in that order, ended by null, for the tests.
struct InternalCallTable;
const InternalCallTable* const* GetPhysicsInternalCallTables();
