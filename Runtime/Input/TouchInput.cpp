#include "Runtime/Input/TouchInput.h"

#include <algorithm>
#include <cstring>

#include "External/Win32/WindowInput.h"
#include "Platform/Windows/PlatformServices/WinUtils.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/RawInput.h"

namespace
{
using RegisterTouchWindowFunc = BOOL (*)(HWND, DWORD);
using GetTouchInputInfoFunc = BOOL (*)(HTOUCHINPUT, UINT, TOUCHINPUT*, int);
using CloseTouchInputHandleFunc = BOOL (*)(HTOUCHINPUT);

bool s_TouchLookedUp = false;
RegisterTouchWindowFunc s_RegisterTouchWindow = nullptr;
GetTouchInputInfoFunc s_GetTouchInputInfo = nullptr;
CloseTouchInputHandleFunc s_CloseTouchInputHandle = nullptr;
// The mouse simulation's memory between frames.
int s_SimulatedActiveCount = 0;
Vector2f s_PreviousTouchAverage{0.0f, 0.0f};

void LookUpTouchFunctions()
{
    if (s_TouchLookedUp)
        return;
    s_TouchLookedUp = true;
    HMODULE user32 = GetModuleHandleA("User32.dll");
    if (user32 == nullptr)
        return;
    s_RegisterTouchWindow = reinterpret_cast<RegisterTouchWindowFunc>(GetProcAddress(user32, "RegisterTouchWindow"));
    s_GetTouchInputInfo = reinterpret_cast<GetTouchInputInfoFunc>(GetProcAddress(user32, "GetTouchInputInfo"));
    s_CloseTouchInputHandle = reinterpret_cast<CloseTouchInputHandleFunc>(GetProcAddress(user32, "CloseTouchInputHandle"));
}

void ProcessTouchInput(HWND window, const TOUCHINPUT& touch)
{
    Vector2f position;
    if (!ScreenToInputPosition(window, touch.x / 100, touch.y / 100, position))
        return;
    int phase;
    if (touch.dwFlags & TOUCHEVENTF_DOWN)
        phase = kTouchBegan;
    else if (touch.dwFlags & TOUCHEVENTF_UP)
        phase = kTouchEnded;
    else if (touch.dwFlags & TOUCHEVENTF_MOVE)
        phase = kTouchMoved;
    else
        return;
    GetRawInput()->GetTouchTracker().AddTouchEvent(int(touch.dwID), position.x, position.y, phase, int64_t(touch.dwTime), 1000);
}
} // namespace

TouchTracker::TouchTracker(float dpi) : m_DPI(dpi)
{
    for (int i = 0; i < kMaxTouches; ++i)
        ResetSlot(i);
    m_FrameCounter = 1;
}

float TouchTracker::TapRadius(float dpi)
{
    static const float radius = 0.4f * 0.3937009871f * dpi;
    return radius;
}

void TouchTracker::ResetSlot(int slot)
{
    Slot& s = m_Slots[slot];
    s.touch = Touch{};
    s.touch.fingerId = -1;
    s.touch.phase = kTouchCanceled;
    s.touch.fixedValues[0] = s.touch.fixedValues[1] = 1.0f;
    s.lastTime = 0;
    s.sourceId = -1;
    s.frameStamp = 0;
    s.beginFrame = 0;
    s.pendingPhase = 0;
}

bool TouchTracker::IsNearTap(int slot, const Vector2f& position, int64_t time) const
{
    const float radius = TapRadius(m_DPI);
    const Slot& s = m_Slots[slot];
    const int64_t difference = time > s.lastTime ? time - s.lastTime : s.lastTime - time;
    return difference <= kTapTimeMicroseconds && SqrMagnitude(s.touch.position - position) < radius * radius;
}

void TouchTracker::ExpireTouch(int slot)
{
    if (!InUse(slot))
    {
        VELKA_ERROR_RETURN_VOID("Trying to expire empty touch slot!");
    }
    m_FingerIdMask &= ~(uint32_t(1) << m_Slots[slot].touch.fingerId);
    ResetSlot(slot);
}

int TouchTracker::AllocateTouch()
{
    int id = -1;
    for (int k = 0; k < kMaxTouches && id == -1; ++k)
        if ((m_FingerIdMask & (uint32_t(1) << k)) == 0)
            id = k;
    if (id == -1)
        return -1;
    for (int slot = 0; slot < kMaxTouches; ++slot)
    {
        if (InUse(slot))
            continue;
        m_FingerIdMask |= uint32_t(1) << id;
        Slot& s = m_Slots[slot];
        s.touch.fingerId = id;
        s.touch.deltaPosition = Vector2f(0.0f, 0.0f);
        s.touch.deltaTime = 0.0f;
        s.pendingPhase = 0;
        return slot;
    }
    return -1;
}

void TouchTracker::CompactFingerId(int slot)
{
    Touch& touch = m_Slots[slot].touch;
    for (int k = 0; k < touch.fingerId; ++k)
        if ((m_FingerIdMask & (uint32_t(1) << k)) == 0)
        {
            m_FingerIdMask &= ~(uint32_t(1) << touch.fingerId);
            m_FingerIdMask |= uint32_t(1) << k;
            touch.fingerId = k;
            return;
        }
}

