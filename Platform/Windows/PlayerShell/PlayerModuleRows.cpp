// The modules' adapters: the rows that fill a module's hooks with the
// shell's answers (its loop slots, pause, screen, plug-in loader, cursor
// lock) or put a module's steps into the shell's frame.
#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include <dlfcn.h>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/IMGUI/Module/IMGUIHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Network/WebRequest/WebRequestHooks.h"
#include "Runtime/Physics/MouseEvents.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/UI/UIHooks.h"
#include "Runtime/VR/VRHooks.h"
#include "Runtime/VR/VRModule.h"

namespace
{
// The audio module's steps in the frame, pause, quit and scene replacement.
constexpr HookRow kPlayerAudioHookRows[] = {
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.audioFixedUpdate, &AudioModuleFixedUpdate),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.audioUpdate, &AudioModuleUpdate),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.audioMovieUpdate, &AudioModuleMovieUpdate),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.audioSetPause, &AudioModuleSetPause),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.audioOnApplicationQuit, &AudioModuleOnApplicationQuit),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.applicationKeepsAudioPaused, &AudioModuleApplicationKeepsAudioPaused),
    VELKA_HOOK_ROW(EngineDataHooks, audioSceneChange, &AudioModuleSceneChange),
};

// The VR layer's answers from the shell: pause, the screen's stereo output,
// the plug-in loader (the data folder's plug-ins, then the run-time layer
// next to the executable) and the frame's loop slots.
int VRPlayerPause() { return GetPlayerPause(); }
bool VRScreenStereoscopic()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsStereoscopic();
}
void* VRLoadNativePlugin(const char* name)
{
    void* handle = nullptr;
    LoadNativePlugin(name, &handle);
    if (handle != nullptr)
        return handle;
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return nullptr;
    std::string path(exe, size_t(length));
    path = path.substr(0, path.rfind('/') + 1) + "lib" + name + ".so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Every module writes its player-loop slots through this one entry.
void SetPlayerLoopSlot(PlayerLoopSlot slot, void (*callback)())
{
    if (int(slot) >= 0 && size_t(slot) < std::size(gPlayerLoopCallbacks.slots))
        PlayerLoopSlotCallback(slot) = callback;
}
bool VRPacesFrames()
{
    IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->OwnsFramePacing();
}
void VRSetPaused(bool paused)
{
    if (IVRDevice* vr = GetIVRDevice())
        vr->SetPaused(paused);
}

// The 3D physics module's step of the frame: the scripts' mouse messages,
// whose 3D hits it casts.
constexpr HookRow kPlayerPhysicsHookRows[] = {
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.sendMouseEvents, &SendMouseEventsToScripts),
};

constexpr HookRow kPlayerTextHookRows[] = {
    VELKA_HOOK_ROW(TextHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
    // Cached text meshes go while the objects they hold can still be destroyed.
    VELKA_HOOK_ROW(EngineDataHooks, cleanupTextRendering, &FlushTextMeshCacheEntries),
};

constexpr HookRow kPlayerAnimationHookRows[] = {
    VELKA_HOOK_ROW(AnimationHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
    // Clip nodes take their root motion and human poses from the clip evaluation.
    VELKA_HOOK_ROW(AnimationHooks, evaluateClipMotion, &EvaluateClipSampleMotion),
    // Optimised skinned renderers take their bones from the animator's skeleton.
    VELKA_HOOK_ROW(MeshRenderersHooks, calculateAnimatorSkinMatrices, &CalculateRendererAnimatorSkinMatrices),
};

constexpr HookRow kPlayerNavigationHookRows[] = {
    VELKA_HOOK_ROW(NavigationHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
};

constexpr HookRow kPlayerUIHookRows[] = {
    VELKA_HOOK_ROW(UIHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
};

// The cursor lock that hides the mouse from GUI controls.
int IMGUICursorLockState()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCursorLockState() : 0;
}

// The web requests' pump of completions and main-thread work.
constexpr HookRow kPlayerWebRequestHookRows[] = {
    VELKA_HOOK_ROW(WebRequestHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
};

constexpr HookRow kPlayerIMGUIHookRows[] = {
    VELKA_HOOK_ROW(IMGUIHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
    VELKA_HOOK_ROW(IMGUIHooks, getCursorLockState, &IMGUICursorLockState),
};

constexpr HookRow kPlayerVRHookRows[] = {
    VELKA_HOOK_ROW(VRHooks, playerPause, &VRPlayerPause),
    VELKA_HOOK_ROW(VRHooks, screenStereoscopic, &VRScreenStereoscopic),
    VELKA_HOOK_ROW(VRHooks, loadNativePlugin, &VRLoadNativePlugin),
    VELKA_HOOK_ROW(VRHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
    VELKA_HOOK_ROW(VRHooks, loadFirstScene, &LoadFirstScene),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.vrPacesFrames, &VRPacesFrames),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.vrSetPaused, &VRSetPaused),
    // The device goes before the graphics device does.
    VELKA_HOOK_ROW(EngineDataHooks, gfxDeviceShutdownNotification, &DestroyVRDevice),
};
} // namespace

std::span<const HookRow> PlayerAudioHookRows() { return HookRows(kPlayerAudioHookRows); }
std::span<const HookRow> PlayerVRHookRows() { return HookRows(kPlayerVRHookRows); }
std::span<const HookRow> PlayerPhysicsHookRows() { return HookRows(kPlayerPhysicsHookRows); }
std::span<const HookRow> PlayerTextHookRows() { return HookRows(kPlayerTextHookRows); }
std::span<const HookRow> PlayerAnimationHookRows() { return HookRows(kPlayerAnimationHookRows); }
std::span<const HookRow> PlayerUIHookRows() { return HookRows(kPlayerUIHookRows); }
std::span<const HookRow> PlayerNavigationHookRows() { return HookRows(kPlayerNavigationHookRows); }
std::span<const HookRow> PlayerIMGUIHookRows() { return HookRows(kPlayerIMGUIHookRows); }
std::span<const HookRow> PlayerWebRequestHookRows() { return HookRows(kPlayerWebRequestHookRows); }
