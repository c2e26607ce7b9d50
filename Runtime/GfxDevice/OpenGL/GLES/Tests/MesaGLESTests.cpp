// The API object on Mesa through EGL: real driver strings on each context
// flavour, the resolver filter against a dispatcher that answers any name,
// the state Invalidate leaves in the driver, and the per-context table with
// a master and two sharing contexts (textures shared, vertex arrays not).
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ContextManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLProcResolver.h"
#include "Runtime/GfxDevice/OpenGL/Tests/GLContextTestSupport.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"

namespace
{
// llvmpipe reads its thread count when the EGL display starts.
class MesaThreadsEnvironment : public testing::Environment
{
public:
    // GoogleTest runs global environments before the first test's SetUp, so the variable is in
    // place before StartMaster first brings up EGL. The last argument, 1, overwrites a value
    // inherited from the shell.
    void SetUp() override { setenv("LP_NUM_THREADS", "2", 1); }
};
// Registration happens during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the object, so nothing here may delete it; the constant exists to give the call a
// place to run.
const testing::Environment* const kMesaThreads = testing::AddGlobalTestEnvironment(new MesaThreadsEnvironment);

// Each test starts without contexts and builds its own through StartMaster and MakeSharingContext.
// TearDown releases whatever they made, so a test may leave early through a failed ASSERT.
class MesaGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests({});
    }
    void TearDown() override
    {
        // A test can end with the master's or a window's context current, so the thread lets go of
        // it before the contexts are destroyed.
        wglMakeCurrent(nullptr, nullptr);
        for (GraphicsContext*& record : m_Windows)
        {
            // The window handle is copied out first because the record is not to be read after
            // DestroyGraphicsContext. The context goes before the window it draws to.
            HWND window = record != nullptr ? record->hwnd : nullptr;
            DestroyGraphicsContext(record);
            if (window != nullptr)
                DestroyWindow(window);
        }
        // The master goes after the contexts that share with it.
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        ResetGLContextCreationForTests();
        // Win32 refuses to unregister a class that still has windows, so this has to follow the
        // loop above. The result is not checked.
        UnregisterClassW(u"GLContextTestClass", nullptr);
        EXPECT_TRUE(WGLShutdown());
    }

    // Starts a master of the level and makes it current; the level reached.
    int StartMaster(int level)
    {
        // The achieved level can differ from the requested one, so callers compare the result with
        // the level they asked for. A 0 stands for no master or a master that could not be made
        // current.
        const int achieved = CreateMasterGraphicsContext(level);
        GraphicsContext* master = GetMasterGraphicsContext();
        if (achieved == 0 || master == nullptr)
            return 0;
        return wglMakeCurrent(master->hdc, master->hglrc) ? achieved : 0;
    }

    // On success the record goes into m_Windows and TearDown destroys both it and its window, so
    // tests must not. On failure the window is destroyed here and the result is null. Callers make
    // the context current themselves.
    GraphicsContext* MakeSharingContext()
    {
        HWND window = CreateGLTestWindow(16, 16);
        int samples = -1;
        GraphicsContext* record = window ? CreateWindowGraphicsContext(window, 16, 16, 0, &samples) : nullptr;
        if (record == nullptr && window)
            DestroyWindow(window);
        if (record)
            m_Windows.push_back(record);
        return record;
    }

    std::vector<GraphicsContext*> m_Windows;
};
} // namespace

TEST_F(MesaGLES, InitReadsTheDriverOnEachLevel)
{
    // minimumVersion is major * 10 + minor, so ES 3.1 is 31 and 4.5 is 45. It is a lower bound
    // because a driver may return a newer compatible version than the one requested.
    struct Case
    {
        int level;
        bool es;
        int minimumVersion;
    };
    const Case cases[] = {{1, true, 20}, {3, true, 31}, {7, false, 33}, {13, false, 45}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(StartMaster(c.level), c.level) << "EGL with Mesa must start for these tests";
        {
            // The inner scope ends the API object's life while its context is still current,
            // before the teardown at the end of the round.
            GraphicsCapsGLES caps;
            ApiGLES api;
            api.Init(caps, c.level);
            int major = 0, minor = 0;
            bool es = false;
            ASSERT_TRUE(ParseGLVersionString(api.GetDriverString(2), major, minor, es)) << api.GetDriverString(2);
            EXPECT_EQ(es, c.es);
            EXPECT_GE(major * 10 + minor, c.minimumVersion);
            EXPECT_NE(std::string(api.GetDriverString(1)), "");
            EXPECT_NE(api.gl.glDrawArrays, nullptr);
            EXPECT_NE(api.gl.glCreateShader, nullptr);
            const VelkaStr extensions = api.GetExtensionsString();
            ASSERT_FALSE(extensions.empty());
            if (c.level != 1)
            {
                // Above level 1 the list starts with a space and separates names with spaces, so
                // the search for the first name's end starts at 1. For " GL_A GL_B" it finds 5,
                // and substr(1, 4) gives "GL_A". With a single name the search gives npos and the
                // rest of the string is taken.
                EXPECT_EQ(extensions[0], ' ');
                const size_t end = extensions.find(' ', 1);
                const std::string first(extensions.substr(1, end == VelkaStr::npos ? VelkaStr::npos : end - 1).c_str());
                EXPECT_TRUE(api.HasExtension(first.c_str())) << first;
            }
            EXPECT_FALSE(api.HasExtension("GL_VELKA_not_an_extension"));
            if (c.level == 13)
            {
                EXPECT_EQ(caps.directStateAccess, 2);
                EXPECT_NE(api.gl.glTextureStorage2D, nullptr);
                EXPECT_TRUE(caps.hasCompute);
            }
            if (c.es)
            {
                EXPECT_EQ(api.gl.glPolygonMode, nullptr) << "not core in ES and not an advertised extension";
            }
            EXPECT_GT(caps.textureUnitCount, 0);
        }
        // Each round ends with no context current and no master, so the next level is created from
        // scratch and not on top of the previous one.
        wglMakeCurrent(nullptr, nullptr);
        DestroyMasterGraphicsContext();
        ResetGLContextCreationForTests();
    }
}

