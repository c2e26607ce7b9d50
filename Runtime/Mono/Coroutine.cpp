/*
 * Runs managed enumerators as coroutines: a step calls MoveNext, reads Current and turns the
 * yielded value into a wait that leads to the next step. The path is Resume, ProcessCurrent,
 * ProcessYield, and then a callback from the delayed-call manager, a download, an asynchronous
 * operation or another coroutine. Each wait and each running step holds one reference on the
 * record, and the coroutine ends when the last is released. The memory may live on after that
 * while a managed wrapper points at it. Stopping cancels the waits, which returns their
 * references, and clears the owner. Invoke by method name uses the same delayed-call manager under
 * a different callback.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// Counts records in memory, including finished ones still held by a wrapper. None of these
// counters is locked, so they may only be changed on the main thread.
size_t s_LiveRecords = 0;
size_t s_LiveCoroutineHandles = 0;
size_t s_AwaitingManaged = 0; // done, kept for their managed objects

// The engine classes a yield is tested against, and the fields the engine
// reads, resolved by name for the engine image in use.
struct YieldClasses
{
    // Key of the cache: Classes() resolves everything again when the engine image is a different
    // one.
    MonoImage* image = nullptr;
    MonoClass* coroutine = nullptr;
    MonoClass* waitForSeconds = nullptr;
    MonoClass* waitForFixedUpdate = nullptr;
    MonoClass* waitForEndOfFrame = nullptr;
    MonoClass* asyncOperation = nullptr;
    MonoClass* www = nullptr; // null while the engine image has no WWW
    // In this and the other offsets, -1 means that the class or field was not found. Test for it
    // before each FieldAt.
    int coroutinePtrOffset = -1;
    int secondsOffset = -1;
    int operationPtrOffset = -1;
    int wwwPtrOffset = -1;
};

// Accepts a null class, so a class absent from the image simply yields -1.
int FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass != nullptr ? scripting_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? scripting_field_get_offset(field) : -1;
}

const YieldClasses& Classes()
{
    static YieldClasses s_Classes;
    MonoImage* image = GetScriptingEngineImage();
    // Also true before any image is loaded, when both are null. The caller then gets null classes
    // and -1 offsets, and no yield type matches.
    if (image == s_Classes.image)
        return s_Classes;
    // Cleared first, so that a class missing from the new image does not keep its pointer from the
    // old one.
    s_Classes = YieldClasses();
    s_Classes.image = image;
    if (image == nullptr)
        return s_Classes;
    s_Classes.coroutine = scripting_class_from_name(image, "VelkaEngine", "Coroutine");
    s_Classes.waitForSeconds = scripting_class_from_name(image, "VelkaEngine", "WaitForSeconds");
    s_Classes.waitForFixedUpdate = scripting_class_from_name(image, "VelkaEngine", "WaitForFixedUpdate");
    s_Classes.waitForEndOfFrame = scripting_class_from_name(image, "VelkaEngine", "WaitForEndOfFrame");
    s_Classes.asyncOperation = scripting_class_from_name(image, "VelkaEngine", "AsyncOperation");
    s_Classes.coroutinePtrOffset = FieldOffset(s_Classes.coroutine, "m_Ptr");
    s_Classes.secondsOffset = FieldOffset(s_Classes.waitForSeconds, "m_Seconds");
    s_Classes.operationPtrOffset = FieldOffset(s_Classes.asyncOperation, "m_Ptr");
    s_Classes.www = scripting_class_from_name(image, "VelkaEngine", "WWW");
    s_Classes.wwwPtrOffset = FieldOffset(s_Classes.www, "m_Ptr");
    return s_Classes;
}

// The offset counts from the start of the object, header included, unlike the address that Unboxed
// gives.
template<class T>
T& FieldAt(MonoObject* object, int offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

// A null parent answers false, so callers need no test of their own for classes that could not be
// resolved.
bool IsA(MonoClass* klass, MonoClass* parent)
{
    return parent != nullptr && klass != nullptr && scripting_class_is_subclass_of(klass, parent);
}

bool IsGameObjectActive(MonoBehaviour& behaviour)
{
    Velka::GameObject* go = behaviour.GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

// Gives 0 once StopRecord has cleared the owner, so messages can still be logged for a stopped
// coroutine.
int OwnerID(const Coroutine* coroutine) { return coroutine->owner != nullptr ? coroutine->owner->GetInstanceID() : 0; }

// ---------------------------------------------------------------------------
// Records

void FreeRecord(Coroutine* coroutine)
{
    // The record must already be out of its owner's list and its enumerator handle freed; nothing
    // here does either.
    delete coroutine;
    --s_LiveRecords;
}

// Adds at the tail, so the list stays in starting order and a search finds the oldest match first.
void Append(MonoBehaviour& owner, Coroutine* coroutine)
{
    MonoBehaviour::CoroutineList& list = owner.GetCoroutineList();
    coroutine->previous = list.last;
    coroutine->next = nullptr;
    if (list.last != nullptr)
        list.last->next = coroutine;
    else
        list.first = coroutine;
    list.last = coroutine;
    coroutine->inList = true;
}

void Unlink(Coroutine* coroutine)
{
    // This test has to come before the owner is read. StopRecord unlinks and then clears the
    // owner, and the final Release comes here a second time.
    if (!coroutine->inList)
        return;
    MonoBehaviour::CoroutineList& list = coroutine->owner->GetCoroutineList();
    if (coroutine->previous != nullptr)
        coroutine->previous->next = coroutine->next;
    else
        list.first = coroutine->next;
    if (coroutine->next != nullptr)
        coroutine->next->previous = coroutine->previous;
    else
        list.last = coroutine->previous;
    coroutine->previous = nullptr;
    coroutine->next = nullptr;
    coroutine->inList = false;
}

void Release(Coroutine* coroutine);

// Drops the operation's callback of this record, whose clean-up releases
// the reference the callback held.
void DropOperationWait(Coroutine* coroutine)
{
    AsyncOperation* operation = coroutine->asyncOperation;
    if (operation == nullptr)
        return;
    // Cleared before the callback is dropped, because its clean-up runs Release, which can lead
    // back here; the null field ends that second pass. The record may be gone after the next line,
    // so only the local pointer is used from there.
    coroutine->asyncOperation = nullptr;
    operation->ClearCoroutineCallback();
    // Gives back the Retain made in ProcessYield.
    operation->Release();
}

// Gives back one reference; the last one ends the coroutine and undoes its links, its operation
// wait and its handle. Callers must not touch the record afterwards unless they hold another
// reference.
void Release(Coroutine* coroutine)
{
    if (--coroutine->refCount > 0)
        return;
    // A clean-up run from the teardown below lands here again: done already.
    if (coroutine->done)
        return;
    // Set before the teardown, since the steps below can call Release on this record again.
    coroutine->done = true;
    // A waiter still attached here was not resumed, because this coroutine was stopped or threw.
    // The waiter loses the reference of its wait and takes no further step: if A waits for B and B
    // is stopped, A normally ends as well.
    if (Coroutine* waiter = coroutine->continueWhenFinished)
    {
        coroutine->continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        Release(waiter);
    }
    // Clears the other end of the link, so the other coroutine does not later resume a record that
    // has ended.
    if (Coroutine* other = coroutine->waitingFor)
    {
        other->continueWhenFinished = nullptr;
        coroutine->waitingFor = nullptr;
    }
    Unlink(coroutine);
    DropOperationWait(coroutine);
    if (coroutine->enumeratorHandle != 0)
    {
        // Without the handle the collector may take the enumerator, so the raw pointer is cleared
        // together with it.
        scripting_gchandle_free(coroutine->enumeratorHandle);
        coroutine->enumeratorHandle = 0;
        coroutine->enumerator = nullptr;
        --s_LiveCoroutineHandles;
    }
    // A wrapper holds a bare pointer to the record, so the memory has to stay until the wrapper
    // lets go. The count is taken back in ReleaseCoroutineFromManagedOnMainThread.
    if (!coroutine->referencedByManaged)
        FreeRecord(coroutine);
    else
        ++s_AwaitingManaged;
}

// Clean-up passed along with the waits: it returns the one reference the wait took.
void ReleaseCallback(void* userData) { Release(static_cast<Coroutine*>(userData)); }

// ---------------------------------------------------------------------------
// Stepping

void Resume(Coroutine* coroutine);

// Steps the coroutine only if the object delivered is still its owner. A behaviour that is gone,
// or an owner cleared by StopRecord, fails the test. The address of this function also marks
// coroutine steps for CancelSteps.
void ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (object != nullptr && object == static_cast<Object*>(coroutine->owner))
        Resume(coroutine);
    else
        ErrorString("Coroutine continue failure");
}

// The operation's callback: the operation no longer holds this record.
void ContinueFromOperation(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // Dropped before stepping, because the step may yield another operation and fill the same
    // field.
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        coroutine->asyncOperation = nullptr;
        operation->Release();
    }
    ContinueCoroutine(object, userData);
}

// Schedules the next step with the reference already taken; without a
// delayed-call manager the reference is given back.
void Schedule(Coroutine* coroutine, float time, int mode)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        // No callback will exist to return the reference later, so it is returned now and the
        // coroutine ends once its caller lets go.
        Release(coroutine);
        return;
    }
    // The owner is passed by instance ID and not by pointer, so it is looked up again when the
    // call comes due.
    manager->CallDelayed(&ContinueCoroutine, PPtr<Object>(OwnerID(coroutine)), time, coroutine, 0.0f, &ReleaseCallback, mode);
}

// Takes the reference that Schedule expects. Code that already holds one for the wait calls
// Schedule directly.
void Wait(Coroutine* coroutine, float time, int mode)
{
    ++coroutine->refCount;
    Schedule(coroutine, time, mode);
}

// Chooses the wait by the class of the yielded object; the first match wins and anything unknown
// waits for a frame. The value must not be null. A path that registers no wait lets the coroutine
// end when the caller's reference goes.
void ProcessYield(Coroutine* coroutine, MonoObject* value)
{
    const YieldClasses& classes = Classes();
    MonoClass* klass = scripting_object_get_class(value);
    if (IsA(klass, classes.waitForSeconds) && classes.secondsOffset >= 0)
    {
        // A yielded WaitForSeconds holding 2.5 schedules the next step with a time of 2.5 in frame
        // mode.
        Wait(coroutine, FieldAt<float>(value, classes.secondsOffset), kCoroutineFrameMode);
        return;
    }
    if (IsA(klass, classes.waitForFixedUpdate))
    {
        Wait(coroutine, 0.0f, kCoroutineFixedMode);
        return;
    }
    if (IsA(klass, classes.waitForEndOfFrame))
    {
        Wait(coroutine, -1.0f, kCoroutineEndOfFrameMode);
        return;
    }
    if (Coroutine* other = GetCoroutineRecord(value))
    {
        // A finished coroutine will not call back, so the step continues at once, nested inside
        // this one and on the caller's reference. The finished record can still be read because
        // its wrapper keeps the memory.
        if (other->done)
        {
            ContinueCoroutine(coroutine->owner, coroutine);
            return;
        }
        // There is one slot for a waiter. If A already waits for B and C yields B too, A keeps its
        // place, while C gets a log line and no wait.
        if (other->continueWhenFinished != nullptr)
        {
            VELKA_LOG_OBJECT_RETURN("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                                    "can wait for another coroutine!",
                                    kLog, OwnerID(coroutine), );
        }
        // The link is stored at both ends: one to resume the waiter, the other to undo the wait
        // when the waiter ends first.
        ++coroutine->refCount;
        other->continueWhenFinished = coroutine;
        coroutine->waitingFor = other;
        return;
    }
    if (IsA(klass, classes.www) && classes.wwwPtrOffset >= 0)
    {
        // A disposed download schedules nothing.
        if (WWW* www = FieldAt<WWW*>(value, classes.wwwPtrOffset))
        {
            // Taken before registering, to pair with the ReleaseCallback handed over on the next
            // line.
            ++coroutine->refCount;
            WWW::CallWhenDone(www, &ContinueCoroutine, coroutine->owner, coroutine, &ReleaseCallback);
        }
        return;
    }
    // A wrapper without a native operation gives null here and falls through to the one-frame wait
    // at the end.
    AsyncOperation* operation = IsA(klass, classes.asyncOperation) && classes.operationPtrOffset >= 0
                                    ? FieldAt<AsyncOperation*>(value, classes.operationPtrOffset)
                                    : nullptr;
    if (operation != nullptr)
    {
        ++coroutine->refCount;
        // The reference is already taken at this point, so the finished and the refused case both
        // use Schedule; Wait would take a second one that nobody returns.
        if (operation->IsDone())
        {
            Schedule(coroutine, 0.0f, kCoroutineFrameMode);
            return;
        }
        // An operation has room for one callback. A second coroutine is not held until the
        // operation completes: it logs the error and goes on in frame mode.
        if (operation->HasCoroutineCallback())
        {
            ErrorString("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                        "operation can only be yielded once.");
            Schedule(coroutine, 0.0f, kCoroutineFrameMode);
            return;
        }
        operation->SetCoroutineCallback(&ContinueFromOperation, coroutine->owner, coroutine, &ReleaseCallback);
        // The field owns one reference on its operation, so an earlier one is released before it
        // is replaced.
        if (coroutine->asyncOperation != nullptr)
            coroutine->asyncOperation->Release();
        coroutine->asyncOperation = operation;
        operation->Retain();
        return;
    }
    Wait(coroutine, 0.0f, kCoroutineFrameMode);
}

// Reads Current after a successful MoveNext and passes it on. The caller must still hold a
// reference, because no wait exists yet.
void ProcessCurrent(Coroutine* coroutine)
{
    ScriptingInvocation invocation(coroutine->current);
    invocation.object = coroutine->enumerator;
    invocation.objectInstanceIDContextForException = OwnerID(coroutine);
    MonoObject* exception = nullptr;
    MonoObject* value = invocation.Invoke(&exception);
    // No wait is registered after an exception, so the coroutine ends when the caller releases it.
    if (exception != nullptr)
        return;
    // A yield of null means one frame, and is handled here because ProcessYield asks the value for
    // its class.
    if (value == nullptr)
    {
        Wait(coroutine, 0.0f, kCoroutineFrameMode);
        return;
    }
    ProcessYield(coroutine, value);
}

// Runs one step. The caller holds a reference of its own throughout, which is why the record can
// still be read after this function has released the one it takes.
void Resume(Coroutine* coroutine)
{
    // Keeps the record alive while script code runs, since that code may stop this same coroutine
    // and drop its other references.
    ++coroutine->refCount;
    ScriptingInvocation invocation(coroutine->moveNext);
    invocation.object = coroutine->enumerator;
    invocation.objectInstanceIDContextForException = OwnerID(coroutine);
    MonoObject* exception = nullptr;
    const bool continues = invocation.InvokeBool(&exception);

    // Must be read before the Release, which can free the record. A count of 1 means that every
    // other holder let go during MoveNext, so the record must not be touched again.
    const bool onlyThisStep = coroutine->refCount == 1;
    Release(coroutine);
    if (onlyThisStep || exception != nullptr)
        return;

    if (continues)
    {
        // A null owner means the coroutine was stopped from inside its own step while a reference
        // remained. What it yielded is then ignored.
        if (coroutine->owner != nullptr)
            ProcessCurrent(coroutine);
        return;
    }
    // Normal end. The waiter is detached before the caller's final Release, because the teardown
    // there would release it without resuming it.
    if (Coroutine* waiter = coroutine->continueWhenFinished)
    {
        coroutine->continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        if (waiter->owner != nullptr)
            Resume(waiter);
        // Returns the reference the waiter took when it began to wait; any new wait from the step
        // above has its own.
        Release(waiter);
    }
}

// Compares the declared return type, and exactly. A method declared to return object does not
// start a coroutine, even if the result happens to be an enumerator.
bool ReturnsEnumerator(ScriptingMethodMono method)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoType* returnType = scripting_method_get_return_type(method);
    return common != nullptr && common->IEnumerator != nullptr && returnType != nullptr &&
           scripting_class_from_type(returnType) == common->IEnumerator;
}

// Null goes back to the script when the coroutine failed to start or ended within its first step.
MonoObject* WrapRecord(Coroutine* coroutine)
{
    const YieldClasses& classes = Classes();
    if (coroutine == nullptr || classes.coroutine == nullptr || classes.coroutinePtrOffset < 0)
        return nullptr;
    MonoObject* wrapper = scripting_object_new(classes.coroutine);
    if (wrapper == nullptr)
        return nullptr;
    // Set only once the wrapper exists; otherwise the record would be kept for a release that
    // never comes.
    coroutine->referencedByManaged = true;
    FieldAt<Coroutine*>(wrapper, classes.coroutinePtrOffset) = coroutine;
    return wrapper;
}

// ---------------------------------------------------------------------------
// Stopping

bool SameStartingName(void* userData, void* context)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(userData);
    // Coroutines started directly from an enumerator have no starting method, so they cannot be
    // stopped by name.
    return !coroutine->startingMethod.IsNull() &&
           std::strcmp(scripting_method_get_name(coroutine->startingMethod), static_cast<const char*>(context)) == 0;
}

bool SameEnumerator(void* userData, void* context) { return static_cast<const Coroutine*>(userData)->enumerator == context; }

// Compares addresses and reads neither, so the context may be a record that has already been
// freed.
bool SameRecord(void* userData, void* context) { return userData == context; }

// Covers the waits kept by the delayed-call manager and by downloads; waits on operations and
// other coroutines are undone in StopRecord. Passing ContinueCoroutine leaves the behaviour's
// Invoke calls in place.
void CancelSteps(MonoBehaviour& behaviour, DelayedCallPredicate* predicate, void* context)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(behaviour.GetInstanceID()), &ContinueCoroutine, predicate, context);
    WWW::CancelCallWhenDone(&behaviour, predicate, context);
}

void StopRecord(Coroutine* coroutine)
{
    // Unlinking reads the owner's list, so it comes before the owner is cleared. The null owner
    // then prevents further steps.
    Unlink(coroutine);
    coroutine->owner = nullptr;
    if (Coroutine* other = coroutine->waitingFor)
    {
        other->continueWhenFinished = nullptr;
        coroutine->waitingFor = nullptr;
        // A wait on another coroutine has no clean-up callback, so its reference is returned by
        // hand. The record may be gone afterwards, hence the else before the next test.
        Release(coroutine);
    }
    else if (coroutine->asyncOperation != nullptr)
    {
        // The operation would otherwise call a stopped coroutine later.
        DropOperationWait(coroutine);
    }
}

void StopFirstMatching(MonoBehaviour& behaviour, DelayedCallPredicate* predicate, void* context)
{
    // Cancelling can release and free matching records, which then leave the list, so the walk
    // must start after it. What it still finds is held by something else, such as a running step,
    // an operation or another coroutine.
    CancelSteps(behaviour, predicate, context);
    for (Coroutine* coroutine = behaviour.GetCoroutineList().first; coroutine != nullptr; coroutine = coroutine->next)
        if (predicate(coroutine, context))
        {
            // StopRecord unlinks the record and may free it, so its next pointer cannot be
            // followed and the walk ends here.
            StopRecord(coroutine);
            return;
        }
}

// ---------------------------------------------------------------------------
// Invoke

void FreeName(void* userData) { std::free(userData); }

// The user data is the name copied by InvokeByName, which FreeName releases. A behaviour that has
// lost its script instance is skipped.
void InvokeByNameCallback(Object* target, void* userData)
{
    MonoBehaviour* behaviour = ToMonoBehaviour(target);
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(userData));
}

bool SameName(void* userData, void* context)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(context)) == 0;
}

// ---------------------------------------------------------------------------
// Arguments

constexpr int kTypeR4 = 0x0c;
constexpr int kTypeR8 = 0x0d;
constexpr int kTypeObject = 0x1c;

// Only int, float and double convert into one another; other primitive types have to match
// exactly.
bool IsNumberCode(int code) { return code == kScriptingTypeI4 || code == kTypeR4 || code == kTypeR8; }

void* Unboxed(MonoObject* value) { return reinterpret_cast<char*>(value) + kMonoObjectHeaderSize; }

// Gives a converted number one address whatever its type, so the caller can pass it on without
// knowing which member was filled.
union NumberSlot
{
    int32_t i32;
    float f32;
    double f64;
};

// Both codes must satisfy IsNumberCode, since any other source would be read as a double.
// Converting 3.7 to int gives 3, -3.7 gives -3, and int 5 to float gives 5.0.
NumberSlot ConvertNumber(const void* data, int from, int to)
{
    double value = 0.0;
    int32_t whole = 0;
    const bool fromInt = from == kScriptingTypeI4;
    if (fromInt)
        std::memcpy(&whole, data, sizeof(whole));
    else if (from == kTypeR4)
    {
        float single;
        std::memcpy(&single, data, sizeof(single));
        value = single;
    }
    else
        std::memcpy(&value, data, sizeof(value));
    NumberSlot slot{};
    if (to == kScriptingTypeI4)
        slot.i32 = fromInt ? whole : int32_t(value); // truncates
    else if (to == kTypeR4)
        slot.f32 = fromInt ? float(whole) : float(value);
    else
        slot.f64 = fromInt ? double(whole) : value;
    return slot;
}

// Carries a bare record pointer to the main thread. The pointer stays valid meanwhile because a
// record is not freed while referencedByManaged is set, and that flag is cleared on the main
// thread.
class ReleaseFromManagedTask : public MainThreadTask
{
public:
    explicit ReleaseFromManagedTask(Coroutine* coroutine) : m_Coroutine(coroutine) {}
    void Run() override { ReleaseCoroutineFromManagedOnMainThread(m_Coroutine); }

private:
    Coroutine* m_Coroutine;
};
}

// ---------------------------------------------------------------------------
// Starting

Coroutine* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator, ScriptingMethodMono startingMethod)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    ScriptingMethodMono moveNext;
    ScriptingMethodMono current;
    if (enumerator != nullptr && common != nullptr)
    {
        // Resolved once against the enumerator's own class and then reused for every step.
        moveNext = scripting_object_get_virtual_method(enumerator, common->MoveNext);
        current = scripting_object_get_virtual_method(enumerator, common->get_Current);
    }
    // A null enumerator or missing common classes also end up here, because both methods then stay
    // empty.
    if (moveNext.IsNull() || current.IsNull())
    {
        const VelkaStr text = startingMethod.IsNull()
                                  ? VelkaStr("Coroutine couldn't be started!")
                                  : Format("Coroutine '%s' couldn't be started!", scripting_method_get_name(startingMethod));
        VELKA_LOG_OBJECT_RETURN(text.c_str(), kLog, behaviour.GetInstanceID(), nullptr);
    }

    Coroutine* coroutine = new Coroutine();
    ++s_LiveRecords;
    coroutine->enumerator = enumerator;
    // From here on the native record may be the only thing that refers to the enumerator; the
    // handle keeps the collector from taking it.
    coroutine->enumeratorHandle = scripting_gchandle_new(enumerator);
    if (coroutine->enumeratorHandle != 0)
        ++s_LiveCoroutineHandles;
    coroutine->startingMethod = startingMethod;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->owner = &behaviour;
    // Has to be in the list before the first step, so that a stop call made from inside that step
    // can find it.
    Append(behaviour, coroutine);

    // The first step runs right here, so the script code up to its first yield has finished before
    // the start call returns.
    Resume(coroutine);
    // Read before the Release, which may free the record. A count of 2 means a wait was registered
    // and 1 remains after the release; a count of 1 means the coroutine is already over, and null
    // is returned.
    const bool waits = coroutine->refCount > 1;
    Release(coroutine);
    return waits ? coroutine : nullptr;
}

MonoObject* StartCoroutineManaged(MonoBehaviour& behaviour, MonoObject* enumerator)
{
    if (!IsGameObjectActive(behaviour))
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("Coroutine couldn't be started because the the game object '%s' is inactive!", behaviour.GetName()).c_str(),
            behaviour.GetInstanceID(), nullptr);
    }
    // The empty starting method makes this coroutine invisible to StopCoroutineByName.
    return WrapRecord(StartCoroutineFromEnumerator(behaviour, enumerator, ScriptingMethodMono()));
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, MonoObject* value)
{
    if (!IsGameObjectActive(behaviour))
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, behaviour.GetName()).c_str(),
            behaviour.GetInstanceID(), nullptr);
    }
    MonoClass* klass = behaviour.GetClass();
    const ScriptingMethodMono method =
        klass != nullptr ? FindScriptingMethod(klass, name, -1, kScriptingInstanceMethodsOnly) : ScriptingMethodMono();
    if (method.IsNull())
    {
        VELKA_ERROR_OBJECT_RETURN(Format("Coroutine '%s' couldn't be started!", name).c_str(), behaviour.GetInstanceID(), nullptr);
    }
    // A method that does not return an enumerator is still called; the result is then null.
    return CallMethodOrStartCoroutine(behaviour, method, value);
}

MonoObject* StartCoroutineByNameManaged(MonoBehaviour& behaviour, const char* name, MonoObject* value)
{
    return WrapRecord(StartCoroutineByName(behaviour, name, value));
}

Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodMono method, MonoObject* value)
{
    MonoObject* exception = nullptr;
    MonoObject* result = CallMethodWithOptionalArgument(behaviour, method, value, &exception);
    // Any other return value is dropped. There is no active check on this path: the two start
    // functions above make it themselves.
    if (result != nullptr && exception == nullptr && ReturnsEnumerator(method))
        return StartCoroutineFromEnumerator(behaviour, result, method);
    return nullptr;
}

// Calls the method with the value when it takes one parameter and without it when it takes none.
// The flag called tells whether an invocation was attempted, which a null result alone cannot
// show.
MonoObject* CallMethodWithOptionalArgument(MonoBehaviour& behaviour, ScriptingMethodMono method, MonoObject* value, MonoObject** exception,
                                           bool* called)
{
    if (called != nullptr)
        *called = false;
    const int parameters = scripting_method_get_param_count(method);
    // A method without parameters accepts any value and ignores it. One parameter needs a value,
    // and two or more are refused even when a value is given.
    if (parameters > 0 && (value == nullptr || parameters > 1))
    {
        const VelkaStr first =
            Format("Failed to call function %s of class %s\n", scripting_method_get_name(method), behaviour.GetScriptClassName().c_str());
        const VelkaStr second = value != nullptr ? Format("Calling function %s with 1 parameter but the function requires %d.",
                                                          scripting_method_get_name(method), parameters)
                                                 : Format("Calling function %s with no parameters but the function requires %d.",
                                                          scripting_method_get_name(method), parameters);
        VELKA_ERROR_OBJECT_RETURN((first + second).c_str(), behaviour.GetInstanceID(), nullptr);
    }

    ScriptingInvocation invocation(method);
    invocation.object = behaviour.GetInstance();
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    // Declared at this level so that the address given to AddStruct is still valid at the Invoke
    // on the last line.
    NumberSlot converted{};
    bool passed = parameters == 0;
    if (parameters == 1)
    {
        MonoType* parameterType = scripting_method_get_nth_param_type(method, 0);
        MonoClass* parameterClass = scripting_class_from_type(parameterType);
        const int code = scripting_type_get_type(parameterType);
        MonoClass* valueClass = scripting_object_get_class(value);
        const int valueCode = scripting_type_get_type(scripting_class_get_type(valueClass));
        const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
        // A range test that relies on the type codes of boolean up to double being consecutive.
        if (code >= kScriptingTypeBoolean && code <= kTypeR8)
        {
            void* data = Unboxed(value);
            if (valueCode == code)
                passed = invocation.AddStruct(data);
            else if (IsNumberCode(valueCode) && IsNumberCode(code))
            {
                // A boxed int 5 sent to a method taking a float arrives as 5.0. A boxed int sent
                // to a byte parameter is not converted and goes to the fallback.
                converted = ConvertNumber(data, valueCode, code);
                passed = invocation.AddStruct(&converted);
            }
        }
        else if (code == kScriptingTypeValueType)
        {
            // Structs cannot be derived from, so only the same class fits.
            if (valueClass == parameterClass)
                passed = invocation.AddStruct(Unboxed(value));
        }
        else if (code == kScriptingTypeClass)
        {
            if (IsA(valueClass, parameterClass))
                passed = invocation.AddObject(value);
        }
        else if (code == kScriptingTypeString)
        {
            if (common != nullptr && valueClass == common->String)
                passed = invocation.AddObject(value);
        }
        else if (code == kTypeObject)
            passed = invocation.AddObject(value);

        // Whatever was not matched above, such as an interface or array parameter, is left to the
        // managed InvokeMember helper, which gets the receiver, the method name and the value in
        // that order.
        if (!passed)
        {
            if (common == nullptr || common->InvokeMember.IsNull())
                return nullptr;
            ScriptingInvocation fallback(common->InvokeMember);
            fallback.objectInstanceIDContextForException = behaviour.GetInstanceID();
            fallback.AddObject(behaviour.GetInstance());
            fallback.AddString(scripting_method_get_name(method));
            fallback.AddObject(value);
            if (called != nullptr)
                *called = true;
            return fallback.Invoke(exception);
        }
    }
    // Set before the call, so a method that throws still counts as called.
    if (called != nullptr)
        *called = true;
    return invocation.Invoke(exception);
}

// ---------------------------------------------------------------------------
// Stopping

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    StopFirstMatching(behaviour, &SameStartingName, const_cast<char*>(name));
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator)
{
    StopFirstMatching(behaviour, &SameEnumerator, enumerator);
}

void StopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    // Null is an ordinary argument, since starting a coroutine that ends at once returns null.
    if (coroutine != nullptr)
        StopFirstMatching(behaviour, &SameRecord, coroutine);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    // The null predicate selects every coroutine step of the behaviour.
    CancelSteps(behaviour, nullptr, nullptr);
    // Reads the head again each time, because StopRecord may free the current record and others
    // with it. The loop ends because each pass unlinks the head.
    while (Coroutine* coroutine = behaviour.GetCoroutineList().first)
        StopRecord(coroutine);
}

// Returns null for anything that is not a coroutine wrapper, which lets ProcessYield use it as its
// type test. The record may already be finished, so check done before waiting on it.
Coroutine* GetCoroutineRecord(MonoObject* wrapper)
{
    const YieldClasses& classes = Classes();
    if (wrapper == nullptr || classes.coroutinePtrOffset < 0 || !IsA(scripting_object_get_class(wrapper), classes.coroutine))
        return nullptr;
    return FieldAt<Coroutine*>(wrapper, classes.coroutinePtrOffset);
}

void ReleaseCoroutineFromManaged(Coroutine* coroutine)
{
    // Deferred, because records, lists and counters are not locked.
    if (coroutine != nullptr)
        AddMainThreadTask(new ReleaseFromManagedTask(coroutine));
}

void ReleaseCoroutineFromManagedOnMainThread(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->referencedByManaged)
        return;
    // Still running: only the flag is dropped, and the last Release then frees the record itself.
    if (coroutine->refCount > 0)
    {
        coroutine->referencedByManaged = false;
        return;
    }
    // The last Release already unlinks, so a record still in the list here breaks that rule and is
    // reported before it is freed.
    if (coroutine->inList)
    {
        ErrorString("coroutine->IsInList()");
        Unlink(coroutine);
    }
    // Matches the increment in Release, which was made only for finished records that a wrapper
    // still held.
    if (coroutine->done)
        --s_AwaitingManaged;
    FreeRecord(coroutine);
}

// ---------------------------------------------------------------------------
// Invoke

void InvokeByName(MonoBehaviour& behaviour, MonoString* name, float time, float repeatRate)
{
    // Checked before the copy is made: the raise skips every destructor.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        Scripting::RaiseMonoException("Invoke repeat rate has to be larger than 0.00001F)");
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    // The call can outlive the managed string, so it gets its own copy with the terminator
    // included. It is allocated with malloc because FreeName uses free.
    const VelkaStr text = scripting_cpp_string_for(name);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    manager->CallDelayed(&InvokeByNameCallback, PPtr<Object>(behaviour.GetInstanceID()), time, copy, repeatRate, &FreeName, kInvokeMode);
}

void CancelInvoke(MonoBehaviour& behaviour)
{
    // Selecting by callback cancels the Invoke calls under all names, while the coroutine steps of
    // the same behaviour stay scheduled.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(behaviour.GetInstanceID()), &InvokeByNameCallback, nullptr, nullptr);
}

void CancelInvoke(MonoBehaviour& behaviour, const char* name)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(behaviour.GetInstanceID()), &InvokeByNameCallback, &SameName, const_cast<char*>(name));
}

bool IsInvoking(MonoBehaviour& behaviour)
{
    const DelayedCallManager* manager = GetDelayedCallManager();
    // Coroutine waits do not count here, since they are scheduled under ContinueCoroutine.
    return manager != nullptr && manager->IsScheduled(PPtr<Object>(behaviour.GetInstanceID()), &InvokeByNameCallback, nullptr, nullptr);
}

bool IsInvoking(MonoBehaviour& behaviour, const char* name)
{
    const DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr &&
           manager->IsScheduled(PPtr<Object>(behaviour.GetInstanceID()), &InvokeByNameCallback, &SameName, const_cast<char*>(name));
}

// ---------------------------------------------------------------------------

size_t GetCoroutineCount(const MonoBehaviour& behaviour)
{
    // Counts by walking the list, so finished and stopped coroutines are not included.
    size_t count = 0;
    for (const Coroutine* coroutine = behaviour.GetCoroutineList().first; coroutine != nullptr; coroutine = coroutine->next)
        ++count;
    return count;
}

size_t GetLiveCoroutineRecordCount() { return s_LiveRecords; }
size_t GetLiveCoroutineHandleCount() { return s_LiveCoroutineHandles; }
size_t GetFinishedCoroutineRecordCount() { return s_AwaitingManaged; }

MonoObject* CreateScriptingAsyncOperation(AsyncOperation* operation) { return CreateScriptingAsyncOperation(operation, nullptr); }

MonoObject* CreateScriptingAsyncOperation(AsyncOperation* operation, MonoClass* klass)
{
    const YieldClasses& classes = Classes();
    if (operation == nullptr || classes.asyncOperation == nullptr || classes.operationPtrOffset < 0)
        return nullptr;
    // A given class has to derive from the engine's operation class, because the field offset is
    // only valid for that class and those derived from it.
    if (klass == nullptr)
        klass = classes.asyncOperation;
    else if (!IsA(klass, classes.asyncOperation))
        return nullptr;
    MonoObject* wrapper = scripting_object_new(klass);
    if (wrapper == nullptr)
        return nullptr;
    // The wrapper holds its own reference, taken only after the allocation succeeded, so a failure
    // leaves the operation's count unchanged.
    operation->Retain();
    FieldAt<AsyncOperation*>(wrapper, classes.operationPtrOffset) = operation;
    return wrapper;
}
