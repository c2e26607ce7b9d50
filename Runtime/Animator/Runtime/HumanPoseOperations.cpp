/*
 * Does the arithmetic on whole humanoid poses: reset, copy, difference, weighted sum, blend and
 * mirror. The ForEach templates walk the root, the goal transforms and the float values and hand
 * each one to a lambda together with its mask bit, so most operations state just what happens to
 * one element. HumanPoseBlend leaves that path for SSE code when the weight is below 1. Rotations
 * can be summed over several poses by starting with HumanPoseZero, calling HumanPoseWeightedAdd
 * for each and ending with HumanPoseFillRotationWeight. Look-at data, goal weights and hints are
 * touched by HumanPoseInitialize alone.
 */
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"

#include <algorithm>
#include <utility>

namespace
{
using math::float4;
using math::xform;

const xform kIdentity;

// The rotation of q scaled by weight about the identity.
float4 WeightedRotation(const float4& q, float weight)
{
    // Scales the vector part and normalizes, which scales the tangent of the half angle and not
    // the angle itself. A turn of 90 degrees at weight 0.5 becomes about 53 degrees, not 45;
    // weights 0 and 1 are exact.
    return math::QuatNormalize(float4(q.x * weight, q.y * weight, q.z * weight, q.w));
}

xform ScaledTransform(const xform& x, float weight)
{
    // The scale of x is not carried over; the result keeps the default one.
    xform result;
    result.t = x.t * weight;
    result.q = WeightedRotation(x.q, weight);
    return result;
}

// A rotation of all zeros is no rotation but the empty start of a sum. Starting from the identity
// would count as an extra input of weight 1.
xform ZeroTransform()
{
    xform x;
    x.q = float4(0, 0, 0, 0);
    return x;
}

template<class F>
void ForEachTransform(HumanPose& pose, F f)
{
    f(pose.m_RootX, human::kMaskRootIndex);
    for (int goal = 0; goal < human::kLastGoal; ++goal)
        f(pose.m_GoalArray[goal].m_X, human::kMaskGoalStartIndex + goal);
}

// Calls f(dst value, src value, mask bit) for every muscle, hand and
// translation value.
template<class F>
void ForEachValue(HumanPose& dst, const HumanPose& src, F f)
{
    // Every body muscle has a bit of its own, whereas all values of a hand share one.
    for (int i = 0; i < human::kBodyDoFCount; ++i)
        f(dst.m_DoFArray[i], src.m_DoFArray[i], human::kMaskDoFStartIndex + i);
    for (int i = 0; i < human::kHandDoFCount; ++i)
        f(dst.m_LeftHandPose.m_DoFArray[i], src.m_LeftHandPose.m_DoFArray[i], human::kMaskLeftHand);
    for (int i = 0; i < human::kHandDoFCount; ++i)
        f(dst.m_RightHandPose.m_DoFArray[i], src.m_RightHandPose.m_DoFArray[i], human::kMaskRightHand);
    for (int i = 0; i < human::kTDoFCount; ++i)
    {
        // The three components of a translation share one bit, and w is not visited. dst and src
        // may be the same pose, as the operations without a second input make use of.
        float4& d = dst.m_TDoFArray[i];
        const float4& s = src.m_TDoFArray[i];
        f(d.x, s.x, human::kMaskTDoFStartIndex + i);
        f(d.y, s.y, human::kMaskTDoFStartIndex + i);
        f(d.z, s.z, human::kMaskTDoFStartIndex + i);
    }
}

// f(out value, a value, b value) for every value; each is read before it is written.
template<class F>
void ForEachValue3(HumanPose& out, const HumanPose& a, const HumanPose& b, F f)
{
    for (int i = 0; i < human::kBodyDoFCount; ++i)
        out.m_DoFArray[i] = f(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < human::kHandDoFCount; ++i)
        out.m_LeftHandPose.m_DoFArray[i] = f(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
    for (int i = 0; i < human::kHandDoFCount; ++i)
        out.m_RightHandPose.m_DoFArray[i] = f(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    for (int i = 0; i < human::kTDoFCount; ++i)
    {
        // Both inputs are copied before the write, so out may be the same pose as a or b. The w of
        // out stays as it was.
        const float4 at = a.m_TDoFArray[i], bt = b.m_TDoFArray[i];
        out.m_TDoFArray[i] = float4(f(at.x, bt.x), f(at.y, bt.y), f(at.z, bt.z), out.m_TDoFArray[i].w);
    }
}

template<class F>
void ForEachTransformPair(HumanPose& dst, const HumanPose& src, F f)
{
    f(dst.m_RootX, src.m_RootX, human::kMaskRootIndex);
    for (int goal = 0; goal < human::kLastGoal; ++goal)
        f(dst.m_GoalArray[goal].m_X, src.m_GoalArray[goal].m_X, human::kMaskGoalStartIndex + goal);
}
} // namespace

// Sets or clears one bit and ignores a bit out of range. Bit 65 is found in word2 as 1u << 1.
void HumanPoseMask::set(int bit, bool value)
{
    if (bit < 0 || bit >= human::kMaskBitCount)
        return;
    uint32_t& word = bit < 32 ? word0 : bit < 64 ? word1 : word2;
    const uint32_t flag = 1u << (bit % 32);
    word = value ? word | flag : word & ~flag;
}

void HandPoseInitialize(HandPose& pose)
{
    pose.m_GrabX = kIdentity;
    std::fill(pose.m_DoFArray.begin(), pose.m_DoFArray.end(), 0.0f);
    pose.m_Override = pose.m_CloseOpen = pose.m_InOut = pose.m_Grab = 0.0f;
}

// Resets everything, including look-at, goal weights, hints and the hands' grab data, which
// HumanPoseClear and HumanPoseZero leave alone.
void HumanPoseInitialize(HumanPose& pose)
{
    pose.m_RootX = kIdentity;
    pose.m_LookAtPosition = float4(0, 0, 0, 0);
    pose.m_LookAtWeight = float4(0, 0, 0, 0);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = kIdentity;
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
        goal.m_HintT = float4(0, 0, 0, 0);
    }
    HandPoseInitialize(pose.m_LeftHandPose);
    HandPoseInitialize(pose.m_RightHandPose);
    std::fill(pose.m_DoFArray.begin(), pose.m_DoFArray.end(), 0.0f);
    std::fill(pose.m_TDoFArray.begin(), pose.m_TDoFArray.end(), float4(0, 0, 0, 0));
}

// Copies the finger muscles alone; the grab transform and the four single values of dst remain.
void HandPoseCopyValues(HandPose& dst, const HandPose& src)
{
    std::copy(src.m_DoFArray.begin(), src.m_DoFArray.end(), dst.m_DoFArray.begin());
}

// Gives the neutral pose: identity transforms and zero values. HumanPoseZero differs in the
// rotations, which it sets to all zeros for summing.
void HumanPoseClear(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, int) { x = kIdentity; });
    ForEachValue(pose, pose, [](float& v, float, int) { v = 0.0f; });
}

