/*
 * Turns a window and a requested level into a current GL context. The master context comes first:
 * it is made on a hidden window with a plain pixel format, and its creation loads the WGL entry
 * points and extension flags that later calls rely on. Window contexts then ask for the level the
 * master achieved and share its objects. Both routes run SetupPixelFormat before CreateGLContext
 * and, on success, add a record to the GetGLContexts set. The level table, extension flags and
 * list of configured windows are globals without locking, so one thread must do all of this.
 */
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "External/WGL/WGL.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
GfxContextLevelRow g_LevelRows[kGfxLevelLast + 1];
bool g_LevelRowsFilled = false;
// Windows lets the pixel format of a window be set only once, so windows that have theirs are
// remembered here and SetupPixelFormat leaves them alone.
std::vector<HWND> g_ConfiguredWindows;
const char16_t* g_MasterWindowClassName = u"WindowGLClassName";
// Clip children and siblings, overlapped window.
constexpr DWORD kHiddenWindowStyle = 0x02000000L | 0x04000000L | WS_OVERLAPPEDWINDOW;

void FillLevelRows()
{
    if (g_LevelRowsFilled)
        return;
    bool forceDesktop = HasARGV("force-desktop-glcontext");
    int desktop = forceDesktop ? WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB : WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    const GfxContextLevelRow rows[kGfxLevelLast + 1] = {
        {0, 0, 0},
        {2, 0, WGL_CONTEXT_ES2_PROFILE_BIT_EXT},
        {3, 0, WGL_CONTEXT_ES2_PROFILE_BIT_EXT},
        {3, 1, WGL_CONTEXT_ES2_PROFILE_BIT_EXT},
        {3, 1, WGL_CONTEXT_ES2_PROFILE_BIT_EXT},
        {2, 1, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB},
        {3, 2, desktop},
        {3, 3, desktop},
        {4, 0, desktop},
        {4, 1, desktop},
        {4, 2, desktop},
        {4, 3, desktop},
        {4, 4, desktop},
        {4, 5, desktop},
    };
    // With the switch given, levels 1 to 13 all become the 4.5 compatibility row, so asking for
    // level 2 (ES 3.0) yields major 4, minor 5; row 0 stays zero.
    for (int level = 0; level <= kGfxLevelLast; ++level)
        g_LevelRows[level] = forceDesktop && level >= kGfxLevelFirst ? rows[kGfxLevelLast] : rows[level];
    g_LevelRowsFilled = true;
}

std::string LastErrorText() { return std::string(winutils::ErrorCodeToMsg(static_cast<int>(GetLastError())).c_str()); }

uintptr_t HandleBits(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

struct WGLExtensionFlags
{
    bool profile = false;
    bool esProfile = false;
    bool framebufferSRGB = false;
};
WGLExtensionFlags g_Extensions;

// wglGetProcAddress needs a current context, so CreateGLContext calls this only after making its
// plain context current. An entry point the driver lacks comes back null, which is why the
// pointers are tested before they are called.
void LoadWGLExtensions()
{
    wglGetExtensionsStringEXT = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(wglGetProcAddress("wglGetExtensionsStringEXT"));
    wglCreateContextAttribsARB = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(wglGetProcAddress("wglCreateContextAttribsARB"));
    wglGetPixelFormatAttribfvARB = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBFVARBPROC>(wglGetProcAddress("wglGetPixelFormatAttribfvARB"));
    wglGetPixelFormatAttribivARB = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(wglGetProcAddress("wglGetPixelFormatAttribivARB"));
    wglChoosePixelFormatARB = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    wglSwapIntervalEXT = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
    const char* extensions = wglGetExtensionsStringEXT != nullptr ? wglGetExtensionsStringEXT() : "";
    g_Extensions.profile = std::strstr(extensions, "WGL_ARB_create_context_profile") != nullptr;
    g_Extensions.esProfile = std::strstr(extensions, "WGL_EXT_create_context_es_profile") != nullptr;
    g_Extensions.framebufferSRGB =
        std::strstr(extensions, "WGL_ARB_framebuffer_sRGB") != nullptr || std::strstr(extensions, "WGL_EXT_framebuffer_sRGB") != nullptr;
}

int CurrentVSyncCount()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}
} // namespace

GfxContextLevelRow GetContextLevelRow(int level)
{
    FillLevelRows();
    if (level < kGfxLevelFirst || level > kGfxLevelLast)
        return {0, 0, 0};
    return g_LevelRows[level];
}

// The minimum is the lowest level that still counts: IsGfxLevelES(2, 3) is false, IsGfxLevelES(3,
// 3) is true, and levels from 5 up are never ES.
bool IsGfxLevelES(int level, int minimum) { return minimum <= level && level <= kGfxLevelESLast; }
bool IsGfxLevelCore(int level, int minimum) { return minimum <= level && level <= kGfxLevelLast; }

