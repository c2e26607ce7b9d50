/*
 * Declares the data an animator controller runs on, and for each structure the one Transfer
 * function that reading, writing and packing share. The tree runs from ControllerConstant through
 * layers and state machines to states, then to blend trees and their nodes; links inside a tree
 * level are plain indices, not pointers. Those indices are taken as stored here and are checked
 * separately by ValidateControllerConstant. The order of the transfer calls is the order of the
 * stored data, and empty pointers are filled just before they are transferred. Steps for old
 * versions follow the normal fields, because they rework what those have loaded.
 */
#pragma once
// The compiled program of an animator controller, one read-only blob: the
// layers with their masks, the state machines with their states, transitions,
// conditions and selectors, the blend trees, and the parameters with their
// defaults. Every structure refers to its parts through offset pointers and
// blob arrays, is read into the BlobAllocator given as the transfer's user
// data (a reader materialises every empty pointer as a default target) and is
// released with that storage. Stored field names are kept as written,
// "(int&)m_LayerBlendingMode" included. Old layouts (states before version 3,
// blend-tree nodes before version 2) convert only in the read-by-name reader.
// Plain values: built on one thread, then shared read-only by any thread.
#include <new>
#include <type_traits>

#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Serialize/Transfer/BlobArray.h"

// A declaration is enough, since the class is only compared with the TransferFunction type; the
// code that uses it sits in branches dropped for other transfer types.
class SafeBinaryRead;

// A writer that carries the blob storage as its user data gives an empty
// pointer the default target it writes, so the written constant matches what
// a reader makes of the bytes. Packing (BlobWrite) keeps empty pointers.
template<class T, class TransferFunction>
void MaterializeForWrite(OffsetPtr<T>& ptr, TransferFunction& transfer)
{
    // Decided at compile time, so for BlobWrite the body is discarded and the function does
    // nothing.
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
    {
        // All three conditions are needed: a filled pointer keeps its target, a reader makes its
        // own targets, and a writer without user data has no storage to allocate from, so its
        // pointer stays empty.
        if (ptr.IsNull() && transfer.IsWriting() && transfer.GetUserData() != nullptr)
        {
            // The target is built inside the blob storage and left in ptr after the write. Writing
            // can therefore change the constant in memory, and the storage must live as long as
            // the constant does.
            auto* allocator = static_cast<BlobAllocator*>(transfer.GetUserData());
            ptr.Set(new (allocator->Allocate(sizeof(T), alignof(T))) T());
        }
    }
}

// A destination from this value up names selector (value - base).
constexpr UInt32 kSelectorStateBase = 30000;
// This number also lies above kSelectorStateBase, so it has to be tested before the selector
// range. Otherwise it would be read as selector 4294937295.
constexpr UInt32 kNoDestination = 0xFFFFFFFF;
// Zero cannot mark an absent clip, because clip indices start at 0.
constexpr UInt32 kNoClip = 0xFFFFFFFF;
// Default of both parameter IDs of a blend-tree node, kept apart from ID 0.
constexpr UInt32 kNoBlendEvent = 0xFFFFFFFF;

// The numbers are stored in the data as a UInt32, so existing ones must not be renumbered. The
// value 5 has no name here.
enum ConditionMode : UInt32
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7
};

// Stored as SInt32 in each transition; the numbers are part of the data format.
enum TransitionInterruptionSource : SInt32
{
    kInterruptNone = 0,
    kInterruptSource = 1,
    kInterruptDestination = 2,
    kInterruptSourceThenDestination = 3,
    kInterruptDestinationThenSource = 4
};

// Chooses which data block of a node counts: 0 uses m_Blend1dData, 1 to 3 use m_Blend2dData and 4
// uses m_BlendDirectData. ValidateBlendTree relies on the same split.
enum BlendTreeType : UInt32
{
    kBlend1d = 0,
    kBlend2dSimpleDirectional = 1,
    kBlend2dFreeformDirectional = 2,
    kBlend2dFreeformCartesian = 3,
    kBlendDirect = 4
};

// A position in a blend tree's parameter plane, stored as "Vector2f".
struct BlendVector2
{
    float x = 0;
    float y = 0;

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
};

