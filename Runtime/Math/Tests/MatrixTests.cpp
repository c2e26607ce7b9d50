/*
 * Checks the 3x3 and 4x4 matrix types: storage order, conversions, determinants, products with
 * vectors and points, and matrix products. The product is available as scalar code, a SIMD routine
 * and a column kernel, and these must agree bit for bit, so results do not depend on which one
 * g_MathUseSimd selects. The scalar form serves as the reference, and is itself compared with a
 * separate reference product. Further tests cover outputs that overlap inputs, unaligned operands
 * and strides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Misc/CPUInfo.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/MatrixSimd.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::MatricesNear;
using mathtest::RandomMatrix;

// The byte comparisons below use 64 and 36 as sizes and would read padding or miss elements if a
// type held more than its floats.
static_assert(sizeof(Matrix4x4f) == 64 && sizeof(Matrix3x3f) == 36);

namespace
{
// Element i holds i, so every accessor's index arithmetic shows.
Matrix4x4f Sequence()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    return m;
}

// Restores the product selection however a test ends.
struct SimdSelection
{
    // The initialiser saves the old value before the body replaces it. Objects of this type must
    // be destroyed in reverse order of creation for the original to return, which block scope
    // guarantees.
    explicit SimdSelection(bool use) : saved(g_MathUseSimd) { g_MathUseSimd = use; }
    ~SimdSelection() { g_MathUseSimd = saved; }
    bool saved;
};

// Read by an ordinary static initialiser: the selection must already hold.
const bool g_SimdSelectionAtStaticInit = g_MathUseSimd;
}

TEST(MathMatrix4x4, SimdSelectionFollowsCPUFeaturesFromStaticInit)
{
    ASSERT_TRUE(CPUFeatures.initialized);
    // The order of dynamic initialisation between source files is not fixed, so a selection made
    // too late could be read as its zero value. The copy was taken before main and must already
    // match the CPU's SSE flag.
    EXPECT_EQ(g_SimdSelectionAtStaticInit, CPUFeatures.sse != 0);
}

TEST(MathMatrix4x4, StorageIsColumnMajor)
{
    Matrix4x4f m = Sequence();
    // Element (row, column) is at column * 4 + row, so (1, 2) is index 9 and (3, 0) is index 3.
    EXPECT_EQ(m.Get(1, 2), 9.0f);
    EXPECT_EQ(m.Get(3, 0), 3.0f);
    EXPECT_EQ(m.GetPtr()[13], 13.0f);
    EXPECT_EQ(m.GetAxisX(), Vector3f(0, 1, 2));
    EXPECT_EQ(m.GetAxisY(), Vector3f(4, 5, 6));
    EXPECT_EQ(m.GetAxisZ(), Vector3f(8, 9, 10));
    EXPECT_EQ(m.GetAxis(2), Vector3f(8, 9, 10));
    EXPECT_EQ(m.GetPosition(), Vector3f(12, 13, 14));
    EXPECT_EQ(m.GetRow(1), Vector4f(1, 5, 9, 13));
    EXPECT_EQ(m.GetColumn(1), Vector4f(4, 5, 6, 7));

    // Writes elements 4 to 6 and must leave 7, the bottom element of that column.
    m.SetAxisY(Vector3f(-1, -2, -3));
    EXPECT_EQ(m.GetColumn(1), Vector4f(-1, -2, -3, 7)); // row 3 untouched
    m.SetPosition(Vector3f(-4, -5, -6));
    EXPECT_EQ(m.GetColumn(3), Vector4f(-4, -5, -6, 15));
    // A row is spread through memory with a step of 4: row 2 occupies indices 2, 6, 10 and 14.
    m.SetRow(2, Vector4f(20, 21, 22, 23));
    EXPECT_EQ(m[2], 20.0f);
    EXPECT_EQ(m[6], 21.0f);
    EXPECT_EQ(m[10], 22.0f);
    EXPECT_EQ(m[14], 23.0f);
    m.SetColumn(0, Vector4f(30, 31, 32, 33));
    EXPECT_EQ(m.GetRow(3).x, 33.0f);

    float raw[16];
    for (int i = 0; i < 16; ++i)
        raw[i] = float(100 + i);
    Matrix4x4f fromArray(raw);
    // Index 3 * 4 + 2 = 14 of the raw array, which holds 100 + 14. The array is taken in storage
    // order, without transposing.
    EXPECT_EQ(fromArray.Get(2, 3), 114.0f);
    Matrix4x4f copy;
    copy.Copy(fromArray);
    EXPECT_EQ(std::memcmp(copy.m_Data, raw, sizeof(raw)), 0);
    EXPECT_STREQ(Matrix4x4f::GetTypeString(), "Matrix4x4f");
}

TEST(MathMatrix4x4, ConversionFrom3x3FillsTheRestWithIdentity)
{
    Matrix3x3f m3(1, 2, 3, 4, 5, 6, 7, 8, 9); // given row by row
    EXPECT_EQ(m3.Get(0, 1), 2.0f);
    // The arguments are rows but storage is by column, so index 1 is row 1, column 0, which is 4.
    EXPECT_EQ(m3[1], 4.0f);
    // Starts from non-trivial contents, so an element that the assignment fails to reset shows up.
    Matrix4x4f m4 = Sequence();
    m4 = m3;
    const float expected[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(m4.m_Data, expected, sizeof(expected)), 0);
    EXPECT_EQ(std::memcmp(Matrix4x4f(m3).m_Data, expected, sizeof(expected)), 0);

    // Takes the upper left 3x3 part, skipping the bottom elements 3, 7 and 11 and the translation.
    Matrix3x3f back(Sequence());
    EXPECT_EQ(back.GetColumn(0), Vector3f(0, 1, 2));
    EXPECT_EQ(back.GetColumn(2), Vector3f(8, 9, 10));
}

TEST(MathMatrix4x4, IdentityPerspectiveAndTranspose)
{
    EXPECT_TRUE(Matrix4x4f::identity.IsIdentity());
    EXPECT_TRUE(Matrix4x4f::CreateIdentity().IsIdentity(0.0f));
    EXPECT_FALSE(Matrix4x4f::identity.IsPerspective());
    EXPECT_TRUE(Matrix3x3f::identity.IsIdentity(0.0f));
    for (float e : Matrix3x3f::zero.m_Data)
        EXPECT_EQ(e, 0.0f);

    // Indices 3, 7, 11 and 15 form the bottom row, the part that makes a matrix perspective; a
    // translation at 12 does not. The 1e-30 row passes as identity within the tolerance and yet
    // counts as perspective. NaN must fail the identity test, although comparisons with it are
    // false.
    struct Case
    {
        int index;
        float value;
        bool identity; // IsIdentity(1e-5)
        bool perspective;
    } cases[] = {
        {0, 1.000009f, true, false}, {0, 1.0001f, false, false}, {5, NAN, false, false},
        {12, 5.0f, false, false},    {3, 1e-30f, true, true}, // IsPerspective compares exactly
        {7, -1.0f, false, true},     {11, -1.0f, false, true},   {15, 0.0f, false, true},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m[c.index] = c.value;
        EXPECT_EQ(m.IsIdentity(1e-5f), c.identity) << c.index << " = " << c.value;
        EXPECT_EQ(m.IsPerspective(), c.perspective) << c.index << " = " << c.value;
    }
    Matrix3x3f m3 = Matrix3x3f::identity;
    m3[4] = NAN;
    EXPECT_FALSE(m3.IsIdentity(1e-5f));

    Matrix4x4f t = Sequence();
    t.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.Get(r, c), Sequence().Get(c, r));
    Matrix4x4f t2;
    // The free function writes to a separate output and must match the member that transposes in
    // place.
    TransposeMatrix4x4(Sequence().m_Data, &t2);
    EXPECT_EQ(std::memcmp(t.m_Data, t2.m_Data, 64), 0);
}

TEST(MathMatrix4x4, Determinant)
{
    Matrix4x4f diag;
    diag[0] = 2;
    diag[5] = 3;
    diag[10] = 4;
    diag[15] = 5;
    EXPECT_EQ(diag.GetDeterminant(), 120.0);
    // Exchanging two rows flips the sign.
    Matrix4x4f swapped = Matrix4x4f::identity;
    swapped.SetRow(0, Vector4f(0, 1, 0, 0));
    swapped.SetRow(1, Vector4f(1, 0, 0, 0));
    EXPECT_EQ(swapped.GetDeterminant(), -1.0);
    // Neighbouring columns of the sequence differ by the same vector (4, 4, 4, 4), so they are
    // linearly dependent and the determinant is 0.
    EXPECT_EQ(Sequence().GetDeterminant(), 0.0);

    // Against the product rule det(AB) = det(A) det(B) on random matrices.
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i)
    {
        Matrix4x4f a = RandomMatrix(rng, 2.0f), b = RandomMatrix(rng, 2.0f);
        double expected = a.GetDeterminant() * b.GetDeterminant();
        // The tolerance is relative for large determinants, and the added 1 keeps it from
        // vanishing when the expected value is near 0.
        EXPECT_NEAR((a * b).GetDeterminant(), expected, 1e-3 * (1.0 + std::fabs(expected)));
    }

    // Expanded along row 0: 2 * (3 * 4 - 0 * 1) - 0 + 1 * (1 * 1 - 3 * 0) = 25.
    Matrix3x3f m3(2, 0, 1, 1, 3, 0, 0, 1, 4);
    EXPECT_EQ(m3.GetDeterminant(), 2 * 12 - 0 + 1 * 1);
}

TEST(MathMatrix4x4, VectorProducts)
{
    Matrix4x4f m = Sequence();
    Vector3f p(1, 2, 3);
    // Points take the translation column with weight 1 and vectors leave it out: x is 0 + 8 + 24 +
    // 12 = 44 for the point and 32 for the vector.
    EXPECT_EQ(m.MultiplyPoint3(p), Vector3f(0 + 8 + 24 + 12, 1 + 10 + 27 + 13, 2 + 12 + 30 + 14));
    EXPECT_EQ(m.MultiplyVector3(p), Vector3f(0 + 8 + 24, 1 + 10 + 27, 2 + 12 + 30));
    // With w = 2 the translation counts twice: x is 0 + 8 + 24 + 2 * 12 = 56.
    EXPECT_EQ(m.MultiplyVector4(Vector4f(1, 2, 3, 2)), Vector4f(56, 64, 72, 80));
    Vector3f out;
    m.MultiplyPoint3(p, out);
    EXPECT_EQ(out, m.MultiplyPoint3(p));
    m.MultiplyVector3(p, out);
    EXPECT_EQ(out, m.MultiplyVector3(p));
    Vector4f out4;
    m.MultiplyVector4(Vector4f(1, 2, 3, 2), out4);
    EXPECT_EQ(out4, Vector4f(56, 64, 72, 80));
}

TEST(MathMatrix4x4, PerspectiveProductsDivideOrReportFailure)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // The bottom row yields w = 2 for a point, so (2, 4, 6) is halved.
    m[15] = 2.0f;
    Vector3f out(9, 9, 9);
    EXPECT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(2, 4, 6), out));
    EXPECT_EQ(out, Vector3f(1, 2, 3));

    // A w this close to 0 is refused. The output is then cleared rather than left at its old
    // value, which the starting value 9 reveals.
    m[15] = 1e-8f;
    out = Vector3f(9, 9, 9);
    EXPECT_FALSE(m.PerspectiveMultiplyPoint3(Vector3f(2, 4, 6), out));
    EXPECT_EQ(out, Vector3f::zero);

    // Vectors carry w = 0: only m[3], m[7], m[11] contribute.
    Matrix4x4f v = Matrix4x4f::identity;
    // Here w = 0.5 * 4 = 2, which halves the vector. The plain identity gives w = 0 for a vector,
    // so the same call on it fails below even though points would succeed.
    v[11] = 0.5f;
    EXPECT_TRUE(v.PerspectiveMultiplyVector3(Vector3f(1, 2, 4), out));
    EXPECT_EQ(out, Vector3f(0.5f, 1, 2));
    out = Vector3f(9, 9, 9);
    EXPECT_FALSE(Matrix4x4f::identity.PerspectiveMultiplyVector3(Vector3f(1, 2, 4), out));
    EXPECT_EQ(out, Vector3f::zero);
}

TEST(MathMatrix4x4, AffineInverseProductsUndoARigidTransform)
{
    // A quarter turn about Z followed by a translation.
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetAxisX(Vector3f(0, 1, 0));
    m.SetAxisY(Vector3f(-1, 0, 0));
    m.SetPosition(Vector3f(5, 6, 7));
    Vector3f p(1, 2, 3);
    // The point (1, 2, 3) turns into (-2, 1, 3) and moves to (3, 7, 10). Entries of 0 and plus or
    // minus 1 with small integers leave no rounding, so the way back can be compared exactly.
    EXPECT_EQ(m.InverseMultiplyPoint3Affine(m.MultiplyPoint3(p)), p);
    EXPECT_EQ(m.InverseMultiplyVector3Affine(m.MultiplyVector3(p)), p);
    // The matrix's own position must map back to the origin.
    EXPECT_EQ(m.InverseMultiplyPoint3Affine(Vector3f(5, 6, 7)), Vector3f::zero);
}

TEST(MathMatrix4x4, ScalarAndSimdProductsAgreeBitForBit)
{
    std::mt19937 rng(1234);
    for (int i = 0; i < 200; ++i)
    {
        Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        Matrix4x4f scalar, simd;
        MultiplyMatrices4x4(&a, &b, &scalar);
        // The SIMD routine takes the right operand first and the left second, the reverse of the
        // scalar one. Both calls compute a * b.
        MultiplyMatrices4x4Simd(&b, &a, &simd);
        ASSERT_EQ(std::memcmp(scalar.m_Data, simd.m_Data, 64), 0) << "case " << i;
        // Equal bits alone would not reveal an error made by both routines, so the product is also
        // compared with an independent reference.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(scalar.Get(r, c), mathtest::ReferenceProduct(a, b, r, c), 1e-3);
    }
    // Operands that are not 16-byte aligned go through the aligned copies.
    alignas(16) unsigned char buffer[3 * 64 + 4];
    Matrix4x4f* a = reinterpret_cast<Matrix4x4f*>(buffer + 4);
    Matrix4x4f* b = a + 1;
    Matrix4x4f* out = a + 2;
    *a = RandomMatrix(rng);
    *b = RandomMatrix(rng);
    Matrix4x4f expected;
    MultiplyMatrices4x4(a, b, &expected);
    MultiplyMatrices4x4Simd(b, a, out);
    EXPECT_EQ(std::memcmp(out->m_Data, expected.m_Data, 64), 0);
}

TEST(MathMatrix4x4, ProductOrderAndAliasing)
{
    // M * N applies N first: translate then scale gives a scaled translation.
    Matrix4x4f scale = Matrix4x4f::identity, translate = Matrix4x4f::identity;
    scale[0] = scale[5] = scale[10] = 2.0f;
    translate.SetPosition(Vector3f(1, 2, 3));
    // Runs the checks with each product selected, since operators and the free function must
    // honour the same rules on both paths.
    for (bool simd : {false, true})
    {
        SimdSelection selection(simd);
        EXPECT_EQ((scale * translate).GetPosition(), Vector3f(2, 4, 6)) << simd;
        EXPECT_EQ((translate * scale).GetPosition(), Vector3f(1, 2, 3)) << simd;

        std::mt19937 rng(99);
        Matrix4x4f m = RandomMatrix(rng);
        Matrix4x4f expected;
        MultiplyMatrices4x4(&m, &m, &expected);
        Matrix4x4f squared = m;
        // Both operands and the destination are one object here, so writing a result before its
        // inputs are read would spoil later elements.
        squared *= squared;
        EXPECT_EQ(std::memcmp(squared.m_Data, expected.m_Data, 64), 0) << simd;

        Matrix4x4f aliased = m;
        // The output replaces the left operand. As aliased still equals m when the call begins,
        // the expected result is m * m again.
        MultiplyMatrices4x4(&aliased, &m, &aliased);
        EXPECT_EQ(std::memcmp(aliased.m_Data, expected.m_Data, 64), 0) << simd;

        EXPECT_EQ(std::memcmp((Matrix4x4f::identity * m).m_Data, m.m_Data, 64), 0) << simd;
        EXPECT_EQ(std::memcmp((m * Matrix4x4f::identity).m_Data, m.m_Data, 64), 0) << simd;
    }
}

TEST(MathMatrix4x4, AffineProductIgnoresBottomRows)
{
    std::mt19937 rng(5);
    Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
    // The reference product gets copies with a proper affine bottom row, while the 3x4 routine
    // gets the random rows. Matching results show that it treats the bottom rows as (0, 0, 0, 1)
    // whatever they contain.
    Matrix4x4f affineA = a, affineB = b;
    affineA.SetRow(3, Vector4f(0, 0, 0, 1));
    affineB.SetRow(3, Vector4f(0, 0, 0, 1));
    Matrix4x4f full, affine;
    MultiplyMatrices4x4(&affineA, &affineB, &full);
    MultiplyMatrices3x4(a, b, affine);
    EXPECT_TRUE(MatricesNear(affine, full, 1e-4f));
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
    MultiplyMatrices3x4(a, b, a); // out may be an operand
    EXPECT_EQ(std::memcmp(a.m_Data, affine.m_Data, 64), 0);
}

TEST(MathMatrix4x4, MatrixArraysMayWriteOverTheirFirstArray)
{
    std::mt19937 rng(11);
    Matrix4x4f base = RandomMatrix(rng, 2.0f);
    for (size_t count : {size_t(0), size_t(1), size_t(5)})
    {
        // One element more than count is allocated. It acts as a guard behind the range, and also
        // keeps the arrays non-empty when count is 0.
        std::vector<Matrix4x4f> a(count + 1), b(count + 1), expected(count + 1);
        for (size_t i = 0; i <= count; ++i)
        {
            a[i] = RandomMatrix(rng, 2.0f);
            b[i] = RandomMatrix(rng, 2.0f);
            // Must be computed before the call below, which overwrites a. The product order is
            // base * a[i], then that result times b[i].
            expected[i] = base * a[i] * b[i];
        }
        const Matrix4x4f sentinel = a[count];
        MultiplyMatrixArrays4x4(&base, a.data(), b.data(), a.data(), count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(a[i].m_Data, expected[i].m_Data, 64), 0) << count << ":" << i;
        EXPECT_EQ(std::memcmp(a[count].m_Data, sentinel.m_Data, 64), 0) << "wrote past count " << count;
    }
}

TEST(MathMatrix4x4, PointArraysInPlaceAndStrided)
{
    std::mt19937 rng(3);
    Matrix4x4f m = RandomMatrix(rng, 3.0f);
    std::uniform_real_distribution<float> d(-5, 5);
    // Counts around the four-point loop.
    for (size_t count : {0, 1, 3, 4, 5, 8, 11})
    {
        std::vector<Vector3f> points(count);
        for (Vector3f& p : points)
            p = Vector3f(d(rng), d(rng), d(rng));
        // Separate copies serve the in-place calls, so points stays available as the source for
        // the expected values.
        std::vector<Vector3f> in3 = points, in4 = points, out3(count), out4(count);
        // The 3x3 form applies no translation and is compared with MultiplyVector3; the 3x4 form
        // adds it and is compared with MultiplyPoint3.
        TransformPoints3x3(m, points.data(), out3.data(), count);
        TransformPoints3x4(m, points.data(), out4.data(), count);
        TransformPoints3x3(m, in3.data(), in3.data(), count);
        TransformPoints3x4(m, in4.data(), in4.data(), count);
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(out3[i], m.MultiplyVector3(points[i])) << count << ":" << i;
            EXPECT_EQ(out4[i], m.MultiplyPoint3(points[i])) << count << ":" << i;
            EXPECT_EQ(in3[i], out3[i]);
            EXPECT_EQ(in4[i], out4[i]);
        }
    }

    // Interleaved records: position at offset 0 of a 20-byte vertex, written to a packed array.
    struct Vertex
    {
        Vector3f position;
        float uv[2];
    };
    Vertex vertices[6];
    for (int i = 0; i < 6; ++i)
        vertices[i] = {Vector3f(float(i), float(i * 2), 1.0f), {-1.0f, -2.0f}};
    Vector3f packed[6];
    // Strides are in bytes: the source advances by 12 + 8 = 20 per vertex, the output by 12. This
    // call must come before the next one, which overwrites the positions it reads.
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), packed, sizeof(Vector3f), 6);
    TransformPoints3x3(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), 6);
    for (int i = 0; i < 6; ++i)
    {
        Vector3f original(float(i), float(i * 2), 1.0f);
        EXPECT_EQ(packed[i], m.MultiplyPoint3(original));
        EXPECT_EQ(vertices[i].position, m.MultiplyVector3(original));
        // Negative markers show whether the in-place write spilled over from the position into the
        // rest of its record.
        EXPECT_EQ(vertices[i].uv[0], -1.0f); // the rest of the record untouched
        EXPECT_EQ(vertices[i].uv[1], -2.0f);
    }
}

TEST(MathMatrix4x4, CompareApproximatelyAndScaleType)
{
    Matrix4x4f a = Sequence(), b = Sequence();
    // Floats near 9 are about 9.5e-7 apart, so this moves the element by a single step, well
    // inside the tolerance of 1e-5.
    b[9] += 1e-6f;
    EXPECT_TRUE(CompareApproximately(a, b, 1e-5f));
    b[9] += 1e-3f;
    EXPECT_FALSE(CompareApproximately(a, b, 1e-5f));
    b = a;
    // One NaN is enough to make the matrices differ, although the remaining elements are
    // identical.
    b[15] = NAN;
    EXPECT_FALSE(CompareApproximately(a, b, 1e-5f));

    // Axis lengths on a rotated basis (a quarter turn about Z).
    struct Case
    {
        Vector3f lengths;
        int type;
    } cases[] = {
        {{1.000001f, 1, 1}, kNoScaleTransform},       {{1, 1, 1}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},          {{0.5f, 0.5f, 0.5f}, kUniformScaleTransform},
        {{2, 2, 2.0001f}, kNonUniformScaleTransform}, {{1, 1, 1.001f}, kNonUniformScaleTransform},
        {{0, 0, 0}, kNonUniformScaleTransform},       {{1, 0, 1}, kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // The X and Y axes lie off the diagonal, so their lengths have to be measured from whole
        // columns; reading diagonal elements would give 0. The large translation must not affect
        // the class.
        m.SetAxisX(Vector3f(0, c.lengths.x, 0));
        m.SetAxisY(Vector3f(-c.lengths.y, 0, 0));
        m.SetAxisZ(Vector3f(0, 0, c.lengths.z));
        m.SetPosition(Vector3f(100, 200, 300));
        EXPECT_EQ(ComputeMatrixScaleType(m, Vector3f::epsilon), c.type) << c.lengths.x << ", " << c.lengths.y << ", " << c.lengths.z;
    }
}

TEST(MathMatrix3x3, BasisScaleAndProducts)
{
    Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
    Matrix3x3f basis;
    basis.SetBasis(x, y, z);
    EXPECT_EQ(basis.GetColumn(1), y);
    Matrix3x3f rows;
    // Places the vectors in rows instead of columns, so element (1, 0) is y.x = 4 and element (0,
    // 2) is x.z = 3. The result must equal the transposed basis.
    rows.SetBasisTransposed(x, y, z);
    EXPECT_EQ(rows.Get(1, 0), 4.0f);
    EXPECT_EQ(rows.Get(0, 2), 3.0f);
    Matrix3x3f transposed = basis;
    transposed.Transpose();
    EXPECT_EQ(std::memcmp(transposed.m_Data, rows.m_Data, 36), 0);

    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(scale.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
    EXPECT_EQ(scale.Get(0, 1), 0.0f);

    // Scale multiplies columns: this * diag(s).
    Matrix3x3f scaled = basis;
    scaled.Scale(Vector3f(2, 3, 4));
    Matrix3x3f expected = basis * scale;
    EXPECT_EQ(std::memcmp(scaled.m_Data, expected.m_Data, 36), 0);
    EXPECT_EQ(scaled.GetColumn(2), z * 4.0f);

    // this * m applies m first.
    Vector3f v(1, -1, 2);
    Matrix3x3f product = basis;
    product *= rows;
    // Exact equality holds because the entries are small integers, whose products and sums fit in
    // a float without rounding.
    EXPECT_EQ(product.MultiplyVector3(v), basis.MultiplyVector3(rows.MultiplyVector3(v)));
    Matrix3x3f self = basis;
    // The object is both operand and destination, so its old elements are needed until the last
    // column is done.
    self *= self;
    EXPECT_EQ(self.MultiplyVector3(v), basis.MultiplyVector3(basis.MultiplyVector3(v)));

    Matrix4x4f wide = Matrix4x4f::identity;
    wide = rows;
    wide.SetPosition(Vector3f(50, 60, 70));
    // Index 3 is in the bottom row. Like the translation set above, it lies outside the upper 3x3
    // part and must not influence the product.
    wide[3] = 99.0f;
    Matrix3x3f by4 = basis;
    by4 *= wide;
    EXPECT_EQ(std::memcmp(by4.m_Data, product.m_Data, 36), 0);

    Matrix3x3f doubled = basis;
    doubled *= 2.0f;
    EXPECT_EQ(doubled.GetColumn(0), x * 2.0f);
    doubled.SetZero();
    EXPECT_EQ(doubled.GetColumn(2), Vector3f::zero);
    doubled.SetIdentity();
    EXPECT_TRUE(doubled.IsIdentity(0.0f));
}

namespace
{
// Gives the kernel operands and results on 16-byte boundaries, which a plain Matrix4x4f does not
// promise.
struct alignas(16) AlignedMatrix
{
    float m[16];
};

// The kernel on the four columns of each operand.
AlignedMatrix Kernel(const AlignedMatrix& l, const AlignedMatrix& r)
{
    AlignedMatrix c;
    // The twelve pointers are the columns of left, right and result, 4 floats apart in
    // column-major storage.
    MultiplyMatrices4x4Kernel(l.m, l.m + 4, l.m + 8, l.m + 12, r.m, r.m + 4, r.m + 8, r.m + 12, c.m, c.m + 4, c.m + 8, c.m + 12);
    return c;
}

AlignedMatrix Aligned(const Matrix4x4f& m)
{
    AlignedMatrix a;
    std::memcpy(a.m, m.m_Data, 64);
    return a;
}
} // namespace

TEST(MathMatrixKernel, SumsEachColumnLeftToRight)
{
    // Row 0 of L is (1e8, 1, -1e8, 1) and every column of R is ones: summed
    // left to right the 1 lost in 1e8 + 1 comes back as the last term (1);
    // in pairs (1e8 + 1) + (-1e8 + 1) it is lost twice (0).
    Matrix4x4f l = Matrix4x4f::identity, r;
    // Floats near 1e8 are 8 apart, so the running sum goes 1e8, 1e8, 0, 1. A change in the order
    // of additions would therefore show as a different result, not merely a different last bit.
    l.SetRow(0, Vector4f(1e8f, 1.0f, -1e8f, 1.0f));
    for (int i = 0; i < 16; ++i)
        r[i] = 1.0f;
    Matrix4x4f scalar, simd;
    MultiplyMatrices4x4(&l, &r, &scalar);
    MultiplyMatrices4x4Simd(&r, &l, &simd);
    const AlignedMatrix kernel = Kernel(Aligned(l), Aligned(r));
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(scalar.Get(0, column), 1.0f) << column;
        EXPECT_EQ(simd.Get(0, column), 1.0f) << column;
        EXPECT_EQ(kernel.m[4 * column], 1.0f) << column;
    }
}

TEST(MathMatrixKernel, MatchesTheScalarProductBitForBit)
{
    std::mt19937 rng(77);
    // The exponent falls by 8 per row (60, 52, 44, 36) and the sign alternates. In huge * huge the
    // terms of a sum thus shrink by a factor of roughly 256 with changing sign, which exposes
    // differences in rounding, while the results stay within float range.
    const Matrix4x4f huge = [] {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = (i % 2 ? -1.0f : 1.0f) * std::ldexp(1.0f + float(i) / 16.0f, 60 - 8 * (i % 4));
        return m;
    }();
    const struct
    {
        const char* what;
        Matrix4x4f l, r;
    } cases[] = {
        {"identity on the left", Matrix4x4f::identity, RandomMatrix(rng)},
        {"identity on the right", RandomMatrix(rng), Matrix4x4f::identity},
        {"random", RandomMatrix(rng, 5.0f), RandomMatrix(rng, 5.0f)},
        {"magnitudes far apart", huge, RandomMatrix(rng)},
        {"the same matrix twice", huge, huge},
    };
    for (const auto& c : cases)
    {
        Matrix4x4f scalar;
        MultiplyMatrices4x4(&c.l, &c.r, &scalar);
        const AlignedMatrix kernel = Kernel(Aligned(c.l), Aligned(c.r));
        EXPECT_EQ(std::memcmp(kernel.m, scalar.m_Data, 64), 0) << c.what;
    }
    // The identity passes the other operand through column for column.
    EXPECT_EQ(std::memcmp(Kernel(Aligned(Matrix4x4f::identity), Aligned(cases[0].r)).m, cases[0].r.m_Data, 64), 0);
    // These two checks pick cases by position, so the identity rows must stay first in the table.
    EXPECT_EQ(std::memcmp(Kernel(Aligned(cases[1].l), Aligned(Matrix4x4f::identity)).m, cases[1].l.m_Data, 64), 0);
}

TEST(MathMatrixKernel, VectorProductMayWriteOverEitherOperand)
{
    std::mt19937 rng(8);
    const Matrix4x4f l = RandomMatrix(rng), r = RandomMatrix(rng);
    Matrix4x4f expected;
    MultiplyMatrices4x4(&l, &r, &expected);
    Matrix4x4f overLeft = l, overRight = r, squared = l, squaredExpected;
    // In argument order this is right operand, left operand, output, with the output replacing the
    // left one; the next call replaces the right one instead.
    MultiplyMatrices4x4Simd(&r, &overLeft, &overLeft);
    MultiplyMatrices4x4Simd(&overRight, &l, &overRight);
    MultiplyMatrices4x4(&l, &l, &squaredExpected);
    // Full overlap, with both operands and the output being the same matrix. The expected square
    // was computed from l, which remains unchanged.
    MultiplyMatrices4x4Simd(&squared, &squared, &squared);
    EXPECT_EQ(std::memcmp(overLeft.m_Data, expected.m_Data, 64), 0);
    EXPECT_EQ(std::memcmp(overRight.m_Data, expected.m_Data, 64), 0);
    EXPECT_EQ(std::memcmp(squared.m_Data, squaredExpected.m_Data, 64), 0);
}

TEST(MathMatrixKernel, ArrayRoutineGivesTheSameBitsOnBothPaths)
{
    std::mt19937 rng(21);
    const Matrix4x4f base = RandomMatrix(rng, 3.0f);
    std::vector<Matrix4x4f> a(7), b(7);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = RandomMatrix(rng, 3.0f);
        b[i] = RandomMatrix(rng, 3.0f);
    }
    std::vector<Matrix4x4f> scalar(a.size()), simd(a.size());
    {
        // The inner block ends the selection's lifetime, restoring the old setting before the next
        // block chooses the other path.
        SimdSelection selection(false);
        MultiplyMatrixArrays4x4(&base, a.data(), b.data(), scalar.data(), a.size());
    }
    {
        SimdSelection selection(true);
        MultiplyMatrixArrays4x4(&base, a.data(), b.data(), simd.data(), a.size());
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        Matrix4x4f step, expected;
        // The expected value repeats the chain with single scalar products, base * a[i] first and
        // then times b[i]. Grouping it as base * (a[i] * b[i]) is equal in theory but rounds
        // differently, so the bits could differ.
        MultiplyMatrices4x4(&base, &a[i], &step);
        MultiplyMatrices4x4(&step, &b[i], &expected);
        EXPECT_EQ(std::memcmp(scalar[i].m_Data, expected.m_Data, 64), 0) << i;
        EXPECT_EQ(std::memcmp(simd[i].m_Data, expected.m_Data, 64), 0) << i;
    }
}
