#include "Platform/Windows/PlayerShell/PlayerMain.h"

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <locale>
#include <unistd.h>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/BatchModeWindow.h"
#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Platform/Windows/PlayerShell/ScreenSelector.h"
#include "Platform/Windows/PlayerShell/SingleInstance.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Misc/CPUInfo.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Misc/QuitRequest.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Network/HardwareStatistics.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Textures/SplashScreen.h"

namespace
{
bool s_CoreServices = false;
VelkaStr* s_DataFolder = nullptr;
bool s_DataFolderSearched = false;
VelkaStr s_LogFilePath;
BatchModeWindow* s_BatchWindow = nullptr;
std::atomic<int> s_CloseSlot{-1};

void RaiseCloseFromSignal(int)
{
    // Ends a frame that runs long, so that the close message is reached.
    RaiseExternalQuitRequest();
    const int slot = s_CloseSlot.load(std::memory_order_relaxed);
    if (slot >= 0)
        Win32RaiseSignalMessage(slot);
}

// A quit from the terminal: WM_CLOSE to the player's window. Before the
// window exists, the signals keep their default action.
void InstallQuitSignals(HWND window)
{
    s_CloseSlot.store(Win32RegisterSignalMessage(window, WM_CLOSE, 0, 0), std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = &RaiseCloseFromSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RemoveQuitSignals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    const int slot = s_CloseSlot.exchange(-1);
    if (slot >= 0)
        Win32UnregisterSignalMessage(slot);
    ClearExternalQuitRequest();
}

// What a fatal exit must not lose: the buffered log lines.
void FlushAndCloseLog()
{
    fflush(nullptr);
    CloseLogFile();
}

constexpr HookRow kPlayerMainHookRows[] = {
    VELKA_HOOK_ROW(PlatformHooks, beforeFatalExit, &FlushAndCloseLog),
};

void FreeDataFolder(void*)
{
    delete s_DataFolder;
    s_DataFolder = nullptr;
    s_DataFolderSearched = false;
}

VelkaStr ExecutablePath()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem ? fileSystem->GetLocalFileSystem()->GetExecutablePath() : VelkaStr();
}

bool HoldsMainData(const VelkaStr& folder) { return IsFileCreated(AppendPathName(folder, "mainData").c_str()); }

// Without a display the device decides what a headless main window does: an
// OpenGL device renders into its offscreen framebuffer on EGL, the null
// device renders nothing.
void WarnOfHeadlessMainWindow()
{
    const int renderer = IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : int(kGfxRendererNull);
    if (renderer == kGfxRendererNull)
        WarningString("No display back end yet: the main window is headless and the null device renders nothing.");
    else
    {
        const VelkaStr message = Format("No display back end yet: the main window is headless and %s renders offscreen on EGL; "
                                        "nothing is shown on screen.",
                                        GetGfxDeviceRendererName(renderer));
        WarningString(message.c_str());
    }
}
} // namespace

std::span<const HookRow> PlayerMainHookRows() { return HookRows(kPlayerMainHookRows); }

void InitializeCoreServices()
{
    if (s_CoreServices)
        return;
    s_CoreServices = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetMemoryManager().ThreadInitialize(MemoryManager::kMainThreadStackSize);
    CreateGlobalEventQueue();
    CreateFileSystem();
    RunInitCallbacks();
}

void CleanupCoreServices()
{
    if (!s_CoreServices)
        return;
    s_CoreServices = false;
    RunCleanupCallbacks();
    FreeDataFolder(nullptr);
    DestroyFileSystem();
    DestroyGlobalEventQueue();
    GetMemoryManager().FrameMaintenance(true);
}

VelkaStr FindDataFolder()
{
    const VelkaStr executable = ExecutablePath();
    if (executable.empty())
        return VelkaStr();
    const VelkaStr named = DeletePathNameExtension(executable) + "_Data";
    if (HoldsMainData(named))
        return named;
    const VelkaStr folder = DeleteLastPathNameComponent(executable);
    for (const char* name : {"DataSource", "Data"})
    {
        const VelkaStr candidate = AppendPathName(folder, name);
        if (HoldsMainData(candidate))
            return candidate;
    }
    return VelkaStr();
}

const VelkaStr& GetDataFolder()
{
    if (!s_DataFolderSearched)
    {
        s_DataFolderSearched = true;
        s_DataFolder = new VelkaStr(FindDataFolder());
        AddInitAndCleanupCallbacks(ProcessStatic::PlayerDataFolder, nullptr, &FreeDataFolder, nullptr);
    }
    return *s_DataFolder;
}

VelkaStr GetMonoFolder()
{
    const VelkaStr mono = AppendPathName(GetDataFolder(), "Mono");
    for (const char* architecture : {"x86_64", "x86"})
    {
        const VelkaStr candidate = AppendPathName(mono, architecture);
        if (IsDirectoryCreated(candidate.c_str()))
            return candidate;
    }
    return mono;
}