// Holds numbers only, with no array or offset pointer, so it stays copyable, unlike the structures
// that contain them.
struct ConditionConstant
{
    UInt32 m_ConditionMode = kConditionIf;
    UInt32 m_EventID = 0;
    float m_EventThreshold = 0;
    float m_ExitTime = 0;

    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ConditionMode);
        TRANSFER(m_EventID);
        TRANSFER(m_EventThreshold);
        TRANSFER(m_ExitTime);
    }
};

struct TransitionConstant
{
    // Copying is deleted here and in the other structures that hold blob arrays or offset
    // pointers. Pass them by reference or pointer to where they lie in the blob.
    TransitionConstant() = default;
    TransitionConstant(const TransitionConstant&) = delete;
    TransitionConstant& operator=(const TransitionConstant&) = delete;

    // May be empty, but a slot that exists must not be null; CheckConditions rejects the
    // controller otherwise.
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // Three ranges share this number. In a machine with 5 states and 3 selectors, 0 to 4 are
    // states, 30000 to 30002 are selectors 0 to 2, and kNoDestination names nothing.
    UInt32 m_DestinationState = 0;
    UInt32 m_FullPathID = 0;
    UInt32 m_ID = 0;
    UInt32 m_UserID = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    SInt32 m_InterruptionSource = kInterruptNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ConditionConstantArray);
        TRANSFER(m_DestinationState);
        TRANSFER(m_FullPathID);
        TRANSFER(m_ID);
        TRANSFER(m_UserID);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_ExitTime);
        TRANSFER(m_HasExitTime);
        TRANSFER(m_HasFixedDuration);
        // The two bools above take one byte each, so the stream is aligned before the 32-bit value
        // that follows. Reader and writer must pad at the same places; a bool moved or added here
        // changes the stored layout.
        transfer.Align();
        TRANSFER(m_InterruptionSource);
        TRANSFER(m_OrderedInterruption);
        TRANSFER(m_CanTransitionToSelf);
        transfer.Align();
    }
};

// The step out of a selector. It carries no duration, offset or exit time, only a destination and
// conditions.
struct SelectorTransitionConstant
{
    SelectorTransitionConstant() = default;
    SelectorTransitionConstant(const SelectorTransitionConstant&) = delete;
    SelectorTransitionConstant& operator=(const SelectorTransitionConstant&) = delete;

    // Uses the same number ranges as TransitionConstant::m_DestinationState, so a selector may
    // lead on to another selector.
    UInt32 m_Destination = 0;
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Destination);
        TRANSFER(m_ConditionConstantArray);
    }
};

struct SelectorStateConstant
{
    SelectorStateConstant() = default;
    SelectorStateConstant(const SelectorStateConstant&) = delete;
    SelectorStateConstant& operator=(const SelectorStateConstant&) = delete;

    // Null slots are rejected by ValidateControllerConstant, as are null conditions inside the
    // transitions.
    BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    UInt32 m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_TransitionConstantArray);
        TRANSFER(m_FullPathID);
        TRANSFER(m_IsEntry);
        transfer.Align();
    }
};

// Read only from states stored before version 3.
struct LeafInfoConstant
{
    LeafInfoConstant() = default;
    LeafInfoConstant(const LeafInfoConstant&) = delete;
    LeafInfoConstant& operator=(const LeafInfoConstant&) = delete;

    // The position of an identifier matters, not just its presence: entry k stands for clip index
    // k + m_IndexOffset. With the array {7, 9} and an offset of 10, identifier 9 becomes clip 11.
    BlobArray<UInt32> m_IDArray;
    UInt32 m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_IDArray);
        TRANSFER(m_IndexOffset);
    }
};

struct Blend1dDataConstant
{
    Blend1dDataConstant() = default;
    Blend1dDataConstant(const Blend1dDataConstant&) = delete;
    Blend1dDataConstant& operator=(const Blend1dDataConstant&) = delete;

    // Needs exactly one threshold for each child of the owning node, or ValidateBlendTree rejects
    // the tree.
    BlobArray<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ChildThresholdArray);
    }
};

// Wraps one array so that Blend2dDataConstant can hold an array of them, one list for each child.
struct MotionNeighborList
{
    MotionNeighborList() = default;
    MotionNeighborList(const MotionNeighborList&) = delete;
    MotionNeighborList& operator=(const MotionNeighborList&) = delete;

    // Entries are child positions, from 0 to n - 1 for a node with n children, not indices into
    // the tree's node array.
    BlobArray<UInt32> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_NeighborArray);
    }
};

