/*
 * Implements the native side of the script classes AsyncOperation and Application, and lists each
 * function under its script name in two binding tables. Most functions are thin adapters that
 * convert strings, ask an engine service and fall back to a fixed answer when that service is
 * absent. A script's AsyncOperation is a managed object carrying a native pointer right after its
 * header: ScriptingAsyncOperationFor writes it and the AsyncOperation calls read it back. Log
 * entries travel the other way, from the engine into managed handlers, and only while flags set by
 * the script side ask for them.
 */
#include "Runtime/Mono/ApplicationBindings.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"

// Handed to the spawned URL opener so that it runs with this process's environment.
extern char** environ;

namespace
{
// ---- AsyncOperation

AsyncOperation* OperationOf(MonoObject* self)
{
    // The native pointer is the first field after the managed object header.
    // ScriptingAsyncOperationFor writes to the same place, so the two must change together.
    return self != nullptr ? *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize) : nullptr;
}

// A null script object and an object whose stored pointer is null end the same way, in a managed
// null exception. The dereference after the check relies on the raise not returning.
AsyncOperation& OperationRef(MonoObject* self)
{
    AsyncOperation* operation = OperationOf(self);
    if (operation == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *operation;
}

// The finalizer thread too; operations are released from any thread.
void AsyncOperation_InternalDestroy(MonoObject* self) { OperationRef(self).Release(); }
bool AsyncOperation_get_isDone(MonoObject* self) { return OperationRef(self).IsDone(); }
float AsyncOperation_get_progress(MonoObject* self) { return OperationRef(self).GetProgress(); }
int AsyncOperation_get_priority(MonoObject* self) { return OperationRef(self).GetPriority(); }
// The value is checked before the handle.
void AsyncOperation_set_priority(MonoObject* self, int priority)
{
    // A negative value is logged and then applied as 0, so -5 sets priority 0 instead of leaving
    // the old one. On a handle without an operation the message is logged before the exception is
    // raised.
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    OperationRef(self).SetPriority(priority);
}
bool AsyncOperation_get_allowSceneActivation(MonoObject* self) { return OperationRef(self).GetAllowSceneActivation(); }
void AsyncOperation_set_allowSceneActivation(MonoObject* self, bool allow) { OperationRef(self).SetAllowSceneActivation(allow); }

// ---- Application

constexpr const char* kEngineVersion = "5.2.4f1";
// The platform's answers: a stand-alone desktop player on a local network.
constexpr int kPlatform = 2;
constexpr int kInternetReachability = 2;

int Application_ReturnPlatform() { return kPlatform; }
int Application_get_internetReachability() { return kInternetReachability; }
// Shared by the script properties that have a constant zero answer here: streamedBytes,
// installMode and sandboxType.
int Application_ReturnZeroInt() { return 0; }
// The name is ignored, so any name reports full progress, whereas the variant taking an index
// checks it against the scene count.
float Application_GetStreamProgressForLevelByName(ICallString) { return 1.0f; }
MonoString* Application_get_webSecurityHostUrl() { return scripting_string_new(""); }
MonoString* Application_get_velkaVersion() { return scripting_string_new(kEngineVersion); }
// The temporary UTF-8 string lives until the end of the full expression, so its character pointer
// stays valid during the call.
int Application_GetNumericVelkaVersion(ICallString version) { return GetNumericVersion(version.AsUTF8().c_str()); }

bool Application_get_isPlaying() { return IsWorldPlaying(); }
bool Application_get_isBatchmode() { return IsBatchmode(); }
bool Application_get_isHumanControllingUs() { return IsHumanControllingUs(); }
bool Application_get_isRunningUnitTests() { return IsRunningUnitTests(); }
bool Application_HasARGV(ICallString name) { return HasARGV(name.AsUTF8().c_str()); }
MonoString* Application_GetValueForARGV(ICallString name)
{
    // Held in a local because its character pointer is used by two separate calls.
    const VelkaStr option = name.AsUTF8();
    if (!HasARGV(option.c_str()))
        return scripting_string_new("");
    // An option given several values yields the first. One given without a value yields an empty
    // string, the same answer as for an absent option.
    const std::vector<VelkaStr> values = GetValuesForARGV(option.c_str());
    return scripting_string_from_engine_string(values.empty() ? VelkaStr() : values[0]);
}

MonoString* Application_get_dataPath() { return scripting_string_from_engine_string(GetDataPath()); }
MonoString* Application_get_streamingAssetsPath() { return scripting_string_from_engine_string(GetStreamingAssetsPath()); }
MonoString* Application_get_persistentDataPath() { return scripting_string_from_engine_string(GetPersistentDataPath()); }
MonoString* Application_get_temporaryCachePath() { return scripting_string_from_engine_string(GetTemporaryCachePath()); }
MonoString* Application_get_productName() { return scripting_string_from_engine_string(GetPlayerSettingsProductName()); }
MonoString* Application_get_companyName() { return scripting_string_from_engine_string(GetPlayerSettingsCompanyName()); }

int Application_get_systemLanguage() { return systeminfo::GetSystemLanguage(); }
int Application_get_stackTraceLogType() { return int(GetStackTraceLogType()); }
void Application_set_stackTraceLogType(int type) { SetStackTraceLogType(type); }

void Application_Internal_ExternalCall(ICallString script)
{
    const VelkaStr text = script.AsUTF8();
    // The script text is only logged, not run. It is passed as an argument and not as the format,
    // so percent signs in it are printed as they are.
    DebugStringToFile(FormatTempString("External Call: %s", text.c_str()).c_str(), 0, __FILE__, __LINE__, kLog);
}

// Empty: the desktop's opener.
std::string s_URLOpener;

// The URL goes to the desktop's opener as its one argument, never through a
// shell, so nothing in it is run or split.
void Application_OpenURL(ICallString url)
{
    // The argument array points into this string and the next one, so both must stay alive until
    // the spawn call has returned.
    const VelkaStr text = url.AsUTF8();
    const std::string program = !s_URLOpener.empty() ? s_URLOpener : "xdg-open";
    // The spawn interface wants non-const pointers and a null entry at the end; the casts only
    // satisfy its signature.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(text.c_str()), nullptr};
    pid_t child = 0;
    // The program is looked up on PATH. The call returns its error number directly instead of
    // setting errno, and after an error there is no child to wait for.
    const int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
    {
        printf_console("OpenURL failed with error %i\n", error);
        return;
    }
    // Reaped in the background: an opener may stay until the browser starts.
    std::thread([child] {
        // The process id is captured by value because this thread outlives the function that
        // started it. Without the wait, a finished opener would remain as a zombie process.
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}

void Application_CommitSuicide(int kind)
{
    // Kinds 0, 1 and 2 each end the process in a different way, and any other number does nothing.
    switch (kind)
    {
    case 0:
        // Printed first, since the signal normally ends the process before anything later could be
        // written.
        printf_console("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        // Raising the signal is predictable, whereas really dereferencing a null pointer is
        // undefined behaviour that a compiler may remove.
        std::raise(SIGSEGV);
        break;
    case 1: DebugStringToFile("Intentionally caused fatal error", 0, __FILE__, __LINE__, kFatalErrorMode); break;
    // No break is needed because abort does not return.
    case 2: std::abort();
    default: break;
    }
}
float Application_GetStreamProgressForLevel(int index)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // With three scenes, indices 0 to 2 report 1 and both -1 and 3 report 0. Without build
    // settings every index reports 0.
    return settings != nullptr && index >= 0 && index < settings->GetSceneCount() ? 1.0f : 0.0f;
}
bool Application_CanStreamedLevelBeLoaded(int index)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // The same range test as the progress query, so a level is loadable exactly when its progress
    // is 1.
    return settings != nullptr && index >= 0 && index < settings->GetSceneCount();
}

// ---- User authorization

MonoObject* Application_RequestUserAuthorization(int mode)
{
    // The operation's reference passes to the script handle, or is released there if no handle can
    // be made.
    return ScriptingAsyncOperationFor(GetUserAuthorizationManager().RequestUserAuthorization(mode));
}
bool Application_HasUserAuthorization(int mode) { return GetUserAuthorizationManager().HasUserAuthorization(mode); }
int Application_GetUserAuthorizationRequestMode_Internal() { return GetUserAuthorizationManager().GetUserAuthorizationRequestMode(); }
void Application_ReplyToUserAuthorizationRequest(bool granted, bool remember)
{
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(granted, remember);
}

// What the script's Application last asked for: handlers of main-thread
// entries (or of both kinds), and handlers of every thread's entries.
std::atomic<bool> s_LogHandlersDefined{false};
// Set only together with s_LogHandlersDefined, whereas that flag may be set alone when only
// main-thread entries are wanted.
std::atomic<bool> s_ThreadedLogHandlersDefined{false};

// Application.CallLogCallback with the entry; nothing without a scripting
// manager or on a thread the runtime does not know.
void InvokeCallLogCallback(const VelkaStr& message, const VelkaStr& stackTrace, LogType type, bool mainThread)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    // A null domain means the current thread is not attached to the runtime, and managed code must
    // not be entered from it.
    if (GetScriptingManager() == nullptr || common == nullptr || common->CallLogCallback.IsNull() || monoapi::mono_domain_get() == nullptr)
        return;
    // Arguments are added in the order the managed method takes them: message, stack trace, entry
    // type, main-thread flag.
    ScriptingInvocation invocation(common->CallLogCallback);
    invocation.AddString(message.c_str());
    invocation.AddString(stackTrace.c_str());
    invocation.AddInt(int(type));
    invocation.AddBoolean(mainThread);
    // A handler that throws is reported by the invocation like any script.
    invocation.Invoke();
}

void Application_SetLogCallbackDefined(bool defined, bool threaded)
{
    // Asking for threaded entries counts only while a handler is defined, so (false, true) clears
    // both flags. The release stores pair with the acquire loads in the two forwarding functions.
    s_ThreadedLogHandlersDefined.store(defined && threaded, std::memory_order_release);
    s_LogHandlersDefined.store(defined, std::memory_order_release);
}

// ---- Player settings, build settings, loading and deletion

MonoString* PlayerSettingsText(VelkaStr PlayerSettings::*field)
{
    // The member pointer picks the field, which lets the five text getters below share one null
    // check. Without player settings each returns an empty string.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return scripting_string_from_engine_string(settings != nullptr ? settings->*field : VelkaStr());
}
MonoString* Application_get_version() { return PlayerSettingsText(&PlayerSettings::bundleVersion); }
MonoString* Application_get_bundleIdentifier() { return PlayerSettingsText(&PlayerSettings::bundleIdentifier); }
MonoString* Application_get_cloudProjectId() { return PlayerSettingsText(&PlayerSettings::cloudProjectId); }
MonoString* Application_get_srcValue() { return PlayerSettingsText(&PlayerSettings::srcValue); }
MonoString* Application_get_absoluteURL() { return PlayerSettingsText(&PlayerSettings::absoluteURL); }
bool Application_get_submitAnalytics()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the answer is false.
    return settings != nullptr && settings->submitAnalytics;
}
int Application_GetBuildVelkaVersion()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetNumericVersion() : 0;
}
int Application_get_levelCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}
bool Application_get_isLoadingLevel()
{
    PreloadManager* preload = GetPreloadManagerPtr();
    // Queued work counts as loading too, so this can be true before a load has begun.
    return preload != nullptr && preload->IsLoadingOrQueued();
}
int Application_get_backgroundLoadingPriority()
{
    PreloadManager* preload = GetPreloadManagerPtr();
    // Without a preload manager scripts see normal priority rather than an error.
    return preload != nullptr ? int(preload->GetThreadPriority()) : int(kNormalPriority);
}
// Values outside the thread priorities the loading thread knows keep the current one.
bool IsThreadPriority(int value)
{
    // Scripts pass a plain integer, so both setters call this before casting to ThreadPriority;
    // otherwise a value naming no listed priority could reach a thread.
    return value == kLowPriority || value == kBelowNormalPriority || value == kNormalPriority || value == kHighPriority;
}
void Application_set_backgroundLoadingPriority(int priority)
{
    PreloadManager* preload = GetPreloadManagerPtr();
    // An unknown value or a missing manager leaves everything as it was, with no message to the
    // script.
    if (preload != nullptr && IsThreadPriority(priority))
        preload->SetThreadPriority(ThreadPriority(priority));
}
void Application_SetBatchDeletePriority(int priority)
{
    // Deletion has its own thread priority, separate from loading; the two share only the accepted
    // values.
    if (IsThreadPriority(priority))
        SetBatchDeleteThreadPriority(ThreadPriority(priority));
}
bool Application_HasBatchDeleteObjects() { return HasPendingBatchDeletes(); }

