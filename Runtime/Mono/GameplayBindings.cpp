/*
 * Provides the call behind Application.Quit by forwarding it to a hook that the hosting process
 * installs.
 */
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

// ---- Application

void Application_Quit()
{
    // The hook is read at each call, so it can be installed after the table is registered. With no
    // hook the macro warns and returns, and the null pointer is not called.
    void (*quit)() = GetMonoHooks().applicationQuit;
    if (quit == nullptr)
    {
        VELKA_WARNING_RETURN_VOID("Application.Quit: this process has no player to quit");
    }
    quit();
}

}


// Pairs the managed name with its function; further Application calls are added to this list.
#define VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST(X) X("VelkaEngine.Application::Quit", Application_Quit)
VELKA_INTERNAL_CALL_TABLE(kGameplayApplicationBindings, VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST)
#undef VELKA_GAMEPLAY_APPLICATION_BINDINGS_LIST
