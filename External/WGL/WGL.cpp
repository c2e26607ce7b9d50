/*
 * Implements the Windows pixel-format, device-context and WGL calls on top of EGL, drawing to X11
 * windows when an X11 display exists and to pbuffers otherwise. One process-wide state, guarded by
 * a mutex, holds the EGL display, the format list and the live handles, while the current device
 * context and context are kept per thread. The display opens on first need. The usual path is
 * GetDC, then SetPixelFormat, which creates the EGL surface, then context creation, wglMakeCurrent
 * and SwapBuffers. Handles are looked up in the live lists before they are used, so a released one
 * is refused with an error. WGLShutdown succeeds only after the contexts and device contexts are
 * gone.
 */
#include "External/WGL/WGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"

// What an HDC points to. GetDC allocates it, ReleaseDC deletes it, and State().deviceContexts
// lists it in between.
struct HDC__
{
    HWND window = nullptr;
    // Zero means there is no X window, which makes SurfaceOf fall back to a pbuffer.
    unsigned long xWindow = 0;
    // Zero means not set yet, since format numbers start at 1.
    int pixelFormat = 0;
    // Created by SurfaceOf and then reused until ReleaseDC destroys it.
    EGLSurface surface = EGL_NO_SURFACE;
    int swapInterval = -1;
};

// What an HGLRC points to. The handle stays the same for the caller even when wglShareLists swaps
// the EGL context inside it.
struct HGLRC__
{
    EGLContext context = EGL_NO_CONTEXT;
    // The API the context was created for. It has to be bound again around eglMakeCurrent, because
    // the layer leaves desktop OpenGL bound between calls.
    EGLenum api = EGL_OPENGL_API;
    // The version that was asked for, not the one the driver delivered. A context from
    // wglCreateContext keeps 0.0 here.
    int major = 0;
    int minor = 0;
    int profile = 0;
    // Set once the context was current: wglShareLists may only re-create a fresh one.
    bool used = false;
    // The device context it was last made current on, or null. ReleaseDC clears it too, so that no
    // context keeps a pointer to a deleted device context here.
    HDC currentOn = nullptr;
    // EGL answered that the context is lost (or a test said so): it can no
    // longer be made current.
    bool lost = false;
};

// These pointers start out null. The functions behind them are handed out by wglGetProcAddress.
PFNWGLGETEXTENSIONSSTRINGEXTPROC wglGetExtensionsStringEXT = nullptr;
PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB = nullptr;
PFNWGLGETPIXELFORMATATTRIBIVARBPROC wglGetPixelFormatAttribivARB = nullptr;
PFNWGLGETPIXELFORMATATTRIBFVARBPROC wglGetPixelFormatAttribfvARB = nullptr;
PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB = nullptr;
PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT = nullptr;