// ---- The player loop's settings

int Application_get_targetFrameRate()
{
    // The player loop is reached through a function pointer in the hooks, so this code does not
    // call it directly. Without a hook the getter answers -1.
    int (*get)() = GetMonoHooks().getTargetFrameRate;
    return get != nullptr ? get() : -1;
}
void Application_set_targetFrameRate(int rate)
{
    // When no hook is installed the new rate is dropped, and the getter does not report it later.
    if (void (*set)(int) = GetMonoHooks().setTargetFrameRate)
        set(rate);
}
bool Application_get_runInBackground()
{
    bool (*get)() = GetMonoHooks().getRunInBackground;
    // No hook reads as false, so a script sees the player as not running in the background.
    return get != nullptr && get();
}
void Application_set_runInBackground(bool run)
{
    if (void (*set)(bool) = GetMonoHooks().setRunInBackground)
        set(run);
}
} // namespace

// Takes over the caller's reference to the operation in every case. It ends up either in the new
// handle, where InternalDestroy gives it back, or released here. Callers must therefore not
// release it themselves, and must expect null when no handle could be created.
MonoObject* ScriptingAsyncOperationFor(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoObject* handle = common != nullptr && common->AsyncOperation != nullptr ? scripting_object_new(common->AsyncOperation) : nullptr;
    if (handle == nullptr)
    {
        // Without a handle nothing could later call InternalDestroy for this operation, so the
        // reference has to be dropped now or it would leak.
        operation->Release();
        return nullptr;
    }
    *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(handle) + kMonoObjectHeaderSize) = operation;
    return handle;
}

