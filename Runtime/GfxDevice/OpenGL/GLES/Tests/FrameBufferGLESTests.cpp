// The framebuffer manager on the recording GL: what a target set attaches,
// when binding, draw buffers, viewport and scissor reach GL, the load and
// store actions of the tile-based GPU paths, and destroying a surface that
// is still a target.
#include <gtest/gtest.h>

#include <GL/glext.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FrameBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The fixture installs this as the screenSize hook, so it is the source of the 320 by 200 that the
// default surfaces, viewport and scissor are checked against.
bool ScreenOf320x200(int& width, int& height)
{
    width = 320;
    height = 200;
    return true;
}

// Value-initialised, so the fields not assigned here hold no garbage. The result is returned by
// value, and callers keep it in a named local because a target set stores only its address.
RenderSurfaceGLES ColorRenderbuffer(GLuint renderbuffer, int width = 64, int height = 32)
{
    RenderSurfaceGLES surface{};
    surface.colorSurface = true;
    surface.width = width;
    surface.height = height;
    surface.samples = 1;
    surface.renderbuffer = renderbuffer;
    surface.internalFormat = GL_RGBA8;
    surface.dimension = kTexDim2D;
    return surface;
}

// Built on the colour helper so that both attachments share the 64 by 32 size. The format passed
// in decides whether the same renderbuffer is expected at the stencil attachment too.
RenderSurfaceGLES DepthRenderbuffer(GLuint renderbuffer, GLenum format)
{
    RenderSurfaceGLES surface = ColorRenderbuffer(renderbuffer);
    surface.colorSurface = false;
    surface.internalFormat = format;
    return surface;
}

// The set holds bare pointers, so the surfaces must stay alive as long as the set is in use. A
// null colour gives a count of 0, which is how the tests describe a depth-only set.
RenderTargetSetGLES SetOf(RenderSurfaceGLES* color, RenderSurfaceGLES* depth = nullptr)
{
    RenderTargetSetGLES set;
    set.color[0] = color;
    set.colorCount = color != nullptr ? 1 : 0;
    set.depth = depth;
    return set;
}

// The base class constructs the fake GL, the capabilities and the api first, and members are
// destroyed in reverse order, so the manager goes away while the GL it talks to still exists.
class FrameBufferGLESTest : public FakeApiGLESTest
{
protected:
    FrameBufferGLESTest()
    {
        // These are set in the constructor because Start copies the capabilities into the api; a
        // test that changes one later has to start again or call InitWithCaps.
        caps.hasMRT = true;
        caps.hasInvalidateFramebuffer = true;
    }
    // The window's framebuffer is 7, the way an offscreen one stands in for it.
    void StartManager()
    {
        // The order matters. Start leaves the api with nothing cached, the set-up binds the
        // window's framebuffer, and ApplyPending sends its viewport and scissor. Without that last
        // step the window's rectangles would still be pending and turn up among the calls a test
        // expects.
        Start();
        manager.SetupDefaultFramebuffer(api, kWindow);
        manager.ApplyPending();
        fake.ClearCalls();
    }
    std::vector<std::string> FramebufferCalls() const
    {
        // Keeps the calls in recorded order, so comparing the list also checks the sequence. rfind
        // with position 0 is a starts-with test: glFramebufferRenderbuffer and
        // glFramebufferTexture2D pass, while glBindFramebuffer and glGenFramebuffers do not and
        // are checked separately.
        std::vector<std::string> out;
        for (const std::string& call : fake.Calls())
            if (call.rfind("glFramebuffer", 0) == 0 || call.rfind("glDrawBuffer", 0) == 0)
                out.push_back(call);
        return out;
    }

    // Not zero, so that going back to the window cannot be mistaken for a bind of framebuffer 0.
    static constexpr GLuint kWindow = 7;
    // Declared before the manager, so the override is in place before the manager is constructed
    // and lasts until after it is destroyed.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks{[](GfxDeviceHooks& h) { h.screenSize = &ScreenOf320x200; }};
    FrameBufferGLES manager;
};

// Calls Start rather than StartManager, because the calls made by the set-up are themselves what
// is checked.
TEST_F(FrameBufferGLESTest, DefaultSetTakesTheScreenSizeAndTheGivenFramebuffer)
{
    Start();
    manager.SetupDefaultFramebuffer(api, kWindow);
    EXPECT_EQ(fake.CallsOf("glBindFramebuffer"), std::vector<std::string>{"glBindFramebuffer(0x8CA9, 7)"});
    EXPECT_EQ(GetDefaultColorSurfaceGLES()->width, 320);
    EXPECT_EQ(GetDefaultDepthSurfaceGLES()->height, 200);
    EXPECT_TRUE(GetDefaultColorSurfaceGLES()->backBuffer);
    EXPECT_EQ(manager.CurrentFramebuffer(), kWindow);
    fake.ClearCalls();
    manager.ApplyPending();
    // Already bound: only the rectangles the set asks for.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glViewport(0, 0, 320, 200)", "glScissor(0, 0, 320, 200)"}));
    EXPECT_EQ(0u, fake.LiveNames("Framebuffers")) << "no framebuffer of its own for the window";
}

