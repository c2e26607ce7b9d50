// The state cache against the recording GL: redundant sets never reach GL,
// the framebuffer and stencil setters compare even with the cache off, and
// Invalidate forces the documented defaults.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"

using StateCacheGLES = FakeApiGLESTest;

TEST_F(StateCacheGLES, RedundantSetsIssueOneCall)
{
    Start();
    // Arguments are the unit, the texture name and the engine's dimension: 2 binds to
    // GL_TEXTURE_2D (0x0DE1) and 4 to GL_TEXTURE_CUBE_MAP (0x8513).
    api.BindTextureOnUnit(0, 5, 2);
    api.BindTextureOnUnit(0, 5, 2);
    EXPECT_EQ(fake.CountOf("glBindTexture"), 1u);
    EXPECT_EQ(fake.CountOf("glActiveTexture"), 0u) << "Invalidate leaves unit 0 active";
    api.BindTextureOnUnit(3, 5, 2);
    // The unit is selected only when it changes; 0x84C3 is GL_TEXTURE0 + 3. Texture 5 is bound
    // again although unit 0 already has it, because bindings are remembered per unit.
    EXPECT_EQ(fake.CallsOf("glActiveTexture"), std::vector<std::string>{"glActiveTexture(0x84C3)"});
    EXPECT_EQ(fake.CallsOf("glBindTexture").back(), "glBindTexture(0x0DE1, 5)");
    api.BindTextureOnUnit(3, 5, 4);
    EXPECT_EQ(fake.CallsOf("glBindTexture").back(), "glBindTexture(0x8513, 5)") << "a new dimension rebinds";

    fake.ClearCalls();
    // Invalidate leaves face culling enabled, so the first call has something to change and the
    // second does not.
    api.SetCullMode(0);
    api.SetCullMode(0);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glDisable(0x0B44)"});

    fake.ClearCalls();
    // 24 is the cache's own index for a capability, which reaches GL as GL_STENCIL_TEST (0x0B90).
    api.Enable(24);
    api.Enable(24);
    api.Disable(24);
    api.Disable(24);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glEnable(0x0B90)", "glDisable(0x0B90)"}));

    fake.ClearCalls();
    api.BindProgram(9, false);
    api.BindProgram(9, false);
    api.BindUniformBuffer(3, 4);
    api.BindUniformBuffer(3, 4);
    api.BindVertexArray(6);
    api.BindVertexArray(6);
    api.BindSampler(2, 7);
    api.BindSampler(2, 7);
    // Eight sets give four calls, one for each kind of binding. Invalidate has set these bindings
    // to 0, so each first set differs from what is remembered.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glUseProgram(9)", "glBindBufferBase(0x8A11, 3, 4)", "glBindVertexArray(6)",
                                                      "glBindSampler(2, 7)"}));
}

TEST_F(StateCacheGLES, AttributePointersCompareEveryField)
{
    Start();
    const void* offset = reinterpret_cast<const void*>(16);
    // Attribute 2 reads buffer 7: kind 1, four components, type 2 (GL_UNSIGNED_BYTE), stride 32,
    // offset 16. The buffer must be bound before the pointer call, because glVertexAttribPointer
    // records whichever array buffer is bound at that moment.
    api.SetVertexAttribPointer(2, 7, 1, 4, 2, 32, offset);
    api.SetVertexAttribPointer(2, 7, 1, 4, 2, 32, offset);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glEnableVertexAttribArray(2)", "glBindBuffer(0x8892, 7)",
                                                      "glVertexAttribPointer(2, 4, 0x1401, 1, 32, 0x10)"}));
    fake.ClearCalls();
    // Only the stride differs. The array is already enabled and buffer 7 still bound, so the
    // pointer call comes alone.
    api.SetVertexAttribPointer(2, 7, 1, 4, 2, 36, offset);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glVertexAttribPointer(2, 4, 0x1401, 1, 36, 0x10)"});
    fake.ClearCalls();
    // Changing the kind from 1 to 2 switches to the integer entry point, which has no normalized
    // argument. Comparing the other fields alone would miss this.
    api.SetVertexAttribPointer(2, 7, 2, 4, 2, 36, offset);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glVertexAttribIPointer(2, 4, 0x1401, 36, 0x10)"});
    fake.ClearCalls();
    api.DisableVertexAttribArray(2);
    api.DisableVertexAttribArray(2);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glDisableVertexAttribArray(2)"});
}

