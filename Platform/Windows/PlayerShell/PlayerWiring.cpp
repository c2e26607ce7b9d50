#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include <dlfcn.h>
#include <iterator>
#include <string>
#include <unistd.h>

#include "External/XInput/XInput.h"
#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/DisplayBindings.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/NScreenBridge.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerScriptScreen.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Audio/AudioEffectHost.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Engine/SceneReplacement.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/IMGUI/Module/IMGUIHooks.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/Primitives.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/CullingGroupBindings.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/MouseEvents.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/UI/GUIElements/GUIElementsWiring.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "Runtime/UI/UIHooks.h"
#include "Runtime/UI/UIModule.h"
#include "Runtime/VR/VRHooks.h"
#include "Runtime/VR/VRModule.h"

struct PlayerHookTables
{
    CoreHooks core = GetCoreHooks();
    MathHooks math = GetMathHooks();
    FilesHooks files = GetFilesHooks();
    SerializeHooks serialize = GetSerializeHooks();
    SceneHooks scene = GetSceneHooks();
    GfxDeviceHooks gfxDevice = GetGfxDeviceHooks();
    GfxDeviceOpenGLHooks gfxDeviceOpenGL = GetGfxDeviceOpenGLHooks();
    ShadersHooks shaders = GetShadersHooks();
    LoadingHooks loading = GetLoadingHooks();
    TexturesHooks textures = GetTexturesHooks();
    CameraHooks camera = GetCameraHooks();
    MeshRenderersHooks meshRenderers = GetMeshRenderersHooks();
    MonoHooks mono = GetMonoHooks();
    SceneManagementHooks sceneManagement = GetSceneManagementHooks();
    EngineDataHooks engineData = GetEngineDataHooks();
    PlatformHooks platform = GetPlatformHooks();
    PlayerShellHooks playerShell = GetPlayerShellHooks();
    ScreenshotHooks screenshot = GetScreenshotHooks();
    InputHooks input = GetInputHooks();
    GrabPassHooks grabPass = GetGrabPassHooks();
    MeshHooks meshes = GetMeshHooks();
    VRHooks vr = GetVRHooks();
    TextHooks text = GetTextHooks();
    AnimationHooks animation = GetAnimationHooks();
    UIHooks ui = GetUIHooks();
    IMGUIHooks imgui = GetIMGUIHooks();
};

namespace
{
VelkaStr DataFolder() { return GetDataFolder(); }

bool PlayerSettingsIdentity(VelkaStr& companyName, VelkaStr& productName)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    companyName = settings->companyName;
    productName = settings->productName;
    return true;
}

// The chosen quality level is remembered with the player preferences.
class RegistryQualityPreferences : public IQualityPreferences
{
public:
    int GetInt(const char* key, int defaultValue) override { return PlayerPrefs::GetInt(key, defaultValue); }
    void SetInt(const char* key, int value) override { PlayerPrefs::SetInt(key, value); }
};
RegistryQualityPreferences s_QualityPreferences;

// The tree's classes, with field-less stand-ins for the manager slots whose
// subsystems this player does not include.
void RegisterPlayerClasses()
{
    RegisterCoreEngineClasses();
    RegisterPlaceholderManagersBesidesTheModules();
}

void EnumerateDisplays()
{
    X11MonitorSource x11;
    InitializeDisplays(IsX11DisplayBackEnd() && !x11.EnumerateMonitors().empty() ? &x11 : nullptr);
}

// Application.Quit raises the quit request the message loop takes after the
// frame, so the shutdown never runs inside a script.
void QuitAfterTheFrame() { SetQuitRequested(true); }

bool ScreenSize(int& width, int& height)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}

// A camera's target display: its rendering size.
bool DisplayRenderingSize(int index, int* width, int* height)
{
    const DisplayRecord* display = GetDisplayInfo(index);
    if (display == nullptr)
        return false;
    *width = display->renderingWidth;
    *height = display->renderingHeight;
    return true;
}

// The cameras' pixel rectangles are parts of the screen.
void CameraScreenSize(int* width, int* height)
{
    if (!ScreenSize(*width, *height))
        *width = *height = 0;
}

float ScreenDPI()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

HWND ScreenWindow()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWindow() : nullptr;
}

