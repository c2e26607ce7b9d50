// VelkaEngine.Light and Graphics.SetupVertexLights on the real runtime: what a
// script sets reaches the light or is refused, and the vertex lights it hands
// over reach the shader values. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/LightBindings.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "TestSupport/LogCapture.h"

namespace
{
class LightBindingsTest : public LightingTest
{
protected:
    // No scripting manager maps class IDs here, so the wrapper is bound by hand.
    static MonoObject* WrapperOf(Light& light)
    {
        // A light keeps the wrapper it was first given, so tests can call this repeatedly for the
        // same light and get the same script object.
        if (MonoObject* cached = light.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Light");
        EXPECT_NE(klass, nullptr);
        // The EXPECT above does not stop the function, so a class that is not found has to be
        // caught again here; callers then see null.
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &light) : nullptr;
    }
    // Follows the argument rules of a Mono invoke: an object reference is passed as the pointer
    // itself, a value type by its address. The value is a parameter, so the address stays good for
    // the whole call.
    static std::string SetIntFromScript(const char* probe, MonoObject* wrapper, int value)
    {
        void* arguments[] = {wrapper, &value};
        return MonoTestRuntime::CallStaticString("LightProbe", probe, arguments);
    }
};
} // namespace

TEST_F(LightBindingsTest, ScriptsSetLightsWithinTheirRangesAndHandOverVertexLights)
{
    // The string repeats the suite and name of the test it stands in, as in the other tests here.
    // Renaming a test means changing both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LightBindingsTest.ScriptsSetLightsWithinTheirRangesAndHandOverVertexLights");
    // Added before the runtime starts, in each of these tests, so that the bindings are known by
    // the time a script first calls one.
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The position comes back further down as the first three numbers of velka_LightPosition0.
    Light* light = NewLight(kLightPoint, Vector3f(1, 2, 3));
    MonoObject* wrapper = WrapperOf(*light);
    ASSERT_NE(wrapper, nullptr);

    // Refused values leave the light as the row before left it.
    const struct
    {
        const char* probe;
        // For the type, 4 and -1 lie just outside the accepted values; for the render mode, 3 and
        // -1 do.
        int value;
        const char* answer;
        // Reads the light itself, so that a setter and a getter wrong in the same way on the
        // script side cannot hide each other. The lambdas capture nothing and so convert to this
        // pointer.
        int (*read)(const Light&);
        // For a refused row this is the value of the last accepted one: after 4 and -1 the type is
        // still directional.
        int after;
    } rows[] = {
        {"SetType", kLightDirectional, "Directional", [](const Light& l) { return l.GetType(); }, kLightDirectional},
        {"SetType", 4, "ArgumentException: Invalid value for type", [](const Light& l) { return l.GetType(); }, kLightDirectional},
        {"SetType", -1, "ArgumentException: Invalid value for type", [](const Light& l) { return l.GetType(); }, kLightDirectional},
        {"SetType", kLightPoint, "Point", [](const Light& l) { return l.GetType(); }, kLightPoint},
        {"SetRenderMode", 2, "ForceVertex", [](const Light& l) { return l.GetRenderMode(); }, 2},
        {"SetRenderMode", 3, "ArgumentException: Invalid value for renderMode", [](const Light& l) { return l.GetRenderMode(); }, 2},
        {"SetRenderMode", -1, "ArgumentException: Invalid value for renderMode", [](const Light& l) { return l.GetRenderMode(); }, 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.probe) + " " + std::to_string(row.value));
        EXPECT_EQ(SetIntFromScript(row.probe, wrapper, row.value), row.answer);
        EXPECT_EQ(row.read(*light), row.after);
    }

    // Intensity and range keep to their ranges whatever the script passes.
    const struct
    {
        float intensity, range;
        // Colour, intensity and range as the script reads them back. Intensity 20 becomes 8, and a
        // NaN intensity becomes 0 although the row before set 2. A NaN range is not turned into 0:
        // the third row answers 0 because the second had left 0 there, and the setter test below
        // shows a range of 6 staying 6.
        const char* answer;
    } values[] = {
        {2.0f, 4.0f, "0.5 0.25 1 1|2|4"},
        {std::numeric_limits<float>::quiet_NaN(), -1.0f, "0.5 0.25 1 1|0|0"},
        {20.0f, std::numeric_limits<float>::quiet_NaN(), "0.5 0.25 1 1|8|0"},
        {0.5f, 4.0f, "0.5 0.25 1 1|0.5|4"},
    };
    for (const auto& v : values)
    {
        // Copies, because the argument array takes pointers to non-const and the row is const.
        float r = 0.5f, g = 0.25f, b = 1.0f, a = 1.0f, intensity = v.intensity, range = v.range;
        void* arguments[] = {wrapper, &r, &g, &b, &a, &intensity, &range};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "SetColorIntensityRange", arguments), v.answer)
            << v.intensity << " " << v.range;
    }
    // The last row leaves intensity 0.5 and range 4 on the light, and the shader values below are
    // worked out from these.
    EXPECT_FLOAT_EQ(light->GetIntensity(), 0.5f);

    // The point light and a sun, a null between them skipped, in view space
    // of an identity view.
    Light* sun = NewLight(kLightDirectional);
    // Not black, so that the ambient value compared at the end of this part has something to
    // carry.
    Settings().SetAmbientSkyColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    int slot = -1;
    // Writes the slot that the next line indexes with, so the test must stop here if the name is
    // unknown.
    ASSERT_TRUE(IsBuiltinMatrixParam("velka_MatrixV", slot));
    // With an identity view, view space equals world space, and the light's position can be
    // expected unchanged.
    m_Device.GetBuiltinParamValues().GetMatrix(slot).SetIdentity();
    void* pair[] = {wrapper, WrapperOf(*sun)};
    MonoObject* exception = nullptr;
    MonoTestRuntime::CallStatic("LightProbe", "SetupVertexLights", pair, &exception);
    EXPECT_EQ(exception, nullptr);
    // Colour 0.5 0.25 1 1 times intensity 0.5 gives 0.25 0.125 0.5 0.5. In the attenuation 16 is
    // the range 4 squared, and 1.5625 is 25 / 16. The sun has 0 as its fourth number, being a
    // direction and not a point. It takes index 1, so the null leaves no gap, and index 2 shows
    // what an unfilled place holds.
    EXPECT_EQ(VectorLines({"velka_LightPosition0", "velka_LightColor0", "velka_LightAtten0", "velka_LightPosition1", "velka_LightPosition2",
                           "velka_VertexLightParams"}),
              (std::vector<std::string>{"velka_LightPosition0 1 2 3 1", "velka_LightColor0 0.25 0.125 0.5 0.5",
                                        "velka_LightAtten0 -1 1 1.5625 16", "velka_LightPosition1 -0 -0 -1 0",
                                        "velka_LightPosition2 0 0 1 0", "velka_VertexLightParams 2 0 1 0"}));
    EXPECT_EQ(KeywordBits(), std::vector<int>{kLightKeywordPoint});
    const ColorRGBAf ambient = Settings().GetFFAmbientDeviceColor();
    // Makes sure that the comparison below is not one of zero with zero.
    EXPECT_GT(ambient.b, 0.0f);
    EXPECT_EQ(Vector("glstate_lightmodel_ambient"), Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));

    // A destroyed light raises for the script, which catches it.
    DestroyObjectHighLevel(light, true);
    // The script object outlives the light, so the wrapper can still be passed; the setter then
    // finds no light behind it.
    EXPECT_EQ(SetIntFromScript("SetType", wrapper, kLightSpot), "NullReferenceException");
    FinishNewTestProcess();
}