TEST_F(MesaGLES, TheResolverAnswersNullForNamesTheContextLacks)
{
    ASSERT_EQ(StartMaster(13), 13) << "EGL with Mesa must start for these tests";
    struct Case
    {
        const char* name;
        bool resolves;
    };
    // A non-null pointer from the EGL lookup does not prove that a function exists, so the made-up
    // name and the two EXT names must be turned down by the resolver itself. The last three names
    // guard against a filter that refuses too much.
    const Case cases[] = {{"glFooBarBazQux", false}, {"glTexStorage2DEXT", false}, {"glTextureParameteriiEXT", false},
                          {"glDrawArrays", true},    {"glTextureStorage2D", true}, {"glGetStringi", true}};
    for (const Case& c : cases)
        EXPECT_EQ(ResolveGLProcReal(c.name) != nullptr, c.resolves) << c.name;

    GraphicsCapsGLES caps;
    ApiGLES api;
    api.Init(caps, 13);
    // The table must hold the very pointer the resolver gives for the plain name. The
    // vendor-suffixed entries below stay null on this desktop context.
    EXPECT_EQ(api.gl.glTexStorage2D, reinterpret_cast<decltype(api.gl.glTexStorage2D)>(ResolveGLProcReal("glTexStorage2D")));
    EXPECT_EQ(api.gl.glAlphaFuncQCOM, nullptr);
    EXPECT_EQ(api.gl.glResolveMultisampleFramebufferAPPLE, nullptr);
    EXPECT_EQ(api.gl.glMapBufferOES, nullptr);
}

