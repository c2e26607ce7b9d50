/*
 * Creates and frees the blob-allocated records a state machine runs on, and builds the playables
 * that play its states. For a motion set, the output holds a node whose input 0 carries the
 * current state's mixer and input 1 the next state's. BuildStateMixers fills one of these sides,
 * and SwapNextIntoCurrent later moves side 1 to side 0. The remaining functions look up states and
 * transitions by the indices kept in the memory record, set message masks on clips, and clear used
 * triggers.
 */
#include <algorithm>
#include <new>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachineTransitionTable.h"


StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, BlobAllocator& allocator)
{
    StateMachineMemory* memory = NewBlobBlock<StateMachineMemory>(allocator, 1);
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    // The weight array has one float per motion set, so its length must stay equal to
    // m_MotionSetCount set just above.
    memory->m_MotionSetAutoWeightArray.Set(NewBlobBlock<float>(allocator, constant.m_MotionSetCount));
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The array goes first because the pointer to it is stored in the record freed next.
    FreeBlobBlock(allocator, memory->m_MotionSetAutoWeightArray.Get());
    FreeBlobBlock(allocator, memory);
}

// Allocates the bare record: the motion set count and nodes are not filled in here, and the
// matching destroy function does not release the nodes either.
StateMachineOutput* CreateStateMachineOutput(BlobAllocator& allocator) { return NewBlobBlock<StateMachineOutput>(allocator, 1); }

void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator) { FreeBlobBlock(allocator, output); }

