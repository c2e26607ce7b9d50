/*
 * Assembles controller constants in memory drawn from a caller's BlobAllocator. Construction goes
 * bottom-up: blend trees go into states, states into state machines, and machines and layers into
 * the controller, with parents pointing to their children instead of copying them.
 * BuildSingleClipController chains these builders into a complete one-state controller and copies
 * the parameter data of an existing one. Nothing is freed here, so the lifetime of the results is
 * that of the allocator's memory.
 */
#include "Runtime/Animator/controller/ControllerBuilders.h"

#include <cstring>
#include <new>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"

namespace
{
// The trailing parentheses value-initialise the record, so fields a builder does not set keep
// their defaults.
template<class T>
T* NewOne(BlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T))) T();
}

// Returns null for a count of zero without touching the allocator; callers pair that null with a
// size of 0. Otherwise the elements are constructed in place, one by one.
template<class T>
T* NewArray(BlobAllocator& allocator, UInt32 count)
{
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

// A slot array referencing records in order (null records stay null).
template<class T>
void Reference(BlobArray<OffsetPtr<T>>& array, T** records, UInt32 count, BlobAllocator& allocator)
{
    // A null list means an empty array whatever count was passed, so callers may give null for
    // parts they do not have.
    if (records == nullptr)
        count = 0;
    // Just the slots are new. The records stay where they are and must live as long as the array
    // that points to them, while the incoming pointer list can be a temporary.
    OffsetPtr<T>* slots = NewArray<OffsetPtr<T>>(allocator, count);
    for (UInt32 i = 0; i < count; ++i)
        slots[i].Set(records[i]);
    array.Set(slots, count);
}

// Copies element by element into new storage, so dst does not use the storage of src. An empty
// source gives a null pointer with size 0.
template<class T>
void CopyPart(BlobArray<T>& dst, const BlobArray<T>& src, BlobAllocator& allocator)
{
    T* first = NewArray<T>(allocator, src.size());
    for (UInt32 i = 0; i < src.size(); ++i)
        first[i] = src[i];
    dst.Set(first, src.size());
}
} // namespace

BlendTreeConstant* CreateSingleClipBlendTree(UInt32 clipID, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewOne<BlendTreeNodeConstant>(allocator);
    node->m_BlendType = kBlend1d;
    node->m_ClipID = clipID;
    node->m_Duration = 1.0f;
    BlendTreeConstant* tree = NewOne<BlendTreeConstant>(allocator);
    // A stack array is enough, because Reference reads the pointers out of it before returning.
    BlendTreeNodeConstant* nodes[] = {node};
    Reference(tree->m_NodeArray, nodes, 1, allocator);
    return tree;
}

// Blend trees are stored as two arrays: one index per motion set, and a packed list of the trees
// that exist. For three motion sets with trees A, null and B, the indices are 0, -1 and 1, and the
// list holds A and B. A null blendTrees gives -1 for all motion sets and an empty list.
StateConstant* CreateStateConstant(TransitionConstant** transitions, UInt32 transitionCount, float speed, UInt32 speedParamID,
                                   bool ikOnFeet, bool writeDefaultValues, bool mirror, UInt32 mirrorParamID, float cycleOffset,
                                   UInt32 cycleOffsetParamID, BlendTreeConstant** blendTrees, UInt32 motionSetCount, UInt32 nameID,
                                   UInt32 pathID, UInt32 fullPathID, UInt32 tagID, bool loop, BlobAllocator& allocator)
{
    StateConstant* state = NewOne<StateConstant>(allocator);
    Reference(state->m_TransitionConstantArray, transitions, transitionCount, allocator);
    SInt32* indices = NewArray<SInt32>(allocator, motionSetCount);
    UInt32 treeCount = 0;
    // The first pass assigns the indices and counts the trees, because the packed array needs its
    // size before it can be allocated.
    for (UInt32 i = 0; i < motionSetCount; ++i)
        indices[i] = blendTrees != nullptr && blendTrees[i] != nullptr ? SInt32(treeCount++) : -1;
    state->m_BlendTreeConstantIndexArray.Set(indices, motionSetCount);
    OffsetPtr<BlendTreeConstant>* trees = NewArray<OffsetPtr<BlendTreeConstant>>(allocator, treeCount);
    // Walks the motion sets in the same order as the first pass, so next always equals indices[i]
    // when a tree is stored.
    for (UInt32 i = 0, next = 0; i < motionSetCount; ++i)
        if (indices[i] >= 0)
            trees[next++].Set(blendTrees[i]);
    state->m_BlendTreeConstantArray.Set(trees, treeCount);
    state->m_Speed = speed;
    state->m_SpeedParamID = speedParamID;
    state->m_IKOnFeet = ikOnFeet;
    state->m_WriteDefaultValues = writeDefaultValues;
    state->m_Mirror = mirror;
    state->m_MirrorParamID = mirrorParamID;
    state->m_CycleOffset = cycleOffset;
    state->m_CycleOffsetParamID = cycleOffsetParamID;
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_FullPathID = fullPathID;
    state->m_TagID = tagID;
    state->m_Loop = loop;
    return state;
}

