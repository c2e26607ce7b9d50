#pragma once
// Reading a compiled clip through its humanoid index map: the clip time of a
// playback time, the motion, root and goal transforms at a time or at the
// clip's ends, and the humanoid pose of a sampled value array. Curves the
// map leaves at -1 read as their defaults (0, and 1 for a rotation's w).
// Threading: the clip is read-only; a ClipMemory belongs to one caller.
// Nothing allocates. A time that is not finite reads as the start time.
#include <emmintrin.h>

#include "Runtime/Animation/clip/ClipSampling.h"
#include "Runtime/Animator/Runtime/ClipTime.h"
#include "Runtime/Animator/Runtime/HumanPose.h"

struct ClipInput
{
    float m_Time = 0;
    float m_PreviousTime = 0;
    SInt32 m_TargetIndex = 0;
    float m_TargetTime = 1;
    float m_Speed = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
};

namespace clipaccess
{
constexpr int kMotionIndex = 0;
constexpr int kRootIndex = 7;
constexpr int kGoalIndex = 14;
constexpr int kDoFIndex = 42;
constexpr int kLeftHandIndex = 94;
constexpr int kRightHandIndex = 114;
constexpr int kTDoFIndex = 134;
} // namespace clipaccess

math::xform GetMotionX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime);
math::xform GetRootX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime);
// goal 0 left foot, 1 right foot, 2 left hand, 3 right hand.
math::xform GetGoalX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime, int goal);
math::xform GetMotionStartX(const ClipMuscleConstant& clip);
math::xform GetMotionStopX(const ClipMuscleConstant& clip);
math::xform GetRootStartX(const ClipMuscleConstant& clip);
math::xform GetRootStopX(const ClipMuscleConstant& clip);
// GetMotionXPair, GetMotionStartStopX, GetMotionStepX, HasMotionCurves and
// HasRootCurves are inline below: root motion reads them every step.

// values: one float per clip curve, as SampleClip writes them. Only the
// root, goal transforms, muscles, finger muscles and translations change.
void GetHumanPose(const ClipMuscleConstant& clip, const float* values, HumanPose& pose);
void GetHumanPoseStart(const ClipMuscleConstant& clip, HumanPose& pose);

namespace clipaccess::detail
{
// The transform stored from index on at two times, each as GetMotionX reads it.
void ReadAtTimes(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, int index, math::xform& first,
                 math::xform& second);

// Lanes holding an unsigned value below limit.
inline __m128i Below(__m128i v, UInt32 limit)
{
    const __m128i sign = _mm_set1_epi32(SInt32(0x80000000u));
    return _mm_cmplt_epi32(_mm_xor_si128(v, sign), _mm_set1_epi32(SInt32(limit ^ 0x80000000u)));
}

// Four floats from p at the offsets c.
inline __m128 Gather(const float* p, const SInt32* c)
{
    const __m128 xy = _mm_unpacklo_ps(_mm_load_ss(p + c[0]), _mm_load_ss(p + c[1]));
    return _mm_movelh_ps(xy, _mm_unpacklo_ps(_mm_load_ss(p + c[2]), _mm_load_ss(p + c[3])));
}

// ReadAtTimes when every mapped curve of the transform is dense (or none is
// mapped): the frames are located once a time and the values go straight
// into the transforms. False, with nothing written, when some curve is
// streamed or constant.
inline bool ReadDenseAtTimes(const ClipMuscleConstant& clip, float firstTime, float secondTime, int index, math::xform& first,
                             math::xform& second)
{
    // Lanes: t.x, t.y, t.z and q.x (ignored) for the translation, q.x to q.w
    // for the rotation.
    const __m128i curveT = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip.m_IndexArray[index]));
    const __m128i curveQ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip.m_IndexArray[index + 3]));
    const UInt32 count = clip.m_Clip.IsNull() ? 0 : clip.m_Clip->GetCurveCount();
    const __m128i mappedT = Below(curveT, count), mappedQ = Below(curveQ, count);
    const __m128 identity = _mm_set_ps(1, 0, 0, 0);
    if (_mm_movemask_epi8(_mm_or_si128(mappedT, mappedQ)) == 0)
    {
        first = math::xform();
        first.q = math::detail::Store(math::detail::Normalize(identity));
        second = first;
        return true;
    }
    const Clip& source = *clip.m_Clip;
    const DenseClip& dense = source.m_DenseClip;
    const __m128i streamed = _mm_set1_epi32(SInt32(source.m_StreamedClip.curveCount));
    const __m128i columnT = _mm_sub_epi32(curveT, streamed), columnQ = _mm_sub_epi32(curveQ, streamed);
    const __m128i elsewhere = _mm_or_si128(_mm_andnot_si128(Below(columnT, dense.m_CurveCount), mappedT),
                                           _mm_andnot_si128(Below(columnQ, dense.m_CurveCount), mappedQ));
    if (_mm_movemask_epi8(elsewhere) != 0)
        return false;
    // Defaults read column 0 (some curve is dense) and are masked off.
    alignas(16) SInt32 column[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(column[0]), _mm_and_si128(columnT, mappedT));
    _mm_store_si128(reinterpret_cast<__m128i*>(column[1]), _mm_and_si128(columnQ, mappedQ));
    const __m128 keepT = _mm_and_ps(_mm_castsi128_ps(mappedT), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    const __m128 keepQ = _mm_castsi128_ps(mappedQ);
    const __m128 defaultQ = _mm_andnot_ps(keepQ, identity);
    // Both times' frames before any store: the outputs may alias the clip.
    const float* a[2];
    const float* b[2];
    float w[2];
    __m128 t[2], q[2];
    if (DenseFrames(dense, firstTime, a[0], b[0], w[0]))
    {
        DenseFrames(dense, secondTime, a[1], b[1], w[1]);
        for (int k = 0; k < 2; ++k)
        {
            const __m128 weight = _mm_set1_ps(w[k]);
            const __m128 aT = Gather(a[k], column[0]), aQ = Gather(a[k], column[1]);
            const __m128 bT = Gather(b[k], column[0]), bQ = Gather(b[k], column[1]);
            t[k] = _mm_and_ps(keepT, _mm_add_ps(aT, _mm_mul_ps(_mm_sub_ps(bT, aT), weight)));
            q[k] = _mm_or_ps(defaultQ, _mm_and_ps(keepQ, _mm_add_ps(aQ, _mm_mul_ps(_mm_sub_ps(bQ, aQ), weight))));
        }
    }
    else
    {
        // No whole frame: mapped curves read 0.
        t[0] = t[1] = _mm_setzero_ps();
        q[0] = q[1] = defaultQ;
    }
    math::xform x;
    x.t = math::detail::Store(t[0]);
    x.q = math::detail::Store(math::detail::Normalize(q[0]));
    first = x;
    x.t = math::detail::Store(t[1]);
    x.q = math::detail::Store(math::detail::Normalize(q[1]));
    second = x;
    return true;
}