void HumanPoseZero(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, int) { x = ZeroTransform(); });
    ForEachValue(pose, pose, [](float& v, float, int) { v = 0.0f; });
}

void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool valuesOnly)
{
    // With valuesOnly the root and goal transforms of dst survive, and the muscles, finger values
    // and translations are replaced.
    if (!valuesOnly)
        ForEachTransformPair(dst, src, [](xform& d, const xform& s, int) { d = s; });
    ForEachValue(dst, src, [](float& d, float s, int) { d = s; });
}

void HumanPoseMaskAll(HumanPoseMask& mask)
{
    mask.word0 = ~0u;
    mask.word1 = ~0u;
    // The mask has 66 bits: 1 root, 4 goals, 52 muscles, 7 translations and 2 hands. Two full
    // words hold 64 of them, which leaves the lowest two bits of word2. HumanPoseMaskIsFull
    // compares with exactly this pattern.
    mask.word2 = 3u;
}

bool HumanPoseMaskIsFull(const HumanPoseMask& mask) { return mask.word0 == ~0u && mask.word1 == ~0u && mask.word2 == 3u; }
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return mask.test(human::kMaskGoalStartIndex + 0); }
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return mask.test(human::kMaskGoalStartIndex + 1); }

// Parts whose bit is clear become neutral. In the blend functions a clear bit means the opposite:
// the part keeps its value.
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachTransform(pose, [&mask](xform& x, int bit) {
        if (!mask.test(bit))
            x = kIdentity;
    });
    ForEachValue(pose, pose, [&mask](float& v, float, int bit) {
        if (!mask.test(bit))
            v = 0.0f;
    });
}

