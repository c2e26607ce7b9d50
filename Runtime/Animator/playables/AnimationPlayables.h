#pragma once
// The animation nodes of a playable graph: each evaluates into a node output
// (values, the mask of the values it wrote and, for an avatar with root
// motion or a human, the motion output and human poses). The mixer blends its
// weighted inputs, the layer mixer layers its inputs (override or additive,
// under a layer's value mask) and keeps each layer's last result, and the
// pose snapshot replays a pose it captured.
// Threading: a node is evaluated by one thread at a time; editing runs on
// the main thread. Built-in nodes are not thread-safe for the director, so
// their graphs are prepared on the main thread.
// Ownership: engine-made nodes and their kept outputs come from the blob
// allocator given to them and are freed by DestroyGraph with it.
#include <utility>
#include <vector>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/MotionOutput.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/director/Playable.h"
#include "Runtime/Animator/playables/AnimatorStateInfo.h"

class AnimationClip;
class AnimatorControllerPlayable;
class UserList;

namespace director
{
class AnimationClipSampler;

struct AnimationEvaluationContext
{
    const ValueArrayConstant* valueConstant = nullptr;
    const ValueArray* defaultValues = nullptr;
    // Reads the clips of the evaluated set for clip nodes (null: clip nodes
    // evaluate to nothing).
    const AnimationClipSampler* clipSampler = nullptr;
    // Motion outputs flow through the graph with either flag, human poses
    // with isHuman; node outputs made for the context carry them.
    bool hasRootMotion = false;
    bool isHuman = false;
    // Node outputs get one human pose instead of two.
    bool layersAffectMassCenter = false;
    // The avatar's human has hands: layers keep the hand bits of their mask
    // only for a hand that exists.
    bool hasLeftHand = false;
    bool hasRightHand = false;
    // The avatar's root-motion bone (-1: none, as for a human).
    SInt32 rootMotionBoneIndex = -1;

    bool HasMotion() const { return hasRootMotion || isHuman; }
};

struct AnimationEvaluationInput
{
    bool additive = false;
    // Values to keep where a node writes nothing (or null).
    const ValueArray* keepValues = nullptr;
    // The parts of the human pose that nodes under this input may write.
    HumanPoseMask humanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u};
    // The avatar input's seconds of this evaluation, and whether motion is
    // blended as velocities (else as deltas over deltaTime).
    float deltaTime = 0;
    bool linearVelocityBlending = false;
};

// The parts beyond values and mask are null where the context has no use
// for them; a caller may point them at its own records (an animator at its
// avatar output's motion output and evaluated human pose).
struct AnimationNodeOutput
{
    ValueArray* values = nullptr;
    ValueArrayMask* mask = nullptr;
    MotionOutput* motion = nullptr;
    HumanPose* humanPose = nullptr;
    HumanPose* humanPoseSecond = nullptr;
};

// What a clip node collects for the animator to fire its clip's events.
struct AnimationClipEventRecord
{
    AnimationClip* clip = nullptr;
    // Seconds of the clip.
    float time = 0;
    float previousTime = 0;
    AnimatorStateInfo stateInfo;
    SInt32 clipInstanceID = 0;
    float weight = 0;
    // Its sign tells the animator to fire forward or backward.
    float speed = 1;
};

struct AnimationClipBinding;

// Cache lines, up to a fixed count (the rest are dropped: the list only
// speeds reads up), kept small as line distances from the first one. The
// count holds a one-layer controller's records and its state's graph (about
// 110 lines): a line left out is a miss that waits on the lines before it.
struct MemoryLines
{
    static constexpr int kCapacity = 128;
    // The count before the entries: a fetch reads only the head of the
    // struct, up to the last entry in use.
    intptr_t base = 0;
    int count = 0;
    int32_t deltas[kCapacity];

    void Clear() { count = 0; }
    void Add(const void* start, size_t bytes);
    void Add(const ValueArray* values);
    // Each line once, in address order (records that share lines are noted
    // by each of them; a line fetched twice only takes a fill slot).
    void Compact();
    bool IsFull() const { return count == kCapacity; }
    void Prefetch() const
    {
        // A list is fetched whole every frame: unrolled, with the first
        // line's address taken once, its loop costs little more than the
        // prefetches themselves.
        const uintptr_t first = uintptr_t(base) * 64;
#pragma GCC unroll 8
        for (int i = 0; i < count; ++i)
            __builtin_prefetch(reinterpret_cast<const void*>(first + uintptr_t(intptr_t(deltas[i]) * 64)));
    }
};
// Changes whenever a connection of any animation node changes.
uint64_t GetGraphChangeCount();

