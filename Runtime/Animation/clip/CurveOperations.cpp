/*
 * Edits keyframe curves of floats, vectors and quaternions through Hermite math on their keys.
 * InterpolateKey is the base: it makes the key that splits a segment, and merging and range
 * copying call it where a curve has no key at the wanted time. CopyClipTimeRange sends the clip's
 * curve lists through CopyRecords, which cuts the range with CopyCurveRange and, for loops, adds a
 * closing key with AddLoopKey, whose sign AlignLoopKey then settles for rotations. Keys must be
 * sorted by time, because segment lookup and the nearest-key scan rely on it. Code that writes
 * through key references invalidates the curve's cache afterwards.
 */
#include "Runtime/Animation/clip/CurveOperations.h"

#include "Runtime/Animation/clip/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// In a merge, keys at most this far apart in time count as the same key, so no split lands almost
// on top of an existing one.
constexpr float kMergeTimeTolerance = 2e-6f;
// The position within a segment runs from 0 to 1. Rounding can push it slightly past either end,
// and these two bounds still let such a time be interpolated.
constexpr float kSegmentLow = -1e-5f;
constexpr float kSegmentHigh = 1.00001f;
// At or below this time distance SlopeBetween gives 0, and MoveCurveKey takes two keys as
// colliding.
constexpr float kTangentTimeTolerance = 1e-5f;
// Serves CopyCurveRange twice: as the longest range that is refused, and as the distance within
// which an existing key is taken as the range's end without a split.
constexpr float kRangeTolerance = 0.001f;
// Segments this short or shorter get kShortSegmentSlope instead of a slope divided by their tiny
// length.
constexpr double kMinimumSegment = 1.745329237161969e-7;
constexpr float kShortSegmentSlope = 5729578.0f;

// Gives the templates below one way to loop over the components of a value. A float ignores the
// index, and a count of 4 is how InterpolateKey recognises a rotation.
template<class T>
struct Components;
template<>
struct Components<float>
{
    static constexpr int kCount = 1;
    static float& At(float& v, int) { return v; }
    static float At(const float& v, int) { return v; }
};
template<>
struct Components<Vector3f>
{
    static constexpr int kCount = 3;
    static float& At(Vector3f& v, int i) { return v[i]; }
    static float At(const Vector3f& v, int i) { return v[i]; }
};
template<>
struct Components<Quaternionf>
{
    static constexpr int kCount = 4;
    static float& At(Quaternionf& v, int i) { return v[i]; }
    static float At(const Quaternionf& v, int i) { return v[i]; }
};

// The segment of t; the first or the last one outside the keys. Needs two keys.
template<class T>
int SegmentOf(const AnimationCurveTpl<T>& curve, float t)
{
    const int n = curve.GetKeyCount();
    if (t <= curve.GetKey(0).time)
        return 0;
    if (t >= curve.GetKey(n - 1).time)
        return n - 2;
    const int index = curve.FindIndex(t);
    return index < 0 ? 0 : index;
}

// Two keys at nearly the same time give 0 rather than a huge or infinite slope.
// SmoothTangentsCyclic also relies on this when a neighbour is the key itself.
float SlopeBetween(float y0, float y1, float t0, float t1)
{
    const float dt = t1 - t0;
    return std::fabs(dt) > kTangentTimeTolerance ? (y1 - y0) / dt : 0.0f;
}

template<class T>
void SetBothSlopes(KeyframeTpl<T>& key, const T& slope)
{
    key.inSlope = slope;
    key.outSlope = slope;
}
} // namespace