// Gives the same parts as a full copy followed by HumanPoseApplyMask, but in one pass. What the
// mask leaves out is overwritten with the neutral value, not kept from dst.
void HumanPoseMaskedCopy(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    if (HumanPoseMaskIsFull(mask))
    {
        HumanPoseCopy(dst, src, false);
        return;
    }
    ForEachTransformPair(dst, src, [&mask](xform& d, const xform& s, int bit) { d = mask.test(bit) ? s : kIdentity; });
    ForEachValue(dst, src, [&mask](float& d, float s, int bit) { d = mask.test(bit) ? s : 0.0f; });
}

// Values add up, but transforms are multiplied with b on the right, so swapping a and b changes
// the result.
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    out.m_RootX = math::xformMul(a.m_RootX, b.m_RootX);
    for (int goal = 0; goal < human::kLastGoal; ++goal)
        out.m_GoalArray[goal].m_X = math::xformMul(a.m_GoalArray[goal].m_X, b.m_GoalArray[goal].m_X);
    ForEachValue3(out, a, b, [](float av, float bv) { return av + bv; });
}

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    // Computes inverse(b) times a, the delta that HumanPoseAdd puts back with b as its first
    // input: b * (inverse(b) * a) = a. The scales take no part in the inverse, so this holds for
    // transforms of unit scale.
    out.m_RootX = math::xformInvMulNoScale(b.m_RootX, a.m_RootX);
    for (int goal = 0; goal < human::kLastGoal; ++goal)
        out.m_GoalArray[goal].m_X = math::xformInvMulNoScale(b.m_GoalArray[goal].m_X, a.m_GoalArray[goal].m_X);
    ForEachValue3(out, a, b, [](float av, float bv) { return av - bv; });
}

void HumanPoseScale(HumanPose& out, const HumanPose& in, float weight)
{
    ForEachTransformPair(out, in, [weight](xform& o, const xform& i, int) { o = ScaledTransform(i, weight); });
    ForEachValue(out, in, [weight](float& o, float i, int) { o = i * weight; });
}

// Adds one weighted input to a running sum. The rotations are summed without being normalized, so
// acc is not a usable pose until HumanPoseFillRotationWeight has run.
void HumanPoseWeightedAdd(HumanPose& acc, const HumanPose& in, float weight)
{
    ForEachTransformPair(acc, in, [weight](xform& a, const xform& i, int) {
        a.t = a.t + i.t * weight;
        const float dot = a.q.x * i.q.x + a.q.y * i.q.y + a.q.z * i.q.z + a.q.w * i.q.w;
        // q and -q are the same rotation, so the input is turned to the side of the sum; otherwise
        // the two could cancel out. On an empty sum the dot is 0 and the first input is taken as
        // it is.
        a.q = a.q + (dot < 0.0f ? -i.q : i.q) * weight;
    });
    ForEachValue(acc, in, [weight](float& a, float i, int) { a += i * weight; });
}

namespace
{
// Values blend in place: plain loops over the arrays, the mask tested once a
// part (once an element for the body muscles, unless all are set).
template<class Mix>
void BlendValues(HumanPose& pose, const HumanPose& in, const HumanPoseMask& mask, Mix mix)
{
    // Joining the first two words lets a single shift bring out all 52 muscle bits, even where
    // they cross from one word to the next. This needs the muscle bits to end within the first 64.
    const uint64_t low = uint64_t(mask.word0) | (uint64_t(mask.word1) << 32);
    const uint64_t muscles = (low >> human::kMaskDoFStartIndex) & ((uint64_t(1) << human::kBodyDoFCount) - 1);
    float* dof = pose.m_DoFArray.begin();
    const float* inDof = in.m_DoFArray.begin();
    // With all muscles set, the plain loop needs no bit test for each element.
    if (muscles == (uint64_t(1) << human::kBodyDoFCount) - 1)
    {
        for (int i = 0; i < human::kBodyDoFCount; ++i)
            dof[i] = mix(dof[i], inDof[i]);
    }
    else
    {
        for (int i = 0; i < human::kBodyDoFCount; ++i)
            if ((muscles >> i) & 1u)
                dof[i] = mix(dof[i], inDof[i]);
    }
    if (mask.test(human::kMaskLeftHand))
        for (int i = 0; i < human::kHandDoFCount; ++i)
            pose.m_LeftHandPose.m_DoFArray[i] = mix(pose.m_LeftHandPose.m_DoFArray[i], in.m_LeftHandPose.m_DoFArray[i]);
    if (mask.test(human::kMaskRightHand))
        for (int i = 0; i < human::kHandDoFCount; ++i)
            pose.m_RightHandPose.m_DoFArray[i] = mix(pose.m_RightHandPose.m_DoFArray[i], in.m_RightHandPose.m_DoFArray[i]);
    for (int i = 0; i < human::kTDoFCount; ++i)
    {
        if (!mask.test(human::kMaskTDoFStartIndex + i))
            continue;
        float4& t = pose.m_TDoFArray[i];
        const float4& u = in.m_TDoFArray[i];
        t = float4(mix(t.x, u.x), mix(t.y, u.y), mix(t.z, u.z), t.w);
    }
}
// An aligned store: it writes all four components, and d has to lie on a 16-byte boundary.
inline void Put(float4& d, __m128 v) { _mm_store_ps(&d.x, v); }

// a + (b - a) w.
inline __m128 LerpPs(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)); }

