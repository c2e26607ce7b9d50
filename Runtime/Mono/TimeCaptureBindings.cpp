#include "Runtime/Mono/TimeCaptureBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Scene/Managers/TimeManager.h"

namespace
{
// VelkaEngine.Time::get_captureFramerate
int Time_GetCaptureFramerate()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCaptureFramerate() : 0;
}

// VelkaEngine.Time::set_captureFramerate
void Time_SetCaptureFramerate(int rate)
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetCaptureFramerate(rate);
}
} // namespace

void RegisterTimeCaptureInternalCalls()
{
    RegisterInternalCall("VelkaEngine.Time::get_captureFramerate", &Time_GetCaptureFramerate);
    RegisterInternalCall("VelkaEngine.Time::set_captureFramerate", &Time_SetCaptureFramerate);
}
