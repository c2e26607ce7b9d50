/*
 * Evaluates a graph of animation nodes, each filling an AnimationNodeOutput with values, a mask of
 * the values written, and optional motion and human poses. The base node passes calls on to its
 * inputs, the mixer blends them by weight through a reusable scratch output, the layer mixer
 * stacks them through one kept output per input, and the snapshot node replays a captured pose.
 * The layer mixer writes nothing until SetEvaluationContextRecursive has allocated its outputs,
 * and a changed input count needs a release and a new allocation. Connects bump a shared counter
 * that lets HasGraphChanged skip unchanged subgraphs.
 */
#include "Runtime/Animator/playables/AnimationPlayables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace director
{

namespace
{
template<class T>
T* NewRecord(RuntimeAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T))) T();
}

// Runs no destructor, so it suits only records that leave nothing for a destructor to release.
void FreeRecord(RuntimeAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}

} // namespace

// Puts motion and poses into their neutral state but leaves values and mask alone, so callers that
// mean "nothing written" also clear the mask. Parts the output lacks are skipped.
void ResetNodeMotionAndPoses(const AnimationEvaluationContext& context, AnimationNodeOutput& output)
{
    if (context.HasMotion() && output.motion != nullptr)
        MotionOutputReset(*output.motion);
    if (!context.isHuman)
        return;
    if (output.humanPose != nullptr)
        HumanPoseInitialize(*output.humanPose);
    if (output.humanPoseSecond != nullptr)
        HumanPoseInitialize(*output.humanPoseSecond);
}

namespace
{
// Tells whether a kept output has just the optional parts this context needs. The second pose
// belongs only to a human context whose layersAffectMassCenter is false.
bool OutputMatches(const AnimationNodeOutput* output, const AnimationEvaluationContext& context)
{
    return output != nullptr && (output->motion != nullptr) == context.HasMotion() && (output->humanPose != nullptr) == context.isHuman &&
           (output->humanPoseSecond != nullptr) == (context.isHuman && !context.layersAffectMassCenter);
}
} // namespace

AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    AnimationNodeOutput* output = NewRecord<AnimationNodeOutput>(allocator);
    output->values = CreateValueArray(constant, allocator);
    output->mask = CreateValueArrayMask(constant, allocator);
    return output;
}

// valueConstant is dereferenced and must be set. The optional parts made here follow the
// conditions that OutputMatches tests, so the two have to change together.
AnimationNodeOutput* CreateAnimationNodeOutput(const AnimationEvaluationContext& context, RuntimeAllocator& allocator)
{
    AnimationNodeOutput* output = CreateAnimationNodeOutput(*context.valueConstant, allocator);
    if (context.HasMotion())
        output->motion = NewRecord<MotionOutput>(allocator);
    if (context.isHuman)
    {
        output->humanPose = NewRecord<HumanPose>(allocator);
        HumanPoseInitialize(*output->humanPose);
        if (!context.layersAffectMassCenter)
        {
            output->humanPoseSecond = NewRecord<HumanPose>(allocator);
            HumanPoseInitialize(*output->humanPoseSecond);
        }
    }
    return output;
}

// The allocator must be the one the output was created with. The parts go first because their
// pointers live in the output record, which is freed last.
void DestroyAnimationNodeOutput(AnimationNodeOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->values, allocator);
    DestroyValueArrayMask(output->mask, allocator);
    FreeRecord(allocator, output->motion);
    FreeRecord(allocator, output->humanPose);
    FreeRecord(allocator, output->humanPoseSecond);
    allocator.Deallocate(output);
}

// Mind the argument order: ValueArrayCopy takes the source first, ValueArrayMaskCopy the
// destination.
void CopyAnimationNodeOutput(const AnimationNodeOutput& src, AnimationNodeOutput& dst)
{
    ValueArrayCopy(*src.values, *dst.values);
    ValueArrayMaskCopy(*dst.mask, *src.mask);
}

// A motion or pose is copied only when both sides have it; otherwise dst keeps what it held. The
// body mask doesn't limit the values and their mask, which are copied by the overload above.
void CopyAnimationNodeOutput(const AnimationNodeOutput& src, AnimationNodeOutput& dst, bool copyMotion, bool isHuman,
                             const HumanPoseMask& mask)
{
    CopyAnimationNodeOutput(src, dst);
    if (src.motion != nullptr && dst.motion != nullptr)
        MotionOutputCopy(*dst.motion, *src.motion, copyMotion, isHuman, mask);
    if (!isHuman)
        return;
    if (src.humanPose != nullptr && dst.humanPose != nullptr)
        HumanPoseMaskedCopy(*dst.humanPose, *src.humanPose, mask);
    if (src.humanPoseSecond != nullptr && dst.humanPoseSecond != nullptr)
        HumanPoseMaskedCopy(*dst.humanPoseSecond, *src.humanPoseSecond, mask);
}