// Only the pointer is kept, so the string must stay alive as long as the class name is in use.
void SetMasterWindowClassName(const char16_t* name) { g_MasterWindowClassName = name; }
const char16_t* GetMasterWindowClassName() { return g_MasterWindowClassName; }

LRESULT HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

int ChooseNearestSampleCount(const int* sampleCounts, int count, int wanted)
{
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i)
    {
        int distance = std::abs(sampleCounts[i] - wanted);
        // The strict comparison keeps the earlier entry on a tie: with counts 0, 2, 4, 8 and 1
        // wanted, both 0 and 2 are at distance 1 and index 0 wins; with 6 wanted, 4 is taken over
        // 8.
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

bool IsWindowPixelFormatConfigured(HWND window)
{
    return std::find(g_ConfiguredWindows.begin(), g_ConfiguredWindows.end(), window) != g_ConfiguredWindows.end();
}

void ForgetConfiguredWindow(HWND window)
{
    g_ConfiguredWindows.erase(std::remove(g_ConfiguredWindows.begin(), g_ConfiguredWindows.end(), window), g_ConfiguredWindows.end());
    WGLForgetWindow(window);
}

// The loaded WGL entry points and the master class name keep their values; the level table is
// rebuilt, with the command line read again, on its next use.
void ResetGLContextCreationForTests()
{
    g_LevelRowsFilled = false;
    g_ConfiguredWindows.clear();
    g_Extensions = WGLExtensionFlags{};
}

bool SetupPixelFormat(int width, int height, HWND window, HDC deviceContext, bool doubleBuffered, bool plainFormatOnly, int samples,
                      int* samplesOut)
{
    // A window that is already set up returns before samplesOut is touched, so a caller that reads
    // the count must give it a value beforehand.
    if (IsWindowPixelFormatConfigured(window))
        return true;
    PlayerSettings* settings = GetPlayerSettingsPtr();
    bool stereo = (settings != nullptr && settings->m_Stereoscopic3D) || HasARGV("enable-stereoscopic3d");

    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? PFD_DOUBLEBUFFER : 0) | (stereo ? PFD_STEREO : 0);
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;

    if (samplesOut != nullptr)
        *samplesOut = 0;
    int format = 0;
    // The attribute route needs two ARB entry points that are loaded with the first context. The
    // master window, made before that, passes plainFormatOnly and goes straight to
    // ChoosePixelFormat.
    if (!plainFormatOnly && wglGetPixelFormatAttribivARB != nullptr && wglChoosePixelFormatARB != nullptr)
    {
        int formatCount = 0;
        const int countName = WGL_NUMBER_PIXEL_FORMATS_ARB;
        wglGetPixelFormatAttribivARB(deviceContext, 0, 0, 1, &countName, &formatCount);
        const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                                  1,
                                  WGL_ACCELERATION_ARB,
                                  WGL_FULL_ACCELERATION_ARB,
                                  WGL_DOUBLE_BUFFER_ARB,
                                  doubleBuffered ? 1 : 0,
                                  WGL_RED_BITS_ARB,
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
                                  WGL_STEREO_ARB,
                                  stereo ? 1 : 0,
                                  0};
        std::vector<int> formats(static_cast<size_t>(std::max(formatCount, 0)));
        UINT found = 0;
        if (formatCount > 0 &&
            wglChoosePixelFormatARB(deviceContext, attributes, nullptr, static_cast<UINT>(formatCount), formats.data(), &found))
        {
            // The wanted count never drops below 1, even when no multisampling is asked for. The
            // counts start at 0, so a format whose sample query fails is taken as having none.
            int wanted = std::max(1, ChooseAntiAliasingForVideoMemory(width, height, 4, 4, 4, samples));
            std::vector<int> counts(found);
            const int samplesName = WGL_SAMPLES_ARB;
            for (UINT i = 0; i < found; ++i)
                wglGetPixelFormatAttribivARB(deviceContext, formats[i], 0, 1, &samplesName, &counts[i]);
            int chosen = ChooseNearestSampleCount(counts.data(), static_cast<int>(found), wanted);
            if (chosen >= 0)
            {
                format = formats[static_cast<size_t>(chosen)];
                if (samplesOut != nullptr)
                    *samplesOut = counts[static_cast<size_t>(chosen)];
            }
        }
    }
    // Reached when the attribute route was skipped, failed or matched nothing. The reported sample
    // count then stays 0, as the descriptor has no field for multisampling.
    if (format == 0)
    {
        format = ChoosePixelFormat(deviceContext, &descriptor);
        if (format == 0)
        {
            AddErrorMessage("OPENGL ERROR: failed to choose pixel format for dc %" PRIxPTR, HandleBits(deviceContext));
            return false;
        }
    }
    if (!SetPixelFormat(deviceContext, format, &descriptor))
    {
        AddErrorMessage("OPENGL ERROR: failed to set pixel format %i for dc %" PRIxPTR, format, HandleBits(deviceContext));
        return false;
    }
    // Recorded only after success, so a window whose setup failed can be tried again.
    g_ConfiguredWindows.push_back(window);
    return true;
}

