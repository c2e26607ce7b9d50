/*
 * Hands out one native entry point per method and calls it, turning a managed exception into a log
 * entry and a false result. GetScriptingVoidThunk may answer null and CallScriptingVoidThunk calls
 * its thunk untested, so callers check in between.
 */
#include "Runtime/Mono/ScriptingThunks.h"

#include <unordered_map>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"

namespace
{
constexpr int kTypeCodeVoid = 0x01;

using GetUnmanagedThunk = void* (*)(MonoMethod* method);

GetUnmanagedThunk BindGetUnmanagedThunk()
{
    return reinterpret_cast<GetUnmanagedThunk>(FindMonoRuntimeSymbol("mono_method_get_unmanaged_thunk"));
}

bool Qualifies(ScriptingMethodMono method)
{
    if (method.IsNull() || !method.isInstance || scripting_method_get_param_count(method) != 0)
        return false;
    MonoType* returnType = scripting_method_get_return_type(method);
    return returnType != nullptr && scripting_type_get_type(returnType) == kTypeCodeVoid;
}
}

ScriptingVoidThunk GetScriptingVoidThunk(ScriptingMethodMono method)
{
    static std::unordered_map<MonoMethod*, ScriptingVoidThunk> s_Thunks;
    static const GetUnmanagedThunk s_GetThunk = BindGetUnmanagedThunk();
    if (s_GetThunk == nullptr || method.IsNull())
        return nullptr;
    auto found = s_Thunks.find(method.method);
    if (found != s_Thunks.end())
        return found->second;
    // A method that does not qualify is stored as null too, so the checks run once per method and
    // later calls end at the find above.
    ScriptingVoidThunk thunk = Qualifies(method) ? reinterpret_cast<ScriptingVoidThunk>(s_GetThunk(method.method)) : nullptr;
    s_Thunks.emplace(method.method, thunk);
    return thunk;
}

bool CallScriptingVoidThunk(ScriptingVoidThunk thunk, MonoObject* target, int instanceIDContextForException)
{
    // Null after the call counts as success, so it has to be null before it.
    MonoObject* exception = nullptr;
    thunk(target, &exception);
    if (exception == nullptr)
        return true;
    Scripting::LogException(exception, instanceIDContextForException, VelkaStr());
    return false;
}
