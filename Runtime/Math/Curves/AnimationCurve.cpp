/*
 * Evaluates keyframed curves by finding the two keys around a time and turning that segment into a
 * cubic, which stays cached so later times in the same segment cost one polynomial. Evaluate
 * follows the wrap rules with one cache, the clamped path has another, and EvaluateWithoutCache
 * writes neither. The lookups rely on keys sorted by ascending time, an order AddKey keeps.
 * Whatever changes keys or wrap rules must invalidate the caches afterwards, or an old segment
 * keeps answering.
 */
#include "Runtime/Math/Curves/AnimationCurve.h"

#include <cmath>

#include "Runtime/Math/Curves/SteppedKeys.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
// Shortest segment the cache divides by; also the length of a zero segment.
const float kMinSegmentLength = 0.0001f;
// A clamped constant segment before the first key reaches this far back.
const float kPreClampCacheSpan = 1000.0f;

// floor rounds towards minus infinity, so times before begin wrap too. With begin 1 and range 2, t
// = 6 gives u = 5, less 4, so 2; t = 0 gives u = -1, plus 2, so also 2. range must not be 0.
float RepeatWrap(float t, float begin, float range)
{
    const double u = double(t) - double(begin);
    return float(double(begin) + (u - double(range) * std::floor(u / double(range))));
}

// Runs forward through one range and back through the next. With begin 1 and range 2, t = 4 gives
// w = 3 and 2 - |3 - 2| = 1, so the result is 2.
float PingPongWrap(float t, float begin, float range)
{
    const double u = double(t) - double(begin);
    const double period = 2.0 * double(range);
    const double w = u - std::floor(u / period) * period;
    return float(double(begin) + (double(range) - std::fabs(w - double(range))));
}

float ClampTime(float t, float begin, float end)
{
    if (t < begin)
        return begin;
    if (t > end)
        return end;
    return t;
}

// Step rules of a freshly computed segment.
void ApplySteppedCoefficients(float coeff[4], const KeyframeTpl<float>& lhs, const KeyframeTpl<float>& rhs)
{
    // An infinite slope has already made some coefficients infinite or NaN, so all four are
    // replaced: zeros plus the left value hold that value for the whole segment.
    if (IsStepSlope(lhs.outSlope) || IsStepSlope(rhs.inSlope))
    {
        coeff[0] = coeff[1] = coeff[2] = 0.0f;
        coeff[3] = lhs.value;
    }
}

void ApplySteppedCoefficients(Vector3f coeff[4], const KeyframeTpl<Vector3f>& lhs, const KeyframeTpl<Vector3f>& rhs)
{
    for (int i = 0; i < 3; ++i)
    {
        if (IsStepSlope(lhs.outSlope[i]) || IsStepSlope(rhs.inSlope[i]))
        {
            coeff[0][i] = coeff[1][i] = coeff[2][i] = 0.0f;
            coeff[3][i] = lhs.value[i];
        }
    }
}

void ApplySteppedCoefficients(Quaternionf coeff[4], const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs)
{
    ApplySteppedCache(coeff, lhs, rhs);
}

// Every mode but Loop and PingPong becomes clamp, so a getter may return another number than the
// one set: 1 reads back as 8.
int WrapModeToInfinity(int wrapMode)
{
    if (wrapMode == kCurveWrapLoop)
        return kCurveRepeat;
    if (wrapMode == kCurveWrapPingPong)
        return kCurvePingPong;
    return kCurveClamp;
}

int InfinityToWrapMode(int mode)
{
    if (mode == kCurveRepeat)
        return kCurveWrapLoop;
    if (mode == kCurvePingPong)
        return kCurveWrapPingPong;
    return kCurveWrapClampForever;
}
}

