#pragma once
// Keyframed curves over float, Vector3f and Quaternionf: time-sorted keys
// evaluated by cubic Hermite interpolation, with wrap rules before the first
// and after the last key. Evaluation writes a per-curve cache of the last
// segment, so one curve may not be evaluated from two threads at once;
// EvaluateWithoutCache only reads. The curve owns its key array. Nothing is
// reported; degenerate wraps fall back to clamping.
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Curves/Keyframe.h"

// Declared by the transfer protocol; only named here.
enum TransferMetaFlags : uint32_t;

// The wrap rules as files store them.
enum CurveInfinityMode
{
    kCurvePingPong = 0,
    kCurveRepeat = 1,
    kCurveClamp = 2
};

// The engine's wrap-mode numbers, which the setters and getters speak.
enum
{
    kCurveWrapLoop = 2,
    kCurveWrapPingPong = 4,
    kCurveWrapClampForever = 8
};

template<class T>
class AnimationCurveTpl
{
public:
    using Keyframe = KeyframeTpl<T>;
    using KeyframeContainer = dynamic_array<Keyframe>;
    using iterator = typename KeyframeContainer::iterator;
    using const_iterator = typename KeyframeContainer::const_iterator;

    // One evaluated segment: value = ((a*dt + b)*dt + c)*dt + d, dt = t - time.
    struct Cache
    {
        int index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0f;
        T coeff[4] = {CurveZero<T>(), CurveZero<T>(), CurveZero<T>(), CurveZero<T>()};

        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
        }
    };

    AnimationCurveTpl() = default;
    explicit AnimationCurveTpl(MemLabelId label) : m_Curve(label) {}

    // Serialized as "AnimationCurve" for the float curve.
    static const char* GetTypeString() { return "AnimationCurve"; }

    T Evaluate(float t) const;
    // The cached segment is evaluated inline: the calls of a playing clip
    // land in it nearly always, and a call per sample costs more than the
    // cubic.
    T EvaluateClamp(float t) const
    {
        if (m_ClampCache.time <= t && t < m_ClampCache.timeEnd && m_Curve.size() != 1)
            return EvaluateCache(m_ClampCache, t);
        return EvaluateClampOutsideCache(t);
    }
    // Reads only; its lookup starts at the evaluation cache's index.
    void EvaluateWithoutCache(float t, T& out) const;

    int AddKey(const Keyframe& key);
    void RemoveKeys(int first, int last);

    int FindIndex(float t) const;
    int FindIndex(const Cache& cache, float t) const;

    // (first, last) key time; (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;

    int GetKeyCount() const { return int(m_Curve.size()); }
    bool IsValid() const { return !m_Curve.empty(); }
    const Keyframe& GetKey(int i) const { return m_Curve[i]; }
    // Callers that change keys invalidate the caches afterwards.
    Keyframe& GetKey(int i) { return m_Curve[i]; }
    // count keys of unspecified content, for readers of packed forms that
    // fill every key through GetKey in time order; the caches are
    // invalidated. Fewer keys remain when the allocation fails.
    void ResizeUninitialized(int count)
    {
        m_Curve.resize_uninitialized(count > 0 ? size_t(count) : 0);
        InvalidateCache();
    }
    const_iterator begin() const { return m_Curve.begin(); }
    const_iterator end() const { return m_Curve.end(); }

    void SetPreInfinity(int wrapMode);
    void SetPostInfinity(int wrapMode);
    int GetPreInfinity() const;
    int GetPostInfinity() const;
    // The stored numbering (CurveInfinityMode).
    int GetPreInfinityMode() const { return m_PreInfinity; }
    int GetPostInfinityMode() const { return m_PostInfinity; }

    void InvalidateCache();

    const Cache& GetEvaluationCache() const { return m_Cache; }
    // The segment EvaluateClamp evaluates inline, for callers that evaluate
    // it in their own registers.
    const Cache& GetClampCache() const { return m_ClampCache; }

    // The cubic from key lhs to key rhs in the time since key lhs, in the
    // cache's coefficient order; the particle curves' fast forms copy it.
    void CalculateSegmentCoefficients(int lhs, int rhs, T coeff[4]) const
    {
        Cache cache;
        CalculateCacheData(cache, lhs, rhs, 0.0f);
        for (int i = 0; i < 4; ++i)
            coeff[i] = cache.coeff[i];
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    float WrapTime(float t) const;
    T EvaluateClampOutsideCache(float t) const;
    static T EvaluateCache(const Cache& cache, float t)
    {
        const float dt = t - cache.time;
        return ((cache.coeff[0] * dt + cache.coeff[1]) * dt + cache.coeff[2]) * dt + cache.coeff[3];
    }

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity = kCurveClamp;
    int m_PostInfinity = kCurveClamp;
};

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVec3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuat = AnimationCurveTpl<Quaternionf>;

// Multiplies every key time by factor and divides both slopes by it.
void ScaleCurveTime(AnimationCurveTpl<float>& curve, float factor);

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Transferred through a standard vector, which every transfer kind knows.
    std::vector<Keyframe> keys(m_Curve.begin(), m_Curve.end());
    // Meta flag 1: hidden from property editors.
    const auto hidden = static_cast<TransferMetaFlags>(1);
    transfer.Transfer(keys, "m_Curve", hidden);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", hidden);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", hidden);
    if (transfer.IsReading())
    {
        m_Curve.assign(keys.begin(), keys.end());
        InvalidateCache();
    }
}