TEST_F(LightBindingsTest, ScriptsRunCommandBuffersAtTheLightsFourEvents)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LightBindingsTest.ScriptsRunCommandBuffersAtTheLightsFourEvents");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    Light* light = NewLight(kLightSpot, Vector3f(0, 0, 0));
    MonoObject* wrapper = WrapperOf(*light);
    ASSERT_NE(wrapper, nullptr);
    void* self[] = {wrapper};

    // Refused calls (an event past the four, a null buffer) change nothing.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "CommandBuffers", self), "3|2|1|event,null,get");
    // Stops the test if the list is shorter, because the next two lines index both entries. The
    // answer's 3 is the total: two entries at event 1 and one at event 2.
    ASSERT_EQ(light->GetCommandBuffers(1).size(), 2u);
    RenderingCommandBuffer* twice = light->GetCommandBuffers(1)[0];
    // Both entries are the same buffer: adding it twice at one event keeps two entries.
    EXPECT_EQ(light->GetCommandBuffers(1)[1], twice);
    EXPECT_TRUE(light->GetCommandBuffers(0).empty());
    EXPECT_EQ(light->GetCommandBuffers(2).size(), 1u);
    EXPECT_TRUE(light->GetCommandBuffers(3).empty());

    // Removing a buffer takes every entry of it.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "RemoveCommandBuffers", self), "1,0");
    // Asks the light directly at each event, rather than relying on the count the script returned.
    // That count went from 3 to 1 when the buffer with two entries was removed, then to 0.
    for (int event = 0; event < kRenderLightEventCount; ++event)
        EXPECT_TRUE(light->GetCommandBuffers(event).empty()) << event;

    // The light's clean-up drops the references its entries hold. (A buffer
    // no script holds: the collector cannot release it meanwhile.)
    auto* own = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    light->AddCommandBuffer(3, own);
    light->AddCommandBuffer(3, own);
    // One reference from creation and one for each of the two entries.
    EXPECT_EQ(own->GetRefCount(), 3);
    DestroyObjectHighLevel(light, true);
    EXPECT_EQ(own->GetRefCount(), 1);
    // Gives up the reference from creation. It has to follow the count check, since releasing the
    // last reference may free the buffer.
    own->Release();
    FinishNewTestProcess();
}

