// The forward loop's reflection-probe values and light records on the
// recording device: each draw sees the values the lighting hook gave for
// its own renderer, and renderers sharing values share a batch.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace rendertest
{
namespace
{
// What each renderer should be given, keyed by its address. A test fills this before the camera
// renders, because DoubleProbeData reads it during the render.
std::map<const BaseRenderer*, ReflectionProbeShaderValues> g_ProbeValues;
std::vector<const BaseRenderer*> g_ProbeQueries;

// Takes the place of the lighting hook: notes who asked, then hands back the planned values. For a
// renderer without an entry, operator[] adds one with default values, so such a lookup does not
// fail.
void DoubleProbeData(const BaseRenderer& renderer, const AABB&, ReflectionProbeShaderValues& out)
{
    g_ProbeQueries.push_back(&renderer);
    out = g_ProbeValues[&renderer];
}

Vector4f ProbeVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVector(index) : Vector4f();
}

// A default stream prints whole floats without decimals, so (1, 2, 0, 1) becomes 1,2,0,1; the
// expected strings rely on that form. The text of a NaN can also match, although the number never
// equals itself, which the random scenes need.
std::string Describe(const Vector4f& v)
{
    std::ostringstream out;
    out << v.x << "," << v.y << "," << v.z << "," << v.w;
    return out.str();
}

// Logs the probe values bound when it draws.
class ProbeLoggingRenderer : public LoggingRenderer
{
public:
    using LoggingRenderer::LoggingRenderer;
    void Render(int, const ChannelAssigns&) override { LogBound(m_Name); }
    // A batch arrives as one call, so the log keeps the number of draws in it, such as multiple2,
    // and not their names. Two sub-meshes of one renderer count as two.
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns&) override
    {
        LogBound("multiple" + std::to_string(data.count));
    }
    // Static, so a test can log values it bound itself without making a renderer. It reads the
    // device at the moment of the draw, so a late or missing bind shows in the line.
    static void LogBound(const std::string& name)
    {
        Log("Draw " + name + " hdr0=" + Describe(ProbeVector("velka_SpecCube0_HDR")) +
            " min0=" + Describe(ProbeVector("velka_SpecCube0_BoxMin")) + " max0=" + Describe(ProbeVector("velka_SpecCube0_BoxMax")) +
            " pos0=" + Describe(ProbeVector("velka_SpecCube0_ProbePosition")) + " min1=" + Describe(ProbeVector("velka_SpecCube1_BoxMin")) +
            " pos1=" + Describe(ProbeVector("velka_SpecCube1_ProbePosition")));
    }
};

// Boxes go in as centre and extent and are logged as corners: seed 1 gives probe 0 a min of
// 0,-2,-3 and a max of 2,2,3. The blend is logged in the w of that min and one minus the blend in
// the w of probe 1's min, so 0.25 shows as 0.25 and 0.75.
ReflectionProbeShaderValues MakeValues(float seed, float blend)
{
    ReflectionProbeShaderValues v;
    v.probes[0].bounds = AABB(Vector3f(seed, 0, 0), Vector3f(1, 2, 3));
    v.probes[0].hdrDecode = Vector4f(seed, 2, 0, 1);
    v.probes[0].positionAndBoxProjection = Vector4f(seed, 5, 6, 1);
    v.probes[1].bounds = AABB(Vector3f(0, seed, 0), Vector3f(1, 1, 1));
    v.probes[1].positionAndBoxProjection = Vector4f(7, seed, 9, 0);
    v.blend = blend;
    return v;
}

class ForwardReflectionProbeTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        CameraHooks hooks = GetCameraHooks();
        hooks.renderLoopLights.getRendererReflectionProbeData = &DoubleProbeData;
        SetCameraHooks(hooks);
        g_ProbeValues.clear();
        g_ProbeQueries.clear();
    }
    // The fixture owns the renderer, while the cull results hold a plain pointer to it. The vector
    // stores unique_ptrs, so returned pointers stay valid as it grows. A materialCount of 2
    // repeats the same material to make two sub-meshes.
    ProbeLoggingRenderer* AddProbeRenderer(CullResults& results, const std::string& name, Velka::Material* material, float z, bool batching,
                                           int materialCount = 1)
    {
        m_ProbeRenderers.push_back(
            std::make_unique<ProbeLoggingRenderer>(name, std::vector<Velka::Material*>(size_t(materialCount), material), batching));
        VisibleRenderer v;
        v.renderer = m_ProbeRenderers.back().get();
        v.transformInfo.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        v.transformInfo.worldMatrix.SetTranslate(Vector3f(0, 0, z));
        results.visibleRenderers.push_back(v);
        return m_ProbeRenderers.back().get();
    }
    // Thirty renderers of one or two sub-meshes, listed in random depth
    // order, each given one of four choices (`chosen(listed index, renderer,
    // choice)` keeps it); the draws come front to back, a renderer's
    // sub-meshes one after the other.
    struct RandomDepthScene
    {
        std::vector<int> drawChoice;
        std::vector<std::string> drawName;
    };
    template<class Chosen>
    RandomDepthScene AddRandomDepthScene(std::mt19937& random, CullResults& results, Velka::Material* material, Chosen&& chosen)
    {
        const int count = 30;
        std::vector<int> depthOrder(count);
        for (int i = 0; i < count; ++i)
            depthOrder[i] = i;
        std::shuffle(depthOrder.begin(), depthOrder.end(), random);
        std::vector<int> choiceAtDepth(count), subMeshesAtDepth(count);
        std::vector<std::string> nameAtDepth(count);
        for (int i = 0; i < count; ++i)
        {
            // The listed index and the depth are unrelated: r0 may land at depth 17 and so at z
            // 19. Names follow the listed index, while the arrays are filled by depth so that the
            // loop below can read them front to back.
            const int depth = depthOrder[i];
            const int choice = int(random() % 4);
            nameAtDepth[depth] = "r" + std::to_string(i);
            choiceAtDepth[depth] = choice;
            subMeshesAtDepth[depth] = 1 + int(random() % 2);
            // Each depth is used once, so no two renderers tie for a place in the order. The index
            // i matches the place in visibleRenderers only if the results held no renderers on
            // entry.
            chosen(i, AddProbeRenderer(results, nameAtDepth[depth], material, 2.0f + float(depth), true, subMeshesAtDepth[depth]), choice);
        }
        RandomDepthScene scene;
        for (int depth = 0; depth < count; ++depth)
            for (int m = 0; m < subMeshesAtDepth[depth]; ++m)
            {
                scene.drawChoice.push_back(choiceAtDepth[depth]);
                scene.drawName.push_back(nameAtDepth[depth]);
            }
        return scene;
    }
    void TearDown() override
    {
        RenderLoopTest::TearDown();
        m_ProbeRenderers.clear();
    }
    std::vector<std::unique_ptr<ProbeLoggingRenderer>> m_ProbeRenderers;
};

TEST_F(ForwardReflectionProbeTest, EachDrawSeesTheValuesOfItsOwnRenderer)
{
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    Velka::Material* material = MakeMaterial(shader);
    CullResults results;
    MakeValid(results, 1);
    // Front to back: near, far; the far one has two sub-meshes' worth of one material.
    ProbeLoggingRenderer* nearRenderer = AddProbeRenderer(results, "near", material, 2, false);
    ProbeLoggingRenderer* farRenderer = AddProbeRenderer(results, "far", material, 8, false);
    // The two renderers differ in every logged vector, so values left over from the near draw
    // would show in the far line.
    g_ProbeValues[nearRenderer] = MakeValues(1, 0.25f);
    g_ProbeValues[farRenderer] = MakeValues(3, 1.0f);
    m_Device.ClearLog();

    camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

    const std::vector<std::string> expected = {
        "Draw near hdr0=1,2,0,1 min0=0,-2,-3,0.25 max0=2,2,3,0 pos0=1,5,6,1 min1=-1,0,-1,0.75 pos1=7,1,9,0",
        "Draw far hdr0=3,2,0,1 min0=2,-2,-3,1 max0=4,2,3,0 pos0=3,5,6,1 min1=-1,2,-1,0 pos1=7,3,9,0",
    };
    EXPECT_EQ(Filtered({"Draw"}), expected);
    EXPECT_EQ(g_ProbeQueries.size(), 2u) << "one query per renderer";
}

