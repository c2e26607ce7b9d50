#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include "External/XInput/XInput.h"
#include "Platform/Windows/PlayerShell/NScreenBridge.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/NativePlugins.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreators.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

struct PlayerHookTables
{
    CoreHooks core = GetCoreHooks();
    MathHooks math = GetMathHooks();
    FilesHooks files = GetFilesHooks();
    SerializeHooks serialize = GetSerializeHooks();
    SceneHooks scene = GetSceneHooks();
    GfxDeviceHooks gfxDevice = GetGfxDeviceHooks();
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
    RegisterPlaceholderManagersOfUnbuiltSubsystems();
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

// Graphics start-up loads the built-in error shader, so every shader that
// cannot run has something to draw with from the first frame.
void LoadErrorShader() { Shader::GetErrorShader(); }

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
} // namespace

void InstallPlayerShellHooks()
{
    FilesHooks files = GetFilesHooks();
    files.dataFolder = &DataFolder;
    SetFilesHooks(files);

    LoadingHooks loading = GetLoadingHooks();
    loading.resetInput = &ResetInput;
    SetLoadingHooks(loading);

    PlatformHooks platform = GetPlatformHooks();
    platform.playerIdentity = &PlayerSettingsIdentity;
    platform.playerCrashCallback = &CopyLogToCrashFolder;
    // Faults of managed code still reach the scripting runtime.
    platform.crashRuntimeCodeTest = &IsManagedCodeAddress;
    SetPlatformHooks(platform);

    SceneHooks scene = GetSceneHooks();
    scene.loadNativePlugin = &PreloadNativePlugin;
    scene.quality.pendingOrCurrentResolution = &ScreenPendingOrCurrentResolution;
    scene.quality.requestResolution = &ScreenRequestResolution;
    scene.qualityPreferences = &s_QualityPreferences;
    scene.playerSettings.setDefaultCursor = &SetDefaultCursorFromSettings;
    SetSceneHooks(scene);

    GfxDeviceHooks device = GetGfxDeviceHooks();
    device.pluginRenderEvents = &NativePluginRenderEvents;
    device.pluginDeviceEvent = &NativePluginDeviceEvent;
    device.screenSize = &ScreenSize;
    SetGfxDeviceHooks(device);

    MonoHooks mono = GetMonoHooks();
    mono.applicationQuit = &QuitAfterTheFrame;
    // The runtime sets its own signal handlers; the crash handler's go back
    // in after them so native faults still reach it.
    mono.crashSignals = &velka::InstallCrashSignals;
    mono.setCursor = &SetCursorFromScript;
    SetMonoHooks(mono);

    EngineDataHooks engine = GetEngineDataHooks();
    engine.registerAllClasses = &RegisterPlayerClasses;
    engine.createScreenManager = &InitScreenManager;
    engine.enumerateDisplayDevices = &EnumerateDisplays;
    engine.destroyScreenManager = &ReleaseScreenManager;
    engine.initializeShaderTables = &Corvex::InitializeShaderSystem;
    engine.loadErrorShader = &LoadErrorShader;
    engine.releaseErrorShader = &Shader::CleanupErrorShader;
    engine.deleteSharedVertexBuffers = &DeleteRenderLoopSharedBuffers;
    engine.destroyCursors = &CleanupCursors;
    engine.clearMaterialProperties = &Velka::Material::ReleaseAllMaterialsPropertySheets;
    engine.forgetGrabPassTextures = &Corvex::GrabPass::ReleaseTextures;
    // A capture of the last frame is still written before the process ends.
    engine.waitForScreenshotWriter = &WaitForScreenshotWriter;
    engine.createRenderTexturePool = &CreateRenderBufferManager;
    engine.destroyRenderTexturePool = &DestroyRenderBufferManager;
    engine.destroyPooledRenderTextures = &DestroyPooledRenderTextures;
    engine.collectFreeRenderTextures = &CollectFreeRenderTextures;
    engine.clearSceneIntermediateRenderers = &ClearSceneIntermediateRenderers;
    engine.warmUpPreloadedShaders = &WarmUpPreloadedShadersOf;
    SetEngineDataHooks(engine);

    CameraHooks camera = GetCameraHooks();
    camera.getScreenSize = &CameraScreenSize;
    camera.getDisplayCount = &GetDisplayCount;
    camera.getDisplaySize = &DisplayRenderingSize;
    SetCameraHooks(camera);

    InputHooks input = GetInputHooks();
    input.getScreenSize = &CameraScreenSize;
    input.getScreenDPI = &ScreenDPI;
    input.getScreenWindow = &ScreenWindow;
    input.getWindowMapping = &ScreenWindowMapping;
    input.isPlayerPaused = &PlayerIsPaused;
    SetInputHooks(input);

    PlayerShellHooks shell = GetPlayerShellHooks();
    shell.subsystems.updateAllSkinnedMeshes = &SkinnedMeshRenderer::UpdateAllSkinnedMeshesForFrame;
    shell.subsystems.renderCameras = &RenderAllCameras;
    shell.subsystems.clearOneFrameRenderersOfCameras = &ClearCameraIntermediateRenderersOfManager;
    shell.subsystems.clearIntermediateRenderers = &ClearSceneIntermediateRenderers;
    shell.subsystems.camerasWindowSizeChanged = &RenderManagerWindowSizeChanged;
    shell.subsystems.drawSoftwareCursor = &DrawSoftwareCursor;
    shell.subsystems.releaseAllRenderTextures = &RenderTexture::ReleaseAll;
    SetPlayerShellHooks(shell);
}

