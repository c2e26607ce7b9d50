// The runtime shader after conversion: queues, the LOD choice, the path
// table, light modes, and the removal of what the device cannot run.
#include <climits>

#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace ShaderTest
{

// Each row runs ParseRenderQueue on its own, without a shader. The rows fix the grammar: a name
// matched without regard to case, an optional sign, then decimal digits. "Overlay10" has no sign
// and still adds, giving 4010. "GEOMETRY+0012trailing" reads 12 and drops the rest, giving 2012. A
// bare number or a letter straight after the name is refused.
TEST(RuntimeShaderQueue, NamesWithOffsetsAndOverflow)
{
    struct Case
    {
        const char* text;
        bool ok;
        int queue;
    };
    // The large offsets sit on both sides of the int limits. Geometry is 2000, so 2000 +
    // 2147481647 lands exactly on INT_MAX, and one less gives 2147483646 unclamped. Background is
    // 1000, so 1000 - 2147484647 gives -2147483647, one above INT_MIN.
    const Case cases[] = {
        {"transparent", true, 3000},
        {"Geometry+1", true, 2001},
        {"AlphaTest-50", true, 2400},
        {"Overlay10", true, 4010},
        {"Transparent-10", true, 2990},
        {"Background", true, 1000},
        {"GEOMETRY+0012trailing", true, 2012},
        {"3000", false, 0},
        {"Geometryx", false, 0},
        {"", false, 0},
        // The sum is formed in 64 bits and clamped, never wrapped.
        {"Overlay+2147483000", true, INT_MAX},
        {"Background-2147485000", true, INT_MIN},
        {"Background-2147484647", true, -2147483647},
        {"Geometry+99999999999999999999999", true, INT_MAX},
        {"Geometry-99999999999999999999999", true, INT_MIN},
        {"Geometry+2147481647", true, INT_MAX},
        {"Geometry+2147481646", true, 2147483646},
    };
    for (const Case& c : cases)
    {
        int queue = 0;
        EXPECT_EQ(Corvex::ParseRenderQueue(c.text, queue), c.ok) << c.text;
        // The output is compared only after a successful parse, so this test leaves its value
        // after a refusal open.
        if (c.ok)
        {
            EXPECT_EQ(queue, c.queue) << c.text;
        }
    }
}

using RuntimeShaderTest = ShaderRuntimeTest;

TEST_F(RuntimeShaderTest, LodLimitChoosesTheActiveSubShader)
{
    // The global limit must be set before the conversion, since the first expectation reads the
    // choice made there: LOD 600 is over 400, 300 is not, so index 1 is active.
    gGlobalMaximumLOD = 400;
    IntShaderPtr s = Convert(ShaderText("L", "SubShader { LOD 600 " + PassText("") + "} SubShader { LOD 300 " + PassText("") + "}"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->activeSubShader, 1);
    // The shader's own limit wins over the global one: 700 admits the LOD 600 sub-shader although
    // the global limit is still 400.
    s->SetMaximumLOD(700);
    EXPECT_EQ(s->activeSubShader, 0);
    // Neither qualifies: the first stays active.
    s->SetMaximumLOD(100);
    EXPECT_EQ(s->activeSubShader, 0);
    // An active index of 0 does not mean the shader is usable: with no sub-shader within the
    // limit, the forward entry of the path table is -1.
    EXPECT_EQ(s->pathSubShader[2], -1);
}

// Compares two results of conversion. A sub-shader's pathMask has bit n set when its passes can
// serve path n, while pathSubShader[n] holds the sub-shader chosen for that path, or -1. They can
// disagree: with Vertex first and ForwardBase second, the second mask is 4 (path 2), yet entry 2
// stays -1 because the earlier sub-shader already serves a lower path.
TEST_F(RuntimeShaderTest, PathTable)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<const char*>> subShaders; // light modes of each sub-shader's passes
        std::vector<int> paths;
        std::vector<uint32_t> masks;
    };
    // Mask 5 is bits 0 and 2, vertex lit and forward. The order of sub-shaders matters:
    // ForwardBase then Vertex fills both entries, the reverse order only entry 0. VertexLM has
    // mask 2 and gets entry 1 even behind Vertex.
    const Case cases[] = {
        {"ALWAYS only serves vertex lit and forward", {{"Always", "Always"}}, {0, -1, 0, -1, -1}, {5}},
        {"untagged passes are ALWAYS", {{nullptr}}, {0, -1, 0, -1, -1}, {5}},
        {"vertex first blocks forward in the second", {{"Vertex"}, {"ForwardBase"}}, {0, -1, -1, -1, -1}, {1, 4}},
        {"forward first, vertex second", {{"ForwardBase", "ForwardAdd"}, {"Vertex"}}, {1, -1, 0, -1, -1}, {4, 1}},
        {"lightmapped vertex is exempt", {{"Vertex"}, {"VertexLM"}}, {0, 1, -1, -1, -1}, {1, 2}},
        {"pre-pass and deferred after forward", {{"ForwardBase"}, {"PrePassBase", "PrePassFinal"}}, {-1, -1, 0, -1, -1}, {4, 8}},
        {"shadow caster alone serves no path", {{"ShadowCaster"}}, {-1, -1, -1, -1, -1}, {0}},
    };
    for (const Case& c : cases)
    {
        std::string subs;
        for (const auto& passes : c.subShaders)
        {
            subs += "SubShader { ";
            // A null mode produces a pass with no Tags block, which differs in the source text
            // from an explicit "Always" but must give the same mask.
            for (const char* mode : passes)
                subs += PassText(mode != nullptr ? std::string("Tags { \"LightMode\" = \"") + mode + "\" }" : std::string());
            subs += "} ";
        }
        IntShaderPtr s = Convert(ShaderText("P", subs));
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(std::vector<int>(s->pathSubShader, s->pathSubShader + 5), c.paths) << c.what;
        std::vector<uint32_t> masks;
        for (const Corvex::SubShader* sub : s->subShaders)
            masks.push_back(sub->pathMask);
        EXPECT_EQ(masks, c.masks) << c.what;
    }
}

