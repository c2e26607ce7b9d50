// Tests of the WGL layer on EGL without a display: pixel formats from EGL
// configs, plain and attribute contexts, sharing, current state, pbuffer
// device contexts read back, and the scripted driver limits.
#include "External/WGL/WGL.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "TestSupport/TestImage.h"

namespace
{
constexpr GLenum kGLContextProfileMask = 0x9126;

// The tests need a window only as the owner of device contexts, so every message gets the default
// handling.
LRESULT WGLTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

// Gives each test one 64 by 32 window and one device context without a pixel format. A test that
// draws sets the format itself. Contexts passed through Keep are deleted in TearDown, which then
// checks that nothing is left alive.
class WGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WGLTestProc;
        windowClass.lpszClassName = u"WGLTestClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        m_Window = CreateWindowExW(0, u"WGLTestClass", u"gl", 0, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        m_DC = GetDC(m_Window);
        // EGL must work here: a missing Mesa is a failure, not a skip.
        ASSERT_NE(m_DC, nullptr) << "EGL did not start on the surfaceless platform";
        ASSERT_STREQ(WGLPlatformName(), "surfaceless");
        // The limits outlive a single test, so they are cleared before the first extension or
        // context call as well as in TearDown.
        WGLSetDriverLimitsForTests({});
        // No context is current yet, and the wgl names must resolve regardless. GL names behave
        // differently: BadHandlesAndNamesAreRefused expects null for them until a context is
        // current.
        wglGetExtensionsStringEXT = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(wglGetProcAddress("wglGetExtensionsStringEXT"));
        wglCreateContextAttribsARB = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(wglGetProcAddress("wglCreateContextAttribsARB"));
        wglGetPixelFormatAttribivARB =
            reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(wglGetProcAddress("wglGetPixelFormatAttribivARB"));
        wglChoosePixelFormatARB = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
        wglSwapIntervalEXT = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
        // The tests call straight through these pointers, so a null one has to stop the test here.
        ASSERT_TRUE(wglCreateContextAttribsARB && wglGetPixelFormatAttribivARB && wglChoosePixelFormatARB && wglSwapIntervalEXT &&
                    wglGetExtensionsStringEXT);
    }

    void TearDown() override
    {
        // The order matters: the current context is let go first, then the contexts are deleted,
        // then the device context is released while its window still exists. The live counts and
        // the shutdown come last, because WGLShutdown refuses while anything is alive.
        wglMakeCurrent(nullptr, nullptr);
        for (HGLRC context : m_Contexts)
            wglDeleteContext(context);
        // gtest runs TearDown even after a fatal failure in SetUp, so there may be no device
        // context to release.
        if (m_DC != nullptr)
        {
            EXPECT_EQ(ReleaseDC(m_Window, m_DC), 1);
        }
        DestroyWindow(m_Window);
        UnregisterClassW(u"WGLTestClass", nullptr);
        WGLSetDriverLimitsForTests({});
        EXPECT_EQ(WGLTestCallCounts().liveContexts, 0);
        EXPECT_EQ(WGLTestCallCounts().liveDeviceContexts, 0);
        EXPECT_TRUE(WGLShutdown());
    }

    // Returns the first format that matches, or 0 for none; format numbers start at 1, so 0 cannot
    // be mistaken for one.
    int ChooseRgba8(bool withDepth)
    {
        std::vector<int> attributes = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                                       WGL_DOUBLE_BUFFER_ARB,  1, WGL_RED_BITS_ARB,     8,
                                       WGL_GREEN_BITS_ARB,     8, WGL_BLUE_BITS_ARB,    8,
                                       WGL_ALPHA_BITS_ARB,     8};
        if (withDepth)
            attributes.insert(attributes.end(), {WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8});
        // The list is made of name and value pairs ended by a single 0, so the depth and stencil
        // pairs have to go in before it.
        attributes.push_back(0);
        int formats[256];
        UINT found = 0;
        EXPECT_TRUE(wglChoosePixelFormatARB(m_DC, attributes.data(), nullptr, 256, formats, &found));
        return found > 0 ? formats[0] : 0;
    }

    // Registers a context for deletion in TearDown. Null is handed back without being stored, so a
    // call can be wrapped directly and its result still checked.
    HGLRC Keep(HGLRC context)
    {
        if (context != nullptr)
            m_Contexts.push_back(context);
        return context;
    }

    HWND m_Window = nullptr;
    HDC m_DC = nullptr;
    std::vector<HGLRC> m_Contexts;
};