// Memory has to go back to the allocator it came from, so m_RuntimeAllocator mustn't change while
// the node still holds outputs or scratch.
RuntimeAllocator& AnimationPlayable::Allocator() { return m_RuntimeAllocator != nullptr ? *m_RuntimeAllocator : m_OwnAllocator; }

namespace
{
// Bumped whenever any node is marked changed. Disconnects only take nodes
// away, so they cannot turn an unchanged graph into a changed one.
std::atomic<uint64_t> s_GraphChangeCount{1};
} // namespace

uint64_t GetGraphChangeCount() { return s_GraphChangeCount.load(std::memory_order_relaxed); }

void MemoryLines::Add(const void* start, size_t bytes)
{
    if (start == nullptr)
        return;
    const intptr_t first = intptr_t(reinterpret_cast<uintptr_t>(start) / 64);
    const intptr_t last = intptr_t((reinterpret_cast<uintptr_t>(start) + (bytes == 0 ? 0 : bytes - 1)) / 64);
    // Lines are kept as 32-bit distances from the first one noted, so base may only change while
    // the list is empty.
    if (count == 0)
        base = first;
    for (intptr_t line = first; line <= last && count < kCapacity; ++line)
    {
        const intptr_t delta = line - base;
        // Lines too far away to note are left out, and so is a repeat of the last one.
        if (delta < INT32_MIN || delta > INT32_MAX || (count > 0 && deltas[count - 1] == int32_t(delta)))
            continue;
        deltas[count++] = int32_t(delta);
    }
}

// Add drops only an immediate repeat, so sorting is what brings the others together for
// std::unique: distances 4, 0, 4 become 0, 4, 4 and then 0, 4. The order in which lines were noted
// is lost.
void MemoryLines::Compact()
{
    std::sort(deltas, deltas + count);
    count = int(std::unique(deltas, deltas + count) - deltas);
}

void MemoryLines::Add(const ValueArray* values)
{
    if (values == nullptr)
        return;
    Add(values, sizeof(ValueArray));
    Add(values->m_FloatValues.begin(), values->m_FloatValues.size() * sizeof(float));
    Add(values->m_PositionValues.begin(), values->m_PositionValues.size() * sizeof(math::float4));
    Add(values->m_QuaternionValues.begin(), values->m_QuaternionValues.size() * sizeof(math::float4));
    Add(values->m_ScaleValues.begin(), values->m_ScaleValues.size() * sizeof(math::float4));
}

namespace
{
void AddNodeOutputMemory(MemoryLines& lines, const AnimationNodeOutput* output)
{
    if (output == nullptr)
        return;
    lines.Add(output, sizeof(AnimationNodeOutput));
    lines.Add(output->values);
    if (output->mask != nullptr)
    {
        lines.Add(output->mask, sizeof(ValueArrayMask));
        // No sizeof factor here: the mask flags are counted as one byte each.
        lines.Add(output->mask->m_FloatValues.begin(), output->mask->m_FloatValues.size());
    }
}

void AddPortMemory(MemoryLines& lines, const Playable& node)
{
    const PortRecord* ports = node.GetPortRecord();
    lines.Add(ports, sizeof(PortRecord));
    lines.Add(ports->inputs, size_t(ports->inputCount) * sizeof(PlayableInput));
}
} // namespace

// Covers this node alone, so a caller that wants the whole graph has to visit each node. sizeof
// takes the class named here, which is why the derived nodes override this with their own size.
void AnimationPlayable::CollectEvaluationMemory(MemoryLines& lines) const
{
    lines.Add(this, sizeof(AnimationPlayable));
    AddPortMemory(lines, *this);
}

bool AnimationPlayable::SetInputConnection(Playable* source, int inputIndex)
{
    // Marked whatever the answer: a failed connect may still have changed ports.
    m_GraphChanged = true;
    // The flag marks this node, while the count puts each cached m_UnchangedAt out of date.
    // Without the bump, a node further up could return false from HasGraphChanged before reaching
    // this one.
    s_GraphChangeCount.fetch_add(1, std::memory_order_relaxed);
    return Playable::SetInputConnection(source, inputIndex);
}

// Input weights play no part here: the inputs write into the same output one after another, so a
// later one can overwrite an earlier one. Without inputs the output stays as the caller left it.
void AnimationPlayable::Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input,
                                 AnimationNodeOutput& output)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->Evaluate(context, input, output);
}

// Clears the change flag here and passes the call down, without moving the shared count. The
// output is handed along because a snapshot node takes its pose from it.
void AnimationPlayable::PrepareEvaluation(const AnimationEvaluationContext& context, AnimationNodeOutput& output)
{
    m_GraphChanged = false;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->PrepareEvaluation(context, output);
}