namespace
{
// One EGL config with its sizes read out once, so that later queries need no EGL call.
struct WGLFormat
{
    EGLConfig config;
    int red, green, blue, alpha, depth, stencil, samples;
    bool srgb;
};

// Everything the threads share. The mutex is not recursive: the helpers that take a WGLState
// expect the caller to hold it, and a function that locks it must not be called while it is held.
struct WGLState
{
    std::mutex lock;
    EGLDisplay display = EGL_NO_DISPLAY;
    // The surfaceless display, once made, is kept for the process: ending it
    // unloads the driver, and each driver load leaves a little behind.
    EGLDisplay surfaceless = EGL_NO_DISPLAY;
    const char* platform = "";
    // Remembers that opening the display was attempted, so a failure is not repeated on each call.
    // WGLShutdown clears it.
    bool tried = false;
    bool noConfigContext = false;
    bool surfacelessContext = false;
    bool colorspace = false;
    bool robustness = false;
    bool flushControl = false;
    // Pixel format n is element n - 1. The order must not change while the display is open,
    // because device contexts and windows store these numbers.
    std::vector<WGLFormat> formats;
    std::vector<HDC> deviceContexts;
    std::vector<HGLRC> contexts;
    // A pixel format belongs to the window, as on Windows: later device contexts inherit it.
    std::vector<std::pair<HWND, int>> windowFormats;
    WGLDriverLimits limits;
    WGLCallCounts counts;
    // Kept here rather than built per call, because GetExtensionsString returns a pointer into it.
    std::string extensions;
};

WGLState& State()
{
    // Allocated once and never deleted, so the mutex and the lists still exist for calls made
    // while static objects are being destroyed at exit.
    static WGLState* state = new WGLState;
    return *state;
}

// EGL tracks the current context per thread, and these two mirror that. They change together, and
// only the owning thread can read or reset them.
thread_local HDC t_CurrentDC = nullptr;
thread_local HGLRC t_CurrentContext = nullptr;

// Looks for a whole word in a space-separated list, since a plain substring search would also
// accept longer names. For "ab" in "abc ab", the hit at 0 is followed by 'c' and rejected, while
// the hit at 4 has a space before it and the end of the string after it.
bool HasWord(const char* list, const char* word)
{
    if (list == nullptr)
        return false;
    size_t length = std::strlen(word);
    for (const char* at = std::strstr(list, word); at != nullptr; at = std::strstr(at + 1, word))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
            return true;
    return false;
}

// Depends on both the EGL flags and the test limits, so it has to run again whenever either
// changes: EnsureDisplay and WGLSetDriverLimitsForTests both call it.
void BuildExtensionString(WGLState& state)
{
    // Only what EGL can honour: the robustness isolation, tear control and
    // delay-before-swap names have no EGL counterpart.
    std::string text = "WGL_EXT_extensions_string WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample "
                       "WGL_ARB_create_context WGL_EXT_swap_control";
    if (!state.limits.hideProfile)
        text += " WGL_ARB_create_context_profile";
    if (!state.limits.hideEsProfile)
        text += " WGL_EXT_create_context_es_profile WGL_EXT_create_context_es2_profile";
    if (state.colorspace)
        text += " WGL_ARB_framebuffer_sRGB WGL_EXT_framebuffer_sRGB";
    if (state.robustness)
        text += " WGL_ARB_create_context_robustness";
    if (state.flushControl)
        text += " WGL_ARB_context_flush_control";
    state.extensions = text;
}

// With the lock held.
bool EnsureDisplay(WGLState& state)
{
    if (state.display != EGL_NO_DISPLAY)
        return true;
    if (state.tried)
        return false;
    // Set before the first step that can fail, so that each early return below counts as an
    // attempt.
    state.tried = true;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* platform = "";
    if (void* x11 = Win32X11Display())
    {
        // The surfaceless display holds the driver loaded while X11 displays
        // come and go: unloading it drops what its globals hold.
        if (state.surfaceless == EGL_NO_DISPLAY)
        {
            EGLDisplay keeper = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint keeperMajor = 0;
            EGLint keeperMinor = 0;
            if (keeper != EGL_NO_DISPLAY && eglInitialize(keeper, &keeperMajor, &keeperMinor))
                state.surfaceless = keeper;
        }
        display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr);
        platform = "x11";
    }
    else
    {
        // Reuses the display kept from an earlier round, if there is one.
        display = state.surfaceless != EGL_NO_DISPLAY ? state.surfaceless
                                                      : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        platform = "surfaceless";
    }
    // Initializing a display that is already initialized is allowed in EGL and succeeds, so the
    // kept surfaceless display can pass through here again.
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return false;
    // Recording it here is what makes WGLShutdown leave this display running.
    if (std::strcmp(platform, "surfaceless") == 0)
        state.surfaceless = display;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Either name permits creating a context without a config. MakeContext and wglShareLists then
    // pass none, and the context is not tied to one pixel format.
    state.noConfigContext = HasWord(extensions, "EGL_KHR_no_config_context") || HasWord(extensions, "EGL_MESA_configless_context");
    state.surfacelessContext = HasWord(extensions, "EGL_KHR_surfaceless_context");
    state.colorspace = HasWord(extensions, "EGL_KHR_gl_colorspace");
    state.robustness = HasWord(extensions, "EGL_EXT_create_context_robustness");
    state.flushControl = HasWord(extensions, "EGL_KHR_context_flush_control");

    // Configs must support the kind of surface SurfaceOf will create: windows on X11, pbuffers
    // otherwise.
    bool windows = std::strcmp(platform, "x11") == 0;
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE,   EGL_OPENGL_BIT, EGL_SURFACE_TYPE, windows ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                             EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_NONE};
    EGLint count = 0;
    // The first call only asks how many configs match, and the second fills the array. If the
    // first fails, count stays 0 and the format list ends up empty.
    eglChooseConfig(display, wanted, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        eglChooseConfig(display, wanted, configs.data(), count, &count);
    state.formats.clear();
    for (EGLint i = 0; i < count; ++i)
    {
        WGLFormat format{};
        format.config = configs[static_cast<size_t>(i)];
        eglGetConfigAttrib(display, format.config, EGL_RED_SIZE, &format.red);
        eglGetConfigAttrib(display, format.config, EGL_GREEN_SIZE, &format.green);
        eglGetConfigAttrib(display, format.config, EGL_BLUE_SIZE, &format.blue);
        eglGetConfigAttrib(display, format.config, EGL_ALPHA_SIZE, &format.alpha);
        eglGetConfigAttrib(display, format.config, EGL_DEPTH_SIZE, &format.depth);
        eglGetConfigAttrib(display, format.config, EGL_STENCIL_SIZE, &format.stencil);
        eglGetConfigAttrib(display, format.config, EGL_SAMPLES, &format.samples);
        // Only formats with 8-bit red are reported as sRGB capable, and only if EGL can choose a
        // surface colorspace.
        format.srgb = state.colorspace && format.red == 8;
        state.formats.push_back(format);
    }
    // Assigned last, so a display other than EGL_NO_DISPLAY means that the flags and formats above
    // are filled in.
    state.display = display;
    state.platform = platform;
    BuildExtensionString(state);
    return true;
}

