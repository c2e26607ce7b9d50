/*
 * Evaluates a blend tree into a list of weighted clip leaves and one blended duration.
 * EvaluateBlendTree walks the nodes in array order and keeps each node's weight in the workspace.
 * For parameter-driven nodes it calls ComputeBlendWeights, which picks the 1D or 2D routine, and
 * it multiplies the children's weights by their parent's. The workspace and output are allocated
 * beforehand and reused, and their sizes bound what an evaluation handles.
 * ComputeBlendTreeDuration repeats the duration sum from recorded leaf data without walking the
 * tree.
 */
#include "Runtime/Animator/Runtime/StateMachine/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace
{
template<class T>
T* NewArray(BlobAllocator& allocator, UInt32 count, T value)
{
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T(value);
    return first;
}

template<class T>
T* NewOne(BlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T))) T();
}

void Free(BlobAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}

// The float value of parameter id, or false when it is not a parameter.
bool FindFloat(const BlendTreeInput& input, UInt32 id, float& value)
{
    const SInt32 index = FindValueIndex(input.m_Constant, id);
    if (index < 0 || input.m_Values == nullptr)
        return false;
    const UInt32 slot = input.m_Constant->m_ValueArray[index].m_Index;
    // A parameter's entry names a slot in the float array, and a slot beyond its end counts as not
    // found. On false, value is left as it was, which the direct blend relies on to keep its 0.
    if (slot >= input.m_Values->m_FloatValues.size())
        return false;
    value = input.m_Values->m_FloatValues[slot];
    // A NaN would pass through the clamps and comparisons into the weights, so it is read as 0.
    if (std::isnan(value))
        value = 0;
    return true;
}

float Dot(BlendVector2 a, BlendVector2 b) { return a.x * b.x + a.y * b.y; }
float Length(BlendVector2 a) { return std::sqrt(Dot(a, a)); }
bool AtOrigin(BlendVector2 a) { return a.x == 0 && a.y == 0; }
constexpr float kPi = 3.14159265358979f;
} // namespace

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator) { return NewOne<BlendTreeInput>(allocator); }

void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator) { Free(allocator, input); }

