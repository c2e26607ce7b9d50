// Tests of the context records and of context creation on EGL without a
// display: the level rules against a scripted driver, sample choice, the
// master on a pbuffer with window contexts, switching flags, destruction and
// the return to the master.
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <GL/gl.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/GfxDevice/OpenGL/Tests/GLContextTestSupport.h"
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
// The resetBindings hook is a plain function pointer, so its lambda cannot capture and has to
// count in a global. SetUp zeroes both counters for each test.
int g_ResetBindings = 0;
int g_Finishes = 0;

// Starts each test without driver limits and with counting callbacks, and checks at the end that
// no context is left. Windows made through MakeWindowContext are cleaned up here; a test that
// creates one directly destroys it itself.
class GLContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests({});
        g_ResetBindings = 0;
        g_Finishes = 0;
        // setActiveContext stays null, so an activation in these tests passes no context on to the
        // device through the hooks.
        GfxDeviceOpenGLHooks hooks;
        hooks.resetBindings = [](GfxDevice&) { ++g_ResetBindings; };
        SetGfxDeviceOpenGLHooks(hooks);
        SetGLContextFinishForTests([] { ++g_Finishes; });
    }
    void TearDown() override
    {
        // By reference, because DestroyGraphicsContext sets the pointer it is given to null.
        for (GraphicsContext*& record : m_Windows)
        {
            // Read before the record is destroyed: the window outlives its context and needs the
            // handle afterwards.
            HWND window = record != nullptr ? record->hwnd : nullptr;
            DestroyGraphicsContext(record);
            if (window != nullptr)
                DestroyWindow(window);
        }
        // The master has its own function, since DestroyGraphicsContext refuses it. The list can
        // be empty only after both kinds are gone.
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        EXPECT_TRUE(GetGLContexts().empty());
        SetGfxDeviceOpenGLHooks(GfxDeviceOpenGLHooks{});
        SetGLContextFinishForTests(nullptr);
        WGLSetDriverLimitsForTests({});
        ResetGLContextCreationForTests();
        ClearErrorMessages();
        UnregisterClassW(u"GLContextTestClass", nullptr);
        // Counted after the master's destruction, so a context a test left behind shows as a
        // number above 0.
        EXPECT_EQ(WGLTestCallCounts().liveContexts, 0);
        EXPECT_TRUE(WGLShutdown());
    }

    // Null means that the creation failed and the window is already gone. Otherwise TearDown owns
    // both the record and its window, and the caller must not destroy them.
    GraphicsContext* MakeWindowContext(int width, int height)
    {
        HWND window = CreateGLTestWindow(width, height);
        EXPECT_NE(window, nullptr);
        int samples = -1;
        GraphicsContext* record = CreateWindowGraphicsContext(window, width, height, 0, &samples);
        if (record == nullptr)
            DestroyWindow(window);
        else
            m_Windows.push_back(record);
        return record;
    }

    // Copies of record pointers: a record destroyed elsewhere would leave a stale one here, so the
    // tests that destroy records create theirs directly.
    std::vector<GraphicsContext*> m_Windows;
};