TEST_F(ForwardReflectionProbeTest, RenderersWithOtherValuesBreakTheBatchAndEqualOnesShareIt)
{
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    Velka::Material* material = MakeMaterial(shader);
    CullResults results;
    MakeValid(results, 1);
    ProbeLoggingRenderer* a = AddProbeRenderer(results, "a", material, 2, true);
    ProbeLoggingRenderer* b = AddProbeRenderer(results, "b", material, 3, true);
    ProbeLoggingRenderer* c = AddProbeRenderer(results, "c", material, 4, true);
    g_ProbeValues[a] = MakeValues(1, 0.5f);
    g_ProbeValues[b] = MakeValues(1, 0.5f);
    g_ProbeValues[c] = MakeValues(2, 0.5f);
    m_Device.ClearLog();

    camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

    const std::vector<std::string> draws = Filtered({"Draw"});
    ASSERT_EQ(draws.size(), 2u) << "a and b in one batch, c alone";
    // rfind from position 0 matches only at the start, so this is a prefix check. A batch of one
    // logs the renderer's name and not multiple1.
    EXPECT_EQ(draws[0].rfind("Draw multiple2 hdr0=1,", 0), 0u) << draws[0];
    EXPECT_EQ(draws[1].rfind("Draw c hdr0=2,", 0), 0u) << draws[1];
}
// Random depths over a few values, some repeated far apart and one that
// equals nothing, not even itself, and renderers of one or two sub-meshes:
// each draw sees its own renderer's values, and a batch runs exactly while
// the next draw's values equal the bound ones.
TEST_F(ForwardReflectionProbeTest, RandomScenesBindAndBatchAsTheValuesCompare)
{
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    Velka::Material* material = MakeMaterial(shader);
    // Choices 0 and 2 differ only in the blend, so a comparison that skipped it would join their
    // draws. Choice 3 has a NaN blend and is unequal even to itself.
    const ReflectionProbeShaderValues choices[4] = {MakeValues(1, 0.5f), MakeValues(2, 0.5f), MakeValues(1, 0.25f),
                                                    MakeValues(3, std::numeric_limits<float>::quiet_NaN())};
    // The bound values as a draw logs them.
    std::string bound[4];
    for (int c = 0; c < 4; ++c)
    {
        // Binds each choice straight on the device and keeps what follows the name in the log
        // line. The expected text thus goes through the same conversion as the real draws, NaN
        // included.
        SetReflectionProbeShaderValues(GetGfxDevice(), choices[c]);
        ProbeLoggingRenderer::LogBound("x");
        bound[c] = m_Device.Lines().back().substr(std::string("Draw x").size());
    }
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        m_ProbeRenderers.clear();
        // The keys are addresses of renderers just destroyed, and a new renderer may get the same
        // address.
        g_ProbeValues.clear();
        CullResults results;
        MakeValid(results, 1);
        const RandomDepthScene scene = AddRandomDepthScene(
            random, results, material, [&](int, ProbeLoggingRenderer* renderer, int choice) { g_ProbeValues[renderer] = choices[choice]; });
        const std::vector<int>& drawChoice = scene.drawChoice;
        const std::vector<std::string>& drawName = scene.drawName;
        std::vector<std::string> expected;
        for (size_t first = 0; first < drawChoice.size();)
        {
            // A run of equal choices becomes one batch, but choice 3 stops after one draw. Choices
            // 0,0,3,3,1 give multiple2 and then three single draws under their own names.
            size_t end = first + 1;
            while (end < drawChoice.size() && drawChoice[end] == drawChoice[first] && drawChoice[first] != 3)
                ++end;
            expected.push_back("Draw " + (end - first == 1 ? drawName[first] : "multiple" + std::to_string(end - first)) +
                               bound[drawChoice[first]]);
            first = end;
        }
        m_Device.ClearLog();

        camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

        EXPECT_EQ(Filtered({"Draw"}), expected);
    }
}
// Light records on the same random scenes: four records, the second with
// other harmonics only, the third another fade, the last a fade equal to
// nothing. A record unequal to the last one set up sets the lights up
// again; other harmonics or a new set-up end the batch.
std::map<int, int> g_RecordChoice;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ChosenLights(const CullResults&, int visibleIndex, const ForwardLightParams&, ForwardLightRecord& out)
{
    // Choices 0 and 1 share the fade, 0 and 2 share the harmonics, and 3 differs from the rest in
    // both. The sh0 and fade tables in the test below must repeat these values, since the expected
    // log is worked out from them.
    const int choice = g_RecordChoice[visibleIndex];
    out.sh[0] = choice == 1 ? 2.0f : choice == 3 ? 4.0f : 1.0f;
    out.lastPixelLightFade = choice == 2 ? 0.5f : choice == 3 ? kNaN : 1.0f;
}