// One parameter call sent down a graph to the controller playables in it.
struct AnimationParameterOperation
{
    enum Kind
    {
        kSetFloat,
        kGetFloat,
        kSetInteger,
        kGetInteger,
        kSetBool,
        kGetBool,
        kSetTrigger,
        kResetTrigger
    };
    Kind kind = kSetFloat;
    UInt32 id = 0;
    // What a set writes; what a get read (0 or false when nothing read it).
    float floatValue = 0;
    SInt32 intValue = 0;
    bool boolValue = false;
};

// Where a clip node samples at, and how.
struct AnimationClipSample
{
    // Seconds of the clip, and the clip position in 0 ... 1 that the loop
    // correction scales by.
    float clipTime = 0;
    float position = 0;
    bool writeDefaultValues = true;
    // What the motion and the human pose need: the node's normalized times
    // of this and the previous evaluation, its speed (the sign plays
    // backward), mirror and cycle offset.
    float normalizedTime = 0;
    float previousNormalizedTime = 0;
    float speed = 1;
    bool mirror = false;
    float cycleOffset = 0;
};

// Samples clips for the clip nodes of a graph. The nodes know a clip only as
// an opaque pointer; the library that owns clips and the evaluated set of
// them gives one of these in the context. A binding is released through the
// sampler that made it, before the sampler's set goes away.
class AnimationClipSampler
{
public:
    // The node's binding of clip (sampling memory and its value slots), or
    // null when the set does not hold the clip or it has no muscle data.
    virtual AnimationClipBinding* BindClip(const void* clip, RuntimeAllocator& allocator) const = 0;
    // Null does nothing.
    virtual void ReleaseClip(AnimationClipBinding* binding, RuntimeAllocator& allocator) const = 0;
    // Samples the bound clip into output: values the clip animates, the
    // context's defaults (or input's keep-values) elsewhere, the loop pose
    // correction and the additive difference.
    virtual void SampleClip(AnimationClipBinding& binding, const AnimationClipSample& sample, const AnimationEvaluationContext& context,
                            const AnimationEvaluationInput& input, AnimationNodeOutput& output) const = 0;

protected:
    ~AnimationClipSampler() = default;
};

// Values and mask only.
AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
// Values and mask of the context's layout, a motion output with root motion
// or a human, and for a human one human pose (two unless layers affect the
// mass centre).
AnimationNodeOutput* CreateAnimationNodeOutput(const AnimationEvaluationContext& context, RuntimeAllocator& allocator);
// Null does nothing.
void DestroyAnimationNodeOutput(AnimationNodeOutput* output, RuntimeAllocator& allocator);
// Values and mask.
void CopyAnimationNodeOutput(const AnimationNodeOutput& src, AnimationNodeOutput& dst);
// Values and mask; the motion output (the root motion only with copyMotion)
// and, with isHuman, the human poses under mask, where both sides have them.
void CopyAnimationNodeOutput(const AnimationNodeOutput& src, AnimationNodeOutput& dst, bool copyMotion, bool isHuman,
                             const HumanPoseMask& mask);

class AnimationPlayable : public Playable
{
public:
    enum Kind
    {
        kAnimationPlayable,
        kMixerPlayable,
        kLayerMixerPlayable,
        kPoseSnapshotPlayable,
        kClipPlayable
    };

    AnimationPlayable() { m_AnimationNode = this; }

    // Stored, not virtual: the state machine asks it of every input of every
    // motion each frame.
    Kind GetKind() const { return m_Kind; }
    bool IsThreadSafe() const override { return false; }
    bool SetInputConnection(Playable* source, int inputIndex) override;

