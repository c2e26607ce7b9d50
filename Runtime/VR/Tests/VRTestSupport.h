/*
 * Builds one small engine around each VR test and takes it down again. SetUp installs a recording
 * graphics device, player settings and hook functions, then returns the plugin's script and call
 * record to a blank state. A test scripts a headset, starts it with StartHeadset, fires the stored
 * loop callbacks through RunSlot and reads back what the run-time was asked to do through Record.
 * The plugin stays loaded for the whole process and the hooks are plain function pointers, so
 * shared state lives in statics that SetUp has to reset before every test.
 */
#pragma once
// The VR layer's test world: the recording graphics device, the engine's
// classes with player settings that support VR, the layer's player services
// as doubles (pause, stereo screen, the loop slots it writes), and the
// run-time layer loaded from the build (External/OVR) with a scripted
// headset and the record of its calls.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "External/OVR/OVRPlugin.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/SceneManagement/TestSupport/SceneManagerStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceOculus.h"
#include "Runtime/VR/VRHooks.h"
#include "Runtime/VR/VRModule.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/TemporaryHome.h"

namespace vrtest
{
// Both values are globals because the hooks that read them are plain functions with no fixture
// pointer. A test sets them directly, and SetUp puts them back to 0 and false.
inline int g_PlayerPause = 0;
inline bool g_ScreenStereo = false;

// The build names the layer's file for the test executable.
#ifdef VELKA_OVR_PLUGIN_PATH
inline constexpr const char* kOVRPluginPath = VELKA_OVR_PLUGIN_PATH;
#else
inline constexpr const char* kOVRPluginPath = "libOVRPlugin.so";
#endif

// Opens the library on the first call and keeps the result, a failed null included, so later calls
// never retry. RTLD_LOCAL keeps its symbols out of the global lookup, which is why the script
// functions are fetched with dlsym on this handle.
inline void* PluginModule()
{
    static void* module = dlopen(kOVRPluginPath, RTLD_NOW | RTLD_LOCAL);
    return module;
}

// Stands in for the engine's plugin loader: the one name "OVRPlugin" gives the handle opened
// above, and another name gives null. The name must not be null, since it becomes a std::string.
inline void* LoadTestPlugin(const char* name) { return std::string(name) == "OVRPlugin" ? PluginModule() : nullptr; }

inline bool TestIdentity(VelkaStr& company, VelkaStr& product)
{
    company = "Velka Tests";
    product = "VR";
    return true;
}

class VRLayerTest : public TemporaryHomeTest
{
protected:
    VRLayerTest() : TemporaryHomeTest("velka-vr-test") {}
    // Stores the callback as an untyped pointer; RunSlot casts it back to the same signature
    // before calling it.
    static void SetSlot(PlayerLoopSlot slot, void (*callback)()) { Slots()[size_t(slot)] = reinterpret_cast<void*>(callback); }
    static int PlayerPause() { return g_PlayerPause; }
    static bool ScreenStereo() { return g_ScreenStereo; }
    static void ScreenSize(int* w, int* h)
    {
        *w = 64;
        *h = 32;
    }
    // Returns a reference to a function-local array, so static hooks and test bodies share the
    // same slots without a separate definition.
    static void* (&Slots())[kPlayerLoopSlotCount]
    {
        static void* slots[kPlayerLoopSlotCount] = {};
        return slots;
    }

    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so its set-up surrounds
        // everything the VR tests install.
        TemporaryHomeTest::SetUp();
        m_PlatformHooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &TestIdentity; });
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // A fatal failure here ends SetUp early and the test body is not run; the script helpers
        // below rely on the handle being valid.
        ASSERT_NE(PluginModule(), nullptr) << dlerror();
        for (void*& slot : Slots())
            slot = nullptr;
        g_PlayerPause = 0;
        g_ScreenStereo = false;
        // The capabilities are a global, so they are copied before the test values overwrite them
        // and written back in TearDown.
        m_SavedCaps = gGraphicsCaps;
        SetRenderTextureTestCaps();
        m_Device.SetRenderer(GfxDeviceRenderer(17));
        SetGfxDevice(&m_Device);
        StartSceneManagement();
        m_Settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->virtualRealitySupported = true;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        m_VRHooks.Edit([](VRHooks& hooks) {
            hooks.playerPause = &PlayerPause;
            hooks.screenStereoscopic = &ScreenStereo;
            hooks.loadNativePlugin = &LoadTestPlugin;
            hooks.setPlayerLoopSlot = &SetSlot;
        });
        m_CameraHooks.Edit([](CameraHooks& hooks) { hooks.getScreenSize = &ScreenSize; });
        // The plugin outlives each test, so a script or record left by the previous one is wiped
        // here. The record is cleared last, leaving it empty when the test body starts.
        SetOVRSymbolResolver(nullptr);
        Script(OvrpScript());
        ClearRecord();
    }

    void TearDown() override
    {
        // The VR module goes first, while the settings, render manager, scenes and graphics device
        // it may use are still installed.
        VRModuleCleanup();
        SetOVRSymbolResolver(nullptr);
        Script(OvrpScript());
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        ReleaseRenderManager();
        DestroySceneManager();
        ResetSceneManagement();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        m_PlatformHooks.Restore();
        TemporaryHomeTest::TearDown();
    }

    static void Script(const OvrpScript& script)
    {
        reinterpret_cast<ovrpScriptSetFunction>(dlsym(PluginModule(), "ovrpScript_Set"))(&script);
    }
    static OvrpScript CurrentScript()
    {
        OvrpScript script;
        reinterpret_cast<ovrpScriptGetFunction>(dlsym(PluginModule(), "ovrpScript_Get"))(&script);
        return script;
    }
    static void ClearRecord() { reinterpret_cast<ovrpScriptClearRecordFunction>(dlsym(PluginModule(), "ovrpScript_ClearRecord"))(); }
    // The run-time's record since the last clear, one call a line.
    static std::vector<std::string> Record()
    {
        // The first call, with no buffer, is taken as the text length without its terminator, so
        // one more byte is allocated. For "BeginFrame 1" and "EndEye 0", each followed by a
        // newline, that is 22 characters and a buffer of 23, split into two lines. Reading through
        // c_str() drops the terminator.
        auto record = reinterpret_cast<ovrpScriptRecordFunction>(dlsym(PluginModule(), "ovrpScript_Record"));
        std::string text(record(nullptr, 0) + 1, '\0');
        record(text.data(), text.size());
        std::vector<std::string> lines;
        std::istringstream stream(text.c_str());
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }
    static void RunSlot(PlayerLoopSlot slot)
    {
        // An empty slot is skipped silently, so a test that depends on a callback being installed
        // should check SlotSet.
        if (void* callback = Slots()[size_t(slot)])
            reinterpret_cast<void (*)()>(callback)();
    }
    static bool SlotSet(PlayerLoopSlot slot) { return Slots()[size_t(slot)] != nullptr; }

    Camera* NewCamera(const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        go->QueryComponentTransform()->SetLocalRotation(rotation);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        // A non-fatal check: the test carries on and receives null if the component could not be
        // added.
        EXPECT_NE(camera, nullptr) << error;
        return camera;
    }

    // A headset device started for a scene, as the start-up scene load does.
    VRDeviceOculus* StartHeadset(const OvrpScript& script)
    {
        // The script is set before the device exists, so whatever the device asks during creation
        // already gets the scripted answers. The result is null when the installed device is not
        // an Oculus one. The pointer is borrowed from the VR module, which destroys the device.
        Script(script);
        CreateVRDevice(kVRDeviceOculus);
        auto* device = dynamic_cast<VRDeviceOculus*>(GetVRDevice());
        if (device == nullptr)
            return nullptr;
        device->OnGraphicsInitialized();
        device->StartForScene();
        return device;
    }
    static OvrpScript PresentHeadset()
    {
        OvrpScript script;
        script.present = true;
        return script;
    }

    GraphicsCaps m_SavedCaps;
    // Installed by address in SetUp, so TearDown has to clear the global device before this member
    // goes away.
    RecordingGfxDevice m_Device;
    PlayerSettings* m_Settings = nullptr;
    HookOverride<&GetVRHooks, &SetVRHooks> m_VRHooks;
    HookOverride<&GetCameraHooks, &SetCameraHooks> m_CameraHooks;
    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_PlatformHooks;
};
} // namespace vrtest
