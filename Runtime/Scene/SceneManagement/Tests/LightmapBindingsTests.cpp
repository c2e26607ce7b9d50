// VelkaEngine.LightmapSettings and VelkaEngine.LightProbes on the real
// runtime: the script reads and replaces the lightmap list (which then no
// longer belongs to the loaded scenes), the mode with its refusal of other
// values, the probe asset, the probes' arrays with the length check, and
// interpolated probes equal to the engine's own. The test runs in a process
// of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/LightmapBindings.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Lists what the tests here produce, with general classes ahead of the ones built on them: Texture
// before Texture2D, Renderer before MeshRenderer. A class that a new test creates has to be added
// too.
void RegisterLightmapBindingClasses()
{
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterClass_GameManager();
    RegisterClass_LevelGameManager();
    RegisterClass_Light();
    RegisterClass_RenderSettings();
    RegisterClass_QualitySettings();
    RegisterClass_Mesh();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_LightProbes();
    RegisterClass_LightProbeGroup();
    RegisterClass_LightmapSettings();
}

class LightmapBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because it receives the device and the class list, and the built-in textures
        // created next are textures like any other.
        StartLightingTestScene(m_Device, &RegisterLightmapBindingClasses);
        BuiltinTextures::Create();
    }
    void TearDown() override
    {
        // Cleared before the scene and textures are taken down, so that nothing reaches the
        // settings through the context meanwhile.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        ResetScene();
        Texture::CleanupClass();
        StopLightingTestScene();
    }
    // No scripting manager maps class IDs here, so wrappers are bound by hand.
    static MonoObject* WrapperOf(Object& object, const char* className)
    {
        // The class name counts only on the first call for an object; later calls return the
        // wrapper made then, whatever name they pass.
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    }
    // The class ID and T have to name the same class, since the static_cast checks nothing. Reset
    // gives the new object its default values before anyone uses it.
    template<class T>
    static T* Make(int classID)
    {
        auto* made = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
        made->Reset();
        return made;
    }
    Texture2D* MakeTexture()
    {
        auto* texture = Make<Texture2D>(CLASS_ID(Texture2D));
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
        // Also binds the wrapper, which is needed before the script can be given this texture in a
        // lightmap entry.
        EXPECT_NE(WrapperOf(*texture, "Texture2D"), nullptr);
        return texture;
    }
    // Splits on white space. An empty answer gives an empty list, which the callers' checks for 27
    // values catch, and a word that is no number makes stof throw.
    static std::vector<float> Floats(const std::string& text)
    {
        std::vector<float> out;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            out.push_back(std::stof(word));
        return out;
    }

    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(LightmapBindingsTest, ScriptsReadAndAssignLightmapsModesProbesAndInterpolatedProbes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LightmapBindingsTest.ScriptsReadAndAssignLightmapsModesProbesAndInterpolatedProbes");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // Without lightmap settings: nothing to read, the mode's default, no probes.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "Lightmaps", nullptr), "");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "Probes", nullptr), "null");
    {
        // Three floats by address, then the renderer as an object reference, here null.
        float x = 0.1f, y = 0.2f, z = 0.3f;
        void* args[] = {&x, &y, &z, nullptr};
        const std::vector<float> zero = Floats(MonoTestRuntime::CallStaticString("LightmapCalls", "Interpolated", args));
        // 27 values are the 9 coefficients of second-order spherical harmonics for each of three
        // colour channels.
        EXPECT_EQ(zero, std::vector<float>(27, 0.0f));
    }

    auto* settings = Make<LightmapSettings>(CLASS_ID(LightmapSettings));
    // From here on the bindings find settings to work on; the checks above had to run before this.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    Texture2D* a = MakeTexture();
    Texture2D* b = MakeTexture();
    Texture2D* c = MakeTexture();
    LightmapData first, second;
    // The first entry has both textures and the second only a lightmap, so the script's answer
    // shows a full pair and a pair ending in null.
    first.m_Lightmap.SetInstanceID(a->GetInstanceID());
    first.m_IndirectLightmap.SetInstanceID(b->GetInstanceID());
    second.m_Lightmap.SetInstanceID(c->GetInstanceID());
    settings->AppendLightmaps(7, {first, second});
    // The one range made by the append. The script's assignment below has to remove it, so it must
    // be seen to exist first.
    ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 1u);
    const std::string ia = std::to_string(a->GetInstanceID()), ib = std::to_string(b->GetInstanceID()),
                      ic = std::to_string(c->GetInstanceID());
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "Lightmaps", nullptr), ia + "," + ib + " " + ic + ",null");

    // An assignment replaces the list, rebinds the textures and drops the scene's range.
    void* assign[] = {WrapperOf(*c, "Texture2D"), WrapperOf(*a, "Texture2D")};
    // The script makes three entries from two textures: c alone, an empty one, and a with c as its
    // indirect map. The three texture checks below follow this order.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "AssignLightmaps", assign), ic + ",null null,null " + ia + "," + ic);
    ASSERT_EQ(settings->GetLightmaps().size(), 3u);
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    // Has to hold before the entries are indexed below.
    ASSERT_EQ(settings->GetLightmapTextures().size(), 3u);
    EXPECT_EQ(settings->GetLightmapTextures()[0].lightmap, c->GetTextureID());
    // The empty entry is bound to the black texture, so its place in the list still has a valid
    // texture.
    EXPECT_EQ(settings->GetLightmapTextures()[1].lightmap, BuiltinTextures::GetBlackTextureID());
    EXPECT_EQ(settings->GetLightmapTextures()[2].indirectLightmap, c->GetTextureID());
    // A null entry is refused before anything changes.
    void* withNull[] = {WrapperOf(*b, "Texture2D")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "AssignWithNull", withNull),
              "Element 1 is null|" + ic + ",null null,null " + ia + "," + ic);
    // Still three entries: the list after the bar in the answer is the old one, and the engine
    // agrees.
    EXPECT_EQ(settings->GetLightmaps().size(), 3u);

    struct ModeCase
    {
        int mode;
        std::string expected;
    };
    // The answer to a refusal ends with the mode still in force, which is 2 because the first row
    // sets it.
    const std::string refused = std::string(kInvalidLightmapsModeMessage) + " 2";
    // The order matters: both refused values have to follow the row that sets 2 and come before
    // the one that sets 0.
    const ModeCase modes[] = {{2, "2"}, {3, refused}, {-1, refused}, {0, "0"}, {1, "1"}};
    for (const ModeCase& m : modes)
    {
        int mode = m.mode;
        void* args[] = {&mode};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "SetMode", args), m.expected) << m.mode;
        // The last character is the mode in both forms of answer, "2" as well as the refusal
        // ending in " 2". This works for modes of one digit only.
        EXPECT_EQ(settings->GetLightmapsMode(), std::stoi(m.expected.substr(m.expected.size() - 1))) << m.mode;
    }

    // The probe asset: set, read back, cleared.
    auto* probes = Make<LightProbes>(CLASS_ID(LightProbes));
    FillFixtureLightProbes(*probes);
    // Called once the fixture data is in, as it would be for an asset that has just been read.
    probes->AwakeFromLoad(kDefaultAwakeFromLoad);
    void* probesArg[] = {WrapperOf(*probes, "LightProbes")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "SetProbes", probesArg), std::to_string(probes->GetInstanceID()));
    EXPECT_EQ(settings->GetLightProbesInstanceID(), probes->GetInstanceID());
    void* none[] = {nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "SetProbes", none), "null");
    EXPECT_EQ(settings->GetLightProbesInstanceID(), 0);
    // Set again from the engine side, because the script has just cleared it and the checks that
    // follow need probes.
    settings->SetLightProbes(probes);

    // Probe 3's values are 4 + j / 32.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "Describe", nullptr), "8 17 8 1,1,1 8 4 4.8125");

    // Inside the cube, outside it (an outer cell), from a renderer's cell,
    // and a NaN position: the engine's own blend.
    Velka::GameObject* go = CreateGameObject("renderer", "Transform", nullptr);
    VelkaStr error;
    auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    // Bound as Renderer although the object is a MeshRenderer, which is enough for a script that
    // passes it on as a renderer.
    MonoObject* rendererWrapper = WrapperOf(*renderer, "Renderer");
    struct ProbeCase
    {
        Vector3f p;
        // Whether the renderer goes along with the position, for the script's call and the
        // engine's alike.
        bool withRenderer;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ProbeCase points[] = {
        {{0.2f, -0.4f, 0.1f}, false}, {{3.0f, 0.5f, -0.25f}, false}, {{-0.5f, 0.5f, 0.5f}, true}, {{nan, 0, 0}, false}};
    for (const ProbeCase& pc : points)
    {
        float x = pc.p.x, y = pc.p.y, z = pc.p.z;
        void* args[] = {&x, &y, &z, pc.withRenderer ? rendererWrapper : nullptr};
        const std::vector<float> got = Floats(MonoTestRuntime::CallStaticString("LightmapCalls", "Interpolated", args));
        SphericalHarmonicsL2 expected;
        // Uses the indirect output scale of the same settings. With another scale the expected
        // values would differ from the script's by that factor.
        probes->GetInterpolatedProbe(pc.p, pc.withRenderer ? renderer : nullptr, settings->GetGISettings().m_IndirectOutputScale, expected);
        // Stops here on a short answer, since the loop indexes all 27 values.
        ASSERT_EQ(got.size(), 27u);
        for (int i = 0; i < 27; ++i)
            EXPECT_FLOAT_EQ(got[size_t(i)], expected.sh[i]) << pc.p.x << " " << i;
        // The position that is not a number gives zeros. For the others the first value has to
        // exceed 1, so that two empty results cannot pass as equal.
        if (std::isnan(pc.p.x))
            EXPECT_EQ(got, std::vector<float>(27, 0.0f));
        else
            EXPECT_GT(got[0], 1.0f) << "a blend of the probes' values";
    }

    // Baked values: only as many as there are probes.
    int seven = 7, eight = 8;
    // One fewer than the eight probes, so the script's array is refused.
    void* wrong[] = {&seven};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "SetBaked", wrong), LightProbes::kCoefficientCountMessage);
    // Probe 7 still starts with 8, as the fixture filled it, so the refused call wrote nothing.
    EXPECT_FLOAT_EQ(probes->GetBakedCoefficients()[7].sh[0], 8.0f);
    void* right[] = {&eight};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "SetBaked", right), "set 107");
    ASSERT_EQ(probes->GetBakedCoefficientCount(), 8);
    // The value the script reported, 107, read from the asset itself.
    EXPECT_FLOAT_EQ(probes->GetBakedCoefficients()[7].sh[0], 107.0f);
    // The new array replaces a probe's coefficients as a whole; those the script left at zero do
    // not keep their old values.
    EXPECT_FLOAT_EQ(probes->GetBakedCoefficients()[7].sh[1], 0.0f);

    // A probe group's positions read as empty whatever is assigned.
    Velka::GameObject* groupObject = CreateGameObject("group", "Transform", nullptr);
    auto* group = static_cast<LightProbeGroup*>(AddComponentWithRequirements(*groupObject, CLASS_ID(LightProbeGroup), nullptr, &error));
    // The text shown on failure is the one the call above wrote into the error string, shared with
    // the renderer's creation.
    ASSERT_NE(group, nullptr) << error.c_str();
    void* groupArg[] = {WrapperOf(*group, "LightProbeGroup")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LightmapCalls", "GroupPositions", groupArg), "0");
    FinishNewTestProcess();
}
