// The object helpers against the recording GL: the three direct-state-access
// modes, what deletes leave behind, texture storage without immutable
// storage, blits, draws and the uniform-buffer set.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferSetGLES.h"

using ObjectsGLES = FakeApiGLESTest;

// Each row gives the call prefixes expected for one mode. Mode 0 binds and edits through the
// target. Mode 1 generates a name, binds it once and then edits by name. Mode 2 creates the object
// outright, so no bind appears. The bind in mode 1 matters because a name from glGenBuffers
// becomes a buffer object only when it is first bound.
TEST_F(ObjectsGLES, BuffersFollowTheDirectStateAccessMode)
{
    struct Case
    {
        int mode;
        std::vector<std::string> create;
        // The expectations stop before the pointer argument, whose value changes from run to run,
        // so they are compared as prefixes.
        std::vector<std::string> update;
    };
    const Case cases[] = {
        {0, {"glGenBuffers(1, ", "glBindBuffer(0x8F37, 1)", "glBufferData(0x8F37, 64, null, 0x88E8)"}, {"glBufferSubData(0x8F37, 4, 8, "}},
        {1, {"glGenBuffers(1, ", "glBindBuffer(0x8F37, 1)", "glNamedBufferData(1, 64, null, 0x88E8)"}, {"glNamedBufferSubData(1, 4, 8, "}},
        {2, {"glCreateBuffers(1, ", "glNamedBufferData(1, 64, null, 0x88E8)"}, {"glNamedBufferSubData(1, 4, 8, "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        caps.directStateAccess = c.mode;
        // Restarting the names makes every round's buffer 1, the name written into the expected
        // strings.
        fake.nextName = 1;
        Start();
        const GLuint buffer = api.CreateBuffer(kGLESUniform, 64, nullptr, GL_DYNAMIC_DRAW);
        EXPECT_EQ(buffer, 1u);
        // The sizes must match before the loop indexes the log, and equal sizes also rule out
        // extra calls. Start leaves the log empty, so nothing from the previous mode is counted.
        ASSERT_EQ(fake.Calls().size(), c.create.size());
        for (size_t i = 0; i < c.create.size(); ++i)
            EXPECT_EQ(fake.Calls()[i].compare(0, c.create[i].size(), c.create[i]), 0) << fake.Calls()[i];
        fake.ClearCalls();
        const char bytes[8] = {};
        api.UploadBufferSubData(buffer, kGLESUniform, 4, 8, bytes);
        // In mode 0 this is a single call with no bind before it: creation left buffer 1 on 0x8F37
        // and the helper remembers that binding.
        ASSERT_EQ(fake.Calls().size(), c.update.size());
        EXPECT_EQ(fake.Calls()[0].compare(0, c.update[0].size(), c.update[0]), 0) << fake.Calls()[0];
    }
}

// The delete helpers take the name by reference and overwrite it. Seven kinds end as kGLUnknown,
// while a vertex array ends as 0, so code that tests for a deleted object has to know which kind
// it holds.
TEST_F(ObjectsGLES, DeletesLeaveMinusOneAndVertexArraysZero)
{
    Start();
    GLuint shader = 4, program = 5, buffer = 6, texture = 7, sampler = 8, renderbuffer = 9, framebuffer = 10, vertexArray = 11;
    api.DeleteShader(shader);
    api.DeleteProgram(program);
    api.DeleteBuffer(buffer);
    api.DeleteTexture(texture);
    api.DeleteSampler(sampler);
    api.DeleteRenderbuffer(renderbuffer);
    api.DeleteFramebuffer(framebuffer);
    api.DeleteVertexArray(vertexArray);
    for (GLuint name : {shader, program, buffer, texture, sampler, renderbuffer, framebuffer})
        EXPECT_EQ(name, kGLUnknown);
    EXPECT_EQ(vertexArray, 0u);
    EXPECT_EQ(fake.CountOf("glDeleteVertexArrays"), 1u);

    fake.ClearCalls();
    // Both 0 and kGLUnknown count as no object for these seven kinds, so deleting one twice makes
    // no second GL call.
    for (GLuint none : {0u, kGLUnknown})
    {
        // Each delete may write to its argument, so every call gets a variable of its own.
        GLuint a = none, b = none, c = none, d = none, e = none, f = none, g = none;
        api.DeleteShader(a);
        api.DeleteProgram(b);
        api.DeleteBuffer(c);
        api.DeleteTexture(d);
        api.DeleteSampler(e);
        api.DeleteRenderbuffer(f);
        api.DeleteFramebuffer(g);
    }
    EXPECT_TRUE(fake.Calls().empty());
    GLuint noArray = 0;
    api.DeleteVertexArray(noArray);
    // The log was cleared after the first vertex-array delete, so this one call comes from
    // deleting name 0.
    EXPECT_EQ(fake.CountOf("glDeleteVertexArrays"), 1u) << "a vertex-array delete always calls GL";
}

// GL drops a deleted name from its bindings and may hand the same name out again. A remembered
// binding that outlived the delete could then make a later bind look redundant and be skipped. The
// helpers therefore unbind the object wherever they remember it, before the delete call.
TEST_F(ObjectsGLES, DeletingABoundObjectUnbindsItFirst)
{
    Start();
    api.BindUniformBuffer(3, 12);
    api.BindArrayBuffer(12);
    // Texture 13 sits on unit 2, and the later bind leaves unit 5 active. Deleting 13 must then
    // switch units to unbind it and switch back afterwards.
    api.BindTextureOnUnit(2, 13, 2);
    api.BindTextureOnUnit(5, 14, 2);
    // Index 0 is the draw binding and index 1 the read binding. Framebuffer 15 is on both, so its
    // delete has two unbinds to make.
    api.BindFramebuffer(0, 15);
    api.BindFramebuffer(1, 15);
    fake.ClearCalls();
    GLuint buffer = 12, texture = 13, framebuffer = 15;
    api.DeleteBuffer(buffer);
    // The tail after the 19 characters of "glDeleteBuffers(1, " is a pointer, so it is borrowed
    // from the recorded call. The prefix and the order are still compared: the array target first,
    // then uniform slot 3, then the delete.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindBuffer(0x8892, 0)", "glBindBufferBase(0x8A11, 3, 0)",
                                                      "glDeleteBuffers(1, " + fake.Calls().back().substr(19)}));
    EXPECT_EQ(api.GetBufferBinding(kGLESUniformSlot + 3), 0u);
    fake.ClearCalls();
    api.DeleteTexture(texture);
    // The four calls are select unit 2, unbind, select unit 5 and delete. Units count up from
    // 0x84C0, which gives 0x84C2 and 0x84C5.
    EXPECT_EQ(fake.Calls().size(), 4u);
    EXPECT_EQ(fake.Calls()[0], "glActiveTexture(0x84C2)");
    EXPECT_EQ(fake.Calls()[1], "glBindTexture(0x0DE1, 0)");
    EXPECT_EQ(fake.Calls()[2], "glActiveTexture(0x84C5)") << "the active unit comes back";
    EXPECT_EQ(api.GetBoundTexture(5), 14u);
    fake.ClearCalls();
    api.DeleteFramebuffer(framebuffer);
    EXPECT_EQ(fake.Calls().size(), 3u);
    EXPECT_EQ(fake.Calls()[0], "glBindFramebuffer(0x8CA9, 0)");
    EXPECT_EQ(fake.Calls()[1], "glBindFramebuffer(0x8CA8, 0)");
}