TEST_F(FrameBufferGLESTest, AttachmentsOfATargetSet)
{
    // One target set and the attachment calls it must produce, in order. The numbers to follow are
    // 41 for the colour renderbuffer, 42 for the depth one and 9 for the texture.
    struct Row
    {
        const char* what;
        bool requiresDrawBufferNone;
        bool colorTexture;
        bool withColor;
        GLenum depthFormat; // 0: no depth surface
        int mipLevel;
        std::vector<std::string> expected;
    };
    // The depth format decides the stencil call: GL_DEPTH24_STENCIL8 attaches 42 twice, as depth
    // and as stencil, while GL_DEPTH_COMPONENT24 attaches 42 as depth and 0 as stencil. A set with
    // no depth surface makes neither call.
    const Row rows[] = {
        {"colour renderbuffer, packed depth-stencil",
         false,
         false,
         true,
         GL_DEPTH24_STENCIL8,
         0,
         {"glFramebufferRenderbuffer(0x8CA9, 0x8CE0, 0x8D41, 41)", "glFramebufferRenderbuffer(0x8CA9, 0x8D00, 0x8D41, 42)",
          "glFramebufferRenderbuffer(0x8CA9, 0x8D20, 0x8D41, 42)"}},
        {"depth without stencil attaches 0 as stencil",
         false,
         false,
         true,
         GL_DEPTH_COMPONENT24,
         0,
         {"glFramebufferRenderbuffer(0x8CA9, 0x8CE0, 0x8D41, 41)", "glFramebufferRenderbuffer(0x8CA9, 0x8D00, 0x8D41, 42)",
          "glFramebufferRenderbuffer(0x8CA9, 0x8D20, 0x8D41, 0)"}},
        {"texture at the set's mip level", false, true, true, 0, 2, {"glFramebufferTexture2D(0x8CA9, 0x8CE0, 0x0DE1, 9, 2)"}},
        {"depth only, draw buffer none required",
         true,
         false,
         false,
         GL_DEPTH_COMPONENT24,
         0,
         {"glFramebufferRenderbuffer(0x8CA9, 0x8D00, 0x8D41, 42)", "glFramebufferRenderbuffer(0x8CA9, 0x8D20, 0x8D41, 0)",
          "glDrawBuffer(0x0000)"}},
        {"depth only, draw buffer none not required",
         false,
         false,
         false,
         GL_DEPTH_COMPONENT24,
         0,
         {"glFramebufferRenderbuffer(0x8CA9, 0x8D00, 0x8D41, 42)", "glFramebufferRenderbuffer(0x8CA9, 0x8D20, 0x8D41, 0)"}},
    };
    // Surfaces carry a TextureID and the map turns it into the GL name, which is why the texture
    // row expects 9 in the call and not 501. The entry is removed at the end so that it does not
    // outlast the test.
    GetTextureIdMap().UpdateTexture(TextureID(501), 9);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        caps.requiresDrawBufferNone = row.requiresDrawBufferNone;
        // A new manager for each row starts with no cached framebuffers, so the count of one
        // glGenFramebuffers below belongs to this row alone.
        FrameBufferGLES fresh;
        Start();
        fresh.SetupDefaultFramebuffer(api, kWindow);
        fake.ClearCalls();
        RenderSurfaceGLES color = ColorRenderbuffer(41);
        // With the renderbuffer zeroed and a texture ID set, the surface has to be attached
        // through its texture.
        if (row.colorTexture)
        {
            color.renderbuffer = 0;
            color.textureID = 501;
        }
        // Built even when the format is 0, but then never put in the set.
        RenderSurfaceGLES depth = DepthRenderbuffer(42, row.depthFormat);
        RenderTargetSetGLES set = SetOf(row.withColor ? &color : nullptr, row.depthFormat != 0 ? &depth : nullptr);
        set.mipLevel = row.mipLevel;
        LogCapture log;
        fresh.SetRenderTargets(set);
        EXPECT_EQ(FramebufferCalls(), row.expected);
        EXPECT_TRUE(log.Messages().empty());
        // Made once, bound only around the attaching, the binding put back.
        EXPECT_EQ(fake.CountOf("glGenFramebuffers"), 1u);
        EXPECT_EQ(fake.CallsOf("glBindFramebuffer").back(), "glBindFramebuffer(0x8CA9, 7)");
        // Leaves the set and comes back to it. The calls have not been cleared since the first
        // time, so a total still at one proves the second request reused the framebuffer.
        fresh.SetRenderTargets(SetOf(GetDefaultColorSurfaceGLES(), GetDefaultDepthSurfaceGLES()));
        fresh.SetRenderTargets(set);
        EXPECT_EQ(fake.CountOf("glGenFramebuffers"), 1u) << "the cached framebuffer";
        // Both surfaces are locals of this iteration, so the framebuffers made for them are
        // released while they still exist.
        fresh.ReleaseFramebuffers();
    }
    GetTextureIdMap().Remove(TextureID(501));
}