// n children: pair (i, j) at i + j * n.
struct Blend2dDataConstant
{
    Blend2dDataConstant() = default;
    Blend2dDataConstant(const Blend2dDataConstant&) = delete;
    Blend2dDataConstant& operator=(const Blend2dDataConstant&) = delete;

    // Positions are needed by all three 2D types. Magnitudes are required for the freeform
    // directional type only, while both pair arrays and the neighbour lists are required for the
    // two freeform types.
    BlobArray<BlendVector2> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    // Has n * n entries, as does the array after it. With 3 children that is 9, and pair (1, 2)
    // lies at 1 + 2 * 3 = 7.
    BlobArray<BlendVector2> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ChildPositionArray);
        TRANSFER(m_ChildMagnitudeArray);
        TRANSFER(m_ChildPairVectorArray);
        TRANSFER(m_ChildPairAvgMagInvArray);
        TRANSFER(m_ChildNeighborListArray);
    }
};

struct BlendDirectDataConstant
{
    BlendDirectDataConstant() = default;
    BlendDirectDataConstant(const BlendDirectDataConstant&) = delete;
    BlendDirectDataConstant& operator=(const BlendDirectDataConstant&) = delete;

    // One parameter ID for each child, where the other blend types share the one or two IDs on the
    // node.
    BlobArray<UInt32> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ChildBlendEventIDArray);
        TRANSFER(m_NormalizedBlendValues);
        transfer.Align();
    }
};

// A node with children mixes them in the way m_BlendType says. A read node can have all three data
// pointers filled, since empty ones become default targets, so go by m_BlendType and not by which
// pointer is set.
struct BlendTreeNodeConstant
{
    BlendTreeNodeConstant() = default;
    BlendTreeNodeConstant(const BlendTreeNodeConstant&) = delete;
    BlendTreeNodeConstant& operator=(const BlendTreeNodeConstant&) = delete;

    UInt32 m_BlendType = kBlend1d;
    UInt32 m_BlendEventID = kNoBlendEvent;
    UInt32 m_BlendEventYID = kNoBlendEvent;
    // Indices into m_NodeArray of the same tree. Each must be greater than the index of this node,
    // which rules out loops.
    BlobArray<UInt32> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // A clip index in current data. States older than version 3 stored an identifier here, which
    // StateConstant::ConvertLeafClipIDs replaces after the nodes are loaded.
    UInt32 m_ClipID = kNoClip;
    float m_Duration = 0;
    float m_CycleOffset = 0;
    bool m_Mirror = false;

    // Looks at the clip alone, not at the children or the blend type; clip index 0 counts as a
    // leaf.
    bool IsLeaf() const { return m_ClipID != kNoClip; }

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Goes with the version test at the end of this function: a change of layout needs a
        // higher number here and a conversion step there.
        transfer.SetVersion(2);
        TRANSFER(m_BlendType);
        TRANSFER(m_BlendEventID);
        TRANSFER(m_BlendEventYID);
        TRANSFER(m_ChildIndices);
        // All three pointers are filled before the first of them is transferred, because the
        // transfer writes a pointer as it finds it.
        MaterializeForWrite(m_Blend1dData, transfer);
        MaterializeForWrite(m_Blend2dData, transfer);
        MaterializeForWrite(m_BlendDirectData, transfer);
        TRANSFER(m_Blend1dData);
        TRANSFER(m_Blend2dData);
        TRANSFER(m_BlendDirectData);
        TRANSFER(m_ClipID);
        TRANSFER(m_Duration);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_Mirror);
        transfer.Align();
        // Version 1 kept the 1D thresholds on the node itself.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Works out of stored order, which the read-by-name reader allows because it looks the
            // field up by its name.
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                // Version 1 data has no separate 1D block, so one is allocated in the reader's
                // storage unless the transfer above already made a default.
                if (m_Blend1dData.IsNull())
                    m_Blend1dData.Set(NewBlobArrayForRead<Blend1dDataConstant>(transfer, 1));
                // Tested again because the allocation can yield nothing. The thresholds are then
                // left unread, and a 1D node with children later fails ValidateBlendTree with 0
                // thresholds.
                if (!m_Blend1dData.IsNull())
                    transfer.Transfer(m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
            }
        }
    }
};