// Evaluates each component from k0's out-slope and k1's in-slope, and gives the new key one slope
// for both sides. Between (0 s, 0) and (1 s, 1) with flat slopes, t = 0.5 gives the value 0.5 and
// the slope 1.5.
template<class T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1, float t)
{
    using C = Components<T>;
    // Keys at the same time make dt 0 and s NaN or infinite. The negated test below catches NaN
    // and holds k0, while positive infinity holds k1.
    const float dt = k1.time - k0.time;
    const float s = (t - k0.time) / dt;
    KeyframeTpl<T> result;
    result.time = t;
    if (!(s >= kSegmentLow) || s > kSegmentHigh)
    {
        // Outside the segment (or no segment at all): hold the nearer key.
        result.value = s > kSegmentHigh ? k1.value : k0.value;
        SetBothSlopes(result, CurveZero<T>());
        return result;
    }
    const float s2 = s * s, s3 = s2 * s;
    const bool shortSegment = double(dt) <= kMinimumSegment;
    T value = CurveZero<T>(), slope = CurveZero<T>();
    bool anyStepped = false;
    for (int i = 0; i < C::kCount; ++i)
    {
        const float p0 = C::At(k0.value, i), p1 = C::At(k1.value, i);
        // Stored slopes are per second but the Hermite basis wants them per segment: a slope of 3
        // over 0.5 s enters as 1.5. The derivative further down is divided by dt to get back to
        // seconds.
        const float m0 = C::At(k0.outSlope, i) * dt, m1 = C::At(k1.inSlope, i) * dt;
        // A stepped slope on either side holds k0's value up to the segment's end. The infinite
        // slope keeps both halves of the split stepped as well.
        if (IsStepSlope(C::At(k0.outSlope, i)) || IsStepSlope(C::At(k1.inSlope, i)))
        {
            anyStepped = true;
            C::At(value, i) = p0;
            C::At(slope, i) = std::numeric_limits<float>::infinity();
            continue;
        }
        C::At(value, i) = (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (s3 - s2) * m1 + (3 * s2 - 2 * s3) * p1;
        C::At(slope, i) = shortSegment
                              ? kShortSegmentSlope
                              : ((6 * s2 - 6 * s) * p0 + (3 * s2 - 4 * s + 1) * m0 + (3 * s2 - 2 * s) * m1 + (6 * s - 6 * s2) * p1) / dt;
    }
    // Holding one component of a quaternion while the others move would distort the rotation, so a
    // single stepped component holds the whole value at k0. The slopes stay as computed for each
    // component.
    if constexpr (C::kCount == 4)
        if (anyStepped)
            value = k0.value;
    result.value = value;
    SetBothSlopes(result, slope);
    return result;
}

// Works in two passes when v already has keys: first v gains a key at each time of f it lacks,
// then each key of v gets its component from f. Splitting first keeps the shape of the components
// merged earlier.
template<class T>
void MergeComponentCurve(const AnimationCurveTpl<float>& f, int component, AnimationCurveTpl<T>& v)
{
    using C = Components<T>;
    if (component < 0 || component >= C::kCount)
        return;
    // The wrap modes come from component 0 alone, so merging the other components leaves them as
    // they are.
    if (component == 0)
    {
        v.SetPreInfinity(f.GetPreInfinity());
        v.SetPostInfinity(f.GetPostInfinity());
    }
    // An empty v takes f's key times as they are. The other components start at zero and are
    // filled by later merges.
    if (v.GetKeyCount() == 0)
    {
        for (int i = 0; i < f.GetKeyCount(); ++i)
        {
            const KeyframeTpl<float>& k = f.GetKey(i);
            KeyframeTpl<T> key;
            key.time = k.time;
            key.value = CurveZero<T>();
            key.inSlope = CurveZero<T>();
            key.outSlope = CurveZero<T>();
            C::At(key.value, component) = k.value;
            C::At(key.inSlope, component) = k.inSlope;
            C::At(key.outSlope, component) = k.outSlope;
            v.AddKey(key);
        }
        v.InvalidateCache();
        return;
    }
    for (int i = 0; i < f.GetKeyCount(); ++i)
    {
        const float t = f.GetKey(i).time;
        // One key has no segment to split, so its value is repeated at t, which keeps the other
        // components constant. Once v has two keys, the remaining times take the path below.
        if (v.GetKeyCount() == 1)
        {
            KeyframeTpl<T> copy = v.GetKey(0);
            copy.time = t;
            v.AddKey(copy);
            continue;
        }
        // A time outside v's keys gets the first or last segment, and InterpolateKey then holds
        // the end key. With keys at 0 and 1, a time of 2 repeats the value at 1 with flat slopes.
        const int segment = SegmentOf(v, t);
        const KeyframeTpl<T> k0 = v.GetKey(segment), k1 = v.GetKey(segment + 1);
        if (std::fabs(t - k0.time) > kMergeTimeTolerance && std::fabs(t - k1.time) > kMergeTimeTolerance)
            v.AddKey(InterpolateKey(k0, k1, t));
    }
    for (int i = 0; i < v.GetKeyCount(); ++i)
    {
        KeyframeTpl<T>& key = v.GetKey(i);
        KeyframeTpl<float> source;
        source.time = key.time;
        if (f.GetKeyCount() > 1)
        {
            const int segment = SegmentOf(f, key.time);
            const KeyframeTpl<float>& k0 = f.GetKey(segment);
            const KeyframeTpl<float>& k1 = f.GetKey(segment + 1);
            // A matching key of f is taken whole, which keeps its separate in- and out-slopes. An
            // interpolated key would have one slope for both sides.
            if (std::fabs(key.time - k0.time) <= kMergeTimeTolerance)
                source = k0;
            else if (std::fabs(key.time - k1.time) <= kMergeTimeTolerance)
                source = k1;
            else
                source = InterpolateKey(k0, k1, key.time);
        }
        else
        {
            // With fewer than two keys f is constant: its single value, or 0 when it is empty.
            source.value = f.GetKeyCount() == 1 ? f.GetKey(0).value : 0.0f;
            source.inSlope = source.outSlope = 0.0f;
        }
        C::At(key.value, component) = source.value;
        C::At(key.inSlope, component) = source.inSlope;
        C::At(key.outSlope, component) = source.outSlope;
    }
    v.InvalidateCache();
}

// Finds the first key at or after t and compares it with the one before. With keys at 0, 1 and 2,
// t = 1.5 is equally far from 1 and 2, and the strict comparison returns the key at 1.
template<class T>
int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float t)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return -1;
    int later = 0;
    while (later < n && curve.GetKey(later).time < t)
        ++later;
    if (later == n)
        return n - 1;
    const int earlier = later > 0 ? later - 1 : 0;
    return std::fabs(curve.GetKey(later).time - t) < std::fabs(curve.GetKey(earlier).time - t) ? later : earlier;
}

