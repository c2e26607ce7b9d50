/*
 * Advances one layer by a step: it moves the current state's normalized time on, starts at most
 * one transition, moves the next state while a transition runs, and makes it the current state
 * once the transition time reaches 1. Timing a state evaluates its blend trees first, because
 * their weighted duration turns seconds into normalized time and their leaf weights decide which
 * clips get message masks. A started transition hands its offset and overshoot to the next state's
 * timing through GotoStateInfo and m_ActiveGotoState. Memory switches states at the end of a step,
 * but the mixers follow at the start of a later one. Behaviour callbacks can destroy the
 * controller, so the target is checked again after a message is sent.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachineTransitionTable.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace
{
// The masks are sums of message bits: 1 + 8 + 16 = 25 here, with 2 or 4 in place of the 1 below.
constexpr SInt32 kEnterMessages = 25;  // enter, move, IK
constexpr SInt32 kExitMessages = 26;   // exit, move, IK
constexpr SInt32 kUpdateMessages = 28; // update, move, IK
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Null when there are no values or the parameter is unknown. The slot index in the result is not
// yet checked against the value arrays; the readers below do that.
const ValueConstant* FindParameter(const ValueArrayConstant* constant, const ValueArray* values, UInt32 id)
{
    if (values == nullptr)
        return nullptr;
    const SInt32 index = FindValueIndex(constant, id);
    return index < 0 ? nullptr : &constant->m_ValueArray[index];
}

// Accepts bools and triggers, which share one value array. On failure out keeps what the caller
// put there, so callers can preload a default.
bool ReadBool(const ValueConstant& p, const ValueArray& values, bool& out)
{
    if ((p.m_Type != kBoolType && p.m_Type != kTriggerType) || p.m_Index >= values.m_BoolValues.size())
        return false;
    out = values.m_BoolValues[p.m_Index];
    return true;
}

// Ints are compared as floats, so they are exact only up to a magnitude of 16777216. A bool or
// trigger is no number and fails.
bool ReadNumber(const ValueConstant& p, const ValueArray& values, float& out)
{
    if (p.m_Type == kFloatType && p.m_Index < values.m_FloatValues.size())
        out = values.m_FloatValues[p.m_Index];
    else if (p.m_Type == kInt32Type && p.m_Index < values.m_IntValues.size())
        out = float(values.m_IntValues[p.m_Index]);
    else
        return false;
    return true;
}

// The float parameter id when id is set and names a float.
bool ReadFloatParameter(const StateMachineWorkspace& workspace, const ValueArray* values, UInt32 id, float& out)
{
    // ID 0 means that no parameter is assigned. Callers preload out with their default, such as 1
    // for the speed multiplier.
    if (id == 0)
        return false;
    const ValueConstant* p = FindParameter(workspace.valuesConstant, values, id);
    if (p == nullptr || p->m_Type != kFloatType || p->m_Index >= values->m_FloatValues.size())
        return false;
    out = values->m_FloatValues[p->m_Index];
    return true;
}

// Only flags the triggers; their values stay set until ResetConsumedTriggers runs, so conditions
// tested later in the same step still see them.
void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArray* values, StateMachineWorkspace& workspace)
{
    for (const OffsetPtr<ConditionConstant>& condition : conditions)
    {
        // Only a condition that needs the trigger set uses it up; one that needs it unset leaves
        // it alone.
        if (condition.IsNull() || condition->m_ConditionMode != kConditionIf)
            continue;
        const ValueConstant* p = FindParameter(workspace.valuesConstant, values, condition->m_EventID);
        if (p != nullptr && p->m_Type == kTriggerType && p->m_Index < workspace.consumedTriggerCount)
            workspace.consumedTriggers[p->m_Index] = 1;
    }
}

// Follows a transition's destination through entry and exit selectors to a state index. A dead end
// of any kind (no destination, a bad index, a selector with no open transition, a lost target)
// gives state 0, so the result is a valid index whenever the machine has a state.
UInt32 ResolveDestination(UInt32 destination, const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const UInt32 selectorCount = constant.m_SelectorStateConstantArray.size();
    // Selectors that lead to each other end after one pass over all of them.
    for (UInt32 hop = 0; hop <= selectorCount; ++hop)
    {
        if (IsBehaviourTargetInvalid(input) || destination == kNoDestination)
            return 0;
        // Values below kSelectorStateBase are state indices; from there on they number the
        // selectors. The loop allows one hop more than there are selectors: with two, hops 0 and 1
        // pass through them and hop 2 resolves the state.
        if (destination < kSelectorStateBase)
            return destination < constant.m_StateConstantArray.size() ? destination : 0;
        const UInt32 index = destination - kSelectorStateBase;
        if (index >= selectorCount || constant.m_SelectorStateConstantArray[index].IsNull())
            return 0;
        const SelectorStateConstant& selector = *constant.m_SelectorStateConstantArray[index];
        // Bits add up along the way: a transition starts as 1, so passing an exit and then an
        // entry selector gives 1 | 4 | 2 = 7.
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (input.behaviourTarget != nullptr)
        {
            // Sent before the selector's conditions are read, so they see the parameter values as
            // the callback left them. The callback may also destroy the controller, hence the
            // check that follows.
            input.behaviourTarget->SendStateMachineMessage(selector.m_FullPathID, input.layerIndex, selector.m_IsEntry ? 32 : 64);
            if (IsBehaviourTargetInvalid(input))
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        // The first transition whose conditions hold wins, so the array order is the priority.
        for (const OffsetPtr<SelectorTransitionConstant>& transition : selector.m_TransitionConstantArray)
            if (!transition.IsNull() && EvaluateSelectorConditions(*transition, workspace.valuesConstant, input.values))
            {
                taken = transition.Get();
                break;
            }
        if (taken == nullptr)
            return 0;
        ConsumeTriggers(taken->m_ConditionConstantArray, input.values, workspace);
        destination = taken->m_Destination;
    }
    return 0;
}

director::AnimationPlayable* SidePlayable(const StateMachineOutput& output, UInt32 motionSet, bool isCurrent)
{
    director::AnimationPlayable* node = motionSet < output.motionSetCount ? output.motionSetNodes[motionSet] : nullptr;
    return node != nullptr ? node->GetAnimationInput(isCurrent ? 0 : 1) : nullptr;
}

// True when some connected input has a positive weight. EvaluateStateMotions must have set the
// weights for the answer to fit this step.
bool HasWeightedInput(const director::AnimationPlayable* playable)
{
    for (int k = 0; playable != nullptr && k < playable->GetInputCount(); ++k)
        if (playable->GetAnimationInput(int(k)) != nullptr && playable->GetInputWeight(int(k)) > 0)
            return true;
    return false;
}

// Which side of the state machine a state's time is stepped for.
struct StateTimeSide
{
    bool isCurrent;
    // Set in the step that starts a requested cross-fade: the state then starts at the stored next
    // time instead of advancing from it.
    bool useOffset;
    // The side's masks are first cleared as SetStateMessages clears them (up
    // to the first motion set without a mixer), in the same walk that marks
    // the weighted clips: the step's start leaves that side to it.
    bool clearMessages;
};

// Steps one state's normalized time and passes time, speed and message masks to its clips. On
// entry the side's previous time is that of the last step; on return it is the time reached now.
void UpdateStateTime(const StateConstant& state, const StateTimeSide& side, const StateMachineInput& input, StateMachineOutput& output,
                     StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const bool isCurrent = side.isCurrent;
    float& previous = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& duration = isCurrent ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& modifier = isCurrent ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
    // Must come first: besides the duration it sets the mixer weights that the clip loop below
    // tests.
    float D = EvaluateStateMotions(state, isCurrent, input, output, workspace);
    // A state without any duration counts as one second long, which keeps the divisions below
    // defined.
    if (!(D != 0) || std::isnan(D))
        D = 1;
    float m = 1;
    ReadFloatParameter(workspace, input.values, state.m_SpeedParamID, m);
    if (std::isnan(m))
        m = 0;
    modifier = m;
    // The state's own speed counts by magnitude here and its sign goes to the clips instead; a
    // negative multiplier or input speed still runs the time backwards.
    float s = std::abs(state.m_Speed) * m * input.speed;
    // A NaN speed stops the state instead of spreading into its times.
    if (std::isnan(s))
        s = 0;
    // With D = 2 and s = 0.5 the state lasts 4 seconds, and a frame of 0.1 s advances it by 0.1 *
    // 0.5 / 2 = 0.025. At speed 0 it never ends, so the duration is infinite.
    duration = s == 0 ? kInfinity : D / std::abs(s);
    const float delta = input.deltaTime * s / D;
    GotoStateInfo& gotoInfo = *input.gotoInfo;
    // timeOffset is in seconds and becomes a share of this state's duration.
    const float offset = std::isinf(duration) ? 0.0f : gotoInfo.timeOffset / duration;
    float n;
    // EvaluateTransitions leaves the flag set with stateID 0 to start a state here. An overshoot
    // worth 0.2 s into a 4 s state gives 0.05; with a transition offset of 0.25 the state starts
    // at 0.3. The flag and offset are cleared so that the next step advances normally.
    if (memory.m_ActiveGotoState && gotoInfo.stateID == 0)
    {
        n = offset + gotoInfo.normalizedTime;
        previous = n - delta;
        memory.m_ActiveGotoState = false;
        gotoInfo.timeOffset = 0;
    }
    else if (side.useOffset)
    {
        // EvaluateStateMachine has already stored the requested start time in
        // m_NextStatePreviousTime.
        n = offset + memory.m_NextStatePreviousTime;
        previous = n - delta;
        gotoInfo.timeOffset = 0;
    }
    else
        n = previous + delta;

    // Only the controller's first step with time counts as entering a state here; a state entered
    // through a transition gets its enter mask from the code that starts it.
    const SInt32 entered = input.evaluationMode == 1 ? kEnterMessages : kUpdateMessages;
    const UInt32 sets = std::min(output.motionSetCount, memory.m_MotionSetCount);
    // Read once: the clip writes below could otherwise alias them.
    const bool writeDefaults = state.m_WriteDefaultValues;
    // before is copied because previous is overwritten at the end of this method.
    const float speed = state.m_Speed, before = previous, stateLength = duration;
    bool clearing = side.clearMessages;
    // Motion sets beyond the memory's count are visited only for clearing, and only until that
    // stops at a missing mixer.
    for (UInt32 i = 0; i < output.motionSetCount && (i < sets || clearing); ++i)
    {
        director::AnimationPlayable* mixer = SidePlayable(output, i, isCurrent);
        if (mixer == nullptr)
        {
            clearing = false;
            continue;
        }
        const bool isMixer = i < sets && mixer->GetKind() == director::AnimationPlayable::kMixerPlayable;
        // A side that is no mixer, such as a held pose, or a set without a blend tree has no clips
        // to time, so at most its masks are cleared.
        if (!isMixer || GetStateBlendTree(state, i) == nullptr)
        {
            if (clearing)
                SetMixerMessages(*mixer, kNoStateMessage);
        }
        else
            for (int j = 0; j < mixer->GetInputCount(); ++j)
            {
                director::AnimationPlayable* p = mixer->GetAnimationInput(int(j));
                if (p == nullptr || p->GetKind() != director::AnimationPlayable::kClipPlayable)
                    continue;
                AnimationClipPlayable& clip = *static_cast<AnimationClipPlayable*>(p);
                if (!clip.PlaysAnimationClip())
                {
                    if (clearing)
                        clip.SetMessageMask(kNoStateMessage);
                    continue;
                }
                // While clearing, the old mask counts as none, so a weighted clip goes straight to
                // the new mask. Otherwise a mask already given in this step stays.
                const SInt32 held = clearing ? kNoStateMessage : clip.m_MessageMask;
                clip.SetMessageMask((held & kNoStateMessage) != 0 && mixer->GetInputWeight(int(j)) > 0 ? entered : held);
                const float length = clip.GetClip()->length;
                // All clips of the state share n, so clips of different lengths stay in phase. n
                // is not wrapped: 2.25 on a 2 s clip gives 4.5 s.
                clip.m_Time = length * n;
                clip.m_PreviousTime = length * before;
                clip.m_Memory = &memory;
                clip.m_WriteDefaultValues = writeDefaults;
                clip.m_NormalizedTime = n;
                clip.m_StateLength = stateLength;
                clip.m_StateSpeed = speed;
                clip.m_StateSpeedMultiplier = m;
            }
        // A state with nothing to play that does not write defaults gets a pose snapshot, marked
        // for capture, as its input. This needs an allocator.
        if (isMixer && mixer->GetInputCount() == 0 && !writeDefaults && input.allocator != nullptr)
        {
            director::AnimationPoseSnapshotPlayable* pose =
                director::AnimationPlayable::Create<director::AnimationPoseSnapshotPlayable>(*input.allocator);
            pose->SetCapturePending();
            ConnectStatePlayable(pose, mixer, -1);
        }
    }
    SInt32& sideMessages = isCurrent ? output.currentMessages : output.nextMessages;
    // Replaces only an empty mask, so the enter mask of a state that a transition has just started
    // is kept.
    if ((sideMessages & kNoStateMessage) != 0)
        sideMessages = entered;
    previous = n;
}

// Cross-fades each motion set by the transition time, which may have run past 1 and is clamped.
// Both sides must have been evaluated first, because the choice below rests on their clip weights.
void SetTransitionWeights(StateMachineOutput& output, StateMachineMemory& memory)
{
    const float w = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    for (UInt32 i = 0; i < std::min(output.motionSetCount, memory.m_MotionSetCount); ++i)
    {
        director::AnimationPlayable* node = output.motionSetNodes[i];
        if (node == nullptr)
            continue;
        // An interrupted transition fades from what stood on the current side, so that side counts
        // as filled even when it holds no weighted clips.
        const bool current = memory.m_InInterruptedTransition || HasWeightedInput(node->GetAnimationInput(0));
        const bool next = HasWeightedInput(node->GetAnimationInput(1));
        // Both sides or neither play something: blend inside the node, for example 0.75 and 0.25
        // at w = 0.25. The set's auto weight stays as EvaluateStateMachine set it.
        if (current == next)
        {
            node->SetInputWeight(0, 1 - w);
            node->SetInputWeight(1, w);
        }
        else if (next)
        {
            node->SetInputWeight(0, 0);
            node->SetInputWeight(1, 1);
            // With only one side playing, that side gets the node's full weight and the fade moves
            // to the motion set's auto weight, so the set as a whole fades in here and out in the
            // branch below.
            autoWeights[i] = w;
        }
        else
        {
            node->SetInputWeight(0, 1);
            node->SetInputWeight(1, 0);
            autoWeights[i] = 1 - w;
        }
    }
}

// Freezes the current side when a transition is interrupted, so that the new transition blends
// from a held pose. Without an allocator nothing changes.
void ReplaceCurrentByHeldPoses(const StateMachineInput& input, StateMachineOutput& output)
{
    for (UInt32 i = 0; i < output.motionSetCount && input.allocator != nullptr; ++i)
    {
        director::AnimationPlayable* node = output.motionSetNodes[i];
        if (node == nullptr)
            continue;
        if (director::AnimationPlayable* old = node->GetAnimationInput(0))
        {
            // Disconnect first, so that the node does not keep an input that is being destroyed.
            director::Playable::Disconnect(node, 0);
            DestroyStatePlayable(old, *input.allocator);
        }
        director::AnimationPoseSnapshotPlayable* held =
            director::AnimationPlayable::Create<director::AnimationPoseSnapshotPlayable>(*input.allocator);
        held->SetCapturePending();
        ConnectStatePlayable(held, node, 0);
    }
}

// A state index out of range gives an empty list. The state entry itself must not be null.
const OffsetPtr<TransitionConstant>* ListOf(const StateMachineConstant& constant, UInt32 stateIndex, UInt32& count)
{
    if (stateIndex >= constant.m_StateConstantArray.size())
    {
        count = 0;
        return nullptr;
    }
    const StateConstant& state = *constant.m_StateConstantArray[stateIndex];
    count = state.m_TransitionConstantArray.size();
    return state.m_TransitionConstantArray.begin();
}
} // namespace

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray* values)
{
    // An unknown parameter fails in every mode, including the negated ones: "if not" on a missing
    // bool is false.
    const ValueConstant* p = FindParameter(valuesConstant, values, condition.m_EventID);
    if (p == nullptr)
        return false;
    bool flag = false;
    float number = 0;
    switch (condition.m_ConditionMode)
    {
    case kConditionIf: return ReadBool(*p, *values, flag) && flag;
    case kConditionIfNot: return ReadBool(*p, *values, flag) && !flag;
    case kConditionGreater: return ReadNumber(*p, *values, number) && number > condition.m_EventThreshold;
    case kConditionLess: return ReadNumber(*p, *values, number) && number < condition.m_EventThreshold;
    // Equality tests are for ints only; a float parameter fails both this mode and the next.
    case kConditionEquals: return p->m_Type == kInt32Type && ReadNumber(*p, *values, number) && number == condition.m_EventThreshold;
    case kConditionNotEqual: return p->m_Type == kInt32Type && ReadNumber(*p, *values, number) && number != condition.m_EventThreshold;
    default: return false;
    }
}

// An empty condition list passes, which makes such a transition a fallback; EvaluateTransition
// treats an empty list differently. A null condition fails the whole list.
bool EvaluateSelectorConditions(const SelectorTransitionConstant& transition, const ValueArrayConstant* valuesConstant,
                                const ValueArray* values)
{
    for (const OffsetPtr<ConditionConstant>& condition : transition.m_ConditionConstantArray)
        if (condition.IsNull() || !EvaluateCondition(*condition, valuesConstant, values))
            return false;
    return true;
}

bool EvaluateTransition(const TransitionConstant& transition, const TransitionTimes& times, const ValueArrayConstant* valuesConstant,
                        const ValueArray* values, float& overshoot)
{
    // With neither conditions nor an exit time a transition never fires. With an exit time that
    // test replaces this start value, and the conditions must then hold as well.
    bool fired = !transition.m_ConditionConstantArray.empty();
    overshoot = 0;
    if (transition.m_HasExitTime)
        fired = ExitTimeFires(transition.m_ExitTime, times.before, times.now, overshoot);
    if (!fired)
        return false;
    // overshoot may already be set when a condition fails here, so it means something only when
    // the result is true.
    for (const OffsetPtr<ConditionConstant>& condition : transition.m_ConditionConstantArray)
        if (condition.IsNull() || !EvaluateCondition(*condition, valuesConstant, values))
            return false;
    return true;
}

bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* list, UInt32 count, const TransitionTimes& times, SInt32 sourceIndex,
                         const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                         StateMachineMemory& memory, StateMachineWorkspace& workspace, float& overshoot)
{
    for (UInt32 i = 0; list != nullptr && i < count; ++i)
    {
        const TransitionConstant* t = list[i].Get();
        if (t == nullptr || !EvaluateTransition(*t, times, workspace.valuesConstant, input.values, overshoot))
            continue;
        // Outside a transition, a transition back to the current state needs permission. The raw
        // destination is compared, so one that reaches the current state through a selector is not
        // held back.
        if (!t->m_CanTransitionToSelf && !memory.m_InTransition && t->m_DestinationState == memory.m_CurrentStateIndex)
            continue;
        ConsumeTriggers(t->m_ConditionConstantArray, input.values, workspace);
        // Must be read before the next line sets m_InTransition: a transition that starts while
        // another runs is an interrupted one.
        memory.m_InInterruptedTransition = memory.m_InTransition;
        memory.m_InTransition = true;
        // Reset before resolving, because ResolveDestination adds its selector bits to this value.
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = ResolveDestination(t->m_DestinationState, constant, input, memory, workspace);
        if (IsBehaviourTargetInvalid(input))
            return false;
        // The index counts within the list being searched, so it has meaning only together with
        // the source state; the source is -1 for any-state transitions.
        memory.m_TransitionIndex = SInt32(i);
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionDuration = t->m_TransitionDuration;
        memory.m_TransitionOffset = t->m_TransitionOffset;
        memory.m_TransitionTime = 0;
        memory.m_TransitionStartTime = t->m_HasExitTime ? t->m_ExitTime : times.now;
        // Together with stateID 0 this makes UpdateStateTime start the next state from
        // normalizedTime and timeOffset.
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = t->m_HasFixedDuration;
        GotoStateInfo& gotoInfo = *input.gotoInfo;
        gotoInfo.stateID = 0;
        gotoInfo.normalizedTime = memory.m_TransitionOffset;
        // Turns the overshoot from normalized time into seconds: 0.1 of a 2 s state is 0.2 s. An
        // infinite duration is left out because infinity times an overshoot of 0 would be NaN.
        gotoInfo.timeOffset = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : overshoot * memory.m_CurrentStateDuration;
        output.nextMessages = kEnterMessages;
        return true;
    }
    // Candidates that failed may have left a value behind, and the caller uses it in the
    // transition time.
    overshoot = 0;
    return false;
}

float EvaluateStateMotions(const StateConstant& state, bool isCurrent, const StateMachineInput& input, StateMachineOutput& output,
                           StateMachineWorkspace& workspace)
{
    // The parameters replace the state's own mirror flag and cycle offset only when they can be
    // read with the right type.
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        if (const ValueConstant* p = FindParameter(workspace.valuesConstant, input.values, state.m_MirrorParamID))
            ReadBool(*p, *input.values, mirror);
    float cycleOffset = state.m_CycleOffset;
    ReadFloatParameter(workspace, input.values, state.m_CycleOffsetParamID, cycleOffset);
    cycleOffset = std::isnan(cycleOffset) ? 0.0f : std::clamp(cycleOffset, 0.0f, 1.0f);

    const UInt32 sets = workspace.motionSetCount;
    float duration = 0;
    for (UInt32 i = 0; i < sets; ++i)
    {
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        if (tree == nullptr)
            continue;
        director::AnimationPlayable* side = SidePlayable(output, i, isCurrent);
        director::AnimationMixerPlayable* mixer = side != nullptr && side->GetKind() == director::AnimationPlayable::kMixerPlayable
                                                      ? static_cast<director::AnimationMixerPlayable*>(side)
                                                      : nullptr;
        // Only the leaves written below get a weight again; without this reset a clip that dropped
        // out of the blend would keep playing.
        for (int k = 0; mixer != nullptr && k < mixer->GetInputCount(); ++k)
            mixer->SetInputWeight(int(k), 0);
        const BlendTreeOutput& treeOutput = *workspace.blendTreeOutputs[i];
        EvaluateMotionSetBlendTree(*tree, i, input.values, input.clipTable, workspace);
        // Read once: the clip writes below could otherwise alias them.
        const BlendTreeLeafOutput* const leaves = treeOutput.m_Items;
        const UInt32 leafCount = mixer != nullptr ? treeOutput.m_Count : 0;
        const float speed = state.m_Speed;
        const UInt32 nameID = state.m_NameID, pathID = state.m_PathID, fullPathID = state.m_FullPathID, tagID = state.m_TagID;
        const bool loop = state.m_Loop;
        // A clip ID of -1 ends the list before its count is reached.
        for (UInt32 l = 0; l < leafCount && leaves[l].m_ClipID != -1; ++l)
        {
            const BlendTreeLeafOutput& leaf = leaves[l];
            const SInt32 at = mixer->GetLeafInput(leaf.m_LeafIndex);
            if (at < 0)
                continue;
            mixer->SetInputWeight(at, leaf.m_Weight);
            director::AnimationPlayable* p = mixer->GetAnimationInput(at);
            if (p == nullptr || p->GetKind() != director::AnimationPlayable::kClipPlayable)
                continue;
            AnimationClipPlayable& clip = *static_cast<AnimationClipPlayable*>(p);
            // The signed state speed goes in here, unlike in UpdateStateTime, which times the
            // state by its magnitude.
            clip.m_Speed = leaf.m_TimeScale * speed;
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            clip.m_Mirror = leaf.m_Mirror != mirror;
            // Mirroring the state shifts its clips by half a cycle. The sum is not wrapped here:
            // 0.75 + 0.5 + 0.5 gives 1.75.
            clip.m_CycleOffset = leaf.m_CycleOffset + cycleOffset + (mirror ? 0.5f : 0.0f);
            clip.m_StateNameID = nameID;
            clip.m_StatePathID = pathID;
            clip.m_StateFullPathID = fullPathID;
            clip.m_StateTagID = tagID;
            clip.m_StateLoop = loop;
        }
        const float weight = input.motionSetWeights != nullptr ? input.motionSetWeights[i] : (i == 0 ? 1.0f : 0.0f);
        // Each later motion set with a tree takes its share from the earlier ones. With weights 1
        // and 0.25 and durations 2 and 4, the sum is 1 * 2 * 0.75 + 0.25 * 4 = 2.5.
        float later = 1;
        for (UInt32 j = i + 1; j < sets; ++j)
            if (GetStateBlendTree(state, j) != nullptr)
                later *= 1 - (input.motionSetWeights != nullptr ? input.motionSetWeights[j] : 0.0f);
        duration += weight * treeOutput.m_Duration * later;
    }
    return duration;
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& suppliedInput, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    GotoStateInfo localGoto;
    StateMachineInput input = suppliedInput;
    // The code below uses gotoInfo without testing it, so a caller that passes none gets one that
    // lasts for this step.
    if (input.gotoInfo == nullptr)
        input.gotoInfo = &localGoto;
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    const UInt32 sets = std::min(memory.m_MotionSetCount, constant.m_MotionSetCount);

    output.interrupted = false;
    const UInt32 stateCount = constant.m_StateConstantArray.size();
    // With no valid state the layer contributes nothing: its motion sets get weight 0.
    if (stateCount == 0 || memory.m_CurrentStateIndex >= stateCount || memory.m_NextStateIndex >= stateCount)
    {
        for (UInt32 i = 0; i < sets; ++i)
            autoWeights[i] = 0;
        return;
    }
    output.currentMessages = output.nextMessages = kNoStateMessage;
    // The current side is cleared where its time is updated, or below.
    SetStateMessages(kNoStateMessage, memory, output, false);

    const float scaled = input.speed * input.deltaTime;
    // Before the current state is timed, the mixers catch up with the state that memory made
    // current when the last transition ended.
    if (memory.m_SwapPending && input.allocator != nullptr)
        SwapNextIntoCurrent(output, memory, *input.allocator);
    director::AnimationPlayable* first = output.motionSetCount > 0 ? output.motionSetNodes[0] : nullptr;
    if (first != nullptr && (first->GetInputCount() == 0 || first->GetAnimationInput(0) == nullptr))
        BuildStateMixers(constant, input, output, memory, true);
    // Undoes the transition weights of the previous step; SetTransitionWeights sets them again
    // while a transition runs.
    for (UInt32 i = 0; i < output.motionSetCount; ++i)
        if (output.motionSetNodes[i] != nullptr)
            output.motionSetNodes[i]->SetInputWeight(0, 1);

    const StateConstant& current = *constant.m_StateConstantArray[memory.m_CurrentStateIndex];
    // Copied because UpdateStateTime overwrites it. Together with the new time it gives the
    // interval in which exit times are tested.
    const float before = memory.m_CurrentStatePreviousTime;
    // In an interrupted transition the current state's time stands still, and only its message
    // masks are cleared.
    if (!memory.m_InInterruptedTransition)
        UpdateStateTime(current, {.isCurrent = true, .useOffset = false, .clearMessages = true}, input, output, memory, workspace);
    else
        SetStateMessages(kNoStateMessage, memory, output, true);
    output.ikOnFeet = current.m_IKOnFeet;
    for (UInt32 i = 0; i < sets; ++i)
        autoWeights[i] = memory.m_InInterruptedTransition || HasWeightedInput(SidePlayable(output, i, true)) ? 1.0f : 0.0f;

    // Taken before a goto or a new transition sets m_InTransition, since it decides whether either
    // one is an interruption.
    const bool wasInTransition = memory.m_InTransition;
    bool started = false;
    GotoStateInfo& gotoInfo = *input.gotoInfo;
    if (memory.m_ActiveGotoState)
    {
        const SInt32 k = FindStateIndex(constant, gotoInfo.stateID);
        if (k >= 0)
        {
            // A requested change has no transition constant, hence -1 for both. With started set,
            // the condition-driven transitions are skipped for this step.
            memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = UInt32(k);
            memory.m_TransitionDuration = gotoInfo.transitionDuration;
            memory.m_TransitionOffset = gotoInfo.normalizedTime;
            memory.m_TransitionTime = gotoInfo.transitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = gotoInfo.fixedDuration;
            memory.m_NextStatePreviousTime = gotoInfo.normalizedTime + memory.m_TransitionTime;
            memory.m_InInterruptedTransition = output.interrupted = wasInTransition;
            output.nextMessages = kEnterMessages;
            started = true;
        }
    }
    // Before the first step with time, only a requested change goes on; conditions and exit times
    // are not tested.
    if (input.evaluationMode == 0 && !memory.m_InDynamicTransition)
        return;

    // A layer in no transition whose transitions all stay shut this frame
    // ends here: the table tests them without the constants' lookups.
    const StateMachineTransitionTable* table = workspace.transitionTable;
    // The table counts only while it was bound for this very constant and these parameters;
    // otherwise the full path below decides.
    if (table != nullptr && !memory.m_InTransition && !started && memory.m_TransitionIndex < 0 && input.values != nullptr &&
        table->constant == &constant && table->valuesConstant == workspace.valuesConstant && table->stateCount == stateCount &&
        IsStateMachineLeanStepEnabled())
    {
        const TransitionTimes times{before, memory.m_CurrentStatePreviousTime};
        const UInt32 state = memory.m_CurrentStateIndex;
        // Any-state transitions lie after those of the last state, from stateFirst[stateCount] to
        // the end; a state's own run up to the first of the next state.
        if (!AnyLeanTransitionFires(*table, table->stateFirst[stateCount], table->transitionCount, times, *input.values) &&
            !AnyLeanTransitionFires(*table, table->stateFirst[state], table->stateFirst[state + 1], times, *input.values))
            return;
    }

    // One transition at most per step, so cycles of instant transitions cannot loop.
    float overshoot = 0;
    const TransitionConstant* running = GetActiveTransition(constant, memory);
    int passes = 2, kind = 0, limit = 0;
    SInt32 source = 0;
    if (running != nullptr)
    {
        source = running->m_InterruptionSource;
        // Without a running transition the passes are any state, then the current state.
        // Interruption source 1 adds the current state's list, 2 the next state's, 3 both with the
        // current first, 4 both with the next first; any other value allows no interruption.
        passes = source == 1 || source == 2 ? 2 : source == 3 || source == 4 ? 3 : 0;
        // 0 means the running transition came from any state, 1 from the current state, 2 from
        // another state.
        if (!IsAnyStateTransition(memory))
            kind = memory.m_TransitionSourceStateIndex == SInt32(memory.m_CurrentStateIndex) ? 1 : 2;
        if (kind != 0)
        {
            // limit is the pass that searches the list matching kind, or -1 if no pass does.
            // Source 4 with kind 1 gives 2, because the current state's list comes last there.
            switch (source)
            {
            case 1: limit = kind == 1 ? 1 : -1; break;
            case 2: limit = kind == 2 ? 1 : -1; break;
            case 3: limit = kind == 1 ? 1 : 2; break;
            case 4: limit = kind == 2 ? 1 : 2; break;
            default: limit = -1; break;
            }
        }
    }
    const SInt32 runningIndex = memory.m_TransitionIndex;
    const bool ordered = running != nullptr && running->m_OrderedInterruption;
    for (int r = 0; r < passes && !memory.m_InDynamicTransition && !started; ++r)
    {
        // 0 any state, 1 current state, 2 next state.
        int list = 0;
        if (r > 0)
        {
            if (running == nullptr)
                list = 1;
            else if (source == 1)
                list = 1;
            else if (source == 2)
                list = 2;
            else if (source == 3)
                list = r == 1 ? 1 : 2;
            else
                list = r == 1 ? 2 : 1;
        }
        UInt32 count = 0;
        const OffsetPtr<TransitionConstant>* transitions = nullptr;
        SInt32 sourceIndex = -1;
        if (list == 0)
        {
            transitions = constant.m_AnyStateTransitionConstantArray.begin();
            count = constant.m_AnyStateTransitionConstantArray.size();
        }
        else
        {
            sourceIndex = SInt32(list == 1 ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
            transitions = ListOf(constant, UInt32(sourceIndex), count);
        }
        if (wasInTransition && ordered)
        {
            // Ordered interruption lets only earlier entries interrupt. With source 3 and entry 2
            // of the current state running, the any-state list is searched in full, the current
            // state's entries 0 and 1 follow, and the next state's list is skipped. As unsigned, a
            // limit of -1 is the largest value and blocks nothing.
            if (UInt32(limit) < UInt32(r))
                count = 0;
            else if (limit == r && kind != 2)
                count = std::min(count, UInt32(std::max(runningIndex, 0)));
        }
        TransitionTimes times;
        if (list == 2)
        {
            times.now = memory.m_NextStatePreviousTime;
            // The next state has not been stepped yet, so its interval is worked back from its
            // stored time: at 0.5 with 0.1 s of a 2 s state it starts at 0.45.
            times.before = std::isinf(memory.m_NextStateDuration) || memory.m_NextStateDuration == 0
                               ? times.now
                               : times.now - scaled / memory.m_NextStateDuration;
        }
        else
        {
            times.now = memory.m_CurrentStatePreviousTime;
            times.before = before;
        }
        started = EvaluateTransitions(transitions, count, times, sourceIndex, constant, input, output, memory, workspace, overshoot);
        if (IsBehaviourTargetInvalid(input))
            return;
        output.interrupted = started && wasInTransition;
        // Must happen before the next side is rebuilt below, so that the new transition fades from
        // held poses.
        if (output.interrupted)
            ReplaceCurrentByHeldPoses(input, output);
    }

    if (!memory.m_InTransition)
        return;
    const StateConstant& next = *constant.m_StateConstantArray[std::min(memory.m_NextStateIndex, stateCount - 1)];
    // Also builds the next side when memory says that a transition runs but no next playable is
    // connected.
    if (started || first == nullptr || first->GetInputCount() < 2 || first->GetAnimationInput(1) == nullptr)
    {
        BuildStateMixers(constant, input, output, memory, false);
        SetStateMessages(kEnterMessages, memory, output, false);
    }
    const TransitionConstant* active = GetActiveTransition(constant, memory);
    const bool fixed = memory.m_FixedTransition || (active != nullptr && active->m_HasFixedDuration);
    // A fixed transition's duration is in seconds, otherwise in units of the current state's
    // duration. With 0.25, a 2 s state and a 0.1 s frame, the time advances by 0.1 / 0.25 = 0.4
    // when fixed and by 0.05 / 0.25 = 0.2 when not.
    const float a = fixed ? 1.0f : (memory.m_CurrentStateDuration == 0 ? 1.0f : memory.m_CurrentStateDuration);
    const bool transitionStarted = started && !memory.m_InDynamicTransition;
    // A transition that starts in this step advances only by its overshoot, the part past its exit
    // time; a requested change takes the whole frame.
    const float step = transitionStarted || std::isinf(a) ? 0.0f : scaled / a;
    // Converts the normalized overshoot to seconds for a fixed transition, to match step.
    const float b = fixed && !std::isinf(memory.m_CurrentStateDuration) ? memory.m_CurrentStateDuration : 1.0f;
    // A duration of 0 adds the whole transition at once, which avoids the division.
    if (memory.m_TransitionDuration == 0)
        memory.m_TransitionTime += 1;
    else
    {
        const float advance = (b * overshoot + step) / memory.m_TransitionDuration;
        if (!std::isnan(advance))
            memory.m_TransitionTime += advance;
    }
    // Sets the next side's clip weights, so it must come before SetTransitionWeights, which reads
    // them.
    UpdateStateTime(next, {.isCurrent = false, .useOffset = memory.m_InDynamicTransition && started, .clearMessages = false}, input, output,
                    memory, workspace);
    output.ikOnFeet |= next.m_IKOnFeet;
    SetTransitionWeights(output, memory);
    if (memory.m_TransitionTime >= 1)
    {
        // The exit fields take the old state's values before the lines below overwrite them.
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        output.currentMessages = kExitMessages;
        // The old state's mixers are still on the current side here, so its weighted clips get the
        // exit mask.
        SetStateMessages(kExitMessages, memory, output, true);
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_TransitionTime = 0;
        memory.m_TransitionSourceStateIndex = memory.m_TransitionIndex = -1;
        memory.m_TransitionOffset = 0;
        memory.m_InInterruptedTransition = memory.m_InTransition = memory.m_InDynamicTransition = false;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        // Only memory has moved on; the playables are swapped at the start of a later step that
        // has an allocator, which keeps the outgoing clips connected for this one.
        memory.m_SwapPending = true;
    }
}