TEST_F(FrameBufferGLESTest, BindingWaitsForTheFirstUse)
{
    StartManager();
    RenderSurfaceGLES color = ColorRenderbuffer(41);
    RenderTargetSetGLES target = SetOf(&color);

    // Set and set back before any draw: GL sees no binding at all.
    manager.SetRenderTargets(target);
    // Going back before ApplyPending cancels the pending switch. The two binds counted below come
    // from creating the framebuffer: one to attach to it, one to restore the window's.
    manager.MakeDefaultCurrent();
    manager.ApplyPending();
    // Only around the attaching of the new framebuffer, the window's put back.
    EXPECT_EQ(fake.CountOf("glBindFramebuffer"), 2u);
    EXPECT_EQ(fake.CallsOf("glBindFramebuffer").back(), "glBindFramebuffer(0x8CA9, 7)");
    EXPECT_EQ(fake.CountOf("glViewport"), 0u) << "the window's viewport is still the one sent";

    fake.ClearCalls();
    // The framebuffer exists by now, so nothing needs attaching and this call only records the
    // target; the bind comes with ApplyPending.
    manager.SetRenderTargets(target);
    EXPECT_EQ(fake.CountOf("glBindFramebuffer"), 0u);
    EXPECT_FALSE(manager.IsApplied());
    manager.ApplyPending();
    // The name was generated by the fake GL, so it is read back rather than written into the
    // expectation.
    const GLuint name = manager.CurrentFramebuffer();
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindFramebuffer(0x8CA9, " + std::to_string(name) + ")", "glDrawBuffer(0x8CE0)",
                                                      "glViewport(0, 0, 64, 32)", "glScissor(0, 0, 64, 32)"}));
    fake.ClearCalls();
    manager.ApplyPending();
    manager.SetViewport(RectT<int>(0, 0, 64, 32));
    EXPECT_TRUE(fake.Calls().empty()) << "applied, and the viewport is the one sent";
    manager.SetViewport(RectT<int>(1, 2, 3, 4));
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glViewport(1, 2, 3, 4)"});
}

