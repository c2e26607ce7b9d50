#pragma once
// Runs functions later on behalf of objects (delayed destruction, invoke,
// coroutine continuations, end-of-frame waits). A call is bound to an object
// by instance ID; when the object is gone at the due time only its clean-up
// runs. Calls live in one set ordered by due time (ties keep insertion order)
// and run in passes; each pass runs the calls whose mode selects it.
//
// Threading: main thread only, no locks. Functions, clean-ups and predicates
// may re-enter the manager (schedule, cancel, query).
// Ownership: set nodes come from the process-wide "mempoolalloc" pool.
// Errors: none are reported; cancelling a call that does not exist does
// nothing.
//
// The manager is the global manager of slot 8. It reads its clocks from the
// time manager of slot 7; without one every clock reads 0.
#include <cstdint>
#include <set>

#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class MemoryPool;
class Object;

enum DelayedCallMode : int
{
    kDelayedCallFixedStep = 1,
    kDelayedCallFrame = 2,
    kDelayedCallFrameStart = 4,
    kDelayedCallNotBeforeNextFrame = 8,
    kDelayedCallAfterSceneLoad = 16,
    kDelayedCallEndOfFrame = 32,
    kDelayedCallOnClear = 64,
};

using DelayedFunction = void(Object* target, void* userData);
using DelayedCleanupFunction = void(void* userData);
using DelayedCallPredicate = bool(void* userData, void* context);

namespace DelayedCallDetail
{
// Hands every node of the set out of one pool; the pool is made on first use
// for the node type the container asks for.
void* AllocateNode(size_t size);
void FreeNode(void* node);
const MemoryPool* NodePool(); // null until the first node

template<class T>
struct PoolAllocator
{
    using value_type = T;
    PoolAllocator() = default;
    template<class U>
    PoolAllocator(const PoolAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AllocateNode(n * sizeof(T))); }
    void deallocate(T* p, size_t) { FreeNode(p); }
    template<class U>
    bool operator==(const PoolAllocator<U>&) const
    {
        return true;
    }
};
}

class DelayedCallManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(DelayedCallManager, GlobalGameManager)
public:
    static constexpr ClassIDType kClassID = CLASS_ID(DelayedCallManager);

    struct ScheduledCall
    {
        double dueTime;
        int earliestFrame; // -1 = any frame
        float interval;
        bool repeats;
        void* userData;
        DelayedFunction* function;
        DelayedCleanupFunction* cleanupFunction;
        PPtr<Object> target;
        int modeBits;
        int scheduledInPass;
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~DelayedCallManager() override;

    void CallDelayed(DelayedFunction* function, PPtr<Object> target, float delay, void* userData, float interval,
                     DelayedCleanupFunction* cleanupFunction, int modeBits);
    void CancelCallDelayed(PPtr<Object> target, DelayedFunction* function, DelayedCallPredicate* predicate, void* context);
    void CancelCallsWithEitherCallback(PPtr<Object> target, DelayedFunction* functionA, DelayedFunction* functionB);
    bool IsScheduled(PPtr<Object> target, DelayedFunction* function, DelayedCallPredicate* predicate, void* context) const;

    // Runs one pass over the due calls whose mode shares a bit with passMask.
    void Update(int passMask);
    // Runs the bit-64 calls of live objects, then every clean-up, and leaves
    // the set empty; calls scheduled meanwhile are handled the same way.
    void ClearCalls();
    // Teardown: clears the calls, then the manager's slots.
    void MainThreadCleanup() override;

    int GetPassCounter() const { return m_PassCounter; }
    size_t GetScheduledCount() const { return m_Calls.size(); }

private:
    friend struct DelayedCallManagerTestAccess;

    struct DueTimeLess
    {
        bool operator()(const ScheduledCall& a, const ScheduledCall& b) const { return a.dueTime < b.dueTime; }
    };
    using Container = std::multiset<ScheduledCall, DueTimeLess, DelayedCallDetail::PoolAllocator<ScheduledCall>>;

    // The time manager's fixed clock, per-frame clock, active clock (fixed
    // inside a fixed step) and frame count.
    static double FixedTime();
    static double FrameTime();
    static double CurrentTime();
    static int FrameCount();
    Container::iterator Remove(Container::iterator it);

    Container m_Calls;
    Container::iterator m_NextIterator = m_Calls.end();
    int m_PassCounter = 0;
};

// The manager in slot 8, or null before it is loaded.
DelayedCallManager* GetDelayedCallManager();
void RegisterClass_DelayedCallManager();

// Schedules DestroyObjectHighLevel(object, false) after `delay` seconds, in
// the fixed-step and frame passes (through SceneHooks::delayedDestroy); a
// cleared manager still destroys.
void DestroyObjectDelayed(DelayedCallManager& manager, Object* object, float delay);
