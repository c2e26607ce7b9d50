// Clearing the active target through the device or with the clear shader's
// quad, the immediate quad and the surfaces-to-setup helper, on the shader
// tests' recording device (back buffer 64 x 64).
#include <string>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Textures/RenderTargetClear.h"

namespace ShaderTest
{
namespace
{

// Each test prepares the device, empties its log, makes one call and compares the log lines that
// matter, picked out by prefix. The clear shader is a global that the fixture installs and
// withdraws, and its passes differ in their stencil reference, so the log shows which pass a clear
// chose. State is set before the log is emptied; otherwise the set-up's own lines would be mixed
// with those of the call.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0)
            {
                out.push_back(line);
                // A line that fits two prefixes is taken once, and the lines keep the order of the
                // log.
                break;
            }
    return out;
}

class RenderTargetClearTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // The tests recognise a pass by its stencil reference, so passes have to be allowed to set
        // stencil state.
        gPassStencilAllowed = true;
    }
    void TearDown() override
    {
        // Withdrawn before the base fixture is torn down, so the global does not keep pointing at
        // this test's shader.
        SetRenderTargetClearShader(nullptr);
        ShaderRuntimeTest::TearDown();
    }
    // Pass i sets stencil reference 10 + i, so the log tells which was applied.
    Shader* MakeClearShader(int passes)
    {
        // The passes are written as shader text and parsed. With 8 passes the references run from
        // 10 to 17.
        std::string sub = "SubShader { ";
        for (int i = 0; i < passes; ++i)
            sub += PassText("Stencil { Ref " + std::to_string(10 + i) + " Comp Always Pass Replace }");
        sub += "}";
        Shader* shader = MakeShader(ShaderText("Hidden/Internal-Clear", sub));
        SetRenderTargetClearShader(shader);
        return shader;
    }
    std::vector<std::string> Drawn() const
    {
        // The space after "Clear" keeps out other commands whose names merely begin with that
        // word.
        return Matching(m_Device.Lines(),
                        {"Clear ", "ImmediateBegin", "ImmediateColor", "ImmediateVertex", "ImmediateEnd", "SetStencilState"});
    }
};

TEST_F(RenderTargetClearTest, AViewportCoveringTheTargetClearsThroughTheDevice)
{
    MakeClearShader(8);
    struct Case
    {
        RectT<int> viewport;
        bool device;
    };
    // Only a viewport equal to the 64 x 64 target may use the device's clear. Half the width, an
    // offset of 1 with the full size, and a height one row short must each fall back to the quad,
    // so that pixels outside the viewport are left alone.
    const Case cases[] = {
        {RectT<int>(0, 0, 64, 64), true},
        {RectT<int>(0, 0, 32, 64), false},
        {RectT<int>(1, 0, 64, 64), false},
        {RectT<int>(0, 0, 64, 63), false},
    };
    for (const Case& c : cases)
    {
        m_Device.SetViewport(c.viewport);
        m_Device.ClearLog();
        ClearRenderTarget(kClearAll, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0, GetDefaultPassContext());
        const std::vector<std::string> drawn = Drawn();
        // Stops the test on an empty log, where the back() below would be undefined.
        ASSERT_FALSE(drawn.empty()) << c.viewport.x << " " << c.viewport.width;
        // The whole filtered log is compared, so this also shows that no quad was drawn besides
        // the device clear.
        if (c.device)
            EXPECT_EQ(drawn, std::vector<std::string>{"Clear flags=7 color=(1,0.5,0.25,1) depth=1 stencil=0"});
        else
            EXPECT_EQ(drawn.back(), "ImmediateEnd vertices=4") << c.viewport.x << " " << c.viewport.width;
    }
}

TEST_F(RenderTargetClearTest, TheQuadUsesThePassOfTheFlagsOnTheFarPlane)
{
    MakeClearShader(8);
    m_Device.SetViewport(RectT<int>(0, 0, 16, 16));
    // The low three bits choose the pass: 0 gives reference 10, 5 gives 15, and 13 & 7 = 5 gives
    // 15 again, as higher bits are ignored.
    for (uint32_t flags : {0u, 5u, 13u})
    {
        // 5 and 13 choose the same pass. Forgetting the device state makes sure the second of them
        // logs its stencil state too.
        m_Device.InvalidateState();
        m_Device.ClearLog();
        ClearRenderTargetWithQuad(flags, ColorRGBAf(0.0f, 1.0f, 0.0f, 0.5f), 1.0f, 0, GetDefaultPassContext());
        const std::vector<std::string> drawn = Drawn();
        // One stencil line and seven for the quad. The pass must be applied before the first
        // immediate call, hence its place at index 0.
        ASSERT_EQ(drawn.size(), 8u) << flags;
        EXPECT_NE(drawn[0].find("ref=" + std::to_string(10 + (flags & 7))), std::string::npos) << drawn[0];
        const std::vector<std::string> quad(drawn.begin() + 1, drawn.end());
        EXPECT_EQ(quad, (std::vector<std::string>{"ImmediateBegin 2", "ImmediateColor 0 1 0 0.5", "ImmediateVertex 0 0 -100",
                                                  "ImmediateVertex 0 1 -100", "ImmediateVertex 1 1 -100", "ImmediateVertex 1 0 -100",
                                                  "ImmediateEnd vertices=4"}));
    }
}