// Each case gives the driver other limits, asks for one level and checks the level reported, the
// version really made and the number of attribute calls it took.
TEST_F(GLContextTest, LevelRulesAgainstAScriptedDriver)
{
    struct Case
    {
        const char* name;
        WGLDriverLimits limits;
        int requested;
        int achieved;
        int major, minor, profile; // what the context was made as; 0 major: the plain one
        int attributeCalls;        // -1: any
    };
    // A driver that makes desktop contexts up to 4.1 and refuses newer ones; the limits below work
    // the same way.
    WGLDriverLimits only41;
    only41.desktopMajor = 4;
    only41.desktopMinor = 1;
    WGLDriverLimits noEs43;
    noEs43.hideEsProfile = true;
    noEs43.desktopMajor = 4;
    noEs43.desktopMinor = 3;
    WGLDriverLimits only31;
    only31.desktopMajor = 3;
    only31.desktopMinor = 1;
    WGLDriverLimits noProfile;
    noProfile.hideProfile = true;
    WGLDriverLimits noPlain;
    noPlain.failPlainContext = true;
    // The call counts follow the walk down the level table. Asked for 13 on a 4.1 driver, creation
    // tries 13, 12, 11, 10 and 9, which makes 5 calls. ES without its extension starts at 13 as
    // well and reaches 4.3, level 11, on the third. A 3.1 driver refuses levels 13 to 6, 8 calls,
    // and the plain context remains.
    const Case cases[] = {
        {"4.1 driver asked 13", only41, 13, 9, 4, 1, 1, 5},
        {"ES without the ES extension", noEs43, 2, 11, 4, 3, 1, 3},
        {"ES with it", {}, 3, 3, 3, 1, 4, 1},
        {"level 5 never asks attributes", {}, 5, 5, 0, 0, 2, 0},
        {"every attribute attempt fails: the plain context is level 5", only31, 13, 5, 0, 0, 2, 8},
        {"no profile extension", noProfile, 9, 0, -1, 0, 0, 0},
        {"no plain context", noPlain, 13, 0, -1, 0, 0, 0},
    };
    HWND window = CreateGLTestWindow(32, 32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset for each case, so nothing learnt from one scripted driver reaches the next.
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests(c.limits);
        HDC dc = GetDC(window);
        ASSERT_NE(dc, nullptr);
        // WGL needs a pixel format on the device context before it can create a context there.
        ASSERT_TRUE(SetupPixelFormat(32, 32, window, dc, false, true, 0, nullptr));
        // After the pixel format set-up, so the count covers CreateGLContext alone.
        WGLResetTestCallCounts();
        // Neither a level nor the 0 of a failure, so the check also proves that the result is
        // written when no context comes back.
        int achieved = -1;
        HGLRC context = CreateGLContext(dc, nullptr, c.requested, &achieved);
        EXPECT_EQ(achieved, c.achieved);
        if (c.attributeCalls >= 0)
        {
            EXPECT_EQ(WGLTestCallCounts().createContextAttribs, c.attributeCalls);
        }
        if (c.major < 0)
        {
            EXPECT_EQ(context, nullptr);
        }
        else
        {
            ASSERT_NE(context, nullptr);
            // CreateGLContext leaves its new context current, which is why it is released below
            // before it is deleted.
            EXPECT_EQ(wglGetCurrentContext(), context);
            int major = -1;
            int minor = -1;
            int profile = -1;
            ASSERT_TRUE(WGLTestContextVersion(context, &major, &minor, &profile));
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
            EXPECT_EQ(profile, c.profile);
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        ReleaseDC(window, dc);
        // One window serves all the cases; dropping its configured mark lets the next
        // SetupPixelFormat start anew.
        ForgetConfiguredWindow(window);
    }
    DestroyWindow(window);
}

TEST_F(GLContextTest, LevelTableAndLevelKinds)
{
    // Major, minor and profile bit, with level n in row n - 1: level 9 is expected[8], version 4.1
    // with profile 1. The bits are those of the WGL profile mask: 1 core, 2 compatibility, 4 ES.
    // Levels 3 and 4 share version 3.1.
    const int expected[][3] = {{2, 0, 4}, {3, 0, 4}, {3, 1, 4}, {3, 1, 4}, {2, 1, 2}, {3, 2, 1}, {3, 3, 1},
                               {4, 0, 1}, {4, 1, 1}, {4, 2, 1}, {4, 3, 1}, {4, 4, 1}, {4, 5, 1}};
    for (int level = 1; level <= 13; ++level)
    {
        GfxContextLevelRow row = GetContextLevelRow(level);
        EXPECT_EQ(row.major, expected[level - 1][0]) << level;
        EXPECT_EQ(row.minor, expected[level - 1][1]) << level;
        EXPECT_EQ(row.profile, expected[level - 1][2]) << level;
    }
    // A level past the table gives a zero row, not a read beyond its end.
    EXPECT_EQ(GetContextLevelRow(14).major, 0);
    // The second argument is the lowest level that counts. Level 2 is an ES level but lies below
    // 3, so it is refused; 14 is above 6 but past the last level, so it is not core.
    EXPECT_TRUE(IsGfxLevelES(4, 1));
    EXPECT_FALSE(IsGfxLevelES(5, 1));
    EXPECT_FALSE(IsGfxLevelES(2, 3));
    EXPECT_TRUE(IsGfxLevelCore(13, 6));
    EXPECT_FALSE(IsGfxLevelCore(14, 6));
    EXPECT_FALSE(IsGfxLevelCore(5, 6));
}

// With the flag set, each level asked for answers 4.5 compatibility, while the level reported back
// stays the one requested: 7 here, whose own row is 3.3 core.
TEST_F(GLContextTest, ForcedDesktopAsksRowThirteenCompatibilityAndReportsTheRequest)
{
    // The command line keeps the vector: it must outlive the test.
    static const char* const argv[] = {"player", "-force-desktop-glcontext"};
    static const char* const plain[] = {"player"};
    // The flag is in place before the reset, so the creation state that follows is built with it.
    SetupCommandLineFlags(2, argv);
    ResetGLContextCreationForTests();
    for (int level : {1, 5, 9})
    {
        GfxContextLevelRow row = GetContextLevelRow(level);
        EXPECT_EQ(row.major, 4);
        EXPECT_EQ(row.minor, 5);
        EXPECT_EQ(row.profile, 2);
    }
    HWND window = CreateGLTestWindow(32, 32);
    HDC dc = GetDC(window);
    ASSERT_TRUE(SetupPixelFormat(32, 32, window, dc, false, true, 0, nullptr));
    int achieved = 0;
    HGLRC context = CreateGLContext(dc, nullptr, 7, &achieved);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(achieved, 7);
    int major = 0;
    int minor = 0;
    int profile = 0;
    WGLTestContextVersion(context, &major, &minor, &profile);
    EXPECT_EQ(major * 10 + minor, 45);
    EXPECT_EQ(profile, 2);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    ForgetConfiguredWindow(window);
    DestroyWindow(window);
    // Puts a command line without the flag back, or later tests would get the forced row for their
    // levels too.
    SetupCommandLineFlags(1, plain);
}

TEST_F(GLContextTest, NearestSampleCountFirstOnATie)
{
    struct Case
    {
        std::vector<int> counts;
        int wanted;
        int index;
    };
    // For 8 among 0, 2, 4 and 16 the distances are 8, 6, 4 and 8, so index 2 wins. For 6, both 4
    // and 8 are 2 away; swapping them still gives index 0, so a tie goes to the earlier position
    // and not to the smaller count. An empty list gives -1.
    const Case cases[] = {{{0, 2, 4, 16}, 8, 2}, {{4, 8}, 6, 0}, {{8, 4}, 6, 0}, {{0, 4}, 1, 0}, {{}, 4, -1}, {{2, 4, 4}, 4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ChooseNearestSampleCount(c.counts.data(), static_cast<int>(c.counts.size()), c.wanted), c.index) << c.wanted;
}

TEST_F(GLContextTest, MasterOnAPbufferSharesWithWindowContextsListedInHandleOrder)
{
    ASSERT_EQ(CreateMasterGraphicsContext(13), 13);
    ASSERT_TRUE(IsMasterGraphicsContextCreated());
    GraphicsContext* master = GetMasterGraphicsContext();
    EXPECT_EQ(GetMasterContextLevel(), 13);
    // The master draws to a pbuffer, yet its window handle is marked as configured like that of a
    // window context.
    EXPECT_TRUE(IsWindowPixelFormatConfigured(master->hwnd));
    ASSERT_TRUE(wglMakeCurrent(master->hdc, master->hglrc));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name; it becomes a texture at its first bind, and glIsTexture
    // below would be false without this.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Completes the texture's creation before another context of the share group looks at it.
    glFinish();

    GraphicsContext* first = MakeWindowContext(64, 48);
    GraphicsContext* second = MakeWindowContext(32, 32);
    ASSERT_TRUE(first && second);
    // The master and the two windows.
    ASSERT_EQ(GetGLContexts().size(), 3u);
    // Starting from 0 also catches a null handle in the first record; the strict comparison
    // catches two records with the same key.
    uintptr_t previous = 0;
    for (const GraphicsContext& record : GetGLContexts())
    {
        EXPECT_LT(previous, GraphicsContextKey(record.hglrc));
        previous = GraphicsContextKey(record.hglrc);
    }

    ASSERT_TRUE(ActivateGraphicsContext(first, true, 0));
    EXPECT_EQ(glIsTexture(texture), GL_TRUE) << "a master texture is valid in the window context";
    glViewport(0, 0, 64, 48);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> pixels(64 * 48 * 4);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // 0.5 of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1 below. The
    // pixels are read before the present, because a swap may leave the back buffer undefined.
    const int expected[4] = {255, 128, 0, 255};
    bool good = true;
    for (size_t i = 0; i < pixels.size(); ++i)
        good = good && std::abs(int(pixels[i]) - expected[i % 4]) <= 1;
    // The image is written only on a failure, to show what was drawn.
    if (!good)
        WriteTestImagePng("window-clear", 64, 48, pixels.data());
    EXPECT_TRUE(good);
    uint32_t words[2] = {};
    VelkaStr renderer;
    EXPECT_TRUE(GetDisplayDriverVersion(&renderer, nullptr, words)) << "Mesa names its version";
    EXPECT_GT(words[0] >> 16, 0u);
    EXPECT_FALSE(renderer.empty());
    WGLResetTestCallCounts();
    PresentGraphicsContext(first);
    EXPECT_EQ(WGLTestCallCounts().swapBuffers, 1);
}

// A switch to the record that is already current skips the GL call but still does the device work
// its flags allow.
TEST_F(GLContextTest, SwitchingHonoursTheFlagBitsAndSkipsARepeatedSwitch)
{
    // Renderer 0 is not a GLES renderer, so both the invalidation and the binding reset apply to
    // it.
    CountingGLDevice device(0);
    ScopedRealDevice installed(&device);
    ASSERT_NE(CreateMasterGraphicsContext(13), 0);
    GraphicsContext* window = MakeWindowContext(32, 32);
    ASSERT_NE(window, nullptr);
    // Makes the window current beforehand, so every switch in the loop is a repeated one.
    ASSERT_TRUE(MakeGraphicsContextCurrent(window, kGraphicsContextPureSwitch));

    struct Case
    {
        uint32_t flags;
        int invalidates;
        int resets;
    };
    // Bit 0 holds back the invalidation and bit 1 the binding reset: flags 2 invalidates once and
    // resets nothing, flags 3 does neither.
    const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 0}, {3, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        WGLResetTestCallCounts();
        device.invalidates = 0;
        g_ResetBindings = 0;
        EXPECT_TRUE(MakeGraphicsContextCurrent(window, c.flags));
        EXPECT_EQ(WGLTestCallCounts().makeCurrent, 0) << "the same record twice makes nothing current";
        EXPECT_EQ(device.invalidates.load(), c.invalidates);
        EXPECT_EQ(g_ResetBindings, c.resets);
    }
    // A different record does reach the driver, exactly once.
    WGLResetTestCallCounts();
    EXPECT_TRUE(MakeGraphicsContextCurrent(GetMasterGraphicsContext(), 0));
    EXPECT_EQ(WGLTestCallCounts().makeCurrent, 1);

    // A GLES renderer is neither invalidated nor reset; activation brackets with ownership.
    CountingGLDevice gles(11);
    SetRealGfxDevice(&gles);
    EXPECT_TRUE(ActivateGraphicsContext(window, false, 0));
    EXPECT_EQ(gles.invalidates.load(), 0);
    EXPECT_EQ(gles.acquires.load(), 1);
    EXPECT_EQ(gles.releases.load(), 1);
    // gles is destroyed before `installed`, so the real device must stop pointing at it while it
    // still exists.
    SetRealGfxDevice(&device);
}

// The record holds made-up handles and is never listed, so TearDown has nothing to destroy for it.
TEST_F(GLContextTest, AFailedSwitchPrintsTheWholeHandleAndStillInvalidates)
{
    CountingGLDevice device(0);
    ScopedRealDevice installed(&device);
    GraphicsContext bogus;
    bogus.hdc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x77));
    // Wider than 32 bits on purpose: a handle cut to 32 bits would print as abcd5678 and miss the
    // expected text.
    bogus.hglrc = reinterpret_cast<HGLRC>(static_cast<uintptr_t>(0x1234abcd5678ULL));
    ConsoleCapture console;
    EXPECT_FALSE(MakeGraphicsContextCurrent(&bogus, 0));
    std::string text = console.Finish();
    EXPECT_NE(text.find("GLContext: failed to activate 1234abcd5678: "), std::string::npos) << text;
    // Flags 0 asks for the invalidation, and the failure of the switch does not cancel it.
    EXPECT_EQ(device.invalidates.load(), 1);
}