VelkaStr GetLogFilePath(const VelkaStr& dataFolder)
{
    VelkaStr path;
    if (!HasARGV("nolog"))
    {
        if (HasARGV("logfile"))
            path = GetFirstValueForARGV("logfile");
        if (path.empty())
            path = AppendPathName(dataFolder, "output_log.txt");
    }
    return SetLogFilePath(path);
}

void CopyLogToCrashFolder(const char*)
{
    // Inside the crash handler, after it copied the log in use into the
    // folder: only async-signal-safe calls here.
    static const char kLine[] = "**** Crash! ****\n";
    ssize_t written = write(STDOUT_FILENO, kLine, sizeof(kLine) - 1);
    (void)written;
}

bool PlayerInitEngineNoGraphics(const VelkaStr& dataFolder)
{
    const VelkaStr mainData = AppendPathName(dataFolder, "mainData");
    if (!IsFileCreated(mainData.c_str()))
    {
        printf_console("No mainData file was found, quitting player!\n");
        return false;
    }
    CreatePersistentManager();
    GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
    GetPersistentManager().InstallBuiltinResourceRemaps(dataFolder.c_str());
    if (!GetPlayerShellHooks().engine.initializeEngineNoGraphics())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const VelkaStr error = PreloadGlobalManagers(mainData.c_str());
    if (!error.empty())
    {
        AddErrorMessage("%s", error.c_str());
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    // The first scene's shared assets, when there, must be readable (under
    // the name the scene loads them by): without them it would run with its
    // assets missing.
    if (IsFileOrDirectoryCreated("sharedassets0.assets"))
    {
        const VelkaStr sharedError = GetPersistentManager().GetStreamLoadError("sharedassets0.assets");
        if (!sharedError.empty())
        {
            AddErrorMessage("%s", sharedError.c_str());
            printf_console("PlayerInitEngineNoGraphics: %s\n", sharedError.c_str());
            return false;
        }
    }
    GlobalCallbacks::Get().afterPreloadGlobalManagers.Invoke();
    GlobalCallbacks::Get().initializedEngineNoGraphics.Invoke();
    return true;
}

namespace
{
// What the statistics report sends, read once its mark is written.
HardwareStatisticsInfo GatherHardwareStatistics()
{
    HardwareStatisticsInfo info;
    info.operatingSystem = systeminfo::GetOperatingSystem().c_str();
    info.processorType = systeminfo::GetProcessorType().c_str();
    info.rendererName = gGraphicsCaps.rendererString.c_str();
    info.vendorName = gGraphicsCaps.vendorString.c_str();
    info.versionText = gGraphicsCaps.fixedVersionString.c_str();
    info.driverVersion = gGraphicsCaps.driverLibraryString.c_str();
    info.processorCount = systeminfo::GetProcessorCount();
    info.physicalMemoryMB = systeminfo::GetPhysicalMemoryMB();
    info.videoMemoryMB = int(gGraphicsCaps.videoMemoryMB);
    if (ScreenManagerWin* screen = GetScreenManagerWin())
    {
        const DisplayModeRecord mode = screen->GetModeSource().GetDesktopMode();
        info.screenWidth = mode.width;
        info.screenHeight = mode.height;
    }
    info.flags = HardwareStatisticsFlags(CPUFeatures, gGraphicsCaps.hasNativeDepthTexture, gGraphicsCaps.hasNativeShadowMap);
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        info.companyName = settings->companyName.c_str();
        info.productName = settings->productName.c_str();
        info.cloudProjectId = settings->cloudProjectId.c_str();
    }
    if (const BuildSettings* build = GetBuildSettingsPtr())
        info.buildVersion = build->m_Version.c_str();
    return info;
}

void SendPlayerHardwareStatistics()
{
    HardwareStatisticsGate gate;
    gate.batchMode = IsBatchmode();
    gate.automated = HasARGV("automated");
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    gate.submitAnalytics = settings != nullptr && settings->submitAnalytics;
    SendHardwareStatistics(gate, &GatherHardwareStatistics);
}
} // namespace