TEST_F(RuntimeShaderTest, QueuesTagsAndShadowCasters)
{
    IntShaderPtr s = Convert(ShaderText(
        "Q", "SubShader { Tags { \"Queue\" = \"Transparent+5\" \"IgnoreProjector\" = \"TRUE\" \"DisableBatching\" = \"LodFading\" } " +
                 PassText("") + PassText("Tags { \"LightMode\" = \"shadowcaster\" }") +
                 "} SubShader { Tags { \"Queue\" = \"Nowhere\" \"ForceNoShadowCasting\" = \"True\" } " + PassText("") + "}"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->renderQueue, 3005);
    EXPECT_TRUE(s->ignoreProjector);
    EXPECT_EQ(s->disableBatching, 2);
    // The LodFading value disables batching only when the argument is non-zero, so one shader
    // answers both ways.
    EXPECT_FALSE(s->IsBatchingDisabled(0.0f));
    EXPECT_TRUE(s->IsBatchingDisabled(0.5f));
    EXPECT_EQ(s->subShaders[0]->shadowCasterPass, 1);
    EXPECT_TRUE(s->subShaders[0]->castsShadows);
    // The unknown name "Nowhere" leaves -1 in the sub-shader, and GetSubShaderQueue then answers
    // with the shader's queue, 3005.
    EXPECT_EQ(s->subShaders[1]->queue, -1);
    EXPECT_FALSE(s->subShaders[1]->castsShadows);
    EXPECT_EQ(s->GetSubShaderQueue(0), 3005);
    EXPECT_EQ(s->GetSubShaderQueue(1), 3005);
    int passIndex = -1;
    EXPECT_EQ(s->FindFirstPassWithLightMode(Corvex::kLightModeShadowCaster, passIndex), s->subShaders[0]->passes[1]);
    EXPECT_EQ(passIndex, 1);
    EXPECT_EQ(s->FindSubShaderWithTag(Corvex::kShaderTagForceNoShadowCasting, Corvex::kShaderTagTrue), 1);
    // 'TRUE' and 'true' are one id.
    EXPECT_EQ(Corvex::ShaderTagToID("TRUE"), Corvex::kShaderTagTrue);
}

TEST_F(RuntimeShaderTest, BadLightModesAndQueuesAreReported)
{
    // The capture has to exist before Convert, because the errors are logged during conversion.
    LogCapture log;
    IntShaderPtr s =
        Convert(ShaderText("B", "SubShader { Tags { \"Queue\" = \"Geometryx\" } " + PassText("Tags { \"LightMode\" = \"ForwardBasic\" }") +
                                    PassText("Tags { \"LightMode\" = \"forwardbase\" }") + "}"));
    ASSERT_TRUE(s);
    // An unknown light mode does not fail the conversion: the pass falls back to Always, and the
    // bad queue falls back to 2000, the value of Geometry.
    EXPECT_EQ(s->subShaders[0]->passes[0]->GetLightMode(), Corvex::kLightModeAlways);
    EXPECT_EQ(s->subShaders[0]->passes[1]->GetLightMode(), Corvex::kLightModeForwardBase);
    EXPECT_EQ(s->renderQueue, 2000);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Invalid lightMode: ForwardBasic"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Undefined Queue: 'Geometryx'"), errors.end());
}