// Answers with one comparison when nothing was connected since the last walk that found no change.
// If the count is 7 and no flag is set, 7 is kept in m_UnchangedAt and the next call returns at
// once, until a connect makes it 8 and the subgraph is walked again.
bool AnimationPlayable::HasGraphChanged() const
{
    // Read before the walk, so a connect during it leaves an older count in the cache and forces
    // another walk.
    const uint64_t count = s_GraphChangeCount.load(std::memory_order_relaxed);
    if (m_UnchangedAt == count)
        return false;
    bool changed = m_GraphChanged;
    // The recursive call stands left of || so that it runs even when a change is already known,
    // and each input gets to update its own m_UnchangedAt.
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            changed = source->HasGraphChanged() || changed;
    // Only "unchanged" is remembered. PrepareEvaluation clears flags without moving the count, so
    // a remembered "changed" would outlive them.
    if (!changed)
        m_UnchangedAt = count;
    return changed;
}

// A node reachable along several paths is called once per path, so overrides must accept a
// repeated call.
void AnimationPlayable::ReleaseEvaluation()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->ReleaseEvaluation();
}

// Acts on this node only; ReleaseGraphRecursive covers a whole graph. Clearing m_Allocated keeps a
// second call from freeing again and lets AllocateEvaluation build anew.
void AnimationPlayable::ReleaseScriptHandle()
{
    if (m_Allocated)
        FreeEvaluationMemory();
    m_Allocated = false;
    Playable::ReleaseScriptHandle();
}

// Inputs are asked whatever their weight, and a source connected twice is asked twice; nothing
// here removes duplicates.
void AnimationPlayable::CollectAnimationClips(std::vector<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->CollectAnimationClips(clips);
}

void AnimationPlayable::CollectAnimationEvents(float weight, std::vector<AnimationClipEventRecord>& events)
{
    // Weights multiply along the path: called with 0.5, an input of weight 0.4 receives 0.2. An
    // input of weight 0 is still visited.
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->CollectAnimationEvents(weight * GetInputWeight(i), events);
}

void AnimationPlayable::CollectControllerPlayables(std::vector<::AnimatorControllerPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->CollectControllerPlayables(playables);
}

// The step shrinks with the weight: 0.1 reaches an input of weight 0.5 as 0.05, and an input of
// weight 0 gets a step of 0.
void AnimationPlayable::AdvanceTime(float deltaTime)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->AdvanceTime(deltaTime * GetInputWeight(i));
}

// Sends the operation to each input and merges the codes; 0 means that nothing below took it. The
// first nonzero code is also combined with 1, so codes 0, 2 and 4 give 0, then 3, then 7. The
// operation is shared, so on a read a later input can replace an earlier one's result.
int AnimationPlayable::ForwardParameter(AnimationParameterOperation& operation)
{
    int status = 0;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            if (const int code = source->ForwardParameter(operation); code != 0)
                status = (status == 0 ? 1 : status) | code;
    return status;
}

namespace
{
// Nothing reached took the call; saying 1 would report a call that did nothing as done.
constexpr int kAnimationParameterNotFound = 4;

// Since 0 is turned into "not found" here, an override of ForwardParameter must return nonzero
// when it takes the call.
int SendAnimationParameter(AnimationPlayable& node, AnimationParameterOperation& operation)
{
    const int status = node.ForwardParameter(operation);
    return status != 0 ? status : kAnimationParameterNotFound;
}
} // namespace

int AnimationPlayable::SetFloat(UInt32 id, float value)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kSetFloat, id};
    operation.floatValue = value;
    return SendAnimationParameter(*this, operation);
}

int AnimationPlayable::GetFloat(UInt32 id, float& value)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kGetFloat, id};
    const int status = SendAnimationParameter(*this, operation);
    // Written whatever the status, so the caller's old value doesn't survive a parameter that
    // wasn't found. GetInteger and GetBool do the same.
    value = operation.floatValue;
    return status;
}

int AnimationPlayable::SetInteger(UInt32 id, SInt32 value)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kSetInteger, id};
    operation.intValue = value;
    return SendAnimationParameter(*this, operation);
}

int AnimationPlayable::GetInteger(UInt32 id, SInt32& value)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kGetInteger, id};
    const int status = SendAnimationParameter(*this, operation);
    value = operation.intValue;
    return status;
}

int AnimationPlayable::SetBool(UInt32 id, bool value)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kSetBool, id};
    operation.boolValue = value;
    return SendAnimationParameter(*this, operation);
}

int AnimationPlayable::GetBool(UInt32 id, bool& value)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kGetBool, id};
    const int status = SendAnimationParameter(*this, operation);
    value = operation.boolValue;
    return status;
}

int AnimationPlayable::SetTrigger(UInt32 id)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kSetTrigger, id};
    return SendAnimationParameter(*this, operation);
}

int AnimationPlayable::ResetTrigger(UInt32 id)
{
    AnimationParameterOperation operation{AnimationParameterOperation::kResetTrigger, id};
    return SendAnimationParameter(*this, operation);
}

void AnimationPlayable::AddObjectUsers(UserList& users)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(i))
            source->AddObjectUsers(users);
}

