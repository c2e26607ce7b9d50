// The legacy component's sampler: binds every state's curves once (slot i
// of each state's curve array is its curve for bound target i), then blends
// the enabled states with layer-aware weights, adds the additive states and
// writes transforms and properties.
#include <alloca.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the unity build joins this file with the others.
namespace legacysampling
{
// Weights at or below this count as none, for a single state as well as for a blend's total.
constexpr float kWeightEpsilon = 0.0001f;
// Compared with half of what CalculateWeights allocates: 496 states need 1999 bytes per half and
// use the stack, 497 use the heap.
constexpr size_t kStackBytes = 2000;

// Forced inline: the unity build leaves it a call per state otherwise.
[[gnu::always_inline]] inline bool IsBlendActive(const AnimationState& s)
{
    // Blend mode 0 is ordinary blending; mode 1 is picked out by IsAdditiveActive. A NaN weight
    // fails the comparison, so such a state stays out.
    return s.GetClip() != nullptr && s.GetEnabled() && s.GetWeight() > kWeightEpsilon && s.GetBlendMode() == 0;
}

// Names in descending byte order; of an equal common prefix the longer is greater.
bool SortsBefore(const AnimationState* a, const AnimationState* b)
{
    // Higher layers come first, because CalculateWeights gives them their share before passing the
    // rest down.
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
}

// Slots store differing curve types under one pointer type. T must therefore follow the target's
// kind: quaternion for rotation, vector for position and scale, float otherwise; nothing checks it
// here. Null when the state has no slot array or no curve for this target.
template<class T>
const AnimationCurveTpl<T>* SlotCurve(const AnimationState& state, size_t i)
{
    AnimationCurve** curves = state.GetCurves();
    return curves != nullptr ? reinterpret_cast<const AnimationCurveTpl<T>*>(curves[i]) : nullptr;
}

// The curve records keep no hash of their own here: one per call is cheap
// next to binding, which is rare.
template<class F>
void ForEachClipCurve(AnimationClip& clip, F&& visit)
{
    // The visitor receives pointers into the clip's own curve lists. RebuildBindings stores them
    // in the states' slots, so they hold only while those lists stay in place; after a change the
    // bindings must be rebuilt.
    for (QuaternionCurve& c : clip.GetRotationCurves())
        visit(CurveKey(c.path.c_str(), CLASS_ID(Transform), "m_LocalRotation"), reinterpret_cast<AnimationCurve*>(&c.curve),
              c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetPositionCurves())
        visit(CurveKey(c.path.c_str(), CLASS_ID(Transform), "m_LocalPosition"), reinterpret_cast<AnimationCurve*>(&c.curve),
              c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.GetScaleCurves())
        visit(CurveKey(c.path.c_str(), CLASS_ID(Transform), "m_LocalScale"), reinterpret_cast<AnimationCurve*>(&c.curve),
              c.curve.GetKeyCount());
    for (FloatCurve& c : clip.GetFloatCurves())
        visit(
            CurveKey(c.path.c_str(), c.classID, c.attribute.c_str(), static_cast<MonoScript*>(PPtr<MonoScript>(c.script.GetInstanceID()))),
            &c.curve, c.curve.GetKeyCount());
}

// Works in two passes, because a slot number is known only once the keys of all clips are in one
// set. The first pass collects keys and binds them to targets; the second gives each state a slot
// array of that size and enters its curves at their keys' positions.
void RebuildBindings(Animation& animation)
{
    CurveKeySet set;
    set.Prepare();
    Animation::States& states = animation.GetStatesForSampling();
    Transform* root = animation.GetGameObjectPtr() != nullptr ? animation.GetGameObject().QueryComponentTransform() : nullptr;
    if (root != nullptr)
    {
        for (AnimationState* state : states)
            if (state->GetClip() != nullptr)
                ForEachClipCurve(*state->GetClip(), [&set](CurveKey key, AnimationCurve*, int) { set.Insert(key); });
        // Emptied before binding, so that roots from the previous bindings are not notified any
        // more.
        animation.GetAffectedRoots().clear();
        BindCurveKeys(set, *root, animation.GetBoundCurves(), animation.GetAffectedRoots(), animation.GetTransformChangedMask());
        CurveTargetArray& targets = animation.GetBoundCurves();
        for (AnimationState* state : states)
        {
            state->ReleaseCurves();
            // A state without a clip also gets its array, so slot indexes fit every state. Slots
            // left unfilled must read as null, since the samplers take null as no curve.
            state->AllocateCurves(set.Size());
            if (state->GetClip() == nullptr)
                continue;
            ForEachClipCurve(*state->GetClip(), [&](CurveKey key, AnimationCurve* curve, int keys) {
                // An empty curve gets no slot. The samplers rely on this: they evaluate whatever a
                // slot holds, and the additive pass reads key 0 without asking for the count.
                if (keys == 0)
                    return;
                key.ComputeHash();
                const int i = set.Find(key);
                if (i == CurveKeySet::kNotFound)
                    return;
                // Keys and targets share their index.
                const CurveTarget& target = targets[size_t(i)];
                const CurveTargetKind kind = target.Kind();
                // The state's transform mixing filters only position, rotation and scale; float
                // properties are bound regardless.
                if ((kind == kTargetLocalPosition || kind == kTargetLocalRotation || kind == kTargetLocalScale) &&
                    target.targetObject != nullptr && !state->ShouldMixTransform(*static_cast<Transform*>(target.targetObject)))
                    return;
                // If two curves of a clip have the same key, the later one stays.
                state->GetCurves()[i] = curve;
            });
        }
    }
    animation.GetDirty() &= ~AnimationState::kRebuildBindings;
    // The masks describe the old slots. A count of zero makes UpdateActiveStateMasks build them
    // again as soon as a state is active.
    animation.GetActiveStateCount() = 0;
}

// A bound target whose object is gone drops every binding. The targets
// hear their objects' destruction, so no lookup per target is needed.
[[gnu::always_inline]] inline void ValidateBoundCurves(Animation& animation)
{
    CurveTargetArray& targets = animation.GetBoundCurves();
    if (!targets.LostTargets())
        return;
    // SampleAnimation calls this before it tests the flag, so the new bindings are made within the
    // same sample.
    targets.Reset(0);
    animation.GetDirty() |= AnimationState::kRebuildBindings;
}

// Lists the active blending states in sorted order and gives each target a mask whose bit l says
// that active state l has a curve for it. With curves in states 0 and 2 the mask is 5. Masks are
// rebuilt only when the list differs from the last one.
bool UpdateActiveStateMasks(Animation& animation)
{
    Animation::States& states = animation.GetStatesForSampling();
    AnimationState** active = animation.GetActiveStates();
    int count = 0;
    bool changed = false;
    size_t scanned = 0;
    for (; scanned < states.size() && count < Animation::kMaxActiveStates; ++scanned)
    {
        AnimationState* state = states[scanned];
        if (!IsBlendActive(*state))
            continue;
        if (active[count] != state)
            changed = true;
        active[count++] = state;
    }
    // The list is full and states remain unexamined. They may be inactive, but this is not
    // checked; false sends the caller to SampleGeneral, which needs no masks.
    if (count == Animation::kMaxActiveStates && scanned < states.size())
        return false;
    if (!changed && count == animation.GetActiveStateCount())
        return true;
    animation.GetActiveStateCount() = count;
    CurveTargetArray& targets = animation.GetBoundCurves();
    for (size_t i = 0; i < targets.Size(); ++i)
    {
        uint32_t mask = 0;
        for (int l = 0; l < count; ++l)
            if (active[l]->GetCurves() != nullptr && active[l]->GetCurves()[i] != nullptr)
                mask |= 1u << l;
        targets[i].stateMask = mask;
    }
    return true;
}

// Fills w with shares that add up to 1, or with zeros if nothing takes part. States must come
// sorted by descending layer. The first pass sums weights by group, the second turns each sum into
// a factor for its group, the third applies the factors and scales the total to 1.
template<class TakesPart>
void CalculateWeights(AnimationState* const* states, int count, float* w, TakesPart&& takesPart)
{
    if (count <= 0)
        return;
    if (count == 1)
    {
        // Alone, a state that takes part has the whole weight.
        w[0] = takesPart(0) && states[0]->GetWeight() > kWeightEpsilon ? 1.0f : 0.0f;
        return;
    }
    // One half holds a group number per state, the other the group sums. The 15 spare bytes in
    // each half leave room for the gap of four elements between them.
    const size_t bytes = size_t(count) * 4 + 15;
    int* group = bytes < kStackBytes ? static_cast<int*>(alloca(bytes * 2)) : nullptr;
    MemLabelId temp(MemLabelIdentifier::kMemTempAlloc);
    if (group == nullptr)
        group = static_cast<int*>(VELKA_MALLOC(temp, bytes * 2));
    float* groupSum = reinterpret_cast<float*>(group + count + 4);
    int g = 0;
    int previous = states[0]->GetLayer();
    groupSum[0] = 0;
    for (int l = 0; l < count; ++l)
    {
        const AnimationState& s = *states[l];
        if (takesPart(l))
        {
            if (s.GetLayer() != previous)
                groupSum[++g] = 0;
            groupSum[g] += s.GetWeight();
            group[l] = g;
            w[l] = s.GetWeight();
        }
        else
        {
            // Group 0 always exists, so the lookup below stays valid; the zero weight makes its
            // factor irrelevant.
            group[l] = 0;
            w[l] = 0;
        }
        previous = s.GetLayer();
    }
    float remaining = 1.0f;
    for (int j = 0; j <= g; ++j)
    {
        const float sum = groupSum[j];
        // A group's weights share what higher groups left. With sums 0.6 and then 2.0 from two
        // states of weight 1, the first factor is 1 and leaves 0.4; the second is 0.4 / 2 = 0.2,
        // so the shares are 0.6, 0.2 and 0.2. A sum below 1 is not stretched here, so the rest
        // passes down.
        groupSum[j] = remaining / std::max(sum, 1.0f);
        remaining = remaining - sum * remaining;
        // A sum above 1 would make the rest negative, as 0.4 - 0.8 does above. The negated test
        // also turns a NaN into zero.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0;
    for (int l = 0; l < count; ++l)
    {
        w[l] *= groupSum[group[l]];
        total += w[l];
    }
    // Makes up for weights that do not fill the whole: 0.3 and 0.2 alone become 0.6 and 0.4. A
    // negligible total gives zeros instead of a huge factor.
    const float scale = total > kWeightEpsilon ? 1.0f / total : 0.0f;
    for (int l = 0; l < count; ++l)
        w[l] *= scale;
    // Must mirror the choice made at allocation, as stack memory may not be freed.
    if (bytes >= kStackBytes)
        VELKA_FREE(temp, group);
}

// Plain floats: quaternions passed by value travel in two halves, and
// joining them again stalls the store forwarding in this inner loop.
// The sums divided by the length given for them, or no turn when it is
// too short.
inline Quaternionf DividedOrIdentity(float x, float y, float z, float w, float length)
{
    // A NaN length fails this test too and gives the identity.
    if (length >= 0.00001f)
    {
        const float inverse = 1.0f / length;
        return Quaternionf(x * inverse, y * inverse, z * inverse, w * inverse);
    }
    return Quaternionf(0, 0, 0, 1);
}
inline Quaternionf NormalizeOrIdentity(float x, float y, float z, float w)
{
    return DividedOrIdentity(x, y, z, w, std::sqrt(x * x + y * y + z * z + w * w));
}
inline Quaternionf NormalizeOrIdentity(const Quaternionf& a) { return NormalizeOrIdentity(a.x, a.y, a.z, a.w); }

// The weighted sum for one target. Rotations use all four of r, vectors its first three, other
// kinds use value. The flag any separates a sum of zero from no contribution at all, in which case
// SampleGeneral leaves the target untouched.
struct Accumulator
{
    float r[4] = {0, 0, 0, 0};
    float value = 0;
    bool any = false;

    void Add(CurveTargetKind kind, const AnimationState& state, size_t i, float weight)
    {
        const float t = state.GetWrappedTime();
        any = true;
        switch (kind)
        {
        case kTargetLocalRotation:
        {
            const Quaternionf v = SlotCurve<Quaternionf>(state, i)->EvaluateClamp(t);
            const float dot = r[0] * v.x + r[1] * v.y + r[2] * v.z + r[3] * v.w;
            // A quaternion and its negative are the same rotation, so a sample facing away from
            // the sum is added negated. With a sum of w = 0.5 and a sample of w = -1 at weight 0.5
            // the result is 1; without the flip they would cancel. The first sample meets a zero
            // sum and keeps its sign.
            const float s = dot >= 0.0f ? weight : -weight;
            r[0] += s * v.x;
            r[1] += s * v.y;
            r[2] += s * v.z;
            r[3] += s * v.w;
            break;
        }
        case kTargetLocalPosition:
        case kTargetLocalScale:
        {
            const Vector3f v = SlotCurve<Vector3f>(state, i)->EvaluateClamp(t);
            r[0] += v.x * weight;
            r[1] += v.y * weight;
            r[2] += v.z * weight;
            break;
        }
        default: value += SlotCurve<float>(state, i)->EvaluateClamp(t) * weight; break;
        }
    }
    // Normalizing makes the length of the sum irrelevant for rotations. Vector and float sums are
    // taken as they are and so depend on weights that add up to 1.
    Quaternionf Rotation() const { return NormalizeOrIdentity(r[0], r[1], r[2], r[3]); }
    Vector3f Vector() const { return Vector3f(r[0], r[1], r[2]); }
};

// Merges the notifications of neighbouring float and bool targets on one object: the object is
// told once the next such target belongs to another. It keeps a pointer into the target array,
// which must not change meanwhile, and Finish must follow the loop or the last object is never
// told.
struct WrittenObjects
{
    const CurveTarget* remembered = nullptr;
    void Written(const CurveTarget& target)
    {
        // Transforms are left out here; NotifyAffectedRoots reports their changes.
        if (target.Kind() != kTargetFloat && target.Kind() != kTargetBool)
            return;
        if (remembered != nullptr && remembered->targetObject != target.targetObject)
            NotifyCurveTargetWritten(*remembered);
        remembered = &target;
    }
    void Finish()
    {
        if (remembered != nullptr)
            NotifyCurveTargetWritten(*remembered);
    }
};

// A position or scale target's value; a scale also sets the transform's type.
inline void WriteLocalVector(const CurveTarget& target, const Vector3f& value)
{
    auto* transform = static_cast<Transform*>(target.targetObject);
    if (target.Kind() == kTargetLocalPosition)
        transform->SetLocalPositionWithoutNotification(value);
    else
    {
        transform->SetLocalScaleWithoutNotification(value);
        transform->RecalculateTransformType();
    }
}

void Write(const CurveTarget& target, const Accumulator& a, WrittenObjects& written)
{
    switch (target.Kind())
    {
    case kTargetNone: return;
    case kTargetLocalRotation: static_cast<Transform*>(target.targetObject)->SetLocalRotationWithoutNotification(a.Rotation()); return;
    case kTargetLocalPosition:
    case kTargetLocalScale: WriteLocalVector(target, a.Vector()); return;
    default:
        SetCurveTargetFloat(target, a.value);
        written.Written(target);
        return;
    }
}

// A quaternion comes back from the curve in two register halves. Left to
// itself the compiler stores both and reads them as one vector, which
// stalls the store forwarding on every sample; the empty statement hands
// on each component as a register of its own, so nothing is stored.
inline void SeparateLanes(float& x, float& y, float& z, float& w) { asm("" : "+x"(x), "+x"(y), "+x"(z), "+x"(w)); }

// The blend of the states in mask for one target, kind by kind, in scalar
// accumulators: the same sums as Accumulator, with no record between the
// curve's value and the transform.
void SampleMaskedTarget(const CurveTarget& target, size_t i, AnimationState* const* active, int count, uint32_t mask, const float* weights,
                        WrittenObjects& written)
{
    switch (target.Kind())
    {
    case kTargetLocalRotation:
    {
        float r0 = 0, r1 = 0, r2 = 0, r3 = 0;
        for (int l = 0; l < count; ++l)
        {
            // A set bit also guarantees a curve in the slot, which is why SlotCurve's result is
            // used without a null test.
            if (!(mask & (1u << l)))
                continue;
            const AnimationState& state = *active[l];
            const Quaternionf v = SlotCurve<Quaternionf>(state, i)->EvaluateClamp(state.GetWrappedTime());
            float x = v.x, y = v.y, z = v.z, w = v.w;
            SeparateLanes(x, y, z, w);
            const float dot = r0 * x + r1 * y + r2 * z + r3 * w;
            // Same sign rule as in Accumulator::Add.
            const float s = dot >= 0.0f ? weights[l] : -weights[l];
            r0 += s * x;
            r1 += s * y;
            r2 += s * z;
            r3 += s * w;
        }
        static_cast<Transform*>(target.targetObject)->SetLocalRotationWithoutNotification(NormalizeOrIdentity(r0, r1, r2, r3));
        return;
    }
    case kTargetLocalPosition:
    case kTargetLocalScale:
    {
        float r0 = 0, r1 = 0, r2 = 0;
        for (int l = 0; l < count; ++l)
        {
            if (!(mask & (1u << l)))
                continue;
            const AnimationState& state = *active[l];
            const Vector3f v = SlotCurve<Vector3f>(state, i)->EvaluateClamp(state.GetWrappedTime());
            r0 += v.x * weights[l];
            r1 += v.y * weights[l];
            r2 += v.z * weights[l];
        }
        WriteLocalVector(target, Vector3f(r0, r1, r2));
        return;
    }
    default:
    {
        // Float properties have one component, so the general accumulator serves here.
        Accumulator a;
        for (int l = 0; l < count; ++l)
            if (mask & (1u << l))
                a.Add(target.Kind(), *active[l], i, weights[l]);
        Write(target, a, written);
        return;
    }
    }
}

void SampleMasked(Animation& animation)
{
    CurveTargetArray& targets = animation.GetBoundCurves();
    AnimationState** active = animation.GetActiveStates();
    const int count = animation.GetActiveStateCount();
    float weights[Animation::kMaxActiveStates];
    uint32_t weightsMask = 0;
    bool computed = false;
    WrittenObjects written;
    for (size_t i = 0; i < targets.Size(); ++i)
    {
        const CurveTarget& target = targets[i];
        const uint32_t mask = target.stateMask;
        // With a zero mask no active state drives the target, and it keeps its present value.
        if (mask == 0 || target.Kind() == kTargetNone || target.targetObject == nullptr)
            continue;
        // Weights depend only on the states and on which of them take part, so a run of targets
        // with the same mask, such as the bones of one clip, shares one calculation.
        if (!computed || mask != weightsMask)
        {
            CalculateMaskWeights(active, count, weights, mask);
            weightsMask = mask;
            computed = true;
        }
        SampleMaskedTarget(target, i, active, count, mask, weights, written);
    }
    written.Finish();
}

// A rotation curve's value in one register: inside the clamp cache's segment
// the same cubic as EvaluateClamp's, lane by lane, so the same bits.
[[gnu::always_inline]] inline __m128 EvaluateRotationLanes(const AnimationCurveQuat& curve, float t)
{
    const AnimationCurveQuat::Cache& cache = curve.GetClampCache();
    // The cached segment includes its start but not its end. A curve with one key, or a NaN time,
    // goes to EvaluateClamp.
    if (cache.time <= t && t < cache.timeEnd && curve.GetKeyCount() != 1)
    {
        const __m128 dt = _mm_set1_ps(t - cache.time);
        // The cubic in nested form, highest power first. For one lane with coefficients 2, 1, 0, 3
        // and dt = 0.5: (2 * 0.5 + 1) * 0.5 + 0 = 1, then 1 * 0.5 + 3 = 3.5.
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&cache.coeff[0].x), dt), _mm_loadu_ps(&cache.coeff[1].x));
        v = _mm_add_ps(_mm_mul_ps(v, dt), _mm_loadu_ps(&cache.coeff[2].x));
        return _mm_add_ps(_mm_mul_ps(v, dt), _mm_loadu_ps(&cache.coeff[3].x));
    }
    const Quaternionf q = curve.EvaluateClamp(t);
    return _mm_setr_ps(q.x, q.y, q.z, q.w);
}

