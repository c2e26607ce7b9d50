/*
 * Keeps one device object installed behind s_Device and the IVRDevice pointer and routes the
 * player's callbacks to it. Setup joins the global callbacks: the one before graphics
 * initialisation selects and creates the device, later ones tell it of graphics start, scene load
 * and quit. A run-time switch only sets a pending flag, which the frame-start slot or the first
 * scene's load turns into shutdown, destruction and re-creation. When a device fails to
 * initialise, the none device takes its place, so callers still find an object to talk to. The
 * null checks cover the time before creation and after cleanup.
 */
#include "Runtime/VR/VRModule.h"

#include <string>

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceOculus.h"
#include "Runtime/VR/VRHooks.h"

namespace
{
VRHooks s_VRHooks;

VRDeviceBase* s_Device = nullptr;
// Cleared once the switch is made, by the first scene's load and by cleanup; s_PendingDeviceType
// has a meaning only while this is true. A second request before the switch overwrites the first.
bool s_PendingDeviceChange = false;
int s_PendingDeviceType = 0;
// Null until VRModuleSetup has run; RequestVRDevice drops requests while it is null.
void (*s_RequestDeviceChangeHook)(int type) = nullptr;
// A kind of device that did not initialise is not tried again by scene
// loads, so its failure is said once.
int s_FailedDeviceType = -1;

// Indexed by device type. A name meant to be selectable must be in lower case, because
// SelectVRDevice lowers the wanted name before comparing.
constexpr const char* kVRDeviceTypeNames[] = {"none", "stereo", "split", "oculus", "morpheus", kVRModeOption};
constexpr int kRendererNull = 4;
constexpr int kPlayerPaused = 2;

void SetLoopSlot(PlayerLoopSlot slot, void (*callback)())
{
    if (s_VRHooks.setPlayerLoopSlot != nullptr)
        s_VRHooks.setPlayerLoopSlot(slot, callback);
}

void BeginFrameSlot()
{
    if (s_Device != nullptr)
        s_Device->BeginFrame();
}
void UpdateTrackingSlot()
{
    if (s_Device != nullptr)
        s_Device->UpdateTracking();
}
void EndFrameSlot()
{
    if (s_Device != nullptr)
        s_Device->EndFrame();
}

bool VirtualRealitySupported()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->virtualRealitySupported;
}

bool PlayerPaused() { return s_VRHooks.playerPause != nullptr && s_VRHooks.playerPause() == kPlayerPaused; }

void RequestDeviceChange(int type)
{
    s_PendingDeviceChange = true;
    s_PendingDeviceType = type;
}

void NotSupportedWarning()
{
    WarningString("Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.");
}

// The global callbacks the module joins.
void CreateSelectedDevice() { CreateVRDevice(SelectVRDevice()); }
void GraphicsInitialized()
{
    if (s_Device != nullptr)
        s_Device->OnGraphicsInitialized();
}
void ApplicationQuit()
{
    if (s_Device != nullptr)
        s_Device->OnShutdown();
}
void SceneBeforeAwake(const int, AwakeFromLoadQueue&, SceneLoadingMode mode) { OnVRSceneLoaded(int(mode)); }

// A full array logs "Callback registration failed. Increase kMaxCallback.".
template<class Array>
void RegisterOnce(Array& array, typename Array::CallbackFunction function, const char* name)
{
    // Skipping a function that is already in the array makes VRModuleSetup repeatable; a second
    // entry would, for example, create the device twice at start-up.
    for (uint32_t i = 0; i < array.GetNumRegistered(); ++i)
        if (array.GetCallback(i) == function)
            return;
    array.Register(function, name);
}

// The camera hook: stereo happens for a camera with a target eye while the
// device is active, and not for one that draws into a texture of its own.
bool CameraStereoEnabled(const Camera& camera)
{
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr || !vr->IsActive() || camera.GetTargetEye() == 0)
        return false;
    // Instance ID 0 means that no target texture is set. A camera already rendering in stereo
    // passes even with one.
    return camera.IsRenderingStereo() || camera.GetTargetTexture().GetInstanceID() == 0;
}

bool VRDeviceInstalled() { return s_Device != nullptr; }
void VRScreenSettingsChanged()
{
    if (s_Device != nullptr)
        s_Device->Reload();
}

constexpr HookRow kVRHookRowsTable[] = {
    VELKA_HOOK_ROW(CameraHooks, getStereoEnabled, &CameraStereoEnabled),
    VELKA_HOOK_ROW(SceneHooks, quality.vrDeviceInstalled, &VRDeviceInstalled),
    VELKA_HOOK_ROW(SceneHooks, quality.vrScreenSettingsChanged, &VRScreenSettingsChanged),
};
} // namespace

