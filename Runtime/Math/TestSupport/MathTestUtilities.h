#pragma once
// Shared helpers of the math tests: seeded random matrices and rotations,
// element-wise comparisons that name the failing element.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Math/Matrix4x4.h"

namespace mathtest
{
inline constexpr float kInf = std::numeric_limits<float>::infinity();

inline Matrix4x4f RandomMatrix(std::mt19937& rng, float range = 10.0f)
{
    std::uniform_real_distribution<float> d(-range, range);
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = d(rng);
    return m;
}

inline Quaternionf RandomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> d(0.0f, 1.0f);
    // One draw per statement: the order of a call's arguments is unspecified,
    // so each compiler would make a different rotation from the same seed.
    const float w = d(rng);
    const float z = d(rng);
    const float y = d(rng);
    const float x = d(rng);
    return Normalize(Quaternionf(x, y, z, w));
}

inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatricesNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult VectorsNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QuaternionsNear(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", "
                                                 << b.y << ", " << b.z << ", " << b.w << ")";
    return ::testing::AssertionSuccess();
}

// Element (r, c) of lhs * rhs in double, the reference for the float products.
inline double ReferenceProduct(const Matrix4x4f& lhs, const Matrix4x4f& rhs, int r, int c)
{
    double s = 0.0;
    for (int k = 0; k < 4; ++k)
        s += double(lhs.Get(r, k)) * double(rhs.Get(k, c));
    return s;
}
}
