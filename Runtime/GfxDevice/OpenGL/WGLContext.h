#pragma once
// Making GL contexts: the level table (which GL or GL ES version and profile
// a context level asks for), pixel-format choice with multisampling matched
// to a wanted count, the WGL extension entry points, the master context on
// a hidden 32 x 32 window and one context per game window, sharing objects
// with the master. The records and their switching are GLContext.h's.
//
// Threading: the thread that owns the graphics device (the main thread).
// Errors: failures go to the start-up error list (AddErrorMessage) and
// answer null or 0; the device decides whether to fall back.
#include <cstdint>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

// Levels 1-4 ask GL ES, 5 plain 2.1 compatibility, 6-13 desktop 3.2 ... 4.5.
constexpr int kGfxLevelFirst = 1;
constexpr int kGfxLevelESLast = 4;
constexpr int kGfxLevelLegacy = 5;
constexpr int kGfxLevelDesktopFirst = 6;
constexpr int kGfxLevelLast = 13;

struct GfxContextLevelRow
{
    int major;
    int minor;
    int profile; // WGL_CONTEXT_PROFILE_MASK_ARB bits
};
// The row a level asks for; with "force-desktop-glcontext" every level asks
// row 13 with the compatibility profile. The table is fixed on first use.
GfxContextLevelRow GetContextLevelRow(int level);
bool IsGfxLevelES(int level, int minimum);
bool IsGfxLevelCore(int level, int minimum);

void SetMasterWindowClassName(const char16_t* name);
const char16_t* GetMasterWindowClassName();

// The achieved level, 0 on failure.
int CreateMasterGraphicsContext(int level);
bool IsMasterGraphicsContextCreated();
void DestroyMasterGraphicsContext();
GraphicsContext* CreateWindowGraphicsContext(HWND window, int width, int height, int samples, int* samplesOut);
// CreateWindowGraphicsContext, then activated and made the current record.
GraphicsContext* SetupWindowGraphicsContext(HWND window, int width, int height, int samples, int* samplesOut);
void PresentCurrentGraphicsContext();
LRESULT HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The pieces, for the device and the tests.
// The index of the count nearest to wanted (the first on a tie), -1 for none.
int ChooseNearestSampleCount(const int* sampleCounts, int count, int wanted);
bool SetupPixelFormat(int width, int height, HWND window, HDC deviceContext, bool doubleBuffered, bool plainFormatOnly, int samples,
                      int* samplesOut);
HGLRC CreateGLContext(HDC deviceContext, HGLRC shareContext, int level, int* achievedLevel);
// A window whose pixel format was set: a second request answers at once.
bool IsWindowPixelFormatConfigured(HWND window);
// Forgets a window that goes (its handle may come back for another window).
void ForgetConfiguredWindow(HWND window);
// Clears the level table and the configured set, for tests.
void ResetGLContextCreationForTests();