TEST_F(GLContextTest, DestroyingAndReturningToTheMaster)
{
    LogCapture log;
    EXPECT_FALSE(ActivateMasterGraphicsContext()) << "no master";
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"!ctx.IsValid()"});
    // Cleared so that the next comparison sees the refusal's message alone.
    log.Clear();

    ASSERT_NE(CreateMasterGraphicsContext(13), 0);
    GraphicsContext* master = GetMasterGraphicsContext();
    SetCurrentGraphicsContext(master);
    EXPECT_TRUE(ActivateMasterGraphicsContext());

    // The master through DestroyGraphicsContext: reported, left intact.
    GraphicsContext* reference = master;
    // The call takes its pointer by reference and nulls it on success, so it gets a copy and
    // `master` stays usable for the comparisons.
    DestroyGraphicsContext(reference);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"GetMasterGraphicsContext () == contextHandle"});
    EXPECT_EQ(reference, master);
    EXPECT_EQ(GetMasterGraphicsContext(), master);
    EXPECT_EQ(GetGLContexts().count(*master), 1u);
    // The refused destruction must leave a context that GL still accepts, not just a listed
    // record.
    EXPECT_TRUE(wglMakeCurrent(master->hdc, master->hglrc));

    // Master current: nothing to finish.
    ReturnToMasterGraphicsContext();
    EXPECT_EQ(g_Finishes, 0);

    // Unlike CreateWindowGraphicsContext, this also makes the new record current, as the check
    // below shows.
    GraphicsContext* window = SetupWindowGraphicsContext(CreateGLTestWindow(32, 32), 32, 32, 0, nullptr);
    ASSERT_NE(window, nullptr);
    // Kept because the return to the master destroys this record, while the window lives on for
    // the second creation.
    HWND handle = window->hwnd;
    EXPECT_EQ(GetCurrentGraphicsContext(), window);
    EXPECT_TRUE(IsWindowPixelFormatConfigured(handle));
    ReturnToMasterGraphicsContext();
    // Leaving a window context finishes its commands once; the return with the master already
    // current finished nothing.
    EXPECT_EQ(g_Finishes, 1);
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_EQ(wglGetCurrentContext(), master->hglrc);
    EXPECT_EQ(GetGLContexts().size(), 1u);
    EXPECT_FALSE(IsWindowPixelFormatConfigured(handle)) << "a window whose context went is set up anew";

    // Destroying the current record makes the master current in the record only.
    GraphicsContext* again = CreateWindowGraphicsContext(handle, 32, 32, 0, nullptr);
    ASSERT_NE(again, nullptr) << "the same window gets a context again";
    SetCurrentGraphicsContext(again);
    // Taken before the destruction. GL's own current context was not the master's then, although
    // the record names the master afterwards.
    HGLRC glCurrent = wglGetCurrentContext();
    DestroyGraphicsContext(again);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_NE(glCurrent, master->hglrc);
    // Created directly and so not in m_Windows: the test destroys the window itself.
    DestroyWindow(handle);

    DestroyMasterGraphicsContext();
    EXPECT_FALSE(IsMasterGraphicsContextCreated());
    EXPECT_EQ(GetCurrentGraphicsContext(), nullptr);
    EXPECT_TRUE(GetGLContexts().empty());
}