void TouchTracker::StartTouch(int slot, int sourceId, const Vector2f& position, int64_t time, unsigned frame, int carriedTapCount)
{
    Slot& s = m_Slots[slot];
    s.touch.tapCount = carriedTapCount;
    s.touch.position = s.touch.startPosition = position;
    s.sourceId = sourceId;
    s.touch.phase = kTouchBegan;
    s.beginFrame = frame;
    s.lastTime = time;
    s.frameStamp = frame;
    s.touch.fixedValues[0] = s.touch.fixedValues[1] = 1.0f;
    s.touch.tapCount = carriedTapCount + 1;
    CompactFingerId(slot);
}

void TouchTracker::AddTouchEvent(int sourceId, float x, float y, int phase, int64_t time, int64_t ticksPerSecond)
{
    if (!m_MultiTouchEnabled && GetTouchCount() != 0)
    {
        bool known = false;
        for (int slot = 0; slot < kMaxTouches && !known; ++slot)
            known = InUse(slot) && m_Slots[slot].sourceId == sourceId;
        if (!known)
            return;
    }
    if (ticksPerSecond <= 0)
        return;
    const int64_t microseconds = ticksPerSecond > 1000000 ? time / (ticksPerSecond / 1000000) : time * (1000000 / ticksPerSecond);
    UpdateTouch(sourceId, Vector2f(x, y), phase, microseconds, m_FrameCounter);
}

void TouchTracker::UpdateTouch(int sourceId, const Vector2f& position, int phase, int64_t time, unsigned frame)
{
    for (int slot = 0; slot < kMaxTouches; ++slot)
    {
        const Slot& s = m_Slots[slot];
        if (InUse(slot) && s.frameStamp < frame && IsEnd(s.touch.phase) && time - s.lastTime > kTapTimeMicroseconds)
            ExpireTouch(slot);
    }
    int candidate = -1;
    int carried = 0;
    for (int slot = 0; slot < kMaxTouches; ++slot)
    {
        if (!InUse(slot) || m_Slots[slot].sourceId != sourceId)
            continue;
        const bool finished = IsFinished(slot);
        if (phase != kTouchBegan)
        {
            if (finished)
                continue;
            // Only the last unfinished slot of a source survives.
            if (candidate != -1)
                ExpireTouch(candidate);
            candidate = slot;
            continue;
        }
        if (!finished)
            continue;
        if (m_Slots[slot].frameStamp < frame)
            candidate = slot;
        if (IsNearTap(slot, position, time))
            carried = m_Slots[slot].touch.tapCount;
    }
    if (candidate == -1)
    {
        if (phase != kTouchBegan)
            return;
        candidate = AllocateTouch();
        if (candidate == -1)
            return;
    }
    if (phase == kTouchBegan)
    {
        StartTouch(candidate, sourceId, position, time, frame, carried);
        return;
    }
    Slot& q = m_Slots[candidate];
    if (phase == kTouchMoved)
    {
        if (q.touch.phase == kTouchStationary && Magnitude(q.touch.position - position) >= 0.5f)
            q.touch.phase = kTouchMoved;
    }
    else if (IsEnd(phase))
    {
        if (q.beginFrame == frame)
            q.pendingPhase = phase;
        else
            q.touch.phase = phase;
        if (phase == kTouchCanceled)
            for (int slot = 0; slot < kMaxTouches; ++slot)
                if (slot != candidate && InUse(slot) && !IsEnd(m_Slots[slot].touch.phase) && !IsEnd(m_Slots[slot].pendingPhase))
                    m_Slots[slot].pendingPhase = kTouchCanceled;
    }
    if (Magnitude(q.touch.position) > 0.00001f)
        q.touch.deltaPosition = position - q.touch.position;
    q.touch.position = position;
    if (q.lastTime != 0)
        q.touch.deltaTime = float(double(time - q.lastTime) / 1000000.0);
    q.lastTime = time;
    q.frameStamp = frame;
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (int slot = 0; slot < kMaxTouches; ++slot)
        if (InUse(slot) && m_Slots[slot].frameStamp == m_FrameCounter)
            ++count;
    return count;
}

bool TouchTracker::GetTouch(int index, Touch& out) const
{
    int n = 0;
    for (int slot = 0; slot < kMaxTouches; ++slot)
    {
        if (!InUse(slot) || m_Slots[slot].frameStamp != m_FrameCounter)
            continue;
        if (n++ == index)
        {
            out = m_Slots[slot].touch;
            return true;
        }
    }
    return false;
}

int TouchTracker::GetActiveTouchCount() const
{
    int count = 0;
    for (int slot = 0; slot < kMaxTouches; ++slot)
        if (InUse(slot) && !IsEnd(m_Slots[slot].touch.phase))
            ++count;
    return count;
}

int TouchTracker::GetLargestTapCount() const
{
    int largest = 0;
    for (int slot = 0; slot < kMaxTouches; ++slot)
        if (InUse(slot) && m_Slots[slot].frameStamp == m_FrameCounter)
            largest = std::max(largest, m_Slots[slot].touch.tapCount);
    return largest;
}