// Compares the pointer with the list and never reads through it, so a stale handle can be tested.
// It must come before any access to a field of dc.
bool IsLiveDC(const WGLState& state, HDC dc)
{
    return dc != nullptr && std::find(state.deviceContexts.begin(), state.deviceContexts.end(), dc) != state.deviceContexts.end();
}

// The same pointer-only test for contexts. It must pass before context is dereferenced.
bool IsLiveContext(const WGLState& state, HGLRC context)
{
    return context != nullptr && std::find(state.contexts.begin(), state.contexts.end(), context) != state.contexts.end();
}

// Translates a 1-based format number. With 3 formats, 1 gives element 0 and 3 gives element 2,
// while 0 and 4 give null. The pointer is good only until the format list is rebuilt or cleared.
const WGLFormat* FormatAt(const WGLState& state, int index)
{
    if (index < 1 || static_cast<size_t>(index) > state.formats.size())
        return nullptr;
    return &state.formats[static_cast<size_t>(index) - 1];
}

// The surface of a device context, made on first need once the format is set.
EGLSurface SurfaceOf(WGLState& state, HDC dc)
{
    // A failed creation leaves EGL_NO_SURFACE stored, so the next call simply tries again.
    if (dc->surface != EGL_NO_SURFACE)
        return dc->surface;
    const WGLFormat* format = FormatAt(state, dc->pixelFormat);
    if (format == nullptr)
        return EGL_NO_SURFACE;
    if (dc->xWindow != 0 && std::strcmp(state.platform, "x11") == 0)
    {
        auto createWindow =
            reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
        // The X11 platform variant of this call takes a pointer to the window id, not the id
        // itself, hence the address.
        if (createWindow != nullptr)
            dc->surface = createWindow(state.display, format->config, &dc->xWindow, nullptr);
    }
    else
    {
        RECT client{};
        GetClientRect(dc->window, &client);
        // An empty client area is raised to 1 by 1 so the pbuffer always has a pixel to draw to. A
        // client rectangle from 0 to 640 gives a width of 640.
        EGLint size[] = {EGL_WIDTH, std::max<EGLint>(1, client.right - client.left), EGL_HEIGHT,
                         std::max<EGLint>(1, client.bottom - client.top), EGL_NONE};
        dc->surface = eglCreatePbufferSurface(state.display, format->config, size);
    }
    return dc->surface;
}

// Shared by both creation paths. The version and profile arguments are only recorded in the
// handle; what EGL acts on is the attribute list, so callers must put them there as well. The new
// handle is owned by state.contexts until wglDeleteContext. Returns null on failure and leaves the
// error code to the caller.
HGLRC MakeContext(WGLState& state, HDC dc, HGLRC share, EGLenum api, const EGLint* attributes, int major, int minor, int profile)
{
    // eglCreateContext creates a context for whichever API is bound on this thread, so the API is
    // bound first and set back to desktop OpenGL right after.
    if (!eglBindAPI(api))
        return nullptr;
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!state.noConfigContext)
    {
        // Without config-less contexts one config must be named: that of the device context, or
        // the first format if none has been set.
        const WGLFormat* format = FormatAt(state, dc->pixelFormat);
        if (format == nullptr)
            format = FormatAt(state, 1);
        if (format == nullptr)
            return nullptr;
        config = format->config;
    }
    EGLContext shareContext = share != nullptr ? share->context : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(state.display, config, shareContext, attributes);
    eglBindAPI(EGL_OPENGL_API);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    HGLRC made = new HGLRC__;
    made->context = context;
    made->api = api;
    made->major = major;
    made->minor = minor;
    made->profile = profile;
    state.contexts.push_back(made);
    ++state.counts.liveContexts;
    return made;
}

bool AboveLimit(int major, int minor, int limitMajor, int limitMinor)
{
    return limitMajor > 0 && (major > limitMajor || (major == limitMajor && minor > limitMinor));
}