// defaultState and motionSetCount are stored as given. The caller must make defaultState a valid
// position in states and keep motionSetCount in line with the count its states were built with.
StateMachineConstant* CreateStateMachineConstant(StateConstant** states, UInt32 stateCount, UInt32 defaultState,
                                                 TransitionConstant** anyStateTransitions, UInt32 anyStateCount,
                                                 SelectorStateConstant** selectors, UInt32 selectorCount, UInt32 motionSetCount,
                                                 BlobAllocator& allocator)
{
    StateMachineConstant* machine = NewOne<StateMachineConstant>(allocator);
    Reference(machine->m_StateConstantArray, states, stateCount, allocator);
    Reference(machine->m_AnyStateTransitionConstantArray, anyStateTransitions, anyStateCount, allocator);
    Reference(machine->m_SelectorStateConstantArray, selectors, selectorCount, allocator);
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

// Sets the IK pass on and timing influence off. Body mask and default weight keep the record's
// defaults, so a caller wanting other values sets them afterwards, as BuildSingleClipController
// does.
LayerConstant* CreateLayerConstant(UInt32 stateMachineIndex, UInt32 motionSetIndex, BlobAllocator& allocator)
{
    LayerConstant* layer = NewOne<LayerConstant>(allocator);
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    return layer;
}

// The value tables are referenced, not copied, so they have to outlive the controller. The layers'
// state machine indices refer to positions in stateMachines and are not checked here.
ControllerConstant* CreateControllerConstant(UInt32 layerCount, LayerConstant** layers, UInt32 stateMachineCount,
                                             StateMachineConstant** stateMachines, ValueArrayConstant* values, ValueArray* defaultValues,
                                             BlobAllocator& allocator)
{
    ControllerConstant* constant = NewOne<ControllerConstant>(allocator);
    Reference(constant->m_LayerArray, layers, layerCount, allocator);
    Reference(constant->m_StateMachineArray, stateMachines, stateMachineCount, allocator);
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

ControllerConstant* BuildSingleClipController(const char* clipName, const ControllerConstant& source, BlobAllocator& allocator)
{
    // A null name is treated as an empty one. The hash serves as the state's name, path and full
    // path ID alike; the clip itself is referred to by ID 0 in the tree below.
    const UInt32 name = ComputeCRC32(clipName == nullptr ? "" : clipName);
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    // A looping state at speed 1 with no transitions, no mirroring and one motion set. The address
    // of tree acts as a one-element list.
    StateConstant* state =
        CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &tree, 1, name, name, name, 0, true, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_DefaultWeight = 1.0f;

    // Created even if the source has no values, so the new controller's table pointer is never
    // null, merely empty in that case.
    ValueArrayConstant* values = NewOne<ValueArrayConstant>(allocator);
    if (!source.m_Values.IsNull())
        CopyPart(values->m_ValueArray, source.m_Values->m_ValueArray, allocator);
    // The defaults are copied along with the value descriptions above, with order and sizes
    // unchanged, so slot numbers valid for the source remain valid for the new controller.
    ValueArray* defaults = NewOne<ValueArray>(allocator);
    if (!source.m_DefaultValues.IsNull())
    {
        const ValueArray& from = *source.m_DefaultValues;
        CopyPart(defaults->m_BoolValues, from.m_BoolValues, allocator);
        CopyPart(defaults->m_IntValues, from.m_IntValues, allocator);
        CopyPart(defaults->m_FloatValues, from.m_FloatValues, allocator);
        CopyPart(defaults->m_PositionValues, from.m_PositionValues, allocator);
        CopyPart(defaults->m_QuaternionValues, from.m_QuaternionValues, allocator);
        CopyPart(defaults->m_ScaleValues, from.m_ScaleValues, allocator);
    }
    // The addresses of the locals layer and machine serve as one-element lists, read before the
    // call returns.
    return CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
}