void UninstallPlayerShellHooks()
{
    CameraHooks camera = GetCameraHooks();
    ClearHookIf(camera.getScreenSize, &CameraScreenSize);
    ClearHookIf(camera.getDisplayCount, &GetDisplayCount);
    ClearHookIf(camera.getDisplaySize, &DisplayRenderingSize);
    SetCameraHooks(camera);

    InputHooks input = GetInputHooks();
    ClearHookIf(input.getScreenSize, &CameraScreenSize);
    ClearHookIf(input.getScreenDPI, &ScreenDPI);
    ClearHookIf(input.getScreenWindow, &ScreenWindow);
    ClearHookIf(input.getWindowMapping, &ScreenWindowMapping);
    ClearHookIf(input.isPlayerPaused, &PlayerIsPaused);
    SetInputHooks(input);

    FilesHooks files = GetFilesHooks();
    ClearHookIf(files.dataFolder, &DataFolder);
    SetFilesHooks(files);

    LoadingHooks loading = GetLoadingHooks();
    ClearHookIf(loading.resetInput, &ResetInput);
    SetLoadingHooks(loading);

    PlatformHooks platform = GetPlatformHooks();
    ClearHookIf(platform.playerIdentity, &PlayerSettingsIdentity);
    ClearHookIf(platform.playerCrashCallback, &CopyLogToCrashFolder);
    ClearHookIf(platform.crashRuntimeCodeTest, &IsManagedCodeAddress);
    SetPlatformHooks(platform);

    SceneHooks scene = GetSceneHooks();
    ClearHookIf(scene.loadNativePlugin, &PreloadNativePlugin);
    ClearHookIf(scene.quality.pendingOrCurrentResolution, &ScreenPendingOrCurrentResolution);
    ClearHookIf(scene.quality.requestResolution, &ScreenRequestResolution);
    ClearHookIf(scene.qualityPreferences, &s_QualityPreferences);
    ClearHookIf(scene.playerSettings.setDefaultCursor, &SetDefaultCursorFromSettings);
    SetSceneHooks(scene);

    GfxDeviceHooks device = GetGfxDeviceHooks();
    ClearHookIf(device.pluginRenderEvents, &NativePluginRenderEvents);
    ClearHookIf(device.pluginDeviceEvent, &NativePluginDeviceEvent);
    ClearHookIf(device.screenSize, &ScreenSize);
    SetGfxDeviceHooks(device);

    MonoHooks mono = GetMonoHooks();
    ClearHookIf(mono.applicationQuit, &QuitAfterTheFrame);
    ClearHookIf(mono.crashSignals, &velka::InstallCrashSignals);
    ClearHookIf(mono.setCursor, &SetCursorFromScript);
    SetMonoHooks(mono);

    EngineDataHooks engine = GetEngineDataHooks();
    ClearHookIf(engine.registerAllClasses, &RegisterPlayerClasses);
    ClearHookIf(engine.createScreenManager, &InitScreenManager);
    ClearHookIf(engine.enumerateDisplayDevices, &EnumerateDisplays);
    ClearHookIf(engine.destroyScreenManager, &ReleaseScreenManager);
    ClearHookIf(engine.initializeShaderTables, &Corvex::InitializeShaderSystem);
    ClearHookIf(engine.loadErrorShader, &LoadErrorShader);
    ClearHookIf(engine.releaseErrorShader, &Shader::CleanupErrorShader);
    ClearHookIf(engine.deleteSharedVertexBuffers, &DeleteRenderLoopSharedBuffers);
    ClearHookIf(engine.destroyCursors, &CleanupCursors);
    ClearHookIf(engine.clearMaterialProperties, &Velka::Material::ReleaseAllMaterialsPropertySheets);
    ClearHookIf(engine.forgetGrabPassTextures, &Corvex::GrabPass::ReleaseTextures);
    ClearHookIf(engine.waitForScreenshotWriter, &WaitForScreenshotWriter);
    ClearHookIf(engine.createRenderTexturePool, &CreateRenderBufferManager);
    ClearHookIf(engine.destroyRenderTexturePool, &DestroyRenderBufferManager);
    ClearHookIf(engine.destroyPooledRenderTextures, &DestroyPooledRenderTextures);
    ClearHookIf(engine.collectFreeRenderTextures, &CollectFreeRenderTextures);
    ClearHookIf(engine.clearSceneIntermediateRenderers, &ClearSceneIntermediateRenderers);
    ClearHookIf(engine.warmUpPreloadedShaders, &WarmUpPreloadedShadersOf);
    SetEngineDataHooks(engine);

    PlayerShellHooks shell = GetPlayerShellHooks();
    ClearHookIf(shell.subsystems.updateAllSkinnedMeshes, &SkinnedMeshRenderer::UpdateAllSkinnedMeshesForFrame);
    ClearHookIf(shell.subsystems.renderCameras, &RenderAllCameras);
    ClearHookIf(shell.subsystems.clearOneFrameRenderersOfCameras, &ClearCameraIntermediateRenderersOfManager);
    ClearHookIf(shell.subsystems.clearIntermediateRenderers, &ClearSceneIntermediateRenderers);
    ClearHookIf(shell.subsystems.camerasWindowSizeChanged, &RenderManagerWindowSizeChanged);
    ClearHookIf(shell.subsystems.drawSoftwareCursor, &DrawSoftwareCursor);
    ClearHookIf(shell.subsystems.releaseAllRenderTextures, &RenderTexture::ReleaseAll);
    SetPlayerShellHooks(shell);
}

