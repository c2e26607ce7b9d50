#pragma once
// One layer's state machine at run time: its memory (current, next and exit
// state, times, durations, the running transition; packed with BlobWrite
// when the controller memory is cloned), its per-frame input and output, its
// workspace (blend-tree scratch per motion set), the mixers that play its
// states, and the per-frame step that tests conditions, exit times,
// interruptions, selectors and gotos and turns the current and next states'
// blend trees into clip weights, times and behaviour message masks.
// Records are made once from the allocator; a step allocates only when a new
// state starts playing (its mixers and clip playables). Normalized state
// times; message masks 1 enter, 2 exit, 4 update, 8 move, 16 IK, 32/64
// state-machine enter/exit, 128 none. Threading: one state machine's records
// on one thread at a time; constants are shared read-only.
#include <initializer_list>

#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"

struct StateMachineMemory
{
    StateMachineMemory() = default;
    StateMachineMemory(const StateMachineMemory&) = delete;
    StateMachineMemory& operator=(const StateMachineMemory&) = delete;

    UInt32 m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    UInt32 m_CurrentStateIndex = 0;
    UInt32 m_NextStateIndex = 0;
    UInt32 m_ExitStateIndex = 0;
    SInt32 m_TransitionIndex = -1;
    SInt32 m_TransitionSourceStateIndex = -1;
    UInt32 m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0;
    float m_NextStatePreviousTime = 0;
    float m_CurrentStateDuration = 0;
    float m_NextStateDuration = 0;
    float m_ExitStateDuration = 0;
    float m_CurrentStateSpeedModifier = 0;
    float m_NextStateSpeedModifier = 0;
    float m_ExitStateSpeedModifier = 0;
    float m_TransitionStartTime = 0;
    float m_TransitionTime = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    // Not packed: the next mixers become the current ones at the next step.
    bool m_SwapPending = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferBasicData(m_MotionSetCount);
        transfer.TransferOffsetPtrArray(m_MotionSetAutoWeightArray, m_MotionSetCount);
        transfer.TransferBasicData(m_CurrentStateIndex);
        transfer.TransferBasicData(m_NextStateIndex);
        transfer.TransferBasicData(m_ExitStateIndex);
        transfer.TransferBasicData(m_TransitionIndex);
        transfer.TransferBasicData(m_TransitionSourceStateIndex);
        transfer.TransferBasicData(m_TransitionType);
        for (float* f : {&m_CurrentStatePreviousTime, &m_NextStatePreviousTime, &m_CurrentStateDuration, &m_NextStateDuration,
                         &m_ExitStateDuration, &m_CurrentStateSpeedModifier, &m_NextStateSpeedModifier, &m_ExitStateSpeedModifier,
                         &m_TransitionStartTime, &m_TransitionTime, &m_TransitionDuration, &m_TransitionOffset})
            transfer.TransferBasicData(*f);
        for (bool* b : {&m_InInterruptedTransition, &m_InTransition, &m_InDynamicTransition, &m_ActiveGotoState, &m_FixedTransition})
            transfer.TransferBasicData(*b);
    }
};

// A layer's pending state change (the controller's play and cross-fade).
struct GotoStateInfo
{
    UInt32 stateID = 0;
    float normalizedTime = 0;
    float transitionDuration = 0;
    float transitionTime = 0;
    float timeOffset = 0;
    bool fixedDuration = false;
};

// The controller playable as the behaviour callbacks see it: code run by a
// message may destroy it, after which IsValid answers false.
class StateMachineBehaviourTarget
{
public:
    virtual bool IsValid() const = 0;
    virtual void SendStateMachineMessage(UInt32 fullPathID, SInt32 layerIndex, SInt32 mask) = 0;

protected:
    ~StateMachineBehaviourTarget() = default;
};

// An override controller's replacement of the clip with instance ID key
// (replacement null: the reference does not resolve).
struct ClipOverride
{
    int key = 0;
    const ControllerClipEntry* replacement = nullptr;
};

struct StateMachineInput
{
    float deltaTime = 0;
    const ClipOverride* clipOverrides = nullptr;
    UInt32 clipOverrideCount = 0;
    ControllerClipTable clipTable;
    float speed = 1;
    ValueArray* values = nullptr;
    // One per motion set: 1 for motion set 0, a synced layer's weight when it affects timing, else 0.
    const float* motionSetWeights = nullptr;
    GotoStateInfo* gotoInfo = nullptr;
    // 0 before the controller's first step with time, 1 during it, 2 after.
    UInt32 evaluationMode = 2;
    StateMachineBehaviourTarget* behaviourTarget = nullptr;
    SInt32 layerIndex = 0;
    BlobAllocator* allocator = nullptr;
};

