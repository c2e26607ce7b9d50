// Cube mip filtering on the recording device: which level of which texture
// each face is drawn into and from, with what values, at what depth and
// with which corner directions, and the result of each kind of call.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"

class CubemapFilteringTest : public CommandBufferReplayTest
{
protected:
    // One group of face draws: the faces of the mask into target at mip, the
    // property text expected with each ("_MainTex=A _Level=0 ...").
    struct Group
    {
        const char* target;
        int mip;
        const char* properties;
    };

    static std::string Depth(int drawn)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(1.0f - float(drawn + 1) / 65536.0f));
        return text;
    }

    // The expected calls of groups drawn in order over faceMask (an 8x8
    // cube's viewports); depth counts on from `drawn`.
    static std::vector<std::string> Expand(const std::vector<Group>& groups, int faceMask, int& drawn)
    {
        std::vector<std::string> out;
        for (const Group& g : groups)
            for (int face = 0; face < 6; ++face)
                if ((faceMask & (1 << face)) != 0)
                    out.push_back(std::string(g.target) + " mip=" + std::to_string(g.mip) + " face=" + std::to_string(face) +
                                  " vp=" + std::to_string(8 >> g.mip) + " " + g.properties + " z=" + Depth(drawn++));
        return out;
    }
    static void Append(std::vector<std::string>& to, const std::vector<std::string>& more)
    {
        to.insert(to.end(), more.begin(), more.end());
    }

    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        gGraphicsCaps.hasRenderToCubemap = true;
        gGraphicsCaps.hasRenderTargetMips = true;
        gGraphicsCaps.clearColorUnderSkybox = false;
        m_Device.m_LogPropertyValues = true;
    }
    RenderTexture* MakeCube(int size, const char* name)
    {
        auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        rt->Reset();
        rt->SetName(name);
        rt->SetWidth(size);
        rt->SetHeight(size);
        rt->SetDimension(kTexDimCube);
        rt->SetMipMap(true);
        rt->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(rt->Create());
        m_Names["tex" + std::to_string(rt->GetTextureID())] = name;
        return rt;
    }
    void AddShaders(bool blur = true, bool copy = true)
    {
        ScriptMapper* mapper = MakeMapper();
        for (const auto& [name, wanted] : {std::pair{"Hidden/CubeBlur", blur}, std::pair{"Hidden/CubeCopy", copy}})
        {
            if (!wanted)
                continue;
            const std::string label = std::string(name).substr(7);
            Shader* shader =
                MakeShader(ShaderTest::ShaderText(name, "SubShader { " + ShaderTest::PassText("", "V" + label, "F" + label) + "}"));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            mapper->AddShader(*shader);
        }
    }
    std::string Name(const std::string& surfaceOrTexture) const
    {
        for (const auto& [key, name] : m_Names)
            if (surfaceOrTexture == key || surfaceOrTexture.find(key + "-") != std::string::npos)
                return name;
        return surfaceOrTexture;
    }
    // The log as one line per face drawn ("B mip=1 face=0 vp=4 _MainTex=A
    // _Level=0 … z=0.999985"), numbers to five digits, with the filter
    // changes, frame begin and end, and "screen" for the back buffer; the
    // log is cleared.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        bool firstVertex = false;
        for (const std::string& line : m_Device.Lines())
        {
            std::istringstream in(line);
            std::string verb;
            in >> verb;
            if (verb == "BeginFrame" || verb == "EndFrame")
                out.push_back(verb);
            else if (verb == "SetTextureParams")
            {
                std::string id;
                in >> id;
                out.push_back(Name("tex" + id) + " " + line.substr(line.find("filter="), 8));
            }
            else if (verb == "SetRenderTargets")
            {
                std::string color, depth, count, mip, face;
                in >> color >> depth >> count >> mip >> face;
                out.push_back(color.rfind("backbuffer", 0) == 0 ? "screen" : Name(color) + " " + mip + " " + face);
            }
            else if (verb == "SetViewport" && !out.empty() && out.back() != "screen")
            {
                int x, y, w, h;
                in >> x >> y >> w >> h;
                out.back() += " vp=" + std::to_string(w);
            }
            else if (verb == "Clear" && !out.empty())
            {
                EXPECT_EQ(line, "Clear flags=1 color=(1,0,0,0) depth=1 stencil=0");
                out.back() += " clear";
            }
            else if (verb == "SetShaderProperties" && !out.empty())
            {
                std::string item;
                while (in >> item)
                {
                    const size_t eq = item.find('=');
                    std::string value = item.substr(eq + 1);
                    if (value.rfind("tex:cube:", 0) == 0)
                        value = Name("tex" + value.substr(9));
                    else
                    {
                        char text[32];
                        std::snprintf(text, sizeof(text), "%.5g", std::strtod(value.c_str(), nullptr));
                        value = text;
                    }
                    out.back() += " " + item.substr(0, eq) + "=" + value;
                }
                firstVertex = true;
            }
            else if (verb == "ImmediateVertex" && firstVertex && !out.empty())
            {
                float x, y;
                std::string z;
                in >> x >> y >> z;
                out.back() += " z=" + z;
                firstVertex = false;
            }
        }
        m_Device.ClearLog();
        return out;
    }
    // Only the face draws of Calls.
    std::vector<std::string> Draws()
    {
        std::vector<std::string> out;
        for (const std::string& call : Calls())
            if (call.find(" mip=") != std::string::npos)
                out.push_back(call);
        return out;
    }

    std::map<std::string, std::string> m_Names;
};