// A flat list of nodes linked by m_ChildIndices. As a child always comes after its parent in a
// valid tree, node 0 cannot be the child of any node.
struct BlendTreeConstant
{
    BlendTreeConstant() = default;
    BlendTreeConstant(const BlendTreeConstant&) = delete;
    BlendTreeConstant& operator=(const BlendTreeConstant&) = delete;

    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_NodeArray);
    }
};

// Holds what one state plays for each motion set and the transitions that leave it. Several layers
// can share a state, each with its own motion set.
struct StateConstant
{
    StateConstant() = default;
    StateConstant(const StateConstant&) = delete;
    StateConstant& operator=(const StateConstant&) = delete;

    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Indexed by motion set and holding an index into m_BlendTreeConstantArray, or -1 for no tree.
    // With {0, -1, 1}, motion set 0 plays tree 0, set 1 plays nothing and set 2 plays tree 1.
    BlobArray<SInt32> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    UInt32 m_NameID = 0;
    // Older data stored this value as "m_ID"; RegisterStateConstantRename lets it be found under
    // that name.
    UInt32 m_PathID = 0;
    UInt32 m_FullPathID = 0;
    UInt32 m_TagID = 0;
    UInt32 m_SpeedParamID = 0;
    UInt32 m_MirrorParamID = 0;
    UInt32 m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_TransitionConstantArray);
        TRANSFER(m_BlendTreeConstantIndexArray);
        TRANSFER(m_BlendTreeConstantArray);
        TRANSFER(m_NameID);
        TRANSFER(m_PathID);
        TRANSFER(m_FullPathID);
        TRANSFER(m_TagID);
        TRANSFER(m_SpeedParamID);
        TRANSFER(m_MirrorParamID);
        TRANSFER(m_CycleOffsetParamID);
        TRANSFER(m_Speed);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_IKOnFeet);
        TRANSFER(m_WriteDefaultValues);
        TRANSFER(m_Loop);
        TRANSFER(m_Mirror);
        // Four bools fill four bytes at present. The call keeps the layout aligned and must stay
        // after the last of them.
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Has to follow the transfer above, since it overwrites whatever was loaded into the
            // field. Version 1 data also passes the next test, so both conversions run for it.
            if (transfer.IsVersionSmallerOrEqual(1))
                m_CycleOffset = 0;
            if (transfer.IsVersionSmallerOrEqual(2))
            {
                // Needed for the conversion only, so it is a local variable and not a field of the
                // state.
                BlobArray<LeafInfoConstant> leafInfos;
                transfer.Transfer(leafInfos, "m_LeafInfoArray");
                // Relies on m_BlendTreeConstantArray being loaded already, because it changes the
                // clip numbers inside those nodes.
                ConvertLeafClipIDs(leafInfos);
                const UInt32 treeCount = m_BlendTreeConstantArray.size();
                // A stored index array is kept as it is. Three trees without one give the indices
                // {0, 1, 2}.
                if (m_BlendTreeConstantIndexArray.empty() && treeCount != 0)
                {
                    SInt32* indices = NewBlobArrayForRead<SInt32>(transfer, treeCount);
                    for (UInt32 i = 0; indices != nullptr && i < treeCount; ++i)
                        indices[i] = SInt32(i);
                    m_BlendTreeConstantIndexArray.Set(indices, treeCount);
                }
            }
        }
    }

private:
    // Old nodes stored clip identifiers; the leaf infos map them to clip
    // indices (the last match wins). Old states had no index array either:
    // each motion set then plays the blend tree of its own position.
    void ConvertLeafClipIDs(const BlobArray<LeafInfoConstant>& leafInfos)
    {
        // The references are const, but that protects the pointers and not the nodes they lead to,
        // which are changed in place.
        for (const OffsetPtr<BlendTreeConstant>& tree : m_BlendTreeConstantArray)
        {
            if (tree.IsNull())
                continue;
            for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
            {
                if (node.IsNull())
                    continue;
                // The identifier is copied before the search because m_ClipID changes during it.
                // If identifier 5 maps to index 7 and a later info lists an identifier 7,
                // comparing with the field would convert the result a second time.
                const UInt32 id = node->m_ClipID;
                // The search does not stop at a match, which is what lets a later one win. An
                // identifier found in no info stays unchanged.
                for (const LeafInfoConstant& info : leafInfos)
                    for (UInt32 k = 0; k < info.m_IDArray.size(); ++k)
                        if (info.m_IDArray[k] == id)
                            node->m_ClipID = k + info.m_IndexOffset;
            }
        }
    }
};