// x*x + y*y + z*z + w*w, summed left to right as the scalar blend sums it.
[[gnu::always_inline]] inline float SquaredLengthInOrder(__m128 q)
{
    const __m128 squares = _mm_mul_ps(q, q);
    __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    // Moves lane 2 to the bottom. The order matters because float addition rounds at each step,
    // and another grouping could change the last bit.
    sum = _mm_add_ss(sum, _mm_movehl_ps(squares, squares));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_cvtss_f32(sum);
}

// The usual single blending state: SampleMaskedTarget's sums of one term,
// with no loop over states. The sums start at zero, so the rotation's sign
// test sees a zero dot product unless the value is not finite.
[[gnu::always_inline]] inline void SampleSingle(Animation& animation)
{
    // Needs exactly one active state with current masks. A nonzero mask then means that this state
    // has a curve in the slot, so curves is indexed without tests.
    CurveTargetArray& targets = animation.GetBoundCurves();
    AnimationState* const* active = animation.GetActiveStates();
    const AnimationState& state = *active[0];
    // CalculateWeights' answer for one state.
    const float weight = state.GetWeight() > kWeightEpsilon ? 1.0f : 0.0f;
    const float t = state.GetWrappedTime();
    AnimationCurve* const* curves = state.GetCurves();
    WrittenObjects written;
    for (size_t i = 0; i < targets.Size(); ++i)
    {
        const CurveTarget& target = targets[i];
        if (target.stateMask == 0 || target.Kind() == kTargetNone || target.targetObject == nullptr)
            continue;
        switch (target.Kind())
        {
        case kTargetLocalRotation:
        {
            // Four lanes at once, each with the scalar blend's operations.
            const __m128 v = EvaluateRotationLanes(*reinterpret_cast<const AnimationCurveQuat*>(curves[i]), t);
            // The dot product with the zero sums is negative only as a NaN,
            // that is when a component is not finite.
            const __m128 zeroDot = _mm_mul_ps(v, _mm_setzero_ps());
            const float s = _mm_movemask_ps(_mm_cmpunord_ps(zeroDot, zeroDot)) == 0 ? weight : -weight;
            // Adding to zero is not idle: it turns -0 into +0, as the scalar sums do. The vector
            // case below does the same.
            const __m128 r = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(s), v));
            // With the whole weight the sums are ±v, whose squares are v's:
            // the length need not wait for the sign test.
            const float length = std::sqrt(SquaredLengthInOrder(weight == 1.0f ? v : r));
            Quaternionf q(0, 0, 0, 1);
            // When the length is too small or NaN, q stays the identity, matching
            // DividedOrIdentity.
            if (length >= 0.00001f)
                _mm_storeu_ps(&q.x, _mm_mul_ps(r, _mm_set1_ps(1.0f / length)));
            static_cast<Transform*>(target.targetObject)->SetLocalRotationWithoutNotification(q);
            break;
        }
        case kTargetLocalPosition:
        case kTargetLocalScale:
        {
            const Vector3f v = reinterpret_cast<const AnimationCurveVec3*>(curves[i])->EvaluateClamp(t);
            WriteLocalVector(target, Vector3f(0.0f + v.x * weight, 0.0f + v.y * weight, 0.0f + v.z * weight));
            break;
        }
        // One weight is passed by address as an array of one, in line with the count of 1.
        default: SampleMaskedTarget(target, i, active, 1, target.stateMask, &weight, written); break;
        }
    }
    written.Finish();
}