// Reads the WGL attribute pairs, checks them against the test limits, and translates them to an
// EGL list for MakeContext.
HGLRC CreateContextAttribs(HDC dc, HGLRC share, const int* attributes)
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.counts.createContextAttribs;
    if (!EnsureDisplay(state) || !IsLiveDC(state, dc) || (share != nullptr && !IsLiveContext(state, share)))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // These defaults stand for attributes the caller leaves out, or for a null list: version 1.0,
    // core profile, no flags.
    int major = 1;
    int minor = 0;
    int flags = 0;
    int profile = WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    int resetStrategy = WGL_NO_RESET_NOTIFICATION_ARB;
    // The list is name and value pairs ended by a zero name. If a name appears twice, the later
    // value wins.
    for (const int* at = attributes; at != nullptr && at[0] != 0; at += 2)
    {
        switch (at[0])
        {
        case WGL_CONTEXT_MAJOR_VERSION_ARB: major = at[1]; break;
        case WGL_CONTEXT_MINOR_VERSION_ARB: minor = at[1]; break;
        case WGL_CONTEXT_FLAGS_ARB: flags = at[1]; break;
        case WGL_CONTEXT_PROFILE_MASK_ARB: profile = at[1]; break;
        case WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB: resetStrategy = at[1]; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
        }
    }
    // The profile is compared as a whole value, not bit by bit, so a mask with two profile bits
    // set matches none of the accepted ones and is refused below.
    bool es = profile == WGL_CONTEXT_ES2_PROFILE_BIT_EXT;
    if ((es && (state.limits.hideEsProfile || AboveLimit(major, minor, state.limits.esMajor, state.limits.esMinor))) ||
        (!es && AboveLimit(major, minor, state.limits.desktopMajor, state.limits.desktopMinor)) ||
        (profile != WGL_CONTEXT_CORE_PROFILE_BIT_ARB && profile != WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB && !es))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<EGLint> egl = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION, minor};
    // EGL accepts the profile mask and the forward-compatible flag only for desktop OpenGL, so an
    // ES request must not carry them.
    if (!es)
    {
        egl.push_back(EGL_CONTEXT_OPENGL_PROFILE_MASK);
        egl.push_back(profile == WGL_CONTEXT_CORE_PROFILE_BIT_ARB ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                                  : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT);
        if ((flags & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB) != 0)
        {
            egl.push_back(EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE);
            egl.push_back(EGL_TRUE);
        }
    }
    if ((flags & WGL_CONTEXT_DEBUG_BIT_ARB) != 0)
    {
        egl.push_back(EGL_CONTEXT_OPENGL_DEBUG);
        egl.push_back(EGL_TRUE);
    }
    if ((flags & WGL_CONTEXT_ROBUST_ACCESS_BIT_ARB) != 0)
    {
        egl.push_back(EGL_CONTEXT_OPENGL_ROBUST_ACCESS);
        egl.push_back(EGL_TRUE);
    }
    // Other strategy values add nothing to the list, which leaves EGL at its default of no reset
    // notification.
    if (resetStrategy == WGL_LOSE_CONTEXT_ON_RESET_ARB)
    {
        egl.push_back(EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY);
        egl.push_back(EGL_LOSE_CONTEXT_ON_RESET);
    }
    egl.push_back(EGL_NONE);
    HGLRC made = MakeContext(state, dc, share, es ? EGL_OPENGL_ES_API : EGL_OPENGL_API, egl.data(), major, minor, profile);
    if (made == nullptr)
        SetLastError(ERROR_INVALID_PARAMETER);
    return made;
}

// One pixel-format attribute of a format, false for one the layer does not know.
bool FormatAttribute(const WGLState& state, int index, int attribute, int& value)
{
    // Answered before the index is checked, because the count belongs to no single format and
    // callers may ask for it with index 0.
    if (attribute == WGL_NUMBER_PIXEL_FORMATS_ARB)
    {
        value = static_cast<int>(state.formats.size());
        return true;
    }
    const WGLFormat* format = FormatAt(state, index);
    if (format == nullptr)
        return false;
    switch (attribute)
    {
    case WGL_DRAW_TO_WINDOW_ARB:
    case WGL_SUPPORT_OPENGL_ARB:
    case WGL_DOUBLE_BUFFER_ARB: value = 1; return true;
    case WGL_STEREO_ARB: value = 0; return true;
    case WGL_ACCELERATION_ARB: value = WGL_FULL_ACCELERATION_ARB; return true;
    case WGL_PIXEL_TYPE_ARB: value = WGL_TYPE_RGBA_ARB; return true;
    // Alpha is not counted here: an 8-8-8-8 format gives 24, whereas DescribePixelFormat reports
    // 32 for the same format.
    case WGL_COLOR_BITS_ARB: value = format->red + format->green + format->blue; return true;
    case WGL_RED_BITS_ARB: value = format->red; return true;
    case WGL_GREEN_BITS_ARB: value = format->green; return true;
    case WGL_BLUE_BITS_ARB: value = format->blue; return true;
    case WGL_ALPHA_BITS_ARB: value = format->alpha; return true;
    case WGL_DEPTH_BITS_ARB: value = format->depth; return true;
    case WGL_STENCIL_BITS_ARB: value = format->stencil; return true;
    case WGL_SAMPLE_BUFFERS_ARB: value = format->samples > 0 ? 1 : 0; return true;
    case WGL_SAMPLES_ARB: value = format->samples; return true;
    case WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB: value = format->srgb ? 1 : 0; return true;
    default: return false;
    }
}

// Stops at the first attribute it does not know. The values before that one have already been
// written by then. Only layer 0, the main plane, exists.
BOOL GetPixelFormatAttribiv(HDC dc, int format, int layer, UINT count, const int* attributes, int* values)
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!EnsureDisplay(state) || !IsLiveDC(state, dc) || layer != 0 || attributes == nullptr || values == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i)
        if (!FormatAttribute(state, format, attributes[i], values[i]))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    return TRUE;
}