TEST_F(RenderTargetClearTest, TheQuadLeavesWireframeAndMatricesAsTheyWere)
{
    MakeClearShader(8);
    Matrix4x4f world, view, projection;
    // Three different matrices, none of them identity, so a missing restore or a mix-up between
    // them would show in the comparison.
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetOrtho(0, 10, 0, 10, 1, 5);
    m_Device.SetWorldMatrix(world);
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    // Switched on before the log is emptied, so the lines found below are the quad's own switch
    // off and back on.
    m_Device.SetWireframe(true);
    m_Device.ClearLog();
    ClearRenderTargetWithQuad(kClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, GetDefaultPassContext());
    const std::vector<std::string> wire = Matching(m_Device.Lines(), {"SetWireframe", "ImmediateBegin"});
    EXPECT_EQ(wire, (std::vector<std::string>{"SetWireframe false", "ImmediateBegin 2", "SetWireframe true"}));
    EXPECT_TRUE(m_Device.GetWireframe());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(m_Device.GetWorldMatrix().m_Data[i], world.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(m_Device.GetViewMatrix().m_Data[i], view.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(m_Device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    }
}

TEST_F(RenderTargetClearTest, WithoutAnEightPassClearShaderNothingIsDrawn)
{
    // Smaller than the target, which forces the route that needs the shader. A full viewport would
    // clear through the device and log a line.
    m_Device.SetViewport(RectT<int>(0, 0, 8, 8));
    // 0 stands for no shader at all. 7 and 9 lie on either side of the required 8, one pass for
    // each value of the three flag bits.
    for (int passes : {0, 7, 9})
    {
        // Removes the shader of the previous round, which the round without one would otherwise
        // still use.
        SetRenderTargetClearShader(nullptr);
        if (passes > 0)
            MakeClearShader(passes);
        m_Device.ClearLog();
        ConsoleCapture console;
        LogCapture log;
        ClearRenderTarget(kClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, GetDefaultPassContext());
        EXPECT_TRUE(Drawn().empty()) << passes;
        EXPECT_TRUE(log.Messages(LogType_Error).empty()) << passes;
    }
}

TEST_F(RenderTargetClearTest, ImmediateQuadCoordinates)
{
    ChannelAssigns channels;
    for (bool flip : {false, true})
    {
        m_Device.ClearLog();
        DrawImmediateQuad(m_Device, channels, flip, 0.75f, 0.5f);
        // Flipping swaps only the vertical texture coordinate: the vertices at y = 0 get 0.5
        // instead of 0, those at y = 1 get 0 instead of 0.5. The positions and the horizontal
        // range of 0 to 0.75 stay the same.
        const std::string bottom = flip ? "0.5" : "0";
        const std::string top = flip ? "0" : "0.5";
        EXPECT_EQ(
            Matching(m_Device.Lines(), {"Immediate"}),
            (std::vector<std::string>{"ImmediateBegin 2", "ImmediateColor 1 1 1 1", "ImmediateTexCoordAll 0 " + bottom + " 0",
                                      "ImmediateVertex 0 0 0.1", "ImmediateTexCoordAll 0 " + top + " 0", "ImmediateVertex 0 1 0.1",
                                      "ImmediateTexCoordAll 0.75 " + top + " 0", "ImmediateVertex 1 1 0.1",
                                      "ImmediateTexCoordAll 0.75 " + bottom + " 0", "ImmediateVertex 1 0 0.1", "ImmediateEnd vertices=4"}))
            << flip;
    }
}

TEST_F(RenderTargetClearTest, SurfaceActionsAreReportedOnce)
{
    RenderSurfaceHandle color, depth;
    m_Device.GetBackBufferColorSurface(&color);
    m_Device.GetBackBufferDepthSurface(&depth);
    // The actions wait on the surface objects themselves. The depth load action is left alone.
    color.object->loadAction = 2;
    color.object->storeAction = 1;
    depth.object->storeAction = 3;
    SetRenderTargetsFromSurfaces(m_Device, 1, &color, depth, 2, 4, 16);
    // A copy, because the device overwrites its last setup at the second call.
    const GfxRenderTargetSetup first = m_Device.GetLastRenderTargetSetup();
    EXPECT_EQ(first.colorLoadAction[0], 2);
    EXPECT_EQ(first.colorStoreAction[0], 1);
    EXPECT_EQ(first.depthStoreAction, 3);
    EXPECT_EQ(first.mipLevel, 2);
    EXPECT_EQ(first.cubemapFace, 4);
    EXPECT_EQ(first.flags, 16u);
    EXPECT_FALSE(first.color[1].IsValid());
    SetRenderTargetsFromSurfaces(m_Device, 1, &color, depth, 0, -1, 0);
    const GfxRenderTargetSetup& second = m_Device.GetLastRenderTargetSetup();
    // The first call took the waiting actions and reset them, so binding the same surfaces again
    // carries none.
    EXPECT_EQ(second.colorLoadAction[0] + second.colorStoreAction[0] + second.depthLoadAction + second.depthStoreAction, 0);
}
} // namespace
} // namespace ShaderTest