const VRHooks& GetVRHooks() { return s_VRHooks; }
void SetVRHooks(const VRHooks& hooks) { s_VRHooks = hooks; }

const char* GetVRDeviceTypeName(int type) { return type >= 0 && type < kVRDeviceTypeCount ? kVRDeviceTypeNames[type] : "unknown"; }

VRDeviceBase* GetVRDevice() { return s_Device; }

// Later sources override earlier ones: the project setting, then the vrmode option, then the
// stereoscopic preference, which counts as on when it was never stored. With the option given as
// "Split", the name becomes "split", matches index 2 and gives 2; a name outside the table gives
// the none device.
int SelectVRDevice()
{
    if (IsRunningUnitTests())
        return kVRDeviceNone;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    std::string name = settings != nullptr && settings->virtualRealitySupported ? "oculus" : "none";
    if (HasARGV(kVRModeOption))
        name = GetFirstValueForARGV(kVRModeOption).c_str();
    for (char& c : name)
        c = ToLowerASCII(c);
    if (settings != nullptr && settings->m_Stereoscopic3D && PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0)
        name = "stereo";
    for (int type = 0; type < kVRDeviceTypeCount; ++type)
        if (name == kVRDeviceTypeNames[type])
            return type;
    return kVRDeviceNone;
}

// Type 4 has a name but no case in the switch, so it ends as the none device without the failure
// message and is not remembered as failed.
void CreateVRDevice(int type)
{
    DestroyVRDevice();
    VRDeviceBase* device = nullptr;
    switch (type)
    {
    case kVRDeviceStereo: device = VELKA_NEW(VRDeviceStereo, kMemVR); break;
    case kVRDeviceSplit: device = VELKA_NEW(VRDeviceSplit, kMemVR); break;
    case kVRDeviceOculus: device = VELKA_NEW(VRDeviceOculus, kMemVR); break;
    default: break;
    }
    if (device == nullptr)
        type = kVRDeviceNone;
    else
    {
        // Installed first: a device's initialisation may already ask for itself.
        s_Device = device;
        SetIVRDevice(device);
        if (!device->Initialize())
        {
            printf_console("[VRDevice] Initialization of device %s failed.\n", GetVRDeviceTypeName(type));
            s_FailedDeviceType = type;
            // Both pointers are cleared before the delete, so nothing that runs during destruction
            // can reach the failed device through them.
            SetIVRDevice(nullptr);
            s_Device = nullptr;
            VELKA_DELETE(device, kMemVR);
            device = nullptr;
            type = kVRDeviceNone;
        }
    }
    if (device == nullptr)
    {
        device = VELKA_NEW(VRDeviceNone, kMemVR);
        s_Device = device;
        SetIVRDevice(device);
    }
    // The none device gets no frame slots; DestroyVRDevice has already cleared those of the
    // previous device.
    if (type != kVRDeviceNone)
    {
        printf_console("[VRDevice] Successfully created device %s.\n", GetVRDeviceTypeName(type));
        SetLoopSlot(PlayerLoopSlot::VRBeginFrame, &BeginFrameSlot);
        SetLoopSlot(PlayerLoopSlot::VRUpdateTracking, &UpdateTrackingSlot);
        SetLoopSlot(PlayerLoopSlot::VREndFrame, &EndFrameSlot);
    }
}

// The order matters: the slots are cleared so that the player loop stops calling in, the fence
// wait lets the render thread finish its queued work, and only then is the object freed. With no
// device installed, just the IVRDevice pointer is cleared.
void DestroyVRDevice()
{
    if (s_Device != nullptr)
    {
        SetLoopSlot(PlayerLoopSlot::VRBeginFrame, nullptr);
        SetLoopSlot(PlayerLoopSlot::VRUpdateTracking, nullptr);
        SetLoopSlot(PlayerLoopSlot::VREndFrame, nullptr);
        // No render-thread call may still name the device.
        if (IsGfxDeviceCreated())
        {
            GfxDevice& gfx = GetGfxDevice();
            gfx.WaitOnCPUFence(gfx.InsertCPUFence());
        }
        VRDeviceBase* device = s_Device;
        s_Device = nullptr;
        VELKA_DELETE(device, kMemVR);
    }
    SetIVRDevice(nullptr);
}

void RequestVRDevice(int type, bool force)
{
    if (!VirtualRealitySupported())
    {
        NotSupportedWarning();
        return;
    }
    // The comparison is with the installed device, not the one last asked for. After a failed
    // start the none device is installed, so a request for oculus counts as a change and is tried
    // again, whatever s_FailedDeviceType holds.
    const int current = s_Device != nullptr ? s_Device->GetDeviceType() : kVRDeviceNone;
    if (type < kVRDeviceTypeCount && (force || type != current) && s_RequestDeviceChangeHook != nullptr)
        s_RequestDeviceChangeHook(type);
}