    virtual void AllocateEvaluation(const AnimationEvaluationContext& /*context*/) { m_Allocated = true; }
    virtual void Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input, AnimationNodeOutput& output);
    virtual void PrepareEvaluation(const AnimationEvaluationContext& context, AnimationNodeOutput& output);
    virtual bool HasGraphChanged() const;
    virtual void ReleaseEvaluation();
    // Frees the node's evaluation memory when allocated.
    void ReleaseScriptHandle() override;
    // Appends the clips the node plays (null for a missing clip).
    virtual void CollectAnimationClips(std::vector<AnimationClip*>& clips);
    // Forwards with weight times each input's port weight.
    virtual void CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events);
    virtual void SetEventFlags(SInt32 /*flags*/) {}
    virtual AnimationClip* GetAnimationClip() const { return nullptr; }
    // Appends the controller playables of the node's graph, in walk order.
    virtual void CollectControllerPlayables(std::vector<::AnimatorControllerPlayable*>& playables);
    // Advances what the node's graph plays: each input by deltaTime times its weight.
    virtual void AdvanceTime(float deltaTime);
    // The parameter calls of the node's graph: the status codes of every
    // controller playable reached ORed together (1 when every one that owns
    // the parameter took it). A graph that reaches no controller playable
    // answers "not found" (4): nothing took the call.
    int SetFloat(UInt32 id, float value);
    int GetFloat(UInt32 id, float& value);
    int SetInteger(UInt32 id, SInt32 value);
    int GetInteger(UInt32 id, SInt32& value);
    int SetBool(UInt32 id, bool value);
    int GetBool(UInt32 id, bool& value);
    int SetTrigger(UInt32 id);
    int ResetTrigger(UInt32 id);
    // The status of operation through this node, 0 when it reached no
    // controller playable.
    virtual int ForwardParameter(AnimationParameterOperation& operation);
    // Links users to what the node's graph plays (its inputs' by default).
    virtual void AddObjectUsers(UserList& users);
    // Appends the cache lines the node's evaluation reads (the node, its
    // ports, its scratch), so that an owner can fetch a whole graph's memory
    // at once instead of one dependent load after another.
    virtual void CollectEvaluationMemory(MemoryLines& lines) const;
    // Destroys the inputs, then this node, with the allocator that made them.
    virtual void DestroyGraph(BlobAllocator& allocator);
    virtual void Delete(BlobAllocator& allocator);

    bool IsAllocated() const { return m_Allocated; }
    void ClearGraphChanged() { m_GraphChanged = false; }
    // Null for an input that is not an animation node.
    AnimationPlayable* GetAnimationInput(int index) const
    {
        Playable* input = GetInput(index);
        return input != nullptr && input != PlayerOutput() ? input->GetAnimationNode() : nullptr;
    }

    template<class T>
    static T* Create(BlobAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), alignof(T))) T(allocator);
    }

protected:
    explicit AnimationPlayable(BlobAllocator& allocator)
        : m_Allocator(&allocator), m_RuntimeAllocator(dynamic_cast<RuntimeAllocator*>(&allocator))
    {
        m_AnimationNode = this;
    }
    explicit AnimationPlayable(Kind kind) : m_Kind(kind) { m_AnimationNode = this; }
    AnimationPlayable(BlobAllocator& allocator, Kind kind) : AnimationPlayable(allocator) { m_Kind = kind; }
    // The evaluation scratch's store: the creating allocator when it frees
    // one by one, else the node's own.
    RuntimeAllocator& Allocator();
    // The store of the nodes this node creates: the creating allocator, so
    // that one DestroyGraph frees a whole graph.
    BlobAllocator& NodeAllocator() { return m_Allocator != nullptr ? *m_Allocator : m_OwnAllocator; }
    virtual void FreeEvaluationMemory() {}

    bool m_Allocated = false;

private:
    Kind m_Kind = kAnimationPlayable;
    bool m_GraphChanged = false;
    // The change count at which this node's graph last answered unchanged
    // (0: never): until any node is marked changed, the answer stands and
    // the walk is skipped.
    mutable uint64_t m_UnchangedAt = 0;
    BlobAllocator* m_Allocator = nullptr;
    // m_Allocator when it frees one by one (found once, not per evaluation).
    RuntimeAllocator* m_RuntimeAllocator = nullptr;
    RuntimeAllocator m_OwnAllocator;
};

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() : AnimationPlayable(kMixerPlayable) {}
    explicit AnimationMixerPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator, kMixerPlayable) {}
    ~AnimationMixerPlayable() override;
    void Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input, AnimationNodeOutput& output) override;
    void ReleaseEvaluation() override;
    // The input playing blend-tree leaf i of a state's mixer (-1: the leaf has no clip).
    SInt32 GetLeafInput(SInt32 leaf) const { return leaf >= 0 && size_t(leaf) < m_LeafInputs.size() ? m_LeafInputs[leaf] : -1; }
    void SetLeafInputs(std::vector<SInt32> inputs) { m_LeafInputs = std::move(inputs); }
    void CollectEvaluationMemory(MemoryLines& lines) const override;
    // On (the default), a blend of values alone whose inputs each write
    // every value of a layout of floats alone skips the per-value weights
    // and flags; off, every blend keeps them. Both give the same results.
    static void SetUniformBlendEnabled(bool enabled);
    static bool IsUniformBlendEnabled();

protected:
    void FreeEvaluationMemory() override { FreeScratch(); }