// With glTexStorage2D unavailable, every level needs its own glTexImage2D call. Each size halves
// and stops at 1, so three levels of an 8 by 2 texture are 8x2, 4x1 and 2x1.
TEST_F(ObjectsGLES, TextureStorageWithoutImmutableStorageSpecifiesEveryLevel)
{
    caps.level = 1;
    caps.hasTextureStorage = false;
    caps.has3DTextures = false;
    caps.hasBaseLevel = caps.hasMaxLevel = false;
    fake.nextName = 20;
    Start();
    // Texture 3 stands for the caller's binding. Creation has to bind the new texture in order to
    // specify it, and must put 3 back at the end.
    api.BindTextureOnUnit(0, 3, 2);
    fake.ClearCalls();
    const GLuint texture = api.CreateTexture(2, 3, 4, false, 8, 2, 1, false);
    EXPECT_EQ(texture, 20u);
    // 6408 is 0x1908 in decimal, so the internal format here is the same unsized value as the
    // pixel format.
    EXPECT_EQ(fake.CallsOf("glTexImage2D"), (std::vector<std::string>{"glTexImage2D(0x0DE1, 0, 6408, 8, 2, 0, 0x1908, 0x1401, null)",
                                                                      "glTexImage2D(0x0DE1, 1, 6408, 4, 1, 0, 0x1908, 0x1401, null)",
                                                                      "glTexImage2D(0x0DE1, 2, 6408, 2, 1, 0, 0x1908, 0x1401, null)"}));
    EXPECT_NE(IndexOf("glTexParameteri(0x0DE1, 0x2801, 9728)"), -1) << "point filter without mips";
    EXPECT_EQ(fake.CallsOf("glBindTexture").back(), "glBindTexture(0x0DE1, 3)") << "the unit's texture comes back";

    // Block-compressed rows take their image size from the format.
    fake.ClearCalls();
    // An 8 by 8 image holds 2 by 2 blocks of 4 by 4 pixels. At 16 bytes a block that makes the 64
    // in the expected call.
    api.CreateTexture(2, 1, 12, false, 8, 8, 1, false);
    EXPECT_EQ(fake.CallsOf("glCompressedTexImage2D"),
              std::vector<std::string>{"glCompressedTexImage2D(0x0DE1, 0, 0x83F3, 8, 8, 0, 64, null)"});
}