// Each node reached must have come from this allocator. The node deletes itself too, so it is gone
// when the call returns.
void AnimationPlayable::DestroyGraph(BlobAllocator& allocator)
{
    // Each node once, however often it is connected, and without recursion.
    std::vector<AnimationPlayable*> order{this};
    std::unordered_set<AnimationPlayable*> seen{this};
    // order grows while it is read, so it is indexed; push_back could invalidate iterators.
    // Collecting ends before the first delete because it reads the ports of living nodes.
    for (size_t i = 0; i < order.size(); ++i)
        for (int k = 0; k < order[i]->GetInputCount(); ++k)
            if (AnimationPlayable* source = order[i]->GetAnimationInput(k); source != nullptr && seen.insert(source).second)
                order.push_back(source);
    // Reverse order leaves this node for last, since it sits at the front of order. No member may
    // be touched after the loop.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->Delete(allocator);
}

void AnimationPlayable::Delete(BlobAllocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

namespace
{
// One switch for all mixers in the process; it chooses only how a blend of floats alone is
// computed.
std::atomic<bool> g_UniformBlendEnabled{true};
} // namespace

void AnimationMixerPlayable::SetUniformBlendEnabled(bool enabled) { g_UniformBlendEnabled.store(enabled, std::memory_order_relaxed); }

bool AnimationMixerPlayable::IsUniformBlendEnabled() { return g_UniformBlendEnabled.load(std::memory_order_relaxed); }

// Allocator() still works here, as a derived destructor runs before the base members are
// destroyed.
AnimationMixerPlayable::~AnimationMixerPlayable() { FreeScratch(); }

void AnimationMixerPlayable::FreeScratch()
{
    DestroyAnimationNodeOutput(m_Scratch, Allocator());
    DestroyValueArrayMask(m_ScratchWeights, Allocator());
    m_Scratch = nullptr;
    m_ScratchWeights = nullptr;
    // A null layout differs from the valueConstant of a usable context, so the next blend builds a
    // new scratch.
    m_ScratchLayout = nullptr;
}

void AnimationMixerPlayable::CollectEvaluationMemory(MemoryLines& lines) const
{
    lines.Add(this, sizeof(AnimationMixerPlayable));
    AddPortMemory(lines, *this);
    lines.Add(m_LeafInputs.data(), m_LeafInputs.size() * sizeof(SInt32));
    if (m_ScratchWeights != nullptr)
        lines.Add(m_ScratchWeights->m_FloatValues.begin(), m_ScratchWeights->m_FloatValues.size() * sizeof(float));
    AddNodeOutputMemory(lines, m_Scratch);
}

void AnimationMixerPlayable::ReleaseEvaluation()
{
    FreeScratch();
    AnimationPlayable::ReleaseEvaluation();
}

// Takes one of three routes: with nothing playing the output is cleared, a lone input at full
// weight writes straight into it, and anything else is blended by weight.
void AnimationMixerPlayable::Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input,
                                      AnimationNodeOutput& output)
{
    // Counted straight from the ports: nothing runs during the count.
    int playing = 0, first = -1;
    const PortRecord& ports = *GetPortRecord();
    for (int i = 0; i < ports.inputCount; ++i)
    {
        const PlayableInput& port = ports.inputs[i];
        // Has to pick the same inputs as the blend loop below, which skips null sources and
        // weights not above 0; first is later used without a null check.
        if (port.weight > 0 && port.source != nullptr && port.source != PlayerOutput() && port.source->GetAnimationNode() != nullptr)
        {
            ++playing;
            if (first < 0)
                first = i;
        }
    }
    if (playing == 0)
    {
        ValueArrayMaskFill(*output.mask, false);
        ResetNodeMotionAndPoses(context, output);
        return;
    }
    // Only exactly 1.0 takes this route. A single input at 0.6 still goes through the blend, so
    // that its weight counts.
    if (playing == 1 && GetInputWeight(first) == 1.0f)
    {
        GetAnimationInput(first)->Evaluate(context, input, output);
        return;
    }
    ValueArrayMaskFill(*output.mask, false);
    const bool motion = context.HasMotion() && output.motion != nullptr;
    const bool human = context.isHuman && output.humanPose != nullptr;
    const bool second = human && output.humanPoseSecond != nullptr;
    // Zeroed rather than reset, since the weighted adds sum onto what is here and a neutral pose
    // would be counted in.
    if (motion)
        MotionOutputClear(*output.motion);
    if (human)
        HumanPoseZero(*output.humanPose);
    if (second)
        HumanPoseZero(*output.humanPoseSecond);
    // The scratch is kept between calls and rebuilt only when the context's layout or shape
    // differs. The layout is compared by address, not by content.
    if (m_ScratchLayout != context.valueConstant || m_ScratchMotion != context.HasMotion() || m_ScratchHuman != context.isHuman ||
        m_ScratchSinglePose != context.layersAffectMassCenter)
    {
        FreeScratch();
        m_ScratchWeights = CreateValueArrayWeight(*context.valueConstant, Allocator());
        m_Scratch = CreateAnimationNodeOutput(context, Allocator());
        m_ScratchLayout = context.valueConstant;
        m_ScratchMotion = context.HasMotion();
        m_ScratchHuman = context.isHuman;
        m_ScratchSinglePose = context.layersAffectMassCenter;
    }
    float weightSum = 0;
    int next = first;
    // While every input has written every value of a layout of floats alone,
    // all weights are the running sum: the blend keeps no weight array and
    // tests no flags, and writes the array the moment an input leaves a gap.
    bool uniform = false;
    const UInt32 floats = output.values->m_FloatValues.size();
    if (!motion && !human)
    {
        // Values only: the first input evaluates straight into the output and
        // is weighed there, instead of being added from the scratch.
        GetAnimationInput(first)->Evaluate(context, input, output);
        weightSum = GetInputWeight(first);
        // The short route needs a first input that set all flags of a layout with floats alone.
        // With weights 0.5 and 0.25, a value 2 becomes 1, the second input's 4 adds 1 to make 2,
        // and weightSum reaches 0.75.
        uniform = IsUniformBlendEnabled() && output.mask->m_FloatValues.size() == floats &&
                  m_ScratchWeights->m_FloatValues.size() == floats && ValueArrayMaskSetsOnlyFloats(*output.mask);
        if (uniform)
            ValueArrayFloatsScale(*output.values, weightSum);
        else
            ValueArrayWeightedStart(*output.values, *m_ScratchWeights, *output.mask, weightSum);
        ++next;
    }
    else
        ValueArrayWeightFill(*m_ScratchWeights, 0.0f);
    for (int i = next; i < GetInputCount(); ++i)
    {
        AnimationPlayable* source = GetAnimationInput(i);
        const float weight = GetInputWeight(i);
        // The negated comparison also skips a weight that is NaN.
        if (source == nullptr || !(weight > 0))
            continue;
        // Otherwise flags from the previous input would pass off its leftover values as written by
        // this one.
        ValueArrayMaskFill(*m_Scratch->mask, false);
        // The scratch is shared by the inputs: one that writes no motion or
        // pose must not add the previous input's again (a context of values
        // alone gives the scratch neither).
        if (context.HasMotion() || context.isHuman)
            ResetNodeMotionAndPoses(context, *m_Scratch);
        source->Evaluate(context, input, *m_Scratch);
        if (uniform && m_Scratch->values->m_FloatValues.size() == floats && m_Scratch->mask->m_FloatValues.size() == floats &&
            ValueArrayMaskSetsOnlyFloats(*m_Scratch->mask))
        {
            ValueArrayFloatsWeightedAdd(*output.values, *m_Scratch->values, weight);
            weightSum += weight;
            continue;
        }
        // There is no way back to the short route: after the first gap the weights differ by
        // value. With 0.75 gathered so far, each entry starts at 0.75 and the weighted add raises
        // only those this input wrote.
        if (uniform)
        {
            // What the weighted steps would hold by now: the output's flags are all set.
            ValueArrayWeightFill(*m_ScratchWeights, weightSum);
            uniform = false;
        }
        ValueArrayWeightedAdd(*output.values, *m_ScratchWeights, *output.mask, *m_Scratch->values, *m_Scratch->mask, weight);
        if (motion)
            MotionOutputAdd(*output.motion, *m_Scratch->motion, weight, context.hasRootMotion, context.isHuman, input.humanPoseMask);
        if (human)
            HumanPoseWeightedAdd(*output.humanPose, *m_Scratch->humanPose, weight);
        // An input without a second pose contributes its first one, so the second pose gathers the
        // same total weight.
        if (second)
            HumanPoseWeightedAdd(*output.humanPoseSecond,
                                 m_Scratch->humanPoseSecond != nullptr ? *m_Scratch->humanPoseSecond : *m_Scratch->humanPose, weight);
        weightSum += weight;
    }
    // The weighted route finishes from the weights kept per value, the short one from the single
    // sum. Without defaults the short route leaves the weighted sums as they are.
    if (!uniform)
        ValueArrayWeightedAddFinish(*output.values, *output.mask, *m_ScratchWeights, context.defaultValues);
    else if (context.defaultValues != nullptr)
        ValueArrayFloatsTopUp(*output.values, *context.defaultValues, weightSum);
    if (motion)
        MotionOutputBlendEnd(*output.motion, context.hasRootMotion, context.isHuman, input.humanPoseMask, weightSum);
    if (human)
        HumanPoseFillRotationWeight(*output.humanPose, weightSum);
    if (second)
        HumanPoseFillRotationWeight(*output.humanPoseSecond, weightSum);
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() { FreeKeptOutputs(); }

// The node owns these outputs. The emptied list no longer matches a nonzero input count, which
// AllocateEvaluation and Evaluate both test.
void AnimationLayerMixerPlayable::FreeKeptOutputs()
{
    for (AnimationNodeOutput* output : m_PerInputOutputs)
        DestroyAnimationNodeOutput(output, Allocator());
    m_PerInputOutputs.clear();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int inputIndex)
{
    const bool result = AnimationPlayable::SetInputConnection(source, inputIndex);
    // Done even after a failed connect, which may have added a port: Evaluate indexes m_LayerInfos
    // by input. Entries that remain keep their settings.
    m_LayerInfos.resize(size_t(GetInputCount()));
    return result;
}

// Once m_Allocated is set, further calls do nothing until a release, whatever the context.
// Otherwise outputs that fit are reused, while 2 kept outputs for 3 inputs are all freed and 3 new
// ones made.
void AnimationLayerMixerPlayable::AllocateEvaluation(const AnimationEvaluationContext& context)
{
    if (m_Allocated)
        return;
    const bool matches = std::all_of(m_PerInputOutputs.begin(), m_PerInputOutputs.end(),
                                     [&context](const AnimationNodeOutput* kept) { return OutputMatches(kept, context); });
    if (size_t(GetInputCount()) != m_PerInputOutputs.size() || !matches)
    {
        FreeKeptOutputs();
        for (int i = 0; i < GetInputCount(); ++i)
            m_PerInputOutputs.push_back(CreateAnimationNodeOutput(context, Allocator()));
    }
    // Gives keepValues the defaults to point at before a layer has been evaluated.
    for (AnimationNodeOutput* output : m_PerInputOutputs)
        if (context.defaultValues != nullptr)
            ValueArrayCopy(*context.defaultValues, *output->values);
    m_Allocated = true;
}

void AnimationLayerMixerPlayable::CollectEvaluationMemory(MemoryLines& lines) const
{
    lines.Add(this, sizeof(AnimationLayerMixerPlayable));
    AddPortMemory(lines, *this);
    lines.Add(m_LayerInfos.data(), m_LayerInfos.size() * sizeof(AnimationLayerInfo));
    lines.Add(m_PerInputOutputs.data(), m_PerInputOutputs.size() * sizeof(AnimationNodeOutput*));
    for (const AnimationNodeOutput* kept : m_PerInputOutputs)
        AddNodeOutputMemory(lines, kept);
}

namespace
{
// The layer's body mask within what the caller's input allows.
HumanPoseMask LayerHumanPoseMask(const AnimationLayerInfo& info, const AnimationEvaluationInput& input)
{
    return HumanPoseMask{info.humanPoseMask.word0 & input.humanPoseMask.word0, info.humanPoseMask.word1 & input.humanPoseMask.word1,
                         info.humanPoseMask.word2 & input.humanPoseMask.word2};
}
} // namespace

// Evaluates each layer into its own kept output, cuts it to the layer's masks and lays it over the
// result so far, from input 0 upwards. The order of the inputs therefore matters.
void AnimationLayerMixerPlayable::Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input,
                                           AnimationNodeOutput& output)
{
    // Not allocated for this input count: nothing can be kept, nothing is written.
    if (!m_Allocated || m_PerInputOutputs.size() != size_t(GetInputCount()))
    {
        ValueArrayMaskFill(*output.mask, false);
        ResetNodeMotionAndPoses(context, output);
        return;
    }
    // All layers get input 0's kept values as keepValues. With several layers, input 0 is itself
    // evaluated into that array, and later layers see what it wrote in this pass.
    const ValueArray* keep = m_PerInputOutputs.empty() ? nullptr : m_PerInputOutputs[0]->values;
    const bool human = context.isHuman && output.humanPose != nullptr;
    if (GetInputCount() == 1)
    {
        // A single layer plays whatever its weight.
        AnimationEvaluationInput layerInput = input;
        layerInput.additive = m_LayerInfos[0].additive;
        layerInput.keepValues = keep;
        layerInput.humanPoseMask = LayerHumanPoseMask(m_LayerInfos[0], input);
        if (AnimationPlayable* source = GetAnimationInput(0))
            source->Evaluate(context, layerInput, output);
        else
        {
            ValueArrayMaskFill(*output.mask, false);
            ResetNodeMotionAndPoses(context, output);
        }
        // The mask can only take flags away, never mark a value the source didn't write.
        if (m_LayerInfos[0].valueMask != nullptr)
            ValueArrayMaskAnd(*output.mask, *m_LayerInfos[0].valueMask);
        if (human)
            HumanPoseApplyMask(*output.humanPose, layerInput.humanPoseMask);
        if (human && output.humanPoseSecond != nullptr)
            HumanPoseApplyMask(*output.humanPoseSecond, layerInput.humanPoseMask);
        // Stored after the evaluation, so the next one finds this result in keepValues.
        CopyAnimationNodeOutput(output, *m_PerInputOutputs[0], context.hasRootMotion, context.isHuman, layerInput.humanPoseMask);
        return;
    }
    // Until the end a set flag means "still unwritten". If layers write the first and last of
    // three values, the flags go from 1,1,1 to 0,1,0, and the final invert turns them into 1,0,1.
    ValueArrayMaskFill(*output.mask, true);
    ResetNodeMotionAndPoses(context, output);
    for (int i = 0; i < GetInputCount(); ++i)
    {
        AnimationPlayable* source = GetAnimationInput(i);
        const float weight = GetInputWeight(i);
        if (source == nullptr || !(weight > 0))
            continue;
        AnimationNodeOutput& kept = *m_PerInputOutputs[size_t(i)];
        const AnimationLayerInfo& info = m_LayerInfos[size_t(i)];
        AnimationEvaluationInput layerInput = input;
        layerInput.additive = info.additive;
        layerInput.keepValues = keep;
        layerInput.humanPoseMask = LayerHumanPoseMask(info, input);
        ValueArrayMaskFill(*kept.mask, false);
        source->Evaluate(context, layerInput, kept);
        if (info.valueMask != nullptr)
            ValueArrayMaskAnd(*kept.mask, *info.valueMask);
        // defaultValues is dereferenced, so blending several layers needs a context that has them.
        // The value mask has to be applied before this, or masked-out values would be blended in.
        ValueArrayBlend(*context.defaultValues, *kept.values, *kept.mask, weight, info.additive, *output.values, *output.mask);
        // Additive layers add no root motion.
        if (!info.additive && context.HasMotion() && output.motion != nullptr && kept.motion != nullptr)
            MotionOutputBlend(*output.motion, *kept.motion, weight, context.hasRootMotion && info.affectsRootMotion, context.isHuman,
                              layerInput.humanPoseMask);
        if (!human || kept.humanPose == nullptr)
            continue;
        // A hand the context doesn't have is taken out of a copy, so only the pose blends below
        // are affected.
        HumanPoseMask handMask = layerInput.humanPoseMask;
        if (!context.hasLeftHand)
            handMask.set(human::kMaskLeftHand, false);
        if (!context.hasRightHand)
            handMask.set(human::kMaskRightHand, false);
        const auto layer = info.additive ? HumanPoseAdditiveBlend : HumanPoseBlend;
        layer(*output.humanPose, *kept.humanPose, weight, handMask);
        // A layer whose mask leaves out the root doesn't touch the second pose.
        if (output.humanPoseSecond != nullptr && kept.humanPoseSecond != nullptr && handMask.test(human::kMaskRootIndex))
            layer(*output.humanPoseSecond, *kept.humanPoseSecond, weight, handMask);
    }
    // From "not yet written" to "written by some layer".
    ValueArrayMaskInvert(*output.mask);
}

