// The message loop's cost per message: one post and the peek that removes it
// on an otherwise empty queue, beside a mutex lock/unlock pair measured in
// the same run as the floor of any locked hand-over. Run in Release:
//   taskset -c 4,5 build/rel/Benchmarks/VelkaPlatformBenchmarks --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <mutex>

#include "External/Win32/Window.h"

namespace
{
LRESULT QuietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

HWND BenchmarkWindow()
{
    static HWND window = [] {
        WNDCLASSEXW cls = {};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = QuietProc;
        cls.lpszClassName = u"VelkaBenchmarkWindow";
        RegisterClassExW(&cls);
        return CreateWindowExW(0, u"VelkaBenchmarkWindow", u"", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    }();
    return window;
}

void BM_PostThenPeekRoundTrip(benchmark::State& state)
{
    HWND window = BenchmarkWindow();
    MSG message;
    for (auto _ : state)
    {
        PostMessageW(window, WM_USER, 1, 2);
        benchmark::DoNotOptimize(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    }
    if (message.message != WM_USER)
        state.SkipWithError("the peek did not see the posted message");
}
BENCHMARK(BM_PostThenPeekRoundTrip);

void BM_MutexLockUnlockPair(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state)
    {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_MutexLockUnlockPair);
} // namespace
