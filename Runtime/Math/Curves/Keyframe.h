/*
 * Defines the key record that the curve code interpolates between, along with the zero, step test
 * and transfer overloads that let one template serve three value types.
 */
#pragma once
// Keys of the animation curves over float, Vector3f and Quaternionf, and the
// value helpers the curve algorithms share. Plain values: any thread.
#include <limits>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// The curve's zero: 0, the zero vector, the all-zero quaternion (not identity).
template<class T>
inline T CurveZero();
template<>
inline float CurveZero<float>()
{
    return 0.0f;
}
template<>
inline Vector3f CurveZero<Vector3f>()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}
// Constant segments use this for their upper coefficients; an identity's w of 1 would add powers
// of dt to the held value.
template<>
inline Quaternionf CurveZero<Quaternionf>()
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Only +infinity marks a step, compared exactly.
inline bool IsStepSlope(float slope) { return slope == std::numeric_limits<float>::infinity(); }

namespace curve_detail
{
template<class TransferFunction>
void TransferValue(TransferFunction& transfer, float& value, const char* name)
{
    transfer.Transfer(value, name);
}
template<class TransferFunction>
void TransferValue(TransferFunction& transfer, Vector3f& value, const char* name)
{
    Vector3fField proxy{value};
    transfer.Transfer(proxy, name);
}
template<class TransferFunction>
void TransferValue(TransferFunction& transfer, Quaternionf& value, const char* name)
{
    QuaternionfField proxy{value};
    transfer.Transfer(proxy, name);
}
}

template<class T>
struct KeyframeTpl
{
    // A curve's keys ascend by time, and its binary searches depend on that.
    float time;
    T value;
    // Slopes are value per unit of time. This one shapes the segment ending at the key, outSlope
    // the one starting there.
    T inSlope;
    T outSlope;

    KeyframeTpl() : time(0.0f), value(CurveZero<T>()), inSlope(CurveZero<T>()), outSlope(CurveZero<T>()) {}
    // Zero slopes make the curve flat at the key: from (0, 0) to (2, 4) it has reached only 0.625
    // at time 0.5.
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue), inSlope(CurveZero<T>()), outSlope(CurveZero<T>()) {}
    KeyframeTpl(float inTime, const T& inValue, const T& inIn, const T& inOut)
        : time(inTime), value(inValue), inSlope(inIn), outSlope(inOut)
    {
    }

    static constexpr const char* GetTypeString() { return "Keyframe"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These names and their order form the serialized layout of a key.
        transfer.Transfer(time, "time");
        curve_detail::TransferValue(transfer, value, "value");
        curve_detail::TransferValue(transfer, inSlope, "inSlope");
        curve_detail::TransferValue(transfer, outSlope, "outSlope");
    }
};
