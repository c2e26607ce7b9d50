#pragma once
// WGL layer: OpenGL contexts and pixel formats shaped like WGL, over EGL.
// Real: pixel formats are the EGL display's configs that render desktop GL
// (1-based indices), with their colour, depth and stencil sizes, EGL_SAMPLES
// and double buffering (window surfaces); contexts are EGL contexts made
// without a config (any surface takes them), plain ones at the driver's
// highest compatibility version, attribute ones with the asked version,
// core/compatibility profile, forward-compatible flag or the ES API for
// profile 0x4; sharing (the share argument, and wglShareLists on a context
// that has made nothing yet, which re-creates it sharing); current context
// and device context per thread; SwapBuffers and the swap interval; entry
// points by name through eglGetProcAddress.
// A device context (GetDC) of a window with an X11 window is an EGL window
// surface on it (EGL_PLATFORM_X11); any other window's is a pbuffer of its
// client size (at least 1 x 1) on the surfaceless platform; made once the
// window's pixel format is set, before that the context is made current
// without a surface.
// Fake or missing: no layer planes, no overlay or accumulation buffers,
// acceleration is always "full" (llvmpipe counts as the driver), stereo
// formats do not exist (asking for one finds none), wglShareLists cannot join
// two contexts that both hold objects already (it fails with
// ERROR_BUSY), and wglGetProcAddress answers whatever EGL answers for a GL
// name (Mesa answers a dispatch stub for any name).
//
// Threading: as WGL, one current context per thread; a context is current on
// at most one thread. Device contexts and contexts are made and destroyed on
// any thread, but not while another thread uses them.
// Errors: failures answer FALSE, 0 or null and set the thread's last error.
#include <cstdint>

#include "External/Win32/WinTypes.h"

#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_INVALID_PIXEL_FORMAT
#define ERROR_INVALID_PIXEL_FORMAT 2000L
#endif
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif

struct HDC__;
struct HGLRC__;
typedef HDC__* HDC;
typedef HGLRC__* HGLRC;
typedef void (*PROC)();

struct PIXELFORMATDESCRIPTOR
{
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};

#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_STEREO 0x00000002
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

#define WGL_NUMBER_PIXEL_FORMATS_ARB 0x2000
#define WGL_DRAW_TO_WINDOW_ARB 0x2001
#define WGL_ACCELERATION_ARB 0x2003
#define WGL_SUPPORT_OPENGL_ARB 0x2010
#define WGL_DOUBLE_BUFFER_ARB 0x2011
#define WGL_STEREO_ARB 0x2012
#define WGL_PIXEL_TYPE_ARB 0x2013
#define WGL_COLOR_BITS_ARB 0x2014
#define WGL_RED_BITS_ARB 0x2015
#define WGL_GREEN_BITS_ARB 0x2017
#define WGL_BLUE_BITS_ARB 0x2019
#define WGL_ALPHA_BITS_ARB 0x201B
#define WGL_DEPTH_BITS_ARB 0x2022
#define WGL_STENCIL_BITS_ARB 0x2023
#define WGL_NO_ACCELERATION_ARB 0x2025
#define WGL_FULL_ACCELERATION_ARB 0x2027
#define WGL_TYPE_RGBA_ARB 0x202B
#define WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB 0x20A9
#define WGL_SAMPLE_BUFFERS_ARB 0x2041
#define WGL_SAMPLES_ARB 0x2042

#define WGL_CONTEXT_MAJOR_VERSION_ARB 0x2091
#define WGL_CONTEXT_MINOR_VERSION_ARB 0x2092
#define WGL_CONTEXT_FLAGS_ARB 0x2094
#define WGL_CONTEXT_PROFILE_MASK_ARB 0x9126
#define WGL_CONTEXT_DEBUG_BIT_ARB 0x0001
#define WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB 0x0002
#define WGL_CONTEXT_ROBUST_ACCESS_BIT_ARB 0x0004
#define WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB 0x8256
#define WGL_LOSE_CONTEXT_ON_RESET_ARB 0x8252
#define WGL_NO_RESET_NOTIFICATION_ARB 0x8261
#define WGL_CONTEXT_CORE_PROFILE_BIT_ARB 0x00000001
#define WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB 0x00000002
#define WGL_CONTEXT_ES2_PROFILE_BIT_EXT 0x00000004

// Device contexts. GetDC makes one per call; ReleaseDC frees it (and its
// surface) and answers 1, 0 for a device context of another window.
HDC GetDC(HWND window) noexcept;
int ReleaseDC(HWND window, HDC deviceContext) noexcept;
HWND WindowFromDC(HDC deviceContext) noexcept;