template<class T>
bool CopyCurveRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float a, float b)
{
    const int n = src.GetKeyCount();
    if (n == 0)
        return false;
    const float first = src.GetKey(0).time, last = src.GetKey(n - 1).time;
    // The shift is the a that was asked for, not the clamped one, so keys keep their place within
    // the range. With a = 0 and a first key at 1 s, the copy also starts at 1 s.
    const float shift = a;
    // A range that lies wholly before or after the keys clamps to a single point and is refused:
    // keys from 0 to 1 and a range from 2 to 3 give 1 and 1.
    const float ca = std::min(std::max(a, first), last), cb = std::min(std::max(b, first), last);
    if (std::fabs(ca - cb) <= kRangeTolerance)
        return false;
    // The steps below turn f and g into the half-open run of source keys strictly between the two
    // end keys. With keys at 1, 2 and 3 and a range from 1 to 2.5, f becomes 1 and g becomes 2, so
    // the copy has keys at 1, 2 and an interpolated 2.5.
    int f = FindClosestKeyIndex(src, ca), g = FindClosestKeyIndex(src, cb);
    auto interpolated = [&](float t) {
        const int segment = n > 1 ? SegmentOf(src, t) : 0;
        return n > 1 ? InterpolateKey(src.GetKey(segment), src.GetKey(segment + 1), t) : src.GetKey(0);
    };
    KeyframeTpl<T> startKey, endKey;
    if (std::fabs(src.GetKey(f).time - ca) <= kRangeTolerance)
        startKey = src.GetKey(f++);
    else
    {
        startKey = interpolated(ca);
        if (ca > src.GetKey(f).time)
            ++f;
    }
    if (std::fabs(src.GetKey(g).time - cb) <= kRangeTolerance)
        endKey = src.GetKey(g);
    else
    {
        endKey = interpolated(cb);
        if (cb > src.GetKey(g).time)
            ++g;
    }
    std::vector<KeyframeTpl<T>> keys;
    keys.push_back(startKey);
    for (int i = f; i < g; ++i)
        keys.push_back(src.GetKey(i));
    keys.push_back(endKey);
    for (KeyframeTpl<T>& key : keys)
        key.time -= shift;
    dst.ResizeUninitialized(int(keys.size()));
    for (size_t i = 0; i < keys.size() && int(i) < dst.GetKeyCount(); ++i)
        dst.GetKey(int(i)) = keys[i];
    dst.InvalidateCache();
    return true;
}