void AnimationLayerMixerPlayable::ReleaseEvaluation()
{
    // With m_Allocated cleared below, Evaluate reports nothing written until the outputs are
    // allocated again.
    if (m_Allocated)
        FreeKeptOutputs();
    m_Allocated = false;
    AnimationPlayable::ReleaseEvaluation();
}

AnimationPoseSnapshotPlayable::~AnimationPoseSnapshotPlayable() { DestroyAnimationNodeOutput(m_Output, Allocator()); }

// A matching output is kept, and the captured pose with it; a changed shape throws both away.
// Unlike in the layer mixer, m_Allocated doesn't cut this short.
void AnimationPoseSnapshotPlayable::AllocateEvaluation(const AnimationEvaluationContext& context)
{
    if (m_Output != nullptr && !OutputMatches(m_Output, context))
    {
        DestroyAnimationNodeOutput(m_Output, Allocator());
        m_Output = nullptr;
    }
    if (m_Output == nullptr)
        m_Output = CreateAnimationNodeOutput(context, Allocator());
    m_Allocated = true;
}

// Captures once per request from the output passed in, before the inputs are prepared with that
// same output. Without an allocated m_Output the request stays pending.
void AnimationPoseSnapshotPlayable::PrepareEvaluation(const AnimationEvaluationContext& context, AnimationNodeOutput& output)
{
    if (m_CapturePending && m_Output != nullptr)
    {
        CopyAnimationNodeOutput(output, *m_Output, context.hasRootMotion, context.isHuman, HumanPoseMask{~0u, ~0u, 3u});
        m_CapturePending = false;
    }
    AnimationPlayable::PrepareEvaluation(context, output);
}

