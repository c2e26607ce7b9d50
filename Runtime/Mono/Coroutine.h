#pragma once
// Coroutines and delayed invocation of script components. A coroutine is a
// managed IEnumerator that its MonoBehaviour steps once per resumption: the
// value it yields decides when the next step runs (a delayed call of the
// frame, fixed-step or end-of-frame pass, a wait for another coroutine, or
// the completion of an AsyncOperation). Invoke and InvokeRepeating schedule
// parameterless script methods by name.
//
// Threading: main thread only; the reference count is a plain integer. The
// one exception is the managed Coroutine finalizer, which runs on the
// collector's finalizer thread: it only queues the release as a main-thread
// task (MainThreadTask.h), drained once per frame by the player loop.
// Ownership: a record lives while it runs or waits (every pending wait holds
// one reference) and, past that, while a managed Coroutine points at it; it
// holds a pinned GC handle on its enumerator until its last reference goes.
// Errors: start failures, bad yields and bad calls are logged against the
// behaviour's instance ID; exceptions of the script are logged by the
// invocation and end the coroutine.
#include <cstddef>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    Coroutine* previous = nullptr;
    Coroutine* next = nullptr;
    MonoObject* enumerator = nullptr;
    uint32_t enumeratorHandle = 0;
    ScriptingMethodMono startingMethod;
    ScriptingMethodMono moveNext;
    ScriptingMethodMono current;
    MonoBehaviour* owner = nullptr;
    int refCount = 1;
    bool inList = false;
    bool referencedByManaged = false;
    bool done = false;
    Coroutine* continueWhenFinished = nullptr;
    Coroutine* waitingFor = nullptr;
    // The operation whose completion callback this record waits for.
    AsyncOperation* asyncOperation = nullptr;
};

// The delayed-call modes of the waits.
inline constexpr int kCoroutineFrameMode = 10;      // frame pass, not before the next frame
inline constexpr int kCoroutineFixedMode = 1;       // fixed-step pass
inline constexpr int kCoroutineEndOfFrameMode = 32; // end of frame
inline constexpr int kInvokeMode = 3;               // fixed-step or frame pass

// Returns the record while it still waits; null when it finished in its
// first step or could not start.
Coroutine* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator, ScriptingMethodMono startingMethod);
MonoObject* StartCoroutineManaged(MonoBehaviour& behaviour, MonoObject* enumerator);
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, MonoObject* value);
MonoObject* StartCoroutineByNameManaged(MonoBehaviour& behaviour, const char* name, MonoObject* value);
// Calls a script method with at most one argument and starts the enumerator
// it returns; null when nothing keeps running.
Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodMono method, MonoObject* value);
// The call's result; *called false when it could not be made.
MonoObject* CallMethodWithOptionalArgument(MonoBehaviour& behaviour, ScriptingMethodMono method, MonoObject* value, MonoObject** exception,
                                           bool* called = nullptr);

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator);
void StopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);

// The record a managed Coroutine points at, or null.
Coroutine* GetCoroutineRecord(MonoObject* wrapper);

// The finalizer's entry: queues the release to the main thread.
void ReleaseCoroutineFromManaged(Coroutine* coroutine);
// Main thread: what the queued task runs.
void ReleaseCoroutineFromManagedOnMainThread(Coroutine* coroutine);

// The managed name string is copied before anything else; a bad rate raises
// the managed exception.
void InvokeByName(MonoBehaviour& behaviour, MonoString* name, float time, float repeatRate);
void CancelInvoke(MonoBehaviour& behaviour);
void CancelInvoke(MonoBehaviour& behaviour, const char* name);
bool IsInvoking(MonoBehaviour& behaviour);
bool IsInvoking(MonoBehaviour& behaviour, const char* name);

// The behaviour's coroutines in start order.
size_t GetCoroutineCount(const MonoBehaviour& behaviour);
// Records and enumerator handles alive in the process (for leak checks).
size_t GetLiveCoroutineRecordCount();
size_t GetLiveCoroutineHandleCount();
// Of the live records, those finished and kept only for their managed
// Coroutine, which the collector may keep for a while.
size_t GetFinishedCoroutineRecordCount();

// The internal calls of the Coroutine finalizer and AsyncOperation.
struct InternalCallTable;
extern const InternalCallTable kCoroutineSystemInfoBindings;
// The managed AsyncOperation for a native one (null for null): the wrapper
// retains the operation until it is finalized.
MonoObject* CreateScriptingAsyncOperation(AsyncOperation* operation);
// The same as an object of a subclass of AsyncOperation (null when the class
// is none).
MonoObject* CreateScriptingAsyncOperation(AsyncOperation* operation, MonoClass* klass);