// Blends translation and scale linearly. The rotation is blended component by component along the
// shorter way and then normalized, which comes close to an even turn without any trigonometry.
void BlendTransform(xform& p, const xform& i, __m128 w)
{
    using namespace math::detail;
    Put(p.t, LerpPs(Load(p.t), Load(i.t), w));
    const __m128 a = Load(p.q);
    __m128 b = Load(i.q);
    // A branch on the dot's sign bit, not a mask: the flip is nearly always
    // the same from one blend to the next, and predicted it leaves the first
    // dot product off the chain a pose blended frame after frame waits on.
    if (_mm_movemask_ps(Dot4(a, b)) & 1)
        b = _mm_xor_ps(b, _mm_set1_ps(-0.0f));
    Put(p.q, Normalize(LerpPs(a, b, w)));
    Put(p.s, LerpPs(Load(p.s), Load(i.s), w));
}

// The four goals' rotations as BlendTransform blends them, a component a
// register: Dot4 sums (x + y) + (z + w) in every lane, the order taken here,
// so the flips, the reciprocal lengths and the products are the same bits.
void BlendGoals(HumanPose& pose, const HumanPose& in, __m128 w)
{
    using namespace math::detail;
    HumanGoal* goals = pose.m_GoalArray.begin();
    const HumanGoal* from = in.m_GoalArray.begin();
    for (int g = 0; g < human::kLastGoal; ++g)
    {
        Put(goals[g].m_X.t, LerpPs(Load(goals[g].m_X.t), Load(from[g].m_X.t), w));
        Put(goals[g].m_X.s, LerpPs(Load(goals[g].m_X.s), Load(from[g].m_X.s), w));
    }
    // Four goals fill the four lanes exactly, so this code depends on kLastGoal being 4. The
    // transposes turn one quaternion a register into one component a register.
    __m128 ax = Load(goals[0].m_X.q), ay = Load(goals[1].m_X.q), az = Load(goals[2].m_X.q), aw = Load(goals[3].m_X.q);
    __m128 bx = Load(from[0].m_X.q), by = Load(from[1].m_X.q), bz = Load(from[2].m_X.q), bw = Load(from[3].m_X.q);
    _MM_TRANSPOSE4_PS(ax, ay, az, aw);
    _MM_TRANSPOSE4_PS(bx, by, bz, bw);
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_add_ps(_mm_mul_ps(az, bz), _mm_mul_ps(aw, bw)));
    // Branched as in BlendTransform: the flips rarely change between blends.
    if (_mm_movemask_ps(dot) != 0)
    {
        // Keeps just the sign bit of each lane's dot. The xor then negates the goals with a
        // negative dot and leaves the others, as the mask is zero in their lanes.
        const __m128 flip = _mm_and_ps(dot, _mm_set1_ps(-0.0f));
        bx = _mm_xor_ps(bx, flip);
        by = _mm_xor_ps(by, flip);
        bz = _mm_xor_ps(bz, flip);
        bw = _mm_xor_ps(bw, flip);
    }
    __m128 rx = LerpPs(ax, bx, w), ry = LerpPs(ay, by, w), rz = LerpPs(az, bz, w), rw = LerpPs(aw, bw, w);
    const __m128 length =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_add_ps(_mm_mul_ps(rz, rz), _mm_mul_ps(rw, rw)));
    const __m128 inverse = ReciprocalSqrt(length);
    rx = _mm_mul_ps(rx, inverse);
    ry = _mm_mul_ps(ry, inverse);
    rz = _mm_mul_ps(rz, inverse);
    rw = _mm_mul_ps(rw, inverse);
    // Transposes back to one quaternion a register, so that each can be stored to its goal.
    _MM_TRANSPOSE4_PS(rx, ry, rz, rw);
    Put(goals[0].m_X.q, rx);
    Put(goals[1].m_X.q, ry);
    Put(goals[2].m_X.q, rz);
    Put(goals[3].m_X.q, rw);
}

