// One frame of the input layer's work against a plain loop doing the same
// arithmetic over arrays in the same run. A frame: InputBeginFrame applying
// 64 key messages and one raw-motion record the window layer buffered
// before it, InputProcess over the 18 default axes and ClearFrameInput; the
// buffering is outside the timed part (manual time, the same two clock
// reads in both). A third figure times the whole frame with the messages
// posted and dispatched as the player's loop does. Also the axis lookup by
// name against a linear scan of std::string names. The window is the Win32
// layer's headless one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "External/Win32/WindowInput.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
constexpr double kFrameTime = 1.0 / 60.0;
constexpr int kKeyMessages = 64;
// 32 letter and digit keys: each goes down and comes up in the frame.
constexpr unsigned kFirstVirtualKey = 'A';
constexpr unsigned kKeyCount = kKeyMessages / 2;
// The key codes of "a" and "0".
constexpr int kKeyA = 'a';
constexpr int kKeyAlpha0 = '0';

// The input part of the player's window procedure.
LRESULT BenchInputWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    const LRESULT result = ProcessInputMessage(window, message, wParam, lParam, handled);
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

unsigned BenchVirtualKey(unsigned i) { return i < 26 ? kFirstVirtualKey + i : '0' + (i - 26); }

LPARAM BenchKeyBits(bool down) { return down ? LPARAM(1) : LPARAM((uintptr_t(1) << 31) | (uintptr_t(1) << 30) | 1); }

struct BenchInput
{
    HWND window = nullptr;
    InputManager* manager = nullptr;
    RawInput* raw = nullptr;
};

void PumpBenchMessages()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchPlayerMessage(m);
}

// What the window procedure does with the frame's messages: the keys go to
// the layer, and the posted raw record is read when it is dispatched.
void BufferBenchFrame(BenchInput& b)
{
    for (unsigned i = 0; i < kKeyCount; ++i)
        b.raw->OnKeyMessage(b.window, WM_KEYDOWN, BenchVirtualKey(i), BenchKeyBits(true));
    for (unsigned i = 0; i < kKeyCount; ++i)
        b.raw->OnKeyMessage(b.window, WM_KEYUP, BenchVirtualKey(i), BenchKeyBits(false));
    Win32HeadlessRawMouse(3, -2, 0, 0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_INPUT)
            b.raw->OnRawInput(b.window, WM_INPUT, 0, m.lParam);
}

BenchInput& StartBenchInput()
{
    static BenchInput input = [] {
        BenchInput b;
        StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager});
        AddObjectModelClasses({&InputManager::RegisterClass});
        InitializeManagerContext();
        InitializeKeyNames();
        b.manager = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kInputManager, b.manager);
        WNDCLASSEXW cls = {};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = &BenchInputWndProc;
        cls.lpszClassName = u"VelkaInputBenchmark";
        RegisterClassExW(&cls);
        b.window = CreateWindowExW(0, u"VelkaInputBenchmark", u"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(b.window, SW_SHOW);
        static HWND s_Window = b.window;
        InputHooks hooks;
        hooks.getScreenSize = [](int* width, int* height) {
            *width = 640;
            *height = 480;
        };
        hooks.getScreenDPI = [] { return 96.0f; };
        hooks.getScreenWindow = [] { return s_Window; };
        hooks.isPlayerPaused = [] { return false; };
        SetInputHooks(hooks);
        if (!InitializeRawInput(b.window))
            std::abort();
        ActivateInput();
        PumpBenchMessages();
        b.raw = GetRawInput();
        return b;
    }();
    return input;
}

void BM_InputFrame(benchmark::State& state)
{
    BenchInput& b = StartBenchInput();
    bool sawMotion = true;
    for (auto _ : state)
    {
        BufferBenchFrame(b);
        sawMotion = sawMotion && b.raw->GetMouseSums().x == 3.0f && b.raw->GetKeyEvents().size() == kKeyMessages;
        const auto start = std::chrono::steady_clock::now();
        InputBeginFrame();
        b.manager->InputProcess(kFrameTime);
        benchmark::DoNotOptimize(b.manager->GetKeyDown(kKeyA));
        b.manager->ClearFrameInput();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!sawMotion || b.manager->GetKey(kKeyA))
        state.SkipWithError("the frame's input was not buffered and applied");
}
BENCHMARK(BM_InputFrame)->UseManualTime();