// Gets the answers as integers first and converts them afterwards, so the caller's array is
// untouched if the query fails. The lock is taken inside GetPixelFormatAttribiv and must not be
// taken here as well.
BOOL GetPixelFormatAttribfv(HDC dc, int format, int layer, UINT count, const int* attributes, float* values)
{
    std::vector<int> integers(count);
    if (values == nullptr || !GetPixelFormatAttribiv(dc, format, layer, count, attributes, integers.data()))
        return FALSE;
    for (UINT i = 0; i < count; ++i)
        values[i] = static_cast<float>(integers[i]);
    return TRUE;
}

// Exact-match attributes (WGL's "minimum" ones for the sizes), formats in
// the order EGL lists them.
BOOL ChoosePixelFormatArb(HDC dc, const int* attributes, const float*, UINT maxFormats, int* formats, UINT* found)
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!EnsureDisplay(state) || !IsLiveDC(state, dc) || found == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *found = 0;
    for (size_t i = 0; i < state.formats.size(); ++i)
    {
        int index = static_cast<int>(i) + 1;
        bool match = true;
        // The loop ends at the first attribute that does not match, so later attributes are not
        // looked at for that format.
        for (const int* at = attributes; match && at != nullptr && at[0] != 0; at += 2)
        {
            int value = 0;
            if (!FormatAttribute(state, index, at[0], value))
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            bool minimum = at[0] == WGL_COLOR_BITS_ARB || at[0] == WGL_RED_BITS_ARB || at[0] == WGL_GREEN_BITS_ARB ||
                           at[0] == WGL_BLUE_BITS_ARB || at[0] == WGL_ALPHA_BITS_ARB || at[0] == WGL_DEPTH_BITS_ARB ||
                           at[0] == WGL_STENCIL_BITS_ARB || at[0] == WGL_SAMPLES_ARB;
            // Sizes at least as asked, but 8-bit channels only where 8 are asked, so
            // 10-bit and float formats do not come first.
            bool channel =
                at[0] == WGL_RED_BITS_ARB || at[0] == WGL_GREEN_BITS_ARB || at[0] == WGL_BLUE_BITS_ARB || at[0] == WGL_ALPHA_BITS_ARB;
            // Asking for 8 red bits rejects a 10-bit format, while asking for 24 depth bits
            // accepts 24 or 32 and rejects 16.
            match = channel ? value == at[1] : (minimum ? value >= at[1] : value == at[1]);
        }
        if (match)
        {
            // Counting goes on after the array is full, and the total is cut down at the end. With
            // five matches and room for two, the first two are stored and the count goes from 5 to
            // 2.
            if (formats != nullptr && *found < maxFormats)
                formats[*found] = index;
            ++*found;
        }
    }
    if (*found > maxFormats)
        *found = maxFormats;
    return TRUE;
}

// The returned pointer stays valid only until the string is rebuilt. If no display can be opened,
// the result is an empty string rather than null.
const char* GetExtensionsString()
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!EnsureDisplay(state))
        return "";
    return state.extensions.c_str();
}

// Acts on whatever is current on the calling thread, as eglSwapInterval does, so a context must be
// current first.
BOOL SwapInterval(int interval)
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (t_CurrentContext == nullptr || state.display == EGL_NO_DISPLAY)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (t_CurrentDC != nullptr)
        t_CurrentDC->swapInterval = interval;
    return eglSwapInterval(state.display, interval) ? TRUE : FALSE;
}
} // namespace

// Each successful call creates a new handle, even for the same window, and each handle needs its
// own ReleaseDC before WGLShutdown can succeed.
HDC GetDC(HWND window) noexcept
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!EnsureDisplay(state))
    {
        SetLastError(ERROR_INTERNAL_ERROR);
        return nullptr;
    }
    HDC dc = new HDC__;
    dc->window = window;
    dc->xWindow = Win32X11WindowOf(window);
    // A format set earlier through another device context applies at once, so this one can be used
    // without calling SetPixelFormat again.
    for (const auto& entry : state.windowFormats)
        if (entry.first == window)
            dc->pixelFormat = entry.second;
    state.deviceContexts.push_back(dc);
    ++state.counts.liveDeviceContexts;
    return dc;
}

// Returns 1 if the handle was released, and 0 if it is not live or belongs to another window.
int ReleaseDC(HWND window, HDC dc) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveDC(state, dc) || dc->window != window)
        return 0;
    for (HGLRC context : state.contexts)
        if (context->currentOn == dc)
        {
            // Still current somewhere: EGL keeps the surface until it is released there.
            context->currentOn = nullptr;
        }
    // Unbinding comes before destroying the surface, and the thread's pointers are cleared so that
    // they do not refer to the handle deleted below. EGL can only unbind what is current on the
    // calling thread.
    if (t_CurrentDC == dc)
    {
        eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_CurrentDC = nullptr;
        t_CurrentContext = nullptr;
    }
    if (dc->surface != EGL_NO_SURFACE)
        eglDestroySurface(state.display, dc->surface);
    state.deviceContexts.erase(std::find(state.deviceContexts.begin(), state.deviceContexts.end(), dc));
    --state.counts.liveDeviceContexts;
    delete dc;
    return 1;
}