// The fallback when the active states may not fit the mask. It considers all states and works out
// the weights anew for each target, which costs more but sets no limit on their number.
void SampleGeneral(Animation& animation)
{
    CurveTargetArray& targets = animation.GetBoundCurves();
    Animation::States& states = animation.GetStatesForSampling();
    const int count = int(states.size());
    std::vector<float> weights(states.size());
    WrittenObjects written;
    for (size_t i = 0; i < targets.Size(); ++i)
    {
        const CurveTarget& target = targets[i];
        if (target.Kind() == kTargetNone || target.targetObject == nullptr)
            continue;
        CalculateCurveWeights(states.data(), count, int(i), weights.data());
        Accumulator a;
        // CalculateCurveWeights gives zero to states that are additive, disabled or without a
        // curve here, so this test drops them.
        for (int l = 0; l < count; ++l)
            if (weights[size_t(l)] > kWeightEpsilon && states[size_t(l)]->GetCurves() != nullptr &&
                states[size_t(l)]->GetCurves()[i] != nullptr)
                a.Add(target.Kind(), *states[size_t(l)], i, weights[size_t(l)]);
        if (a.any)
            Write(target, a, written);
    }
    written.Finish();
}

[[gnu::always_inline]] inline bool IsAdditiveActive(const AnimationState& s)
{
    return s.GetBlendMode() == 1 && s.GetClip() != nullptr && s.GetEnabled() && s.GetWeight() > kWeightEpsilon && s.GetCurves() != nullptr;
}