// The player loop's view: the key messages posted by the Win32 layer and
// dispatched (with the characters they make) and the raw record, then the
// frame.
void BM_InputFrameWithMessages(benchmark::State& state)
{
    BenchInput& b = StartBenchInput();
    for (auto _ : state)
    {
        for (unsigned i = 0; i < kKeyCount; ++i)
            PostMessageW(b.window, WM_KEYDOWN, BenchVirtualKey(i), BenchKeyBits(true));
        for (unsigned i = 0; i < kKeyCount; ++i)
            PostMessageW(b.window, WM_KEYUP, BenchVirtualKey(i), BenchKeyBits(false));
        Win32HeadlessRawMouse(3, -2, 0, 0);
        PumpBenchMessages();
        InputBeginFrame();
        b.manager->InputProcess(kFrameTime);
        benchmark::DoNotOptimize(b.manager->GetKeyDown(kKeyA));
        b.manager->ClearFrameInput();
    }
}
BENCHMARK(BM_InputFrameWithMessages);

// The same frame over plain arrays: the key table, the event buffer, the
// three key sets, the joystick rows and an axis array of the same kinds.
struct PlainAxis
{
    int type = 0; // 0 keys, 1 mouse, 2 joystick
    int positive = 0, negative = 0, altPositive = 0, altNegative = 0;
    float gravity = 0.0f, sensitivity = 0.0f, dead = 0.0f;
    bool snap = false, invert = false;
    int axis = 0;
    float value = 0.0f, raw = 0.0f;
};

struct PlainInput
{
    int keyTable[256] = {};
    std::vector<std::pair<int, bool>> events;
    float mouseX = 0.0f, mouseY = 0.0f;
    std::bitset<kKeyCodeCount> held, down, up;
    float joysticks[12][20] = {};
    float deltaX = 0.0f, deltaY = 0.0f;
    std::vector<PlainAxis> axes;
    std::string typed;
};

PlainInput MakePlainInput()
{
    PlainInput p;
    for (unsigned i = 0; i < 256; ++i)
        p.keyTable[i] = (i >= 'A' && i <= 'Z') ? int(kKeyA + (i - 'A')) : (i >= '0' && i <= '9') ? int(kKeyAlpha0 + (i - '0')) : 0;
    p.events.reserve(256);
    // Two key axes, eight buttons, three mouse axes, two joystick axes, as
    // the defaults have, plus the button axes' joystick forms.
    for (int i = 0; i < 18; ++i)
    {
        PlainAxis a;
        if (i < 2)
        {
            a.positive = kKeyA + 3 + i;
            a.negative = kKeyA + i;
            a.gravity = a.sensitivity = 3.0f;
            a.snap = true;
        }
        else if (i < 11)
        {
            a.positive = kKeyA + 10 + i;
            a.gravity = a.sensitivity = 1000.0f;
        }
        else if (i < 14)
        {
            a.type = 1;
            a.axis = i - 11;
            a.sensitivity = 0.1f;
        }
        else
        {
            a.type = 2;
            a.axis = i - 14;
            a.sensitivity = 1.0f;
            a.dead = 0.19f;
            a.invert = i == 15;
        }
        p.axes.push_back(a);
    }
    return p;
}