// Null or an empty string brings back the desktop's own opener, because OpenURL treats an empty
// name as unset.
void SetURLOpenerForTests(const char* program) { s_URLOpener = program != nullptr ? program : ""; }


// Each row pairs a script method's full name with the function that serves it. The list is a macro
// taking X, so the table macro decides what each row expands to. A new call needs its function
// above and one row here.
#define VELKA_ASYNC_OPERATION_BINDINGS_LIST(X)                                                         \
    X("VelkaEngine.AsyncOperation::InternalDestroy", AsyncOperation_InternalDestroy)                   \
    X("VelkaEngine.AsyncOperation::get_isDone", AsyncOperation_get_isDone)                             \
    X("VelkaEngine.AsyncOperation::get_progress", AsyncOperation_get_progress)                         \
    X("VelkaEngine.AsyncOperation::get_priority", AsyncOperation_get_priority)                         \
    X("VelkaEngine.AsyncOperation::set_priority", AsyncOperation_set_priority)                         \
    X("VelkaEngine.AsyncOperation::get_allowSceneActivation", AsyncOperation_get_allowSceneActivation) \
    X("VelkaEngine.AsyncOperation::set_allowSceneActivation", AsyncOperation_set_allowSceneActivation)
VELKA_INTERNAL_CALL_TABLE(kAsyncOperationBindings, VELKA_ASYNC_OPERATION_BINDINGS_LIST)
#undef VELKA_ASYNC_OPERATION_BINDINGS_LIST

