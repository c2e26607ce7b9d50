/*
 * Passes a graph's prepare, process, set-time and set-state calls on to the methods that a managed
 * object's class overrides. The methods are looked up by name and cached per class in one
 * process-wide table, and a node keeps just an index into that table. Node and managed object
 * refer to each other: the object holds a raw pointer in its first field, the node holds a GC
 * handle. The two links are undone separately, the pointer by DetachFromScript and the handle by
 * ReleaseScriptHandle.
 */
#include "Runtime/Animation/director/ScriptPlayable.h"

#include <map>
#include <vector>

#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
struct ScriptPlayableCallbacks
{
    ScriptingMethodMono prepareFrame;
    ScriptingMethodMono processFrame;
    ScriptingMethodMono onSetTime;
    ScriptingMethodMono onSetPlayState;
};

struct CallbackCache
{
    // Also holds -1 for classes without overrides, so those are not searched again.
    std::map<MonoClass*, int16_t> byClass;
    std::vector<ScriptPlayableCallbacks> table;
};

CallbackCache& Cache()
{
    static CallbackCache cache;
    return cache;
}

// Index 1 is the first record. 0, -1 and an index past the table give null, which the callers
// treat as no callbacks. A later push_back can move the records, so the pointer is not for
// keeping.
const ScriptPlayableCallbacks* CallbacksAt(int16_t index)
{
    const std::vector<ScriptPlayableCallbacks>& table = Cache().table;
    return index > 0 && size_t(index) <= table.size() ? &table[size_t(index) - 1] : nullptr;
}

ManagedFrameData ToManaged(const director::FrameData& frame)
{
    ManagedFrameData managed;
    managed.updateId = int32_t(frame.updateId);
    managed.time = frame.time.seconds;
    managed.previousTime = frame.previousTime.seconds;
    managed.timeScale = frame.timeScale;
    return managed;
}

// A reference to the slot right behind the object header, so callers can both read and write it.
// The object must not be null.
director::Playable*& NativeField(MonoObject* managed)
{
    return *reinterpret_cast<director::Playable**>(reinterpret_cast<char*>(managed) + kMonoObjectHeaderSize);
}
} // namespace

int16_t ResolveScriptCallbacks(MonoClass* klass)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* base = common != nullptr ? common->Playable : nullptr;
    if (klass == nullptr || base == nullptr)
        return -1;
    CallbackCache& cache = Cache();
    if (auto it = cache.byClass.find(klass); it != cache.byClass.end())
        return it->second;
    // A generic instance shares the record of its first non-generic base.
    MonoClass* plain = SkipGenericClasses(klass, base);
    // If the non-generic base was resolved before, its index is copied to this instance and no
    // method search is needed.
    if (plain != nullptr && plain != klass)
        if (auto it = cache.byClass.find(plain); it != cache.byClass.end())
            return cache.byClass[klass] = it->second;
    ScriptPlayableCallbacks callbacks;
    callbacks.prepareFrame = FindScriptingMethodBelow("PrepareFrame", klass, base);
    callbacks.processFrame = FindScriptingMethodBelow("ProcessFrame", klass, base);
    callbacks.onSetTime = FindScriptingMethodBelow("OnSetTime", klass, base);
    callbacks.onSetPlayState = FindScriptingMethodBelow("OnSetPlayState", klass, base);
    int16_t index = -1;
    if (!callbacks.prepareFrame.IsNull() || !callbacks.processFrame.IsNull() || !callbacks.onSetTime.IsNull() ||
        !callbacks.onSetPlayState.IsNull())
    {
        // The push comes first, so the new size is the record's 1-based index: the first record
        // gets 1.
        cache.table.push_back(callbacks);
        index = int16_t(cache.table.size());
    }
    cache.byClass[klass] = index;
    return index;
}

director::Playable* NativePlayableOf(MonoObject* managed) { return managed != nullptr ? NativeField(managed) : nullptr; }

void ReleaseAllScriptPlayables()
{
    // With the table emptied, an index that a node still holds is past its end and reads as no
    // callbacks.
    Cache().byClass.clear();
    Cache().table.clear();
    director::GetDirectorManager().ReleaseAllScriptPlayables();
}

ScriptPlayable* ScriptPlayable::Create(MonoObject* managed)
{
    auto* playable = VELKA_NEW_ALIGNED(ScriptPlayable, kMemDirector, 16)(managed);
    director::GetDirectorManager().QueueNewScriptPlayable(*playable);
    return playable;
}