TEST_F(CubemapFilteringTest, EightCubeWithTheFinalPassBlursThreeLevelsThenResamplesTheChainIntoA)
{
    AddShaders();
    RenderTexture* a = MakeCube(8, "A");
    RenderTexture* b = MakeCube(8, "B");
    m_Device.ClearLog();
    ASSERT_FALSE(m_Device.IsInsideFrame());
    EXPECT_EQ(FilterCubemapMips(a, b, false, 63, 1, 3, true), 1);

    int drawn = 0;
    std::vector<std::string> expected = {"A filter=0", "B filter=0", "BeginFrame"};
    // Blur: odd levels into B, even into A, each from the level above.
    Append(expected, Expand({{"B", 1, "_MainTex=A _Level=0 _Texel=0.25 _Scale=1 _Radius=3"},
                             {"A", 2, "_MainTex=B _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
                             {"B", 3, "_MainTex=A _Level=2 _Texel=1 _Scale=1 _Radius=3"}},
                            63, drawn));
    // B takes level 0 and the even level, then A every level from B by
    // roughness: step 1/3, w = f^1.5 x 16 gives 3.0792 (L 0) and 8.7093 (L 2).
    Append(expected, Expand({{"B", 0, "_MainTex=A _Level=0"}, {"B", 2, "_MainTex=A _Level=2"}}, 63, drawn));
    expected.push_back("B filter=2");
    Append(expected, Expand({{"A", 1, "_MainTex=B _Level=0.5396"}, {"A", 2, "_MainTex=B _Level=2.0887"}, {"A", 3, "_MainTex=B _Level=7"}},
                            63, drawn));
    Append(expected, {"screen", "A filter=2", "EndFrame"});
    const std::vector<std::string> lines = m_Device.Lines();
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(drawn, 48);
    // The matrices saved at the start are put back after the frame ends.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"EndFrame", "SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}));
}

TEST_F(CubemapFilteringTest, EveryFaceQuadCarriesItsCornerDirectionsAtOneDepthBelowTheLast)
{
    AddShaders();
    RenderTexture* a = MakeCube(2, "A");
    RenderTexture* b = MakeCube(2, "B");
    m_Device.ClearLog();
    // A 2x2 cube: one blurred level, six faces, then the copy back.
    EXPECT_EQ(FilterCubemapMips(a, b, false, 63, 1, 1, false), 1);
    // Corners 0, 3, 2, 1 of each face at vertices (0,0), (0,1), (1,1), (1,0).
    const char* corners[6][4] = {
        {"1 1 1", "1 -1 1", "1 -1 -1", "1 1 -1"}, {"-1 1 -1", "-1 -1 -1", "-1 -1 1", "-1 1 1"},
        {"-1 1 -1", "-1 1 1", "1 1 1", "1 1 -1"}, {"-1 -1 1", "-1 -1 -1", "1 -1 -1", "1 -1 1"},
        {"-1 1 1", "-1 -1 1", "1 -1 1", "1 1 1"}, {"1 1 -1", "1 -1 -1", "-1 -1 -1", "-1 1 -1"},
    };
    const char* vertices[4] = {"0 0", "0 1", "1 1", "1 0"};
    std::vector<std::string> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int face = 0; face < 6; ++face)
        {
            expected.push_back("ImmediateBegin 2");
            for (int v = 0; v < 4; ++v)
            {
                expected.push_back(std::string("ImmediateTexCoordAll ") + corners[face][v]);
                expected.push_back(std::string("ImmediateVertex ") + vertices[v] + " " + Depth(pass * 6 + face));
            }
            expected.push_back("ImmediateEnd vertices=4");
        }
    std::vector<std::string> quads;
    for (const std::string& line : m_Device.Lines())
        if (line.rfind("Immediate", 0) == 0)
            quads.push_back(line);
    EXPECT_EQ(quads, expected);
}

