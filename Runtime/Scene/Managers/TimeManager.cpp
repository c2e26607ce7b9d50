#include "Runtime/Scene/Managers/TimeManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <time.h>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
// Single-precision thresholds: 0.02 is 0.0199999996 wherever it is used.
constexpr float kNominalStep = 0.02f;
constexpr float kMinimumStep = 0.00001f;
constexpr float kUnscaledTolerance = 0.000001f;
constexpr float kSmoothingDecay = 0.8f;
constexpr float kSmoothingGain = 0.2f;
constexpr double kSyncSlack = 0.0001;
constexpr int kStallCheckPolls = 1000;
// A sleep can end a scheduler tick late; the wait's last stretch is polled.
constexpr double kPolledTail = 0.001;

// To the nanosecond: Thread::Sleep's whole milliseconds would leave up to a
// millisecond more to poll.
void SystemSleep(double seconds)
{
    if (!(seconds > 0.0) || seconds >= 1e9)
        return;
    const double whole = std::floor(seconds);
    timespec ts{time_t(whole), long((seconds - whole) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}
TimeManager::SleepFunction s_SystemSleep = &SystemSleep;

void SleepAllButTheLastMillisecond(double seconds)
{
    if (seconds > kPolledTail)
        s_SystemSleep(seconds - kPolledTail);
}
TimeManager::SleepFunction s_Sleep = &SleepAllButTheLastMillisecond;

float ClampFixedTimestep(float dt)
{
    if (dt < TimeManager::kMinimumFixedTimestep)
        return TimeManager::kMinimumFixedTimestep;
    if (dt > TimeManager::kMaximumFixedTimestep)
        return TimeManager::kMaximumFixedTimestep;
    return dt;
}
}

float CalcInvDeltaTime(float dt) { return dt > kMinimumStep ? 1.0f / dt : 1.0f; }

void SanitizeLoadedTimeSettings(float& fixedTimestep, float& maximumTimestep, float& timeScale)
{
    if (!std::isfinite(fixedTimestep))
        fixedTimestep = TimeManager::kDefaultFixedTimestep;
    if (!std::isfinite(maximumTimestep))
        maximumTimestep = TimeManager::kDefaultMaximumTimestep;
    if (!std::isfinite(timeScale))
        timeScale = 1.0f;
    // The setter's range: a larger stored scale would make the fixed-step
    // loop run for practically ever in one frame.
    timeScale = std::clamp(timeScale, 0.0f, 100.0f);
}

void TimeManager::SetSleepFunctionForTests(SleepFunction function)
{
    s_Sleep = function != nullptr ? function : &SleepAllButTheLastMillisecond;
}

void TimeManager::SetSystemSleepFunctionForTests(SleepFunction function) { s_SystemSleep = function != nullptr ? function : &SystemSleep; }

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    ResetTime(true); // the world is always playing in the player
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime.m_CurFrameTime = 0.0;
    m_DynamicTime.m_LastFrameTime = 0.0;
    m_DynamicTime.m_DeltaTime = playing ? kNominalStep : 0.0f;
    m_DynamicTime.m_InvDeltaTime = playing ? 1.0f / kNominalStep : 0.0f;
    m_DynamicTime.m_SmoothDeltaTime = 0.0f;
    m_DynamicTime.m_SmoothingWeight = 0.0f;

    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_NominalStepNextFrame = true;
    m_FirstFixedFrameAfterReset = true;

    m_FrameCounter = 0;
    m_RenderFrameCounter = 0;
    const double now = GetTimeSinceStartup();
    m_ZeroTime = now;
    m_RealtimeStartTime = now;
    m_LevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.m_DeltaTime = ClampFixedTimestep(m_FixedTime.m_DeltaTime);
    if (m_MaximumTimestep < m_FixedTime.m_DeltaTime)
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The loader does not run the consistency check, so waking does: the
    // inverse below must never come from an unclamped step.
    CheckConsistency();
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::Update()
{
    ++m_FrameCounter;
    ++m_RenderFrameCounter;

    const double now = GetTimeSinceStartup();
    const double realtime = now - m_RealtimeStartTime;
    m_UnscaledDeltaTime = realtime - m_UnscaledTime;
    m_UnscaledTime = realtime;

    const double cur = m_DynamicTime.m_CurFrameTime;
    const double scale = m_TimeScale;
    double t;
    if (m_CaptureFramerate > 0)
        t = cur + (1.0 / double(float(m_CaptureFramerate))) * scale;
    else if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }
    else if (m_NominalStepNextFrame)
        t = cur + scale * double(kNominalStep);
    else
    {
        const double target = now - m_ZeroTime;
        const double elapsed = target - cur;
        if (elapsed > double(m_MaximumTimestep))
            t = cur + scale * double(m_MaximumTimestep);
        else if (elapsed < double(kMinimumStep))
            t = cur + scale * double(kMinimumStep);
        else if (std::fabs(m_TimeScale - 1.0f) <= kUnscaledTolerance)
            t = target;
        else
            t = cur + double(float(elapsed)) * scale;
    }

    m_DynamicTime.m_LastFrameTime = cur;
    m_DynamicTime.m_CurFrameTime = t;
    m_DynamicTime.m_DeltaTime = float(t - cur);
    m_DynamicTime.m_InvDeltaTime = CalcInvDeltaTime(m_DynamicTime.m_DeltaTime);

    // Exponential average with factor 0.8; dividing by the running weight
    // takes out the start-up bias, so the first value equals the delta.
    TimeHolder& d = m_DynamicTime;
    d.m_SmoothingWeight = d.m_SmoothingWeight * kSmoothingDecay + kSmoothingGain;
    const float g = kSmoothingGain / d.m_SmoothingWeight;
    d.m_SmoothDeltaTime = (1.0f - g) * d.m_SmoothDeltaTime + g * d.m_DeltaTime;

    m_ActiveTime = m_DynamicTime;
    // Lost or gained time is never made up: the next frame measures from here.
    m_ZeroTime = now - t;
    if (m_NominalStepNextFrame)
    {
        m_NominalStepNextFrame = false;
        m_DynamicTime.m_SmoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    if (m_FixedTime.m_CurFrameTime + double(m_FixedTime.m_DeltaTime) > m_DynamicTime.m_CurFrameTime && !m_FirstFixedFrameAfterReset)
    {
        m_ActiveTime = m_DynamicTime;
        m_IsInFixedStep = false;
        return false;
    }
    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.m_CurFrameTime += double(m_FixedTime.m_DeltaTime);
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrameAfterReset = false;
    m_IsInFixedStep = true;
    return true;
}

void TimeManager::SyncFrameRate(float rate)
{
    const double now = GetTimeSinceStartup();
    if (!(rate > 0.0f)) // a NaN rate never waits either
    {
        m_LastSyncTime = GetTimeSinceStartup();
        return;
    }
    const double frame = 1.0 / double(rate) - kSyncSlack;
    if (std::fabs(float(now) - float(m_LastSyncTime)) <= kUnscaledTolerance && IsHumanControllingUs())
    {
        m_LastSyncTime = GetTimeSinceStartup();
        return;
    }
    const double spent = now - m_LastSyncTime;
    if (!(frame > spent))
    {
        // Late: no wait, and the grid restarts here.
        m_LastSyncTime = GetTimeSinceStartup();
        return;
    }
    s_Sleep(frame - spent);
    // The sleep stops short (or ends late, and then nothing more is waited);
    // the rest is polled. A clock that stands still for 1000 polls ends the
    // wait instead of spinning for ever.
    double checkpoint = GetTimeSinceStartup();
    double reading = checkpoint;
    for (int polls = 1; reading - m_LastSyncTime < frame; ++polls)
    {
        reading = GetTimeSinceStartup();
        if (polls % kStallCheckPolls == 0)
        {
            if (reading == checkpoint)
            {
                m_LastSyncTime = GetTimeSinceStartup();
                return;
            }
            checkpoint = reading;
        }
    }
    // Frame starts keep to the rate's grid, not to when the wait ended.
    m_LastSyncTime += frame;
}

void TimeManager::DidFinishLoadingLevel()
{
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrameAfterReset = true;
    m_NominalStepNextFrame = true;
}

void TimeManager::SetPause(bool) { m_NominalStepNextFrame = true; }

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::SetFixedDeltaTime(float dt)
{
    if (std::isnan(dt))
        return; // a NaN step would stall the fixed-step loop for good
    dt = ClampFixedTimestep(dt);
    m_FixedTime.m_DeltaTime = dt;
    m_FixedTime.m_SmoothDeltaTime = dt;
    m_FixedTime.m_InvDeltaTime = 1.0f / dt;
    if (m_MaximumTimestep < dt)
        m_MaximumTimestep = dt;
}

void TimeManager::SetMaximumDeltaTime(float dt)
{
    if (std::isnan(dt))
        return;
    m_MaximumTimestep = dt < m_FixedTime.m_DeltaTime ? m_FixedTime.m_DeltaTime : dt;
}

double TimeManager::GetRealtime() const { return GetTimeSinceStartup() - m_RealtimeStartTime; }

TimeManager* GetTimeManagerPtr() { return static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager)); }

TimeManager& GetTimeManager() { return *GetTimeManagerPtr(); }