// i w + p (1 - w) over n values, n a multiple of four: the scalar sums' bits.
inline void MixValues(float* p, const float* in, int n, __m128 w, __m128 keep)
{
    for (int k = 0; k < n; k += 4)
        _mm_storeu_ps(p + k, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + k), w), _mm_mul_ps(_mm_loadu_ps(p + k), keep)));
}

// BlendValues with i w + p (1 - w), four values at a time.
void BlendValuesPartly(HumanPose& pose, const HumanPose& in, const HumanPoseMask& mask, float weight)
{
    // MixValues steps by four and has no loop for a remainder, so other counts would run past the
    // end. The 52 muscles take 13 steps and the 20 values of a hand take 5.
    static_assert(human::kBodyDoFCount % 4 == 0 && human::kHandDoFCount % 4 == 0);
    const float keep = 1.0f - weight;
    const __m128 w = _mm_set1_ps(weight), k = _mm_set1_ps(keep);
    const uint64_t low = uint64_t(mask.word0) | (uint64_t(mask.word1) << 32);
    const uint64_t muscles = (low >> human::kMaskDoFStartIndex) & ((uint64_t(1) << human::kBodyDoFCount) - 1);
    float* dof = pose.m_DoFArray.begin();
    const float* inDof = in.m_DoFArray.begin();
    if (muscles == (uint64_t(1) << human::kBodyDoFCount) - 1)
        MixValues(dof, inDof, human::kBodyDoFCount, w, k);
    else
        for (int i = 0; i < human::kBodyDoFCount; ++i)
            if ((muscles >> i) & 1u)
                dof[i] = inDof[i] * weight + dof[i] * keep;
    if (mask.test(human::kMaskLeftHand))
        MixValues(pose.m_LeftHandPose.m_DoFArray.begin(), in.m_LeftHandPose.m_DoFArray.begin(), human::kHandDoFCount, w, k);
    if (mask.test(human::kMaskRightHand))
        MixValues(pose.m_RightHandPose.m_DoFArray.begin(), in.m_RightHandPose.m_DoFArray.begin(), human::kHandDoFCount, w, k);
    for (int i = 0; i < human::kTDoFCount; ++i)
    {
        if (!mask.test(human::kMaskTDoFStartIndex + i))
            continue;
        using namespace math::detail;
        const __m128 t = Load(pose.m_TDoFArray[i]);
        const __m128 r = _mm_add_ps(_mm_mul_ps(Load(in.m_TDoFArray[i]), w), _mm_mul_ps(t, k));
        // (r.x, r.y, r.z, t.w): w is not blended.
        const __m128 zw = _mm_shuffle_ps(r, t, _MM_SHUFFLE(3, 3, 2, 2));
        // zw holds (r.z, r.z, t.w, t.w), so this picks r.x and r.y from r, then r.z and t.w from
        // zw.
        Put(pose.m_TDoFArray[i], _mm_shuffle_ps(r, zw, _MM_SHUFFLE(2, 0, 1, 0)));
    }
}
} // namespace

