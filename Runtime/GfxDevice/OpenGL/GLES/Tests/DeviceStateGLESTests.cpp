// The device's state objects and draw loop against the recording GL: what
// reaches GL when state changes, and what each draw range issues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"

namespace
{
// Tests the cache that stands between the engine's state descriptions and GL, then the free
// functions that draw ranges and write matrices. The cache turns a description into a shared
// object, and applying an object sends only what differs from the current one, so most tests apply
// a chain of states and compare the log after each step. The order within a test is therefore part
// of it. StartState prepares the shared instance, while tests that need another setting build
// their own over the same API object.
class DeviceStateGLESTest : public FakeApiGLESTest
{
protected:
    // Init sends the default states, so the log is cleared last and a test sees only the calls it
    // causes itself.
    void StartState(bool forbidsZeroColorMask = false)
    {
        Start();
        state.Init(forbidsZeroColorMask);
        fake.ClearCalls();
    }
    // Uses the same factors and operation for colour and alpha, which is why the logged separate
    // calls repeat their values in pairs. Fields not named here stay zero.
    static GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t op, uint32_t mask = 15)
    {
        GfxBlendState b{};
        b.renderTargetWriteMask = mask;
        b.srcBlend = b.srcBlendAlpha = src;
        b.dstBlend = b.dstBlendAlpha = dst;
        b.blendOp = b.blendOpAlpha = op;
        return b;
    }
    // Built together with the fixture, before Start has run, so it must not be applied until
    // StartState has called Init.
    DeviceStateGLES state{api};
};
using DeviceStateGLES_ = DeviceStateGLESTest;

TEST_F(DeviceStateGLES_, ResetLeavesUnitsEmptyAndOpaqueDefaults)
{
    StartState();
    // The first unit, one in the middle and the last, so that a reset loop stopping short would
    // show.
    for (int unit : {0, 5, kGLESTextureUnits - 1})
    {
        // An unknown name matches no real texture, so the first bind on a unit is sent rather than
        // skipped.
        EXPECT_EQ(state.Unit(unit).texture, kGLUnknown);
        EXPECT_EQ(state.Unit(unit).sampler, 4);
        EXPECT_EQ(state.Unit(unit).target, 0);
    }
    EXPECT_EQ(state.ActiveUnit(), -1);
    EXPECT_EQ(state.UnitsInUse(), 0);
    EXPECT_EQ(state.CurrentDepth(), state.DefaultDepth());
    EXPECT_EQ(state.CurrentBlend()->sourceState.renderTargetWriteMask, 15u);
    EXPECT_TRUE(state.CurrentBlend()->sourceState.IsBlendingDisabled());
    EXPECT_EQ(state.CurrentRaster()->sourceState.cullMode, kCullBack);
    EXPECT_EQ(state.CurrentStencil()->sourceState.readMask, 255);
    EXPECT_EQ(state.CurrentStencil()->sourceState.stencilFuncBack, kFuncAlways);

    // The defaults reach GL in full: a state with the depth test on must not
    // be skipped because the reset only assumed it.
    DeviceStateGLES fresh(api);
    Start();
    fresh.Init(false);
    // IndexOf gives -1 for a line that was not logged. These checks ask only that each call was
    // made, not in which order.
    EXPECT_NE(IndexOf("glEnable(0x0B71)"), -1);
    EXPECT_NE(IndexOf("glDepthFunc(0x0203)"), -1);
    EXPECT_NE(IndexOf("glDepthMask(1)"), -1);
    EXPECT_NE(IndexOf("glColorMask(1, 1, 1, 1)"), -1);
    EXPECT_NE(IndexOf("glPolygonOffset(0, 0)"), -1);
    fake.ClearCalls();
    // Init has now really sent the depth state, so applying the same object again is skipped.
    fresh.ApplyDepthState(fresh.DefaultDepth());
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(DeviceStateGLES_, EqualDescriptionsShareOneObject)
{
    StartState();
    const size_t before = state.BlendStateCount();
    const DeviceBlendStateGLES* a = state.GetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd));
    const DeviceBlendStateGLES* b = state.GetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd));
    const DeviceBlendStateGLES* c = state.GetBlendState(Blend(kBlendSrcAlpha, kBlendOne, kBlendOpAdd));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Three requests but two distinct descriptions, since the second repeats the first, so the
    // count grows by 2.
    EXPECT_EQ(state.BlendStateCount(), before + 2);
    EXPECT_EQ(a->gl.srcColor, GL_SRC_ALPHA);
    EXPECT_EQ(a->gl.dstAlpha, GL_ONE_MINUS_SRC_ALPHA);
    // A disabled comparison has no GL function and is held as 0; the depth test is switched off
    // for it instead.
    EXPECT_EQ(state.GetDepthState(GfxDepthState{false, kFuncDisabled})->depthFunc, 0u);
    EXPECT_EQ(state.GetDepthState(GfxDepthState{false, kFuncGreater})->depthFunc, static_cast<GLenum>(GL_GREATER));
}