// Replays the stored pose and never evaluates the inputs. Without a stored output it reports
// nothing written.
void AnimationPoseSnapshotPlayable::Evaluate(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input,
                                             AnimationNodeOutput& output)
{
    if (m_Output != nullptr)
        CopyAnimationNodeOutput(*m_Output, output, context.hasRootMotion, context.isHuman, input.humanPoseMask);
    else
    {
        ValueArrayMaskFill(*output.mask, false);
        ResetNodeMotionAndPoses(context, output);
    }
}

void AnimationPoseSnapshotPlayable::CollectEvaluationMemory(MemoryLines& lines) const
{
    lines.Add(this, sizeof(AnimationPoseSnapshotPlayable));
    AddPortMemory(lines, *this);
    AddNodeOutputMemory(lines, m_Output);
}

void AnimationPoseSnapshotPlayable::FreeEvaluationMemory()
{
    DestroyAnimationNodeOutput(m_Output, Allocator());
    m_Output = nullptr;
}

// The captured pose is lost too: allocating again makes a new output without it.
void AnimationPoseSnapshotPlayable::ReleaseEvaluation()
{
    DestroyAnimationNodeOutput(m_Output, Allocator());
    m_Output = nullptr;
    m_Allocated = false;
    AnimationPlayable::ReleaseEvaluation();
}