TEST_F(CubemapFilteringTest, ResultAndDrawsByCall)
{
    struct Call
    {
        bool sameTexture;
        bool skipCopy;
        int mask;
        int first, last;
        bool finalPass;
    };
    struct Case
    {
        const char* what;
        Call call;
        int result;
        std::vector<Group> groups;
    };
    const std::vector<Case> cases = {
        {"no face 5: the chain completes but the result is 0",
         {false, false, 31, 1, 3, true},
         0,
         {{"B", 1, "_MainTex=A _Level=0 _Texel=0.25 _Scale=1 _Radius=3"},
          {"A", 2, "_MainTex=B _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
          {"B", 3, "_MainTex=A _Level=2 _Texel=1 _Scale=1 _Radius=3"},
          {"B", 0, "_MainTex=A _Level=0"},
          {"B", 2, "_MainTex=A _Level=2"},
          {"A", 1, "_MainTex=B _Level=0.5396"},
          {"A", 2, "_MainTex=B _Level=2.0887"},
          {"A", 3, "_MainTex=B _Level=7"}}},
        // One texture: reads and writes alternate on it, nothing is copied,
        // and the final pass, which would read the level it writes, is left out.
        {"one texture",
         {true, false, 63, 1, 3, true},
         0,
         {{"A", 1, "_MainTex=A _Level=0 _Texel=0.25 _Scale=1 _Radius=3"},
          {"A", 2, "_MainTex=A _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
          {"A", 3, "_MainTex=A _Level=2 _Texel=1 _Scale=1 _Radius=3"}}},
        // The first half of a probe's work: level 1, copied back into A.
        {"level 1 alone",
         {false, false, 63, 1, 1, false},
         0,
         {{"B", 1, "_MainTex=A _Level=0 _Texel=0.25 _Scale=1 _Radius=3"}, {"A", 1, "_MainTex=B _Level=1"}}},
        // The rest: level 1 goes back into B first, as level 2 reads it there.
        {"the remaining levels",
         {false, false, 63, 2, 3, true},
         1,
         {{"B", 1, "_MainTex=A _Level=1"},
          {"A", 2, "_MainTex=B _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
          {"B", 3, "_MainTex=A _Level=2 _Texel=1 _Scale=1 _Radius=3"},
          {"B", 0, "_MainTex=A _Level=0"},
          {"B", 1, "_MainTex=A _Level=1"},
          {"B", 2, "_MainTex=A _Level=2"},
          {"A", 1, "_MainTex=B _Level=0.5396"},
          {"A", 2, "_MainTex=B _Level=2.0887"},
          {"A", 3, "_MainTex=B _Level=7"}}},
        {"the remaining levels, level 1 already in B",
         {false, true, 63, 2, 3, false},
         1,
         {{"A", 2, "_MainTex=B _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
          {"B", 3, "_MainTex=A _Level=2 _Texel=1 _Scale=1 _Radius=3"},
          {"A", 3, "_MainTex=B _Level=3"}}},
        // Without the final pass the odd levels of the call come back from B,
        // and the last of them is the 1x1 level.
        {"all levels, no final pass",
         {false, false, 63, 1, 3, false},
         1,
         {{"B", 1, "_MainTex=A _Level=0 _Texel=0.25 _Scale=1 _Radius=3"},
          {"A", 2, "_MainTex=B _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
          {"B", 3, "_MainTex=A _Level=2 _Texel=1 _Scale=1 _Radius=3"},
          {"A", 1, "_MainTex=B _Level=1"},
          {"A", 3, "_MainTex=B _Level=3"}}},
        {"levels 1 and 2, no final pass: the last face is not at 1x1",
         {false, false, 63, 1, 2, false},
         0,
         {{"B", 1, "_MainTex=A _Level=0 _Texel=0.25 _Scale=1 _Radius=3"},
          {"A", 2, "_MainTex=B _Level=1 _Texel=0.5 _Scale=1 _Radius=3"},
          {"A", 1, "_MainTex=B _Level=1"}}},
    };
    AddShaders();
    RenderTexture* a = MakeCube(8, "A");
    RenderTexture* b = MakeCube(8, "B");
    for (const Case& c : cases)
    {
        m_Device.ClearLog();
        const Call& k = c.call;
        EXPECT_EQ(FilterCubemapMips(a, k.sameTexture ? a : b, k.skipCopy, k.mask, k.first, k.last, k.finalPass), c.result) << c.what;
        int drawn = 0;
        EXPECT_EQ(Draws(), Expand(c.groups, k.mask, drawn)) << c.what;
        // Trilinear filtering is left on A only when the result is 1.
        EXPECT_EQ(a->GetFilterMode(), c.result == 1 ? 2 : 0) << c.what;
    }
}

TEST_F(CubemapFilteringTest, DevicesThatAskForItClearEveryFaceFirst)
{
    AddShaders();
    RenderTexture* a = MakeCube(4, "A");
    RenderTexture* b = MakeCube(4, "B");
    gGraphicsCaps.clearColorUnderSkybox = true;
    m_Device.ClearLog();
    EXPECT_EQ(FilterCubemapMips(a, b, false, 1 << 5, 1, 1, false), 0);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"B mip=1 face=5 vp=2 clear _MainTex=A _Level=0 _Texel=0.5 _Scale=1 _Radius=3 z=0.999985",
                                                 "A mip=1 face=5 vp=2 clear _MainTex=B _Level=1 z=0.999969"}));
}

TEST_F(CubemapFilteringTest, MissingTextureOrShaderReturnsMinusOneAndTouchesNothing)
{
    RenderTexture* a = MakeCube(8, "A");
    RenderTexture* b = MakeCube(8, "B");
    struct Case
    {
        const char* what;
        bool blur, copy, nullA, nullB;
    } cases[] = {
        {"no shaders", false, false, false, false},
        {"no blur shader", false, true, false, false},
        {"no copy shader", true, false, false, false},
        {"no A", true, true, true, false},
        {"no B", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        SetManagerPtrInContext(4, nullptr);
        AddShaders(c.blur, c.copy);
        m_Device.ClearLog();
        EXPECT_EQ(FilterCubemapMips(c.nullA ? nullptr : a, c.nullB ? nullptr : b, false, 63, 1, 3, true), -1) << c.what;
        EXPECT_EQ(m_Device.Lines(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(a->GetFilterMode(), 1) << c.what;
    }
    // Once the shaders are there the materials are made, hidden and unsaved.
    AddShaders();
    EXPECT_EQ(FilterCubemapMips(a, b, false, 63, 1, 3, true), 1);
    ObjectArray<Object*> materials;
    Object::FindObjectsOfType(CLASS_ID(Material), materials);
    std::vector<std::string> made;
    for (Object* object : materials)
        made.push_back(std::string(static_cast<Velka::Material*>(object)->GetShader()->GetShaderName().c_str()) + " " +
                       std::to_string(object->GetHideFlags()));
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"Hidden/CubeBlur 61", "Hidden/CubeCopy 61"}));
}
