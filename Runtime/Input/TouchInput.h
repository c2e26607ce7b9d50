#pragma once
// Touch: WM_TOUCH samples become at most 32 tracked touches with phases,
// tap counts and small finger ids; the phases advance once a frame, and
// touches may drive the mouse. The tracker lives in the raw-input object.
// Threading: main thread only. Errors: samples that cannot be placed are
// dropped silently; expiring a free slot logs "Trying to expire empty touch
// slot!".
#include <cstdint>

#include "External/Win32/WinTypes.h"
#include "Runtime/Math/Vector2.h"

enum TouchPhase : int
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// The record scripts receive: 17 words.
struct Touch
{
    int fingerId;
    Vector2f position;
    Vector2f startPosition;
    Vector2f deltaPosition;
    float deltaTime;
    int tapCount;
    int phase;
    int reserved0;
    float fixedValues[2];
    int reserved1[4];
};
static_assert(sizeof(Touch) == 68);

class TouchTracker
{
public:
    static constexpr int kMaxTouches = 32;
    static constexpr int64_t kTapTimeMicroseconds = 400000;

    explicit TouchTracker(float dpi);

    void AddTouchEvent(int sourceId, float x, float y, int phase, int64_t time, int64_t ticksPerSecond);
    void UpdateTouch(int sourceId, const Vector2f& position, int phase, int64_t time, unsigned frame);
    int GetTouchCount() const;
    bool GetTouch(int index, Touch& out) const;
    int GetActiveTouchCount() const;
    // The largest tap count among this frame's touches (0 for none).
    int GetLargestTapCount() const;
    Vector2f GetAveragePosition() const;
    void MergeQuickTaps();
    void EndFrame();
    void ExpireTouch(int slot);
    void SetMultiTouchEnabled(bool enabled) { m_MultiTouchEnabled = enabled; }
    bool IsMultiTouchEnabled() const { return m_MultiTouchEnabled; }
    unsigned GetFrameCounter() const { return m_FrameCounter; }
    // Tests: a slot's record, and its source id.
    const Touch& GetSlotForTests(int slot) const { return m_Slots[slot].touch; }

    // 0.4 cm at the screen's DPI, taken on the first use for the process.
    static float TapRadius(float dpi);

private:
    struct Slot
    {
        Touch touch;
        int64_t lastTime;
        int sourceId;
        unsigned frameStamp;
        unsigned beginFrame;
        int pendingPhase;
    };
    static bool IsEnd(int phase) { return phase == kTouchEnded || phase == kTouchCanceled; }
    bool InUse(int slot) const { return m_Slots[slot].touch.fingerId != -1; }
    bool IsFinished(int slot) const { return InUse(slot) && (IsEnd(m_Slots[slot].touch.phase) || IsEnd(m_Slots[slot].pendingPhase)); }
    bool IsNearTap(int slot, const Vector2f& position, int64_t time) const;
    int AllocateTouch();
    void StartTouch(int slot, int sourceId, const Vector2f& position, int64_t time, unsigned frame, int carriedTapCount);
    void CompactFingerId(int slot);
    void ResetSlot(int slot);

    float m_DPI;
    bool m_MultiTouchEnabled = true;
    Slot m_Slots[kMaxTouches];
    uint32_t m_FingerIdMask = 0;
    unsigned m_FrameCounter = 0;
};

// At start-up, after the input window is set: "RegisterTouchWindow" of
// "User32.dll" for the window, when the system has it.
void InitializeTouchInput(HWND window);
// Acts on WM_TOUCH only, while the raw-input object exists.
void ProcessTouchMessage(HWND window, UINT message, WPARAM count, LPARAM touchHandle);
// Touches drive the mouse buttons, position and delta; simulated mouse
// events are queued. Run by the raw-input poll each active frame.
void SimulateMouseWithTouches(TouchTracker& tracker);
// Tests: forgets the cached entry points and the mouse simulation's memory.
void ResetTouchInputForTests();
