#include "Runtime/Mono/ScriptingThunks.h"

#include <dlfcn.h>
#include <unordered_map>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoFunctions.h"

namespace
{
constexpr int kTypeCodeVoid = 0x01;

using GetUnmanagedThunk = void* (*)(MonoMethod* method);

// The library that the table's entries came from, asked for the one name the
// table does not bind.
GetUnmanagedThunk BindGetUnmanagedThunk()
{
    Dl_info info{};
    if (monoapi::mono_runtime_invoke == nullptr ||
        dladdr(reinterpret_cast<void*>(monoapi::mono_runtime_invoke), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    void* symbol = dlsym(library, "mono_method_get_unmanaged_thunk");
    // Only the reference NOLOAD took: the runtime keeps the library mapped.
    dlclose(library);
    return reinterpret_cast<GetUnmanagedThunk>(symbol);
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
    ScriptingVoidThunk thunk = Qualifies(method) ? reinterpret_cast<ScriptingVoidThunk>(s_GetThunk(method.method)) : nullptr;
    s_Thunks.emplace(method.method, thunk);
    return thunk;
}

bool CallScriptingVoidThunk(ScriptingVoidThunk thunk, MonoObject* target, int instanceIDContextForException)
{
    MonoObject* exception = nullptr;
    thunk(target, &exception);
    if (exception == nullptr)
        return true;
    Scripting::LogException(exception, instanceIDContextForException, VelkaStr());
    return false;
}