Vector2f TouchTracker::GetAveragePosition() const
{
    Vector2f sum(0.0f, 0.0f);
    int count = 0;
    for (int slot = 0; slot < kMaxTouches; ++slot)
        if (InUse(slot) && m_Slots[slot].frameStamp == m_FrameCounter)
        {
            sum += m_Slots[slot].touch.position;
            ++count;
        }
    return count != 0 ? sum / float(count) : sum;
}

void TouchTracker::MergeQuickTaps()
{
    const unsigned f = m_FrameCounter;
    for (int p = 0; p < kMaxTouches; ++p)
    {
        const Slot& sp = m_Slots[p];
        if (!InUse(p) || sp.beginFrame != f || sp.frameStamp != f || !IsEnd(sp.pendingPhase) || sp.touch.phase == kTouchEnded)
            continue;
        int found = -1;
        for (int q = 0; q < kMaxTouches && found == -1; ++q)
        {
            const Slot& sq = m_Slots[q];
            if (q != p && InUse(q) && sq.beginFrame == f && sq.frameStamp == f && sq.sourceId == sp.sourceId &&
                sq.touch.tapCount > sp.touch.tapCount && IsNearTap(q, sp.touch.position, sp.lastTime) && sq.touch.phase != kTouchEnded)
                found = q;
        }
        if (found != -1)
        {
            m_Slots[p].pendingPhase = 0;
            ExpireTouch(p);
            CompactFingerId(found);
        }
        else
            CompactFingerId(p);
    }
}

void TouchTracker::EndFrame()
{
    ++m_FrameCounter;
    for (int slot = 0; slot < kMaxTouches; ++slot)
    {
        Slot& s = m_Slots[slot];
        if (!InUse(slot) || IsEnd(s.touch.phase))
            continue;
        s.touch.deltaPosition = Vector2f(0.0f, 0.0f);
        if (IsEnd(s.pendingPhase))
        {
            s.touch.phase = s.pendingPhase;
            s.pendingPhase = 0;
        }
        else
            s.touch.phase = kTouchStationary;
        s.frameStamp = m_FrameCounter;
    }
}

void InitializeTouchInput(HWND window)
{
    LookUpTouchFunctions();
    if (s_RegisterTouchWindow == nullptr)
        return;
    if (s_RegisterTouchWindow(window, 0))
        printf_console("<RI> Initialized touch support.\r\n");
    else
        printf_console("<RI> Touch support initialization failed: %s.\r\n", winutils::ErrorCodeToMsg(int(GetLastError())).c_str());
}

void ProcessTouchMessage(HWND window, UINT message, WPARAM count, LPARAM touchHandle)
{
    if (message != WM_TOUCH || GetRawInput() == nullptr)
        return;
    LookUpTouchFunctions();
    const UINT n = std::min<UINT>(LOWORD(count), 32);
    TOUCHINPUT inputs[32];
    const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(touchHandle);
    if (s_GetTouchInputInfo == nullptr || n == 0 || !s_GetTouchInputInfo(handle, n, inputs, sizeof(TOUCHINPUT)))
        return;
    TouchTracker& tracker = GetRawInput()->GetTouchTracker();
    for (UINT i = 0; i < n; ++i)
    {
        if (!tracker.IsMultiTouchEnabled() && !(inputs[i].dwFlags & TOUCHEVENTF_PRIMARY))
            continue;
        ProcessTouchInput(window, inputs[i]);
        if (!tracker.IsMultiTouchEnabled())
            break;
    }
    if (s_CloseTouchInputHandle != nullptr)
        s_CloseTouchInputHandle(handle);
}

void SimulateMouseWithTouches(TouchTracker& tracker)
{
    const int active = tracker.GetActiveTouchCount();
    bool pressed[3];
    InputManager* input = GetInputManagerPtr();
    for (int b = 0; b < 3; ++b)
    {
        pressed[b] = active > b;
        if (input == nullptr || !input->simulateMouseWithTouches)
            continue;
        if (pressed[b])
            input->SetKeyState(kFirstMouseButtonKey + b, true);
        else if (b < s_SimulatedActiveCount)
            input->SetKeyState(kFirstMouseButtonKey + b, false);
    }
    s_SimulatedActiveCount = active;
    if (tracker.GetTouchCount() != 0 && input != nullptr)
    {
        const Vector2f average = tracker.GetAveragePosition();
        input->mousePosition = average;
        input->mouseDelta = average - s_PreviousTouchAverage;
        input->mouseScrollDelta = Vector2f(0.0f, 0.0f);
        s_PreviousTouchAverage = average;
    }
    QueueSimulatedMouseEvents(pressed[0], pressed[1]);
}

void ResetTouchInputForTests()
{
    s_TouchLookedUp = false;
    s_RegisterTouchWindow = nullptr;
    s_GetTouchInputInfo = nullptr;
    s_CloseTouchInputHandle = nullptr;
    s_SimulatedActiveCount = 0;
    s_PreviousTouchAverage = Vector2f(0.0f, 0.0f);
}