struct StateMachineOutput
{
    bool ikOnFeet = false;
    SInt32 currentMessages = kNoStateMessage;
    SInt32 nextMessages = kNoStateMessage;
    // One two-input node per motion set (input 0 current state, 1 next), set by the controller.
    director::AnimationPlayable** motionSetNodes = nullptr;
    UInt32 motionSetCount = 0;
    bool interrupted = false;
};

// The machine's transitions in flat arrays, their conditions' parameters
// resolved to value slots once at bind time (see BindStateMachineTransitions).
struct StateMachineTransitionTable;

struct StateMachineWorkspace
{
    UInt32 motionSetCount = 0;
    BlendTreeInput** blendTreeInputs = nullptr;
    BlendTreeOutput** blendTreeOutputs = nullptr;
    BlendTreeWorkspace** blendTreeWorkspaces = nullptr;
    // Set by the controller: its parameters and one consumed flag per bool slot.
    const ValueArrayConstant* valuesConstant = nullptr;
    UInt8* consumedTriggers = nullptr;
    UInt32 consumedTriggerCount = 0;
    // Owned; null until bound. A step uses it only while it was bound for
    // the step's constant and valuesConstant.
    StateMachineTransitionTable* transitionTable = nullptr;
};

// The normalized times a transition is tested between.
struct TransitionTimes
{
    float before = 0;
    float now = 0;
};

// Records. Destroys accept null.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, BlobAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator);
StateMachineOutput* CreateStateMachineOutput(BlobAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator);
// The largest node count of any blend tree of any state for motion sets below the count.
UInt32 GetLargestBlendTreeNodeCount(const StateMachineConstant& constant);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, UInt32 leafCapacity, BlobAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator);
// Builds (or rebuilds) the workspace's transition table for constant and
// valuesConstant. A step whose layer is in no transition then tests every
// transition it could start from the table, and takes the full path only
// when one may fire.
void BindStateMachineTransitions(const StateMachineConstant& constant, const ValueArrayConstant* valuesConstant,
                                 StateMachineWorkspace& workspace, BlobAllocator& allocator);
// The bound table's one block (null and 0 when unbound), for a caller that
// fetches a frame's memory ahead.
const void* GetTransitionTableBlock(const StateMachineWorkspace& workspace, size_t& bytes);
// On by default; off, every step takes the full path (tests compare both).
void SetStateMachineLeanStepEnabled(bool enabled);
bool IsStateMachineLeanStepEnabled();

// Playable wiring.
director::AnimationMixerPlayable* CreateStateMixer(const StateConstant& state, UInt32 motionSet, const ClipOverride* clipOverrides,
                                                   UInt32 clipOverrideCount, const ControllerClipTable& clipTable,
                                                   BlobAllocator& allocator);
void BuildStateMixers(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                      const StateMachineMemory& memory, bool isCurrent);
void SwapNextIntoCurrent(StateMachineOutput& output, StateMachineMemory& memory, BlobAllocator& allocator);
void SetStateMessages(SInt32 mask, const StateMachineMemory& memory, StateMachineOutput& output, bool isCurrent);
// One mixer's share of SetStateMessages: kNoStateMessage clears every clip,
// another mask goes to the weighted clips and clears the others.
void SetMixerMessages(const director::AnimationPlayable& mixer, SInt32 mask);

// Lookups.
// Inline: a step asks it per motion set of every state it times.
inline const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, UInt32 motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const SInt32 index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || UInt32(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}
SInt32 FindStateIndex(const StateMachineConstant& constant, UInt32 id);
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
bool IsAnyStateTransition(const StateMachineMemory& memory);
bool IsBehaviourTargetInvalid(const StateMachineInput& input);

// Evaluation.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray* values);
bool EvaluateSelectorConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* valuesConstant,
                                const ValueArray* values);
bool EvaluateTransition(const TransitionConstant& transition, const TransitionTimes& times, const ValueArrayConstant* valuesConstant,
                        const ValueArray* values, float& overshoot);
// Starts the first transition of the list (up to count) that fires and may
// be taken; overshoot is its overshoot.
bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* list, UInt32 count, const TransitionTimes& times, SInt32 sourceIndex,
                         const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                         StateMachineMemory& memory, StateMachineWorkspace& workspace, float& overshoot);
// The weighted duration of the state's blend trees over the motion sets.
float EvaluateStateMotions(const StateConstant& state, bool isCurrent, const StateMachineInput& input, StateMachineOutput& output,
                           StateMachineWorkspace& workspace);
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace);

// After all state machines of a step: triggers that a taken transition
// consumed are cleared, and so are their flags.
void ResetConsumedTriggers(const ValueArrayConstant& constant, ValueArray& values, UInt8* consumed, UInt32 count);