void ForwardMainThreadLogEntryToScripts(const VelkaStr& message, const VelkaStr& stackTrace, LogType type)
{
    // This flag is set for either kind of handler, so main-thread entries are forwarded whenever
    // any handler is defined. The callback is told true without asking which thread is running, so
    // callers must be on the main thread.
    if (s_LogHandlersDefined.load(std::memory_order_acquire))
        InvokeCallLogCallback(message, stackTrace, type, true);
}

void ForwardThreadedLogEntryToScripts(const VelkaStr& message, const VelkaStr& stackTrace, LogType type)
{
    // Entries here may come from any thread, the main one included, so the thread is asked at the
    // time of the call.
    if (s_ThreadedLogHandlersDefined.load(std::memory_order_acquire))
        InvokeCallLogCallback(message, stackTrace, type, Thread::CurrentThreadIsMainThread());
}

void FillScriptStackTrace(const VelkaStr&, VelkaStr& stackTrace, VelkaStr& strippedStackTrace, int, VelkaStr&, int&, int, int)
{
    // The trace is made by managed code, which may log in turn.
    thread_local bool s_Inside = false;
    // If the managed code that builds the trace logs something, that entry comes back here on the
    // same thread. The flag makes the inner call return with its texts unchanged, which stops
    // endless recursion. Being per thread, it does not hold back traces on other threads. In every
    // trace mode other than script-only the caller's texts also stay as they are.
    if (s_Inside || GetStackTraceLogType() != kStackTraceLogScriptOnly)
        return;
    // The outputs are written only at the end, so each early return leaves the caller's trace in
    // place.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (GetScriptingManager() == nullptr || common == nullptr || common->ExtractStackTrace.IsNull() ||
        monoapi::mono_domain_get() == nullptr)
        return;
    // Raised just around the managed call and lowered straight after it, before the result is
    // examined, so an early return cannot leave it set.
    s_Inside = true;
    ScriptingInvocation invocation(common->ExtractStackTrace);
    MonoObject* trace = invocation.Invoke();
    s_Inside = false;
    // No trace object came back, so the caller's existing texts are kept.
    if (trace == nullptr)
        return;
    stackTrace = scripting_cpp_string_for(reinterpret_cast<MonoString*>(trace));
    // No separate stripping is done on this path; both outputs receive the same managed trace.
    strippedStackTrace = stackTrace;
}