// Shows that repeated creation neither runs out of a resource nor leaves a record, context or
// device context behind.
TEST_F(GLContextTest, AThousandWindowContextsComeAndGo)
{
    ASSERT_NE(CreateMasterGraphicsContext(13), 0);
    for (int i = 0; i < 1000; ++i)
    {
        HWND window = CreateGLTestWindow(16, 16);
        GraphicsContext* record = CreateWindowGraphicsContext(window, 16, 16, 0, nullptr);
        ASSERT_NE(record, nullptr) << i;
        DestroyGraphicsContext(record);
        DestroyWindow(window);
    }
    // What remains is the master's: one record, one context and one device context. A single leak
    // per round would make these 1001.
    EXPECT_EQ(GetGLContexts().size(), 1u);
    EXPECT_EQ(WGLTestCallCounts().liveContexts, 1);
    EXPECT_EQ(WGLTestCallCounts().liveDeviceContexts, 1);
}

// Uses no fixture: it needs neither hooks nor a master, and therefore shuts WGL down itself at the
// end.
TEST(GLContextThreads, PresentFromASecondThreadTakesOwnership)
{
    CountingGLDevice device(0);
    ScopedRealDevice installed(&device);
    GraphicsContext record; // no surface: the swap fails and is ignored
    // ScopedRealDevice made this thread the main one, so the first present goes ahead without
    // taking ownership.
    PresentGraphicsContext(&record);
    EXPECT_EQ(device.acquires.load(), 0) << "the device thread needs no ownership";
    // The join comes before the counters are read and keeps `record` alive for as long as the
    // thread uses it. One acquire must be matched by one release, even though the swap fails.
    std::thread([&] { PresentGraphicsContext(&record); }).join();
    EXPECT_EQ(device.acquires.load(), 1);
    EXPECT_EQ(device.releases.load(), 1);
    EXPECT_TRUE(WGLShutdown());
}
} // namespace