// Writes the Hermite segment as a cubic in the time since the left key. From (0, 0) to (2, 4) with
// flat slopes, dy = 4 and inv = 0.25 give a = -1, b = 3, c = d = 0, so dt = 1 yields 2. timeOffset
// moves only the cached interval, not the shape.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    const float dx = r.time - l.time;
    // When lhs equals rhs, dx is 0 and this keeps inv finite. time and timeEnd are then equal, so
    // such a segment is never a cache hit.
    const float length = dx < kMinSegmentLength ? kMinSegmentLength : dx;
    const T dy = r.value - l.value;
    const T m1 = l.outSlope * length;
    const T m2 = r.inSlope * length;
    const float inv = 1.0f / (length * length);

    cache.coeff[0] = ((m1 + m2 - dy - dy) * inv) / length;
    cache.coeff[1] = (dy * 2.0f + dy - m1 - m1 - m2) * inv;
    cache.coeff[2] = l.outSlope;
    cache.coeff[3] = l.value;
    ApplySteppedCoefficients(cache.coeff, l, r);
}

// Looks near the cached index first, then searches all keys. A time exactly on a key belongs to
// the segment starting there; on the last key, lhs and rhs are both that key. Callers bring t into
// the key range beforehand.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = int(m_Curve.size());
    const int last = n - 1;
    const int index = cache.index;
    if (index != -1 && index >= 0 && index < n)
    {
        if (t > m_Curve[index].time)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (index + i + 1 < n && t < m_Curve[index + i + 1].time)
                {
                    lhs = index + i;
                    rhs = lhs + 1 < last ? lhs + 1 : last;
                    return;
                }
            }
        }
        else
        {
            for (int k = 0; k < 3; ++k)
            {
                if (index - k >= 0 && t >= m_Curve[index - k].time)
                {
                    lhs = index - k;
                    rhs = lhs + 1 < last ? lhs + 1 : last;
                    return;
                }
            }
        }
    }

    // Upper bound: the first key later than t.
    int first = 0;
    int count = n;
    while (count > 0)
    {
        const int step = count / 2;
        if (!(t < m_Curve[first + step].time))
        {
            first += step + 1;
            count -= step + 1;
        }
        else
        {
            count = step;
        }
    }
    // Before every key there is no left key; the first segment answers.
    lhs = first > 0 ? first - 1 : 0;
    rhs = first < last ? first : last;
    if (rhs < lhs)
        rhs = lhs;
}

// Needs at least one key. A time equal to the last key counts as inside and comes back unchanged,
// whereas Evaluate hands it to the wrap rule, so a repeating curve gives the last value here and
// the first one there.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float begin = m_Curve[0].time;
    const float end = m_Curve.back().time;
    const float range = end - begin;
    int mode;
    if (t < begin)
        mode = m_PreInfinity;
    else if (t > end)
        mode = m_PostInfinity;
    else
        return t;

    // A range of 0 has nothing to repeat: it clamps.
    if (range == 0.0f)
        mode = kCurveClamp;
    float wrapped;
    if (mode == kCurveRepeat)
        wrapped = RepeatWrap(t, begin, range);
    else if (mode == kCurvePingPong)
        wrapped = PingPongWrap(t, begin, range);
    else
        wrapped = t < begin ? begin : end;
    // Rounding can leave the wrap just outside the keys.
    return ClampTime(wrapped, begin, end);
}

