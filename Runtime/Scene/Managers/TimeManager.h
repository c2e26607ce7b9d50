#pragma once
// The game's clocks: the per-frame clock advanced once per frame from the
// real-time clock (clamped, with a minimum step, scaled, or stepped by the
// capture frame rate), the fixed-step clock that catches up with it in equal
// steps, and the active clock that readers see: the fixed one inside a fixed
// step, the per-frame one otherwise. Three settings are stored: the fixed
// timestep, the largest per-frame advance and the time scale.
// Threading: main thread only, no locks; the player loop is the only writer.
// Errors: an out-of-range time scale is logged and refused; every other
// out-of-range input is clamped silently. Non-finite settings never reach
// the clocks: stored ones become their defaults, set ones keep the old value;
// a stored time scale is kept within [0, 100].
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

// Settings fields carry this meta flag in the type tree.
inline constexpr TransferMetaFlags kTimeSettingsMetaFlags = TransferMetaFlags(0x800);

struct TimeHolder
{
    double m_CurFrameTime = 0.0;
    double m_LastFrameTime = 0.0;
    float m_DeltaTime = 0.0f;
    float m_SmoothDeltaTime = 0.0f;
    float m_SmoothingWeight = 0.0f;
    float m_InvDeltaTime = 0.0f;
};

// 1 / dt for dt above 0.00001, else 1.
float CalcInvDeltaTime(float dt);

class TimeManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumFixedTimestep = 10.0f;

    TimeManager(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Once per frame, first in the frame; virtual so the player loop calls it
    // through the table.
    virtual void Update();
    // True while one more fixed step is to run now (the active clock is then
    // the fixed clock); false once fixed time has caught up.
    bool StepFixedTime();
    // Waits until 1/rate - 0.0001 s have passed since the last recorded frame start.
    void SyncFrameRate(float rate);
    void ResetTime(bool playing);
    void DidFinishLoadingLevel();
    void SetPause(bool paused);

    void SetTimeScale(float scale);
    void SetFixedDeltaTime(float dt);
    void SetMaximumDeltaTime(float dt);
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }

    double GetRealtime() const;
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    double GetDynamicTime() const { return m_DynamicTime.m_CurFrameTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset; }
    int GetFrameCount() const { return m_FrameCounter; }
    int GetRenderFrameCount() const { return m_RenderFrameCounter; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    bool IsUsingFixedTimeStep() const { return m_IsInFixedStep; }

    // The wait of SyncFrameRate, given all of it. By default the system
    // sleeps for all but its last millisecond, which SyncFrameRate polls, so
    // a core is not spun for the whole wait and a sleep that ends up to a
    // millisecond late still ends the frame on time.
    using SleepFunction = void (*)(double seconds);
    static void SetSleepFunctionForTests(SleepFunction function); // null: the default wait
    // The system sleep under the default wait; null: nanosleep.
    static void SetSystemSleepFunctionForTests(SleepFunction function);

private:
    friend struct TimeManagerTestAccess;

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset = false;
    bool m_NominalStepNextFrame = false;
    bool m_FirstFixedFrameAfterReset = false;
    int m_FrameCounter = 0;
    int m_RenderFrameCounter = 0;
    int m_CaptureFramerate = 0;
    double m_ZeroTime = 0.0;
    double m_RealtimeStartTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_UnscaledTime = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    bool m_IsInFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = kDefaultMaximumTimestep;
    double m_LastSyncTime = 0.0;
};

// Non-finite stored values become the defaults and a stored time scale is
// kept within the setter's [0, 100], so the clocks never see bad values.
void SanitizeLoadedTimeSettings(float& fixedTimestep, float& maximumTimestep, float& timeScale);

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kTimeSettingsMetaFlags);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kTimeSettingsMetaFlags);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kTimeSettingsMetaFlags);
    if (transfer.IsReading())
        SanitizeLoadedTimeSettings(m_FixedTime.m_DeltaTime, m_MaximumTimestep, m_TimeScale);
}

// The manager in slot 7; the reference form expects it to be there.
TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();

void RegisterClass_TimeManager();
