// The splash's whole frames over the GUI's textured quads and the built-in
// resource file with its shaders: the temporary targets of both shadow
// paths, the receiver's values, the logo and text quads with their fades,
// the overlay, a device that refuses the targets and a missing shader. The
// splash's clock is the test's, so no outcome depends on machine speed.
#include <string>
#include <vector>

#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/UI/GUIElements/Tests/GUIElementsTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace splashframetest
{
namespace
{
// The moment the splash reads as now, handed to it through TestClock. It only moves when a test or
// DrawAt assigns it, so a frame at 2.5 s is the same frame on any machine.
double s_Now = 0.0;
double TestClock() { return s_Now; }

// One call of the drawGUITexture hook, kept by value so that a test can check it after the frame's
// temporary textures have gone back to the pool.
struct DrawnQuad
{
    Rectf rect;
    std::string texture;
    ColorRGBA32 color;
    std::string shader; // empty for the default GUI material
};
std::vector<DrawnQuad> s_Drawn;
// Stands in for the GUI's quad drawing while a test runs. It notes the call and then passes it on
// to DrawGUITexture, so the quad still goes through the real drawing code. A null texture is
// recorded as an empty name.
void RecordQuad(const Rectf& rect, Texture* texture, ColorRGBA32 color, Velka::Material* material)
{
    std::string shader;
    if (material != nullptr && material->GetShader() != nullptr)
        shader = material->GetShader()->GetName();
    s_Drawn.push_back({rect, texture != nullptr ? texture->GetName() : "", color, shader});
    DrawGUITexture(rect, texture, color, material);
}
// Reports the globals that the tests set, so changing them before DrawAt is enough to run a frame
// at another screen size.
void ScreenSize(int* width, int* height)
{
    *width = s_GUIScreenWidth;
    *height = s_GUIScreenHeight;
}

// Fixture that gives each test a permissive device, an empty render buffer pool, recording hooks,
// the test's clock and a complete resource file. Tests narrow these down from there.
class SplashFrameTest : public GUIElementTest
{
protected:
    void SetUp() override
    {
        GUIElementTest::SetUp();
        AddObjectModelClasses({&RegisterClass_RenderTexture});
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.maxRenderTextureSize = 4096;
        gGraphicsCaps.hasMultiSampleRenderTargets = true;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        // Bit n of a mask stands for n samples, so these masks allow 2, 4 and 8.
        for (int f = 0; f < kRTFormatCount; ++f)
            gGraphicsCaps.msaaMaskLinear[f] = gGraphicsCaps.msaaMaskSRGB[f] = (1u << 2) | (1u << 4) | (1u << 8);
        for (uint32_t& mask : gGraphicsCaps.msaaMaskDepth)
            mask = (1u << 2) | (1u << 4) | (1u << 8);
        CreateRenderBufferManager();
        // The hooks are copied whole and only three are replaced. The others keep working, and
        // TearDown can put back exactly what was there.
        m_SavedHooks = GetTexturesHooks();
        TexturesHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &ScreenSize;
        hooks.setupPixelCorrectCoordinates = &SetupPixelCorrectCoordinates;
        hooks.drawGUITexture = &RecordQuad;
        SetTexturesHooks(hooks);
        SetSplashScreenClockForTests(&TestClock);
        s_GUIScreenWidth = 640;
        s_GUIScreenHeight = 480;
        LoadSplashBuiltins(-1);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: what the splash made goes first, then its clock and hooks, then
        // the pool, and the base fixture's state last.
        CleanupSplashScreenMaterials();
        SetSplashScreenClockForTests(nullptr);
        SetTexturesHooks(m_SavedHooks);
        DestroyRenderBufferManager();
        RenderTexture::ClearActiveTable();
        GUIElementTest::TearDown();
    }
    // The built-in resources with the splash's textures and shaders, less
    // the shader of local ID without (-1: none left out).
    void LoadSplashBuiltins(SInt64 without)
    {
        // SetUp has already loaded a full file, and the missing shader test calls this again. The
        // loaded resources and the open stream must go first, or the splash could still find a
        // shader that the new file leaves out.
        GetBuiltinResourceManager().DestroyAllResources();
        CleanupBuiltinResourceManager();
        GetPersistentManager().UnloadStream("library/velka default resources");
        SerializedFileDescription description;
        description.typeTrees = true;
        AddBuiltinShaderResources(description, false);
        AddSplashScreenTextureFixtures(description);
        if (without >= 0)
            std::erase_if(description.objects, [&](const auto& object) { return object.localID == without; });
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The file is written to the test's own folder and the library path is remapped to it.
        // Both must be done before InitializeBuiltinResources, which looks the file up under the
        // library path.
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
    }
    // Selects the shadow path through the device's abilities, and so has to be called before the
    // frame is drawn. The full path takes 11 targets and has three shadow groups, the simple one 4
    // targets and one group.
    void UseFullPath(bool full)
    {
        gGraphicsCaps.shaderCaps = full ? 30 : 20;
        gGraphicsCaps.maxTexUnits = full ? 16 : 8;
    }
    // A full-screen (or overlay) call at elapsed seconds since the timer began.
    void DrawAt(double elapsed, bool fullScreen = true)
    {
        // Each call restarts the timer at 100, so it begins a new splash: an elapsed time of 2.5
        // draws at a clock of 102.5. To draw a second frame of the same splash, a test has to move
        // s_Now itself and call DrawSplashScreen.
        s_Now = 100.0;
        BeginSplashScreenTimer();
        s_Now = 100.0 + elapsed;
        // Cleared after the timer starts and just before drawing, so that the log and the recorded
        // quads hold this one frame only.
        m_Device.ClearLog();
        s_Drawn.clear();
        DrawSplashScreen(fullScreen);
    }
    // The result keeps the order of the device's log, not that of the prefixes, so asking for
    // several prefixes also checks the sequence of events.
    std::vector<std::string> LinesStartingWith(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    out.push_back(line);
        return out;
    }
    // "WxH samples" of every colour surface made, in order.
    std::vector<std::string> CreatedTargets() const
    {
        std::vector<std::string> out;
        for (const std::string& line : LinesStartingWith({"CreateRenderColorSurface"}))
        {
            // The size is the word after the one with "tex=": a line holding "tex=7 256x256
            // samples=8" gives "256x256 samples=8". A line without "samples=" is a refused surface
            // and gives "256x256 failed".
            const size_t size = line.find(' ', line.find("tex=")) + 1;
            const size_t samples = line.find("samples=");
            out.push_back(line.substr(size, line.find(' ', size) - size) +
                          (samples == std::string::npos ? " failed" : " " + line.substr(samples, line.find(' ', samples) - samples)));
        }
        return out;
    }

    TexturesHooks m_SavedHooks;
};

TEST_F(SplashFrameTest, EachPathTakesItsTargetsAndGivesThemBackEveryFrame)
{
    // Both lists of sides start with 256 and 128. The simple path then adds 128 and 64 once, the
    // full path 128, 64 and 32 three times. A mask of 0 leaves a single sample.
    const struct
    {
        bool full;
        uint32_t allowed; // sample counts the device's masks allow
        int samples;
        std::vector<int> sides;
    } cases[] = {
        {false, (1u << 2) | (1u << 4) | (1u << 8), 8, {256, 128, 128, 64}},
        {true, (1u << 2) | (1u << 4) | (1u << 8), 8, {256, 128, 128, 64, 32, 128, 64, 32, 128, 64, 32}},
        // Eight refused: the most the device allows.
        {false, (1u << 2) | (1u << 4), 4, {256, 128, 128, 64}},
        {true, 0, 1, {256, 128, 128, 64, 32, 128, 64, 32, 128, 64, 32}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sides.size() << " targets, " << c.samples << " samples");
        UseFullPath(c.full);
        // Only the depth masks are narrowed. The colour masks still allow 8 samples, so the case
        // that expects 4 shows that the count must suit depth as well.
        for (uint32_t& mask : gGraphicsCaps.msaaMaskDepth)
            mask = c.allowed;
        // Multisampled ones come with a resolved surface to read from.
        std::vector<std::string> expected;
        for (int side : c.sides)
        {
            const std::string size = std::to_string(side) + "x" + std::to_string(side);
            expected.push_back(size + " samples=" + std::to_string(c.samples));
            if (c.samples > 1)
                expected.push_back(size + " samples=1");
        }
        // Without an emptied pool, a case would be given targets left by the one before, and the
        // list of created surfaces would come out short.
        GetRenderBufferManager().Cleanup();
        DrawAt(2.5);
        EXPECT_EQ(CreatedTargets(), expected);
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
        // The pool counts targets, not surfaces: the first case makes 8 surfaces but leaves 4 free
        // entries, since a resolved surface belongs to its multisampled target.
        EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), int(c.sides.size()));
        // The next frame takes the same ones from the pool.
        DrawAt(2.6);
        EXPECT_TRUE(CreatedTargets().empty());
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
        EXPECT_EQ(LinesStartingWith({"PresentFrame"}).size(), 1u);
    }
}