TEST_F(WGLTest, FormatsComeFromConfigsAndChoiceMatchesTheirAttributes)
{
    // Without a descriptor to fill, the call serves to get the number of formats, which is also
    // the highest valid format number.
    int count = DescribePixelFormat(m_DC, 0, 0, nullptr);
    ASSERT_GT(count, 0);
    int number = 0;
    const int query[] = {WGL_NUMBER_PIXEL_FORMATS_ARB};
    // The number of formats belongs to the device context and not to one format, so format 0 is
    // accepted in this query.
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(m_DC, 0, 0, 1, query, &number));
    EXPECT_EQ(number, count);

    const int wanted[] = {WGL_RED_BITS_ARB,
                          8,
                          WGL_GREEN_BITS_ARB,
                          8,
                          WGL_BLUE_BITS_ARB,
                          8,
                          WGL_ALPHA_BITS_ARB,
                          8,
                          WGL_DEPTH_BITS_ARB,
                          24,
                          WGL_STENCIL_BITS_ARB,
                          8,
                          0};
    int formats[256];
    UINT found = 0;
    ASSERT_TRUE(wglChoosePixelFormatARB(m_DC, wanted, nullptr, 256, formats, &found));
    ASSERT_GT(found, 0u);
    bool sawSingle = false;
    for (UINT i = 0; i < found; ++i)
    {
        const int names[] = {WGL_RED_BITS_ARB, WGL_ALPHA_BITS_ARB, WGL_DEPTH_BITS_ARB, WGL_STENCIL_BITS_ARB, WGL_SAMPLES_ARB};
        int values[5] = {};
        ASSERT_TRUE(wglGetPixelFormatAttribivARB(m_DC, formats[i], 0, 5, names, values));
        // Colour sizes are expected to be exactly 8, while depth and stencil are minimums, so a
        // deeper format is also a valid match.
        EXPECT_EQ(values[0], 8);
        EXPECT_EQ(values[1], 8);
        EXPECT_GE(values[2], 24);
        EXPECT_GE(values[3], 8);
        // Multisampled formats may be among the matches, but at least one without samples must be
        // there too.
        sawSingle = sawSingle || values[4] == 0;
        PIXELFORMATDESCRIPTOR descriptor{};
        // On success the return value is again the number of formats, whichever format was
        // described.
        ASSERT_EQ(DescribePixelFormat(m_DC, formats[i], sizeof(descriptor), &descriptor), count);
        EXPECT_EQ(descriptor.cDepthBits, values[2]);
        EXPECT_EQ(descriptor.cStencilBits, values[3]);
    }
    EXPECT_TRUE(sawSingle);

    // Stereo exists nowhere, and the plain chooser honours the descriptor's sizes.
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_STEREO;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;
    EXPECT_EQ(ChoosePixelFormat(m_DC, &descriptor), 0);
    // Only the stereo bit changes between the two calls, so it alone accounts for the first one
    // finding nothing.
    descriptor.dwFlags &= ~static_cast<DWORD>(PFD_STEREO);
    int plain = ChoosePixelFormat(m_DC, &descriptor);
    ASSERT_GT(plain, 0);
    PIXELFORMATDESCRIPTOR chosen{};
    DescribePixelFormat(m_DC, plain, sizeof(chosen), &chosen);
    EXPECT_EQ(chosen.cDepthBits, 24);
    EXPECT_EQ(chosen.cStencilBits, 8);
    EXPECT_EQ(chosen.cRedBits, 8);

    // A format is set once per device context.
    ASSERT_TRUE(SetPixelFormat(m_DC, plain, &descriptor));
    // Setting the same format a second time succeeds; it is a change to another format that is
    // refused.
    EXPECT_TRUE(SetPixelFormat(m_DC, plain, &descriptor));
    // Picks a valid number that differs from plain: 2 when plain is 1, otherwise 1. The refusal is
    // then about the change and not about the number.
    EXPECT_FALSE(SetPixelFormat(m_DC, plain == 1 ? 2 : 1, &descriptor));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
    EXPECT_EQ(GetPixelFormat(m_DC), plain);
    // One past the last format, since the numbers run from 1 to count.
    EXPECT_FALSE(SetPixelFormat(m_DC, count + 1, &descriptor));
}