double PlainStepKeys(const PlainAxis& a, const PlainInput& p, double v, double dt, float& raw)
{
    const bool positive = p.held[size_t(a.positive)] || (a.altPositive != 0 && p.held[size_t(a.altPositive)]);
    const bool negative = (a.negative != 0 && p.held[size_t(a.negative)]) || (a.altNegative != 0 && p.held[size_t(a.altNegative)]);
    raw = 0.0f;
    if (positive && negative)
        return v;
    if (positive)
    {
        v = a.snap && v < 0.0 ? 0.0 : v + a.sensitivity * dt;
        raw = 1.0f;
        return std::min(v, 1.0);
    }
    if (negative)
    {
        v = a.snap && v > 0.0 ? 0.0 : v - a.sensitivity * dt;
        raw = -1.0f;
        return std::max(v, -1.0);
    }
    if (v > 0.0)
        return std::max(v - a.gravity * dt, 0.0);
    if (v < 0.0)
        return std::min(v + a.gravity * dt, 0.0);
    return v;
}

void BM_PlainLoopFrame(benchmark::State& state)
{
    PlainInput p = MakePlainInput();
    for (auto _ : state)
    {
        for (unsigned i = 0; i < kKeyCount; ++i)
            if (const int code = p.keyTable[BenchVirtualKey(i)]; code != 0)
                p.events.emplace_back(code, true);
        for (unsigned i = 0; i < kKeyCount; ++i)
            if (const int code = p.keyTable[BenchVirtualKey(i)]; code != 0)
                p.events.emplace_back(code, false);
        p.mouseX += 3.0f;
        p.mouseY -= 2.0f;
        benchmark::DoNotOptimize(p.events.data());
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        p.deltaX = p.mouseX * 0.5f;
        p.deltaY = p.mouseY * -0.5f;
        for (const auto& [code, isDown] : p.events)
        {
            const size_t k = size_t(code);
            if (isDown && !p.held[k])
                p.down[k] = true;
            if (!isDown && p.held[k])
                p.up[k] = true;
            p.held[k] = isDown;
        }
        p.events.clear();
        p.mouseX = p.mouseY = 0.0f;
        std::fill(p.joysticks[0], p.joysticks[0] + 20, 0.0f);
        for (int row = 1; row < 12; ++row)
            for (int i = 0; i < 20; ++i)
                if (std::fabs(p.joysticks[row][i]) > std::fabs(p.joysticks[0][i]))
                    p.joysticks[0][i] = p.joysticks[row][i];
        for (PlainAxis& a : p.axes)
        {
            double v = a.invert ? -a.value : a.value;
            if (a.type == 0)
                v = PlainStepKeys(a, p, v, kFrameTime, a.raw);
            else if (a.type == 1)
            {
                a.raw = a.axis == 0 ? p.deltaX : p.deltaY;
                v = double(a.raw) * a.sensitivity;
            }
            else
            {
                const double s = double(p.joysticks[0][a.axis]) * a.sensitivity;
                v = s > 1.0                 ? 1.0
                    : s < -1.0              ? -1.0
                    : std::fabs(s) < a.dead ? 0.0
                    : s > 0.0               ? (s - a.dead) / (1.0 - a.dead)
                                            : -((-s - a.dead) / (1.0 - a.dead));
            }
            a.value = float(a.invert ? -v : v);
        }
        benchmark::DoNotOptimize(p.down[size_t(kKeyA)]);
        p.down.reset();
        p.up.reset();
        p.deltaX = p.deltaY = 0.0f;
        p.typed.clear();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_PlainLoopFrame)->UseManualTime();

void BM_GetAxisHorizontal(benchmark::State& state)
{
    BenchInput& b = StartBenchInput();
    const VelkaStr name("Horizontal");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.manager->GetAxis(name));
}
BENCHMARK(BM_GetAxisHorizontal);

// The default axes' names with a value each; the largest magnitude of the
// matching ones wins, as GetAxis picks.
void BM_StringScanHorizontal(benchmark::State& state)
{
    const std::vector<std::string> names = {
        "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
        "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit",  "Submit",  "Cancel"};
    std::vector<float> values(names.size(), 0.25f);
    const std::string name("Horizontal");
    for (auto _ : state)
    {
        float best = 0.0f;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name && std::fabs(values[i]) > std::fabs(best))
                best = values[i];
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_StringScanHorizontal);
} // namespace
