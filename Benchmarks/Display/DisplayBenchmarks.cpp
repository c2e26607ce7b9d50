// The X11 back end's costs under a private Xvfb, each beside the system call
// it stands on, measured in the same run.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xlib.h>

namespace
{
// WM_PAINT is answered by validating the window without drawing. Left unvalidated, the window
// would stay due for painting, and the empty-turn benchmark would keep finding a message in a
// queue it expects to be empty.
LRESULT DisplayBenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// One server, one window of 640 x 480 with a context, for the whole run.
struct DisplayBench
{
    // Declared first, so the server is already constructed when the constructor body asks for its
    // display name.
    XvfbServer server{1280, 720};
    HWND window = nullptr;
    GraphicsContext* context = nullptr;
    // Set only as the constructor's last step. Any early return leaves it false, and each
    // benchmark then skips itself instead of using a null window or context.
    bool ready = false;

    DisplayBench()
    {
        // The back end has to be connected to the private server before the window is created,
        // since the window is to live on that display.
        if (!server.IsRunning() || !Win32OpenX11Display(server.Display().c_str()))
            return;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DisplayBenchProc;
        windowClass.lpszClassName = u"DisplayBenchClass";
        RegisterClassExW(&windowClass);
        window = CreateWindowExW(0, u"DisplayBenchClass", u"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
        if (window == nullptr || CreateMasterGraphicsContext(13) == 0)
            return;
        context = SetupWindowGraphicsContext(window, 640, 480, 0, nullptr);
        if (context == nullptr)
            return;
        // The extension pointer is null where swap control is absent. Interval 0 stops swaps from
        // waiting for vertical sync, which would otherwise hide the cost of the call itself.
        if (wglSwapIntervalEXT != nullptr)
            wglSwapIntervalEXT(0);
        // Let the map, expose and configure events pass.
        for (int i = 0; i < 200; ++i)
        {
            MSG message;
            // The server sends its events asynchronously, so draining the queue once could miss
            // late ones. The queue is emptied 200 times with a 1 ms sleep after each, at least 0.2
            // s in all.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            usleep(1000);
        }
        ready = true;
    }
};

DisplayBench& Bench()
{
    // Built by whichever benchmark asks first and shared by the rest. A failed set-up is kept too,
    // not retried.
    static DisplayBench* bench = new DisplayBench;
    return *bench;
}

void BM_X11MessageLoopEmptyTurn(benchmark::State& state)
{
    if (!Bench().ready)
    {
        state.SkipWithError("no Xvfb or no context");
        return;
    }
    MSG message;
    for (auto _ : state)
    {
        BOOL got = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
        benchmark::DoNotOptimize(got);
        // The measured case is got being false; a stray message is still dispatched so that it is
        // properly handled.
        if (got)
            DispatchMessageW(&message);
    }
}
BENCHMARK(BM_X11MessageLoopEmptyTurn);

// The reference: poll of an eventfd and the X connection, nothing ready.
void BM_PollTwoDescriptors(benchmark::State& state)
{
    if (!Bench().ready)
    {
        state.SkipWithError("no Xvfb or no context");
        return;
    }
    // The counter starts at 0 and nothing writes to it, so this descriptor never becomes readable.
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int connection = XConnectionNumber(static_cast<Display*>(Win32X11Display()));
    pollfd entries[2] = {{wake, POLLIN, 0}, {connection, POLLIN, 0}};
    for (auto _ : state)
    {
        // Timeout 0 makes poll return at once, so only the system call is timed and no waiting.
        int ready = poll(entries, 2, 0);
        benchmark::DoNotOptimize(ready);
    }
    close(wake);
}
BENCHMARK(BM_PollTwoDescriptors);

void BM_PresentCurrentGraphicsContext(benchmark::State& state)
{
    if (!Bench().ready)
    {
        state.SkipWithError("no Xvfb or no context");
        return;
    }
    ActivateGraphicsContext(Bench().context, true, kGraphicsContextPureSwitch);
    for (auto _ : state)
        PresentCurrentGraphicsContext();
    // Waits for GL work still queued, after the timed loop, so that it does not run into the next
    // benchmark.
    glFinish();
}
BENCHMARK(BM_PresentCurrentGraphicsContext)->Unit(benchmark::kMicrosecond);

void BM_EglSwapBuffersSameSurface(benchmark::State& state)
{
    if (!Bench().ready)
    {
        state.SkipWithError("no Xvfb or no context");
        return;
    }
    // eglSwapBuffers needs the surface bound to the current context, so activation comes first,
    // outside the timing.
    ActivateGraphicsContext(Bench().context, true, kGraphicsContextPureSwitch);
    void* display = nullptr;
    void* surface = nullptr;
    // Fetches the EGL handles behind the window's device context, so the loop swaps the very
    // surface that PresentCurrentGraphicsContext presents.
    WGLNativeHandles(Bench().context->hdc, &display, &surface);
    for (auto _ : state)
        eglSwapBuffers(static_cast<EGLDisplay>(display), static_cast<EGLSurface>(surface));
    glFinish();
}
BENCHMARK(BM_EglSwapBuffersSameSurface)->Unit(benchmark::kMicrosecond);

// Both in one loop, one call of each a turn, so the server's ups and downs
// fall on both alike: the counters are the mean microseconds of each call.
void BM_PresentAndEglSwapAlternating(benchmark::State& state)
{
    if (!Bench().ready)
    {
        state.SkipWithError("no Xvfb or no context");
        return;
    }
    ActivateGraphicsContext(Bench().context, true, kGraphicsContextPureSwitch);
    void* display = nullptr;
    void* surface = nullptr;
    WGLNativeHandles(Bench().context->hdc, &display, &surface);
    double presentSeconds = 0.0;
    double eglSeconds = 0.0;
    bool presentFirst = true;
    for (auto _ : state)
    {
        for (int call = 0; call < 2; ++call)
        {
            // With presentFirst true, call 0 presents and call 1 swaps; with it false, call 0
            // gives true == false and swaps, and call 1 gives false == false and presents.
            bool present = (call == 0) == presentFirst;
            auto start = std::chrono::steady_clock::now();
            if (present)
                PresentCurrentGraphicsContext();
            else
                eglSwapBuffers(static_cast<EGLDisplay>(display), static_cast<EGLSurface>(surface));
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (present ? presentSeconds : eglSeconds) += seconds;
        }
        // Swapping the order each turn keeps either call from always paying for what the other
        // left behind.
        presentFirst = !presentFirst;
    }
    glFinish();
    double turns = static_cast<double>(state.iterations());
    // Each turn adds one sample to each sum, so dividing by turns gives a mean: 0.002 s over 100
    // turns is 20 microseconds.
    state.counters["present_us"] = presentSeconds * 1e6 / turns;
    state.counters["egl_us"] = eglSeconds * 1e6 / turns;
    state.counters["ratio"] = eglSeconds > 0 ? presentSeconds / eglSeconds : 0.0;
}
// The time column covers a whole turn, both calls together; the separate costs are in the
// counters.
BENCHMARK(BM_PresentAndEglSwapAlternating)->Unit(benchmark::kMicrosecond);
} // namespace