bool IsVRDeviceChangePending() { return s_PendingDeviceChange; }

// Returns true only when a switch was made. While the player is paused or the renderer is the null
// one, the request stays pending and a later frame start tries again.
bool ApplyPendingDeviceChange()
{
    if (!s_PendingDeviceChange || PlayerPaused())
        return false;
    if (IsGfxDeviceCreated() && int(GetGfxDevice().GetRenderer()) == kRendererNull)
        return false;
    // The old device is stopped and shut down while it is still installed; CreateVRDevice then
    // deletes it.
    if (s_Device != nullptr)
    {
        s_Device->StopForScene();
        s_Device->OnShutdown();
    }
    CreateVRDevice(s_PendingDeviceType);
    // A device created now has missed the start-up callbacks, so graphics initialisation and scene
    // start are replayed for it, in that order.
    if (s_Device != nullptr)
    {
        s_Device->OnGraphicsInitialized();
        s_Device->StartForScene();
    }
    // Cleared after the new device has started, so a request made during its start-up does not
    // lead to a further switch.
    s_PendingDeviceChange = false;
    return true;
}

void VRFrameStart()
{
    ApplyPendingDeviceChange();
    if (s_Device != nullptr)
        s_Device->UpdateSplash();
}

void OnVRSceneLoaded(int mode)
{
    if (s_Device == nullptr)
        return;
    switch (mode)
    {
    case kSceneLoadSingle: s_Device->ResetForScene(); break;
    case kSceneLoadFirstScene:
    {
        // The first scene chooses afresh, so an older request is dropped. If oculus (3) failed
        // before, the choice becomes none (0) here.
        s_PendingDeviceChange = false;
        int type = SelectVRDevice();
        if (type == s_FailedDeviceType)
            type = kVRDeviceNone;
        // A device of the right type is also rebuilt when the project supports VR but the device
        // is disabled. RequestDeviceChange is called directly because RequestVRDevice would refuse
        // a switch to none in a project without VR support. If the switch is held back by a pause,
        // VRFrameStart makes it later.
        if (type != s_Device->GetDeviceType() || (VirtualRealitySupported() && !s_Device->GetEnabled()))
        {
            RequestDeviceChange(type);
            ApplyPendingDeviceChange();
        }
        else
            s_Device->StartForScene();
        break;
    }
    // An additive load leaves the running device as it is.
    default: break;
    }
}

void VRModuleSetup()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    RegisterOnce(callbacks.beforeInitializeGfxDevice, &CreateSelectedDevice, "beforeInitializeGfxDevice");
    RegisterOnce(callbacks.initializedEngineGraphics, &GraphicsInitialized, "initializedEngineGraphics");
    RegisterOnce(callbacks.playerQuit, &ApplicationQuit, "playerQuit");
    RegisterOnce(callbacks.beforeSceneAwake, &SceneBeforeAwake, "beforeSceneAwake");
    // Needs the hook table to be filled already; with a null setPlayerLoopSlot the frame-start
    // slot is not installed, and a request then waits for the first scene's load.
    SetLoopSlot(PlayerLoopSlot::VRFrameStart, &VRFrameStart);
    s_RequestDeviceChangeHook = &RequestDeviceChange;
}

void VRModuleCleanup()
{
    // Destroyed before the callbacks are removed; one that still fires in between finds no device
    // and does nothing.
    DestroyVRDevice();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeInitializeGfxDevice.Unregister(&CreateSelectedDevice);
    callbacks.initializedEngineGraphics.Unregister(&GraphicsInitialized);
    callbacks.playerQuit.Unregister(&ApplicationQuit);
    callbacks.beforeSceneAwake.Unregister(&SceneBeforeAwake);
    SetLoopSlot(PlayerLoopSlot::VRFrameStart, nullptr);
    s_PendingDeviceChange = false;
    // Forgetting the failure lets a later setup try the same type again.
    s_FailedDeviceType = -1;
}

void RegisterModule_VR()
{
    ModuleManager& modules = ModuleManager::Get();
    // The module registers no classes.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
    modules.AddRegisterICallsCallback(&RegisterVRInternalCalls);
    modules.AddSetupCallback(&VRModuleSetup);
    modules.AddCleanupAllModulesCallback(&VRModuleCleanup);
}

std::span<const HookRow> VRHookRows() { return HookRows(kVRHookRowsTable); }
