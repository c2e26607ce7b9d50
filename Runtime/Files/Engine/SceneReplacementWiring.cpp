#include "Runtime/Files/Engine/SceneReplacement.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
// A full collection: what the old scenes' scripts held is garbage now. No
// runtime, nothing to collect.
void CollectAllScriptingGarbage()
{
    if (IsMonoRuntimeLoaded())
        scripting_gc_collect(scripting_gc_max_generation());
}

constexpr HookRow kSceneReplacementHookRows[] = {
    VELKA_HOOK_ROW(EngineDataHooks, clearLoggedOnceMessages, &ClearReportedOnceMessages),
    VELKA_HOOK_ROW(EngineDataHooks, collectScriptingGarbage, &CollectAllScriptingGarbage),
};
} // namespace

std::span<const HookRow> SceneReplacementHookRows() { return HookRows(kSceneReplacementHookRows); }
