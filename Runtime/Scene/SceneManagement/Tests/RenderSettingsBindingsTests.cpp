// VelkaEngine.RenderSettings and VelkaEngine.QualitySettings on the real
// runtime: fog reaches the device's built-in values, the ambient colour has
// two names, a probe within 0.00001 changes nothing, null or destroyed
// skyboxes clear, and quality levels, queued frames and colour spaces keep
// to their ranges. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The lighting tests' classes, plus the shader and the material that the skybox test needs.
void RegisterRenderSettingsBindingClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Shader();
    Velka::RegisterClass_Material();
}
// Stands in for the device's sRGB query in the second test, so that linear rendering is refused.
bool NoSRGB() { return false; }

// Adds a QualitySettings object to the lighting fixture. SetUp replaces the base version without
// calling it, because other classes must be registered; TearDown removes the addition and leaves
// the rest to the base.
class RenderSettingsBindingsTest : public LightingTest
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterRenderSettingsBindingClasses);
        // The default pass context is shared, so keywords set earlier are cleared before fog is
        // tested.
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        // Published only after Reset, so the context never hands out settings without their
        // defaults.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so it never points at freed
        // settings.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        LightingTest::TearDown();
    }
    // Taking the vector by value lets callers write the arguments as a braced list and still gives
    // data() as the mutable void** the runtime wants. Values go in by address, objects as they
    // are.
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return MonoTestRuntime::CallStaticString("RenderSettingsProbe", method, arguments.data());
    }

    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(RenderSettingsBindingsTest, ScriptsSetFogAmbientProbeAndSkyboxThroughTheScenesSettings)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RenderSettingsBindingsTest.ScriptsSetFogAmbientProbeAndSkyboxThroughTheScenesSettings");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    RenderSettings& settings = Settings();

    // Linear fog from 10 to 30, then exponential: the device's values follow each setter.
    const struct
    {
        int mode;
        float density, start, end, red;
        const char* answer;
        // The fog parameters are density / sqrt(ln 2), density / ln 2, -1 / (end - start) and end
        // / (end - start). Density 0.5 from 10 to 30 gives 0.600561, 0.721348, -0.05 and 1.5. In
        // exponential mode the last two are 0, although start and end are still sent.
        std::vector<std::string> device;
    } fogs[] = {
        {1,
         0.5f,
         10,
         30,
         1,
         "True Linear 0.5 10 30|1 0.5 0.5 1",
         {"velka_FogStart 10 10 10 10", "velka_FogEnd 30 30 30 30", "velka_FogParams 0.600561 0.721348 -0.05 1.5",
          "velka_FogColor 1 0.5 0.5 1"}},
        {2,
         0.25f,
         0,
         5,
         0,
         "True Exponential 0.25 0 5|0 0.5 0.5 1",
         {"velka_FogStart 0 0 0 0", "velka_FogEnd 5 5 5 5", "velka_FogParams 0.300281 0.360674 0 0", "velka_FogColor 0 0.5 0.5 1"}},
    };
    for (const auto& fog : fogs)
    {
        int mode = fog.mode;
        float density = fog.density, start = fog.start, end = fog.end, red = fog.red;
        EXPECT_EQ(Call("Fog", {&mode, &density, &start, &end, &red}), fog.answer);
        EXPECT_EQ(VectorLines({"velka_FogStart", "velka_FogEnd", "velka_FogParams", "velka_FogColor"}), fog.device) << fog.mode;
    }
    EXPECT_TRUE(settings.GetUseFog());

    EXPECT_EQ(Call("Ambient", {}), "0.25 0.25 0.25 1|0.75 0.75 0.75 1");
    // Both names write the same field, so the sky colour holds the later value, 0.75.
    EXPECT_EQ(settings.GetAmbientSkyColor(), ColorRGBAf(0.75f, 0.75f, 0.75f, 1));

    // Within 0.00001 of the stored probe nothing is stored.
    const struct
    {
        float value;
        const char* answer;
    } probes[] = {{1, "1 1"}, {1.000005f, "1 1"}, {1.0001f, "1.0001 1.0001"}};
    // The rows build on each other: 1.000005 is 0.000005 away from the stored 1 and is dropped,
    // while 1.0001 is 0.0001 away and is stored.
    for (const auto& probe : probes)
    {
        float value = probe.value;
        EXPECT_EQ(Call("AmbientProbe", {&value}), probe.answer) << probe.value;
    }
    // Index 26 is the last of the 27 coefficients, nine for each colour channel, so the new value
    // reached the end of the probe.
    EXPECT_FLOAT_EQ(settings.GetAmbientProbe().sh[26], 1.0001f);

    // A material sets the skybox; null and a destroyed one clear it.
    auto* material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
    material->Reset();
    material->SetName("sky");
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Material");
    ASSERT_NE(klass, nullptr);
    MonoObject* wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), material);
    EXPECT_EQ(Call("Skybox", {wrapper}), "sky");
    EXPECT_EQ(settings.GetSkyboxMaterialInstanceID(), material->GetInstanceID());
    EXPECT_EQ(Call("Skybox", {nullptr}), "null");
    EXPECT_EQ(settings.GetSkyboxMaterialInstanceID(), 0);
    // Set again from native code, because the null above already cleared it; without this the
    // destroyed material would have nothing to clear.
    settings.SetSkyboxMaterial(material->GetInstanceID());
    // Only the native material goes; its wrapper stays and is passed to the script once more.
    DestroySingleObject(material);
    EXPECT_EQ(Call("Skybox", {wrapper}), "null");
    EXPECT_EQ(settings.GetSkyboxMaterialInstanceID(), 0);
    FinishNewTestProcess();
}