TEST_F(SplashFrameTest, TheFlatLogoCastsOnePlaneAndTheReceiverGetsItsValues)
{
    // Shadow groups per path, indexed by the bool: groups[false] is 1 and groups[true] is 3.
    const int groups[] = {1, 3};
    for (const bool full : {false, true})
    {
        UseFullPath(full);
        DrawAt(2.5);
        // Flat from about 1.922 s: every triangle in the one plane z = 0.
        const std::vector<std::string> ends = LinesStartingWith({"ImmediateEnd"});
        // This gives 12 blur quads on the simple path and 60 on the full one. With a caster for
        // each group and one receiver, the frame ends 1 + 12 + 1 = 14 or 3 + 60 + 1 = 64 batches.
        const int blurQuads = full ? 3 * 2 * (2 + 4 + 4) : 2 * (2 + 4);
        ASSERT_EQ(int(ends.size()), groups[full] + blurQuads + 1) << full;
        // 28 triangles of 3 vertices make the 84.
        EXPECT_EQ(ends.front(), "ImmediateEnd vertices=84") << "the first group's caster: the plane of all 28";
        // Each group is its caster followed by its share of the blur quads. On the full path that
        // is 60 / 3 = 20, so the casters sit at 0, 21 and 42 and the receiver at 63. The simple
        // path has no further group and skips the loop.
        for (int g = 1; g < groups[full]; ++g)
            EXPECT_EQ(ends[size_t(g * (1 + blurQuads / groups[full]))], "ImmediateEnd vertices=0") << "no planes left for group " << g;
        EXPECT_EQ(ends.back(), "ImmediateEnd vertices=84") << "the receiver: every triangle";

        const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        int index = -1;
        ASSERT_TRUE(IsBuiltinMatrixParam("_World2Shadow1", index));
        // Each row holds one plane as normal and distance. Row 0 is z = 0, with the sign of its
        // normal left open, and unused rows must be zero.
        const Matrix4x4f& planes = values.GetMatrix(index);
        EXPECT_EQ(planes.Get(0, 0), 0.0f);
        EXPECT_EQ(planes.Get(0, 1), 0.0f);
        EXPECT_EQ(std::fabs(planes.Get(0, 2)), 1.0f);
        EXPECT_EQ(planes.Get(0, 3), 0.0f);
        for (int r = 1; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(planes.Get(r, c), 0.0f) << "no plane " << r;
        // The splash's animation time, which starts at 0.5 s and runs at 0.8 of real speed. Here t
        // = 1.6, so the light's z is -(10 * 2.6^3 + 200) = -375.76.
        const float t = (2.5f - 0.5f) * 0.8f;
        ASSERT_TRUE(IsBuiltinVectorParam("velka_LightPosition0", index));
        EXPECT_FLOAT_EQ(values.GetVector(index).z, -(10.0f * (t + 1) * (t + 1) * (t + 1) + 200.0f));
        ASSERT_TRUE(IsBuiltinVectorParam("velka_LightColor0", index));
        EXPECT_FLOAT_EQ(values.GetVector(index).x, 1.5f);
        ASSERT_TRUE(IsBuiltinVectorParam("velka_LightColor1", index));
        EXPECT_FLOAT_EQ(values.GetVector(index).y, 18.0f / 255.0f);
        // White from t = 1 / 0.69 on.
        const std::vector<std::string> colours = LinesStartingWith({"ImmediateColor"});
        ASSERT_FALSE(colours.empty());
        EXPECT_EQ(colours.back(), "ImmediateColor 1 1 1 1");
    }
}

TEST_F(SplashFrameTest, TheLogoAndTextQuadsFollowTheLayoutAndFade)
{
    // While opaque, the logo goes through the blit shader in full white. Once fading, it uses the
    // default GUI material with a grey of 128 and the same alpha as the text, which stays white
    // throughout.
    const struct
    {
        double elapsed;
        int w, h;
        ColorRGBA32 logo;
        std::string logoShader;
        uint8_t textAlpha;
    } cases[] = {
        {2.5, 640, 480, ColorRGBA32(255, 255, 255, 255), "Hidden/Internal-BlitCopy", 255},
        {4.0, 640, 480, ColorRGBA32(128, 128, 128, 165), "", 165},
        {4.4, 2560, 1440, ColorRGBA32(128, 128, 128, 0), "", 0},
    };
    for (const auto& c : cases)
    {
        s_GUIScreenWidth = c.w;
        s_GUIScreenHeight = c.h;
        DrawAt(c.elapsed);
        // The layout comes from the splash's own function, so this test checks where the quads are
        // placed from it, not the layout's numbers.
        const SplashLayout l = GetSplashLayout(c.w, c.h);
        const float cx = float(c.w) * 0.5f, cy = float(c.h) * 0.5f;
        ASSERT_EQ(s_Drawn.size(), 2u) << c.elapsed;
        // The height is negative, so y is the far edge and the quad runs back from it. With a size
        // of 256 and a drop of 10 on a 480 high screen, it would go from 378 to 122. Halving is
        // done on integers, before the conversion to float.
        EXPECT_EQ(s_Drawn[0].rect, Rectf(cx - float(l.size / 2), cy + float(l.size / 2 + l.logoDrop), float(l.size), float(-l.size)));
        // The logo is drawn from a pooled render target, not from a texture of the file. Only the
        // start of its name is compared.
        EXPECT_EQ(s_Drawn[0].texture.rfind("TempBuffer", 0), 0u) << s_Drawn[0].texture;
        EXPECT_EQ(s_Drawn[0].color, c.logo) << c.elapsed;
        EXPECT_EQ(s_Drawn[0].shader, c.logoShader) << c.elapsed;
        EXPECT_EQ(s_Drawn[1].texture, "VelkaSplash-text.png");
        EXPECT_EQ(s_Drawn[1].rect, Rectf(cx - float(l.textWidth / 2), cy + float(l.textOffsetY + l.textHeight / 2), float(l.textWidth),
                                         float(-l.textHeight)));
        EXPECT_EQ(s_Drawn[1].color, ColorRGBA32(255, 255, 255, c.textAlpha)) << c.elapsed;
        EXPECT_EQ(s_Drawn[1].shader, "");
    }
    // Before 0.5 s only the cleared background, presented.
    DrawAt(0.2);
    EXPECT_TRUE(s_Drawn.empty());
    EXPECT_TRUE(CreatedTargets().empty());
    EXPECT_EQ(LinesStartingWith({"BeginFrame", "EndFrame", "PresentFrame"}),
              (std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame"}));
}

TEST_F(SplashFrameTest, TheOverlayFadesTheBackgroundOverTheFrameForHalfASecond)
{
    const struct
    {
        double sinceStart;
        int drawn;
        // The alpha falls in a straight line from 128 at 4.5 s to 0 at 5.0 s, so 4.75 s gives 64.
        // At exactly 5.0 s the quad is still drawn, though fully transparent; after that there is
        // none.
        uint8_t alpha;
    } cases[] = {{4.5, 1, 128}, {4.75, 1, 64}, {5.0, 1, 0}, {5.1, 0, 0}};
    for (const auto& c : cases)
    {
        DrawAt(c.sinceStart, false);
        // The overlay is drawn into a frame that belongs to the caller, so it must neither begin
        // nor present one, and it needs no targets.
        EXPECT_TRUE(LinesStartingWith({"BeginFrame", "PresentFrame", "CreateRenderColorSurface"}).empty()) << c.sinceStart;
        ASSERT_EQ(int(s_Drawn.size()), c.drawn) << c.sinceStart;
        if (c.drawn == 0)
            continue;
        EXPECT_EQ(s_Drawn[0].texture, "VelkaSplashBack.png");
        // The quad reaches 10 units past the 640 by 480 screen in width and height.
        EXPECT_EQ(s_Drawn[0].rect, Rectf(0, 0, 650, 490));
        EXPECT_EQ(s_Drawn[0].color, ColorRGBA32(128, 128, 128, c.alpha)) << c.sinceStart;
    }
}

TEST_F(SplashFrameTest, RefusedTargetsLeaveTheBackgroundForTheRestOfTheSplash)
{
    LogCapture log;
    UseFullPath(true);
    m_Device.m_FailColorSurfaces = true;
    DrawAt(2.5);
    // The logo's colour surface and its resolved one; nothing after that.
    EXPECT_EQ(CreatedTargets(), (std::vector<std::string>{"256x256 failed", "256x256 failed"}));
    EXPECT_TRUE(s_Drawn.empty());
    EXPECT_TRUE(LinesStartingWith({"ImmediateBegin"}).empty());
    // The frame is still begun, cleared and presented. The clear colour is 34, 44 and 55 out of
    // 255.
    EXPECT_EQ(LinesStartingWith({"BeginFrame", "Clear ", "EndFrame", "PresentFrame"}),
              (std::vector<std::string>{"BeginFrame", "Clear flags=7 color=(0.133333,0.172549,0.215686,1) depth=1 stencil=0", "EndFrame",
                                        "PresentFrame"}));
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    // The next frame of the same splash asks for nothing.
    s_Now += 0.1;
    m_Device.ClearLog();
    DrawSplashScreen(true);
    EXPECT_TRUE(CreatedTargets().empty());
    EXPECT_EQ(LinesStartingWith({"PresentFrame"}).size(), 1u);
    int failures = 0;
    for (const std::string& m : log.Messages())
        failures += m.find("RenderTexture.Create failed") != std::string::npos ? 1 : 0;
    // Counted over both frames: the first reports the failure, the second does not try again.
    EXPECT_EQ(failures, 1);
    // A device that gives them again draws the logo in the next splash.
    m_Device.m_FailColorSurfaces = false;
    // Empties the pool so that the next frame has to create its targets on the device that now
    // grants them.
    GetRenderBufferManager().Cleanup();
    DrawAt(2.5);
    EXPECT_EQ(s_Drawn.size(), 2u);
}

TEST_F(SplashFrameTest, AMissingSplashShaderEndsTheSplashAtOnce)
{
    // Each shader is left out on a path that needs it; the two receivers are each paired with
    // their own path.
    const struct
    {
        SInt64 localID;
        const char* name;
        bool full;
    } cases[] = {
        {kSplashShadowCasterShaderLocalID, "Internal-SplashShadowCaster.shader", true},
        {kSplashShadowBlurShaderLocalID, "Internal-SplashShadowBlur.shader", false},
        {kSplashShadowReceiverShaderLocalID, "Internal-SplashShadowReceiver.shader", true},
        {kSplashShadowReceiverSimpleShaderLocalID, "Internal-SplashShadowReceiverSimple.shader", false},
        {kSplashBlitCopyShaderLocalID, "Internal-BlitCopy.shader", true},
    };
    for (const auto& c : cases)
    {
        // The materials made from the previous file must go before its resources are destroyed.
        // The next draw then has to look the shaders up again and meets the gap.
        CleanupSplashScreenMaterials();
        LoadSplashBuiltins(c.localID);
        UseFullPath(c.full);
        // Made anew for each case and after loading, so that it holds only the messages of this
        // one draw.
        LogCapture log;
        DrawAt(1.0);
        EXPECT_TRUE(m_Device.Lines().empty() || LinesStartingWith({"BeginFrame", "PresentFrame"}).empty()) << c.name;
        EXPECT_TRUE(s_Drawn.empty()) << c.name;
        // At 1.0 s a complete splash would still be running, so only the missing shader can have
        // ended it.
        EXPECT_TRUE(IsSplashScreenFinished()) << c.name;
        int reported = 0;
        for (const std::string& m : log.Messages())
            reported += m.find(std::string("The resource ") + c.name + " could not be loaded from the resource file!") != std::string::npos;
        EXPECT_EQ(reported, 1) << c.name;
    }
}
} // namespace
} // namespace splashframetest
