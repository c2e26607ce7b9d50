#pragma once
// The VR module: its registration with the module manager, the choice of
// device at start-up (player settings, the "vrmode" option, the
// "Screenmanager Stereo 3D" preference), the device's creation and
// destruction, run-time switches (always deferred to the next frame start
// or scene load, and held while paused or on the null renderer), and the
// hook rows through which cameras, the quality settings and the player
// shell reach the device.
//
// Threading: main thread only.
// Errors: a device that does not initialise is said on the console and
// replaced by the none device; enabling VR in a project that does not
// support it is warned about and changes nothing.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

class VRDeviceBase;
class AwakeFromLoadQueue;

void RegisterModule_VR();
void VRModuleSetup();
void VRModuleCleanup();

// The installed device (the module's own type), or null.
VRDeviceBase* GetVRDevice();

int SelectVRDevice();
void CreateVRDevice(int type);
void DestroyVRDevice();
// Asks for a device of that type at the next frame start; types 5 and up
// are ignored, the current type only when forced.
void RequestVRDevice(int type, bool force);
bool ApplyPendingDeviceChange();
bool IsVRDeviceChangePending();
// The VRFrameStart player-loop slot: a pending change, then the splash.
void VRFrameStart();
// The scene-load hook (loading mode: 0 single, 1 additive, 2 the first scene).
void OnVRSceneLoaded(int mode);

// The module's scripting calls ("VelkaEngine.VR.VRSettings::get_enabled" first).
void RegisterVRInternalCalls();

// The rows for the camera, quality-settings, engine and player-shell tables.
std::span<const HookRow> VRHookRows();