TEST_F(DeviceStateGLES_, NoColorOutputBlendState)
{
    StartState(false);
    const GfxBlendState& normal = state.NoColorOutputBlend()->sourceState;
    EXPECT_EQ(normal.renderTargetWriteMask, 0u);
    EXPECT_TRUE(normal.IsBlendingDisabled());

    DeviceStateGLES keeping(api);
    keeping.Init(true);
    const DeviceBlendStateGLES* kept = keeping.NoColorOutputBlend();
    // Where a zero colour mask is forbidden, all channels stay writable and the factors protect
    // the target: with the add equation, source * 0 + destination * 1 gives the destination back.
    // For example, 0.9 drawn over 0.4 leaves 0.4.
    EXPECT_EQ(kept->sourceState.renderTargetWriteMask, 15u);
    EXPECT_EQ(kept->gl.srcColor, GL_ZERO);
    EXPECT_EQ(kept->gl.dstColor, GL_ONE);
    EXPECT_EQ(kept->gl.srcAlpha, GL_ZERO);
    EXPECT_EQ(kept->gl.dstAlpha, GL_ONE);
}

TEST_F(DeviceStateGLES_, BlendTransitions)
{
    StartState();
    const DeviceBlendStateGLES* alpha = state.GetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd));
    state.ApplyBlendState(alpha, true);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glEnable(0x0BE2)", "glBlendFuncSeparate(0x0302, 0x0303, 0x0302, 0x0303)",
                                                      "glBlendEquationSeparate(0x8006, 0x8006)"}))
        << "opaque to blended sends the equations even though add equals the old one";

    fake.ClearCalls();
    state.ApplyBlendState(alpha, true);
    EXPECT_TRUE(fake.Calls().empty()) << "the same object twice";

    const DeviceBlendStateGLES* additive = state.GetBlendState(Blend(kBlendOne, kBlendOne, kBlendOpAdd));
    state.ApplyBlendState(additive, true);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glBlendFuncSeparate(0x0001, 0x0001, 0x0001, 0x0001)"})
        << "blended to blended: only the factors that changed";

    fake.ClearCalls();
    // The mask 8 | 1 is 9. Bit 8 is red and bit 1 is alpha, so glColorMask gets (1, 0, 0, 1).
    // Factors of one and zero with add mean no blending, so GL_BLEND goes off and the factors are
    // not sent.
    const DeviceBlendStateGLES* masked = state.GetBlendState(Blend(kBlendOne, kBlendZero, kBlendOpAdd, 8 | 1));
    state.ApplyBlendState(masked, true);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glColorMask(1, 0, 0, 1)", "glDisable(0x0BE2)"}));

    fake.ClearCalls();
    state.ApplyBlendState(state.GetBlendState(Blend(kBlendOne, kBlendZero, kBlendOpAdd)), true);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glColorMask(1, 1, 1, 1)"}) << "off to off disables nothing";
}

