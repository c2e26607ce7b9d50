/*
 * Brings the player's hook tables and start-up registrations up and down from two fixed, ordered
 * arrays. InstallPlayerHooks first hands each library's rows to InstallHookRows, then runs the
 * steps that do work a row cannot express. UninstallPlayerHooks walks both arrays backwards, steps
 * before rows, so a step is undone while the hooks it was installed on top of are still in place.
 * The arrays are constant and hold only function pointers, so position in them is the one thing
 * that decides order. PlayerHookRowLists gives other code the same row lists to walk without
 * installing anything.
 */
#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include <iterator>

#include "External/XInput/XInput.h"
#include "Platform/Windows/PlayerShell/DisplayBindings.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerWiringInternal.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Engine/SceneReplacement.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Mono/CullingGroupBindings.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Network/WWWBundleDownload.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Procedural/ProceduralWiring.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Wind/WindModule.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/UI/GUIElements/GUIElementsWiring.h"
#include "Runtime/UI/UIModule.h"
#include "Runtime/VR/VRModule.h"

namespace
{
// Every library's rows, lowest library first.
constexpr PlayerHookRowList kPlayerHookRowLists[] = {
    {"Scene", &SceneHookRows},
    {"LegacyWebStreams", &LegacyWebStreamHookRows},
    {"Network", &NetworkHookRows},
    {"GfxDevice", &GfxDeviceHookRows},
    {"GfxDeviceOpenGL", &GfxDeviceOpenGLHookRows},
    {"GfxDeviceGL", &GfxDeviceGLHookRows},
    {"Shaders", &ShadersHookRows},
    {"Meshes", &MeshesHookRows},
    {"Textures", &TexturesHookRows},
    {"Procedural", &ProceduralHookRows},
    {"Camera", &CameraHookRows},
    {"DirectorPlayer", &DirectorPlayerHookRows},
    {"AnimationDirector", &AnimationDirectorHookRows},
    {"Lighting", &LightingHookRows},
    {"GIEnlighten", &GIEnlightenHookRows},
    {"Mono", &MonoHookRows},
    {"GUIElements", &GUIElementsHookRows},
    {"CullingGroupScripting", &CullingGroupScriptingHookRows},
    {"SceneManagement", &SceneManagementHookRows},
    {"Physics", &PhysicsHookRows},
    {"Physics2D", &Physics2DHookRows},
    {"Sprites", &SpritesHookRows},
    {"Terrain", &TerrainHookRows},
    {"Particles", &ParticlesHookRows},
    {"UI", &UIHookRows},
    {"VR", &VRHookRows},
    {"Text", &TextHookRows},
    {"FilesEngine", &FilesEngineHookRows},
    {"SceneReplacement", &SceneReplacementHookRows},
    {"PlayerShell", &PlayerShellHookRows},
    {"Audio", &PlayerAudioHookRows},
    {"PlayerVR", &PlayerVRHookRows},
    {"PlayerPhysics", &PlayerPhysicsHookRows},
    {"PlayerText", &PlayerTextHookRows},
    {"PlayerAnimation", &PlayerAnimationHookRows},
    {"PlayerUI", &PlayerUIHookRows},
    {"PlayerIMGUI", &PlayerIMGUIHookRows},
    {"PlayerWebRequest", &PlayerWebRequestHookRows},
    {"PlayerNavigation", &PlayerNavigationHookRows},
    {"PlayerParticlesLegacy", &PlayerParticlesLegacyHookRows},
    {"PlayerDevices", &PlayerDeviceHookRows},
    {"PlayerMain", &PlayerMainHookRows},
    {"NativePlugins", &NativePluginHookRows},
};

// The wiring that is no row of a table, installed after every row list and
// taken back before them (null: nothing to take back).
struct PlayerWiringStep
{
    // Called without a null check, so an entry must name a function here; only uninstall may be
    // left null.
    void (*install)();
    void (*uninstall)();
};

// Array order is install order, and undoing runs from the end: UninstallTreeWind is called first
// and UninstallTexturesSteps last. An entry that relies on another must therefore stand after it.
// The entries with a null second member, such as RegisterPlayerModules and the loaders' module
// tables, stay registered after UninstallPlayerHooks.
constexpr PlayerWiringStep kPlayerWiringSteps[] = {
    // Libraries' own wiring: the default textures' start-up callback, the
    // scripting liveness walk's sources.
    {&InstallTexturesSteps, &UninstallTexturesSteps},
    {&InstallMonoSteps, &UninstallMonoSteps},
    // The shell's registries: modules keyed by id, and the
    // XInput modules the joystick layer loads by name.
    {&playerwiring::RegisterPlayerModules, nullptr},
    {&playerwiring::InstallPhysicsLoopSlots, &playerwiring::UninstallPhysicsLoopSlots},
    {&InstallXInputModules, nullptr},
    // "d3d12.dll" and "dxgi.dll", which the Direct3D 12 loader loads by name.
    {&InstallD3D12DeviceModules, nullptr},
    // "d3d11.dll" (and "dxgi.dll"), which the Direct3D 11 device loads by name.
    {&InstallD3D11DeviceModules, nullptr},
    {&playerwiring::InstallRealtimeGI, &playerwiring::UninstallRealtimeGI},
    {&playerwiring::InstallAudioEffectPlugins, &playerwiring::UninstallAudioEffectPlugins},
    {&playerwiring::InstallAudioSourceVelocity, &playerwiring::UninstallAudioSourceVelocity},
    {&playerwiring::InstallNetworkManager, &playerwiring::UninstallNetworkManager},
    {&AddDisplayInternalCalls, &RemoveDisplayInternalCalls},
    // The wind zones' and wind assets' core classes and the zones' calls.
    {&InstallWindSteps, &UninstallWindSteps},
    {&playerwiring::InstallTreeWind, &playerwiring::UninstallTreeWind},
};
} // namespace

// The span views the constant array itself, so it stays valid for the whole run and callers need
// not copy it. Adding a library to the array is enough for it to show up here and in both
// functions below.
std::span<const PlayerHookRowList> PlayerHookRowLists() { return kPlayerHookRowLists; }

// Must complete before code that calls through the hooks runs, since rows and steps are filled in
// one after the other.
void InstallPlayerHooks()
{
    // The rows function is called here, not when the array is built, so a library's list is only
    // asked for at install time. Should two lists fill the same slot, their order in the array
    // decides which is handled last.
    for (const PlayerHookRowList& list : kPlayerHookRowLists)
        InstallHookRows(list.rows());
    // Steps come second so that they can count on every row list having been installed.
    for (const PlayerWiringStep& step : kPlayerWiringSteps)
        step.install();
}

// Mirrors InstallPlayerHooks exactly: last step to first, then last row list to first.
void UninstallPlayerHooks()
{
    // The test compares i before lowering it, so the body sees size - 1 down to 0 and the unsigned
    // index never wraps inside the loop. A forward loop would undo early steps while later ones
    // still stood on them.
    for (size_t i = std::size(kPlayerWiringSteps); i-- > 0;)
        if (kPlayerWiringSteps[i].uninstall != nullptr)
            kPlayerWiringSteps[i].uninstall();
    // Starts at NativePlugins and ends at Scene, so the lowest library loses its hooks last.
    for (size_t i = std::size(kPlayerHookRowLists); i-- > 0;)
        UninstallHookRows(kPlayerHookRowLists[i].rows());
}