// An inner key blends the slopes of its two segments: weight 0 averages them, 1 takes the earlier
// and -1 the later. Values 0, 1, 4 at 0, 1, 2 s give the middle key (1 + 3) / 2 = 2. The first and
// last keys take the slope of their one segment, whatever the weight.
template<class T>
void SmoothTangents(AnimationCurveTpl<T>& curve, int index, float weight)
{
    using C = Components<T>;
    const int n = curve.GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;
    KeyframeTpl<T>& key = curve.GetKey(index);
    T slope = CurveZero<T>();
    for (int c = 0; c < C::kCount; ++c)
    {
        auto y = [&](int i) { return C::At(curve.GetKey(i).value, c); };
        auto t = [&](int i) { return curve.GetKey(i).time; };
        float value;
        if (index == 0)
            value = (y(1) - y(0)) / (t(1) - t(0));
        else if (index == n - 1)
            value = (y(index) - y(index - 1)) / (t(index) - t(index - 1));
        else
        {
            const float previous = SlopeBetween(y(index - 1), y(index), t(index - 1), t(index));
            const float next = SlopeBetween(y(index), y(index + 1), t(index), t(index + 1));
            value = 0.5f * (1 - weight) * next + 0.5f * (1 + weight) * previous;
        }
        C::At(slope, c) = value;
    }
    SetBothSlopes(key, slope);
    curve.InvalidateCache();
}

template<class T>
void SmoothTangentsCyclic(AnimationCurveTpl<T>& curve, int index, float weight)
{
    using C = Components<T>;
    const int n = curve.GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;
    // The last key counts as a repeat of the first, so the wrap skips it: of four keys, both key 0
    // and key 3 use keys 2 and 1. With two keys one neighbour is the key itself and adds a slope
    // of 0.
    const int before = index == 0 ? n - 2 : index - 1;
    const int after = index == n - 1 ? 1 : index + 1;
    const KeyframeTpl<T>& p = curve.GetKey(before);
    const KeyframeTpl<T>& q = curve.GetKey(after);
    KeyframeTpl<T>& key = curve.GetKey(index);
    T slope = CurveZero<T>();
    for (int c = 0; c < C::kCount; ++c)
    {
        const float previous = SlopeBetween(C::At(p.value, c), C::At(key.value, c), p.time, key.time);
        const float next = SlopeBetween(C::At(key.value, c), C::At(q.value, c), key.time, q.time);
        C::At(slope, c) = 0.5f * (1 - weight) * next + 0.5f * (1 + weight) * previous;
    }
    SetBothSlopes(key, slope);
    curve.InvalidateCache();
}

// t must lie after the last key, because the second smoothing call takes the curve's last key to
// be the one added here.
template<class T>
void AddLoopKey(AnimationCurveTpl<T>& curve, float t)
{
    if (curve.GetKeyCount() == 0)
        return;
    KeyframeTpl<T> key = curve.GetKey(0);
    key.time = t;
    key.inSlope = key.outSlope;
    curve.AddKey(key);
    SmoothTangentsCyclic(curve, 0, 0.0f);
    SmoothTangentsCyclic(curve, curve.GetKeyCount() - 1, 0.0f);
}

// A quaternion and its negation are the same rotation, but interpolating between opposite signs
// takes the long way round. After a flip the last key's old tangents no longer fit, so they are
// computed again.
void AlignLoopKey(AnimationCurveTpl<Quaternionf>& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    Quaternionf& last = curve.GetKey(n - 1).value;
    if (Dot(curve.GetKey(n - 2).value, last) < 0.0f)
        last = Quaternionf(-last.x, -last.y, -last.z, -last.w);
    SmoothTangentsCyclic(curve, n - 1, 0.0f);
}

void EnsureCurveContinuity(AnimationCurveTpl<Quaternionf>& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    // The first key is compared with the last key's value as it was before this pass. Each later
    // key is compared with its predecessor after any flip, so a sign change carries on along the
    // curve.
    Quaternionf previous = curve.GetKey(n - 1).value;
    for (int i = 0; i < n; ++i)
    {
        Quaternionf& value = curve.GetKey(i).value;
        const double dot =
            double(previous.x) * value.x + double(previous.y) * value.y + double(previous.z) * value.z + double(previous.w) * value.w;
        if (float(dot) < 0.0f)
            value = Quaternionf(-value.x, -value.y, -value.z, -value.w);
        previous = value;
    }
    // Slopes are differences of neighbouring values, so they can only be computed once the signs
    // are settled.
    for (int i = 0; i < n; ++i)
        SmoothTangents(curve, i, 0.0f);
    curve.InvalidateCache();
}