void InstallPlayerHooks()
{
    // The second-screen bridge is part of this player; stored before the
    // scripting runtime's start-up first loads the modules.
    if (GetModuleRegistrationFunction(kModuleNScreen) == nullptr)
        SetModuleRegistrationFunction(kModuleNScreen, &RegisterModule_NScreen);
    InstallSceneHooks();
    InstallGfxDeviceHooks();
    SetGfxDeviceCreatorGLES(CreatePlayerGfxDeviceGLES);
    SetGfxDeviceCreatorGL(CreatePlayerGfxDeviceGL);
    InstallShadersHooks();
    InstallMeshesHooks();
    InstallTextureHooks();
    InstallCameraHooks();
    InstallLightingHooks();
    InstallMonoHooks();
    InstallMeshCollisionHooks();
    InstallEngineDataHooks();
    InstallPlayerShellHooks();
    // The XInput modules the joystick layer loads by name.
    InstallXInputModules();
}

void UninstallPlayerHooks()
{
    UninstallPlayerShellHooks();
    UninstallEngineDataHooks();
    UninstallMeshCollisionHooks();
    UninstallMonoHooks();
    UninstallLightingHooks();
    UninstallCameraHooks();
    UninstallTextureHooks();
    UninstallMeshesHooks();
    UninstallShadersHooks();
    if (GetGfxDeviceCreatorGLES() == CreatePlayerGfxDeviceGLES)
        SetGfxDeviceCreatorGLES(nullptr);
    if (GetGfxDeviceCreatorGL() == CreatePlayerGfxDeviceGL)
        SetGfxDeviceCreatorGL(nullptr);
    UninstallGfxDeviceHooks();
    UninstallSceneHooks();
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
    };
}

PlayerHookTablesSnapshot::~PlayerHookTablesSnapshot() { delete m_Tables; }
