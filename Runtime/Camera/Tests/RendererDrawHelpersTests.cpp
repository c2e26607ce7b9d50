/*
 * Checks the helpers a renderer goes through when it is drawn: which sub-shader of a replacement
 * shader is picked, whether a pass's options are met, what reaches the device for the object
 * matrix, and where lightmap decode vectors and light probe coefficients come from. The first
 * fixture builds shaders from text and reads the device's log; the second swaps two camera hooks
 * for functions that log their arguments. Camera hooks are shared state, so whatever replaces them
 * first takes a copy and puts it back afterwards.
 */
#include "Runtime/Camera/RendererDrawHelpers.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace DrawHelperTesting
{
using ShaderTest::PassText;
using ShaderTest::ShaderRuntimeTest;

class DrawHelperTest : public ShaderRuntimeTest
{
protected:
    // Builds two sub-shaders of one pass each. The tag strings go inside the Tags braces as they
    // are, so callers must pass quoted pairs such as "RenderType" = "Opaque".
    Shader* TaggedShader(const char* name, const std::string& firstTags, const std::string& secondTags)
    {
        return MakeShader("Shader \"" + std::string(name) + "\" { SubShader { Tags { " + firstTags + " } " + PassText("") +
                          "} SubShader { Tags { " + secondTags + " } " + PassText("") + "} }");
    }
};

TEST_F(DrawHelperTest, ReplacementSubShaderTakesItsFourSteps)
{
    const int renderType = Corvex::ShaderTagToID("RenderType");
    const int opaque = Corvex::ShaderTagToID("Opaque");
    // Both sub-shaders carry the same value, so the tag read from this shader is Opaque whichever
    // of them is active.
    Shader* own = TaggedShader("Own", "\"RenderType\" = \"Opaque\"", "\"RenderType\" = \"Opaque\"");
    Shader* untagged = TaggedShader("Untagged", "\"Other\" = \"X\"", "\"Other\" = \"Y\"");
    // Opaque sits at index 1, so a match (1) can't be mistaken for the fallback to the first
    // sub-shader (0).
    Shader* replacement = TaggedShader("Replacement", "\"RenderType\" = \"Transparent\"", "\"RenderType\" = \"Opaque\"");
    // In tag and value, -1 stands for none given. The last row passes Cutout, which no replacement
    // sub-shader has: the result is -1 although the shader's own Opaque would have matched at 1,
    // so a given value wins over the tag.
    const struct
    {
        const Shader* shader;
        const Shader* replacement;
        int tag;
        int value;
        int expected;
    } cases[] = {
        {own, nullptr, renderType, -1, own->GetActiveSubShaderIndex()}, // no replacement: the shader's own
        {own, replacement, -1, -1, 0},                                  // no tag: the replacement's first
        {own, replacement, renderType, -1, 1},                          // the shader's own value, found second
        {untagged, replacement, renderType, -1, -1},                    // the shader lacks the tag: not drawn
        {untagged, replacement, renderType, opaque, 1},                 // a value given is used as it is
        {own, replacement, renderType, Corvex::ShaderTagToID("Cutout"), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSubShaderIndexForReplacement(*c.shader, c.replacement, c.tag, c.value), c.expected)
            << c.shader->GetName() << " " << c.tag << " " << c.value;
}

TEST_F(DrawHelperTest, PassesRequiringSoftVegetationNeedItOn)
{
    // Pass 0 has no requirement and must be accepted; pass 1 asks for the option and must be
    // refused while it is off.
    Shader* shader =
        MakeShader("Shader \"Veg\" { SubShader { " + PassText("") + PassText("Tags { \"RequireOptions\" = \"SoftVegetation\" }") + "} }");
    Velka::Material* material = Velka::Material::CreateMaterial(shader, 0);
    ASSERT_NE(material, nullptr);
    // No quality settings: soft vegetation is off.
    ASSERT_FALSE(IsSoftVegetationEnabled());
    EXPECT_TRUE(IsPassRequireOptionsSatisfied(0, *material));
    EXPECT_FALSE(IsPassRequireOptionsSatisfied(1, *material));
}

TEST_F(DrawHelperTest, SetupObjectMatrixSetsTheWorldMatrixAndTheWindingOfTheType)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(-1, 1, 1));
    // Clearing drops whatever was logged before, so the four lines counted below come from the two
    // calls alone: 0 and 1 from the first, 2 and 3 from the second.
    m_Device.ClearLog();
    SetupObjectMatrix(m, 4 | 2);
    SetupObjectMatrix(Matrix4x4f::identity, 0);
    std::vector<std::string> lines = m_Device.Lines();
    ASSERT_EQ(lines.size(), 4u);
    // rfind from position 0 is a prefix test; the matrix values that follow the name are not
    // compared.
    EXPECT_EQ(lines[0].rfind("SetWorldMatrix", 0), 0u);
    EXPECT_EQ(lines[1], "SetNegativeScaleCulling " + std::string("true"));
    EXPECT_EQ(lines[3], "SetNegativeScaleCulling " + std::string("false"));
}

// The hook is a plain function pointer that can't carry data, so the test hands its vectors over
// through these globals.
Vector4f g_StaticDecode, g_DynamicDecode;
void TestDecodeValues(Vector4f& s, Vector4f& d)
{
    s = g_StaticDecode;
    d = g_DynamicDecode;
}

