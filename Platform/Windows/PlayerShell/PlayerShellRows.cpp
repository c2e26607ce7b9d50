// The shell's own answers in the tables below it: the data folder, the
// preferences' identity, the crash report's extras, quitting, start-up
// errors, native plug-ins, the screen and displays, the engine's classes and
// screen manager, and the engine's graphics start-up and clean-up steps.
#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerScriptScreen.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiringInternal.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Meshes/Renderers/Primitives.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

bool playerwiring::ScreenSize(int& width, int& height)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}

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
    if (GetModuleRegistrationFunction(kModuleCloudWebServices) == nullptr)
        RegisterPlaceholderCloudManagers();
    if (GetModuleRegistrationFunction(kModuleAI) == nullptr)
        RegisterPlaceholderNavigationManagers();
}

void EnumerateDisplays()
{
    X11MonitorSource x11;
    InitializeDisplays(IsX11DisplayBackEnd() && !x11.EnumerateMonitors().empty() ? &x11 : nullptr);
}

// Application.Quit raises the quit request the message loop takes after the
// frame, so the shutdown never runs inside a script.
void QuitAfterTheFrame() { SetQuitRequested(true); }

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
    if (!playerwiring::ScreenSize(*width, *height))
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
// its own frame, its RealtimeGIUpdate loop slot; a frame whose worker still runs the previous
// update leaves them queued with the rest of its GI work. Rendering them at
// the end of the frame would step around that wait, so this step has
// nothing left to apply.
void RealtimeGIAppliesMaterialUpdatesInItsFrame() {}

// No system before the material class is initialised: nothing to generate.
void UpdateSubstanceSystem()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}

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
    VELKA_HOOK_ROW(GfxDeviceHooks, screenSize, &playerwiring::ScreenSize),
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
    VELKA_HOOK_ROW(PlayerShellHooks, subsystems.substanceUpdate, &UpdateSubstanceSystem),
};
} // namespace

std::span<const HookRow> PlayerShellHookRows() { return HookRows(kPlayerShellHookRows); }