// Kept out of line so that the check before it stays small.
[[gnu::noinline]] void SampleAdditiveStates(Animation& animation)
{
    std::vector<AnimationState*> additive;
    for (AnimationState* s : animation.GetStatesForSampling())
        if (IsAdditiveActive(*s))
            additive.push_back(s);
    CurveTargetArray& targets = animation.GetBoundCurves();
    for (size_t i = 0; i < targets.Size(); ++i)
    {
        const CurveTarget& target = targets[i];
        const CurveTargetKind kind = target.Kind();
        // Additive states move transforms only; their float curves are not applied.
        if ((kind != kTargetLocalPosition && kind != kTargetLocalRotation && kind != kTargetLocalScale) || target.targetObject == nullptr)
            continue;
        auto* transform = static_cast<Transform*>(target.targetObject);
        bool any = false;
        Quaternionf q = transform->GetLocalRotation();
        Vector3f v = kind == kTargetLocalPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
        for (AnimationState* s : additive)
        {
            if (s->GetCurves()[i] == nullptr)
                continue;
            any = true;
            // Clamped because an additive weight is used directly and does not pass through
            // CalculateWeights.
            const float w = std::clamp(s->GetWeight(), 0.0f, 1.0f);
            const float t = s->GetWrappedTime();
            if (kind == kTargetLocalRotation)
            {
                const AnimationCurveQuat& curve = *SlotCurve<Quaternionf>(*s, i);
                // The first key is the reference pose: at its value the state adds nothing.
                const Quaternionf k = curve.GetKey(0).value;
                const Quaternionf value = curve.EvaluateClamp(t);
                // The turn that leads from the first key to the current value; the conjugate
                // serves as the inverse for a unit key.
                Quaternionf d = Conjugate(k) * value;
                // Picks the form nearer to the identity, so that the fade below takes the shorter
                // way round.
                if (d.w < 0)
                    d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
                // A linear fade from the identity: w = 0.5 with d = (0.6, 0, 0, 0.8) gives (0.3,
                // 0, 0, 0.9). That is shorter than 1, hence the normalization after it.
                d = Quaternionf(d.x * w, d.y * w, d.z * w, 1.0f + (d.w - 1.0f) * w);
                d = NormalizeOrIdentity(d);
                // Multiplied on the right, so the turn applies in the already rotated frame. With
                // several additive states the result depends on their sorted order.
                q = q * d;
            }
            else
            {
                const AnimationCurveVec3& curve = *SlotCurve<Vector3f>(*s, i);
                // With a first key of 1, a current value of 3 and a weight of 0.5, this adds 1.
                v += (curve.EvaluateClamp(t) - curve.GetKey(0).value) * w;
            }
        }
        if (!any)
            continue;
        if (kind == kTargetLocalRotation)
            transform->SetLocalRotationWithoutNotification(NormalizeOrIdentity(q));
        else
            WriteLocalVector(target, v);
    }
}