// Curves index to index + 6 as two overlapping groups of four.
inline bool AnyMapped(const ClipMuscleConstant& clip, int index)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip.m_IndexArray[index]));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip.m_IndexArray[index + 3]));
    const __m128i none = _mm_set1_epi32(-1);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(low, none), _mm_cmpgt_epi32(high, none))) != 0;
}
} // namespace clipaccess::detail

// The motion transform at two times (sampled in that order) and the clip's
// start and stop motion transforms, each as the calls above give them: a
// step reads all four, and the curves are looked up once for them.
inline void GetMotionXPair(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, math::xform& first,
                           math::xform& second)
{
    if (!clipaccess::detail::ReadDenseAtTimes(clip, firstTime, secondTime, clipaccess::kMotionIndex, first, second))
        clipaccess::detail::ReadAtTimes(clip, memory, firstTime, secondTime, clipaccess::kMotionIndex, first, second);
}
inline void GetMotionStartStopX(const ClipMuscleConstant& clip, math::xform& start, math::xform& stop)
{
    // An unmapped component reads its default at both ends.
    static constexpr float defaults[7][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}};
    const UInt32 deltas = clip.m_ValueArrayDelta.size();
    const ValueDelta* values = clip.m_ValueArrayDelta.begin();
    // Each component's start and stop in the low lanes of one vector.
    auto pair = [&](int i) {
        const SInt32 curve = clip.m_IndexArray[clipaccess::kMotionIndex + i];
        const void* d = UInt32(curve) < deltas ? static_cast<const void*>(values + UInt32(curve)) : defaults[i];
        return _mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(d)));
    };
    // (start 0, start 1, stop 0, stop 1) and so on, then each end gathered.
    const __m128 t01 = _mm_unpacklo_ps(pair(0), pair(1)), t2 = _mm_unpacklo_ps(pair(2), _mm_setzero_ps());
    const __m128 q34 = _mm_unpacklo_ps(pair(3), pair(4)), q56 = _mm_unpacklo_ps(pair(5), pair(6));
    math::xform x;
    x.t = math::detail::Store(_mm_shuffle_ps(t01, t2, _MM_SHUFFLE(1, 0, 1, 0)));
    x.q = math::detail::Store(math::detail::Normalize(_mm_shuffle_ps(q34, q56, _MM_SHUFFLE(1, 0, 1, 0))));
    start = x;
    x.t = math::detail::Store(_mm_shuffle_ps(t01, t2, _MM_SHUFFLE(3, 2, 3, 2)));
    x.q = math::detail::Store(math::detail::Normalize(_mm_shuffle_ps(q34, q56, _MM_SHUFFLE(3, 2, 3, 2))));
    stop = x;
}
// Both of the above: the four transforms of a step.
inline void GetMotionStepX(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, math::xform& start,
                           math::xform& stop, math::xform& first, math::xform& second)
{
    // The pair first: the step's work waits on it, not on the ends.
    GetMotionXPair(clip, memory, firstTime, secondTime, first, second);
    GetMotionStartStopX(clip, start, stop);
}
inline bool HasMotionCurves(const ClipMuscleConstant& clip) { return clipaccess::detail::AnyMapped(clip, clipaccess::kMotionIndex); }
inline bool HasRootCurves(const ClipMuscleConstant& clip) { return clipaccess::detail::AnyMapped(clip, clipaccess::kRootIndex); }