BlendTreeOutput* CreateBlendTreeOutput(UInt32 leafCount, BlobAllocator& allocator)
{
    BlendTreeOutput* output = NewOne<BlendTreeOutput>(allocator);
    output->m_Items = NewArray(allocator, leafCount, BlendTreeLeafOutput());
    // m_Count is the capacity, not the number of leaves in use. EvaluateBlendTree marks unused
    // items with a clip ID of -1.
    output->m_Count = leafCount;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    Free(allocator, output->m_Items);
    Free(allocator, output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(UInt32 nodeCount, BlobAllocator& allocator)
{
    BlendTreeWorkspace* workspace = NewOne<BlendTreeWorkspace>(allocator);
    // The child arrays are indexed by a child's place in its node, and evaluation skips a node
    // with more children than this count. The shut hints carry over from one evaluation to the
    // next.
    workspace->m_NodeCount = nodeCount;
    workspace->m_BlendArray = NewArray(allocator, nodeCount, 0.0f);
    workspace->m_ChildWeightArray = NewArray(allocator, nodeCount, 0.0f);
    workspace->m_TempIndexArray = NewArray(allocator, nodeCount, SInt32(0));
    workspace->m_ChildInputVectorArray = NewArray(allocator, nodeCount, BlendVector2());
    workspace->m_ChildShutHintArray = NewArray(allocator, nodeCount, UInt32(0));
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    Free(allocator, workspace->m_BlendArray);
    Free(allocator, workspace->m_ChildWeightArray);
    Free(allocator, workspace->m_TempIndexArray);
    Free(allocator, workspace->m_ChildInputVectorArray);
    Free(allocator, workspace->m_ChildShutHintArray);
    Free(allocator, workspace);
}

void Blend1D(const float* t, UInt32 n, float x, float* weights)
{
    if (n == 0)
        return;
    // t must be in ascending order. The clamp lets the end children hold beyond the range, and
    // std::max keeps the bounds in the order std::clamp requires.
    x = std::clamp(x, t[0], std::max(t[0], t[n - 1]));
    // For t {0, 1, 3} and x = 2, child 1 gets (2 - 3) / (1 - 3) = 0.5 and child 2 gets (2 - 1) /
    // (3 - 1) = 0.5, while child 0 stays at 0.
    for (UInt32 i = 0; i < n; ++i)
    {
        float w = 0;
        if (t[i] <= x)
        {
            if (i == n - 1)
                w = 1;
            else if (x <= t[i + 1])
                w = t[i] == t[i + 1] ? 1.0f : (x - t[i + 1]) / (t[i] - t[i + 1]);
        }
        else
        {
            if (i == 0)
                w = 1;
            else if (t[i - 1] <= x)
                w = t[i] == t[i - 1] ? 1.0f : (x - t[i - 1]) / (t[i] - t[i - 1]);
        }
        weights[i] = w;
    }
}

void Blend2DSimpleDirectional(const BlendVector2* p, UInt32 n, BlendVector2 input, float* weights)
{
    for (UInt32 i = 0; i < n; ++i)
        weights[i] = 0;
    if (n == 1)
    {
        weights[0] = 1;
        return;
    }
    if (n == 0)
        return;
    // An input at the origin has no direction to compare, so a child placed there takes the full
    // weight, or else the children share evenly.
    if (AtOrigin(input))
    {
        for (UInt32 i = 0; i < n; ++i)
            if (AtOrigin(p[i]))
            {
                weights[i] = 1;
                return;
            }
        for (UInt32 i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    SInt32 a = -1, b = -1, centre = -1;
    float dotA = -100001.0f, dotB = -100001.0f;
    for (UInt32 i = 0; i < n; ++i)
    {
        if (AtOrigin(p[i]))
        {
            if (centre >= 0)
            {
                for (UInt32 k = 0; k < n; ++k)
                    weights[k] = 0;
                return;
            }
            centre = SInt32(i);
            continue;
        }
        const float length = Length(p[i]);
        const BlendVector2 d{p[i].x / length, p[i].y / length};
        const float dot = Dot(d, input);
        // A positive cross product means the input lies counter-clockwise of the child. The child
        // directions have unit length, so the largest dot marks the nearest child on each side: a
        // for the positive side, b for the other or in line.
        const float cross = d.x * input.y - d.y * input.x;
        if (cross > 0)
        {
            if (dot > dotA)
                dotA = dot, a = SInt32(i);
        }
        else if (dot > dotB)
            dotB = dot, b = SInt32(i);
    }
    float wC = 1;
    if (a >= 0 && b >= 0)
    {
        const BlendVector2 A = p[a], B = p[b];
        // Solves input = wA A + wB B by Cramer's rule. A (1, 0), B (0, 1) and input (0.25, 0.5)
        // give 0.25 and 0.5, leaving 0.25 as wC. Input (1, 1) gives wC = -1, so the pair is scaled
        // to 0.5 and 0.5.
        const float den = A.x * B.y - A.y * B.x;
        float wA = den != 0 ? (B.y * input.x - B.x * input.y) / den : 0.0f;
        float wB = den != 0 ? (A.x * input.y - A.y * input.x) / den : 0.0f;
        wC = 1 - wA - wB;
        if (wC < 0)
        {
            const float sum = wA + wB;
            wA /= sum;
            wB /= sum;
            wC = 0;
        }
        else if (wC > 1)
        {
            wC = 1;
            wA = wB = 0;
        }
        weights[a] = wA;
        weights[b] = wB;
    }
    // Without a centre child its share goes to the whole set, the pair included: 0.2 over 4
    // children adds 0.05 to each.
    if (centre >= 0)
        weights[centre] = wC;
    else
        for (UInt32 i = 0; i < n; ++i)
            weights[i] += wC / float(n);
}

// Compares the input with each child by signed angle and by length, kept in s, then limits each
// child by its neighbours' bands. The pair arrays are n by n tables read at neighbour * n + child.
void Blend2DFreeformDirectional(const Blend2dDataConstant& data, UInt32 n, BlendVector2 input, BlendVector2* __restrict s,
                                float* __restrict weights, UInt32* __restrict shutHints)
{
    const BlendVector2* __restrict p = data.m_ChildPositionArray.begin();
    const float* __restrict magnitude = data.m_ChildMagnitudeArray.begin();
    const BlendVector2* __restrict pairs = data.m_ChildPairVectorArray.begin();
    const float* __restrict inverse = data.m_ChildPairAvgMagInvArray.begin();
    const MotionNeighborList* lists = data.m_ChildNeighborListArray.begin();
    const float r = Length(input);
    const bool zero = AtOrigin(input);
    for (UInt32 k = 0; k < n; ++k)
    {
        if (zero)
            s[k] = {0, -magnitude[k]};
        else
        {
            float angle = 0;
            if (!AtOrigin(p[k]))
            {
                // Rounding can push the ratio just past 1, where acos gives NaN, hence the clamp.
                // The angle turns negative when the input lies clockwise of the child.
                angle = std::acos(std::clamp(Dot(p[k], input) / (magnitude[k] * r), -1.0f, 1.0f));
                if (p[k].x * input.y - p[k].y * input.x < 0)
                    angle = -angle;
            }
            s[k] = {angle, r - magnitude[k]};
        }
    }
    float sum = 0;
    for (UInt32 k = 0; k < n; ++k)
    {
        // The angle alone gives 1 straight at the child, 0.5 at a right angle and 0 opposite. The
        // bands can only lower it.
        float w = 1 - std::abs(s[k].x) * (1.0f / kPi);
        const UInt32* neighbours = lists[k].m_NeighborArray.begin();
        const UInt32 count = lists[k].m_NeighborArray.size();
        const bool kAtOrigin = AtOrigin(p[k]);
        // The band of neighbour m: 1 - (f v + e g) / (e e + f f).
        auto band = [&](UInt32 m) {
            const UInt32 j = neighbours[m];
            const BlendVector2 pair = pairs[j * n + k];
            float e = pair.x;
            const float f = pair.y;
            float g = s[k].x;
            const float v = s[k].y * inverse[j * n + k];
            // A child at the origin has no direction, so the other child's angle to the input
            // replaces the pair angle. With a pair angle of 0, e and g are both 0 and the lengths
            // alone decide: f = 2 and v = 0.5 give 0.75.
            if (kAtOrigin)
                e = s[j].x;
            else if (AtOrigin(p[j]))
                e = s[k].x;
            else if (e == 0 || zero)
                g = e;
            const float den = e * e + f * f;
            return den > 0 ? 1 - (f * v + e * g) / den : 1.0f;
        };
        // Any band at or below 0 shuts the child, else it takes the least
        // band: neither depends on the order, so the neighbour that shut it
        // last time (the input moves little between steps) goes first.
        const UInt32 hint = shutHints != nullptr && shutHints[k] < count ? shutHints[k] : count;
        bool shut = false;
        if (hint < count)
        {
            const float h = band(hint);
            shut = h <= 0;
            w = std::min(w, h);
        }
        for (UInt32 m = 0; m < count && !shut; ++m)
        {
            if (m == hint)
                continue;
            const float h = band(m);
            if (h <= 0)
            {
                shut = true;
                if (shutHints != nullptr)
                    shutHints[k] = m;
                break;
            }
            w = std::min(w, h);
        }
        if (shut)
            w = 0;
        weights[k] = w;
        sum += w;
    }
    const float scale = sum > 0 ? 1.0f / sum : 0.0f;
    for (UInt32 k = 0; k < n; ++k)
        weights[k] = sum > 0 ? weights[k] * scale : 1.0f / float(n);
}

// Works on plain offsets instead of angles: a band is 1 minus the scaled projection of u onto the
// pair vector, so a dot product of 0.5 with an inverse of 0.5 gives 0.75. u needs room for n
// entries.
void Blend2DFreeformCartesian(const Blend2dDataConstant& data, UInt32 n, BlendVector2 q, BlendVector2* u, float* weights)
{
    const BlendVector2* p = data.m_ChildPositionArray.begin();
    for (UInt32 i = 0; i < n; ++i)
        u[i] = {q.x - p[i].x, q.y - p[i].y};
    float sum = 0;
    for (UInt32 i = 0; i < n; ++i)
    {
        float w = 1;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (UInt32 m = 0; m < neighbours.m_NeighborArray.size(); ++m)
        {
            const UInt32 j = neighbours.m_NeighborArray[m];
            if (j == i)
                continue;
            const float h = 1 - Dot(u[i], data.m_ChildPairVectorArray[j * n + i]) * data.m_ChildPairAvgMagInvArray[j * n + i];
            if (h < 0)
            {
                w = 0;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    // Damaged neighbour data can leave no positive weight: share evenly.
    for (UInt32 i = 0; i < n; ++i)
        weights[i] = sum > 0 ? weights[i] / sum : 1.0f / float(n);
}

// Missing or short data leaves weights as they were, so the caller clears them first, as
// EvaluateBlendTree does.
void ComputeBlendWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    const UInt32 n = node.m_ChildIndices.size();
    switch (node.m_BlendType)
    {
    case kBlend1d:
        if (!node.m_Blend1dData.IsNull() && node.m_Blend1dData->m_ChildThresholdArray.size() >= n)
            Blend1D(node.m_Blend1dData->m_ChildThresholdArray.begin(), n, x, weights);
        break;
    case kBlend2dSimpleDirectional:
        if (!node.m_Blend2dData.IsNull() && node.m_Blend2dData->m_ChildPositionArray.size() >= n)
            Blend2DSimpleDirectional(node.m_Blend2dData->m_ChildPositionArray.begin(), n, {x, y}, weights);
        break;
    case kBlend2dFreeformDirectional:
        // The scratch vectors and hints hold m_NodeCount entries, so n may not exceed it.
        if (!node.m_Blend2dData.IsNull() && n <= workspace.m_NodeCount)
            Blend2DFreeformDirectional(*node.m_Blend2dData, n, {x, y}, workspace.m_ChildInputVectorArray, weights,
                                       workspace.m_ChildShutHintArray);
        break;
    case kBlend2dFreeformCartesian:
        if (!node.m_Blend2dData.IsNull() && n <= workspace.m_NodeCount)
            Blend2DFreeformCartesian(*node.m_Blend2dData, n, {x, y}, workspace.m_ChildInputVectorArray, weights);
        break;
    default:
        for (UInt32 k = 0; k < n; ++k)
            weights[k] = 0;
        break;
    }
}

// Makes one pass in array order, so a parent must be stored before its children: a child's weight
// has to be in m_BlendArray by the time the loop reaches it.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const ControllerClipTable& clips, BlendTreeLeafDurations* leafDurations)
{
    BlendTreeLeafOutput* __restrict items = output.m_Items;
    const UInt32 capacity = output.m_Count;
    for (UInt32 i = 0; i < capacity; ++i)
        items[i].m_ClipID = -1;
    const OffsetPtr<BlendTreeNodeConstant>* nodes = tree.m_NodeArray.begin();
    const UInt32 nodeCount = std::min(tree.m_NodeArray.size(), workspace.m_NodeCount);
    float* __restrict blend = workspace.m_BlendArray;
    float* __restrict childWeights = workspace.m_ChildWeightArray;
    for (UInt32 i = 0; i < nodeCount; ++i)
        blend[i] = i == 0 ? 1.0f : 0.0f;
    float sum = 0, duration = 0;
    SInt32 leafCounter = 0;
    UInt32 next = 0;
    for (UInt32 i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *nodes[i];
        const float w = blend[i];
        if (node.IsLeaf())
        {
            if (w > 0 && next < capacity)
            {
                BlendTreeLeafOutput& item = items[next++];
                item.m_Weight = w;
                item.m_ClipID = SInt32(node.m_ClipID);
                item.m_TimeScale = node.m_Duration == 0 ? 1.0f : 1.0f / node.m_Duration;
                item.m_Mirror = node.m_Mirror;
                item.m_CycleOffset = node.m_CycleOffset;
                item.m_LeafIndex = leafCounter;
                // The durations run parallel to the items, so leafDurations needs room for as many
                // entries as the output can fill.
                if (leafDurations != nullptr)
                    leafDurations->durations[next - 1] = node.m_Duration;
                const ControllerClipEntry* clip = clips.Find(node.m_ClipID);
                const float length = clip != nullptr ? clip->muscleLength : 0.0f;
                // The absolute value lets a negative duration count by its size. A 2 s clip with
                // duration 0.5 and weight 0.4 adds 0.4. An unknown clip adds no time, but its
                // weight still counts in sum.
                duration += std::abs(length * node.m_Duration) * w;
                sum += w;
            }
            // Weightless leaves are counted too, so m_LeafIndex stays the leaf's place in the
            // tree: with leaf weights 0 and 0.7 the only item has index 1.
            ++leafCounter;
            continue;
        }
        const UInt32 n = node.m_ChildIndices.size();
        if (n == 0 || n > workspace.m_NodeCount)
            continue;
        if (node.m_BlendType == kBlendDirect)
        {
            float total = 0;
            const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
            for (UInt32 k = 0; k < n; ++k)
            {
                float v = 0;
                if (data != nullptr && k < data->m_ChildBlendEventIDArray.size() && data->m_ChildBlendEventIDArray[k] != kNoBlendEvent)
                    FindFloat(input, data->m_ChildBlendEventIDArray[k], v);
                childWeights[k] = std::max(v, 0.0f);
                total += v;
            }
            // Values 1 and 3 become 0.25 and 0.75, while 0.2 and 0.3 are left alone, so the
            // children can add up to less than 1.
            if (data != nullptr && data->m_NormalizedBlendValues && total > 1)
                for (UInt32 k = 0; k < n; ++k)
                    childWeights[k] /= total;
        }
        else
        {
            const bool twoD = node.m_BlendType != kBlend1d;
            float x = 0, y = 0;
            // A missing parameter leaves the children unweighted.
            for (UInt32 k = 0; k < n; ++k)
                childWeights[k] = 0;
            if (FindFloat(input, node.m_BlendEventID, x) && (!twoD || FindFloat(input, node.m_BlendEventYID, y)))
                ComputeBlendWeights(node, workspace, childWeights, x, y);
        }
        const UInt32* children = node.m_ChildIndices.begin();
        // A child weight of 0.4 under a parent weight of 0.5 gives 0.2. The weight is assigned,
        // not added, so a node should have one parent.
        for (UInt32 k = 0; k < n; ++k)
            if (children[k] < nodeCount)
                blend[children[k]] = childWeights[k] * w;
    }
    if (leafDurations != nullptr)
    {
        leafDurations->count = next;
        leafDurations->weightSum = sum;
    }
    // With no active leaf the duration is 1. A sum of 0.5 scales 0.6 s up to 1.2 s, the average
    // over the weight in use, while a sum above 1 is not divided out.
    if (sum == 0)
        duration = 1;
    else if (sum < 1)
        duration /= sum;
    output.m_Duration = duration;
}

// output and leafDurations must come from the same evaluation, since item k is paired with
// durations[k]. Only the clip lengths are looked up anew.
float ComputeBlendTreeDuration(const BlendTreeOutput& output, const BlendTreeLeafDurations& leafDurations, const ControllerClipTable& clips)
{
    // The same sum in the same order as EvaluateBlendTree's.
    float duration = 0;
    for (UInt32 k = 0; k < leafDurations.count; ++k)
    {
        const BlendTreeLeafOutput& item = output.m_Items[k];
        const ControllerClipEntry* clip = clips.Find(UInt32(item.m_ClipID));
        const float length = clip != nullptr ? clip->muscleLength : 0.0f;
        duration += std::abs(length * leafDurations.durations[k]) * item.m_Weight;
    }
    const float sum = leafDurations.weightSum;
    if (sum == 0)
        duration = 1;
    else if (sum < 1)
        duration /= sum;
    return duration;
}