private:
    std::vector<SInt32> m_LeafInputs;
    // Blend scratch kept from one evaluation to the next (one job evaluates
    // a node at a time), remade when the value layout changes.
    void FreeScratch();
    const ValueArrayConstant* m_ScratchLayout = nullptr;
    bool m_ScratchMotion = false;
    bool m_ScratchHuman = false;
    bool m_ScratchSinglePose = false;
    ValueArrayWeight* m_ScratchWeights = nullptr;
    AnimationNodeOutput* m_Scratch = nullptr;
};

struct AnimationLayerInfo
{
    bool affectsRootMotion = false;
    bool additive = false;
    const ValueArrayMask* valueMask = nullptr;
    // Every bit until an owner gives the layer its body mask; layers under
    // an input that narrows the mask keep only the bits both allow.
    HumanPoseMask humanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u};
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable() : AnimationPlayable(kLayerMixerPlayable) {}
    explicit AnimationLayerMixerPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator, kLayerMixerPlayable) {}
    ~AnimationLayerMixerPlayable() override;

    bool SetInputConnection(Playable* source, int inputIndex) override;
    void AllocateEvaluation(const AnimationEvaluationContext& context) override;
    void Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input, AnimationNodeOutput& output) override;
    void ReleaseEvaluation() override;

    // Null for a bad index.
    AnimationLayerInfo* GetLayerInfo(int index)
    {
        return index >= 0 && size_t(index) < m_LayerInfos.size() ? &m_LayerInfos[size_t(index)] : nullptr;
    }
    AnimationNodeOutput* GetKeptOutput(int index) const
    {
        return index >= 0 && size_t(index) < m_PerInputOutputs.size() ? m_PerInputOutputs[size_t(index)] : nullptr;
    }
    void CollectEvaluationMemory(MemoryLines& lines) const override;

protected:
    void FreeEvaluationMemory() override { FreeKeptOutputs(); }

private:
    void FreeKeptOutputs();

    std::vector<AnimationNodeOutput*> m_PerInputOutputs;
    std::vector<AnimationLayerInfo> m_LayerInfos;
};

class AnimationPoseSnapshotPlayable : public AnimationPlayable
{
public:
    AnimationPoseSnapshotPlayable() : AnimationPlayable(kPoseSnapshotPlayable) {}
    explicit AnimationPoseSnapshotPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator, kPoseSnapshotPlayable) {}
    ~AnimationPoseSnapshotPlayable() override;

    // The next evaluation keeps the pose it is given (a state without a
    // motion holds the pose it was entered with).
    void SetCapturePending() { m_CapturePending = true; }
    bool IsCapturePending() const { return m_CapturePending; }
    void AllocateEvaluation(const AnimationEvaluationContext& context) override;
    void PrepareEvaluation(const AnimationEvaluationContext& context, AnimationNodeOutput& output) override;
    void Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input, AnimationNodeOutput& output) override;
    void ReleaseEvaluation() override;
    void CollectEvaluationMemory(MemoryLines& lines) const override;

protected:
    void FreeEvaluationMemory() override;

private:
    bool m_CapturePending = false;
    AnimationNodeOutput* m_Output = nullptr;
};

// Connect and disconnect without marking the graph changed.
bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* destination, int inputIndex, int outputIndex);
void DisconnectAnimationInput(AnimationPlayable* playable, int index);
// ReleaseScriptHandle on everything under the node, then on the node.
void ReleaseGraphRecursive(AnimationPlayable* node);
// AllocateEvaluation on the node and everything under it.
void SetEvaluationContextRecursive(AnimationPlayable* node, const AnimationEvaluationContext& context);
// With motion the motion output reset, with a human the human poses set to
// the default pose (what a node that plays nothing gives).
void ResetNodeMotionAndPoses(const AnimationEvaluationContext& context, AnimationNodeOutput& output);
// The animator's pre-step: nothing written yet.
void ClearNodeOutput(AnimationNodeOutput& output);
// The same, and with motion the motion output reset, with a human the
// human poses set to the default pose.
void ClearNodeOutput(const AnimationEvaluationContext& context, AnimationNodeOutput& output);
// The post-step: values nobody wrote take the context's defaults.
void FinishNodeOutput(const AnimationEvaluationContext& context, AnimationNodeOutput& output);
// The same, and with motion the motion output spans input.deltaTime and,
// unless motion blends as velocities, its summed deltas become velocities
// (zero for a zero span).
void FinishNodeOutput(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input, AnimationNodeOutput& output);
} // namespace director