TEST_F(MesaGLES, InvalidateLeavesItsDefaultsInTheDriver)
{
    ASSERT_EQ(StartMaster(13), 13) << "EGL with Mesa must start for these tests";
    GraphicsCapsGLES caps;
    ApiGLES api;
    api.Init(caps, 13);
    ContextManagerGLES contexts;
    // Activate works on the context that is current, here the master. The values checked below are
    // what the driver holds after Init and this call.
    contexts.Activate(api, ContextManagerGLES::kMasterKey);
    struct Case
    {
        GLenum name;
        GLint expected;
    };
    // A new GL context has GL_LESS, GL_CCW, alignments of 4 and a stencil mask of all ones, so
    // those rows show that the API really wrote to the driver. The other rows agree with GL's own
    // initial values and show that nothing disturbed them.
    const Case cases[] = {
        {GL_DEPTH_FUNC, GL_NEVER},         {GL_FRONT_FACE, GL_CW}, {GL_CULL_FACE_MODE, GL_BACK}, {GL_STENCIL_FUNC, GL_ALWAYS},
        {GL_STENCIL_BACK_VALUE_MASK, 255}, {GL_PACK_ALIGNMENT, 1}, {GL_UNPACK_ALIGNMENT, 1},     {GL_CURRENT_PROGRAM, 0},
        {GL_ACTIVE_TEXTURE, GL_TEXTURE0}};
    for (const Case& c : cases)
        EXPECT_EQ(api.GetInteger(c.name), c.expected) << std::hex << c.name;
    // The tracked name must match the driver's binding. It must also be non-zero, because a core
    // profile has no usable default vertex array.
    EXPECT_EQ(static_cast<GLuint>(api.GetInteger(GL_VERTEX_ARRAY_BINDING)), contexts.GetCurrentVertexArray());
    EXPECT_NE(contexts.GetCurrentVertexArray(), 0u);
    EXPECT_TRUE(api.gl.glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(api.gl.glIsEnabled(GL_DEPTH_TEST));

    // A shader that fails to compile on the real driver is reported and gone.
    GLuint shader = api.CreateShader(4, "#version 330\nvoid main() { undefined(); }\n");
    EXPECT_FALSE(api.CheckShader(shader));
    // CheckShader resets the caller's handle when compilation fails, so this shader needs no
    // DeleteShader call, unlike the good one below.
    EXPECT_EQ(shader, kGLUnknown);
    GLuint good = api.CreateShader(0, "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n");
    EXPECT_TRUE(api.CheckShader(good));
    api.DeleteShader(good);

    const GLuint texture = api.CreateTexture(2, 3, 4, false, 8, 8, 1, false);
    GLuint renderbuffer = api.CreateRenderbuffer(1, GL_DEPTH24_STENCIL8, 8, 8);
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    api.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_TRUE(api.CheckFramebufferStatus(framebuffer));
    // DeleteTexture is given a modifiable copy because texture itself is const.
    GLuint textureName = texture;
    api.DeleteTexture(textureName);
    api.DeleteRenderbuffer(renderbuffer);
    api.DeleteFramebuffer(framebuffer);
    // GL drops the binding to 0 when the bound framebuffer is deleted, and the API object must
    // report the same, not the deleted name.
    EXPECT_EQ(api.GetBoundFramebuffer(0), 0u);
}

TEST_F(MesaGLES, SharingContextsShareTexturesButNotVertexArrays)
{
    ASSERT_EQ(StartMaster(13), 13) << "EGL with Mesa must start for these tests";
    GraphicsContext* first = MakeSharingContext();
    GraphicsContext* second = MakeSharingContext();
    ASSERT_TRUE(first && second);

    GraphicsContext* master = GetMasterGraphicsContext();
    // Init and the first Activate have to act on the master, whichever context the two creations
    // above left current.
    ASSERT_TRUE(wglMakeCurrent(master->hdc, master->hglrc));
    GraphicsCapsGLES caps;
    ApiGLES api;
    api.Init(caps, 13);
    ContextManagerGLES contexts;
    contexts.Activate(api, ContextManagerGLES::kMasterKey);
    const GLuint masterArray = contexts.GetCurrentVertexArray();

    ASSERT_TRUE(wglMakeCurrent(first->hdc, first->hglrc));
    // One API object serves all three contexts. Each switch takes two steps in this order:
    // wglMakeCurrent changes the driver's context, then Activate selects the table record for its
    // key.
    contexts.Activate(api, GraphicsContextKey(first->hglrc));
    GLuint texture = api.CreateTexture(2, 1, 4, false, 4, 4, 1, false);
    // Mesa keeps framebuffer objects in the share group, so the per-context
    // objects checked here are vertex arrays, the other kind the table keeps
    // per context. Several names, so the one checked is past any the other
    // context made for itself.
    GLuint arrays[8] = {};
    api.gl.glGenVertexArrays(8, arrays);
    typedef GLboolean(GLAPIENTRY * IsProc)(GLuint);
    auto isVertexArray = reinterpret_cast<IsProc>(wglGetProcAddress("glIsVertexArray"));
    auto isTexture = reinterpret_cast<IsProc>(wglGetProcAddress("glIsTexture"));
    ASSERT_TRUE(isVertexArray && isTexture);
    // glGenVertexArrays only reserves names; glIsVertexArray answers true once a name has been
    // bound. Without this bind the check in the second context would pass even if vertex arrays
    // were shared.
    api.BindVertexArray(arrays[7]);
    EXPECT_TRUE(isVertexArray(arrays[7]));
    // GL guarantees that another context sees changes to a shared object only after they have
    // completed, so the texture's creation is finished before the switch.
    api.gl.glFinish();
    const GLuint firstArray = contexts.GetCurrentVertexArray();

    ASSERT_TRUE(wglMakeCurrent(second->hdc, second->hglrc));
    contexts.Activate(api, GraphicsContextKey(second->hglrc));
    EXPECT_TRUE(isTexture(texture)) << "textures are shared";
    EXPECT_FALSE(isVertexArray(arrays[7])) << "vertex arrays are per context";
    EXPECT_NE(contexts.GetCurrentVertexArray(), 0u);
    // One record each for the master, first and second.
    EXPECT_EQ(contexts.GetRecordCount(), 3u);
    EXPECT_EQ(static_cast<GLuint>(api.GetInteger(GL_VERTEX_ARRAY_BINDING)), contexts.GetCurrentVertexArray());

    ASSERT_TRUE(wglMakeCurrent(master->hdc, master->hglrc));
    // Activating a known key must return the existing record with its vertex array, not add a new
    // one.
    EXPECT_EQ(contexts.Activate(api, ContextManagerGLES::kMasterKey), contexts.GetMaster());
    EXPECT_EQ(contexts.GetCurrentVertexArray(), masterArray);
    EXPECT_NE(firstArray, 0u);
    api.DeleteTexture(texture);
    // The shared texture could be deleted from the master, but vertex array names mean something
    // only in the context that made them, so first has to be current here.
    ASSERT_TRUE(wglMakeCurrent(first->hdc, first->hglrc));
    api.gl.glDeleteVertexArrays(8, arrays);
    // The API object and the table are destroyed at the end of the body with the master current.
    ASSERT_TRUE(wglMakeCurrent(master->hdc, master->hglrc));
}