// GL rejects a blit that resolves samples and changes size at once. The helper first resolves 5
// into 7 at 100 by 100, then scales 7 into 6 at 50 by 50 with the linear filter.
TEST_F(ObjectsGLES, ScaledMultisampleBlitGoesThroughTheIntermediate)
{
    Start();
    // The caller's draw and read bindings get different names, so restoring the wrong one to
    // either side would show.
    api.BindFramebuffer(0, 1);
    api.BindFramebuffer(1, 2);
    // The sample count belongs to the source framebuffer and is what calls for the intermediate.
    // It stays set through the later Start calls in this test.
    fake.framebufferSamples[5] = 4;
    fake.integers[GL_READ_BUFFER] = GL_COLOR_ATTACHMENT0;
    fake.ClearCalls();
    BlitFramebufferParamsGLES p;
    p.source = 5;
    p.readBuffer = 3;
    p.destination = 6;
    p.intermediate = 7;
    p.srcWidth = p.srcHeight = 100;
    p.dstWidth = p.dstHeight = 50;
    api.BlitFramebuffer(p);
    const std::vector<std::string> blits = fake.CallsOf("glBlitFramebuffer");
    EXPECT_EQ(blits, (std::vector<std::string>{"glBlitFramebuffer(0, 0, 100, 100, 0, 0, 100, 100, 0x4000, 0x2600)",
                                               "glBlitFramebuffer(0, 0, 100, 100, 0, 0, 50, 50, 0x4000, 0x2601)"}));
    // The order matters as much as the calls: 7 must be the draw target before the first blit,
    // then the read source, with 6 as the draw target, before the second.
    EXPECT_LT(IndexOf("glBindFramebuffer(0x8CA9, 7)"), IndexOf(blits[0]));
    EXPECT_LT(IndexOf("glBindFramebuffer(0x8CA8, 7)"), IndexOf(blits[1]));
    EXPECT_LT(IndexOf("glBindFramebuffer(0x8CA9, 6)"), IndexOf(blits[1]));
    EXPECT_EQ(fake.CallsOf("glReadBuffer"), (std::vector<std::string>{"glReadBuffer(0x8CE0)", "glReadBuffer(0x8CE0)"}));
    EXPECT_EQ(api.GetBoundFramebuffer(0), 1u) << "the caller's draw binding, not the source read for its samples";
    EXPECT_EQ(api.GetBoundFramebuffer(1), 2u);

    // A scaled resolve does both jobs in one blit, with a filter value of its own, and the
    // intermediate is not used.
    caps.hasBlitScaled = true;
    Start();
    api.BlitFramebuffer(p);
    EXPECT_EQ(fake.CallsOf("glBlitFramebuffer"),
              std::vector<std::string>{"glBlitFramebuffer(0, 0, 100, 100, 0, 0, 50, 50, 0x4000, 0x90BA)"});

    // Named blits carry both framebuffers as arguments. The two steps stay the same, 5 to 7 and
    // then 7 to 6.
    caps.hasBlitScaled = false;
    caps.directStateAccess = 2;
    Start();
    api.BlitFramebuffer(p);
    EXPECT_EQ(fake.CallsOf("glBlitNamedFramebuffer"),
              (std::vector<std::string>{"glBlitNamedFramebuffer(5, 7, 0, 0, 100, 100, 0, 0, 100, 100, 0x4000, 0x2600)",
                                        "glBlitNamedFramebuffer(7, 6, 0, 0, 100, 100, 0, 0, 50, 50, 0x4000, 0x2601)"}));
}