HWND WindowFromDC(HDC dc) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return IsLiveDC(state, dc) ? dc->window : nullptr;
}

// Scores each eligible format by its distance from the request and returns the number of the
// lowest score, or 0 if none is eligible. It only suggests a format; SetPixelFormat applies it.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveDC(state, dc) || descriptor == nullptr || !EnsureDisplay(state))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((descriptor->dwFlags & PFD_STEREO) != 0)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    // The single-sampled 8-bit format closest to the asked depth and stencil.
    int best = 0;
    int bestScore = 0;
    for (size_t i = 0; i < state.formats.size(); ++i)
    {
        const WGLFormat& format = state.formats[i];
        if (format.samples != 0 || format.red != 8 || format.green != 8 || format.blue != 8)
            continue;
        // Too little depth or stencil costs 1000 each, which puts such formats behind ones that
        // meet the request. For depth 24, stencil 8, alpha 8: an exact match scores 0, the same
        // without alpha 8, depth 32 scores 32, and depth 16 without stencil scores 32 + 32 + 2000
        // = 2064.
        int score = std::abs(format.depth - descriptor->cDepthBits) * 4 + std::abs(format.stencil - descriptor->cStencilBits) * 4 +
                    std::abs(format.alpha - descriptor->cAlphaBits) + (format.depth < descriptor->cDepthBits ? 1000 : 0) +
                    (format.stencil < descriptor->cStencilBits ? 1000 : 0);
        // The strict comparison keeps the earlier format on a tie, so EGL's order decides.
        if (best == 0 || score < bestScore)
        {
            best = static_cast<int>(i) + 1;
            bestScore = score;
        }
    }
    if (best == 0)
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return best;
}

// A window's format can be set once. Setting the same number again succeeds, and a different one
// is refused.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveDC(state, dc) || FormatAt(state, format) == nullptr)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (dc->pixelFormat != 0 && dc->pixelFormat != format)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // Catches a device context obtained before the window got its format: its own number is still
    // 0, but the window has already been fixed through another one.
    for (const auto& entry : state.windowFormats)
        if (entry.first == dc->window && entry.second != format)
        {
            SetLastError(ERROR_INVALID_PIXEL_FORMAT);
            return FALSE;
        }
    // SurfaceOf reads the number from the device context, so it must be stored first. Creating the
    // surface now lets an unusable format fail here instead of at wglMakeCurrent, and the number
    // is then reset to 0.
    dc->pixelFormat = format;
    if (SurfaceOf(state, dc) == EGL_NO_SURFACE)
    {
        dc->pixelFormat = 0;
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    // At most one entry is kept per window, which WGLForgetWindow relies on when it stops at the
    // first hit.
    bool known = false;
    for (const auto& entry : state.windowFormats)
        known = known || entry.first == dc->window;
    if (!known)
        state.windowFormats.emplace_back(dc->window, format);
    return TRUE;
}

// Zero is returned both for a dead handle and for one without a format.
int GetPixelFormat(HDC dc) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return IsLiveDC(state, dc) ? dc->pixelFormat : 0;
}

// Returns the number of formats, which is also the highest valid format number. With a null
// descriptor only that count is wanted, and the format argument is not checked.
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* descriptor) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveDC(state, dc) || !EnsureDisplay(state))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (descriptor != nullptr)
    {
        const WGLFormat* chosen = FormatAt(state, format);
        if (chosen == nullptr || bytes < sizeof(PIXELFORMATDESCRIPTOR))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memset(descriptor, 0, sizeof(*descriptor));
        descriptor->nSize = sizeof(PIXELFORMATDESCRIPTOR);
        descriptor->nVersion = 1;
        descriptor->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        descriptor->iPixelType = PFD_TYPE_RGBA;
        descriptor->cRedBits = static_cast<BYTE>(chosen->red);
        descriptor->cGreenBits = static_cast<BYTE>(chosen->green);
        descriptor->cBlueBits = static_cast<BYTE>(chosen->blue);
        descriptor->cAlphaBits = static_cast<BYTE>(chosen->alpha);
        // Includes alpha, so an 8-8-8-8 format reports 32.
        descriptor->cColorBits = static_cast<BYTE>(chosen->red + chosen->green + chosen->blue + chosen->alpha);
        descriptor->cDepthBits = static_cast<BYTE>(chosen->depth);
        descriptor->cStencilBits = static_cast<BYTE>(chosen->stencil);
        descriptor->iLayerType = PFD_MAIN_PLANE;
    }
    return static_cast<int>(state.formats.size());
}

