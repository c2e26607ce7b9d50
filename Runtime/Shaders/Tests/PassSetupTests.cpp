// Pass setup: state keys, the render-state resolution with its stencil
// rules, the device calls of ApplyPass in order, and grab passes.
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{

// Pins the hash to fixed results, so a change to the algorithm or to how the floats are fed in
// shows up here even if it stays consistent with itself.
TEST(PassStateKey, MurmurOfTheFloats)
{
    const float one[] = {1.0f};
    const float two[] = {5.0f, 10.0f};
    EXPECT_EQ(Corvex::ComputeStateKeyOfValues(one, 1), 0x52B93761u);
    EXPECT_EQ(Corvex::ComputeStateKeyOfValues(two, 2), 0xEB3C2DF0u);
    // The count alone decides how much is hashed: with 0 the key is 0, although the array holds
    // two floats.
    EXPECT_EQ(Corvex::ComputeStateKeyOfValues(two, 0), 0u);
}

class PassSetupTest : public ShaderRuntimeTest
{
protected:
    // Returns a reference into the shader and does not check for an empty list, so callers assert
    // that the conversion gave a shader first and keep it alive while they use the pass.
    Corvex::Pass& FirstPass(const IntShaderPtr& s) { return *s->subShaders[0]->passes[0]; }
    Corvex::FastPropertyName Name(const char* text) { return Corvex::FastPropertyName(text); }
};

// Stencil values without a Front or Back suffix go to the faces that culling leaves visible,
// suffixed ones to the face they name. Stencil is enabled once a visible face has a comparison or
// operation set, even if the result equals the defaults.
TEST_F(PassSetupTest, StencilFacesFollowCullAndExplicitSets)
{
    struct Case
    {
        const char* state;
        bool enabled;
        // The order must match the arrays built from the resolved state below. A face whose set is
        // not in use reads {8, 0, 0, 0}.
        int front[4]; // comparison, pass, fail, depth fail
        int back[4];
    };
    // In the fifth row, Comp Equal first gives both faces comparison 3, then CompBack Less turns
    // the back one into 2 and ZFailBack Invert sets its depth fail to 5, while the front stays {3,
    // 0, 0, 0}. In the last row a reference and a read mask alone do not enable stencil.
    const Case cases[] = {
        {"", false, {8, 0, 0, 0}, {8, 0, 0, 0}},
        {"Cull Front Stencil { Comp Equal Pass Replace }", true, {8, 0, 0, 0}, {3, 2, 0, 0}},
        {"Cull Back Stencil { Comp Equal Pass Replace }", true, {3, 2, 0, 0}, {8, 0, 0, 0}},
        {"Cull Off Stencil { Comp Equal Fail Zero }", true, {3, 0, 1, 0}, {3, 0, 1, 0}},
        {"Cull Off Stencil { Comp Equal CompBack Less ZFailBack Invert }", true, {3, 0, 0, 0}, {2, 0, 0, 5}},
        {"Cull Back Stencil { PassFront IncrSat }", true, {8, 3, 0, 0}, {8, 0, 0, 0}},
        // A value naming a property puts its set in use even when it reads 8.
        {"Cull Back Stencil { Comp [_StencilComp] }", true, {8, 0, 0, 0}, {8, 0, 0, 0}},
        {"Stencil { Ref 4 ReadMask 7 }", false, {8, 0, 0, 0}, {8, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        IntShaderPtr s = Convert(ShaderText("St", "Properties { _StencilComp (\"c\", Float) = 8 } SubShader { " + PassText(c.state) + "}"));
        ASSERT_TRUE(s) << c.state;
        Corvex::PropertySheet sheet;
        // This sheet is built by hand and has no tie to the shader, so the 8 from the Properties
        // block has to be set again here.
        sheet.SetFloat(Name("_StencilComp"), 8.0f);
        const Corvex::PassResolvedState r = FirstPass(s).ResolveState(&sheet, GetDefaultPassContext());
        EXPECT_EQ(r.stencil.stencilEnable, c.enabled) << c.state;
        const int front[4] = {r.stencil.stencilFuncFront, r.stencil.stencilPassOpFront, r.stencil.stencilFailOpFront,
                              r.stencil.stencilZFailOpFront};
        const int back[4] = {r.stencil.stencilFuncBack, r.stencil.stencilPassOpBack, r.stencil.stencilFailOpBack,
                             r.stencil.stencilZFailOpBack};
        // Copied into vectors because EXPECT_EQ on plain arrays would compare their addresses, not
        // their elements.
        EXPECT_EQ(std::vector<int>(front, front + 4), std::vector<int>(c.front, c.front + 4)) << c.state;
        EXPECT_EQ(std::vector<int>(back, back + 4), std::vector<int>(c.back, c.back + 4)) << c.state;
    }
}

TEST_F(PassSetupTest, ValuesAreConvertedAndClamped)
{
    IntShaderPtr s =
        Convert(ShaderText("Cl", "SubShader { " +
                                     PassText("ZTest [_Z] Cull [_Cull] Blend [_Src] [_Dst] ColorMask [_Mask] Offset [_Slope], [_Bias] "
                                              "ZWrite [_ZW] Stencil { ReadMask [_Read] }") +
                                     "}"));
    ASSERT_TRUE(s);
    Corvex::PropertySheet sheet;
    // Nearly every value is out of range or fractional, so that each conversion rule shows: 42 is
    // clamped to 8, -3 to 0, 99 to 10, 1e9 to 15 and 300 to 255. Only the slope is a float in the
    // resolved state and keeps its fraction.
    const std::pair<const char*, float> values[] = {{"_Z", 42.0f},    {"_Cull", -3.0f}, {"_Src", 99.0f}, {"_Dst", 4.9f},   {"_Mask", 1e9f},
                                                    {"_Slope", 2.5f}, {"_Bias", -7.8f}, {"_ZW", 0.25f},  {"_Read", 300.0f}};
    for (const auto& [name, value] : values)
        sheet.SetFloat(Name(name), value);
    const Corvex::PassResolvedState r = FirstPass(s).ResolveState(&sheet, GetDefaultPassContext());
    EXPECT_EQ(r.depth.depthFunc, 8);
    EXPECT_EQ(int(r.raster.cullMode), 0);
    EXPECT_EQ(r.blend.srcBlend, 10);
    // 4.9 becomes 4: the fraction is cut off, not rounded.
    EXPECT_EQ(r.blend.dstBlend, 4);
    EXPECT_EQ(r.blend.renderTargetWriteMask, 15u);
    EXPECT_EQ(r.raster.slopeScaledDepthBias, 2.5f);
    // Truncation goes toward zero; rounding down or to nearest would both give -8.
    EXPECT_EQ(r.raster.depthBias, -7);
    // The switch is tested as a float against zero. Cutting 0.25 to an integer first would turn
    // depth writes off.
    EXPECT_TRUE(r.depth.depthWrite);
    EXPECT_EQ(r.stencil.readMask, 255);
    // The ZTest pair holds the property with a constant of 0.
    EXPECT_EQ(FirstPass(s).StateValue(Corvex::kPassZTest).constant, 0.0f);
    EXPECT_EQ(FirstPass(s).StateValue(Corvex::kPassZTest).property, Name("_Z").index);
}

// The shaders are set first, then blend, depth, raster and stencil state, and a state object that
// is already bound is not set again.
TEST_F(PassSetupTest, ApplyPassDeviceCalls)
{
    IntShaderPtr s = Convert(ShaderText("A", "SubShader { " + PassText("Stencil { Ref 3 Comp Equal } ZWrite Off") + "}"));
    ASSERT_TRUE(s);
    Corvex::Pass& pass = FirstPass(s);
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    struct Case
    {
        const char* what;
        bool threadable;
        bool stencilAllowed;
        std::vector<std::string> lines;
    };
    // The rows share one pass and one device, so their order matters. The second row repeats the
    // first and logs only the shader call because the first bound all four states. The third
    // relies on that too: only the stencil reference is left to send. The main-thread row logs a
    // single call.
    const Case cases[] = {
        {"threadable, stencil allowed",
         true,
         true,
         {"SetShadersThreadable V F - - -", "SetBlendState #0", "SetDepthState #0", "SetRasterState #0", "SetStencilState #0 ref=3"}},
        {"state already bound", true, true, {"SetShadersThreadable V F - - -"}},
        {"stencil owned by the render loop", true, false, {"SetShadersThreadable V F - - -", "SetPassStencilRef 3"}},
        {"main-thread device", false, true, {"SetShadersMainThread V F - - -"}},
    };
    for (const Case& c : cases)
    {
        m_Device.SetThreadable(c.threadable);
        gPassStencilAllowed = c.stencilAllowed;
        // Drops only the recorded lines. The states bound by earlier rows stay bound, which the
        // second and third rows need.
        m_Device.ClearLog();
        const ChannelAssigns* channels = pass.ApplyPass(0, nullptr, context, nullptr);
        EXPECT_EQ(m_Device.Lines(), c.lines) << c.what;
        ASSERT_NE(channels, nullptr);
        // No BIND: the vertex channel feeds the vertex input.
        EXPECT_EQ(channels->targetMap, 1u) << c.what;
    }
}

TEST_F(PassSetupTest, StateKeysAndUndeclaredProperties)
{
    // Declared floats: the caller's key stands, an unknown key takes the first entry.
    IntShaderPtr declared = Convert(ShaderText("D", "Properties { _ZT (\"z\", Float) = 4 } SubShader { " + PassText("ZTest [_ZT]") + "}"));
    ASSERT_TRUE(declared);
    Corvex::Pass& d = FirstPass(declared);
    EXPECT_FALSE(d.StateUsesUndeclaredProperties());
    Corvex::PropertySheet sheet;
    // Differs from the declared default of 4, so the shader's own value and the sheet's can be
    // told apart.
    sheet.SetFloat(Name("_ZT"), 3.0f);
    m_Device.ClearLog();
    d.ApplyPass(12345, &sheet, GetDefaultPassContext(), nullptr);
    // The unknown key 12345 adds no entry; the cache keeps the one it had.
    EXPECT_EQ(d.GetStateCache().size(), 1u);

    // An undeclared one is keyed by its values at each draw.
    IntShaderPtr undeclared = Convert(ShaderText("U", "SubShader { " + PassText("ZTest [_ZT]") + "}"));
    ASSERT_TRUE(undeclared);
    Corvex::Pass& u = FirstPass(undeclared);
    EXPECT_TRUE(u.StateUsesUndeclaredProperties());
    ASSERT_EQ(u.GetStateProperties().size(), 1u);
    u.ApplyPass(0, &sheet, GetDefaultPassContext(), nullptr);
    // One entry was there before the draw and the draw adds one for the value 3. The assertion
    // also guards the index 1 used below.
    ASSERT_EQ(u.GetStateCache().size(), 2u);
    const float three[] = {3.0f};
    // The key comes from the property values, not from the 0 passed by the caller.
    EXPECT_EQ(u.GetStateCache()[1].key, Corvex::ComputeStateKeyOfValues(three, 1));
    EXPECT_EQ(u.GetStateCache()[1].depth->sourceState.depthFunc, 3);
    u.ApplyPass(0, &sheet, GetDefaultPassContext(), nullptr);
    // The same sheet value gives the same key, so the second draw finds the entry and does not add
    // another.
    EXPECT_EQ(u.GetStateCache().size(), 2u);
    // Both passes' properties reach the shader-wide list.
    EXPECT_EQ(undeclared->stateProperties.size(), 1u);
}

TEST_F(PassSetupTest, StencilReferenceFromAPropertyAndProgramProperties)
{
    IntShaderPtr s = Convert(
        ShaderText("R", "SubShader { Pass { Stencil { Ref [_Ref] } Program \"vp\" { " +
                            GlcoreSubProgram("V", "", "Vector 0 [_Color] Vector 1 [_Color] Matrix 2 [_Mat] SetTexture 0 [_MainTex] 2D 0") +
                            "} Program \"fp\" { " + GlcoreSubProgram("F", "", "Vector 0 [_Tint]") + "} } }"));
    ASSERT_TRUE(s);
    Corvex::Pass& pass = FirstPass(s);
    const GpuProgramUsedNames& names = pass.GetProgramProperties();
    // Counted by name, not by use: _Color is bound twice but adds 16 once, giving 104 in all. _Ref
    // is read by the pass state, not by a program, so it is not among the four names.
    EXPECT_EQ(names.byteTotal, 4 + 16 + 68 + 16);
    EXPECT_EQ(names.names.size(), 4u);
    Corvex::PropertySheet sheet;
    sheet.SetFloat(Name("_Ref"), 7.0f);
    m_Device.ClearLog();
    pass.ApplyPass(0, &sheet, GetDefaultPassContext(), nullptr);
    const std::vector<std::string> lines = m_Device.Lines();
    // Calling back() or front() on an empty vector is undefined, so the test must stop here if
    // nothing was logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "SetStencilState #0 ref=7");
    // The vertex program's 2 vectors and a matrix, the fragment's one vector.
    EXPECT_EQ(lines.front(), "SetShadersThreadable V F - - - buffer1=" + std::to_string(16 * 2 + 68 + 12) + " buffer2=16");
}

// What the fake grab hooks record and the few settings they read.
struct GrabLog
{
    std::vector<std::string> lines;
    // Starts at 1 because the number is cast to a pointer and 0 would give a null texture.
    int nextTexture = 1;
    bool camera = true;
};
// The hooks are lambdas without captures and cannot see the fixture, so they reach its log through
// this pointer. It is valid only between SetUp and TearDown.
GrabLog* g_GrabLog = nullptr;

// Replaces the grab pass hooks with fakes that create no textures and write each texture call as
// one line of text, so a test can compare the whole sequence.
class GrabPassTest : public PassSetupTest
{
protected:
    void SetUp() override
    {
        PassSetupTest::SetUp();
        g_GrabLog = &m_Log;
        m_Saved = GetGrabPassHooks();
        GrabPassHooks hooks;
        // The log's own address serves as a non-null camera; the camera info hook ignores the
        // pointer it gets.
        hooks.getCurrentCamera = []() -> void* { return g_GrabLog->camera ? g_GrabLog : nullptr; };
        // Fractions on both sides of one half show rounding to nearest: the origin 1.4, 2.6
        // becomes 1,3 and the size 63.6 by 32.2 becomes 64x32 in the expected lines.
        hooks.getCameraInfo = [](void*, GrabPassCameraInfo& info) {
            info.pixelWidth = 63.6f;
            info.pixelHeight = 32.2f;
            info.renderX = 1.4f;
            info.renderY = 2.6f;
            info.renderWidth = 63.6f;
            info.renderHeight = 32.2f;
            info.hdr = true;
        };
        hooks.renderTexturesEnabled = []() { return true; };
        hooks.getTempBuffer = [](int w, int h, int depth, int format, int flags, int colorSpace, int aa) -> void* {
            // The handle is just a counter value in pointer form. The other hooks cast it back to
            // a number and must not dereference it.
            const intptr_t id = g_GrabLog->nextTexture++;
            g_GrabLog->lines.push_back("temp rt" + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h) + " depth=" +
                                       std::to_string(depth) + " format=" + std::to_string(format) + " flags=" + std::to_string(flags) +
                                       " space=" + std::to_string(colorSpace) + " aa=" + std::to_string(aa));
            return reinterpret_cast<void*>(id);
        };
        hooks.releaseTempBuffer = [](void* t) { g_GrabLog->lines.push_back("release rt" + std::to_string(reinterpret_cast<intptr_t>(t))); };
        hooks.setName = [](void* t, const char* name) {
            g_GrabLog->lines.push_back("name rt" + std::to_string(reinterpret_cast<intptr_t>(t)) + " " + name);
        };
        hooks.grabPixels = [](void* t, int x, int y, int w, int h) {
            g_GrabLog->lines.push_back("grab rt" + std::to_string(reinterpret_cast<intptr_t>(t)) + " " + std::to_string(x) + "," +
                                       std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
        };
        hooks.setFilterMode = [](void* t, int mode) {
            g_GrabLog->lines.push_back("filter rt" + std::to_string(reinterpret_cast<intptr_t>(t)) + " " + std::to_string(mode));
        };
        // The hook receives a property index, so the name is rebuilt from it to keep the log
        // readable.
        hooks.setGlobalProperty = [](void* t, int name) {
            Corvex::FastPropertyName n;
            n.index = name;
            g_GrabLog->lines.push_back("bind rt" + std::to_string(reinterpret_cast<intptr_t>(t)) + " " + n.GetName());
        };
        SetGrabPassHooks(hooks);
        // With this at 0, a sub-shader holding a grab pass is dropped during conversion, as the
        // last test shows.
        gGraphicsCaps.npotRenderTextures = 1;
        gGraphicsCaps.hasRenderToTexture = true;
    }
    void TearDown() override
    {
        // Must come before the hooks are restored and the log pointer is cleared: a texture still
        // held has a fake handle that only the fake hooks can take.
        Corvex::GrabPass::Reset();
        SetGrabPassHooks(m_Saved);
        g_GrabLog = nullptr;
        PassSetupTest::TearDown();
    }
    GrabLog m_Log;
    GrabPassHooks m_Saved;
};

TEST_F(GrabPassTest, NamedGrabsOncePerFrameUnnamedEveryTime)
{
    IntShaderPtr s = Convert(
        ShaderText("G", "SubShader { GrabPass { } GrabPass { } GrabPass { \"_Screen\" } GrabPass { \"_Screen\" } " + PassText("") + "}"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->subShaders[0]->passes.size(), 5u);
    // Applies the four grab passes and leaves out the ordinary fifth one. A grab pass draws
    // nothing itself, so it returns no channels.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->subShaders[0]->passes[size_t(i)]->ApplyPass(0, nullptr, GetDefaultPassContext(), nullptr), nullptr);
    // The second unnamed grab releases rt1 before it takes rt2. The first _Screen grab takes rt3,
    // and the second one only sets the filter and binds rt3 again, with no new grab.
    const std::vector<std::string> expected = {
        "temp rt1 64x32 depth=2 format=9 flags=0 space=0 aa=1",
        "name rt1 GrabPass Temp",
        "grab rt1 1,3 64x32",
        "filter rt1 1",
        "bind rt1 _GrabTexture",
        "release rt1",
        "temp rt2 64x32 depth=2 format=9 flags=0 space=0 aa=1",
        "name rt2 GrabPass Temp",
        "grab rt2 1,3 64x32",
        "filter rt2 1",
        "bind rt2 _GrabTexture",
        "temp rt3 64x32 depth=2 format=9 flags=0 space=0 aa=1",
        "name rt3 GrabPass Temp",
        "grab rt3 1,3 64x32",
        "filter rt3 1",
        "bind rt3 _Screen",
        "filter rt3 1",
        "bind rt3 _Screen",
    };
    EXPECT_EQ(m_Log.lines, expected);
    m_Log.lines.clear();
    Corvex::GrabPass::ReleaseTextures();
    // rt1 was already released by the second unnamed grab, so only the latest unnamed texture and
    // the named one are left.
    EXPECT_EQ(m_Log.lines, (std::vector<std::string>{"release rt2", "release rt3"}));
    m_Log.lines.clear();
    // A second release finds nothing held, so no texture is released twice.
    Corvex::GrabPass::ReleaseTextures();
    EXPECT_TRUE(m_Log.lines.empty());
}

TEST_F(GrabPassTest, WithoutACameraNothingHappens)
{
    IntShaderPtr s = Convert(ShaderText("G", "SubShader { GrabPass { } " + PassText("") + "}"));
    ASSERT_TRUE(s);
    // The camera hook now returns null, and the pass ends before it asks for a texture.
    m_Log.camera = false;
    EXPECT_EQ(s->subShaders[0]->passes[0]->ApplyPass(0, nullptr, GetDefaultPassContext(), nullptr), nullptr);
    EXPECT_TRUE(m_Log.lines.empty());
}

TEST_F(GrabPassTest, GrabPassesNeedRenderTextures)
{
    // Has to be cleared before Convert, since the sub-shader is dropped there and not when the
    // pass is applied.
    gGraphicsCaps.npotRenderTextures = 0;
    ConsoleCapture console;
    // The fallback sub-shader is added so that one remains after the drop and the conversion still
    // gives a shader.
    IntShaderPtr s = Convert(ShaderText("G", "SubShader { GrabPass { } " + PassText("Tags { \"LightMode\" = \"ForwardBase\" }") + "}" +
                                                 PassTextFallbackSubShader()));
    console.Finish();
    ASSERT_TRUE(s);
    // The grab pass is untagged, so its sub-shader cannot run at all.
    EXPECT_EQ(s->subShaders.size(), 1u);
}
} // namespace ShaderTest