// An instanced form is used only for more than one instance, and a base-vertex form only for a
// base other than 0, each subject to its capability. Base 5 with 3 instances needs both, while
// base 0 with 3 instances needs just the instanced call. The byte offset 12 arrives as the pointer
// 0xc.
TEST_F(ObjectsGLES, DrawsPickInstancedAndBaseVertexForms)
{
    struct Case
    {
        bool baseVertex;
        bool instancing;
        int base;
        int instances;
        const char* call;
    };
    const Case cases[] = {
        {false, true, 5, 1, "glDrawElements(0x0004, 6, 0x1403, 0xc)"},
        {true, true, 5, 1, "glDrawElementsBaseVertex(0x0004, 6, 0x1403, 0xc, 5)"},
        {true, true, 5, 3, "glDrawElementsInstancedBaseVertex(0x0004, 6, 0x1403, 0xc, 3, 5)"},
        {true, true, 0, 3, "glDrawElementsInstanced(0x0004, 6, 0x1403, 0xc, 3)"},
        {true, false, 0, 3, "glDrawElements(0x0004, 6, 0x1403, 0xc)"},
    };
    for (const Case& c : cases)
    {
        caps.hasBaseVertex = c.baseVertex;
        caps.hasInstancing = c.instancing;
        Start();
        api.DrawElements(0, 12, 6, c.base, c.instances);
        EXPECT_EQ(fake.Calls(), std::vector<std::string>{c.call});
    }
    // The last row of the table left instancing off.
    caps.hasInstancing = true;
    Start();
    // The second argument marks the program as tessellated. Topology 0, drawn as 0x0004 above,
    // becomes 0x000E while this program is bound.
    api.BindProgram(3, true);
    fake.ClearCalls();
    api.DrawArrays(0, 0, 3, 2);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glDrawArraysInstanced(0x000E, 0, 3, 2)"}) << "tessellation draws patches";
    fake.ClearCalls();
    const float color[4] = {1, 0, 0, 1};
    // glClear uses the clear values current at the time, so these are set first. The mask has no
    // stencil bit, so no stencil value is sent. 0x4100 is 0x4000 for colour plus 0x100 for depth.
    api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glClearColor(1, 0, 0, 1)", "glClearDepth(1)", "glClear(0x4100)"}));
}

// Entries are identified by name and size together, and each keeps a copy of its bytes in CPU
// memory. SetData compares with that copy and Apply uploads only the entries that changed.
TEST_F(ObjectsGLES, UniformBufferSetUploadsOnlyChangedBytes)
{
    Start();
    UniformBufferSetGLES set;
    // The low 16 bits hold the name and the size starts at bit 16, so a size of 0x10000 or more
    // does not fit. 0x10040 would lose its top bit and collide with 64, which is why that request
    // adds no entry.
    EXPECT_EQ(UniformBufferSetGLES::MakeKey(7, 64), 7u | (64u << 16));
    set.GetOrCreate(api, 7, 64);
    set.GetOrCreate(api, 7, 64);
    set.GetOrCreate(api, 7, 32);
    set.GetOrCreate(api, 9, 0x10040); // its key would read as 64 bytes
    EXPECT_EQ(set.Count(), 2u);
    EXPECT_EQ(set.Find(9, 64, -1), -1);
    // The last argument is a hint for where to look first. Here 2 lies past the two entries, and
    // the search still finds entry 0.
    const int entry = set.Find(7, 64, 2);
    ASSERT_EQ(entry, 0);
    EXPECT_EQ(set.Find(8, 64, -1), -1);
    // Applying once here keeps any first upload of the new entries out of the counts below.
    set.Apply(api);
    fake.ClearCalls();

    const uint8_t zeros[16] = {};
    set.SetData(entry, 8, zeros, 16);
    set.SetData(entry, 60, zeros, 8); // past the end: refused
    set.Apply(api);
    EXPECT_EQ(fake.CountOf("glBufferSubData"), 0u) << "bytes equal to the copy leave the buffer clean";

    const uint8_t value[4] = {1, 2, 3, 4};
    // 60 plus 4 is exactly 64, the last range that fits.
    set.SetData(entry, 60, value, 4);
    set.Apply(api);
    EXPECT_EQ(fake.CountOf("glBufferSubData"), 1u);
    // The upload starts at offset 0 although the change starts at byte 60. What is skipped is an
    // unchanged entry, not the unchanged bytes before the change.
    EXPECT_EQ(fake.CallsOf("glBufferSubData")[0].substr(0, 27), "glBufferSubData(0x8F37, 0, ");
    EXPECT_EQ(set.GetEntry(entry).copy[63], 4);
    set.Clear(api);
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_EQ(fake.CountOf("glDeleteBuffers"), 2u);
}