ScriptPlayable::ScriptPlayable(MonoObject* managed)
{
    // From here on NativePlayableOf finds this node from the managed object.
    NativeField(managed) = this;
    m_Handle = scripting_gchandle_new(managed);
    SetCallbacksIndex(ResolveScriptCallbacks(scripting_object_get_class(managed)));
}

ScriptPlayable::~ScriptPlayable()
{
    // Its sources stop feeding it.
    for (int i = 0; i < GetInputCount(); ++i)
        if (GetInput(i) != nullptr)
            Disconnect(this, i);
    // A handle left unfreed would keep the managed object alive.
    ReleaseScriptHandle();
}

MonoObject* ScriptPlayable::Managed() const { return m_Handle != 0 ? scripting_gchandle_get_target(m_Handle) : nullptr; }

void* ScriptPlayable::GetScriptObject() const { return Managed(); }

void ScriptPlayable::ReleaseScriptHandle()
{
    if (m_Handle != 0)
        scripting_gchandle_free(m_Handle);
    // Zero makes a second call do nothing and makes Managed return null.
    m_Handle = 0;
}

void ScriptPlayable::DetachFromScript()
{
    // The field is cleared only while it still points here, so an object that has been given
    // another node keeps that one.
    if (MonoObject* managed = Managed(); managed != nullptr && NativeField(managed) == this)
        NativeField(managed) = nullptr;
}

void ScriptPlayable::PrepareFrame(director::FrameData& frame, director::Playable* /*parent*/)
{
    const ScriptPlayableCallbacks* callbacks = CallbacksAt(GetCallbacksIndex());
    MonoObject* managed = Managed();
    if (callbacks == nullptr || callbacks->prepareFrame.IsNull() || managed == nullptr)
        return;
    // The script gets a local copy, so what it changes in the record does not reach the graph's
    // frame.
    ManagedFrameData data = ToManaged(frame);
    ScriptingInvocation invocation(callbacks->prepareFrame);
    invocation.object = managed;
    invocation.AddStruct(&data);
    invocation.Invoke();
}

void ScriptPlayable::ProcessFrame(int /*portIndex*/, const director::FrameData& frame, void* /*player*/, void* /*reserved*/)
{
    // 0 stands for not resolved yet. A missing managed object resolves to -1, so the lookup is not
    // repeated on the next frame.
    if (GetCallbacksIndex() == 0)
        SetCallbacksIndex(ResolveScriptCallbacks(Managed() != nullptr ? scripting_object_get_class(Managed()) : nullptr));
    const ScriptPlayableCallbacks* callbacks = CallbacksAt(GetCallbacksIndex());
    MonoObject* managed = Managed();
    if (callbacks == nullptr || callbacks->processFrame.IsNull() || managed == nullptr)
        return;
    ManagedFrameData data = ToManaged(frame);
    ScriptingInvocation invocation(callbacks->processFrame);
    invocation.object = managed;
    invocation.AddStruct(&data);
    invocation.AddObject(static_cast<MonoObject*>(frame.userData));
    invocation.Invoke();
}

// The script's method runs before the base class is given the new time. It gets the value narrowed
// to float, while the base gets the full double.
void ScriptPlayable::SetTime(double time)
{
    const ScriptPlayableCallbacks* callbacks = CallbacksAt(GetCallbacksIndex());
    if (MonoObject* managed = Managed(); callbacks != nullptr && !callbacks->onSetTime.IsNull() && managed != nullptr)
    {
        ScriptingInvocation invocation(callbacks->onSetTime);
        invocation.object = managed;
        invocation.AddFloat(float(time));
        invocation.Invoke();
    }
    Playable::SetTime(time);
}

// Follows the order of SetTime: script first, then the base.
void ScriptPlayable::SetPlayState(int state)
{
    const ScriptPlayableCallbacks* callbacks = CallbacksAt(GetCallbacksIndex());
    if (MonoObject* managed = Managed(); callbacks != nullptr && !callbacks->onSetPlayState.IsNull() && managed != nullptr)
    {
        ScriptingInvocation invocation(callbacks->onSetPlayState);
        invocation.object = managed;
        invocation.AddEnum(state);
        invocation.Invoke();
    }
    Playable::SetPlayState(state);
}
