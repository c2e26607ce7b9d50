#include "Runtime/Mono/GameplayBindings.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{

// ---- Time

float Time_GetDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_GetTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

int Time_GetFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float Time_GetFixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

// ---- Application

void Application_Quit()
{
    void (*quit)() = GetMonoHooks().applicationQuit;
    if (quit == nullptr)
    {
        VELKA_WARNING_RETURN_VOID("Application.Quit: this process has no player to quit");
    }
    quit();
}

}


#define VELKA_GAMEPLAY_TIME_BINDINGS_LIST(X)                  \
    X("VelkaEngine.Time::get_deltaTime", Time_GetDeltaTime)   \
    X("VelkaEngine.Time::get_time", Time_GetTime)             \
    X("VelkaEngine.Time::get_frameCount", Time_GetFrameCount) \
    X("VelkaEngine.Time::get_fixedDeltaTime", Time_GetFixedDeltaTime)
VELKA_INTERNAL_CALL_TABLE(kGameplayTimeBindings, VELKA_GAMEPLAY_TIME_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_TIME_BINDINGS_LIST

#define VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST(X) X("VelkaEngine.Application::Quit", Application_Quit)
VELKA_INTERNAL_CALL_TABLE(kGameplayApplicationBindings, VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST
