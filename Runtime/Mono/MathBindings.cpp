/*
 * Answers the managed math calls for vectors, quaternions, matrices, bounds, scalars, colour text
 * and spherical harmonics. Most functions only pass their arguments to the engine's math code and
 * write the result through a pointer; the ones that calculate here do so to fix a rule for
 * rounding, thresholds or degenerate input. They keep nothing between calls, so the order of calls
 * does not matter except where a caller's own value is changed in place. Tables at the end
 * register the functions by managed name.
 */
#include "Runtime/Mono/MathBindings.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Color/Half.h"
#include "Runtime/Math/Color/HtmlColor.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/VectorDirections.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Textures/Blitter.h"

namespace mathbindings
{
// Rounds up to a power of two n, then picks n or its half, whichever is nearer; a tie goes up. For
// 5, n is 8 and the half 4, the distances are 1 and 3, so 4 wins; for 6 both are 2, so 8 wins.
// Zero gives 0, and so do negative values except the smallest int, which is returned as it is.
// From 0x60000000 up the result is 2^31, which reads as the smallest int.
int ClosestPowerOfTwo(int value)
{
    const uint32_t v = uint32_t(value);
    uint32_t n = 0;
    // Negative inputs other than the smallest int are above 0x80000000 as unsigned and skip the
    // rounding, which leaves n at 0.
    if (v != 0 && v <= 0x80000000u)
    {
        // Taking 1 off first keeps exact powers as they are: 8 becomes 7 and comes back as 8. The
        // shifts then copy the top set bit into all lower ones, so 5 goes 4, 6, 7 and the final
        // addition gives 8.
        n = v - 1;
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        n += 1;
    }
    const uint32_t half = n >> 1;
    // Unsigned arithmetic makes the skipped case work as well: with n at 0, -1 compares 0xFFFFFFFF
    // with 1 and returns 0.
    return int(v - half < n - v ? half : n);
}

// Uses the sRGB curve below 1 and a plain 2.2 power from 1 up. So 0.5 gives about 0.214, 1 stays
// 1, and 2 gives about 4.59. Negative values take the straight-line branch, which keeps them away
// from the power function.
float GammaToLinearSpace(float value)
{
    // The work is done in double, but the constants are floats widened to double, so they keep
    // their float rounding. Plain double literals would be slightly different numbers and could
    // change the last bits of a result.
    const double v = value;
    if (value <= 0.04045f)
        return float(v / double(12.92f));
    if (value < 1.0f)
        return float(std::pow((v + double(0.055f)) / double(1.055f), double(2.4f)));
    return float(std::pow(v, double(2.2f)));
}
} // namespace mathbindings

namespace
{
// A NaN fails both comparisons and comes out unchanged.
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Builds a rotation about an axis of any length, since the sine is divided by that length. For
// axis (0, 0, 2) and an angle of pi, the length is 2 and s is 0.5, which gives about (0, 0, 1, 0).
Quaternionf AxisAngleRule(const Vector3f& axis, float radians)
{
    // Squared in double, so large components do not overflow: 1e30 squared is beyond a float but
    // fits here.
    const double length = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    // Written as a negated comparison so that a NaN length also ends in the identity; a plain
    // "less or equal" test would let it through.
    if (!(length > 0.000001))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float half = radians * 0.5f;
    const float s = float(std::sin(half) / length);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// Prepares a quaternion for the Euler and axis-angle conversions below, which both expect unit
// length. One shorter than 0.00001 has no usable direction and becomes the identity.
Quaternionf NormalisedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Blends the components in a straight line and scales the result back to unit length, without
// clamping t. This follows the same arc as a spherical blend but not at an even angular speed.
Quaternionf LerpRule(const Quaternionf& a, const Quaternionf& b, float t)
{
    const float dot = float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
    Quaternionf r;
    // A quaternion and its negative are the same rotation, so b is flipped when it points away
    // from a, which gives the shorter way round. Between w = 1 and w = -1 at t = 0.5, the flip
    // gives w = 1; without it the sum would be zero, with no direction to normalise.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] + t * (sign * b[i] - a[i]);
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    for (int i = 0; i < 4; ++i)
        r[i] /= length;
    return r;
}

// ---- Vector3

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = SlerpVector3(*a, *b, Clamp01(t));
}
// Hands t on as given, so values below 0 or above 1 are not cut off as they are in the clamped
// version.
void Vector3_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = SlerpVector3(*a, *b, t);
}
// The vectors serve as both input and output: the caller's own values are changed in place and
// there is no separate result.
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b) { OrthoNormalize(*a, *b); }
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c) { OrthoNormalize(*a, *b, *c); }
void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians, float maxMagnitude,
                                         Vector3f* value)
{
    *value = RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

// ---- Quaternion

void Quaternion_INTERNAL_CALL_AngleAxis(float degrees, const Vector3f* axis, Quaternionf* value)
{
    *value = AxisAngleRule(*axis, float(double(degrees) / 360.0 * 2.0 * double(3.1415927f)));
}
// Takes radians as they are, whereas AngleAxis above converts first: 90 degrees becomes 90 / 360 *
// 2 * pi, about 1.5708. Both then share one rule, including the identity for a zero axis.
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float radians, Quaternionf* value) { *value = AxisAngleRule(*axis, radians); }
void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* value)
{
    *value = FromToQuaternion(*from, *to);
}

// Tries three answers in turn: the rotation from both vectors, then one from the forward vector
// alone, then the identity with a log line. Each path writes value, so the caller always gets a
// result.
void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* value)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(*forward, *upwards, &q))
    {
        *value = q;
        return;
    }
    // Reached when the two vectors together gave no rotation. From here upwards is no longer used,
    // so the roll about the forward direction is whatever the shortest turn from the z axis gives.
    const float length = Magnitude(*forward);
    if (length > 0.00001f)
    {
        Matrix3x3f m;
        // Forward is divided by its length so that both directions passed in have unit length; the
        // check above keeps that division away from zero.
        m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        MatrixToQuaternion(m, q);
        *value = q;
        return;
    }
    DebugStringToFile("Look rotation viewing vector is zero", 0, __FILE__, __LINE__, kLog);
    *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = Slerp(*a, *b, Clamp01(t));
}
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = Slerp(*a, *b, t);
}
// Shares LerpRule with the unclamped version below; only the clamp on t differs.
void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = LerpRule(*a, *b, Clamp01(t));
}
void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = LerpRule(*a, *b, t);
}
// The conjugate by sign flips, without dividing by the squared length.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* value) { *value = Quaternionf(-q->x, -q->y, -q->z, q->w); }
// Normalised first, so a scaled quaternion gives the same angles as its unit form and an all-zero
// one counts as no rotation.
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q, Vector3f* value)
{
    *value = QuaternionToEuler(NormalisedOrIdentity(*q));
}
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value) { *value = EulerToQuaternion(*euler); }
void Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
{
    // acos is defined only for -1 to 1, and w lies in that range only once the quaternion has unit
    // length.
    const Quaternionf n = NormalisedOrIdentity(*q);
    *angle = 2.0f * std::acos(n.w);
    if (std::fabs(*angle) <= 0.000001f)
    {
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    // The square root is the sine of half the angle, and dividing by it brings the axis to unit
    // length. For (0, 0, 0.7071, 0.7071) the angle is about 1.5708, s is about 1.414, and the axis
    // comes out as (0, 0, 1).
    const float s = 1.0f / std::sqrt(1.0f - n.w * n.w);
    *axis = Vector3f(n.x * s, n.y * s, n.z * s);
}

// ---- Matrix4x4

// A singular matrix gives all zeros: the success flag is not looked at.
void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* value)
{
    // Works on local copies and writes value only at the end, so the input and the output may be
    // the same matrix.
    Matrix4x4f in = *m;
    Matrix4x4f out = in;
    InvertMatrix4x4Full(in.m_Data, out.m_Data);
    *value = out;
}
void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* value)
{
    // Transposing a copy leaves the caller's matrix as it was.
    Matrix4x4f copy = *m;
    *value = copy.Transpose();
}
// Reports whether the inversion worked, for callers who need to know; the Inverse call above
// returns only the matrix.
bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* in, Matrix4x4f* result) { return Matrix4x4f::Invert_Full(*in, *result); }
// Compares with a tolerance of 0.00001, so small rounding errors still count as identity.
bool Matrix4x4_get_isIdentity(const Matrix4x4f* self) { return self->IsIdentity(0.00001f); }
void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* value)
{
    Matrix4x4f m;
    m.SetTRS(*position, *rotation, *scale);
    *value = m;
}
// Ortho and Perspective return the matrix by value, whereas TRS writes it through a pointer; the
// managed declarations have to agree with this.
Matrix4x4f Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    return m;
}
Matrix4x4f Matrix4x4_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, zNear, zFar);
    return m;
}