TEST_F(RenderSettingsBindingsTest, QualityLevelsQueuedFramesAndColourSpacesKeepToTheirRanges)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RenderSettingsBindingsTest.QualityLevelsQueuedFramesAndColourSpacesKeepToTheirRanges");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // Each row after the one before; the level's texture limit and
    // anisotropic setting are its own.
    const struct
    {
        int index;
        const char* answer;
    } levels[] = {
        {2, "2 2 Simple 0 Enable"},    {99, "5 5 Fantastic 0 ForceEnable"}, {-100, "5 5 Fantastic 0 ForceEnable"},
        {-5, "0 0 Fastest 1 Disable"}, {-200, "0 0 Fastest 1 Disable"},     {-100, "1 1 Fast 0 Disable"},
    };
    // 99 and -5 are clamped to the ends, 5 and 0. The value -100 acts as a step up: it stays at 5
    // when already there and goes from 0 to 1 in the last row. -200 finds level 0 and leaves it
    // there.
    for (const auto& level : levels)
    {
        int index = level.index;
        EXPECT_EQ(Call("Level", {&index}), level.answer) << level.index;
        // The level is also written to the preferences. The default of -1 is no valid level, so a
        // missing entry fails the comparison.
        EXPECT_EQ(GetQualityPreferences().GetInt("VelkaGraphicsQuality", -1), m_Quality->GetCurrentIndex()) << level.index;
    }
    EXPECT_EQ(m_Quality->GetCurrentIndex(), 1);

    const struct
    {
        int frames;
        const char* answer;
    } queued[] = {{20, "10"}, {-3, "-1"}, {4, "4"}};
    // Values are held between -1 and 10: 20 becomes 10, -3 becomes -1 and 4 passes unchanged.
    for (const auto& row : queued)
    {
        int frames = row.frames;
        EXPECT_EQ(Call("MaxQueuedFrames", {&frames}), row.answer) << row.frames;
    }
    // The last row's value has reached the device itself, not just the script's getter.
    EXPECT_EQ(m_Device.GetMaxBufferedFrames(), 4);

    // Linear is asked for; without sRGB the player draws in gamma.
    g_TestColorSpace = 1;
    EXPECT_EQ(Call("ColorSpaces", {}), "Linear Linear");
    // The hooks are copied, changed in one place and set again, so the others stay as they were.
    MathHooks hooks = GetMathHooks();
    hooks.deviceSupportsSRGB = &NoSRGB;
    SetMathHooks(hooks);
    // The first name is the colour space asked for, the second the one in use; only the second
    // falls back.
    EXPECT_EQ(Call("ColorSpaces", {}), "Linear Gamma");
    FinishNewTestProcess();
}