// Most components blend only: no list is made for them.
[[gnu::always_inline]] inline void SampleAdditive(Animation& animation)
{
    const Animation::States& states = animation.GetStatesForSampling();
    if (std::any_of(states.begin(), states.end(), [](const AnimationState* s) { return IsAdditiveActive(*s); }))
        SampleAdditiveStates(animation);
}

[[gnu::always_inline]] inline void NotifyAffectedRoots(Animation& animation)
{
    // The setters above skip notification, so each affected root is told once here, after the last
    // write. Animating with physics adds one more bit to the change mask.
    const uint32_t mask = animation.GetTransformChangedMask() | (animation.GetAnimatePhysics() ? 0x10u : 0u);
    for (Transform* root : animation.GetAffectedRoots())
        root->SendTransformChanged(mask);
}
} // namespace legacysampling

// Bit l of mask stands for states[l], so count must not exceed the mask's 32 bits.
void CalculateMaskWeights(AnimationState* const* states, int count, float* weights, uint32_t mask)
{
    legacysampling::CalculateWeights(states, count, weights, [mask](int l) { return (mask & (1u << l)) != 0; });
}

// Tests activity and curve itself, so the caller may pass the full state list with inactive and
// additive states in it.
void CalculateCurveWeights(AnimationState* const* states, int count, int targetIndex, float* weights)
{
    legacysampling::CalculateWeights(states, count, weights, [states, targetIndex](int l) {
        const AnimationState& s = *states[l];
        return legacysampling::IsBlendActive(s) && s.GetCurves() != nullptr && s.GetCurves()[targetIndex] != nullptr;
    });
}

