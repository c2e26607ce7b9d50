#include "Runtime/Animation/clip/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/ErrorTiers.h"

namespace
{
constexpr double kMaxTicks = double(std::numeric_limits<uint32_t>::max());
constexpr double kTicksPerSecond = 100.0;
// A time read back from a stored tick lies within one float rounding of it,
// often just below. Truncating that would move the key a tick earlier at
// every pack of an expanded curve (each copy of a compressed clip), so times
// this close below a tick count as the tick.
constexpr double kTickTolerance = 1.0 / double(1 << 23);

uint32_t TimeToTicks(float time, double earliest)
{
    double ticks = (double(time) - earliest) * kTicksPerSecond;
    ticks += ticks * kTickTolerance;
    // NaN and times before the earliest go to 0; huge ones stop at the top.
    if (!(ticks > 0.0))
        return 0;
    if (ticks >= kMaxTicks)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(ticks);
}

// The stored wrap numbering to the engine's, which the curve's setters take.
int InfinityModeToWrapMode(int mode)
{
    if (mode == kCurveRepeat)
        return kCurveWrapLoop;
    if (mode == kCurvePingPong)
        return kCurveWrapPingPong;
    return kCurveWrapClampForever;
}

void StoreSlope(float* out, const Quaternionf& q)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
Quaternionf LoadSlope(const float* in) { return Quaternionf(in[0], in[1], in[2], in[3]); }
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const AnimationCurveQuat& curve, const VelkaStr& path)
{
    const size_t n = size_t(curve.GetKeyCount());
    m_Path = path;
    m_PreInfinity = curve.GetPreInfinityMode();
    m_PostInfinity = curve.GetPostInfinityMode();

    // Negative times shift the whole curve so that it starts at 0. The shift
    // is bounded so that a curve from -infinity still keeps its later keys apart.
    double earliest = 0.0;
    for (size_t i = 0; i < n; ++i)
        if (curve.GetKey(int(i)).time < earliest) // never true for NaN
            earliest = curve.GetKey(int(i)).time;
    earliest = std::max(earliest, -kMaxTicks / kTicksPerSecond);

    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    deltas.resize_uninitialized(n);
    values.resize_uninitialized(n);
    // Unsigned differences: keys out of order wrap around and the unsigned
    // sum on expansion gives them back.
    uint32_t previous = 0;
    bool sharedSlopes = true;
    for (size_t i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(int(i));
        const uint32_t ticks = TimeToTicks(key.time, earliest);
        deltas[i] = ticks - previous;
        previous = ticks;
        values[i] = key.value;
        sharedSlopes = sharedSlopes && key.inSlope == key.outSlope;
    }
    m_Times.PackInts(deltas.data(), n);
    m_Values.PackQuats(values.data(), n);

    if (n == 0)
    {
        m_Slopes = PackedFloatVector();
        return;
    }
    // All in-slopes x, y, z, w, then (when any key has a broken tangent) all out-slopes.
    const size_t count = sharedSlopes ? 4 * n : 8 * n;
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(count);
    for (size_t i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(int(i));
        StoreSlope(&slopes[4 * i], key.inSlope);
        if (!sharedSlopes)
            StoreSlope(&slopes[4 * n + 4 * i], key.outSlope);
    }
    m_Slopes.PackFloats(slopes.data(), int(count), 0, 1, kCompressedCurveSlopeBits, false);
}

bool CompressedAnimationCurve::DecompressQuatCurve(AnimationCurveQuat& curve, VelkaStr& path) const
{
    path = m_Path;
    curve.SetPreInfinity(InfinityModeToWrapMode(m_PreInfinity));
    curve.SetPostInfinity(InfinityModeToWrapMode(m_PostInfinity));
    curve.ResizeUninitialized(0);

    // Every size is checked before anything is allocated from it: the
    // rotations hold 4 stored bytes per key, which bounds the key count.
    const uint32_t n = m_Times.m_NumItems;
    const bool sizesAgree = m_Times.IsConsistent() && m_Values.IsConsistent() && m_Slopes.IsConsistent() && m_Values.m_NumItems == n &&
                            n <= uint32_t(std::numeric_limits<int>::max() / 8) &&
                            (m_Slopes.m_NumItems == 4 * n || m_Slopes.m_NumItems == 8 * n);
    if (!sizesAgree)
        VELKA_ERROR_FORMAT_RETURN(false, "Corrupt compressed rotation curve '%s': %u times, %u rotations, %u slope values", m_Path.c_str(),
                                  n, m_Values.m_NumItems, m_Slopes.m_NumItems);
    if (n == 0)
        return true;

    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    deltas.resize_uninitialized(n);
    values.resize_uninitialized(n);
    slopes.resize_uninitialized(m_Slopes.m_NumItems);
    if (deltas.size() != n || values.size() != n || slopes.size() != m_Slopes.m_NumItems)
        return false;
    m_Times.UnpackInts(deltas.data());
    m_Values.UnpackQuats(values.data());
    m_Slopes.UnpackFloats(slopes.data(), int(m_Slopes.m_NumItems), 0);

    curve.ResizeUninitialized(int(n));
    if (curve.GetKeyCount() != int(n))
        return false;
    const bool separateOutSlopes = m_Slopes.m_NumItems == 8 * n;
    uint32_t ticks = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        KeyframeTpl<Quaternionf>& key = curve.GetKey(int(i));
        ticks += deltas[i];
        key.time = float(double(ticks) * kCompressedCurveTimeStep);
        key.value = values[i];
        key.inSlope = LoadSlope(&slopes[4 * i]);
        key.outSlope = LoadSlope(&slopes[separateOutSlopes ? 4 * n + 4 * i : 4 * i]);
    }
    curve.InvalidateCache();
    return true;
}