TEST_F(LightBindingsTest, ScriptSettersClampRefuseOrLeaveTheLightUnchangedAsEachPropertyDoes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LightBindingsTest.ScriptSettersClampRefuseOrLeaveTheLightUnchangedAsEachPropertyDoes");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The pixelLightCount row writes to the quality settings and not to the light, so the manager
    // context needs an instance before the rows run.
    auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    Light* light = NewLight(kLightSpot, Vector3f(0, 0, 0));
    MonoObject* wrapper = WrapperOf(*light);
    ASSERT_NE(wrapper, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Each row after the one before. "dirty": whether the setter marked the
    // light changed (cleared before each row).
    const struct
    {
        const char* property;
        // A float for each property, whatever its own type: enum values, masks, counts and the
        // flag are passed as whole numbers, with 0 and 1 for false and true.
        float value;
        // What the property reads afterwards, or the exception. An unchanged value answers with
        // that of an earlier row, as the NaN range does with 6, so rows cannot be reordered
        // freely.
        const char* answer;
        // Not simply "accepted": shadows, shadowStrength, bounceIntensity and cullingMask take
        // their values without marking the light. Setting alreadyLightmapped to 0 leaves the mark
        // off, while setting it to 1 puts it on.
        bool dirty;
        // Null means that nothing may be logged as an error. A refused render mode raises an
        // exception and logs none; a range or angle that is not finite logs and raises nothing.
        const char* error;
    } rows[] = {
        {"intensity", 10, "8", true, nullptr},
        {"intensity", -1, "0", true, nullptr},
        {"range", -5, "0", true, nullptr},
        {"range", 6, "6", true, nullptr},
        {"range", nan, "6", false, "Light.range given a value that is not a finite number; the light keeps its value"},
        {"spotAngle", 40, "40", true, nullptr},
        {"spotAngle", -std::numeric_limits<float>::infinity(), "40", false,
         "Light.spotAngle given a value that is not a finite number; the light keeps its value"},
        {"shadows", 2, "Soft", false, nullptr},
        {"shadowStrength", 0.5f, "0.5", false, nullptr},
        {"bounceIntensity", 2, "2", false, nullptr},
        {"cullingMask", 6, "6", false, nullptr},
        {"alreadyLightmapped", 0, "False", false, nullptr},
        {"alreadyLightmapped", 1, "True", true, nullptr},
        {"renderMode", 1, "ForcePixel", true, nullptr},
        {"renderMode", 3, "ArgumentException: Invalid value for renderMode", false, nullptr},
        {"shadowSoftness", 9, "4 1", false, nullptr},
        {"shadowSoftnessFade", 0, "4 1", false, nullptr},
        {"pixelLightCount", 3, "3", false, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.property) + " " + std::to_string(row.value));
        // Without this a mark left by an earlier row would make a later setter look as if it had
        // set it.
        light->ClearVertexDataDirty();
        // Made anew for each row, so that the list compared below holds the messages of this row
        // alone.
        LogCapture log;
        float value = row.value;
        void* arguments[] = {wrapper, scripting_string_new(row.property), &value};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "Set", arguments), row.answer);
        EXPECT_EQ(light->IsVertexDataDirty(), row.dirty);
        EXPECT_EQ(log.Messages(LogType_Error), row.error != nullptr ? std::vector<std::string>{row.error} : std::vector<std::string>{});
    }
    // The light's own values at the end: intensity 0 from the -1 row, range 6 and angle 40 from
    // before the refused values, and render mode 1 because 3 was refused.
    EXPECT_FLOAT_EQ(light->GetIntensity(), 0.0f);
    EXPECT_FLOAT_EQ(light->GetRange(), 6.0f);
    EXPECT_FLOAT_EQ(light->GetSpotAngle(), 40.0f);
    EXPECT_EQ(light->GetShadows(), 2);
    EXPECT_EQ(light->GetRenderMode(), 1);
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, 3);

    // The render mode is checked before the light: a destroyed light still
    // answers the value's exception, and only a valid value finds it gone.
    DestroyObjectHighLevel(light, true);
    const struct
    {
        float value;
        // This probe answers with the exception's type, a colon and the message, which is empty
        // for the destroyed light.
        const char* answer;
    } destroyed[] = {
        {3, "ArgumentException: Invalid value for renderMode"},
        {-1, "ArgumentException: Invalid value for renderMode"},
        {1, "NullReferenceException: "},
    };
    for (const auto& row : destroyed)
    {
        float value = row.value;
        void* arguments[] = {wrapper, scripting_string_new("renderMode"), &value};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "Set", arguments), row.answer) << row.value;
    }
    // The context lets go of the settings before they are destroyed, so it is never left pointing
    // at a deleted object.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    DestroySingleObject(quality);
    FinishNewTestProcess();
}