// The order of the steps matters: lost targets request a rebuild, the rebuild fills the slots,
// sorting fixes the order of layers, then blending writes the pose, additive states build on it
// and the roots are notified last.
void SampleAnimation(Animation& animation)
{
    using namespace legacysampling;
    ValidateBoundCurves(animation);
    // A reference, so the bit that RebuildBindings clears is seen as cleared here too.
    int& dirty = animation.GetDirty();
    if (dirty & AnimationState::kRebuildBindings)
        RebuildBindings(animation);
    if (dirty & AnimationState::kResortStates)
    {
        Animation::States& states = animation.GetStatesForSampling();
        std::stable_sort(states.begin(), states.end(), &SortsBefore);
        dirty &= ~AnimationState::kResortStates;
        // Mask bits are positions in the active list, which sorting may change. The slots belong
        // to the states themselves and stay valid.
        animation.GetActiveStateCount() = 0;
    }
    if (animation.GetBoundCurves().Size() == 0)
        return;
    // The usual single state, still the one active: its masks stand.
    const Animation::States& states = animation.GetStatesForSampling();
    AnimationState* const* active = animation.GetActiveStates();
    // Rebuilding and sorting both set the count to zero, so a count of 1 shows that neither has
    // happened since the masks were made. The state's activity is still tested, as its weight or
    // enabled setting can change at any time.
    bool single = states.size() == 1 && animation.GetActiveStateCount() == 1 && active[0] == states[0] && IsBlendActive(*states[0]);
    if (!single)
    {
        // An active count of zero blends nothing, but additive states are still applied below.
        if (!UpdateActiveStateMasks(animation))
            SampleGeneral(animation);
        else if (animation.GetActiveStateCount() == 1)
            single = true;
        else if (animation.GetActiveStateCount() > 0)
            SampleMasked(animation);
    }
    // One place, so that the single state's sampling is inlined here.
    if (single)
        SampleSingle(animation);
    SampleAdditive(animation);
    NotifyAffectedRoots(animation);
}

