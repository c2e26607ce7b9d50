#pragma once
// Private to the player's wiring: what its files share. PlayerWiring.cpp
// holds the ordered lists; the shell's own answers (PlayerShellRows.cpp),
// the GL device creators (PlayerDeviceRows.cpp), the modules' adapters
// (PlayerModuleRows.cpp) and the wiring steps that are no table rows
// (PlayerModuleSteps.cpp) live beside it.
// Threading: main thread, before PlayerWinMain and after it returns.

namespace playerwiring
{
// The screen's size; false without a screen manager.
bool ScreenSize(int& width, int& height);

// The wiring steps of the ordered list, each with its inverse.
// Modules keyed by id, stored before the scripting runtime's start-up first
// loads them (nothing to take back).
void RegisterPlayerModules();
void InstallPhysicsLoopSlots();
void UninstallPhysicsLoopSlots();
void InstallRealtimeGI();
void UninstallRealtimeGI();
void InstallAudioEffectPlugins();
void UninstallAudioEffectPlugins();
void InstallAudioSourceVelocity();
void UninstallAudioSourceVelocity();
// The wind zones' force for the terrains' trees.
void InstallTreeWind();
void UninstallTreeWind();
// The network manager's core class, in place of its stand-in, and the quit
// flag it reads.
void InstallNetworkManager();
void UninstallNetworkManager();
} // namespace playerwiring