// Moves pose towards in by weight, in place, for the parts set in the mask; the rest of pose is
// unchanged.
void HumanPoseBlend(HumanPose& pose, const HumanPose& in, float weight, const HumanPoseMask& mask)
{
    // The negated test also turns away a NaN weight, which would otherwise spread through the
    // whole pose.
    if (!(weight > 0.0f))
        return;
    // A full weight copies instead of mixing, so the result is exactly in and does not depend on
    // what pose held, not even on infinities or NaN.
    if (weight >= 1.0f)
    {
        ForEachTransformPair(pose, in, [&mask](xform& p, const xform& i, int bit) {
            if (mask.test(bit))
                p = i;
        });
        BlendValues(pose, in, mask, [](float, float i) { return i; });
        return;
    }
    // A copy of the mask: the pose writes below cannot alias it, so it is
    // not read again after each part.
    const HumanPoseMask bits = mask;
    const __m128 w = _mm_set1_ps(weight);
    if (bits.test(human::kMaskRootIndex))
        BlendTransform(pose.m_RootX, in.m_RootX, w);
    bool allGoals = true;
    for (int goal = 0; goal < human::kLastGoal; ++goal)
        allGoals = allGoals && bits.test(human::kMaskGoalStartIndex + goal);
    // The four-lane version writes all goals at once, so it is used when every goal bit is set;
    // otherwise the chosen goals are blended one by one.
    if (allGoals)
        BlendGoals(pose, in, w);
    else
        for (int goal = 0; goal < human::kLastGoal; ++goal)
            if (bits.test(human::kMaskGoalStartIndex + goal))
                BlendTransform(pose.m_GoalArray[goal].m_X, in.m_GoalArray[goal].m_X, w);
    BlendValuesPartly(pose, in, bits, weight);
}

// Lays a delta, such as one from HumanPoseSub, over pose. The weight has no upper limit: at 1.5 a
// value of 0.2 adds 0.3.
void HumanPoseAdditiveBlend(HumanPose& pose, const HumanPose& in, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    ForEachTransformPair(pose, in, [&mask, weight](xform& p, const xform& i, int bit) {
        // The delta goes on the right, matching the order in HumanPoseSub. Its scale is replaced
        // by the default one in ScaledTransform.
        if (mask.test(bit))
            p = math::xformMul(p, ScaledTransform(i, weight));
    });
    ForEachValue(pose, in, [&mask, weight](float& p, float i, int bit) {
        if (mask.test(bit))
            p += i * weight;
    });
}

// Ends a sum of weighted rotations: the weight still missing from 1 is filled with the identity,
// then the result is normalized. A total of 0.3 adds 0.7 to w; a total of 1 or more adds nothing.
void HumanPoseFillRotationWeight(HumanPose& pose, float weight)
{
    const float missing = std::clamp(1.0f - weight, 0.0f, 1.0f);
    ForEachTransform(pose, [missing](xform& x, int) { x.q = math::QuatNormalize(x.q + float4(0, 0, 0, missing)); });
}

// Swaps the left and right sides of the pose in place. The muscle indices are written out as
// numbers, so any change to the muscle order has to be followed here.
void HumanPoseMirror(HumanPose& pose)
{
    staticvector<float, human::kBodyDoFCount>& dof = pose.m_DoFArray;
    // Sideways and twisting values of the middle of the body change sign, while 0 and 3 stay. The
    // table below does the same for values 6 to 17.
    dof[1] = -dof[1];
    dof[2] = -dof[2];
    dof[4] = -dof[4];
    dof[5] = -dof[5];
    const float kHeadSigns[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 12; ++i)
        dof[6 + i] *= kHeadSigns[i];
    // Swaps two blocks of nine, 34 to 42 with 43 to 51. The loop covers the first block alone,
    // because running on would swap the pairs back. No signs change.
    for (int i = 34; i <= 42; ++i)
        std::swap(dof[i], dof[i + 9]);
    // The same for two blocks of eight, 18 to 25 with 26 to 33.
    for (int i = 18; i <= 25; ++i)
        std::swap(dof[i], dof[i + 8]);

    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    for (int goal = 0; goal < human::kLastGoal; ++goal)
    {
        xform& x = pose.m_GoalArray[goal].m_X;
        x = math::xformMirror(x);
        // A half turn about y for goals 0 and 1 and about z for goals 2 and 3. Multiplied on the
        // right, it acts in the goal's own frame after the mirroring.
        const float4 turn = goal < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0);
        x.q = math::QuatNormalize(math::QuatMul(x.q, turn));
    }
    pose.m_RootX = math::xformMirror(pose.m_RootX);

    for (int i = 0; i < human::kHandDoFCount; ++i)
        std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);

    // All seven translations are mirrored in x. Slots 3 to 6 then trade places in pairs, while
    // slots 0 to 2 stay where they are.
    for (float4& t : pose.m_TDoFArray)
        t.x = -t.x;
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}