// The index order differs from Playable::Connect, which takes the output first.
bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* destination, int inputIndex, int outputIndex)
{
    const bool result = Playable::Connect(source, destination, outputIndex, inputIndex);
    // Takes back the marks that SetInputConnection set, whether or not the connect succeeded. The
    // shared count has still moved, so cached answers are worked out again once.
    if (source != nullptr)
        source->ClearGraphChanged();
    if (destination != nullptr)
        destination->ClearGraphChanged();
    return result;
}

void DisconnectAnimationInput(AnimationPlayable* playable, int index) { Playable::Disconnect(playable, index); }

// Releases sources before the nodes they feed: for A with inputs B and C the order is B, C, A.
void ReleaseGraphRecursive(AnimationPlayable* node)
{
    if (node == nullptr)
        return;
    // Post-order without recursion, each node once.
    std::vector<std::pair<AnimationPlayable*, int>> stack{{node, 0}};
    std::unordered_set<AnimationPlayable*> seen{node};
    while (!stack.empty())
    {
        auto& [current, next] = stack.back();
        if (next < current->GetInputCount())
        {
            // next++ advances the position stored on the stack and has to come before
            // emplace_back, which may move the entries and leave current and next dangling.
            AnimationPlayable* source = current->GetAnimationInput(next++);
            if (source != nullptr && seen.insert(source).second)
                stack.emplace_back(source, 0);
            continue;
        }
        // Copied out because current refers into the entry that pop_back removes.
        AnimationPlayable* done = current;
        stack.pop_back();
        done->ReleaseScriptHandle();
    }
}

