#pragma once
// Private to the state machine's step: the flat transition table that
// BindStateMachineTransitions builds, and the exit-time test that the full
// and the lean transition tests share, so that both fire on the same frames.
#include <cmath>

#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"

// True when exit time e lies in (before, now], through the cycle's end for
// e <= 1; overshoot is how far past e now lies.
inline bool ExitTimeFires(float e, float before, float now, float& overshoot)
{
    if (e <= 1)
    {
        const float f = before - std::trunc(before);
        const float g = now - std::trunc(now);
        if (f > g)
        {
            if (f - 1 < e && e <= g)
                return overshoot = g - e, true;
            if (f < e && e <= g + 1)
                return overshoot = g + 1 - e, true;
            return false;
        }
        if (f < e && e <= g)
            return overshoot = g - e, true;
        return false;
    }
    if (before < e && e <= now)
        return overshoot = now - e, true;
    return false;
}

// A condition's test on its parameter's type, chosen once at bind time.
enum LeanTest : UInt32
{
    kLeanNever = 0,
    kLeanBoolSet,
    kLeanBoolClear,
    kLeanFloatGreater,
    kLeanFloatLess,
    kLeanIntGreater,
    kLeanIntLess,
    kLeanIntEquals,
    kLeanIntNotEqual
};

struct LeanCondition
{
    UInt32 test = kLeanNever;
    UInt32 slot = 0;
    float threshold = 0;
};

struct LeanTransition
{
    UInt32 firstCondition = 0;
    UInt32 conditionCount = 0;
    float exitTime = 0;
    bool hasExitTime = false;
    // A null transition or a null condition: it never starts.
    bool never = false;
};

// The last blend tree a motion set's output holds, with the float
// parameters it read: while the same tree reads the same values its leaves
// stand, and only the duration (which reads the clips' lengths) is worked
// out again.
struct LeanTreeCache
{
    const BlendTreeConstant* tree = nullptr;
    const ValueArray* values = nullptr;
    UInt32 floatCount = 0;
    float* floats = nullptr;
    BlendTreeLeafDurations leaves;
};

// One block of blockSize bytes: this record, then the tree caches and what
// they keep, then the transitions.
struct StateMachineTransitionTable
{
    UInt32 blockSize = 0;
    const StateMachineConstant* constant = nullptr;
    const ValueArrayConstant* valuesConstant = nullptr;
    UInt32 stateCount = 0;
    // stateFirst[s] ... stateFirst[s + 1] are state s's transitions; the
    // any-state transitions follow from stateFirst[stateCount].
    UInt32* stateFirst = nullptr;
    UInt32 transitionCount = 0;
    LeanTransition* transitions = nullptr;
    LeanCondition* conditions = nullptr;
    // One per motion set, for outputs of leafCapacity items and up to
    // floatCapacity float parameters.
    UInt32 motionSetCount = 0;
    UInt32 leafCapacity = 0;
    UInt32 floatCapacity = 0;
    LeanTreeCache* trees = nullptr;
};

// Evaluates the motion set's blend tree into the workspace's output, or
// keeps the output it holds when its cache says nothing it reads changed.
void EvaluateMotionSetBlendTree(const BlendTreeConstant& tree, UInt32 motionSet, const ValueArray* values, const ControllerClipTable& clips,
                                StateMachineWorkspace& workspace);

void DestroyStateMachineTransitionTable(StateMachineTransitionTable* table, BlobAllocator& allocator);
// True when a transition of [first, last) may start between times (the
// same test as EvaluateTransition, from the table).
bool AnyLeanTransitionFires(const StateMachineTransitionTable& table, UInt32 first, UInt32 last, const TransitionTimes& times,
                            const ValueArray& values);