// Client pixels of the window to the screen's pixels: the windowed screen
// scales when its back buffer differs from the window.
void ScreenWindowMapping(float* offsetX, float* offsetY, float* scaleX, float* scaleY)
{
    *offsetX = *offsetY = 0.0f;
    *scaleX = *scaleY = 1.0f;
    if (ScreenManagerWin* screen = GetScreenManagerWin())
    {
        *scaleX = screen->GetScaleX();
        *scaleY = screen->GetScaleY();
    }
}

bool PlayerIsPaused() { return GetPlayerPause() == kPlayerPaused; }

OffscreenFramebuffer s_BatchFramebuffer;

// Batch mode has no window to draw into: the engine's offscreen framebuffer
// of the screen's size becomes the GL device's back buffer.
GfxDevice* CreatePlayerGfxDeviceGLES(GfxDeviceLevelGL level)
{
    GfxDevice* device = CreateGfxDeviceGLES(level);
    GraphicsContext* master = GetMasterGraphicsContext();
    int width = 0, height = 0;
    if (device == nullptr || master == nullptr || !GetPlayerState().batchMode || !ScreenSize(width, height) || width <= 0 || height <= 0)
        return device;
    if (CreateOffscreenFramebuffer(s_BatchFramebuffer, width, height, 0, false))
        device->SetActiveContext(GraphicsContextKey(master->hglrc));
    else
        printf_console("Player: no offscreen framebuffer of %dx%d for batch mode\n", width, height);
    return device;
}

// The same for the legacy OpenGL device.
GfxDevice* CreatePlayerGfxDeviceGL()
{
    GfxDevice* device = CreateGfxDeviceGL();
    int width = 0, height = 0;
    if (device == nullptr || !GetPlayerState().batchMode || !ScreenSize(width, height) || width <= 0 || height <= 0)
        return device;
    if (!CreateOffscreenFramebuffer(s_BatchFramebuffer, width, height, 0, false))
        printf_console("Player: no offscreen framebuffer of %dx%d for batch mode\n", width, height);
    device->InvalidateState();
    return device;
}

// The OpenGL devices live in libraries above the device's: the player's
// creators add the batch-mode back buffer.
constexpr HookRow kPlayerDeviceHookRows[] = {
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceGLES, &CreatePlayerGfxDeviceGLES),
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceGL, &CreatePlayerGfxDeviceGL),
};

// Graphics start-up loads the built-in error shader, so every shader that
// cannot run has something to draw with from the first frame, and parses
// again for the device the shaders the preloaded managers loaded.
void LoadErrorShader()
{
    Shader::GetErrorShader();
    Shader::ReparseShadersParsedWithoutDevice();
}

// The pooled textures go with the other objects, under the object lock.
void DestroyPooledRenderTextures()
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->CleanupUnderObjectLock();
}

// The engine's clean-up, after every object: the dynamic vertex and index
// buffers the render loops batch into go while the device still exists.
void DeleteRenderLoopSharedBuffers()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitOnGeometryJobs();
    device.DestroyDynamicVBO();
}

// After a scene load: every free temporary goes.
void CollectFreeRenderTextures()
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->GarbageCollect(0);
}

// The material updates queued during a frame (DynamicGI.UpdateMaterials,
// UpdateAllMaterials, a system just added) are rendered by realtime GI in
// its own frame, loop slot 33; a frame whose worker still runs the previous
// update leaves them queued with the rest of its GI work. Rendering them at
// the end of the frame would step around that wait, so this step has
// nothing left to apply.
void RealtimeGIAppliesMaterialUpdatesInItsFrame() {}