namespace
{
// A plain function, because StartLightingTestScene is handed its address as the list of classes to
// register.
void RegisterLightAndFlareClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_Flare();
}

// The lighting world with flares.
class LightFlareBindingsTest : public LightBindingsTest
{
protected:
    // Replaces the inherited set-up without calling it, because the scene has to start with the
    // longer class list. The keyword reset and the renderer scene therefore have to be done here.
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterLightAndFlareClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
    }
};
} // namespace

TEST_F(LightFlareBindingsTest, ScriptsListLightsByLayerBitAndRegisterFlaresOfActiveLights)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LightFlareBindingsTest.ScriptsListLightsByLayerBitAndRegisterFlaresOfActiveLights");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Ranges name the lights; masks: bit 1 only, bit 0 only, every bit.
    const struct
    {
        int type;
        // Different for each light and used as its name: the script answers with the ranges of the
        // lights it was given.
        float range;
        uint32_t mask;
    } lights[] = {{kLightPoint, 1, 2u}, {kLightPoint, 2, 1u}, {kLightSpot, 3, ~0u}};
    for (const auto& l : lights)
    {
        Light* light = NewLight(l.type);
        light->SetRange(l.range);
        light->SetCullingMask(l.mask);
        // Called for its effect. The script can only be handed lights that already have a wrapper,
        // since nothing here would make one on demand.
        WrapperOf(*light);
    }
    // The layer's bit is taken modulo 32: 33 is bit 1, 32 bit 0.
    const struct
    {
        int type, layer;
        // Layer 33 tests bit 1, which mask 2 has, so the light of range 1 answers. Layer 5 matches
        // neither point light, and the spot light, whose mask has every bit, stays out because its
        // type differs. It does answer for layer 31, the highest bit.
        const char* answer;
    } rows[] = {{kLightPoint, 1, "1"}, {kLightPoint, 33, "1"}, {kLightPoint, 32, "2"}, {kLightPoint, 5, ""}, {kLightSpot, 31, "3"}};
    for (const auto& row : rows)
    {
        int type = row.type, layer = row.layer;
        void* arguments[] = {&type, &layer};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "Lights", arguments), row.answer) << row.type << " " << row.layer;
    }

    // A flare set on an active light registers with the flare manager; null lets it go.
    Light* light = NewLight(kLightPoint);
    // Made by hand and owned by the test, which destroys it below.
    auto* flare = static_cast<Flare*>(Object::Produce(CLASS_ID(Flare), 0, kMemBaseObject, kObjectCreationLocked));
    flare->Reset();
    flare->SetName("glint");
    MonoClass* flareClass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Flare");
    ASSERT_NE(flareClass, nullptr);
    MonoObject* flareWrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(flareClass), flare);
    void* set[] = {WrapperOf(*light), flareWrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "SetFlare", set), "glint");
    // The light refers to the flare by instance ID, while the handle checked next is its
    // registration with the flare manager; -1 means none.
    EXPECT_EQ(light->GetFlareInstanceID(), flare->GetInstanceID());
    EXPECT_NE(light->GetFlareHandle(), -1);
    // A null object reference is passed as a null pointer in the array, not as the address of one.
    void* clear[] = {WrapperOf(*light), nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightProbe", "SetFlare", clear), "null");
    EXPECT_EQ(light->GetFlareHandle(), -1);
    // Comes after the script has cleared the flare, so the light no longer refers to it when it
    // goes.
    DestroySingleObject(flare);
    FlareManager::Destroy();
    FinishNewTestProcess();
}