TEST_F(DeviceStateGLES_, EquationsTheContextLacksAreNotSent)
{
    // minMax is passed with each apply call, while advanced is set in the caps. An operation that
    // the context lacks must leave the equation alone: min without minMax sends none, and 21 needs
    // advanced even when minMax is true.
    struct Case
    {
        uint8_t op;
        bool minMax;
        bool advanced;
        std::vector<std::string> equations;
    };
    const std::vector<Case> cases = {
        {kBlendOpMin, false, false, {}},
        {kBlendOpMax, true, false, {"glBlendEquationSeparate(0x8008, 0x8008)"}},
        {kBlendOpSub, false, false, {"glBlendEquationSeparate(0x800A, 0x800A)"}},
        {21, true, false, {}},
        {21, true, true, {"glBlendEquation(0x9294)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.op));
        caps.hasAdvancedBlend = c.advanced;
        DeviceStateGLES local(api);
        Start();
        local.Init(false);
        // Turns blending on first. Otherwise the step under test would be a change from opaque to
        // blended, which sends the equations whether or not they changed.
        local.ApplyBlendState(local.GetBlendState(Blend(kBlendOne, kBlendOne, kBlendOpAdd)), c.minMax);
        fake.ClearCalls();
        // The destination factor changes from one to source alpha in every case, so exactly one
        // glBlendFuncSeparate is due even when the equation is held back.
        local.ApplyBlendState(local.GetBlendState(Blend(kBlendOne, kBlendSrcAlpha, c.op)), c.minMax);
        std::vector<std::string> equations = fake.CallsOf("glBlendEquationSeparate");
        // Advanced operations use the call with a single equation, so both names are gathered
        // before comparing. The lookup matches whole names; otherwise the separate calls would be
        // listed twice.
        for (const std::string& line : fake.CallsOf("glBlendEquation"))
            equations.push_back(line);
        EXPECT_EQ(equations, c.equations);
        EXPECT_EQ(fake.CountOf("glBlendFuncSeparate"), 1u) << "the factors change either way";
    }
}

TEST_F(DeviceStateGLES_, DepthTransitions)
{
    StartState();
    state.ApplyDepthState(state.GetDepthState(GfxDepthState{false, kFuncDisabled}));
    // No glDepthFunc is sent with the test off. Depth writes go off here and stay off in the
    // states below, so glDepthMask does not appear again.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glDisable(0x0B71)", "glDepthMask(0)"}));
    fake.ClearCalls();
    state.ApplyDepthState(state.GetDepthState(GfxDepthState{false, kFuncLess}));
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glEnable(0x0B71)", "glDepthFunc(0x0201)"}));
    fake.ClearCalls();
    state.ApplyDepthState(state.GetDepthState(GfxDepthState{false, kFuncGreater}));
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glDepthFunc(0x0204)"}) << "the test stays on between functions";
}

TEST_F(DeviceStateGLES_, RasterBiasAndCull)
{
    StartState();
    state.ApplyRasterState(state.GetRasterState(GfxRasterState{kCullBack, 3, 1.5f}));
    // The description gives the constant bias before the slope, but glPolygonOffset takes the
    // slope first, hence (1.5, 3).
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glPolygonOffset(1.5, 3)", "glEnable(0x8037)"}));
    fake.ClearCalls();
    state.ApplyRasterState(state.GetRasterState(GfxRasterState{kCullFront, 3, 1.5f}));
    EXPECT_EQ(fake.CountOf("glPolygonOffset"), 0u) << "an unchanged bias";
    EXPECT_EQ(fake.CountOf("glCullFace"), 1u);
    fake.ClearCalls();
    state.ApplyRasterState(state.GetRasterState(GfxRasterState{kCullFront, 0, 0.0f}));
    // A bias of zero still resets the offset as well as disabling it, so no old values remain for
    // a later state that turns it on.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glPolygonOffset(0, 0)", "glDisable(0x8037)"}));
}

TEST_F(DeviceStateGLES_, StencilSkipsOnlyWhenObjectAndReferenceMatch)
{
    StartState();
    const DeviceStencilStateGLES* current = state.CurrentStencil();
    // The object is already the current one; the new reference value alone makes this call go
    // through. Comparing only the pointer would lose it.
    state.ApplyStencilState(current, 3);
    const size_t afterFirst = fake.Calls().size();
    EXPECT_GT(afterFirst, 0u) << "a new reference reaches GL";
    state.ApplyStencilState(current, 3);
    EXPECT_EQ(fake.Calls().size(), afterFirst);
}

TEST_F(DeviceStateGLES_, TextureUnitsAndSharedSamplers)
{
    StartState();
    state.BindTexture(7, 2, 5, 2, false);
    EXPECT_EQ(fake.CountOf("glBindSampler"), 0u) << "no sampler objects without compute support";
    // The count is the highest unit used plus one: unit 5 gives 6.
    EXPECT_EQ(state.UnitsInUse(), 6);
    fake.ClearCalls();
    // Only the sampler kind differs from the bind before, so the texture itself is not bound
    // again.
    state.BindTexture(7, 2, 5, 4, false);
    EXPECT_EQ(fake.CountOf("glBindTexture"), 0u);

    GLuint deleted = 7;
    api.DeleteTexture(deleted);
    // GL may hand out a deleted name again. If the unit still remembered 7, binding a new texture
    // with that name would be skipped as already done.
    state.ForgetTexture(7);
    EXPECT_EQ(state.Unit(5).texture, kGLUnknown);
    fake.ClearCalls();
    state.BindTexture(7, 2, 5, 4, false);
    EXPECT_EQ(fake.CountOf("glBindTexture") + fake.CountOf("glBindTextureUnit"), 1u) << "a deleted texture's unit reaches GL again";

    fake.ClearCalls();
    // Two textures on two units with the same sampler kind share one sampler object, so one is
    // created and bound twice.
    state.BindTexture(7, 2, 5, 1, true);
    state.BindTexture(8, 2, 6, 1, true);
    EXPECT_EQ(fake.CountOf("glGenSamplers") + fake.CountOf("glCreateSamplers"), 1u) << "one shared sampler per kind";
    const GLuint bilinearClamp = state.SharedSampler(1);
    ASSERT_NE(bilinearClamp, 0u);
    EXPECT_EQ(fake.CallsOf("glBindSampler"), (std::vector<std::string>{"glBindSampler(5, " + std::to_string(bilinearClamp) + ")",
                                                                       "glBindSampler(6, " + std::to_string(bilinearClamp) + ")"}));
    state.ReleaseSamplers();
    // The stored name is zeroed on release, so a deleted sampler cannot be taken for a live one.
    EXPECT_EQ(state.SharedSampler(1), 0u);
}

TEST_F(DeviceStateGLES_, PrimitiveCounts)
{
    struct Case
    {
        int topology;
        int count;
        int primitives;
    };
    // Quads count as triangles: 8 vertices are 2 quads, so 4. A strip of 6 has 6 - 2 = 4 triangles
    // and a line strip 6 - 1 = 5 lines. A strip too short for one triangle gives 0 rather than a
    // negative count, as does an unknown topology.
    for (const Case& c : std::vector<Case>{{kPrimitiveTriangles, 6, 2},
                                           {kPrimitiveTriangleStrip, 6, 4},
                                           {kPrimitiveQuads, 8, 4},
                                           {kPrimitiveLines, 6, 3},
                                           {kPrimitiveLineStrip, 6, 5},
                                           {kPrimitivePoints, 6, 6},
                                           {kPrimitiveTriangleStrip, 1, 0},
                                           {17, 6, 0}})
        EXPECT_EQ(PrimitiveCountGLES(c.topology, c.count), c.primitives) << c.topology << " " << c.count;
}

struct AttributeLog
{
    std::vector<int> firstVertices;
    // Static so that it fits a plain function pointer; the log arrives through the user pointer
    // handed over beside it.
    static void Setup(void* user, int firstVertex, int) { static_cast<AttributeLog*>(user)->firstVertices.push_back(firstVertex); }
};

TEST_F(DeviceStateGLES_, EveryRangeDrawsWithItsOwnBaseVertex)
{
    // The second range starts at byte 12 of the index buffer, has 3 indices and a base vertex of
    // 4. Together the ranges have 6 / 3 + 3 / 3 = 3 triangles and 4 + 3 = 7 vertices.
    const DrawBuffersRange ranges[2] = {{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0}, {kPrimitiveTriangles, 12, 3, 4, 0, 3, 0}};
    for (bool baseVertex : {true, false})
    {
        SCOPED_TRACE(baseVertex);
        caps.hasBaseVertex = baseVertex;
        // The counts below are for one pass of the loop, so they rely on Start beginning with an
        // empty log.
        Start();
        AttributeLog log;
        const DrawResultGLES result = DrawRangesGLES(api, 9, ranges, 2, AttributeSetupGLES{&AttributeLog::Setup, &log});
        EXPECT_EQ(result.primitives, 3);
        EXPECT_EQ(result.vertices, 7);
        EXPECT_EQ(result.draws, 2);
        if (baseVertex)
        {
            // With base vertex support the attributes are set up once at vertex 0 and GL adds the
            // 4 itself. Without it, the attribute pointers have to be moved before the second
            // draw.
            EXPECT_EQ(log.firstVertices, std::vector<int>{0});
            EXPECT_EQ(fake.CallsOf("glDrawElements"), std::vector<std::string>{"glDrawElements(0x0004, 6, 0x1403, null)"});
            EXPECT_EQ(fake.CallsOf("glDrawElementsBaseVertex"),
                      std::vector<std::string>{"glDrawElementsBaseVertex(0x0004, 3, 0x1403, 0xc, 4)"});
        }
        else
        {
            EXPECT_EQ(log.firstVertices, (std::vector<int>{0, 4})) << "the attributes move to the second range";
            EXPECT_EQ(fake.CountOf("glDrawElements"), 2u);
            EXPECT_EQ(fake.CountOf("glDrawElementsBaseVertex"), 0u);
        }
    }
}

TEST_F(DeviceStateGLES_, RangesWithoutIndexBufferDrawArrays)
{
    Start();
    // With no index buffer the first vertex, 2, and the vertex count, 6, are used. An empty
    // attribute setup is accepted, and zero ranges draw nothing.
    const DrawBuffersRange ranges[1] = {{kPrimitiveLineStrip, 0, 0, 0, 2, 6, 0}};
    const DrawResultGLES result = DrawRangesGLES(api, 0, ranges, 1, AttributeSetupGLES{});
    EXPECT_EQ(fake.CallsOf("glDrawArrays"), std::vector<std::string>{"glDrawArrays(0x0003, 2, 6)"});
    EXPECT_EQ(result.primitives, 5);
    EXPECT_EQ(DrawRangesGLES(api, 0, ranges, 0, AttributeSetupGLES{}).draws, 0);
}

TEST_F(DeviceStateGLES_, BuiltinMatricesFollowTheDirtyBits)
{
    Start();
    BuiltinMatrixParamSlots slots;
    // The first number is the uniform location, as the logged call for location 3 shows below; the
    // last is nonzero for a matrix held in a uniform buffer.
    slots.entries[kShaderInstanceMatMVP] = {3, 4, 4, 0};
    slots.entries[kShaderInstanceMatM] = {5, 4, 4, 0};
    slots.entries[kShaderInstanceMatInvM] = {6, 4, 4, 0};
    slots.entries[kShaderInstanceMatMV] = {7, 4, 4, 77}; // in a uniform buffer: not a plain uniform
    TransformStateGLES transform;
    Matrix4x4f world = Matrix4x4f::identity;
    world.GetPtr()[12] = 2.0f; // translation x
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.GetPtr()[0] = 0.5f;
    transform.SetProjection(projection);
    transform.SetView(Matrix4x4f::identity);
    transform.SetWorld(world);

    // MVP, M and the inverse of M are written. MV is skipped as a uniform, but its matrix is still
    // computed, as the worldView check shows.
    EXPECT_EQ(WriteBuiltinMatricesGLES(api, slots, transform), 3);
    EXPECT_EQ(transform.dirty, static_cast<uint32_t>(TransformStateGLES::kProjectionDirty)) << "nothing clears the projection bit";
    ASSERT_EQ(fake.CountOf("glUniformMatrix4fv"), 3u);
    EXPECT_EQ(transform.worldView.GetPtr()[12], 2.0f);

    fake.ClearCalls();
    // MVP depends on the projection and is written each time that bit is set. The world bits were
    // cleared by the first call, so M and its inverse are left out.
    EXPECT_EQ(WriteBuiltinMatricesGLES(api, slots, transform), 1) << "only the MVP while the projection stays dirty";
    const std::vector<std::string> calls = fake.CallsOf("glUniformMatrix4fv");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("glUniformMatrix4fv(3, 1, 0", 0), 0u) << calls[0];

    fake.ClearCalls();
    transform.dirty = 0;
    EXPECT_EQ(WriteBuiltinMatricesGLES(api, slots, transform), 0);
    // Setting the world matrix marks it dirty even though the value is the same, so the three
    // matrices that depend on it are written again.
    transform.SetWorld(world);
    EXPECT_EQ(WriteBuiltinMatricesGLES(api, slots, transform), 3);
}
} // namespace
