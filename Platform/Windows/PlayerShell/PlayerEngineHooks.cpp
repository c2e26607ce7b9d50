#include "Platform/Windows/PlayerShell/PlayerEngineHooks.h"

#include <utility>

#include "Platform/Windows/CrashHandler/PlayerCrashReporter.h"
#include "Platform/Windows/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerLoop/PlayerSubsystemSteps.h"
#include "Platform/Windows/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/WinUtilsStartup.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Mono/GameplayBindings.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlaceholderManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
void DefaultUnloadMonoRuntime()
{
    if (!IsMonoRuntimeLoaded())
        return;
    CleanupMono();
    UnloadMonoRuntime();
}

// The tree's classes, with field-less stand-ins for the manager slots whose
// subsystems this player does not include.
void RegisterPlayerClasses()
{
    RegisterCoreEngineClasses();
    RegisterPlaceholderManagersOfUnbuiltSubsystems();
}

void EnumerateDisplays() { InitializeDisplays(nullptr); }

bool PlayerInitializeEngineNoGraphics()
{
    EngineDataHooks engine = GetEngineDataHooks();
    engine.registerAllClasses = &RegisterPlayerClasses;
    engine.createScreenManager = &InitScreenManager;
    engine.enumerateDisplayDevices = &EnumerateDisplays;
    engine.destroyScreenManager = &ReleaseScreenManager;
    SetEngineDataHooks(engine);
    // The loading thread's scripting entries are the runtime's own, set when
    // its root domain starts, which the player does before anything loads.
    InstallAssetBundleLoadingHooks();
    // The quit chain cleans the scripting runtime up after the engine.
    GetQuitShutdownSteps().cleanupScriptingRuntime = &DefaultUnloadMonoRuntime;
    // The legacy web streams hand their decoded data over once a frame.
    GetPlayerSubsystemSteps().updateWebStreams = &LegacyWebStream::UpdateAllStreams;
    // Application.Quit raises the quit request the message loop takes after
    // the frame, so the shutdown never runs inside a script.
    SetApplicationQuitHook([] { SetQuitRequested(true); });
    return InitializeEngineNoGraphics();
}

VelkaStr DefaultProductName()
{
    const VelkaStr product = GetPlayerSettingsPtr() != nullptr ? GetPlayerSettingsProductName() : VelkaStr();
    return product.empty() ? VelkaStr("Velka Player") : product;
}
void DefaultToggleFullscreen() {}
bool DefaultIsAnotherInstanceRunning() { return false; }
void SetupCrashReporter(const VelkaStr& logFilePath)
{
    velka::SetupPlayerCrashReporter(logFilePath);
    velka::SetPlayerCrashCallback(&CopyLogToCrashFolder);
    // The scripting runtime sets its own signal handlers; the crash handler's
    // go back in after them so native faults still reach it, and faults of
    // managed code still reach the runtime.
    SetMonoCrashHandlerSlot(&velka::InstallCrashSignals);
    velka::SetCrashRuntimeCodeTest(&IsManagedCodeAddress);
}

} // namespace

PlayerEngineHooks DefaultPlayerEngineHooks()
{
    PlayerEngineHooks hooks;
    hooks.loadMonoRuntime = &LoadMonoRuntime;
    hooks.unloadMonoRuntime = &DefaultUnloadMonoRuntime;
    hooks.initializeEngineNoGraphics = &PlayerInitializeEngineNoGraphics;
    hooks.initializeEngineGraphics = &InitializeEngineGraphics;
    hooks.destroyGfxDevice = &DestroyGfxDevice;
    hooks.cleanupEngine = &CleanupEngine;
    hooks.productName = &DefaultProductName;
    hooks.toggleFullscreen = &DefaultToggleFullscreen;
    hooks.isAnotherInstanceRunning = &DefaultIsAnotherInstanceRunning;
    hooks.setupCrashReporter = &SetupCrashReporter;
    hooks.removeCrashReporter = &velka::RemovePlayerCrashReporter;
    hooks.playerLoop = [](bool batchMode, bool render) { PlayerLoop(batchMode, render); };
    hooks.requestQuit = &RequestQuit;
    return hooks;
}

PlayerEngineHooks& GetPlayerEngineHooks()
{
    static PlayerEngineHooks hooks = DefaultPlayerEngineHooks();
    return hooks;
}