bool PlayerInitEngineGraphics()
{
    if (!GetPlayerShellHooks().engine.initializeEngineGraphics())
    {
        AddErrorMessage("InitializeEngineGraphics failed");
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const VelkaStr gpuMessage = GetGpuRequirementsMessage();
    if (!gpuMessage.empty())
    {
        AddErrorMessage("%s", gpuMessage.c_str());
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", gpuMessage.c_str());
        return false;
    }
    const VelkaStr mainData = AppendPathName(GetDataFolder(), "mainData");
    const VelkaStr error = PlayerLoadGlobalManagers(mainData.c_str(), kAllManagerSlots);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    SendPlayerHardwareStatistics();
    // Without the engine assembly no script can run: the start-up ends.
    return LoadScriptAssembliesAtStartup();
}

void StartFirstScene()
{
    {
        AwakeFromLoadQueue managers(kMemTempAlloc);
        UpdateManagerContextFromLoadedObjects(managers);
    }
    if (RuntimeInitializeOnLoadManager* initializeOnLoad = GetRuntimeInitializeOnLoadManagerPtr())
        initializeOnLoad->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeBeforeSceneLoad);
    // A headset with a splash loads the first scene behind it.
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->ShouldShowSplash())
        vr->ShowSplash();
    else
        LoadFirstScene(false);
    // Looked up again: the methods above may have replaced the manager.
    if (RuntimeInitializeOnLoadManager* initializeOnLoad = GetRuntimeInitializeOnLoadManagerPtr())
        initializeOnLoad->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeAfterSceneLoad);
}

AsyncOperation* LoadFirstScene(bool asynchronous)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.ResetLoadedScene(0);
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    // The first scene is the rest of "mainData", loaded as every scene is.
    if (asynchronous)
    {
        VelkaScene* scene = nullptr;
        return scenes.LoadSceneAsync("mainData", "sharedassets0.assets", 0, kSceneLoadFirstScene, false, scene);
    }
    const VelkaScene* scene = scenes.LoadScene("mainData", "sharedassets0.assets", 0, kSceneLoadFirstScene);
    printf_console("Player: first scene loaded, root transforms: %d\n", scene != nullptr ? int(scene->roots.size()) : 0);
    return nullptr;
}

void ShutdownPlayer()
{
    PlayerState& state = GetPlayerState();
    if (state.shutDown)
        return;
    if (!state.quitting)
    {
        state.running = false;
        if (GetPlayerShellHooks().engine.requestQuit(false))
            state.quitting = true;
        else
            state.running = true;
    }
    ReleaseBatchModeFramebuffer();
    GetPlayerShellHooks().engine.destroyGfxDevice();
    CleanupCursors();
    state.shutDown = true;
    state.running = false;
}