TEST_F(WGLTest, AttributeContextsGetTheAskedVersionAndProfile)
{
    ASSERT_TRUE(SetPixelFormat(m_DC, ChooseRgba8(true), nullptr));
    struct Case
    {
        int major, minor, profile;
        bool es;
        const char* versionPrefix;
        GLint profileMask; // -1: not asked (ES)
    };
    const Case cases[] = {
        {3, 2, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, false, "", 0x1},          {4, 5, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, false, "4.5", 0x1},
        {3, 3, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, false, "", 0x2}, {2, 0, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, true, "OpenGL ES", -1},
        {3, 1, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, true, "OpenGL ES 3.", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " profile " << c.profile);
        // Forward compatibility is asked for only together with the core profile; the
        // compatibility and ES cases pass no flags.
        int flags = c.profile == WGL_CONTEXT_CORE_PROFILE_BIT_ARB ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0;
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  c.major,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  c.minor,
                                  WGL_CONTEXT_FLAGS_ARB,
                                  flags,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  c.profile,
                                  0};
        HGLRC context = Keep(wglCreateContextAttribsARB(m_DC, nullptr, attributes));
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(wglMakeCurrent(m_DC, context));
        EXPECT_EQ(wglGetCurrentContext(), context);
        EXPECT_EQ(wglGetCurrentDC(), m_DC);
        // glGetString answers for the current context, so this has to follow wglMakeCurrent.
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(std::strncmp(version, c.versionPrefix, std::strlen(c.versionPrefix)), 0) << version;
        // Desktop version strings begin with the number and ES strings with text, so only the
        // desktop ones can be parsed this way. atoi stops at the first character that is no digit:
        // a string starting with 4.5 gives 4, and 5 after the dot.
        if (!c.es)
        {
            int major = std::atoi(version);
            int minor = std::atoi(std::strchr(version, '.') + 1);
            // A driver may hand out a later version than the one asked for, so a request for 3.2
            // is also met by 4.5 but not by 3.1.
            EXPECT_TRUE(major > c.major || (major == c.major && minor >= c.minor)) << version;
            GLint mask = 0;
            glGetIntegerv(kGLContextProfileMask, &mask);
            EXPECT_EQ(mask, c.profileMask);
        }
        int major = 0;
        int minor = 0;
        int profile = 0;
        ASSERT_TRUE(WGLTestContextVersion(context, &major, &minor, &profile));
        // The layer reports the major version that was requested, even where the GL string above
        // names a higher one.
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(profile, c.profile);
    }
    // Unknown attributes and profiles are refused.
    const int unknown[] = {0x7777, 1, 0};
    EXPECT_EQ(wglCreateContextAttribsARB(m_DC, nullptr, unknown), nullptr);
    const int badProfile[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB, 0x8, 0};
    EXPECT_EQ(wglCreateContextAttribsARB(m_DC, nullptr, badProfile), nullptr);
}

TEST_F(WGLTest, DriverLimitsRefuseHigherVersionsAndHideExtensions)
{
    ASSERT_TRUE(SetPixelFormat(m_DC, ChooseRgba8(true), nullptr));
    // Taken before any limit is set, so the missing ES extension further down can be put down to
    // the limits.
    std::string full = wglGetExtensionsStringEXT();
    EXPECT_NE(full.find("WGL_ARB_create_context_profile"), std::string::npos);
    EXPECT_NE(full.find("WGL_EXT_create_context_es_profile"), std::string::npos);
    EXPECT_EQ(full.find("WGL_NV_delay_before_swap"), std::string::npos);

    WGLDriverLimits limits;
    // The cap is 4.1, so the requests below lie just above it (4.2) and exactly on it (4.1).
    limits.desktopMajor = 4;
    limits.desktopMinor = 1;
    limits.hideEsProfile = true;
    WGLSetDriverLimitsForTests(limits);
    std::string limited = wglGetExtensionsStringEXT();
    EXPECT_EQ(limited.find("WGL_EXT_create_context_es_profile"), std::string::npos);
    EXPECT_NE(limited.find("WGL_ARB_create_context_profile"), std::string::npos);
    const int above[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 2, WGL_CONTEXT_PROFILE_MASK_ARB, 1, 0};
    const int at[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1, WGL_CONTEXT_PROFILE_MASK_ARB, 1, 0};
    // Version 2.0 is far below the cap, which leaves the hidden ES profile as the reason for the
    // refusal.
    const int es[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_MINOR_VERSION_ARB, 0, WGL_CONTEXT_PROFILE_MASK_ARB, 4, 0};
    EXPECT_EQ(wglCreateContextAttribsARB(m_DC, nullptr, above), nullptr);
    // The one request here that should succeed, so it is the one that goes through Keep for
    // deletion.
    EXPECT_NE(Keep(wglCreateContextAttribsARB(m_DC, nullptr, at)), nullptr);
    EXPECT_EQ(wglCreateContextAttribsARB(m_DC, nullptr, es), nullptr);
}