// Makes a plain context first, because the attribute-based creation call can be looked up only
// with a context current, then replaces it by one made for the level. A returned context is
// current on the calling thread and belongs to the caller; when null is returned, achievedLevel
// holds 0.
HGLRC CreateGLContext(HDC deviceContext, HGLRC shareContext, int level, int* achievedLevel)
{
    int ignored = 0;
    int& achieved = achievedLevel != nullptr ? *achievedLevel : ignored;
    achieved = 0;
    HGLRC plain = wglCreateContext(deviceContext);
    if (plain == nullptr)
        return nullptr;
    if (!wglMakeCurrent(deviceContext, plain))
    {
        wglDeleteContext(plain);
        return nullptr;
    }
    // The entry points and flags are globals: a context with nothing to share with, such as the
    // master, fills them, and window contexts that share with it reuse them.
    if (shareContext == nullptr)
        LoadWGLExtensions();

    // An ES request can therefore end as a desktop context, so callers must go by achievedLevel
    // and not by the level they asked for.
    if (IsGfxLevelES(level, kGfxLevelFirst) && !g_Extensions.esProfile)
        level = kGfxLevelLast;
    // Without profile support only level 5 can be delivered, because that level is the plain
    // context itself; any other request fails here.
    if (level != kGfxLevelLegacy && !g_Extensions.profile)
    {
        achieved = 0;
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(plain);
        return nullptr;
    }

    achieved = level;
    HGLRC context = plain;
    if (level != kGfxLevelLegacy)
    {
        // The search steps down but stays within its family: ES requests stop at level 1, desktop
        // ones at level 6. Asking for 13 on a driver that grants at most 4.3 fails for 13 and 12
        // and ends with 11.
        int lowest = IsGfxLevelES(level, kGfxLevelFirst) ? kGfxLevelFirst : kGfxLevelDesktopFirst;
        HGLRC upgraded = nullptr;
        int made = 0;
        for (int tried = level; tried >= lowest && upgraded == nullptr; --tried)
        {
            GfxContextLevelRow row = GetContextLevelRow(tried);
            // Only core rows ask for forward compatibility; compatibility and ES rows pass no
            // flags.
            int flags = row.profile == WGL_CONTEXT_CORE_PROFILE_BIT_ARB ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0;
            const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                      row.major,
                                      WGL_CONTEXT_MINOR_VERSION_ARB,
                                      row.minor,
                                      WGL_CONTEXT_FLAGS_ARB,
                                      flags,
                                      WGL_CONTEXT_PROFILE_MASK_ARB,
                                      row.profile,
                                      0};
            if (wglCreateContextAttribsARB != nullptr)
                upgraded = wglCreateContextAttribsARB(deviceContext, shareContext, attributes);
            // Kept apart from the loop variable, because --tried still runs after the successful
            // attempt and would leave tried one level too low.
            made = tried;
        }
        if (upgraded != nullptr)
        {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(plain);
            achieved = made;
            context = upgraded;
            if (!wglMakeCurrent(deviceContext, context))
            {
                achieved = 0;
                wglDeleteContext(context);
                return nullptr;
            }
        }
        else
        {
            // Every attribute attempt failed: what is left is the plain
            // context, so report the level it is rather than the one asked.
            achieved = kGfxLevelLegacy;
        }
    }
    // An upgraded context was given the share context at creation, so only a plain one needs
    // wglShareLists, and it needs it before it has objects of its own. A failure is reported but
    // the unshared context is still returned.
    if (context == plain && shareContext != nullptr && !wglShareLists(shareContext, context))
        AddErrorMessage("OPENGL ERROR: failed to share context %" PRIxPTR ": %s", HandleBits(context), LastErrorText().c_str());
    // The interval applies to the window of the current context, so it is set for each new context
    // while that one is current.
    if (wglSwapIntervalEXT != nullptr)
        wglSwapIntervalEXT(CurrentVSyncCount());
    return context;
}