HGLRC wglCreateContext(HDC dc) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!EnsureDisplay(state) || !IsLiveDC(state, dc))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Lets tests imitate a driver on which plain context creation fails.
    if (state.limits.failPlainContext)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    // A plain context gets the driver's highest compatibility version.
    const EGLint attributes[] = {EGL_NONE};
    HGLRC made = MakeContext(state, dc, nullptr, EGL_OPENGL_API, attributes, 0, 0, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    if (made == nullptr)
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return made;
}

// Destroys the EGL context and the handle, which is invalid afterwards even if its address is used
// again.
BOOL wglDeleteContext(HGLRC context) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveContext(state, context))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ++state.counts.deleteContext;
    // EGL postpones destroying a context that is still current, so it is unbound first.
    if (t_CurrentContext == context)
    {
        eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_CurrentContext = nullptr;
        t_CurrentDC = nullptr;
    }
    eglDestroyContext(state.display, context->context);
    state.contexts.erase(std::find(state.contexts.begin(), state.contexts.end(), context));
    --state.counts.liveContexts;
    delete context;
    return TRUE;
}

// Binds context and device context to the calling thread. The thread's pointers and the context's
// fields change only after EGL has accepted the switch.
BOOL wglMakeCurrent(HDC dc, HGLRC context) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.counts.makeCurrent;
    // A null context means release, and succeeds even if nothing was current. The device context
    // is not looked at in this case.
    if (context == nullptr)
    {
        if (state.display != EGL_NO_DISPLAY)
            eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (t_CurrentContext != nullptr)
            t_CurrentContext->currentOn = nullptr;
        t_CurrentContext = nullptr;
        t_CurrentDC = nullptr;
        return TRUE;
    }
    if (!IsLiveContext(state, context) || !IsLiveDC(state, dc))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (context->lost)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A missing surface is tolerated only if EGL can make a context current without one.
    EGLSurface surface = SurfaceOf(state, dc);
    if (surface == EGL_NO_SURFACE && !state.surfacelessContext)
    {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    eglBindAPI(context->api);
    EGLBoolean made = eglMakeCurrent(state.display, surface, surface, context->context);
    // The error has to be read before the next EGL call, because eglBindAPI would overwrite it.
    const EGLint error = made ? EGL_SUCCESS : eglGetError();
    eglBindAPI(EGL_OPENGL_API);
    if (!made)
    {
        if (error == EGL_CONTEXT_LOST)
            context->lost = true;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The old context is cleared before the new one is set. If both are the same context, the
    // other order would leave currentOn null.
    if (t_CurrentContext != nullptr)
        t_CurrentContext->currentOn = nullptr;
    context->used = true;
    context->currentOn = dc;
    t_CurrentContext = context;
    t_CurrentDC = dc;
    return TRUE;
}

HGLRC wglGetCurrentContext() noexcept { return t_CurrentContext; }

// A handle that is not live gives FALSE, the same answer as for a healthy context.
BOOL WGLContextLost(HGLRC context) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return IsLiveContext(state, context) && context->lost ? TRUE : FALSE;
}

// Only marks the handle as lost; the EGL context still exists and must be deleted with
// wglDeleteContext. From then on wglMakeCurrent refuses it.
void WGLTestLoseContext(HGLRC context) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveContext(state, context))
        return;
    context->lost = true;
    // A lost context is current nowhere.
    if (context->currentOn != nullptr && t_CurrentContext == context)
    {
        eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_CurrentContext = nullptr;
        t_CurrentDC = nullptr;
    }
    context->currentOn = nullptr;
}
HDC wglGetCurrentDC() noexcept { return t_CurrentDC; }