// Rows may share a function, as the constant answers do, but each script name needs its own row.
// The name is spelled as namespace, class and method, with property accessors carrying their get_
// or set_ prefix, and has to match the managed declaration exactly for the call to be found.
#define VELKA_APPLICATION_BINDINGS_LIST(X)                                                                     \
    X("VelkaEngine.Application::GetStreamProgressForLevelByName", Application_GetStreamProgressForLevelByName) \
    X("VelkaEngine.Application::get_streamedBytes", Application_ReturnZeroInt)                                 \
    X("VelkaEngine.Application::get_isPlaying", Application_get_isPlaying)                                     \
    X("VelkaEngine.Application::get_isEditor", SharedInternalCall::ReturnFalse)                                \
    X("VelkaEngine.Application::get_isBrindlor", SharedInternalCall::ReturnFalse)                              \
    X("VelkaEngine.Application::get_platform", Application_ReturnPlatform)                                     \
    X("VelkaEngine.Application::get_isBatchmode", Application_get_isBatchmode)                                 \
    X("VelkaEngine.Application::get_isHumanControllingUs", Application_get_isHumanControllingUs)               \
    X("VelkaEngine.Application::get_isRunningUnitTests", Application_get_isRunningUnitTests)                   \
    X("VelkaEngine.Application::HasARGV", Application_HasARGV)                                                 \
    X("VelkaEngine.Application::GetValueForARGV", Application_GetValueForARGV)                                 \
    X("VelkaEngine.Application::get_dataPath", Application_get_dataPath)                                       \
    X("VelkaEngine.Application::get_streamingAssetsPath", Application_get_streamingAssetsPath)                 \
    X("VelkaEngine.Application::get_persistentDataPath", Application_get_persistentDataPath)                   \
    X("VelkaEngine.Application::get_temporaryCachePath", Application_get_temporaryCachePath)                   \
    X("VelkaEngine.Application::Internal_ExternalCall", Application_Internal_ExternalCall)                     \
    X("VelkaEngine.Application::get_velkaVersion", Application_get_velkaVersion)                               \
    X("VelkaEngine.Application::GetNumericVelkaVersion", Application_GetNumericVelkaVersion)                   \
    X("VelkaEngine.Application::get_installMode", Application_ReturnZeroInt)                                   \
    X("VelkaEngine.Application::get_sandboxType", Application_ReturnZeroInt)                                   \
    X("VelkaEngine.Application::get_productName", Application_get_productName)                                 \
    X("VelkaEngine.Application::get_companyName", Application_get_companyName)                                 \
    X("VelkaEngine.Application::get_version", Application_get_version)                                         \
    X("VelkaEngine.Application::get_bundleIdentifier", Application_get_bundleIdentifier)                       \
    X("VelkaEngine.Application::get_cloudProjectId", Application_get_cloudProjectId)                           \
    X("VelkaEngine.Application::get_srcValue", Application_get_srcValue)                                       \
    X("VelkaEngine.Application::get_absoluteURL", Application_get_absoluteURL)                                 \
    X("VelkaEngine.Application::get_submitAnalytics", Application_get_submitAnalytics)                         \
    X("VelkaEngine.Application::GetBuildVelkaVersion", Application_GetBuildVelkaVersion)                       \
    X("VelkaEngine.Application::get_levelCount", Application_get_levelCount)                                   \
    X("VelkaEngine.Application::get_isLoadingLevel", Application_get_isLoadingLevel)                           \
    X("VelkaEngine.Application::get_backgroundLoadingPriority", Application_get_backgroundLoadingPriority)     \
    X("VelkaEngine.Application::set_backgroundLoadingPriority", Application_set_backgroundLoadingPriority)     \
    X("VelkaEngine.Application::SetBatchDeletePriority", Application_SetBatchDeletePriority)                   \
    X("VelkaEngine.Application::HasBatchDeleteObjects", Application_HasBatchDeleteObjects)                     \
    X("VelkaEngine.Application::get_targetFrameRate", Application_get_targetFrameRate)                         \
    X("VelkaEngine.Application::set_targetFrameRate", Application_set_targetFrameRate)                         \
    X("VelkaEngine.Application::get_runInBackground", Application_get_runInBackground)                         \
    X("VelkaEngine.Application::set_runInBackground", Application_set_runInBackground)                         \
    X("VelkaEngine.Application::get_webSecurityEnabled", SharedInternalCall::ReturnFalseAgain)                 \
    X("VelkaEngine.Application::get_webSecurityHostUrl", Application_get_webSecurityHostUrl)                   \
    X("VelkaEngine.Application::OpenURL", Application_OpenURL)                                                 \
    X("VelkaEngine.Application::CommitSuicide", Application_CommitSuicide)                                     \
    X("VelkaEngine.Application::get_systemLanguage", Application_get_systemLanguage)                           \
    X("VelkaEngine.Application::get_stackTraceLogType", Application_get_stackTraceLogType)                     \
    X("VelkaEngine.Application::set_stackTraceLogType", Application_set_stackTraceLogType)                     \
    X("VelkaEngine.Application::get_internetReachability", Application_get_internetReachability)               \
    X("VelkaEngine.Application::GetStreamProgressForLevel", Application_GetStreamProgressForLevel)             \
    X("VelkaEngine.Application::CanStreamedLevelBeLoaded", Application_CanStreamedLevelBeLoaded)               \
    X("VelkaEngine.Application::SetLogCallbackDefined", Application_SetLogCallbackDefined)                     \
    X("VelkaEngine.Application::RequestUserAuthorization", Application_RequestUserAuthorization)               \
    X("VelkaEngine.Application::HasUserAuthorization", Application_HasUserAuthorization)                       \
    X("VelkaEngine.Application::ReplyToUserAuthorizationRequest", Application_ReplyToUserAuthorizationRequest) \
    X("VelkaEngine.Application::GetUserAuthorizationRequestMode_Internal", Application_GetUserAuthorizationRequestMode_Internal)
// Expands the list into the table, after which the list macro is no longer needed.
VELKA_INTERNAL_CALL_TABLE(kApplicationBindings, VELKA_APPLICATION_BINDINGS_LIST)
#undef VELKA_APPLICATION_BINDINGS_LIST