// ---- Bounds

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point) { return bounds->IsInside(*point); }
// The helper takes the point first and the box second, the reverse of this function's own order.
float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point) { return CalculateSqrDistance(*point, *bounds); }
// The distance is filled in by the helper, so what it holds after a miss depends on that helper;
// callers should go by the returned bool.
bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return IntersectRayAABB(*ray, *bounds, *distance);
}
void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* value)
{
    // The helper also reports the squared distance, which is dropped here, as Internal_SqrDistance
    // serves callers who want it.
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *bounds, *value, sqrDistance);
}

// ---- Mathf

int Mathf_ClosestPowerOfTwo(int value) { return mathbindings::ClosestPowerOfTwo(value); }
float Mathf_GammaToLinearSpace(float value) { return mathbindings::GammaToLinearSpace(value); }
// Uses the engine's conversion directly, while the opposite direction follows the rule in
// mathbindings above.
float Mathf_LinearToGammaSpace(float value) { return LinearToGammaSpace(value); }
// Subtracting 1 flips the lowest set bit and those below it, so the result is zero when at most
// one bit was set: 8 & 7 is 0, but 6 & 5 is 4. Zero therefore also answers true, as does the
// smallest int.
bool Mathf_IsPowerOfTwo(int value) { return (uint32_t(value) & (uint32_t(value) - 1u)) == 0; }
// Rounds up and keeps exact powers: 5 goes 4, 7, 8, and 8 goes 7, 8. For 0 the subtraction wraps
// to all ones and the addition wraps back to 0, which is well defined only because the arithmetic
// is unsigned.
int Mathf_NextPowerOfTwo(int value)
{
    uint32_t v = uint32_t(value) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int(v + 1u);
}
// Shifts and scales the noise so that -0.69 becomes 0 and 0.793 becomes 1; a noise value of 0
// gives about 0.465. Nothing is clamped, so noise outside that span gives a result outside 0..1.
float Mathf_PerlinNoise(float x, float y) { return float((static_cast<long double>(PerlinNoise2D(x, y)) + 0.69L) / 1.483L); }
uint16_t Mathf_FloatToHalf(float value) { return FloatToHalf(value); }
float Mathf_HalfToFloat(uint16_t value) { return HalfToFloat(uint16_t(value & 0xFFFFu)); }

// ---- ColorUtility

// The colour is written whatever the parser left, as on success.
bool ColorUtility_DoTryParseHtmlColor(ICallString text, ColorRGBA32* color)
{
    // Starts as all zeros, so a parser that fails without writing leaves the caller with that and
    // not with an old colour.
    ColorRGBA32 parsed(0, 0, 0, 0);
    const bool ok = ParseHtmlColor(text.AsUTF8(), parsed);
    *color = parsed;
    return ok;
}
} // namespace