// Makes context share the objects of shared by creating a new EGL context in that share group and
// putting it into the existing handle.
BOOL wglShareLists(HGLRC shared, HGLRC context) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.counts.shareLists;
    if (!IsLiveContext(state, shared) || !IsLiveContext(state, context) || shared == context)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // EGL joins contexts only at creation: a context that was ever current may
    // hold objects, which a re-created one would lose.
    if (context->used && context->currentOn == nullptr)
    {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    HDC currentOn = context->currentOn;
    // A context current on this thread can be unbound and bound again around the swap. One that is
    // current on another thread cannot be released from here, so the call reports busy.
    bool currentHere = t_CurrentContext == context;
    if (currentHere)
        eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else if (currentOn != nullptr)
    {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    eglBindAPI(context->api);
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!state.noConfigContext)
        config = FormatAt(state, 1) != nullptr ? FormatAt(state, 1)->config : EGL_NO_CONFIG_KHR;
    const EGLint attributes[] = {EGL_NONE};
    EGLContext joined = eglCreateContext(state.display, config, shared->context, attributes);
    eglBindAPI(EGL_OPENGL_API);
    if (joined == EGL_NO_CONTEXT)
    {
        // Puts the old context back, so a failed call leaves the thread as it was.
        if (currentHere)
            eglMakeCurrent(state.display, SurfaceOf(state, currentOn), SurfaceOf(state, currentOn), context->context);
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // The old context is destroyed only once its replacement exists, so until then the handle
    // still holds a usable context.
    eglDestroyContext(state.display, context->context);
    context->context = joined;
    if (currentHere)
    {
        EGLSurface surface = SurfaceOf(state, currentOn);
        eglMakeCurrent(state.display, surface, surface, joined);
    }
    return TRUE;
}

// Looks in the layer's own table first and asks EGL only for names that do not begin with "wgl".
PROC wglGetProcAddress(LPCSTR name) noexcept
{
    if (name == nullptr)
        return nullptr;
    struct Entry
    {
        const char* name;
        PROC proc;
    };
    static const Entry entries[] = {
        {"wglGetExtensionsStringEXT", reinterpret_cast<PROC>(&GetExtensionsString)},
        {"wglGetExtensionsStringARB", nullptr},
        {"wglCreateContextAttribsARB", reinterpret_cast<PROC>(&CreateContextAttribs)},
        {"wglGetPixelFormatAttribivARB", reinterpret_cast<PROC>(&GetPixelFormatAttribiv)},
        {"wglGetPixelFormatAttribfvARB", reinterpret_cast<PROC>(&GetPixelFormatAttribfv)},
        {"wglChoosePixelFormatARB", reinterpret_cast<PROC>(&ChoosePixelFormatArb)},
        {"wglSwapIntervalEXT", reinterpret_cast<PROC>(&SwapInterval)},
    };
    for (const Entry& entry : entries)
        if (std::strcmp(entry.name, name) == 0)
            return entry.proc;
    // Unknown WGL names end here, since eglGetProcAddress may return a non-null pointer even for
    // names it does not support.
    if (std::strncmp(name, "wgl", 3) == 0)
        return nullptr;
    // As on Windows, OpenGL functions are only handed out while a context is current on the
    // calling thread.
    if (wglGetCurrentContext() == nullptr)
        return nullptr;
    return reinterpret_cast<PROC>(eglGetProcAddress(name));
}

// Needs a surface, which exists after a successful SetPixelFormat or after the first
// wglMakeCurrent on this device context.
BOOL SwapBuffers(HDC dc) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.counts.swapBuffers;
    if (!IsLiveDC(state, dc) || dc->surface == EGL_NO_SURFACE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return eglSwapBuffers(state.display, dc->surface) ? TRUE : FALSE;
}

// Drops the format remembered for a window. Without this, a later window with the same handle
// value would inherit the old format and could not choose another.
void WGLForgetWindow(HWND window) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (size_t i = 0; i < state.windowFormats.size(); ++i)
        if (state.windowFormats[i].first == window)
        {
            state.windowFormats.erase(state.windowFormats.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

// Refuses with FALSE while any handle is live, since contexts and surfaces depend on the display.
// After success the layer is back at its start, and the next call that needs a display opens one
// again.
BOOL WGLShutdown() noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.contexts.empty() || !state.deviceContexts.empty())
        return FALSE;
    if (state.display != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // An X11 display must end before its connection closes.
        if (state.display != state.surfaceless)
            eglTerminate(state.display);
    }
    // With the display and tried both reset, EnsureDisplay looks for X11 afresh. The surfaceless
    // display is left in place for reuse.
    state.display = EGL_NO_DISPLAY;
    state.platform = "";
    state.tried = false;
    state.formats.clear();
    state.windowFormats.clear();
    t_CurrentContext = nullptr;
    t_CurrentDC = nullptr;
    return TRUE;
}

const char* WGLPlatformName() noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.platform;
}

// Affects later calls only; contexts that already exist are kept. The extension string is rebuilt
// because hidden profiles must disappear from it.
void WGLSetDriverLimitsForTests(const WGLDriverLimits& limits) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.limits = limits;
    BuildExtensionString(state);
}

WGLCallCounts WGLTestCallCounts() noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.counts;
}

void WGLResetTestCallCounts() noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // The live counts follow existing handles and are carried over. If they were zeroed while one
    // handle was live, releasing it would bring the count to -1.
    int liveContexts = state.counts.liveContexts;
    int liveDeviceContexts = state.counts.liveDeviceContexts;
    state.counts = WGLCallCounts{};
    state.counts.liveContexts = liveContexts;
    state.counts.liveDeviceContexts = liveDeviceContexts;
}

// Reports what was recorded at creation, so a plain context gives 0.0 and the compatibility
// profile. Each output pointer may be null.
BOOL WGLTestContextVersion(HGLRC context, int* major, int* minor, int* profile) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveContext(state, context))
        return FALSE;
    if (major != nullptr)
        *major = context->major;
    if (minor != nullptr)
        *minor = context->minor;
    if (profile != nullptr)
        *profile = context->profile;
    return TRUE;
}

// Gives out the EGL handles without passing on ownership. The surface is EGL_NO_SURFACE if none
// has been created for this device context yet.
BOOL WGLNativeHandles(HDC dc, void** display, void** surface) noexcept
{
    WGLState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!IsLiveDC(state, dc))
        return FALSE;
    if (display != nullptr)
        *display = state.display;
    if (surface != nullptr)
        *surface = dc->surface;
    return TRUE;
}