void WriteCommandLineScreenPreferences()
{
    const PlayerStartupSettings& startup = GetPlayerStartupSettings();
    if (startup.screenWidth > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Width", startup.screenWidth);
    if (startup.screenHeight > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Height", startup.screenHeight);
    if (startup.qualityLevel >= 0)
        PlayerPrefs::SetInt("VelkaGraphicsQuality", startup.qualityLevel);
    if (startup.fullscreen >= 0)
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", startup.fullscreen);
}

bool ApplyStartupResolution()
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(AwakeFromLoadMode(0));
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    const int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    const bool defaultFullScreen = settings != nullptr ? settings->defaultIsFullScreen : false;
    int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", defaultWidth);
    int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", defaultHeight);
    const bool fullScreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", defaultFullScreen ? 1 : 0) != 0;
    const bool bothStored = PlayerPrefs::HasKey("Screenmanager Resolution Width") && PlayerPrefs::HasKey("Screenmanager Resolution Height");
    if (fullScreen && !bothStored && settings != nullptr && settings->defaultIsNativeResolution)
    {
        const Resolution desktop = screen->GetCurrentResolution();
        width = desktop.width;
        height = desktop.height;
    }
    const bool switched = screen->SetResolutionImmediate(width, height, fullScreen, 0);
    screen->SetCursorVisible(true);
    return switched;
}

// The shutdown after the message loop, or after "Quit" in the screen selector.
static int ShutdownAfterRun(const std::locale& previousLocale)
{
    ClipCursor(nullptr);
    ShowCursor(TRUE);
    ShutdownPlayer();
    GetPlayerShellHooks().engine.unloadMonoRuntime();
    printf_console("Player: shut down after %ld frames\n", GetPlayerState().frames);
    FlushAndCloseLog();
    GetPlayerShellHooks().engine.removeCrashReporter();
    std::locale::global(previousLocale);
    CleanupCoreServices();
    return 0;
}

int PlayerWinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand, int argc, char** argv)
{
    // Numbers are written and read with "." whatever the user's locale.
    const std::locale previousLocale = std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
    InitializeCoreServices();
    winutils::SetInstanceHandle(instance);
    const PlayerEngineHooks& hooks = GetPlayerShellHooks().engine;

    if (!CPUFeatures.sse2)
    {
        AddErrorMessage("This product requires a SSE2 capable CPU to run.");
        winutils::DisplayErrorMessagesAndQuit("SSE2 required");
    }
    if (!ParseCommandLine(argc, argv))
    {
        CleanupCoreServices();
        std::locale::global(previousLocale);
        return 0;
    }
    PlayerState& state = GetPlayerState();
    state.batchMode = GetPlayerStartupSettings().batchMode;
    ChooseDisplayBackEnd(state.batchMode);

    const VelkaStr dataFolder = GetDataFolder();
    s_LogFilePath = GetLogFilePath(dataFolder);
    if (dataFolder.empty())
    {
        // Nothing is deleted: without a data folder the log path names a
        // file in the caller's folder that is not ours.
        const VelkaStr name = GetLastPathNameComponent(DeletePathNameExtension(ExecutablePath()));
        AddErrorMessage("There should be '%s_Data'\r\nfolder next to the executable", name.c_str());
        winutils::DisplayErrorMessagesAndQuit("Data folder not found");
    }
    if (!s_LogFilePath.empty())
    {
        RemovePreviousLogFile(s_LogFilePath);
        RedirectStandardStreamsToLogFile();
    }
    printf_console("Player: data folder %s\n", dataFolder.c_str());
    LogUnopenedX11Display();
    hooks.setupCrashReporter(s_LogFilePath);
    winutils::InstallUnhandledExceptionFilter();

    const VelkaStr monoFolder = GetMonoFolder();
    const std::vector<VelkaStr> assemblyFolders = {AppendPathName(dataFolder, "Managed"), monoFolder};
    if (!hooks.loadMonoRuntime(assemblyFolders, AppendPathName(monoFolder, "etc"), GetMonoLibraryPath(monoFolder), argc, argv))
        winutils::DisplayErrorMessagesAndQuit("Failed to load mono");
    // The plug-in lookup and the fallback loader of the data folder's "Mono",
    // before any script assembly loads.
    if (IsMonoRuntimeLoaded())
        InstallMonoNativeLibraryHooks(AppendPathName(dataFolder, "Mono"));
    if (!PlayerInitEngineNoGraphics(dataFolder))
        winutils::DisplayErrorMessagesAndQuit("Failed to initialize player");

    CheckForcedSingleInstance();

    winutils::RegisterWindowClass(u"VelkaWndClass", &PlayerMainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC);
    HWND window = nullptr;
    if (state.batchMode)
    {
        WideString title;
        const VelkaStr product = PlayerProductName();
        ConvertUTF8ToWide(product.c_str(), int(product.size()), title);
        s_BatchWindow = CreateBatchModeWindow(title.c_str());
        if (s_BatchWindow == nullptr)
            winutils::DisplayErrorMessagesAndQuit("Failed to create batch mode window.");
        window = s_BatchWindow->window;
    }
    else
        window = CreateMainWindow();
    // The engine made the screen manager: the windowed one with a display,
    // else a headless screen on the window.
    ScreenManagerWin* windowedScreen = state.batchMode ? nullptr : GetScreenManagerWin();
    if (windowedScreen != nullptr)
        windowedScreen->SetWindow(window);
    else if (ScreenManagerHeadless* screen = GetHeadlessScreenManager())
        screen->SetWindow(window);
    if (!PlayerInitEngineGraphics())
        winutils::DisplayErrorMessagesAndQuit("Failed to initialize player");
    if (!state.batchMode && !IsX11DisplayBackEnd())
        WarnOfHeadlessMainWindow();
    if (windowedScreen != nullptr && !ShowScreenSelectorIfNeeded())
        return ShutdownAfterRun(previousLocale); // "Quit": exit code 0
    if (windowedScreen != nullptr)
    {
        WriteCommandLineScreenPreferences();
        SendDisplayListToScripts();
        if (!ApplyStartupResolution())
            winutils::DisplayErrorMessagesAndQuit("Failed to switch resolution");
    }
    // Input follows the main window (the batch window in batch mode).
    if (IsInputInitialized())
        RetargetInputWindow(window);
    else
        InitializeRawInput(window);
    SetInputWindow(window, windowedScreen != nullptr && windowedScreen->IsFullscreen());
    InitializeTouchInput(window);
    // Without a display the first scene starts as in batch mode.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    state.showingSplash = windowedScreen != nullptr && settings != nullptr && settings->m_ShowVelkaSplashScreen;
    if (state.showingSplash)
        BeginSplashScreenTimer();
    else
        StartFirstScene();
    SendInitialPauseAndFocus();
    printf_console("Player: first scene started\n");
    if (windowedScreen != nullptr)
    {
        windowedScreen->SetAllowCursorLock(true);
        windowedScreen->SetStartupComplete();
    }

    InstallQuitSignals(window);
    state.running = true;
    if (state.batchMode)
    {
        RunMessageLoop();
        DestroyBatchModeWindow(s_BatchWindow);
        s_BatchWindow = nullptr;
    }
    else
    {
        // The second-screen host owns a bridged window: it is never shown here.
        ShowWindow(window, HasARGV("nscreenid") ? SW_HIDE : showCommand);
        RunMessageLoop();
    }
    RemoveQuitSignals();

    return ShutdownAfterRun(previousLocale);
}