namespace
{
// Adds nothing to the context fixture but a name of its own for the framebuffer test.
class OffscreenFramebufferTest : public GLContextTest
{
};

TEST_F(OffscreenFramebufferTest, CompleteInBothSampleModesAndTheDefaultNameFollows)
{
    ASSERT_NE(CreateMasterGraphicsContext(13), 0);
    GraphicsContext* master = GetMasterGraphicsContext();
    // The framebuffer entry points are loaded from the current context, so one has to be current
    // before the first creation.
    ASSERT_TRUE(wglMakeCurrent(master->hdc, master->hglrc));
    // A device that can multisample, with memory for it.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    gGraphicsCaps.hasMultiSampleRenderTargets = true;
    gGraphicsCaps.videoMemoryMB = 1024.0f;
    // A binding other than 0 is needed for the check below: after a creation that merely unbound
    // its texture, 0 would look the same as a restored binding.
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    struct Case
    {
        int antiAliasing;
        bool linear;
        bool multisampled;
        uint32_t colorFormat;
    };
    // Requests of 0 and 1 both end single-sampled, with a colour texture and no resolve. A request
    // of 4 gives a colour renderbuffer and a resolve texture.
    const Case cases[] = {{0, false, false, kOffscreenRGBA8}, {1, true, false, kOffscreenSRGB8Alpha8}, {4, false, true, kOffscreenRGBA8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.antiAliasing);
        OffscreenFramebuffer target;
        ASSERT_TRUE(CreateOffscreenFramebuffer(target, 64, 32, c.antiAliasing, c.linear));
        EXPECT_TRUE(IsOffscreenFramebufferComplete(target));
        EXPECT_EQ(target.multisampled, c.multisampled);
        EXPECT_EQ(target.color.isRenderbuffer, c.multisampled ? 1u : 0u);
        EXPECT_EQ(target.color.format, c.colorFormat);
        EXPECT_EQ(target.depth.isRenderbuffer, 1u);
        EXPECT_EQ(target.depth.format, uint32_t(kOffscreenDepth24));
        EXPECT_EQ(target.resolveFramebuffer != 0, c.multisampled);
        EXPECT_EQ(target.resolveColor.isRenderbuffer, 0u) << "the resolve target is a single-sampled texture";
        if (c.multisampled)
        {
            // The depth shares the colour's sample count, or nothing is complete.
            EXPECT_GT(target.samples, 1);
            EXPECT_NE(target.resolveColor.name, 0u);
        }
        EXPECT_TRUE(target.inUse);
        EXPECT_EQ(GetDefaultFramebufferName(), target.framebuffer);
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ(GLuint(texture), bound) << "the previous texture binding is kept";
        if (!c.multisampled)
        {
            // GL's default maximum level is 1000, so reading 0 proves that creation set it.
            GLint level = -1;
            glBindTexture(GL_TEXTURE_2D, target.color.name);
            glGetTexParameteriv(GL_TEXTURE_2D, 0x813D /* GL_TEXTURE_MAX_LEVEL */, &level);
            EXPECT_EQ(level, 0);
            // The next round expects this binding again after its own creation.
            glBindTexture(GL_TEXTURE_2D, bound);
        }
        // Unbinding and destroying are checked apart: the first gives the default name back while
        // the objects still exist.
        UnbindOffscreenFramebuffer(target);
        EXPECT_EQ(GetDefaultFramebufferName(), 0u);
        EXPECT_FALSE(target.inUse);
        // Saved because the destruction resets the target, and the old name is needed to ask GL
        // whether the texture is gone.
        GLuint colorName = target.color.name;
        DestroyOffscreenFramebuffer(target);
        EXPECT_EQ(target.framebuffer, 0u);
        EXPECT_EQ(target.color.name, 0u);
        // In the multisampled case this name belongs to a renderbuffer, about which glIsTexture
        // says nothing.
        if (!c.multisampled)
        {
            EXPECT_EQ(glIsTexture(colorName), GL_FALSE);
        }
    }
    glDeleteTextures(1, &bound);
    // The caps are one global for the process, so the values set for this test must not reach
    // later ones.
    gGraphicsCaps = savedCaps;
}
} // namespace
