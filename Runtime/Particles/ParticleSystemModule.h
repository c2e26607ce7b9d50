#pragma once
// The "ParticleSystem" module: its registration function, which the player
// stores in the module manager's table, adds the registration of the
// module's classes, of its internal calls, the set-up that makes the
// manager and the interface and runs the update once after a scene load,
// and the clean-up that frees them. The shell writes the frame
// driver's two player-loop slots.
// Threading: main thread, during start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

void RegisterModule_ParticleSystem();
void RegisterParticleSystemModuleClasses();
// The 47 calls of the scripts' ParticleSystem (ParticleSystemBindings.cpp).
void RegisterParticleSystemInternalCalls();
// The 12 calls of the scripts' ParticleSystemRenderer, registered with them.
void RegisterParticleSystemRendererInternalCalls();
void SetupParticleSystemModule();
void CleanupParticleSystemModule();

// The rows for the camera table: the renderers' update waits for the
// frame's particle updates.
std::span<const HookRow> ParticlesHookRows();