// Pixel formats.
int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* descriptor) noexcept;
// Once per window (its later device contexts inherit the format); a second
// call with another format fails until WGLForgetWindow.
BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* descriptor) noexcept;
int GetPixelFormat(HDC deviceContext) noexcept;
// Answers the highest format index; fills the descriptor when one is given.
int DescribePixelFormat(HDC deviceContext, int format, UINT bytes, PIXELFORMATDESCRIPTOR* descriptor) noexcept;

// Contexts.
HGLRC wglCreateContext(HDC deviceContext) noexcept;
BOOL wglDeleteContext(HGLRC context) noexcept;
BOOL wglMakeCurrent(HDC deviceContext, HGLRC context) noexcept;
HGLRC wglGetCurrentContext() noexcept;
HDC wglGetCurrentDC() noexcept;
BOOL wglShareLists(HGLRC shared, HGLRC context) noexcept;
PROC wglGetProcAddress(LPCSTR name) noexcept;
BOOL SwapBuffers(HDC deviceContext) noexcept;

// The extension entry points, as wglGetProcAddress hands them out. The
// variables are null until a caller stores what it fetched (GLEW has no WGL
// table on Linux, so the layer keeps them).
typedef const char* (*PFNWGLGETEXTENSIONSSTRINGEXTPROC)();
typedef HGLRC (*PFNWGLCREATECONTEXTATTRIBSARBPROC)(HDC, HGLRC, const int*);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBIVARBPROC)(HDC, int, int, UINT, const int*, int*);
typedef BOOL (*PFNWGLGETPIXELFORMATATTRIBFVARBPROC)(HDC, int, int, UINT, const int*, float*);
typedef BOOL (*PFNWGLCHOOSEPIXELFORMATARBPROC)(HDC, const int*, const float*, UINT, int*, UINT*);
typedef BOOL (*PFNWGLSWAPINTERVALEXTPROC)(int);
extern PFNWGLGETEXTENSIONSSTRINGEXTPROC wglGetExtensionsStringEXT;
extern PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB;
extern PFNWGLGETPIXELFORMATATTRIBIVARBPROC wglGetPixelFormatAttribivARB;
extern PFNWGLGETPIXELFORMATATTRIBFVARBPROC wglGetPixelFormatAttribfvARB;
extern PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB;
extern PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT;

// Drops a window's pixel format, for a window that is gone (a handle used
// again later starts without one).
void WGLForgetWindow(HWND window) noexcept;

// The EGL display the layer uses: made on first use, on the X11 connection
// of the Win32 layer when it has one, else on the surfaceless platform.
// WGLShutdown ends an X11 one (the surfaceless display is kept for the
// process and used again) and forgets the platform once no context and no
// device context is alive, so a later use may pick the other platform;
// false while some are alive.
BOOL WGLShutdown() noexcept;
// The platform in use: "x11", "surfaceless" or "" (none yet, or EGL failed).
const char* WGLPlatformName() noexcept;

// A context EGL reported lost (its reset notification, or EGL_CONTEXT_LOST
// from a make-current): it cannot be made current again.
BOOL WGLContextLost(HGLRC context) noexcept;

// Test controls: a context lost as a driver reset would lose it; a
// scripted driver that refuses attribute contexts above a
// desktop or ES version and hides extension names; zero limits mean none.
struct WGLDriverLimits
{
    int desktopMajor = 0;
    int desktopMinor = 0;
    int esMajor = 0;
    int esMinor = 0;
    bool hideEsProfile = false;
    bool hideProfile = false;
    bool failPlainContext = false;
};
void WGLSetDriverLimitsForTests(const WGLDriverLimits& limits) noexcept;
void WGLTestLoseContext(HGLRC context) noexcept;
struct WGLCallCounts
{
    int makeCurrent = 0;
    int createContextAttribs = 0;
    int shareLists = 0;
    int swapBuffers = 0;
    int deleteContext = 0;
    int liveContexts = 0;
    int liveDeviceContexts = 0;
};
WGLCallCounts WGLTestCallCounts() noexcept;
void WGLResetTestCallCounts() noexcept;
// The EGL display and a device context's surface (null before its format is
// set), for measurements against EGL itself.
BOOL WGLNativeHandles(HDC deviceContext, void** display, void** surface) noexcept;
// The version and profile an attribute or plain context obtained: major,
// minor, profile mask (0x1 core, 0x2 compatibility, 0x4 ES).
BOOL WGLTestContextVersion(HGLRC context, int* major, int* minor, int* profile) noexcept;