constexpr HookRow kPlayerShellHookRows[] = {
    VELKA_HOOK_ROW(FilesHooks, dataFolder, &DataFolder),
    VELKA_HOOK_ROW(LoadingHooks, resetInput, &ResetInput),
    VELKA_HOOK_ROW(PlatformHooks, playerIdentity, &PlayerSettingsIdentity),
    VELKA_HOOK_ROW(PlatformHooks, playerCrashCallback, &CopyLogToCrashFolder),
    // Faults of managed code still reach the scripting runtime.
    VELKA_HOOK_ROW(PlatformHooks, crashRuntimeCodeTest, &IsManagedCodeAddress),
    VELKA_HOOK_ROW(SceneHooks, loadNativePlugin, &PreloadNativePlugin),
    VELKA_HOOK_ROW(SceneHooks, quality.pendingOrCurrentResolution, &ScreenPendingOrCurrentResolution),
    VELKA_HOOK_ROW(SceneHooks, quality.requestResolution, &ScreenRequestResolution),
    VELKA_HOOK_ROW(SceneHooks, qualityPreferences, &s_QualityPreferences),
    VELKA_HOOK_ROW(SceneHooks, playerSettings.setDefaultCursor, &SetDefaultCursorFromSettings),
    VELKA_HOOK_ROW(GfxDeviceHooks, pluginRenderEvents, &NativePluginRenderEvents),
    VELKA_HOOK_ROW(GfxDeviceHooks, pluginDeviceEvent, &NativePluginDeviceEvent),
    VELKA_HOOK_ROW(GfxDeviceHooks, screenSize, &ScreenSize),
    VELKA_HOOK_ROW(MonoHooks, applicationQuit, &QuitAfterTheFrame),
    // The runtime sets its own signal handlers; the crash handler's go back
    // in after them so native faults still reach it.
    VELKA_HOOK_ROW(MonoHooks, crashSignals, &velka::InstallCrashSignals),
    VELKA_HOOK_ROW(MonoHooks, setCursor, &SetCursorFromScript),
    VELKA_HOOK_ROW(MonoHooks, getCursorVisible, &GetCursorVisibleFromScript),
    VELKA_HOOK_ROW(MonoHooks, setCursorVisible, &SetCursorVisibleFromScript),
    VELKA_HOOK_ROW(MonoHooks, getCursorLockState, &GetCursorLockStateFromScript),
    VELKA_HOOK_ROW(MonoHooks, setCursorLockState, &SetCursorLockStateFromScript),
    VELKA_HOOK_ROW(MonoHooks, getTargetFrameRate, &GetTargetFrameRate),
    VELKA_HOOK_ROW(MonoHooks, setTargetFrameRate, &SetTargetFrameRate),
    VELKA_HOOK_ROW(MonoHooks, getRunInBackground, &GetRunInBackground),
    VELKA_HOOK_ROW(MonoHooks, setRunInBackground, &SetRunInBackground),
    VELKA_HOOK_ROW(MonoHooks, createPrimitive, &CreatePrimitive),
    VELKA_HOOK_ROW(SceneManagementHooks, scriptScreen, GetPlayerScriptScreen()),
    VELKA_HOOK_ROW(EngineDataHooks, registerAllClasses, &RegisterPlayerClasses),
    VELKA_HOOK_ROW(EngineDataHooks, createScreenManager, &InitScreenManager),
    VELKA_HOOK_ROW(EngineDataHooks, enumerateDisplayDevices, &EnumerateDisplays),
    VELKA_HOOK_ROW(EngineDataHooks, destroyScreenManager, &ReleaseScreenManager),
    VELKA_HOOK_ROW(EngineDataHooks, initializeShaderTables, &Corvex::InitializeShaderSystem),
    VELKA_HOOK_ROW(EngineDataHooks, loadErrorShader, &LoadErrorShader),
    VELKA_HOOK_ROW(EngineDataHooks, releaseErrorShader, &Shader::CleanupErrorShader),
    VELKA_HOOK_ROW(EngineDataHooks, deleteSharedVertexBuffers, &DeleteRenderLoopSharedBuffers),
    VELKA_HOOK_ROW(EngineDataHooks, destroyCursors, &CleanupCursors),
    VELKA_HOOK_ROW(EngineDataHooks, clearMaterialProperties, &Velka::Material::ReleaseAllMaterialsPropertySheets),
    VELKA_HOOK_ROW(EngineDataHooks, forgetGrabPassTextures, &Corvex::GrabPass::ReleaseTextures),
    // A capture of the last frame is still written before the process ends.
    VELKA_HOOK_ROW(EngineDataHooks, waitForScreenshotWriter, &WaitForScreenshotWriter),
    VELKA_HOOK_ROW(EngineDataHooks, createRenderTexturePool, &CreateRenderBufferManager),
    VELKA_HOOK_ROW(EngineDataHooks, destroyRenderTexturePool, &DestroyRenderBufferManager),
    VELKA_HOOK_ROW(EngineDataHooks, destroyPooledRenderTextures, &DestroyPooledRenderTextures),
    VELKA_HOOK_ROW(EngineDataHooks, collectFreeRenderTextures, &CollectFreeRenderTextures),
    VELKA_HOOK_ROW(EngineDataHooks, clearSceneIntermediateRenderers, &ClearSceneIntermediateRenderers),
    VELKA_HOOK_ROW(EngineDataHooks, warmUpPreloadedShaders, &WarmUpPreloadedShadersOf),
    VELKA_HOOK_ROW(CameraHooks, getScreenSize, &CameraScreenSize),
    VELKA_HOOK_ROW(CameraHooks, getDisplayCount, &GetDisplayCount),
    VELKA_HOOK_ROW(CameraHooks, getDisplaySize, &DisplayRenderingSize),
    VELKA_HOOK_ROW(InputHooks, getScreenSize, &CameraScreenSize),
    VELKA_HOOK_ROW(TexturesHooks, getScreenSize, &CameraScreenSize),
    VELKA_HOOK_ROW(TexturesHooks, setupPixelCorrectCoordinates, &SetupPixelCorrectCoordinates),
    VELKA_HOOK_ROW(TexturesHooks, drawGUITexture,
                   static_cast<void (*)(const Rectf&, Texture*, ColorRGBA32, Velka::Material*)>(&DrawGUITexture)),
    VELKA_HOOK_ROW(InputHooks, getScreenDPI, &ScreenDPI),
    VELKA_HOOK_ROW(InputHooks, getScreenWindow, &ScreenWindow),
    VELKA_HOOK_ROW(InputHooks, getWindowMapping, &ScreenWindowMapping),
    VELKA_HOOK_ROW(InputHooks, isPlayerPaused, &PlayerIsPaused),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.updateAllSkinnedMeshes, &SkinnedMeshRenderer::UpdateAllSkinnedMeshesForFrame),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.renderCameras, &RenderAllCameras),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.clearOneFrameRenderersOfCameras, &ClearCameraIntermediateRenderersOfManager),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.clearIntermediateRenderers, &ClearSceneIntermediateRenderers),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.camerasWindowSizeChanged, &RenderManagerWindowSizeChanged),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.drawSoftwareCursor, &DrawSoftwareCursor),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.drawSplashOverlay, &DrawSplashOverlay),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.releaseAllRenderTextures, &RenderTexture::ReleaseAll),
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.applyMaterialUpdates, &RealtimeGIAppliesMaterialUpdatesInItsFrame),
};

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
void SetPlayerLoopSlot(int slot, void (*callback)())
{
    if (slot >= 0 && slot < int(std::size(gPlayerLoopCallbacks.slots)))
        gPlayerLoopCallbacks.slots[slot] = callback;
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

constexpr HookRow kPlayerUIHookRows[] = {
    VELKA_HOOK_ROW(UIHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
};

// The cursor lock that hides the mouse from GUI controls.
int IMGUICursorLockState()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCursorLockState() : 0;
}

constexpr HookRow kPlayerIMGUIHookRows[] = {
    VELKA_HOOK_ROW(IMGUIHooks, setPlayerLoopSlot, &SetPlayerLoopSlot),
    VELKA_HOOK_ROW(IMGUIHooks, getCursorLockState, &IMGUICursorLockState),
};

// A mesh filter tells the mesh particle emitter on its object.
constexpr HookRow kPlayerParticlesLegacyHookRows[] = {
    VELKA_HOOK_ROW(MeshRenderersHooks, meshEmitter.getMesh, &GetMeshEmitterMesh),
    VELKA_HOOK_ROW(MeshRenderersHooks, meshEmitter.setMesh, &SetMeshEmitterMesh),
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

// The second-screen bridge, animation clips, particle systems, audio, 3D and 2D physics, VR and
// fonts are part of this player;
// stored before the scripting runtime's start-up first loads the modules.
void RegisterPlayerModules()
{
    if (GetModuleRegistrationFunction(kModuleNScreen) == nullptr)
        SetModuleRegistrationFunction(kModuleNScreen, &RegisterModule_NScreen);
    if (GetModuleRegistrationFunction(kModuleAudio) == nullptr)
        SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    if (GetModuleRegistrationFunction(kModuleAnimation) == nullptr)
        SetModuleRegistrationFunction(kModuleAnimation, &RegisterModule_Animation);
    if (GetModuleRegistrationFunction(kModuleParticleSystem) == nullptr)
        SetModuleRegistrationFunction(kModuleParticleSystem, &RegisterModule_ParticleSystem);
    if (GetModuleRegistrationFunction(kModuleParticlesLegacy) == nullptr)
        SetModuleRegistrationFunction(kModuleParticlesLegacy, &RegisterModule_ParticlesLegacy);
    if (GetModuleRegistrationFunction(kModulePhysics) == nullptr)
        SetModuleRegistrationFunction(kModulePhysics, &RegisterModule_Physics);
    if (GetModuleRegistrationFunction(kModulePhysics2D) == nullptr)
        SetModuleRegistrationFunction(kModulePhysics2D, &RegisterModule_Physics2D);
    if (GetModuleRegistrationFunction(kModuleVR) == nullptr)
        SetModuleRegistrationFunction(kModuleVR, &RegisterModule_VR);
    if (GetModuleRegistrationFunction(kModuleTextRendering) == nullptr)
        SetModuleRegistrationFunction(kModuleTextRendering, &RegisterModule_TextRendering);
    if (GetModuleRegistrationFunction(kModuleUI) == nullptr)
        SetModuleRegistrationFunction(kModuleUI, &RegisterModule_UI);
    if (GetModuleRegistrationFunction(kModuleIMGUI) == nullptr)
        SetModuleRegistrationFunction(kModuleIMGUI, &RegisterModule_IMGUI);
}

// The physics modules' loop functions sit below the shell, so the shell
// writes their slots: the fixed step (2), interpolation after the fixed
// steps (3), cloth (5), the reset of interpolated poses on a frame's
// first fixed step (6) and the 2D world's two entries (7, 8).
constexpr struct
{
    int slot;
    PlayerLoopCallback callback;
} kPhysicsLoopSlots[] = {
    {2, &PhysicsManager::FixedUpdate},
    {3, &PhysicsManager::Interpolate},
    {5, &PhysicsManager::UpdateCloth},
    {6, &PhysicsManager::ResetInterpolatedPoses},
    // 2D physics: its fixed step right after the 3D one (8) and its poses
    // after the fixed steps (7); both go through the 2D world's manager.
    {kPhysics2DFixedUpdateLoopEntry, &Physics2DFixedUpdateHook},
    {kPhysics2DPostStepLoopEntry, &Physics2DPostStepHook},
    // The particle systems' frame driver sits below the shell too: their
    // updates start before LateUpdate and are merged after it.
    {kParticleSystemBeginUpdateLoopEntry, &ParticleSystem::BeginUpdateAll},
    {kParticleSystemEndUpdateLoopEntry, &ParticleSystem::EndUpdateAll},
    // The legacy emitters, after the audio update.
    {kLegacyParticlesUpdateLoopEntry, &UpdateAllParticleEmitters},
};
void InstallPhysicsLoopSlots()
{
    for (const auto& entry : kPhysicsLoopSlots)
        gPlayerLoopCallbacks.slots[entry.slot] = entry.callback;
}
void UninstallPhysicsLoopSlots()
{
    for (const auto& entry : kPhysicsLoopSlots)
        if (gPlayerLoopCallbacks.slots[entry.slot] == entry.callback)
            gPlayerLoopCallbacks.slots[entry.slot] = nullptr;
}

// Audio sources sit below the physics module: a rigidbody on a source's own
// object gives its velocity through IPhysics (once the module set it).
constexpr int kRigidbodyClassID = 54;
bool AudioSourceRigidbodyVelocity(Velka::GameObject& gameObject, Vector3f& out)
{
    IPhysics* physics = GetIPhysics();
    Velka::Component* body = gameObject.QueryComponentExactTypeImplementation(kRigidbodyClassID);
    if (physics == nullptr || body == nullptr)
        return false;
    out = physics->GetRigidbodyVelocity(*body);
    return true;
}
void InstallAudioSourceVelocity()
{
    AudioSourceHooks hooks = GetAudioSourceHooks();
    hooks.rigidbodyVelocity = &AudioSourceRigidbodyVelocity;
    SetAudioSourceHooks(hooks);
}
void UninstallAudioSourceVelocity()
{
    AudioSourceHooks hooks = GetAudioSourceHooks();
    if (hooks.rigidbodyVelocity == &AudioSourceRigidbodyVelocity)
        hooks.rigidbodyVelocity = nullptr;
    SetAudioSourceHooks(hooks);
}

// Every library's rows, lowest library first.
constexpr PlayerHookRowList kPlayerHookRowLists[] = {
    {"Scene", &SceneHookRows},
    {"LegacyWebStreams", &LegacyWebStreamHookRows},
    {"GfxDevice", &GfxDeviceHookRows},
    {"GfxDeviceOpenGL", &GfxDeviceOpenGLHookRows},
    {"GfxDeviceGL", &GfxDeviceGLHookRows},
    {"Shaders", &ShadersHookRows},
    {"Meshes", &MeshesHookRows},
    {"Textures", &TexturesHookRows},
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
    {"PlayerParticlesLegacy", &PlayerParticlesLegacyHookRows},
    {"PlayerDevices", &PlayerDeviceHookRows},
    {"PlayerMain", &PlayerMainHookRows},
    {"NativePlugins", &NativePluginHookRows},
};

// The audio effect host reads its definitions from the loaded native plug-ins.
void InstallAudioEffectPlugins() { AudioEffectHost::SetPluginSource({&GetNativePluginCount, &GetNativePluginAudioEffectDefinitions}); }
void UninstallAudioEffectPlugins() { AudioEffectHost::SetPluginSource({}); }

// The realtime GI runtime manager, with its frame in loop slot 33.
constexpr int kRealtimeGIPlayerLoopSlot = 33;

void InstallRealtimeGI()
{
    InitializeEnlightenRuntimeManager();
    gPlayerLoopCallbacks.slots[kRealtimeGIPlayerLoopSlot] = &UpdateEnlightenRuntimeManagerFrame;
}

void UninstallRealtimeGI()
{
    if (gPlayerLoopCallbacks.slots[kRealtimeGIPlayerLoopSlot] == &UpdateEnlightenRuntimeManagerFrame)
        gPlayerLoopCallbacks.slots[kRealtimeGIPlayerLoopSlot] = nullptr;
    CleanupEnlightenRuntimeManager();
}

// The wiring that is no row of a table, installed after every row list and
// taken back before them (null: nothing to take back).
struct PlayerWiringStep
{
    void (*install)();
    void (*uninstall)();
};

constexpr PlayerWiringStep kPlayerWiringSteps[] = {
    // Libraries' own wiring: the default textures' start-up callback, the
    // scripting liveness walk's sources.
    {&InstallTexturesSteps, &UninstallTexturesSteps},
    {&InstallMonoSteps, &UninstallMonoSteps},
    // The shell's registries: modules keyed by id, and the
    // XInput modules the joystick layer loads by name.
    {&RegisterPlayerModules, nullptr},
    {&InstallPhysicsLoopSlots, &UninstallPhysicsLoopSlots},
    {&InstallXInputModules, nullptr},
    {&InstallRealtimeGI, &UninstallRealtimeGI},
    {&InstallAudioEffectPlugins, &UninstallAudioEffectPlugins},
    {&InstallAudioSourceVelocity, &UninstallAudioSourceVelocity},
    {&AddDisplayInternalCalls, &RemoveDisplayInternalCalls},
};
} // namespace

std::span<const HookRow> PlayerShellHookRows() { return HookRows(kPlayerShellHookRows); }
std::span<const HookRow> PlayerDeviceHookRows() { return HookRows(kPlayerDeviceHookRows); }
std::span<const HookRow> PlayerAudioHookRows() { return HookRows(kPlayerAudioHookRows); }
std::span<const HookRow> PlayerVRHookRows() { return HookRows(kPlayerVRHookRows); }
std::span<const HookRow> PlayerPhysicsHookRows() { return HookRows(kPlayerPhysicsHookRows); }
std::span<const HookRow> PlayerTextHookRows() { return HookRows(kPlayerTextHookRows); }
std::span<const HookRow> PlayerAnimationHookRows() { return HookRows(kPlayerAnimationHookRows); }
std::span<const HookRow> PlayerUIHookRows() { return HookRows(kPlayerUIHookRows); }
std::span<const HookRow> PlayerIMGUIHookRows() { return HookRows(kPlayerIMGUIHookRows); }
std::span<const HookRow> PlayerParticlesLegacyHookRows() { return HookRows(kPlayerParticlesLegacyHookRows); }

std::span<const PlayerHookRowList> PlayerHookRowLists() { return kPlayerHookRowLists; }

void InstallPlayerHooks()
{
    for (const PlayerHookRowList& list : kPlayerHookRowLists)
        InstallHookRows(list.rows());
    for (const PlayerWiringStep& step : kPlayerWiringSteps)
        step.install();
}

void UninstallPlayerHooks()
{
    for (size_t i = std::size(kPlayerWiringSteps); i-- > 0;)
        if (kPlayerWiringSteps[i].uninstall != nullptr)
            kPlayerWiringSteps[i].uninstall();
    for (size_t i = std::size(kPlayerHookRowLists); i-- > 0;)
        UninstallHookRows(kPlayerHookRowLists[i].rows());
}

void ReleaseBatchModeFramebuffer()
{
    if (s_BatchFramebuffer.framebuffer != 0 && GetMasterGraphicsContext() != nullptr)
        DestroyOffscreenFramebuffer(s_BatchFramebuffer);
    s_BatchFramebuffer = OffscreenFramebuffer{};
}

PlayerHookTablesSnapshot::PlayerHookTablesSnapshot() : m_Tables(new PlayerHookTables)
{
    const PlayerHookTables& t = *m_Tables;
    m_Views = {
        ViewHookTable("CoreHooks", t.core, kCoreHookEntries),
        ViewHookTable("MathHooks", t.math, kMathHookEntries),
        ViewHookTable("FilesHooks", t.files, kFilesHookEntries),
        ViewHookTable("SerializeHooks", t.serialize, kSerializeHookEntries),
        ViewHookTable("SceneHooks", t.scene, kSceneHookEntries),
        ViewHookTable("GfxDeviceHooks", t.gfxDevice, kGfxDeviceHookEntries),
        ViewHookTable("GfxDeviceOpenGLHooks", t.gfxDeviceOpenGL, kGfxDeviceOpenGLHookEntries),
        ViewHookTable("ShadersHooks", t.shaders, kShadersHookEntries),
        ViewHookTable("LoadingHooks", t.loading, kLoadingHookEntries),
        ViewHookTable("TexturesHooks", t.textures, kTexturesHookEntries),
        ViewHookTable("CameraHooks", t.camera, kCameraHookEntries),
        ViewHookTable("MeshRenderersHooks", t.meshRenderers, kMeshRenderersHookEntries),
        ViewHookTable("MonoHooks", t.mono, kMonoHookEntries),
        ViewHookTable("SceneManagementHooks", t.sceneManagement, kSceneManagementHookEntries),
        ViewHookTable("EngineDataHooks", t.engineData, kEngineDataHookEntries),
        ViewHookTable("PlatformHooks", t.platform, kPlatformHookEntries),
        ViewHookTable("PlayerShellHooks", t.playerShell, kPlayerShellHookEntries),
        ViewHookTable("ScreenshotHooks", t.screenshot, kScreenshotHookEntries),
        ViewHookTable("InputHooks", t.input, kInputHookEntries),
        ViewHookTable("GrabPassHooks", t.grabPass, kGrabPassHookEntries),
        ViewHookTable("MeshHooks", t.meshes, kMeshHookEntries),
        ViewHookTable("VRHooks", t.vr, kVRHookEntries),
        ViewHookTable("TextHooks", t.text, kTextHookEntries),
        ViewHookTable("AnimationHooks", t.animation, kAnimationHookEntries),
        ViewHookTable("UIHooks", t.ui, kUIHookEntries),
        ViewHookTable("IMGUIHooks", t.imgui, kIMGUIHookEntries),
    };
}

PlayerHookTablesSnapshot::~PlayerHookTablesSnapshot() { delete m_Tables; }