// Takes the maximum over the states and their motion sets, because a blend tree workspace is made
// per motion set, not per state, and so must fit the biggest tree. Trees of 3, 7 and 5 nodes give
// 7; null states and missing trees are skipped, and with no tree at all the result is 0.
UInt32 GetLargestBlendTreeNodeCount(const StateMachineConstant& constant)
{
    UInt32 largest = 0;
    for (const OffsetPtr<StateConstant>& state : constant.m_StateConstantArray)
        for (UInt32 m = 0; !state.IsNull() && m < constant.m_MotionSetCount; ++m)
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, m))
                largest = std::max(largest, tree->m_NodeArray.size());
    return largest;
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, UInt32 leafCapacity, BlobAllocator& allocator)
{
    StateMachineWorkspace* workspace = NewBlobBlock<StateMachineWorkspace>(allocator, 1);
    const UInt32 sets = constant.m_MotionSetCount;
    const UInt32 nodes = GetLargestBlendTreeNodeCount(constant);
    // The count is kept in the workspace because DestroyStateMachineWorkspace gets no constant and
    // loops by this value over the three parallel arrays.
    workspace->motionSetCount = sets;
    workspace->blendTreeInputs = NewBlobBlock<BlendTreeInput*>(allocator, sets);
    workspace->blendTreeOutputs = NewBlobBlock<BlendTreeOutput*>(allocator, sets);
    workspace->blendTreeWorkspaces = NewBlobBlock<BlendTreeWorkspace*>(allocator, sets);
    for (UInt32 i = 0; i < sets; ++i)
    {
        workspace->blendTreeInputs[i] = CreateBlendTreeInput(allocator);
        workspace->blendTreeOutputs[i] = CreateBlendTreeOutput(leafCapacity, allocator);
        workspace->blendTreeWorkspaces[i] = CreateBlendTreeWorkspace(nodes, allocator);
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The elements are destroyed before the arrays that hold their pointers. The transition table
    // is also released with the workspace, although CreateStateMachineWorkspace does not build it.
    for (UInt32 i = 0; i < workspace->motionSetCount; ++i)
    {
        DestroyBlendTreeInput(workspace->blendTreeInputs[i], allocator);
        DestroyBlendTreeOutput(workspace->blendTreeOutputs[i], allocator);
        DestroyBlendTreeWorkspace(workspace->blendTreeWorkspaces[i], allocator);
    }
    FreeBlobBlock(allocator, workspace->blendTreeInputs);
    FreeBlobBlock(allocator, workspace->blendTreeOutputs);
    FreeBlobBlock(allocator, workspace->blendTreeWorkspaces);
    DestroyStateMachineTransitionTable(workspace->transitionTable, allocator);
    FreeBlobBlock(allocator, workspace);
}

// Builds a mixer with one clip playable per leaf that has a clip, plus a map from leaf number to
// mixer input. With leaves A, B and C where B has no clip, the map is 0, -1, 1. A state with no
// tree for the motion set still gets a mixer, with no inputs.
director::AnimationMixerPlayable* CreateStateMixer(const StateConstant& state, UInt32 motionSet, const ClipOverride* clipOverrides,
                                                   UInt32 clipOverrideCount, const ControllerClipTable& clipTable, BlobAllocator& allocator)
{
    director::AnimationMixerPlayable* mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(allocator);
    const BlendTreeConstant* tree = GetStateBlendTree(state, motionSet);
    if (tree == nullptr)
        return mixer;
    // Leaves count in node order, with a clip or not, as the blend-tree outputs number them.
    std::vector<SInt32> leafInputs;
    for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
    {
        if (node.IsNull() || !node->IsLeaf())
            continue;
        // The slot is added before the clip lookup, so a leaf without a clip keeps its place as -1
        // and later leaves keep their numbers.
        leafInputs.push_back(-1);
        const ControllerClipEntry* clip = clipTable.Find(node->m_ClipID);
        if (clip == nullptr)
            continue;
        // The first entry with a matching key decides, even if it has no usable replacement, in
        // which case the original clip stays. Stopping there also means a replacement is not
        // itself looked up for another override.
        for (UInt32 i = 0; clipOverrides != nullptr && i < clipOverrideCount; ++i)
            if (clipOverrides[i].key == clip->instanceID)
            {
                if (clipOverrides[i].replacement != nullptr && clipOverrides[i].replacement->clip != nullptr)
                    clip = clipOverrides[i].replacement;
                break;
            }
        AnimationClipPlayable* playable = director::AnimationPlayable::Create<AnimationClipPlayable>(allocator);
        playable->SetClip(clip);
        playable->Initialize();
        // The input count is read before connecting, when it equals the index the new playable is
        // about to take.
        leafInputs.back() = SInt32(mixer->GetInputCount());
        ConnectStatePlayable(playable, mixer, -1);
    }
    mixer->SetLeafInputs(std::move(leafInputs));
    return mixer;
}

// Builds mixers for the current or the next state and connects them to input 0 or 1 of the motion
// set nodes. A state index out of range or a null allocator leaves the nodes untouched.
void BuildStateMixers(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                      const StateMachineMemory& memory, bool isCurrent)
{
    const UInt32 stateIndex = isCurrent ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    if (stateIndex >= constant.m_StateConstantArray.size() || input.allocator == nullptr)
        return;
    const StateConstant& state = *constant.m_StateConstantArray[stateIndex];
    const int side = isCurrent ? 0 : 1;
    // The smaller count keeps i within both the constant's motion sets and the output's node
    // array.
    const UInt32 sets = std::min(constant.m_MotionSetCount, output.motionSetCount);
    for (UInt32 i = 0; i < sets; ++i)
    {
        director::AnimationPlayable* node = output.motionSetNodes[i];
        if (node == nullptr)
            continue;
        director::AnimationMixerPlayable* mixer =
            CreateStateMixer(state, i, input.clipOverrides, input.clipOverrideCount, input.clipTable, *input.allocator);
        // A playable left on the side would be lost: it is replaced.
        if (director::AnimationPlayable* old = node->GetAnimationInput(side))
        {
            // Disconnecting first means the node no longer refers to the old playable when it is
            // destroyed.
            director::Playable::Disconnect(node, side);
            DestroyStatePlayable(old, *input.allocator);
        }
        ConnectStatePlayable(mixer, node, side);
    }
}

// Destroys the mixer on side 0 and moves the one on side 1 into its place without rebuilding it,
// so its clip playables are kept. The state indices in memory are not changed here.
void SwapNextIntoCurrent(StateMachineOutput& output, StateMachineMemory& memory, BlobAllocator& allocator)
{
    for (UInt32 i = 0; i < output.motionSetCount; ++i)
    {
        director::AnimationPlayable* node = output.motionSetNodes[i];
        // Nodes with fewer than two inputs have no next side to take from, so their current mixer
        // stays.
        if (node == nullptr || node->GetInputCount() < 2)
            continue;
        if (director::AnimationPlayable* current = node->GetAnimationInput(0))
        {
            director::Playable::Disconnect(node, 0);
            DestroyStatePlayable(current, allocator);
        }
        if (director::AnimationPlayable* next = node->GetAnimationInput(1))
        {
            director::Playable::Disconnect(node, 1);
            ConnectStatePlayable(next, node, 0);
        }
    }
    // With no motion sets nothing could be moved, so the pending flag is left as it was.
    if (output.motionSetCount > 0)
        memory.m_SwapPending = false;
}

void SetStateMessages(SInt32 mask, const StateMachineMemory&, StateMachineOutput& output, bool isCurrent)
{
    const int side = isCurrent ? 0 : 1;
    for (UInt32 i = 0; i < output.motionSetCount; ++i)
    {
        director::AnimationPlayable* node = output.motionSetNodes[i];
        director::AnimationPlayable* mixer = node != nullptr ? node->GetAnimationInput(side) : nullptr;
        if (mixer == nullptr)
            return;
        SetMixerMessages(*mixer, mask);
    }
}

// Gives the mask to clip inputs with a weight above 0 and kNoStateMessage to the others, so
// weights 0.7, 0 and 0.3 give mask, none, mask. The weights must therefore be set before this
// call. Inputs of another kind are left alone.
void SetMixerMessages(const director::AnimationPlayable& mixer, SInt32 mask)
{
    // Every step starts by clearing both sides: no weight need be read for that.
    const bool clearing = mask == kNoStateMessage;
    for (int k = 0; k < mixer.GetInputCount(); ++k)
    {
        director::AnimationPlayable* input = mixer.GetAnimationInput(int(k));
        if (input != nullptr && input->GetKind() == director::AnimationPlayable::kClipPlayable)
            static_cast<AnimationClipPlayable*>(input)->SetMessageMask(clearing || mixer.GetInputWeight(int(k)) > 0 ? mask
                                                                                                                    : kNoStateMessage);
    }
}

// Accepts a full path, path or name ID and returns the first state in array order that matches any
// of them, so an earlier match by name wins over a later one by full path. Returns -1 if none
// matches.
SInt32 FindStateIndex(const StateMachineConstant& constant, UInt32 id)
{
    for (UInt32 i = 0; i < constant.m_StateConstantArray.size(); ++i)
    {
        const StateConstant* state = constant.m_StateConstantArray[i].Get();
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return SInt32(i);
    }
    return -1;
}

// The transition index has meaning only together with the source state. Index 2 with source 4 is
// the third transition of state 4, while index 2 with a negative source is the third any-state
// transition. A negative or out-of-range index gives null.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const UInt32 index = UInt32(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex < 0)
        return index < constant.m_AnyStateTransitionConstantArray.size() ? constant.m_AnyStateTransitionConstantArray[index].Get()
                                                                         : nullptr;
    const UInt32 source = UInt32(memory.m_TransitionSourceStateIndex);
    if (source >= constant.m_StateConstantArray.size())
        return nullptr;
    const StateConstant& state = *constant.m_StateConstantArray[source];
    return index < state.m_TransitionConstantArray.size() ? state.m_TransitionConstantArray[index].Get() : nullptr;
}

// Looks at the source alone, so it does not tell whether a transition is active.
bool IsAnyStateTransition(const StateMachineMemory& memory) { return memory.m_TransitionSourceStateIndex == -1; }

// A null target does not count as invalid; the result is true just for a target that is set but
// fails IsValid.
bool IsBehaviourTargetInvalid(const StateMachineInput& input)
{
    return input.behaviourTarget != nullptr && !input.behaviourTarget->IsValid();
}

// Marks and bool values share one index: a mark at 1 sets bool value 1 to false. The mark is then
// cleared, so a trigger set again later is not reset by an old mark.
void ResetConsumedTriggers(const ValueArrayConstant&, ValueArray& values, UInt8* consumed, UInt32 count)
{
    for (UInt32 i = 0; consumed != nullptr && i < count; ++i)
        if (consumed[i] != 0)
        {
            if (i < values.m_BoolValues.size())
                values.m_BoolValues[i] = false;
            consumed[i] = 0;
        }
}
