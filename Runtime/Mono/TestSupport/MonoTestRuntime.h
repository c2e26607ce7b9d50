#pragma once
// The one scripting runtime of a test process: started on first use from a
// data folder laid out in a temporary folder (with the test scripts and the
// fallback test library), stopped when the process ends. The runtime cannot
// start twice, so every test of a process shares it; tests that need a
// process of their own (start-up output, shutdown, loader failures) run in a
// new process (RunTestInNewProcess).
#include <string>

#include "Runtime/Mono/MonoTypes.h"

class Object;

namespace MonoTestRuntime
{
// The arguments the runtime was started with (one of them non-ASCII).
inline constexpr const char* kArguments[] = {"velka-player", "-batchmode", "-name", "Zo\xc3\xab \xe6\x97\xa5"};

// Lays out the data folder without starting anything; the path is stable
// for the process.
const std::string& DataFolder();
// Starts the runtime (once), loads the engine assembly and the test
// scripts, and installs the runtime's hooks (again on every call).
// Fails the calling test when that is impossible.
bool Start();
// Stops the runtime the way shutdown does; only in a process of its own.
void Stop();

// Returns once the runtime's finalizer thread sleeps in its idle wait. A
// collection begun while that thread is still busy (starting, or finishing
// the last finalizers) can wait forever under the thread sanitizer: the
// thread blocks on a lock the collecting thread holds, and the sanitizer
// holds back the suspend signal the collection waits for until the lock is
// taken. Call it before every collection a test asks for.
void WaitForTheFinalizerThread();

MonoImage* EngineImage();
// The object's wrapper of the engine assembly's class className, bound by
// hand where no scripting manager maps class IDs: its cached one when it has
// it; null, with a failure, when the class is missing.
MonoObject* WrapInEngineClass(Object& object, const char* className);
MonoImage* ScriptsImage();
MonoClass* ScriptClass(const char* name);
// Calls a static method of a test-script class; *exception gets what it threw.
MonoObject* CallStatic(const char* className, const char* method, void** arguments, MonoObject** exception = nullptr);
std::string CallStaticString(const char* className, const char* method, void** arguments);
}