TEST_F(StateCacheGLES, WithTheCacheOffEverySetReachesGL)
{
    // InitWithCaps without Invalidate leaves the cache off, while Start in the other tests leaves
    // it on.
    api.InitWithCaps(caps);
    fake.ClearCalls();
    EXPECT_FALSE(api.IsCacheEnabled());
    api.BindTextureOnUnit(0, 5, 2);
    api.BindTextureOnUnit(0, 5, 2);
    api.Enable(0);
    api.Enable(0);
    EXPECT_EQ(fake.CountOf("glBindTexture"), 2u);
    EXPECT_EQ(fake.CountOf("glEnable"), 2u);
    // The framebuffer setter compares even now.
    EXPECT_TRUE(api.BindFramebuffer(0, 4));
    EXPECT_FALSE(api.BindFramebuffer(0, 4));
    EXPECT_EQ(fake.CountOf("glBindFramebuffer"), 1u);
}

TEST_F(StateCacheGLES, FramebufferBindingsAfterInvalidateAndOnASingleTarget)
{
    // Invalidate asks GL for the current framebuffers instead of binding 0, and the fake answers
    // with these values. Target 0 is draw and 1 is read, so binding 7 and 8 again is redundant.
    fake.integers[GL_FRAMEBUFFER_BINDING] = 7;
    fake.integers[GL_READ_FRAMEBUFFER_BINDING] = 8;
    Start();
    EXPECT_FALSE(api.BindFramebuffer(0, 7));
    EXPECT_FALSE(api.BindFramebuffer(1, 8));
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(api.BindFramebuffer(1, 7));
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glBindFramebuffer(0x8CA8, 7)"});

    caps.hasSeparateDrawRead = false;
    Start();
    // With one shared target, the fake still reports 7 and 8, yet both slots must agree. A bind
    // through either slot is then seen by the other and goes to GL_FRAMEBUFFER (0x8D40).
    EXPECT_EQ(api.GetBoundFramebuffer(1), api.GetBoundFramebuffer(0));
    EXPECT_TRUE(api.BindFramebuffer(1, 5));
    EXPECT_EQ(api.GetBoundFramebuffer(0), 5u);
    EXPECT_FALSE(api.BindFramebuffer(0, 5));
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glBindFramebuffer(0x8D40, 5)"});
}

TEST_F(StateCacheGLES, BufferBindsUseTheUploadTargetExceptOnMali)
{
    struct Case
    {
        bool mali;
        bool copyBuffer;
        int index;
        const char* call;
    };
    // Index 10 has GL_UNIFORM_BUFFER (0x8A11) as its own target, used only on Mali. Elsewhere the
    // bind goes to GL_COPY_WRITE_BUFFER (0x8F37), or to GL_ARRAY_BUFFER (0x8892) when there is no
    // copy target.
    const Case cases[] = {{false, true, 10, "glBindBuffer(0x8F37, 3)"},
                          {false, false, 10, "glBindBuffer(0x8892, 3)"},
                          {true, true, 10, "glBindBuffer(0x8A11, 3)"},
                          {true, true, 1, "glBindBuffer(0x8892, 3)"}};
    for (const Case& c : cases)
    {
        caps.isMali = c.mali;
        caps.hasCopyBuffer = c.copyBuffer;
        // Starting again for each case applies the changed caps and clears both the remembered
        // binding and the recorded calls.
        Start();
        api.BindBuffer(3, c.index);
        api.BindBuffer(3, c.index);
        EXPECT_EQ(fake.Calls(), std::vector<std::string>{c.call}) << c.mali << c.copyBuffer << c.index;
    }
}

