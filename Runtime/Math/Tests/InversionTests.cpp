/*
 * Checks the general 4x4 inverse, the affine 4x4 inverse and the 3x3 inverse against known
 * results, each other and products that must give the identity. Failure is part of the contract: a
 * matrix that cannot be inverted returns false and leaves a zeroed result. The tests also cover
 * output written over the input, and the different rules by which the two 4x4 forms call a matrix
 * singular.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::MatricesNear;
using mathtest::RandomMatrix;
using mathtest::RandomRotation;

namespace
{
// The indices step by 5 because element (i, i) is at i * 4 + i. The other elements keep the zeros
// of a default-constructed matrix.
Matrix4x4f Diagonal(float a, float b, float c, float d)
{
    Matrix4x4f m;
    m[0] = a;
    m[5] = b;
    m[10] = c;
    m[15] = d;
    return m;
}

// Used to fill outputs beforehand, so that a zeroed or fully written result can be told apart from
// one that was left untouched.
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    std::fill(m.m_Data, m.m_Data + 16, value);
    return m;
}

bool AllZero(const Matrix4x4f& m)
{
    for (float e : m.m_Data)
        if (e != 0.0f)
            return false;
    return true;
}

// The two inverse forms behind one signature.
bool InvertFull(const Matrix4x4f& in, Matrix4x4f& out) { return Matrix4x4f::Invert_Full(in, out); }
bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out) { return Matrix4x4f::Invert_General3D(in, out); }
}

TEST(MathInversion, FullInverseOfDiagonalAndPermutations)
{
    Matrix4x4f out = Filled(7.0f);
    ASSERT_TRUE(Matrix4x4f::Invert_Full(Diagonal(2, 4, 8, 1), out));
    // Tolerance 0 is possible because the reciprocals of 2, 4 and 8 are exact in binary.
    EXPECT_TRUE(MatricesNear(out, Diagonal(0.5f, 0.25f, 0.125f, 1.0f), 0.0f));

    // Every reordering of the identity's rows needs the pivoting to exchange
    // rows, and inverts to its transpose exactly.
    int order[4] = {0, 1, 2, 3};
    // Counts the permutations: four rows give 4! = 24 orders. The order array must start sorted,
    // since next_permutation stops after the last order in sequence.
    int count = 0;
    do
    {
        Matrix4x4f p;
        for (int r = 0; r < 4; ++r)
            p.Get(r, order[r]) = 1.0f;
        Matrix4x4f transposed = p;
        transposed.Transpose();
        Matrix4x4f inverse = Filled(7.0f);
        ASSERT_TRUE(Matrix4x4f::Invert_Full(p, inverse)) << count;
        EXPECT_TRUE(MatricesNear(inverse, transposed, 0.0f)) << count;
        ++count;
    } while (std::next_permutation(order, order + 4));
    EXPECT_EQ(count, 24);
}

TEST(MathInversion, FullInverseFailsOnlyOnExactZeroPivots)
{
    // These matrices run out of pivots at successive columns. With rows 0 and 1 both (1, 0, 0, 0),
    // for instance, column 1 holds nothing but zeros, so no row exchange can supply a second
    // pivot.
    Matrix4x4f firstColumnZero = Matrix4x4f::identity;
    firstColumnZero[0] = 0.0f;
    Matrix4x4f secondPivotZero = Matrix4x4f::identity; // rows 0 and 1 equal
    secondPivotZero.SetRow(1, Vector4f(1, 0, 0, 0));
    Matrix4x4f thirdPivotZero = Matrix4x4f::identity;
    thirdPivotZero[10] = 0.0f;
    Matrix4x4f lastPivotZero = Matrix4x4f::identity;
    lastPivotZero[15] = 0.0f;
    Matrix4x4f rowSum = Diagonal(1, 2, 3, 0); // row 3 = row 0 + row 1
    rowSum.SetRow(3, Vector4f(1, 2, 0, 0));

    struct Case
    {
        const char* name;
        Matrix4x4f m;
    } singular[] = {
        {"first column zero", firstColumnZero},
        {"second pivot zero", secondPivotZero},
        {"third pivot zero", thirdPivotZero},
        {"last pivot zero", lastPivotZero},
        {"dependent rows", rowSum},
        {"all zero", Matrix4x4f()},
    };
    for (const Case& c : singular)
    {
        Matrix4x4f out = Filled(7.0f);
        EXPECT_FALSE(Matrix4x4f::Invert_Full(c.m, out)) << c.name;
        EXPECT_TRUE(AllZero(out)) << c.name;
        // The member form works in place and returns nothing that is checked here, so the zeroed
        // matrix is the sign of failure.
        Matrix4x4f inPlace = c.m;
        inPlace.Invert_Full();
        EXPECT_TRUE(AllZero(inPlace)) << c.name;
    }

    // No tolerance: a tiny but regular matrix inverts.
    Matrix4x4f out;
    // The determinant would be 1e-80, which a float cannot hold and would flush to 0. Success here
    // shows that the pivots themselves are tested, not a float determinant.
    ASSERT_TRUE(Matrix4x4f::Invert_Full(Diagonal(1e-20f, 1e-20f, 1e-20f, 1e-20f), out));
    EXPECT_FLOAT_EQ(out[0], 1e20f);
    EXPECT_FLOAT_EQ(out[15], 1e20f);
}

TEST(MathInversion, RandomMatricesInvertAndMayAlias)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(2024);
    int tested = 0;
    while (tested < 200)
    {
        Matrix4x4f m = RandomMatrix(rng, 1.0f);
        // Keep the well-conditioned ones: diagonally dominant after a boost.
        for (int i = 0; i < 4; ++i)
            m.Get(i, i) += (m.Get(i, i) >= 0.0f ? 3.0f : -3.0f);
        ++tested;
        Matrix4x4f inverse;
        ASSERT_TRUE(Matrix4x4f::Invert_Full(m, inverse));
        EXPECT_TRUE((inverse * m).IsIdentity(1e-5f)) << tested;
        EXPECT_TRUE((m * inverse).IsIdentity(1e-5f)) << tested;
        // With input and output the same object the bits must match the separate run, so the input
        // has to be read before it is overwritten. The 64 bytes are the 16 floats.
        Matrix4x4f aliased = m;
        ASSERT_TRUE(Matrix4x4f::Invert_Full(aliased, aliased));
        EXPECT_EQ(std::memcmp(aliased.m_Data, inverse.m_Data, 64), 0);
        Matrix4x4f viaFloats;
        EXPECT_TRUE(InvertMatrix4x4Full(m.m_Data, viaFloats.m_Data));
        EXPECT_EQ(std::memcmp(viaFloats.m_Data, inverse.m_Data, 64), 0);
    }

    // A projection inverts back to camera space.
    Matrix4x4f projection, inverse;
    // The test point at z = -10 lies between the clip distances 0.3 and 1000, in front of a camera
    // that looks along -z. Both directions need the divide by w.
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    ASSERT_TRUE(Matrix4x4f::Invert_Full(projection, inverse));
    Vector3f clip, back;
    ASSERT_TRUE(projection.PerspectiveMultiplyPoint3(Vector3f(1, 2, -10), clip));
    ASSERT_TRUE(inverse.PerspectiveMultiplyPoint3(clip, back));
    EXPECT_TRUE(mathtest::VectorsNear(back, Vector3f(1, 2, -10), 1e-3f));
}

TEST(MathInversion, AffineInverseOfTransforms)
{
    std::mt19937 rng(31);
    for (int i = 0; i < 100; ++i)
    {
        Matrix4x4f m;
        // The scale mixes sizes and mirrors one axis, giving a determinant of 0.5 * 2 * -3 = -3,
        // so a negative determinant must be accepted as well.
        m.SetTRS(Vector3f(3, -4, 5), RandomRotation(rng), Vector3f(0.5f, 2.0f, -3.0f));
        Matrix4x4f affine = Filled(7.0f), full;
        ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, affine));
        ASSERT_TRUE(Matrix4x4f::Invert_Full(m, full));
        EXPECT_TRUE((affine * m).IsIdentity(1e-5f)) << i;
        EXPECT_TRUE(MatricesNear(affine, full, 1e-5f)) << i;
        // The bottom row is compared exactly, without the tolerance used for the rest.
        EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));

        Matrix4x4f aliased = m;
        ASSERT_TRUE(InvertMatrix4x4General3D(aliased.m_Data, aliased.m_Data));
        EXPECT_EQ(std::memcmp(aliased.m_Data, affine.m_Data, 64), 0);
    }

    // A bottom row other than (0, 0, 0, 1) is ignored.
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(2, 2, 2));
    Matrix4x4f expected;
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, expected));
    // Overwrites the bottom row after the expected inverse was taken, so a difference in the
    // output could come from nothing else.
    m.SetRow(3, Vector4f(0.5f, -1, 2, 9));
    Matrix4x4f out;
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, out));
    EXPECT_EQ(std::memcmp(out.m_Data, expected.m_Data, 64), 0);
    // The sixteen values run column by column, so the last four are the translation: -(1, 2, 3) *
    // 0.5 = (-0.5, -1, -1.5).
    EXPECT_TRUE(MatricesNear(out, Matrix4x4f(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -0.5f, -1, -1.5f, 1), 0.0f));
}

TEST(MathInversion, AffineDeterminantThresholdAgainstFullInverse)
{
    // det = s^3, compared as det^2 < 1e-25 in double; the full inverse has no threshold.
    struct Case
    {
        float scale;
        bool affine;
    } cases[] = {
        {1e-9f, false}, // det^2 = 1e-54
        {5e-5f, false}, // det^2 ~ 1.6e-26
        {1e-4f, true},  // det^2 ~ 1e-24
        {1.0f, true},   {0.0f, false},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = Diagonal(c.scale, c.scale, c.scale, 1.0f);
        m.SetPosition(Vector3f(1, 2, 3));
        Matrix4x4f affine = Filled(7.0f), full = Filled(7.0f);
        EXPECT_EQ(InvertAffine(m, affine), c.affine) << c.scale;
        EXPECT_EQ(AllZero(affine), !c.affine) << c.scale;
        // The full form may fail here for scale 0 alone, even where the affine form has already
        // given up.
        EXPECT_EQ(InvertFull(m, full), c.scale != 0.0f) << c.scale;
        if (c.affine)
        {
            // The tolerance grows with the result: for scale 1e-4 it allows 10000 plus or minus
            // 10.
            EXPECT_NEAR(affine[0], 1.0f / c.scale, 1e-3f / c.scale) << c.scale;
        }
        if (c.scale != 0.0f)
        {
            EXPECT_NEAR(full[0], 1.0f / c.scale, 1e-3f / c.scale) << c.scale;
        }
    }
}

TEST(MathInversion, Matrix3x3InverseAndNormalMatrix)
{
    Matrix3x3f zero;
    EXPECT_FALSE(zero.Invert());
    for (float e : zero.m_Data)
        EXPECT_EQ(e, 0.0f);

    // Row 1 is twice row 0, so the determinant is 0. Invert works in place and must clear the
    // matrix on failure, losing the original values.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.Invert());
    for (float e : singular.m_Data)
        EXPECT_EQ(e, 0.0f);

    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 4, 8));
    Matrix3x3f inverse = scale;
    EXPECT_TRUE(inverse.Invert());
    EXPECT_TRUE(MatricesNear(inverse, Matrix3x3f(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f), 0.0f));

    // The normal matrix of a shear is the transpose of its inverse.
    Matrix3x3f shear(1, 2, 0, 0, 1, 0, 0, 0, 1);
    // The inverse of this shear has -2 at row 0, column 1, and transposing moves it to row 1,
    // column 0. The 3x3 constructor takes its values row by row, unlike the sixteen-value 4x4 one.
    Matrix3x3f normal = shear;
    normal.InvertTranspose();
    EXPECT_TRUE(MatricesNear(normal, Matrix3x3f(1, 0, 0, -2, 1, 0, 0, 0, 1), 0.0f));
    // Transposing the normal matrix gives back the plain inverse. It is done on a copy, because
    // Transpose changes its object.
    EXPECT_TRUE((shear * Matrix3x3f(normal).Transpose()).IsIdentity(0.0f));
}