// One graph of states. Its transitions name states and selectors by their position in these
// arrays, so reordering either array means renumbering every destination in the machine.
struct StateMachineConstant
{
    StateMachineConstant() = default;
    StateMachineConstant(const StateMachineConstant&) = delete;
    StateMachineConstant& operator=(const StateMachineConstant&) = delete;

    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    // Selector i of this array is addressed as kSelectorStateBase + i.
    BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    // Must be below the number of states, except in a machine without states, where it is not
    // checked.
    UInt32 m_DefaultState = 0;
    // Number of layers that can play this machine side by side. Two layers sharing it use motion
    // sets 0 and 1, so the count is 2; it may not exceed the controller's layer count.
    UInt32 m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateConstantArray);
        TRANSFER(m_AnyStateTransitionConstantArray);
        TRANSFER(m_SelectorStateConstantArray);
        TRANSFER(m_DefaultState);
        TRANSFER(m_MotionSetCount);
    }
};

// Ties a weight to a transform through the hash of its path, so the entry does not depend on the
// order of any skeleton.
struct SkeletonMaskElement
{
    UInt32 m_PathHash = 0;
    float m_Weight = 0;

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PathHash);
        TRANSFER(m_Weight);
    }
};

struct SkeletonMask
{
    SkeletonMask() = default;
    SkeletonMask(const SkeletonMask&) = delete;
    SkeletonMask& operator=(const SkeletonMask&) = delete;

    BlobArray<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Data);
    }
};

// Describes the mask to the transfer functions from outside its type, as a structure of three
// named words. It has to be declared before LayerConstant, whose Transfer is the first here to use
// it.
template<>
struct SerializeTraits<HumanPoseMask>
{
    static const char* GetTypeString(const void* = nullptr) { return "HumanPoseMask"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(HumanPoseMask& mask, TransferFunction& transfer)
    {
        transfer.Transfer(mask.word0, "word0");
        transfer.Transfer(mask.word1, "word1");
        transfer.Transfer(mask.word2, "word2");
    }
};

// Binds a state machine to masks, a weight and a blending mode. Layers refer to a machine by
// index, so more than one can use the same machine.
struct LayerConstant
{
    LayerConstant() = default;
    LayerConstant(const LayerConstant&) = delete;
    LayerConstant& operator=(const LayerConstant&) = delete;

    UInt32 m_StateMachineIndex = 0;
    // Selects the slot in each state's m_BlendTreeConstantIndexArray, and must be below the
    // m_MotionSetCount of the chosen machine.
    UInt32 m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    // Empty only in constants built in code or packed that way. After a read, an absent mask shows
    // up as a mask with no elements, so test the size as well as the pointer.
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    UInt32 m_Binding = 0;
    // 1 additive; every other value overrides.
    SInt32 m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineIndex);
        TRANSFER(m_StateMachineMotionSetIndex);
        TRANSFER(m_BodyMask);
        MaterializeForWrite(m_SkeletonMask, transfer);
        TRANSFER(m_SkeletonMask);
        TRANSFER(m_Binding);
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        TRANSFER(m_DefaultWeight);
        TRANSFER(m_IKPass);
        TRANSFER(m_SyncedLayerAffectsTiming);
        transfer.Align();
    }
};

// Root of the blob. Layers point into m_StateMachineArray by index, and parameters point into
// m_DefaultValues by kind and index.
struct ControllerConstant
{
    ControllerConstant() = default;
    ControllerConstant(const ControllerConstant&) = delete;
    ControllerConstant& operator=(const ControllerConstant&) = delete;

    BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // Each entry gives a type and an index among the defaults of that type, not among all
    // parameters. The third parameter can have index 0 if it is the first bool.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_LayerArray);
        TRANSFER(m_StateMachineArray);
        // Both targets must exist before either is transferred. A default value array has no
        // entries, which fits a parameter list that is empty too.
        MaterializeForWrite(m_Values, transfer);
        MaterializeForWrite(m_DefaultValues, transfer);
        TRANSFER(m_Values);
        TRANSFER(m_DefaultValues);
    }
};
