// The delayed-call set and its passes.
#include "Runtime/Scene/DelayedCallManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <vector>

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

namespace
{
MemoryPool* s_NodePool = nullptr;

// The pool itself is destroyed with the other static pools; only forget it.
void ForgetNodePool(void*) { s_NodePool = nullptr; }
InitAndCleanupRegistration s_NodePoolRegistration(ProcessStatic::DelayedCallNodePool, nullptr, ForgetNodePool);

void RunDelayedDestroy(Object* object, void*)
{
    if (auto destroy = GetSceneHooks().delayedDestroy)
        destroy(object);
}

// A NaN would make the due time NaN and break the set's ordering.
float ZeroIfNaN(float value) { return std::isnan(value) ? 0.0f : value; }
}

namespace DelayedCallDetail
{
void* AllocateNode(size_t size)
{
    if (s_NodePool == nullptr)
    {
        s_NodePool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", int(size), 32768, kMemPoolAlloc, 16);
        MemoryPool::RegisterStaticMemoryPool(s_NodePool);
    }
    if (int(size) > s_NodePool->GetBlockSize())
        return s_NodePool->Allocate(size); // refused with a message; the set only asks for single nodes
    return s_NodePool->Allocate();
}

void FreeNode(void* node) { s_NodePool->Deallocate(node); }

const MemoryPool* NodePool() { return s_NodePool; }
}

IMPLEMENT_REGISTER_CLASS(DelayedCallManager)

DelayedCallManager::~DelayedCallManager() { m_Calls.clear(); }

void DelayedCallManager::MainThreadCleanup()
{
    ClearCalls();
    Super::MainThreadCleanup();
}

double DelayedCallManager::FixedTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFixedTime() : 0.0;
}

double DelayedCallManager::FrameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetDynamicTime() : 0.0;
}

double DelayedCallManager::CurrentTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}

int DelayedCallManager::FrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}

void DelayedCallManager::CallDelayed(DelayedFunction* function, PPtr<Object> target, float delay, void* userData, float interval,
                                     DelayedCleanupFunction* cleanupFunction, int modeBits)
{
    double base = DBL_MAX;
    if (modeBits & kDelayedCallFixedStep)
        base = FixedTime();
    if (modeBits & kDelayedCallFrame)
        base = std::min(base, FrameTime());
    if ((modeBits & (kDelayedCallFixedStep | kDelayedCallFrame)) == 0)
        base = CurrentTime();

    ScheduledCall call;
    call.dueTime = base + double(ZeroIfNaN(delay));
    call.earliestFrame = (modeBits & kDelayedCallNotBeforeNextFrame) ? FrameCount() + 1 : -1;
    call.interval = ZeroIfNaN(interval);
    call.repeats = call.interval != 0.0f;
    call.userData = userData;
    call.function = function;
    call.cleanupFunction = cleanupFunction;
    call.target = target;
    call.modeBits = modeBits;
    call.scheduledInPass = m_PassCounter;
    m_Calls.insert(call); // after the entries of equal time
}

DelayedCallManager::Container::iterator DelayedCallManager::Remove(Container::iterator it)
{
    if (m_NextIterator == it)
        ++m_NextIterator;
    return m_Calls.erase(it);
}

namespace
{
bool Matches(const DelayedCallManager::ScheduledCall& call, PPtr<Object> target, DelayedFunction* function, DelayedCallPredicate* predicate,
             void* context)
{
    return call.target.GetInstanceID() == target.GetInstanceID() && call.function == function &&
           (predicate == nullptr || predicate(call.userData, context));
}

struct PendingCleanup
{
    DelayedCleanupFunction* function;
    void* userData;
};

// Clean-ups may re-enter the manager, so they run once the walk is over.
void RunCleanups(const std::vector<PendingCleanup>& cleanups)
{
    for (const PendingCleanup& cleanup : cleanups)
        if (cleanup.function != nullptr)
            cleanup.function(cleanup.userData);
}
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> target, DelayedFunction* function, DelayedCallPredicate* predicate, void* context)
{
    std::vector<PendingCleanup> cleanups;
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        if (Matches(*it, target, function, predicate, context))
        {
            cleanups.push_back({it->cleanupFunction, it->userData});
            it = Remove(it);
        }
        else
            ++it;
    }
    RunCleanups(cleanups);
}

void DelayedCallManager::CancelCallsWithEitherCallback(PPtr<Object> target, DelayedFunction* functionA, DelayedFunction* functionB)
{
    std::vector<PendingCleanup> cleanups;
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        if (it->target.GetInstanceID() == target.GetInstanceID() && (it->function == functionA || it->function == functionB))
        {
            cleanups.push_back({it->cleanupFunction, it->userData});
            it = Remove(it);
        }
        else
            ++it;
    }
    RunCleanups(cleanups);
}

bool DelayedCallManager::IsScheduled(PPtr<Object> target, DelayedFunction* function, DelayedCallPredicate* predicate, void* context) const
{
    for (const ScheduledCall& call : m_Calls)
        if (Matches(call, target, function, predicate, context))
            return true;
    return false;
}

void DelayedCallManager::Update(int passMask)
{
    const double now = CurrentTime();
    const int frame = FrameCount();
    ++m_PassCounter;

    auto it = m_Calls.begin();
    while (it != m_Calls.end() && it->dueTime <= now)
    {
        m_NextIterator = std::next(it);
        const bool runs = (it->modeBits & passMask) != 0 && it->scheduledInPass != m_PassCounter && it->earliestFrame <= frame;
        if (runs)
        {
            const ScheduledCall call = *it;
            Object* object = Object::IDToPointer(call.target.GetInstanceID());
            if (object == nullptr)
            {
                Remove(it);
                if (call.cleanupFunction != nullptr)
                    call.cleanupFunction(call.userData);
            }
            else if (call.repeats)
            {
                ScheduledCall rearmed = call; // keeps its scheduledInPass
                rearmed.dueTime += double(call.interval);
                if (call.modeBits & kDelayedCallNotBeforeNextFrame)
                    rearmed.earliestFrame = frame + 1;
                m_Calls.insert(rearmed);
                Remove(it);
                call.function(object, call.userData);
            }
            else
            {
                Remove(it);
                call.function(object, call.userData);
                if (call.cleanupFunction != nullptr)
                    call.cleanupFunction(call.userData);
            }
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_Calls.end();
}

void DelayedCallManager::ClearCalls()
{
    // The functions run here may schedule or cancel (a delayed destroy whose
    // teardown does either), so each round works on a set taken out first.
    while (!m_Calls.empty())
    {
        Container taken;
        taken.swap(m_Calls);
        m_NextIterator = m_Calls.end(); // a pass that re-entered here stops
        for (const ScheduledCall& call : taken)
        {
            if ((call.modeBits & kDelayedCallOnClear) == 0)
                continue;
            if (Object* object = Object::IDToPointer(call.target.GetInstanceID()))
                call.function(object, call.userData);
        }
        for (const ScheduledCall& call : taken)
            if (call.cleanupFunction != nullptr)
                call.cleanupFunction(call.userData);
    }
}

void DestroyObjectDelayed(DelayedCallManager& manager, Object* object, float delay)
{
    manager.CallDelayed(RunDelayedDestroy, PPtr<Object>(object ? object->GetInstanceID() : 0), delay, nullptr, 0.0f, nullptr,
                        kDelayedCallFixedStep | kDelayedCallFrame | kDelayedCallOnClear);
}