// Uses the Hermite weights in normalised time s, so the slopes, which are per unit of time, are
// scaled by dx. m_Cache is read only for its index, as a search hint.
template<class T>
void AnimationCurveTpl<T>::EvaluateWithoutCache(float t, T& out) const
{
    if (m_Curve.empty())
    {
        out = CurveZero<T>();
        return;
    }
    if (m_Curve.size() == 1)
    {
        out = m_Curve[0].value;
        return;
    }
    const float tw = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, tw, lhs, rhs);
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    const float dx = r.time - l.time;
    float s;
    T m0, m1;
    if (dx != 0.0f)
    {
        s = (tw - l.time) / dx;
        m0 = l.outSlope * dx;
        m1 = r.inSlope * dx;
    }
    else
    {
        s = 0.0f;
        m0 = CurveZero<T>();
        m1 = CurveZero<T>();
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h1 = s3 - 2.0f * s2 + s;
    const float h0 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h2 = s3 - s2;
    const float h3 = 3.0f * s2 - 2.0f * s3;
    out = m0 * h1 + l.value * h0 + m1 * h2 + r.value * h3;
    // Has to follow the sum, which infinite slopes leave infinite or NaN.
    ApplySteppedValue(l, r, out);
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t) const
{
    const int n = int(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    // An invalidated cache starts at +infinity and cannot match, so this test may come before the
    // one for an empty curve.
    if (m_Cache.time <= t && t < m_Cache.timeEnd)
        return EvaluateCache(m_Cache, t);
    if (n == 0)
        return CurveZero<T>();

    const float begin = m_Curve[0].time;
    const float end = m_Curve[n - 1].time;
    // A range of 0 has nothing to repeat: every rule clamps.
    const bool degenerate = end - begin == 0.0f;
    int lhs, rhs;
    if (t >= end || t < begin)
    {
        const bool after = t >= end;
        const int mode = degenerate ? kCurveClamp : (after ? m_PostInfinity : m_PreInfinity);
        if (mode == kCurveRepeat)
        {
            // Clamped after the wrap, so rounding never leaves the keys.
            const float wrapped = ClampTime(RepeatWrap(t, begin, end - begin), begin, end);
            FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
            // With keys from 0 to 2 and t = 5, wrapped is 1 and the offset 4: a lone segment is
            // cached as [4, 6), and later samples of this pass hit it without wrapping.
            CalculateCacheData(m_Cache, lhs, rhs, t - wrapped);
        }
        else if (mode == kCurvePingPong)
        {
            T out;
            EvaluateWithoutCache(t, out);
            return out;
        }
        else if (after)
        {
            m_Cache.index = n - 1;
            m_Cache.time = end;
            m_Cache.timeEnd = kInfinity;
            m_Cache.coeff[0] = m_Cache.coeff[1] = m_Cache.coeff[2] = CurveZero<T>();
            m_Cache.coeff[3] = m_Curve[n - 1].value;
        }
        else
        {
            m_Cache.index = 0;
            // With the first key at 0 and t = -5 the segment covers [-1005, 0); an earlier time
            // builds a new one.
            m_Cache.time = t - kPreClampCacheSpan;
            m_Cache.timeEnd = begin;
            m_Cache.coeff[0] = m_Cache.coeff[1] = m_Cache.coeff[2] = CurveZero<T>();
            m_Cache.coeff[3] = m_Curve[0].value;
        }
    }
    else
    {
        FindIndexForSampling(m_Cache, t, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_Cache, t);
}

// Ignores the wrap rules. It fills a cache of its own because m_Cache may hold a repeated segment
// beyond the last key, which would be the wrong answer for a clamped sample.
template<class T>
T AnimationCurveTpl<T>::EvaluateClampOutsideCache(float t) const
{
    const int n = int(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    if (m_ClampCache.time <= t && t < m_ClampCache.timeEnd)
        return EvaluateCache(m_ClampCache, t);
    if (n == 0)
        return CurveZero<T>();

    const float begin = m_Curve[0].time;
    const float end = m_Curve[n - 1].time;
    if (t > end)
    {
        m_ClampCache.index = n - 1;
        m_ClampCache.time = end;
        m_ClampCache.timeEnd = kInfinity;
        m_ClampCache.coeff[0] = m_ClampCache.coeff[1] = m_ClampCache.coeff[2] = CurveZero<T>();
        m_ClampCache.coeff[3] = m_Curve[n - 1].value;
    }
    else if (t < begin)
    {
        m_ClampCache.index = 0;
        m_ClampCache.time = t - kPreClampCacheSpan;
        m_ClampCache.timeEnd = begin;
        m_ClampCache.coeff[0] = m_ClampCache.coeff[1] = m_ClampCache.coeff[2] = CurveZero<T>();
        m_ClampCache.coeff[3] = m_Curve[0].value;
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_ClampCache, t);
}

// Returns the new key's index, or -1 with the keys unchanged when one with exactly that time
// exists or the array did not grow.
template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const int n = int(m_Curve.size());
    int position = 0;
    while (position < n && m_Curve[position].time < key.time)
        ++position;
    if (position < n && m_Curve[position].time == key.time)
        return -1;
    const Keyframe copy = key; // key may live in this curve
    m_Curve.push_back(copy);
    if (int(m_Curve.size()) != n + 1)
        return -1;
    // Adding time 2 to 0, 1, 3 gives position 2: key 3 moves to the new last slot before 2 takes
    // its place. Going from the back moves each key before its slot is overwritten.
    for (int i = n; i > position; --i)
        m_Curve[i] = m_Curve[i - 1];
    m_Curve[position] = copy;
    return position;
}

// Removes the half-open range [first, last): RemoveKeys(1, 3) drops keys 1 and 2. The caller keeps
// 0 <= first <= last <= key count.
template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

// Returns the segment's left key, or -1 on or outside the first and last keys. Unlike in
// FindIndexForSampling, a time on an inner key belongs to the segment ending there: keys 0, 1, 2
// and t = 1 give 0.
template<class T>
int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const int n = int(m_Curve.size());
    if (n == 0 || t <= m_Curve[0].time || t >= m_Curve[n - 1].time)
        return -1;
    int position = 0;
    int count = n;
    while (count > 0)
    {
        const int step = count / 2;
        if (m_Curve[position + step].time < t)
        {
            position += step + 1;
            count -= step + 1;
        }
        else
        {
            count = step;
        }
    }
    int index = position - 1;
    if (index > n - 2)
        index = n - 2;
    // A NaN time fails every comparison above and arrives here as -1, which becomes 0.
    if (index < 0)
        index = 0;
    return index;
}

// Tries up to three segments on t's side of the cached key. The i + 3 and i - 3 bounds keep those
// reads inside the array; near either end the full search answers.
template<class T>
int AnimationCurveTpl<T>::FindIndex(const Cache& cache, float t) const
{
    const int n = int(m_Curve.size());
    const int i = cache.index;
    if (i != -1 && i >= 0 && i < n)
    {
        if (t > m_Curve[i].time && i + 3 < n)
        {
            for (int j = 0; j < 3; ++j)
                if (t < m_Curve[i + j + 1].time)
                    return i + j;
        }
        else if (t <= m_Curve[i].time && i - 3 >= 0)
        {
            for (int j = 0; j < 3; ++j)
                if (t > m_Curve[i - j - 1].time)
                    return i - j - 1;
        }
    }
    return FindIndex(t);
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve[0].time, m_Curve.back().time);
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int wrapMode)
{
    m_PreInfinity = WrapModeToInfinity(wrapMode);
    // A cached segment outside the keys was built under the old rule.
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int wrapMode)
{
    m_PostInfinity = WrapModeToInfinity(wrapMode);
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::GetPreInfinity() const
{
    return InfinityToWrapMode(m_PreInfinity);
}

template<class T>
int AnimationCurveTpl<T>::GetPostInfinity() const
{
    return InfinityToWrapMode(m_PostInfinity);
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// Slopes are value per time, so stretching time flattens them: with factor 2, a key at 2 with
// slope 3 moves to 4 with slope 1.5. factor must be positive, since 0 divides by zero and a
// negative one reverses the key order. Infinite step slopes stay infinite.
void ScaleCurveTime(AnimationCurveTpl<float>& curve, float factor)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        KeyframeTpl<float>& key = curve.GetKey(i);
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    curve.InvalidateCache();
}

// The member bodies live in this source file, so another value type needs its own line here,
// besides a CurveZero and overloads of the step rules.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
