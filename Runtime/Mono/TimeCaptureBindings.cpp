/*
 * Lets scripts read and set the capture rate held by the time manager. Both calls look the manager
 * up afresh and keep no state of their own, and the table at the end pairs them with their managed
 * names.
 */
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

#define VELKA_TIME_CAPTURE_TIME_BINDINGS_LIST(X)                          \
    X("VelkaEngine.Time::get_captureFramerate", Time_GetCaptureFramerate) \
    X("VelkaEngine.Time::set_captureFramerate", Time_SetCaptureFramerate)
VELKA_INTERNAL_CALL_TABLE(kTimeCaptureTimeBindings, VELKA_TIME_CAPTURE_TIME_BINDINGS_LIST)
#undef VELKA_TIME_CAPTURE_TIME_BINDINGS_LIST