// Allocates a node before its sources, each node once even if it is connected several times.
void SetEvaluationContextRecursive(AnimationPlayable* node, const AnimationEvaluationContext& context)
{
    if (node == nullptr)
        return;
    std::vector<AnimationPlayable*> stack{node};
    std::unordered_set<AnimationPlayable*> seen{node};
    while (!stack.empty())
    {
        AnimationPlayable* current = stack.back();
        stack.pop_back();
        current->AllocateEvaluation(context);
        // Pushed from last to first so that input 0 is taken off the stack first.
        for (int i = current->GetInputCount() - 1; i >= 0; --i)
            if (AnimationPlayable* source = current->GetAnimationInput(i); source != nullptr && seen.insert(source).second)
                stack.push_back(source);
    }
}

// The values stay in place; without their flags they count as unwritten.
void ClearNodeOutput(AnimationNodeOutput& output) { ValueArrayMaskFill(*output.mask, false); }

void ClearNodeOutput(const AnimationEvaluationContext& context, AnimationNodeOutput& output)
{
    ClearNodeOutput(output);
    ResetNodeMotionAndPoses(context, output);
}

// Fills the values nobody wrote from the defaults. Both branches leave the mask inverted: flags
// 1,0,1 become 0,1,0, and the middle value takes its default. A second call would flip them back.
void FinishNodeOutput(const AnimationEvaluationContext& context, AnimationNodeOutput& output)
{
    if (context.defaultValues != nullptr)
        ValueArrayInvertMaskAndCopyMasked(*context.defaultValues, *output.values, *output.mask);
    else
        ValueArrayMaskInvert(*output.mask);
}

void FinishNodeOutput(const AnimationEvaluationContext& context, const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    FinishNodeOutput(context, output);
    if (!context.HasMotion() || output.motion == nullptr)
        return;
    MotionOutput& motion = *output.motion;
    motion.m_DeltaTime = input.deltaTime;
    // With linear blending the velocities are left as they are; m_DeltaTime is set either way.
    if (input.linearVelocityBlending)
        return;
    // Turns movement per step into a rate: 0.1 over a step of 0.05 gives 2. A zero, infinite or
    // NaN deltaTime yields a factor of 0 instead of a division that would give infinity or NaN.
    const float inverse = input.deltaTime != 0 && std::isfinite(input.deltaTime) ? 1.0f / input.deltaTime : 0.0f;
    motion.m_Velocity = motion.m_Velocity * inverse;
    motion.m_AngularVelocity = motion.m_AngularVelocity * inverse;
}
} // namespace director