TEST_F(FrameBufferGLESTest, LoadActionsOnTileBasedGPUs)
{
    struct Row
    {
        const char* what;
        bool adreno;
        bool powerVROrMali;
        std::vector<std::string> expected;
    };
    // The clear mask 0x4500 is the colour bit 0x4000, the stencil bit 0x400 and the depth bit
    // 0x100 together.
    const Row rows[] = {
        {"Adreno invalidates", true, false, {"glInvalidateFramebuffer"}},
        {"PowerVR and Mali clear", false, true, {"glClearColor(0, 0, 0, 1)", "glClearDepth(1)", "glClearStencil(0)", "glClear(0x4500)"}},
        {"others keep the contents", false, false, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        caps.isAdrenoQuirk = row.adreno;
        caps.isPowerVROrMali = row.powerVROrMali;
        StartManager();
        RenderSurfaceGLES color = ColorRenderbuffer(41);
        RenderSurfaceGLES depth = DepthRenderbuffer(42, GL_DEPTH24_STENCIL8);
        // The actions are set before the surfaces become the target, and the calls are cleared
        // after that, so what is collected below was sent by ApplyPending.
        color.loadAction = 2;
        depth.loadAction = 2;
        manager.SetRenderTargets(SetOf(&color, &depth));
        fake.ClearCalls();
        manager.ApplyPending();
        // The invalidate call is matched only up to its attachment count and then shortened to its
        // name. The count of 3 is one colour plus depth and stencil from the packed format; a call
        // with another count is not collected and the row fails.
        std::vector<std::string> actual;
        for (const std::string& call : fake.Calls())
            if (call.rfind("glClear", 0) == 0)
                actual.push_back(call);
            else if (call.rfind("glInvalidateFramebuffer(0x8D40, 3,", 0) == 0)
                actual.push_back("glInvalidateFramebuffer");
        EXPECT_EQ(actual, row.expected);
        // The action is used up even on the GPUs where it sends nothing.
        EXPECT_EQ(color.loadAction, 0);
        EXPECT_EQ(depth.loadAction, 0);
        // The manager is shared by the rows while the surfaces are not, and the next row's
        // surfaces may sit at the same addresses, so no framebuffer may be carried over.
        manager.ReleaseFramebuffers();
    }
}

TEST_F(FrameBufferGLESTest, StoreActionDiscardsWhenTheTargetIsLeft)
{
    StartManager();
    RenderSurfaceGLES color = ColorRenderbuffer(41);
    manager.SetRenderTargets(SetOf(&color));
    manager.ApplyPending();
    // Set after the target was applied: the action is read when the target is left, and the
    // discard is sent by SetRenderTargets itself, without waiting for ApplyPending.
    color.storeAction = 1;
    fake.ClearCalls();
    RenderSurfaceGLES other = ColorRenderbuffer(43);
    manager.SetRenderTargets(SetOf(&other));
    ASSERT_EQ(fake.CountOf("glInvalidateFramebuffer"), 1u);
    EXPECT_EQ(fake.CallsOf("glInvalidateFramebuffer")[0].rfind("glInvalidateFramebuffer(0x8D40, 1,", 0), 0u);
    EXPECT_EQ(color.storeAction, 0);

    // Without invalidation the action is only forgotten.
    manager.ApplyPending();
    other.storeAction = 1;
    caps.hasInvalidateFramebuffer = false;
    // Hands over the changed flag without the Invalidate that Start would add. It has to come
    // before the next SetRenderTargets, since that is where the store action is handled.
    api.InitWithCaps(caps);
    fake.ClearCalls();
    manager.SetRenderTargets(SetOf(&color));
    EXPECT_EQ(fake.CountOf("glInvalidateFramebuffer"), 0u);
    EXPECT_EQ(other.storeAction, 0);
    manager.ReleaseFramebuffers();
}

TEST_F(FrameBufferGLESTest, DestroyingTheCurrentTargetFallsBackToTheWindow)
{
    StartManager();
    RenderSurfaceGLES color = ColorRenderbuffer(41);
    RenderSurfaceGLES depth = DepthRenderbuffer(42, GL_DEPTH24_STENCIL8);
    manager.SetRenderTargets(SetOf(&color, &depth));
    manager.ApplyPending();
    // Makes a second framebuffer that names the colour surface, so the test can show that
    // destroying it removes both and not just the one in use.
    manager.FindOrCreateColorFramebuffer(&color);
    ASSERT_EQ(fake.LiveNames("Framebuffers"), 2u);

    LogCapture log;
    fake.ClearCalls();
    EXPECT_TRUE(manager.DestroySurface(&color));
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"RenderTexture warning: Destroying active render texture. Switching to main context."});
    EXPECT_EQ(fake.LiveNames("Framebuffers"), 0u) << "every framebuffer naming the surface";
    EXPECT_EQ(manager.CurrentSet(), manager.DefaultSet());
    // The window is bound again by DestroySurface itself; no ApplyPending is needed.
    EXPECT_EQ(manager.BoundFramebuffer(), kWindow);
    EXPECT_EQ(fake.CallsOf("glBindFramebuffer").back(), "glBindFramebuffer(0x8CA9, 7)");

    // A surface in no set: nothing logged, nothing bound.
    RenderSurfaceGLES unused = ColorRenderbuffer(44);
    // The error from the first destruction is still in the capture and would hide whether this one
    // logs anything.
    log.Clear();
    fake.ClearCalls();
    EXPECT_FALSE(manager.DestroySurface(&unused));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(RenderTargetSetGLES, KeyOrderAndEquality)
{
    RenderSurfaceGLES a{}, b{};
    RenderTargetSetGLES one = SetOf(&a);
    RenderTargetSetGLES same = SetOf(&a);
    RenderTargetSetGLES loaded = SetOf(&a);
    loaded.actions[1] = 2;
    // When neither set is less than the other, an ordered container treats them as the same key,
    // so both directions are checked.
    const RenderTargetSetKeyLessGLES less;
    // Load actions are outside the key but part of equality.
    EXPECT_FALSE(less(one, loaded) || less(loaded, one));
    EXPECT_TRUE(one == same);
    EXPECT_FALSE(one == loaded);
    // Unused colour slots beyond the count do not count in the key.
    same.color[3] = &b;
    EXPECT_FALSE(less(one, same) || less(same, one));
    RenderTargetSetGLES mip = one;
    mip.mipLevel = 1;
    RenderTargetSetGLES face = one;
    face.face = 2;
    EXPECT_TRUE(less(one, mip));
    EXPECT_TRUE(less(one, face));
    EXPECT_TRUE(less(SetOf(nullptr), one)) << "colour count first";
}
} // namespace