namespace
{
// The two lists must be different ones, since one grows while the other is walked. A curve that
// CopyCurveRange refuses gets no record in the destination.
template<class Record>
void CopyRecords(const AnimationClip::CurveList<Record>& from, AnimationClip::CurveList<Record>& to, float a, float b, bool loop,
                 float loopTime)
{
    for (const Record& source : from)
    {
        Record copy;
        if (!CopyCurveRange(source.curve, copy.curve, a, b))
            continue;
        copy.path = source.path;
        if constexpr (std::is_same_v<Record, FloatCurve>)
        {
            copy.attribute = source.attribute;
            copy.classID = source.classID;
            copy.script = source.script;
        }
        copy.curve.SetPreInfinity(kCurveWrapLoop);
        copy.curve.SetPostInfinity(kCurveWrapLoop);
        if (loop)
        {
            AddLoopKey(copy.curve, loopTime);
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                AlignLoopKey(copy.curve);
        }
        to.push_back(copy);
    }
}
} // namespace

void CopyClipTimeRange(AnimationClip& src, AnimationClip& dst, float a, float b, bool loop)
{
    if (a > b)
        std::swap(a, b);
    // A clip without a sample rate closes its loop at the range's end.
    const float rate = src.GetSampleRate();
    // Copied keys end at b - a at the latest, so the closing key comes one sample later: a range
    // from 1 to 3 at 60 samples per second closes at about 2.017 s.
    const float loopTime = b - a + (rate > 0.0f ? 1.0f / rate : 0.0f);
    CopyRecords(src.GetRotationCurves(), dst.GetRotationCurves(), a, b, loop, loopTime);
    CopyRecords(src.GetPositionCurves(), dst.GetPositionCurves(), a, b, loop, loopTime);
    CopyRecords(src.GetScaleCurves(), dst.GetScaleCurves(), a, b, loop, loopTime);
    CopyRecords(src.GetFloatCurves(), dst.GetFloatCurves(), a, b, loop, loopTime);
}

// The template bodies are in this source file, so other files can link against them only for the
// types instantiated here. Another value type needs a line here and a Components specialization.
#define VELKA_CURVE_OPERATIONS(T)                                                                   \
    template KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);    \
    template int FindClosestKeyIndex(const AnimationCurveTpl<T>&, float);                           \
    template bool CopyCurveRange(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float); \
    template void AddLoopKey(AnimationCurveTpl<T>&, float);                                         \
    template void SmoothTangents(AnimationCurveTpl<T>&, int, float);                                \
    template void SmoothTangentsCyclic(AnimationCurveTpl<T>&, int, float);
VELKA_CURVE_OPERATIONS(float)
VELKA_CURVE_OPERATIONS(Vector3f)
VELKA_CURVE_OPERATIONS(Quaternionf)
#undef VELKA_CURVE_OPERATIONS
template void MergeComponentCurve(const AnimationCurveTpl<float>&, int, AnimationCurveTpl<Vector3f>&);
template void MergeComponentCurve(const AnimationCurveTpl<float>&, int, AnimationCurveTpl<Quaternionf>&);

// The neighbours are smoothed too because the new key changed the segments on their sides. The
// order does not matter, as SmoothTangents reads times and values but no slopes.
int AddCurveKeySmoothed(AnimationCurveTpl<float>& curve, float time, float value)
{
    const int index = curve.AddKey(KeyframeTpl<float>(time, value));
    if (index < 0)
        return -1;
    if (index > 0)
        SmoothTangents(curve, index - 1, 0.0f);
    SmoothTangents(curve, index, 0.0f);
    if (index + 1 < curve.GetKeyCount())
        SmoothTangents(curve, index + 1, 0.0f);
    return index;
}

int MoveCurveKey(AnimationCurveTpl<float>& curve, int index, const KeyframeTpl<float>& key)
{
    if (index < 0 || index >= curve.GetKeyCount())
        return -1;
    const float oldTime = curve.GetKey(index).time;
    // The key is removed first so that it is not found as its own neighbour. The indices below
    // refer to the shortened curve.
    curve.RemoveKeys(index, index + 1);
    KeyframeTpl<float> moved = key;
    const int n = curve.GetKeyCount();
    if (n > 0 && key.time > curve.GetKey(0).time && key.time < curve.GetKey(n - 1).time)
    {
        int at = 0;
        while (at + 1 < n && curve.GetKey(at + 1).time <= key.time)
            ++at;
        auto near = [&](int i) { return i >= 0 && i < n && std::fabs(curve.GetKey(i).time - key.time) <= kTangentTimeTolerance; };
        // With keys at 0, 1 and 2, moving the key at 0 to 1.000005 comes within the tolerance of
        // the key at 1, so it goes back in at 0 with its new value and slopes.
        if (near(at) || near(at - 1) || near(at + 1) || near(n - 1))
            moved.time = oldTime;
    }
    return curve.AddKey(moved);
}