TEST_F(WGLTest, SharedObjectsAreSeenInBothContexts)
{
    ASSERT_TRUE(SetPixelFormat(m_DC, ChooseRgba8(true), nullptr));
    HGLRC master = Keep(wglCreateContext(m_DC));
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(wglMakeCurrent(m_DC, master));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Generating a name only reserves it; the texture object exists from its first bind. Without
    // this line glIsTexture would return false in every context.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Completes the commands of this context before another one looks for the texture.
    glFinish();

    // Made sharing, and joined afterwards while still fresh.
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB, 2, 0};
    HGLRC sharing = Keep(wglCreateContextAttribsARB(m_DC, master, attributes));
    // Both contexts start out unshared. joined is linked to master before it has ever been
    // current, while alone stays separate as the counterexample.
    HGLRC joined = Keep(wglCreateContext(m_DC));
    HGLRC alone = Keep(wglCreateContext(m_DC));
    ASSERT_TRUE(sharing && joined && alone);
    EXPECT_TRUE(wglShareLists(master, joined));
    for (HGLRC context : {sharing, joined})
    {
        ASSERT_TRUE(wglMakeCurrent(m_DC, context));
        EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    }
    ASSERT_TRUE(wglMakeCurrent(m_DC, alone));
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    // alone has been current and is no longer: it may hold objects, so it is not re-created.
    ASSERT_TRUE(wglMakeCurrent(m_DC, master));
    EXPECT_FALSE(wglShareLists(master, alone));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_FALSE(wglShareLists(master, master));
}

TEST_F(WGLTest, PbufferClearsReadBackWithinOne)
{
    ASSERT_TRUE(SetPixelFormat(m_DC, ChooseRgba8(true), nullptr));
    HGLRC context = Keep(wglCreateContext(m_DC));
    ASSERT_TRUE(wglMakeCurrent(m_DC, context));
    EXPECT_TRUE(wglSwapIntervalEXT(0));
    // Matches the size of the window, so the clear and the read below cover the whole surface.
    glViewport(0, 0, 64, 32);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> pixels(64 * 32 * 4);
    glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The clear colour scaled to bytes: 0.25 * 255 = 63.75, 0.5 * 255 = 127.5, 0.75 * 255 = 191.25
    // and 255. The half may round either way, hence the tolerance of one step.
    const int expected[4] = {64, 128, 191, 255};
    bool good = true;
    // Goes byte by byte, with i % 4 choosing the channel, and gathers one verdict so that a bad
    // surface does not report thousands of failures.
    for (size_t i = 0; i < pixels.size(); ++i)
        good = good && std::abs(int(pixels[i]) - expected[i % 4]) <= 1;
    // The image is written only on a mismatch, to show what was really drawn.
    if (!good)
        WriteTestImagePng("actual", 64, 32, pixels.data());
    EXPECT_TRUE(good) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);
    EXPECT_TRUE(SwapBuffers(m_DC));
}

TEST_F(WGLTest, BadHandlesAndNamesAreRefused)
{
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // The window does not match the device context, so nothing is released; the next line shows
    // that m_DC still works.
    EXPECT_EQ(ReleaseDC(nullptr, m_DC), 0);
    EXPECT_EQ(WindowFromDC(m_DC), m_Window);
    EXPECT_FALSE(wglMakeCurrent(m_DC, reinterpret_cast<HGLRC>(0x99)));
    EXPECT_FALSE(wglDeleteContext(reinterpret_cast<HGLRC>(0x99)));
    EXPECT_FALSE(SwapBuffers(m_DC)); // no format, no surface
    EXPECT_EQ(wglGetProcAddress("wglNoSuchEntry"), nullptr);
    EXPECT_EQ(wglGetProcAddress(nullptr), nullptr);
    // GL names only with a current context.
    EXPECT_EQ(wglGetProcAddress("glGenBuffers"), nullptr);
    HGLRC context = Keep(wglCreateContext(m_DC));
    ASSERT_TRUE(wglMakeCurrent(m_DC, context)); // surfaceless until a format is set
    EXPECT_NE(wglGetProcAddress("glGenBuffers"), nullptr);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // The display stays while something lives.
    EXPECT_FALSE(WGLShutdown());
}

TEST_F(WGLTest, ThousandContextsAndDeviceContextsComeAndGo)
{
    ASSERT_TRUE(SetPixelFormat(m_DC, ChooseRgba8(true), nullptr));
    for (int i = 0; i < 1000; ++i)
    {
        HDC dc = GetDC(m_Window);
        ASSERT_NE(dc, nullptr);
        // Each round has a new device context, and a pixel format belongs to the device context,
        // so it must be set again every time.
        ASSERT_TRUE(SetPixelFormat(dc, ChooseRgba8(true), nullptr));
        HGLRC context = wglCreateContext(dc);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        // The context is deleted while it is current. Deleting must also release it from the
        // thread, which the next line checks, or later rounds would build on a dead context.
        ASSERT_TRUE(wglDeleteContext(context));
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        ASSERT_EQ(ReleaseDC(m_Window, dc), 1);
    }
    EXPECT_EQ(WGLTestCallCounts().liveContexts, 0);
    // The one left is m_DC from SetUp, which TearDown releases.
    EXPECT_EQ(WGLTestCallCounts().liveDeviceContexts, 1);
}
} // namespace