// Names are matched as text, so a function left out of this list stays unknown to managed code
// even though it compiles.
#define VELKA_MATH_BINDINGS_LIST(X)                                                                                      \
    X("VelkaEngine.Vector3::INTERNAL_CALL_Slerp", Vector3_INTERNAL_CALL_Slerp)                                           \
    X("VelkaEngine.Vector3::INTERNAL_CALL_SlerpUnclamped", Vector3_INTERNAL_CALL_SlerpUnclamped)                         \
    X("VelkaEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2", Vector3_INTERNAL_CALL_Internal_OrthoNormalize2)     \
    X("VelkaEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3", Vector3_INTERNAL_CALL_Internal_OrthoNormalize3)     \
    X("VelkaEngine.Vector3::INTERNAL_CALL_RotateTowards", Vector3_INTERNAL_CALL_RotateTowards)                           \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_AngleAxis", Quaternion_INTERNAL_CALL_AngleAxis)                             \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_FromToRotation", Quaternion_INTERNAL_CALL_FromToRotation)                   \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_LookRotation", Quaternion_INTERNAL_CALL_LookRotation)                       \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_Slerp", Quaternion_INTERNAL_CALL_Slerp)                                     \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped", Quaternion_INTERNAL_CALL_SlerpUnclamped)                   \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_Lerp", Quaternion_INTERNAL_CALL_Lerp)                                       \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_LerpUnclamped", Quaternion_INTERNAL_CALL_LerpUnclamped)                     \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_Inverse", Quaternion_INTERNAL_CALL_Inverse)                                 \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", Quaternion_INTERNAL_CALL_Internal_ToEulerRad)         \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", Quaternion_INTERNAL_CALL_Internal_FromEulerRad)     \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad", Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad) \
    X("VelkaEngine.Quaternion::INTERNAL_CALL_AxisAngle", Quaternion_INTERNAL_CALL_AxisAngle)                             \
    X("VelkaEngine.Matrix4x4::INTERNAL_CALL_Inverse", Matrix4x4_INTERNAL_CALL_Inverse)                                   \
    X("VelkaEngine.Matrix4x4::INTERNAL_CALL_Transpose", Matrix4x4_INTERNAL_CALL_Transpose)                               \
    X("VelkaEngine.Matrix4x4::INTERNAL_CALL_Invert", Matrix4x4_INTERNAL_CALL_Invert)                                     \
    X("VelkaEngine.Matrix4x4::get_isIdentity", Matrix4x4_get_isIdentity)                                                 \
    X("VelkaEngine.Matrix4x4::INTERNAL_CALL_TRS", Matrix4x4_INTERNAL_CALL_TRS)                                           \
    X("VelkaEngine.Matrix4x4::Ortho", Matrix4x4_Ortho)                                                                   \
    X("VelkaEngine.Matrix4x4::Perspective", Matrix4x4_Perspective)                                                       \
    X("VelkaEngine.Bounds::INTERNAL_CALL_Internal_Contains", Bounds_INTERNAL_CALL_Internal_Contains)                     \
    X("VelkaEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance", Bounds_INTERNAL_CALL_Internal_SqrDistance)               \
    X("VelkaEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay", Bounds_INTERNAL_CALL_Internal_IntersectRay)             \
    X("VelkaEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint", Bounds_INTERNAL_CALL_Internal_GetClosestPoint)       \
    X("VelkaEngine.Mathf::ClosestPowerOfTwo", Mathf_ClosestPowerOfTwo)                                                   \
    X("VelkaEngine.Mathf::GammaToLinearSpace", Mathf_GammaToLinearSpace)                                                 \
    X("VelkaEngine.Mathf::LinearToGammaSpace", Mathf_LinearToGammaSpace)                                                 \
    X("VelkaEngine.Mathf::IsPowerOfTwo", Mathf_IsPowerOfTwo)                                                             \
    X("VelkaEngine.Mathf::NextPowerOfTwo", Mathf_NextPowerOfTwo)                                                         \
    X("VelkaEngine.Mathf::PerlinNoise", Mathf_PerlinNoise)                                                               \
    X("VelkaEngine.Mathf::FloatToHalf", Mathf_FloatToHalf)                                                               \
    X("VelkaEngine.Mathf::HalfToFloat", Mathf_HalfToFloat)
VELKA_INTERNAL_CALL_TABLE(kMathBindings, VELKA_MATH_BINDINGS_LIST)
#undef VELKA_MATH_BINDINGS_LIST

#define VELKA_COLOR_UTILITY_BINDINGS_LIST(X) X("VelkaEngine.ColorUtility::DoTryParseHtmlColor", ColorUtility_DoTryParseHtmlColor)
VELKA_INTERNAL_CALL_TABLE(kColorUtilityBindings, VELKA_COLOR_UTILITY_BINDINGS_LIST)
#undef VELKA_COLOR_UTILITY_BINDINGS_LIST

// VelkaEngine.Rendering.SphericalHarmonicsL2: the value is the 27 floats,
// channel by channel, as the managed struct lays them out.
namespace shbindings
{
// The three calls change the caller's value in place; clearing sets it to zero, which gives the
// light calls a defined start.
void ClearInternal(SphericalHarmonicsL2* sh) { sh->SetZero(); }
void AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh) { sh->AddAmbientLight(*color); }
void AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}
} // namespace shbindings

// In these signatures the harmonics come last, after the light's direction and colour, and the
// managed declarations must keep that order.
#define VELKA_SPHERICAL_HARMONICS_BINDINGS_LIST(X)                                                                              \
    X("VelkaEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal", shbindings::ClearInternal)                     \
    X("VelkaEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal", shbindings::AddAmbientLightInternal) \
    X("VelkaEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal", shbindings::AddDirectionalLightInternal)
VELKA_INTERNAL_CALL_TABLE(kSphericalHarmonicsBindings, VELKA_SPHERICAL_HARMONICS_BINDINGS_LIST)
#undef VELKA_SPHERICAL_HARMONICS_BINDINGS_LIST

// The registrar just before the math table's: a table without names.
namespace
{
// One null entry takes the place of a first name, so a walk that stops at a null name ends at
// once. An array needs at least one element, hence the entry in both arrays.
const char* const kMathLeadingNames[] = {nullptr};
const void* const kMathLeadingFunctions[] = {nullptr};
} // namespace
// A const object at namespace scope is private to its file by default; declaring it extern first
// is what lets other files refer to the definition below.
extern const InternalCallTable kMathLeadingBindings;
const InternalCallTable kMathLeadingBindings = {kMathLeadingNames, kMathLeadingFunctions};