// Removing one pass can take others along. A failed ForwardAdd also removes ForwardBase, while the
// ShadowCaster pass survives. A failed Vertex or untagged pass drops its whole sub-shader, even
// when another pass is fine.
TEST_F(RuntimeShaderTest, UnsupportedPassesTakeTheirPathOrTheSubShader)
{
    // A pass without a fragment program cannot run.
    const std::string vertexOnly = "Program \"vp\" { " + GlcoreSubProgram("V") + "} ";
    struct Case
    {
        const char* what;
        std::string subShader;
        int passesLeft; // -1: the sub-shader is gone
        std::string console;
    };
    // The console text is compared exactly, so the rows also fix when "All passes removed"
    // appears: after the last path goes, but not when a single pass condemns the sub-shader. The
    // unsupported blend prints no line of its own for the pass. Pass names are printed in upper
    // case.
    const Case cases[] = {
        {"forward add takes forward base along",
         "SubShader { " + PassText("Tags { \"LightMode\" = \"ForwardBase\" }") +
             "Pass { Name \"add\" Tags { \"LightMode\" = \"ForwardAdd\" } " + vertexOnly + "} " +
             PassText("Tags { \"LightMode\" = \"ShadowCaster\" }") + "}",
         1, "WARNING: Shader Unsupported: 'U' - Pass 'ADD' has no fragment shader\n"},
        {"a Vertex pass makes the sub-shader unusable",
         "SubShader { " + PassText("") + "Pass { Tags { \"LightMode\" = \"Vertex\" } " + vertexOnly + "} }", -1,
         "WARNING: Shader Unsupported: 'U' - Pass '' has no fragment shader\n"},
        {"an untagged pass makes the sub-shader unusable", "SubShader { Pass { } }", -1,
         "WARNING: Shader Unsupported: 'U' - Pass '' has no vertex shader\n"},
        {"the last path removed removes everything", "SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " + vertexOnly + "} }",
         -1, "WARNING: Shader Unsupported: 'U' - Pass '' has no fragment shader\nWARNING: Shader Unsupported: 'U' - All passes removed\n"},
        {"blending the device lacks", "SubShader { " + PassText("Tags { \"LightMode\" = \"ForwardBase\" } BlendOp LogicalXor") + "}", -1,
         "WARNING: Shader Unsupported: 'U' - All passes removed\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        Corvex::ShaderErrors errors;
        IntShaderPtr s = Convert(ShaderText("U", c.subShader + PassTextFallbackSubShader()), errors);
        const std::string printed = console.Finish();
        ASSERT_TRUE(s) << c.what;
        // The appended fallback sub-shader keeps the shader convertible in every row, so a count
        // of 1 means the tested sub-shader was dropped and 2 that it stayed.
        const size_t expectedSubShaders = c.passesLeft < 0 ? 1u : 2u;
        ASSERT_EQ(s->subShaders.size(), expectedSubShaders) << c.what;
        if (c.passesLeft >= 0)
        {
            EXPECT_EQ(int(s->subShaders[0]->passes.size()), c.passesLeft) << c.what;
            EXPECT_EQ(s->subShaders[0]->passCount, c.passesLeft) << c.what;
            // The shadow caster was written third, at index 2. With both forward passes gone it is
            // at 0, so the stored index must be recomputed after removal.
            EXPECT_EQ(s->subShaders[0]->shadowCasterPass, 0) << c.what;
        }
        EXPECT_EQ(printed, c.console) << c.what;
    }
}

TEST_F(RuntimeShaderTest, BlendChecksFollowTheCapabilities)
{
    struct Case
    {
        const char* state;
        // A pointer to member lets each row name the one capability that the loop switches.
        bool GraphicsCaps::*cap;
        bool supportedWithout;
    };
    // The side of the factor decides: SrcColor as source or OneMinusDstColor as destination needs
    // multiplicative blending, while DstColor as source or SrcColor as destination does not.
    const Case cases[] = {
        {"Blend SrcColor Zero", &GraphicsCaps::hasMultiplicativeBlend, false},
        {"Blend One OneMinusDstColor", &GraphicsCaps::hasMultiplicativeBlend, false},
        {"Blend DstColor Zero", &GraphicsCaps::hasMultiplicativeBlend, true},
        {"Blend One SrcColor", &GraphicsCaps::hasMultiplicativeBlend, true},
        {"Blend SrcAlpha OneMinusSrcAlpha, One One", &GraphicsCaps::hasSeparateAlphaBlend, false},
        {"BlendOp RevSub", &GraphicsCaps::hasBlendSub, false},
        {"BlendOp Add, Max", &GraphicsCaps::hasBlendMinMax, false},
        {"BlendOp LogicalOr", &GraphicsCaps::hasBlendLogicOps, false},
        {"Blend One One", &GraphicsCaps::hasSeparateAlphaBlend, true},
    };
    for (const Case& c : cases)
    {
        for (bool has : {true, false})
        {
            gGraphicsCaps.*(c.cap) = has;
            // Logic operations stay off except in the row that tests them. This also undoes the
            // reset at the end of the loop, which leaves them on after that row.
            gGraphicsCaps.hasBlendLogicOps = c.cap == &GraphicsCaps::hasBlendLogicOps ? has : false;
            ConsoleCapture console;
            IntShaderPtr s =
                Convert(ShaderText("C", "SubShader { " + PassText("Tags { \"LightMode\" = \"ForwardBase\" } " + std::string(c.state)) +
                                            "}" + PassTextFallbackSubShader()));
            console.Finish();
            ASSERT_TRUE(s);
            EXPECT_EQ(s->subShaders.size(), has || c.supportedWithout ? 2u : 1u) << c.state << " with " << has;
            // Restores the capability so that the next row sees only its own one missing.
            gGraphicsCaps.*(c.cap) = true;
        }
    }
}

// A copy holds the same Pass objects and adds a reference to each. The LOD is copied, but queue
// and pathMask start at -1 and 0 instead of taking the source's results.
TEST_F(RuntimeShaderTest, CopiesShareTheirPasses)
{
    IntShaderPtr s = Convert(
        ShaderText("S", "SubShader { Tags { \"Queue\" = \"Overlay\" } LOD 5 " + PassText("Name \"A\"") + PassText("Name \"B\"") + "}"));
    ASSERT_TRUE(s);
    Corvex::SubShader* copy = s->subShaders[0]->CreateCopy();
    EXPECT_EQ(copy->passes[0], s->subShaders[0]->passes[0]);
    EXPECT_EQ(copy->passes[0]->GetRefCount(), 2);
    EXPECT_EQ(copy->lod, 5);
    EXPECT_EQ(copy->queue, -1);
    EXPECT_EQ(copy->pathMask, 0u);
    dynamic_array<Corvex::Pass*> found(kMemShader);
    copy->FindPassesByName(VelkaStr("B"), found);
    ASSERT_EQ(found.size(), 1u);
    // Three references: the source, the copy and the found list. FindPassesByName retains what it
    // returns, so the caller must release it.
    EXPECT_EQ(found[0]->GetRefCount(), 3);
    found[0]->Release();
    // The caller owns the copy. Deleting it gives back its pass references, leaving the source's
    // single one.
    VELKA_DELETE(copy, kMemShader);
    EXPECT_EQ(s->subShaders[0]->passes[0]->GetRefCount(), 1);
}
} // namespace ShaderTest