// Each row changes the caps or the exported names, runs one helper and lists every call it should
// make, in order. The lambdas capture nothing, which lets them convert to the plain function
// pointers in Case.
TEST_F(ObjectsGLES, HelpersIssueTheCallsOfTheirMode)
{
    struct Case
    {
        const char* what;
        void (*setup)(GraphicsCapsGLES&, FakeGL&);
        void (*action)(ApiGLES&);
        std::vector<std::string> calls; // each a prefix of the call made
    };
    const Case cases[] = {
        {"multisampled renderbuffer, bind to edit",
         [](GraphicsCapsGLES&, FakeGL&) {},
         [](ApiGLES& a) { a.CreateRenderbuffer(4, GL_DEPTH24_STENCIL8, 8, 8); },
         {"glGenRenderbuffers(1, ", "glBindRenderbuffer(0x8D41, 1)", "glRenderbufferStorageMultisampleEXT(0x8D41, 4, 0x88F0, 8, 8)",
          "glBindRenderbuffer(0x8D41, 0)"}},
        {"single-sampled renderbuffer, full DSA",
         [](GraphicsCapsGLES& c, FakeGL&) { c.directStateAccess = 2; },
         [](ApiGLES& a) { a.CreateRenderbuffer(1, GL_DEPTH24_STENCIL8, 8, 8); },
         {"glCreateRenderbuffers(1, ", "glNamedRenderbufferStorage(1, 0x88F0, 8, 8)"}},
        {"DSA claimed without its create names",
         [](GraphicsCapsGLES& c, FakeGL& f) {
             // The caps claim mode 2, but the create function cannot be found. Creation falls back
             // to the calls of mode 1: generate, bind, then edit by name.
             c.directStateAccess = 2;
             f.Hide("glCreateBuffers");
         },
         [](ApiGLES& a) { a.CreateBuffer(kGLESArray, 16, nullptr, GL_STATIC_DRAW); },
         {"glGenBuffers(1, ", "glBindBuffer(0x8F37, 1)", "glNamedBufferData(1, 16, null, 0x88E4)"}},
        {"DSA claimed without any named names",
         [](GraphicsCapsGLES& c, FakeGL& f) {
             // With both spellings of the named upload hidden, the helper drops to mode 0 and
             // uploads through the bound target.
             c.directStateAccess = 2;
             f.Hide("glNamedBufferData");
             f.Hide("glNamedBufferDataEXT");
         },
         [](ApiGLES& a) { a.CreateBuffer(kGLESArray, 16, nullptr, GL_STATIC_DRAW); },
         {"glGenBuffers(1, ", "glBindBuffer(0x8F37, 1)", "glBufferData(0x8F37, 16, null, 0x88E4)"}},
        {"buffer copy",
         [](GraphicsCapsGLES&, FakeGL&) {},
         [](ApiGLES& a) { a.CopyBufferSubData(3, 4, 0, 8, 16); },
         {"glBindBuffer(0x8F37, 4)", "glBindBuffer(0x8F36, 3)", "glCopyBufferSubData(0x8F36, 0x8F37, 0, 8, 16)"}},
        {"one draw buffer on core",
         [](GraphicsCapsGLES&, FakeGL&) {},
         [](ApiGLES& a) {
             const GLenum b = GL_COLOR_ATTACHMENT0;
             a.SetDrawBuffers(1, &b);
         },
         {"glDrawBuffer(0x8CE0)"}},
        {"one draw buffer on ES",
         [](GraphicsCapsGLES& c, FakeGL&) { c.level = 2; },
         [](ApiGLES& a) {
             // ES has no glDrawBuffer, so even a single buffer goes through the array form.
             const GLenum b = GL_COLOR_ATTACHMENT0;
             a.SetDrawBuffers(1, &b);
         },
         {"glDrawBuffers(1, "}},
        {"image into immutable storage",
         [](GraphicsCapsGLES&, FakeGL&) {},
         [](ApiGLES& a) { a.UploadTextureImage(2, GL_TEXTURE_2D, 4, false, 1, 0, 0, 0, 4, 4, 1, nullptr); },
         {"glTexSubImage2D(0x0DE1, 1, 0, 0, 4, 4, 0x1908, 0x1401, null)"}},
        {"image respecifying the level",
         [](GraphicsCapsGLES& c, FakeGL&) { c.hasTextureStorage = false; },
         [](ApiGLES& a) { a.UploadTextureImage(4, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 4, true, 1, 0, 0, 0, 4, 4, 1, nullptr); },
         {"glTexImage2D(0x8515, 1, 35907, 4, 4, 0, 0x1908, 0x1401, null)"}},
        {"compressed sub-image",
         [](GraphicsCapsGLES&, FakeGL&) {},
         [](ApiGLES& a) { a.UploadTextureSubImage(9, 2, 0, 12, false, 0, 0, 0, 4, 4, 1, 16, nullptr); },
         {"glBindTexture(0x0DE1, 9)", "glCompressedTexSubImage2D(0x0DE1, 0, 0, 0, 4, 4, 0x83F3, 16, null)", "glBindTexture(0x0DE1, 0)"}},
        {"storage with full DSA",
         [](GraphicsCapsGLES& c, FakeGL&) {
             // Three levels give a maximum level of 2. Mipmaps are generated last, once the
             // storage and the level range are set.
             c.directStateAccess = 2;
             c.hasBaseLevel = c.hasMaxLevel = true;
         },
         [](ApiGLES& a) { a.AllocateTextureStorage(9, 2, 3, 4, false, 8, 8, 1, true); },
         {"glTextureStorage2D(9, 3, 0x8058, 8, 8)", "glTextureParameteri(9, 0x813C, 0)", "glTextureParameteri(9, 0x813D, 2)",
          "glTextureParameteri(9, 0x2801, 9984)", "glTextureParameteri(9, 0x2800, 9728)", "glTextureParameteri(9, 0x2802, 33071)",
          "glTextureParameteri(9, 0x2803, 33071)", "glTextureParameteri(9, 0x8072, 33071)", "glGenerateTextureMipmap(9)"}},
        {"sampler",
         [](GraphicsCapsGLES& c, FakeGL&) {
             // The sampler asks for anisotropy 16 and the cap allows 4, so 4 is what reaches GL.
             c.hasAnisotropic = true;
             c.maxAnisotropy = 4.0f;
         },
         [](ApiGLES& a) { a.CreateSampler(1, 0, 16); },
         {"glGenSamplers(1, ", "glSamplerParameteri(1, 0x2802, 10497)", "glSamplerParameteri(1, 0x2803, 10497)",
          "glSamplerParameteri(1, 0x8072, 10497)", "glSamplerParameteri(1, 0x2800, 9729)", "glSamplerParameteri(1, 0x2801, 9729)",
          "glSamplerParameteri(1, 0x84FE, 4)"}},
        {"capture draw",
         [](GraphicsCapsGLES&, FakeGL&) {},
         [](ApiGLES& a) { a.DrawCapture(5, 30); },
         {"glBeginTransformFeedback(0x0000)", "glDrawArrays(0x0000, 0, 30)", "glEndTransformFeedback()"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GraphicsCapsGLES saved = caps;
        // The setup has to run before Start, so that Start sees the changed caps and the hidden
        // names.
        c.setup(caps, fake);
        fake.nextName = 1;
        Start();
        c.action(api);
        ASSERT_EQ(fake.Calls().size(), c.calls.size()) << (fake.Calls().empty() ? "" : fake.Calls()[0]);
        for (size_t i = 0; i < c.calls.size(); ++i)
            EXPECT_EQ(fake.Calls()[i].compare(0, c.calls[i].size(), c.calls[i]), 0) << fake.Calls()[i];
        // Undoing both changes keeps one row's caps and hidden names from leaking into the next.
        caps = saved;
        fake.ExportAll();
    }
}
