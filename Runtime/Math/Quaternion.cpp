/*
 * Converts rotations between quaternions, matrices and Euler angles, and interpolates or
 * constructs them from directions. The matrix is the common form: Euler extraction and both
 * direction builders go through a Matrix3x3f, then through MatrixToEuler or MatrixToQuaternion.
 * Inputs are expected to be unit quaternions or pure rotation matrices.
 */
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Float constants, compared in double with float values below.
constexpr float kGimbalLimit = 0.999f;
constexpr float kHalfPI = 1.5707964f;
constexpr float kThreeHalvesPI = 4.712389f;
constexpr float kTwoPI = 6.2831855f;
constexpr float kWrapHigh = 6.2830853f;
constexpr float kWrapLow = -0.0001f;

inline float WrapAngle(float a)
{
    // Adds or removes one turn at most, which is enough for asin and atan2 results. -0.5 becomes
    // about 5.783, while a tiny negative such as -0.00005 stays as it is instead of jumping to
    // nearly 2pi.
    if (double(a) < double(kWrapLow))
        a += kTwoPI;
    else if (double(a) > double(kWrapHigh))
        a -= kTwoPI;
    return a;
}

template<typename M>
void FillRotation(const Quaternionf& q, M& out)
{
    // A quarter turn about Z has z = w = 0.7071, so z2 = 1.4142, giving 0 at (0, 0), -1 at (0, 1)
    // and 1 at (1, 0).
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    out.Get(0, 0) = 1.0f - (q.y * y2 + q.z * z2);
    out.Get(0, 1) = q.x * y2 - q.w * z2;
    out.Get(0, 2) = q.x * z2 + q.w * y2;
    out.Get(1, 0) = q.x * y2 + q.w * z2;
    out.Get(1, 1) = 1.0f - (q.x * x2 + q.z * z2);
    out.Get(1, 2) = q.y * z2 - q.w * x2;
    out.Get(2, 0) = q.x * z2 - q.w * y2;
    out.Get(2, 1) = q.y * z2 + q.w * x2;
    out.Get(2, 2) = 1.0f - (q.x * x2 + q.y * y2);
}
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out) { FillRotation(q, out); }

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    FillRotation(q, out);
    out[3] = out[7] = out[11] = 0.0f;
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // Here s is 2w, and each off-diagonal difference is 4w times a component, so 0.5 / s
        // recovers it. The identity has trace 3, giving s = 2 and w = 1.
        float s = std::sqrt(trace + 1.0f);
        q.w = 0.5f * s;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Largest diagonal element; ties keep the earlier index.
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically, which keeps the sign of w right. Starting from the largest
        // diagonal element keeps s away from zero: diag(1, -1, -1) gives s = 2 and q = (1, 0, 0,
        // 0).
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * s;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    float len = Magnitude(q);
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w /= len;
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q) { MatrixToQuaternion(Matrix3x3f(m), q); }

Quaternionf EulerToQuaternion(const Vector3f& e)
{
    float sx = std::sin(e.x * 0.5f), cx = std::cos(e.x * 0.5f);
    float sy = std::sin(e.y * 0.5f), cy = std::cos(e.y * 0.5f);
    float sz = std::sin(e.z * 0.5f), cz = std::cos(e.z * 0.5f);
    // The expanded product qy * qx * qz; changing the order means rederiving all four terms.
    return Quaternionf(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz);
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& e)
{
    // m12 is -sin(x). Near +-1 the cosine of x vanishes from the entries used for y and z, so past
    // about 87.4 degrees the atan2 arguments would be mostly noise.
    const double m12 = m.Get(1, 2);
    if (m12 < double(kGimbalLimit) && m12 > -double(kGimbalLimit))
    {
        e.x = std::asin(-m.Get(1, 2));
        e.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        e.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
        e.x = WrapAngle(e.x);
        e.y = WrapAngle(e.y);
        e.z = WrapAngle(e.z);
        return true;
    }
    if (m12 <= -double(kGimbalLimit))
    {
        e.x = kHalfPI;
        // Only y - z can be recovered here: angles of (90, 50, 20) degrees come back as (90, 30,
        // 0). In the opposite case below it is y + z.
        e.y = WrapAngle(std::atan2(m.Get(0, 1), m.Get(0, 0)));
        e.z = 0.0f;
        return false;
    }
    // m12 >= 0.999, and NaN.
    e.x = kThreeHalvesPI;
    e.y = WrapAngle(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    e.z = 0.0f;
    return false;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f e;
    MatrixToEuler(m, e);
    return e;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& inB, float t)
{
    Quaternionf b = inB;
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        // q and -q are the same rotation; flipping b picks the shorter arc.
        b = -b;
        d = -d;
    }
    // Below 0.95 the sine is at least about 0.31, so the division is well conditioned. At or above
    // it, rotations under about 36 degrees apart, the linear blend avoids a vanishing sine.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float sinAngle = std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + b * std::sin(t * angle)) / sinAngle;
    }
    Quaternionf r = a + t * (b - a);
    return r / Magnitude(r);
}

// The dot product is the cosine of half the angle, hence the factor 2. fabs treats q and -q alike,
// and min stops rounding from pushing acos out of its domain.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b) { return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f)); }

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* q)
{
    // The local matrix absorbs the identity written on failure, so q is not touched.
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, &m))
        return false;
    MatrixToQuaternion(m, *q);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    if (fromLength < Vector3f::epsilon || toLength < Vector3f::epsilon)
        return Quaternionf::identity();
    Matrix3x3f m;
    // SetFromToRotation needs unit vectors; the length test above must come first so these
    // divisions are not by zero.
    m.SetFromToRotation(from / fromLength, to / toLength);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}