void LogBaseLights(const ForwardLightRecord& record, Corvex::ShaderPassContext&)
{
    // The mark appears only for a fade of exactly 0.5. A NaN fails that comparison, so choice 3
    // logs Lights sh0=4 without it.
    Log("Lights sh0=" + std::to_string(int(record.sh[0])) + (record.lastPixelLightFade == 0.5f ? " half" : ""));
}

TEST_F(ForwardReflectionProbeTest, RandomScenesSetUpLightsAndBatchAsTheLightRecordsCompare)
{
    CameraHooks hooks = GetCameraHooks();
    hooks.renderLoopLights.getRendererReflectionProbeData = nullptr;
    hooks.renderLoopLights.buildObjectLightSet = &ChosenLights;
    hooks.renderLoopLights.setupForwardBaseLights = &LogBaseLights;
    SetCameraHooks(hooks);
    Camera* camera = NewCamera();
    Shader* shader = MakeShader("Shader \"Lit\" { SubShader { " + Pass("base", LightMode("ForwardBase")) + "} }");
    Velka::Material* material = MakeMaterial(shader);
    const float sh0[4] = {1, 2, 1, 4};
    const float fade[4] = {1, 1, 0.5f, kNaN};
    // Looks at the fade only, so choices 0 and 1 count as the same record in spite of their
    // harmonics. With NaN the difference is NaN and the comparison is false, so choice 3 differs
    // even from itself.
    const auto sameRecord = [&](int a, int b) { return std::fabs(fade[a] - fade[b]) <= 1e-6f; };
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        m_ProbeRenderers.clear();
        g_RecordChoice.clear();
        CullResults results;
        MakeValid(results, 1);
        const RandomDepthScene scene =
            AddRandomDepthScene(random, results, material, [](int i, ProbeLoggingRenderer*, int choice) { g_RecordChoice[i] = choice; });
        const std::vector<int>& drawChoice = scene.drawChoice;
        const std::vector<std::string>& drawName = scene.drawName;
        // The loop as it reads: a batch is drawn when it ends.
        std::vector<std::string> expected;
        std::vector<size_t> batch;
        const auto flush = [&] {
            if (!batch.empty())
                expected.push_back("Draw " + (batch.size() == 1 ? drawName[batch[0]] : "multiple" + std::to_string(batch.size())));
            batch.clear();
        };
        // Nothing is set up yet, so the first draw always logs a set-up, whatever its choice.
        int setUp = -1;
        float boundSH = 0;
        for (size_t d = 0; d < drawChoice.size(); ++d)
        {
            const int choice = drawChoice[d];
            // Compares with the record last set up, not the one last drawn. Choices 0,1,1,2 give
            // Lights sh0=1, a single draw, multiple2, Lights sh0=1 half and a single draw: going
            // from 0 to 1 changes the harmonics but needs no new set-up.
            const bool same = setUp >= 0 && sameRecord(setUp, choice);
            if (!same)
            {
                flush();
                setUp = choice;
            }
            if (sh0[choice] != boundSH)
            {
                flush();
                boundSH = sh0[choice];
            }
            if (!same)
                expected.push_back("Lights sh0=" + std::to_string(int(sh0[choice])) + (choice == 2 ? " half" : ""));
            batch.push_back(d);
        }
        // The last batch has no following draw to end it.
        flush();
        m_Device.ClearLog();

        camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);

        std::vector<std::string> seen = Filtered({"Draw", "Lights"});
        // Only names and counts matter here, so the probe values are cut off. A Lights line has no
        // hdr0 part; find then gives npos and the line stays whole.
        for (std::string& line : seen)
            line = line.substr(0, line.find(" hdr0="));
        EXPECT_EQ(seen, expected);
    }
}
} // namespace
} // namespace rendertest