// Poses an object from one clip without an Animation component or any weights. Unlike
// SampleAnimation it uses the notifying setters, so no roots have to be told at the end.
void SampleAnimationClip(Velka::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    const std::pair<float, float> range = clip.GetRange();
    const float t = WrapTime(time, range.first, range.second, wrapMode);
    // An animator with a controller poses its clips through its own bindings.
    if (Animator* animator = gameObject.QueryComponent<Animator>(); animator != nullptr && animator->SampleClipPose(clip, t))
        return;
    Transform* root = gameObject.QueryComponentTransform();
    if (root == nullptr)
        return;
    // Each curve binds on its own and nothing is kept: a sample is a one-off.
    auto bind = [root](const char* path, int classID, const char* attribute, MonoScript* script, CurveTarget& target) {
        CurveKey key(path, classID, attribute, script);
        key.ComputeHash();
        // Binding may succeed without an object to write to; both are required, since the callers
        // use targetObject directly.
        return BindCurveKey(key, *root, target) && target.targetObject != nullptr;
    };
    for (QuaternionCurve& c : clip.GetRotationCurves())
    {
        CurveTarget target;
        // The key count is tested first, which spares the binding and keeps EvaluateClamp from an
        // empty curve.
        if (c.curve.GetKeyCount() == 0 || !bind(c.path.c_str(), CLASS_ID(Transform), "m_LocalRotation", nullptr, target))
            continue;
        const Quaternionf q = c.curve.EvaluateClamp(t);
        // Interpolated components need not have unit length, so the value is normalized before it
        // is set.
        static_cast<Transform*>(target.targetObject)->SetLocalRotation(legacysampling::NormalizeOrIdentity(q.x, q.y, q.z, q.w));
        target.targetObject->AwakeFromLoad(AwakeFromLoadMode(0));
    }
    // Both lists hold the same curve type and share one body: positions in the first round, scales
    // in the second.
    for (bool scale : {false, true})
        for (Vector3Curve& c : scale ? clip.GetScaleCurves() : clip.GetPositionCurves())
        {
            CurveTarget target;
            if (c.curve.GetKeyCount() == 0 ||
                !bind(c.path.c_str(), CLASS_ID(Transform), scale ? "m_LocalScale" : "m_LocalPosition", nullptr, target))
                continue;
            auto* transform = static_cast<Transform*>(target.targetObject);
            if (scale)
                transform->SetLocalScale(c.curve.EvaluateClamp(t));
            else
                transform->SetLocalPosition(c.curve.EvaluateClamp(t));
            target.targetObject->AwakeFromLoad(AwakeFromLoadMode(0));
        }
    for (FloatCurve& c : clip.GetFloatCurves())
    {
        CurveTarget target;
        auto* script = static_cast<MonoScript*>(PPtr<MonoScript>(c.script.GetInstanceID()));
        if (c.curve.GetKeyCount() == 0 || !bind(c.path.c_str(), c.classID, c.attribute.c_str(), script, target))
            continue;
        SetCurveTargetFloat(target, c.curve.EvaluateClamp(t));
        // Notified for each curve, without the merging WrittenObjects does; several curves on one
        // object notify it several times.
        NotifyCurveTargetWritten(target);
    }
}
