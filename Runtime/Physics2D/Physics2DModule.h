#pragma once
// The "Physics2D" module: its registration function, which the player
// stores in the module manager's table, adds the registration of the
// module's classes, the set-up that installs the world manager as
// IPhysics2D and the clean-up that deletes it and clears the accessor.
// Threading: main thread, during start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

struct Physics2DContactRecord;

void RegisterModule_Physics2D();
// The module's classes in registration order (for the module manager and
// the tests); the later 2D classes join as they are built.
void RegisterPhysics2DModuleClasses();
// The internal calls of the scripts' 2D physics classes: the module's one
// table, registered name by name in its order.
void RegisterPhysics2DInternalCalls();
// The table's names (without the terminator) and functions, for the tests.
std::span<const char* const> Physics2DInternalCallNames();
std::span<const void* const> Physics2DInternalCallFunctions();
// The managed "Collision2D" of a queued collision copy, from its receiver's
// side; null without the scripting runtime's classes.
void* CreateManagedCollision2D(const Physics2DContactRecord& copy);
// The rows this library answers (the player's wiring installs them): the
// scripting runtime's 2D collision argument.
std::span<const HookRow> Physics2DHookRows();
// The set-up and clean-up callbacks, for the tests.
void SetupPhysics2DModule();
void CleanupPhysics2DModule();