TEST_F(StateCacheGLES, StencilStateComparesRecordAndReference)
{
    Start();
    const uint8_t engine[12] = {1, 0xF0, 0x0F, 0, 3, 2, 1, 0, 8, 0, 0, 0};
    StencilStateGLES state{};
    // Convert turns the engine's bytes into GL values once, and SetStencilState then works on the
    // converted record. The 0xF0 shows up as compare mask 240 and the 0x0F as write mask 15.
    StencilStateGLES::Convert(engine, state);
    api.SetStencilState(&state, 4);
    api.SetStencilState(&state, 4);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glEnable(0x0B90)", "glStencilFuncSeparate(0x0404, 0x0202, 4, 240)",
                                                      "glStencilOpSeparate(0x0404, 0x0000, 0x1E00, 0x1E01)",
                                                      "glStencilFuncSeparate(0x0405, 0x0207, 4, 240)",
                                                      "glStencilOpSeparate(0x0405, 0x1E00, 0x1E00, 0x1E00)", "glStencilMask(15)"}));
    fake.ClearCalls();
    // The record is the same and only the reference moves from 4 to 5. The reference is an
    // argument of glStencilFuncSeparate, so both faces need the call again.
    api.SetStencilState(&state, 5);
    EXPECT_EQ(fake.CountOf("glStencilFuncSeparate"), 2u) << "a new reference is applied";
    EXPECT_EQ(fake.CountOf("glEnable"), 0u) << "the capability mask still holds the stencil test";

    caps.hasPackedDepthStencil = false;
    Start();
    // Without packed depth-stencil the two faces are not set separately, and one glStencilFunc
    // serves both.
    api.SetStencilState(&state, 4);
    EXPECT_EQ(fake.CountOf("glStencilFunc"), 1u);
    EXPECT_EQ(fake.CountOf("glStencilFuncSeparate"), 0u);
}

TEST_F(StateCacheGLES, InvalidateForcesTheDefaults)
{
    caps.hasPolygonMode = true;
    caps.hasSeamlessCubemap = true;
    caps.hasSRGBWriteControl = true;
    caps.hasMultisample = true;
    // Small counts keep the expected list short: three units give three sampler and three texture
    // resets, and two attributes give two disables.
    caps.textureUnitCount = 3;
    caps.attributeCount = 2;
    caps.uniformBufferCount = 2;
    api.InitWithCaps(caps);
    fake.ClearCalls();
    // Texture units are reset from the highest down, 0x84C2 to 0x84C0, which is why unit 0 ends up
    // active without a further call.
    api.Invalidate(nullptr);
    const std::vector<std::string> expected = {
        "glDisable(0x0B71)", "glDisable(0x0BE2)", "glDisable(0x0B90)", "glDisable(0x8037)", "glDisable(0x0C11)", "glDisable(0x8DB9)",
        "glEnable(0x0BD0)", "glEnable(0x809D)", "glEnable(0x884F)", "glDepthFunc(0x0200)", "glDepthMask(0)", "glColorMask(1, 1, 1, 1)",
        "glBlendFuncSeparate(0x0001, 0x0000, 0x0001, 0x0000)", "glBlendEquationSeparate(0x8006, 0x8006)",
        "glStencilFuncSeparate(0x0404, 0x0207, 0, 255)", "glStencilOpSeparate(0x0404, 0x1E00, 0x1E00, 0x1E00)",
        "glStencilFuncSeparate(0x0405, 0x0207, 0, 255)", "glStencilOpSeparate(0x0405, 0x1E00, 0x1E00, 0x1E00)", "glStencilMask(255)",
        "glCullFace(0x0405)", "glEnable(0x0B44)", "glFrontFace(0x0900)", "glDisable(0x2A02)", "glPolygonMode(0x0408, 0x1B02)",
        "glBindSampler(0, 0)", "glBindSampler(1, 0)", "glBindSampler(2, 0)",
        // The context's vertex array before the element-array binding that lives in it.
        "glBindVertexArray(0)", "glBindBuffer(0x8893, 0)", "glBindBuffer(0x8892, 0)", "glBindBuffer(0x8F36, 0)", "glBindBuffer(0x8F37, 0)",
        "glBindBufferBase(0x8A11, 0, 0)", "glBindBufferBase(0x8A11, 1, 0)", "glUseProgram(0)", "glActiveTexture(0x84C2)",
        "glBindTexture(0x0DE1, 0)", "glActiveTexture(0x84C1)", "glBindTexture(0x0DE1, 0)", "glActiveTexture(0x84C0)",
        "glBindTexture(0x0DE1, 0)", "glPixelStorei(0x0D05, 1)", "glPixelStorei(0x0CF5, 1)", "glGetIntegerv(0x8CA6, ",
        "glGetIntegerv(0x8CAA, ", "glDisableVertexAttribArray(0)", "glDisableVertexAttribArray(1)"};
    // Fatal on a different length, since the loop indexes both lists. Entries are compared as
    // prefixes because the glGetIntegerv records go on with text that the list leaves out.
    ASSERT_EQ(fake.Calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(fake.Calls()[i].compare(0, expected[i].size(), expected[i]), 0) << i << ": " << fake.Calls()[i];
    EXPECT_TRUE(api.IsCacheEnabled());
    EXPECT_EQ(api.GetActiveTextureUnit(), 0);
}