int CreateMasterGraphicsContext(int level)
{
    wglMakeCurrent(nullptr, nullptr);
    LPCWSTR className = reinterpret_cast<LPCWSTR>(GetMasterWindowClassName());
    if (winutils::RegisterWindowClass(className, &HiddenWindowProc, CS_HREDRAW | CS_VREDRAW | CS_OWNDC) == 0)
    {
        AddErrorMessage("GLContext: failed to register master context class: %s", LastErrorText().c_str());
        return 0;
    }
    HWND window = CreateWindowExW(0, className, u"VelkaHiddenWindow", kHiddenWindowStyle, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    // A missing window or pixel format is only reported here. The run goes on to CreateGLContext,
    // so that a failure is cleaned up in one place at the end.
    if (window == nullptr)
        AddErrorMessage("GLContext: failed to create offscreen window: %s", LastErrorText().c_str());
    GraphicsContext* record = new GraphicsContext;
    record->hwnd = window;
    record->hdc = window != nullptr ? GetDC(window) : nullptr;
    if (!SetupPixelFormat(32, 32, window, record->hdc, false, true, 0, nullptr))
        AddErrorMessage("GLContext warn: failed to setup offscreen pixel format: %s", LastErrorText().c_str());
    int achieved = 0;
    record->hglrc = CreateGLContext(record->hdc, nullptr, level, &achieved);
    if (record->hglrc != nullptr && achieved != 0)
    {
        SetMasterGraphicsContext(record);
        GetGLContexts().insert(*record);
        // The achieved level is stored, not the requested one, since CreateWindowGraphicsContext
        // reads it back for each window.
        SetMasterContextLevel(achieved);
        return achieved;
    }
    AddErrorMessage("GLContext: failed to create context: %s", LastErrorText().c_str());
    // Teardown runs in reverse order of creation: context, device context, window, class. Windows
    // refuses to unregister a class while a window of it still exists.
    if (record->hglrc != nullptr)
        wglDeleteContext(record->hglrc);
    if (record->hdc != nullptr)
        ReleaseDC(window, record->hdc);
    if (window != nullptr)
    {
        ForgetConfiguredWindow(window);
        DestroyWindow(window);
    }
    UnregisterClassW(className, nullptr);
    delete record;
    return 0;
}

bool IsMasterGraphicsContextCreated() { return GetMasterGraphicsContext() != nullptr; }

void DestroyMasterGraphicsContext()
{
    // The window handle is taken from the record before DestroyMasterContext runs; without a
    // master there is nothing to forget.
    if (GraphicsContext* master = GetMasterGraphicsContext())
        ForgetConfiguredWindow(master->hwnd);
    DestroyMasterContext();
}

GraphicsContext* CreateWindowGraphicsContext(HWND window, int width, int height, int samples, int* samplesOut)
{
    HDC dc = GetDC(window);
    if (dc == nullptr)
    {
        AddErrorMessage("GLContext: failed to get DC for %" PRIxPTR ": %s", HandleBits(window), LastErrorText().c_str());
        return nullptr;
    }
    if (!SetupPixelFormat(width, height, window, dc, true, false, samples, samplesOut))
    {
        AddErrorMessage("GLContext: failed to setup pixel format for window %" PRIxPTR ": %s", HandleBits(window), LastErrorText().c_str());
        ReleaseDC(window, dc);
        return nullptr;
    }
    GraphicsContext* master = GetMasterGraphicsContext();
    int achieved = 0;
    // Asking for the level the master really got keeps both contexts of one kind, as sharing
    // objects requires. Without a master the share context is null and this call loads the entry
    // points itself.
    HGLRC context = CreateGLContext(dc, master != nullptr ? master->hglrc : nullptr, GetMasterContextLevel(), &achieved);
    if (context == nullptr)
    {
        AddErrorMessage("GLContext: failed to create context for %" PRIxPTR ": %s", HandleBits(window), LastErrorText().c_str());
        ReleaseDC(window, dc);
        return nullptr;
    }
    GraphicsContext* record = new GraphicsContext;
    // CreateGLContext leaves its new context current, so these two calls return the device context
    // and context just made for this window.
    record->hdc = wglGetCurrentDC();
    record->hglrc = wglGetCurrentContext();
    record->hwnd = window;
    if (GetGLContexts().count(*record) != 0)
        ErrorString("GetGLContexts().count(*ctx)");
    GetGLContexts().insert(*record);
    return record;
}

GraphicsContext* SetupWindowGraphicsContext(HWND window, int width, int height, int samples, int* samplesOut)
{
    // When creation fails nothing is activated and the current record stays as it was.
    GraphicsContext* record = CreateWindowGraphicsContext(window, width, height, samples, samplesOut);
    if (record == nullptr)
        return nullptr;
    ActivateGraphicsContext(record, false, kGraphicsContextNoResetBindings);
    SetCurrentGraphicsContext(record);
    return record;
}

void PresentCurrentGraphicsContext() { PresentGraphicsContext(GetCurrentGraphicsContext()); }