TEST_F(DrawHelperTest, LightmapDecodeVectorsComeFromTheSettingsOrTheNoLightmapValues)
{
    Corvex::ShaderPassContext context;
    Corvex::PropertyLocation where;
    SetLightmapDecodeValues(context);
    const Corvex::FastPropertyName staticName("velka_Lightmap_HDR"), dynamicName("velka_DynamicLightmap_HDR");
    // With no hook set by the test, these are the fallback values.
    EXPECT_EQ(Corvex::ResolveVectorProperty(nullptr, &context.properties, staticName, where), Vector4f(1.0f, 0.01f, 0, 0));
    // No player settings: the linear colour space's exponent.
    EXPECT_EQ(Corvex::ResolveVectorProperty(nullptr, &context.properties, dynamicName, where), Vector4f(5.0f, 1.0f, 0, 0));

    const CameraHooks saved = GetCameraHooks();
    CameraHooks hooks = saved;
    hooks.getLightmapDecodeValues = &TestDecodeValues;
    SetCameraHooks(hooks);
    g_StaticDecode = Vector4f(2, 3, 4, 5);
    g_DynamicDecode = Vector4f(6, 7, 8, 9);
    SetLightmapDecodeValues(context);
    // The vectors are already in the context, so the hooks can go back before the checks.
    SetCameraHooks(saved);
    EXPECT_EQ(Corvex::ResolveVectorProperty(nullptr, &context.properties, staticName, where), g_StaticDecode);
    EXPECT_EQ(Corvex::ResolveVectorProperty(nullptr, &context.properties, dynamicName, where), g_DynamicDecode);
}

TEST_F(DrawHelperTest, WithoutLightProbesTheDefaultCoefficientsStand)
{
    SphericalHarmonicsL2 defaults;
    // Values from 1 upwards, none of them zero, so the zeroed output can't pass unless each
    // coefficient was copied.
    for (int i = 0; i < kSHFloatCount; ++i)
        defaults.sh[i] = float(i + 1);
    SphericalHarmonicsL2 out;
    out.SetZero();
    VisibleRenderer visible;
    GetVisibleRendererLightProbeSH(visible, defaults, true, out);
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_EQ(out.sh[i], defaults.sh[i]);
}
} // namespace DrawHelperTesting

namespace DrawHelperProbeTesting
{
std::vector<std::string> g_ProbeCalls;
// Logs the cell index as it comes in, then sets it to 7, so the next logged call shows whether the
// caller kept it. The 2 in sh[0] marks the answer as coming from here.
bool InterpolatedProbe(const Vector3f& at, int& tet, SphericalHarmonicsL2& out)
{
    g_ProbeCalls.push_back("interpolated " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " tet " + std::to_string(tet));
    tet = 7;
    out.SetZero();
    out.sh[0] = 2.0f;
    return true;
}
// Marks its answer with 3 in sh[0] and reports failure for a negative index.
bool StoredProbe(int index, SphericalHarmonicsL2& out)
{
    g_ProbeCalls.push_back("stored " + std::to_string(index));
    out.SetZero();
    out.sh[0] = 3.0f;
    return index >= 0;
}

class DrawHelperProbeTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        g_ProbeCalls.clear();
        // Starting from a copy leaves the other hooks as they were.
        m_Saved = GetCameraHooks();
        CameraHooks hooks = m_Saved;
        hooks.getInterpolatedLightProbe = &InterpolatedProbe;
        hooks.getLightProbe = &StoredProbe;
        SetCameraHooks(hooks);
    }
    void TearDown() override
    {
        // Restored before the base fixture is torn down, the reverse of the order in SetUp.
        SetCameraHooks(m_Saved);
        RendererTest::TearDown();
    }
    CameraHooks m_Saved;
};

TEST_F(DrawHelperProbeTest, ProbeLightingFollowsTheRenderersProbeMode)
{
    TestRenderer* renderer = NewRenderer("r", Vector3f(1, 1, 1));
    TestRenderer* anchorOwner = NewRenderer("anchor", Vector3f(5, 6, 0));
    SphericalHarmonicsL2 defaults;
    defaults.SetZero();
    defaults.sh[0] = 9.0f;
    VisibleRenderer visible;
    visible.renderer = renderer;
    // The box centre (4, 4) differs from the renderer's position (1, 1), so the log tells which of
    // them was sampled.
    visible.transformInfo.worldAABB = AABB(Vector3f(4, 4, 0), Vector3f(1, 1, 1));
    SphericalHarmonicsL2 out;

    // Mode 0: the defaults, and nothing asked of the settings.
    renderer->SetLightProbeMode(kLightProbeUsageOff);
    GetVisibleRendererLightProbeSH(visible, defaults, true, out);
    EXPECT_EQ(out.sh[0], 9.0f);
    EXPECT_TRUE(g_ProbeCalls.empty());

    // Mode 1 at the bounds centre, then at the anchor; the cell index is kept.
    renderer->SetLightProbeMode(kLightProbeUsageBlendProbes);
    GetVisibleRendererLightProbeSH(visible, defaults, true, out);
    EXPECT_EQ(out.sh[0], 2.0f);
    renderer->SetProbeAnchor(anchorOwner->GetGameObject().QueryComponentTransform());
    GetVisibleRendererLightProbeSH(visible, defaults, true, out);
    // Probes not asked for: the defaults.
    GetVisibleRendererLightProbeSH(visible, defaults, false, out);
    // This call must add nothing to the log either, which the three-entry list at the end
    // confirms.
    EXPECT_EQ(out.sh[0], 9.0f);

    // Mode 2: the stored probe's answer stands.
    renderer->SetLightProbeMode(kLightProbeUsageUseProxy);
    GetVisibleRendererLightProbeSH(visible, defaults, true, out);
    EXPECT_EQ(out.sh[0], 3.0f);
    // The index starts at -1, the first call turns it into 7, the second receives that 7 at the
    // anchor (5, 6), and the stored probe is then looked up by the same 7.
    EXPECT_EQ(g_ProbeCalls, (std::vector<std::string>{"interpolated 4 4 tet -1", "interpolated 5 6 tet 7", "stored 7"}));
}
} // namespace DrawHelperProbeTesting
