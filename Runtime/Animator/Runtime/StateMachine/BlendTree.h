#pragma once
// Blend-tree evaluation: the controller's parameters turn a tree's nodes
// into one weight per leaf clip with its time scale, mirror flag and cycle
// offset, and the tree's weighted duration. Inputs, outputs and workspaces
// are created for the largest tree once; evaluation allocates nothing.
// Parameters that are NaN count as 0. Threading: caller-owned records, one
// thread per record set; constants are shared read-only.
#include "Runtime/Animator/controller/ControllerConstant.h"

// One clip of the evaluated controller, by clip ID. clip is the object that
// plays (null: none); classID 74 marks an animation clip.
struct ControllerClipEntry
{
    const void* clip = nullptr;
    int classID = 74;
    int instanceID = 0;
    // Clip length in seconds, and m_StopTime - m_StartTime of its muscle clip.
    float length = 0;
    float muscleLength = 0;
    // The muscle clip's time range, cycle offset and looping (what a clip
    // playable maps its time with), and whether the clip has events.
    float startTime = 0;
    float stopTime = 0;
    float cycleOffset = 0;
    bool loopTime = false;
    bool hasEvents = false;
};

struct ControllerClipTable
{
    const ControllerClipEntry* entries = nullptr;
    UInt32 count = 0;

    const ControllerClipEntry* Find(UInt32 clipID) const
    {
        return clipID < count && entries[clipID].clip != nullptr ? &entries[clipID] : nullptr;
    }
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_Constant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeafOutput
{
    float m_Weight = 0;
    SInt32 m_ClipID = 0;
    float m_TimeScale = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    SInt32 m_LeafIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeafOutput* m_Items = nullptr;
    UInt32 m_Count = 0;
    float m_Duration = 0;
};

struct BlendTreeWorkspace
{
    UInt32 m_NodeCount = 0;
    float* m_BlendArray = nullptr;
    float* m_ChildWeightArray = nullptr;
    SInt32* m_TempIndexArray = nullptr;
    BlendVector2* m_ChildInputVectorArray = nullptr;
    // Per child, the neighbour (its place in the child's list) that last
    // shut it in a freeform directional blend: tested first the next time.
    UInt32* m_ChildShutHintArray = nullptr;
};

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(UInt32 leafCount, BlobAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(UInt32 nodeCount, BlobAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator);

// What a caller keeping the result needs to work the duration out again
// from the clips' lengths: each written leaf's node duration (one per
// output item), how many leaves were written and their weights' sum.
struct BlendTreeLeafDurations
{
    float* durations = nullptr;
    UInt32 count = 0;
    float weightSum = 0;
};

// Leaves beyond the output's capacity and nodes beyond the workspace's are
// left out (the caller sizes both for the largest tree).
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const ControllerClipTable& clips, BlendTreeLeafDurations* leafDurations = nullptr);
// The duration EvaluateBlendTree gave output, from its leaves as written and
// leafDurations, with the clips' lengths as they are now.
float ComputeBlendTreeDuration(const BlendTreeOutput& output, const BlendTreeLeafDurations& leafDurations,
                               const ControllerClipTable& clips);

// The child weights of one inner node for (x, y) into weights (one per child).
void ComputeBlendWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);

void Blend1D(const float* thresholds, UInt32 count, float x, float* weights);
void Blend2DSimpleDirectional(const BlendVector2* positions, UInt32 count, BlendVector2 input, float* weights);
// shutHints (one per child, any values, or null) only orders the work: the
// weights are the same bits with or without them.
void Blend2DFreeformDirectional(const Blend2dDataConstant& data, UInt32 count, BlendVector2 input, BlendVector2* scratch, float* weights,
                                UInt32* shutHints = nullptr);
void Blend2DFreeformCartesian(const Blend2dDataConstant& data, UInt32 count, BlendVector2 input, BlendVector2* scratch, float* weights);
