// VelkaEngine.DynamicGI on the real runtime: the scale and threshold are the
// lightmap settings' GI settings, synchronous mode and the environment are
// the realtime GI manager's, and once the manager is cleaned up its calls are
// ignored. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/DynamicGIBindings.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
void RegisterDynamicGIBindingClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_LightmapSettings();
}

class DynamicGIBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartLightingTestScene(m_Device, &RegisterDynamicGIBindingClasses); }
    void TearDown() override
    {
        CleanupEnlightenRuntimeManager();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        ResetScene();
        StopLightingTestScene();
    }
    static std::string SetAndRead(float scale, float threshold, bool synchronous)
    {
        void* arguments[] = {&scale, &threshold, &synchronous};
        return MonoTestRuntime::CallStaticString("DynamicGICalls", "SetAndRead", arguments);
    }

    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(DynamicGIBindingsTest, ScriptsSetAndReadTheGISettingsAndTheManagerIgnoresThemAfterCleanUp)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("DynamicGIBindingsTest.ScriptsSetAndReadTheGISettingsAndTheManagerIgnoresThemAfterCleanUp");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // Neither lightmap settings nor a manager: nothing to set.
    EXPECT_EQ(SetAndRead(2.0f, 0.5f, true), "0 0 False");

    auto* settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    InitializeEnlightenRuntimeManager();
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetLastEnvironmentHash(), Hash128());
    EXPECT_EQ(SetAndRead(2.5f, 0.125f, true), "2.5 0.125 True");
    EXPECT_FLOAT_EQ(settings->GetGISettings().m_IndirectOutputScale, 2.5f);
    EXPECT_FLOAT_EQ(settings->GetGISettings().m_TemporalCoherenceThreshold, 0.125f);
    EXPECT_TRUE(manager->GetSynchronousMode());
    EXPECT_EQ(manager->GetLastEnvironmentHash(), Hash128(~0u, ~0u, ~0u, ~0u)) << "the environment is sent again";
    void* none[] = {nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "UpdateMaterials", none), "NullReferenceException");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "UpdateTerrainMaterials", none), "NullReferenceException");
    // Any engine object stands for the terrain: the manager takes its ID.
    void* terrain[] = {MonoTestRuntime::WrapInEngineClass(*settings, "Terrain")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "UpdateTerrainMaterials", terrain), "ok");
    EXPECT_EQ(manager->GetDirtyMaterialCount(), 0u) << "a terrain the scene's GI does not know queues nothing";

    // After clean-up the manager's calls are ignored; the settings still answer.
    CleanupEnlightenRuntimeManager();
    ASSERT_FALSE(EnlightenRuntimeManager::IsAvailable());
    EXPECT_EQ(SetAndRead(1.5f, 0.25f, true), "1.5 0.25 False");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "UpdateMaterials", none), "NullReferenceException");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "UpdateTerrainMaterials", terrain), "ok");

    // The debug view's calls: nothing before the view exists, then its flags.
    int texType = 5;
    void* type[] = {&texType};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "DebugView", type), "False/False/0 False/False/0 False/False/0");
    GIDebugVisualisation::Initialize();
    EXPECT_EQ(MonoTestRuntime::CallStaticString("DynamicGICalls", "DebugView", type), "True/False/5 True/True/5 False/False/5");
    GIDebugVisualisation::Cleanup();
    DestroySingleObject(settings);
    FinishNewTestProcess();
}
