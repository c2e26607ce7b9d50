/*
 * Checks the matrix builders for projections, scale, translation, bases and rotations. Results are
 * compared with hand-worked elements, with products of simpler matrices, or with what they do to
 * known vectors. Many targets start out filled with junk, so a builder that skips an element
 * fails. The conventions fixed here are column vectors, a camera looking down -Z, right-handed
 * rotations and clip depth from -1 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::MatricesNear;
using mathtest::RandomRotation;
using mathtest::VectorsNear;

namespace
{
// Fills a matrix with 1000 to 1015, values that no expected result here contains, so an element
// left unwritten by a setter stands out.
Matrix4x4f Garbage()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = 1000.0f + float(i);
    return m;
}

// Non-zero elements of a matrix given as (row, column, value); everything else must be 0.
struct Element
{
    int row, column;
    float value;
};

::testing::AssertionResult HasOnly(const Matrix4x4f& m, std::initializer_list<Element> elements, float tolerance)
{
    // Only the listed elements are assigned, so this depends on a default-constructed Matrix4x4f
    // being all zeros.
    Matrix4x4f expected;
    for (const Element& e : elements)
        expected.Get(e.row, e.column) = e.value;
    return MatricesNear(m, expected, tolerance);
}
}

TEST(MathProjection, PerspectiveFromFieldOfView)
{
    Matrix4x4f m = Garbage();
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The scale is the cotangent of half the field of view, cot(30°) = 1.7320508. Row 2 holds -(f
    // + n) / (f - n) = -1000.3 / 999.7 and -2fn / (f - n) = -600 / 999.7. The -1 in row 3 makes w
    // equal to -z.
    EXPECT_TRUE(HasOnly(m, {{0, 0, 1.7320508f}, {1, 1, 1.7320508f}, {2, 2, -1.0006002f}, {2, 3, -0.6001801f}, {3, 2, -1.0f}}, 1e-6f));
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    EXPECT_TRUE(m.IsPerspective());

    // The angle is vertical: cot(45°) = 1 goes unchanged into y, and the aspect of 2 halves x.
    m.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    EXPECT_NEAR(m.Get(0, 0), 0.5f, 1e-6f); // cotangent / aspect
    EXPECT_NEAR(m.Get(1, 1), 1.0f, 1e-6f);

    Matrix4x4f cotan = Garbage();
    // Takes the cotangent directly and has no aspect argument, so x and y get the same scale. With
    // n = 1 and f = 10 the depth terms are -11/9 and -20/9.
    cotan.SetPerspectiveCotan(1.0f, 1.0f, 10.0f);
    EXPECT_TRUE(HasOnly(cotan, {{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 2, -11.0f / 9.0f}, {2, 3, -20.0f / 9.0f}, {3, 2, -1.0f}}, 1e-6f));
}

TEST(MathProjection, ClipDepthRunsFromMinusWAtNearToPlusWAtFar)
{
    const float n = 0.5f, f = 50.0f;
    Matrix4x4f perspective, frustum, ortho;
    perspective.SetPerspective(75.0f, 1.5f, n, f);
    frustum.SetFrustum(-2.0f, 1.0f, -0.5f, 1.5f, n, f);
    ortho.SetOrtho(-2.0f, 1.0f, -0.5f, 1.5f, n, f);
    for (const Matrix4x4f* m : {&perspective, &frustum, &ortho})
    {
        Vector3f clip;
        // The point lies on the near plane, at z = -n because the view looks down -Z. For the two
        // perspective matrices the clip z is (25.25 - 50) / 49.5 = -0.5 and w is 0.5, so the
        // divide gives -1. The orthographic matrix keeps w = 1 and reaches -1 directly.
        ASSERT_TRUE(m->PerspectiveMultiplyPoint3(Vector3f(0.01f, 0.02f, -n), clip));
        EXPECT_NEAR(clip.z, -1.0f, 1e-5f);
        ASSERT_TRUE(m->PerspectiveMultiplyPoint3(Vector3f(0.01f, 0.02f, -f), clip));
        EXPECT_NEAR(clip.z, 1.0f, 1e-4f);
    }
    // The frustum's near-plane corners land on the clip square's corners.
    Vector3f clip;
    frustum.PerspectiveMultiplyPoint3(Vector3f(-2.0f, -0.5f, -n), clip);
    EXPECT_TRUE(VectorsNear(clip, Vector3f(-1, -1, -1), 1e-5f));
    // The extents are given at the near plane and grow with distance. At the far plane they are f
    // / n = 100 times larger, so the upper right corner is (100, 150, -50).
    frustum.PerspectiveMultiplyPoint3(Vector3f(1.0f * f / n, 1.5f * f / n, -f), clip);
    EXPECT_TRUE(VectorsNear(clip, Vector3f(1, 1, 1), 1e-4f));
    // An orthographic volume has the same extents at every depth, so the far corner needs no f / n
    // factor.
    ortho.PerspectiveMultiplyPoint3(Vector3f(1.0f, 1.5f, -f), clip);
    EXPECT_TRUE(VectorsNear(clip, Vector3f(1, 1, 1), 1e-5f));
    ortho.PerspectiveMultiplyPoint3(Vector3f(-2.0f, -0.5f, -n), clip);
    EXPECT_TRUE(VectorsNear(clip, Vector3f(-1, -1, -1), 1e-5f));
}

TEST(MathProjection, OffCentrePerspectiveTakesTopBeforeBottom)
{
    // The same six numbers through both builders.
    const float l = -1.0f, r = 2.0f, a = 3.0f, b = -4.0f, n = 1.0f, f = 10.0f;
    Matrix4x4f perspective = Garbage(), frustum = Garbage();
    // The off-centre terms come from sums over differences: (r + l) / (r - l) = 1/3 in x and (top
    // + bottom) / (top - bottom) = -1/7 in y. The y scale is 2n / (top - bottom) = 2/7.
    perspective.SetPerspective(l, r, a, b, n, f); // top = 3, bottom = -4
    frustum.SetFrustum(l, r, a, b, n, f);         // bottom = 3, top = -4
    EXPECT_TRUE(HasOnly(perspective,
                        {{0, 0, 2.0f / 3.0f},
                         {0, 2, 1.0f / 3.0f},
                         {1, 1, 2.0f / 7.0f},
                         {1, 2, -1.0f / 7.0f},
                         {2, 2, -11.0f / 9.0f},
                         {2, 3, -20.0f / 9.0f},
                         {3, 2, -1.0f}},
                        1e-6f));
    // Swapping top and bottom negates their difference but not their sum, so the two y terms that
    // divide by it change sign and the rest stay equal. Elements are stored by column, index = row
    // + 4 * column, which puts m(1,2) at 9.
    for (int i = 0; i < 16; ++i)
    {
        if (i == 5 || i == 9) // m(1,1) and m(1,2)
            EXPECT_EQ(frustum[i], -perspective[i]) << i;
        else
            EXPECT_EQ(frustum[i], perspective[i]) << i;
    }
}

TEST(MathProjection, Orthographic)
{
    Matrix4x4f m = Garbage();
    m.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    // Exact values (the translation column holds -0, which equals 0).
    EXPECT_TRUE(HasOnly(m, {{0, 0, 1}, {1, 1, 1}, {2, 2, -1}, {3, 3, 1}}, 0.0f));
    EXPECT_FALSE(m.IsPerspective());

    // A volume that starts at 0 moves its centre to the origin: -(800 + 0) / (800 - 0) = -1 in x,
    // and likewise in y. Depth gives -2 / (f - n) and -(f + n) / (f - n) with f - n = 99.9.
    m.SetOrtho(0.0f, 800.0f, 0.0f, 600.0f, 0.1f, 100.0f);
    EXPECT_TRUE(HasOnly(m,
                        {{0, 0, 2.0f / 800.0f},
                         {0, 3, -1.0f},
                         {1, 1, 2.0f / 600.0f},
                         {1, 3, -1.0f},
                         {2, 2, -2.0f / 99.9f},
                         {2, 3, -100.1f / 99.9f},
                         {3, 3, 1.0f}},
                        1e-6f));
}

TEST(MathProjection, ScaleTranslateAndBases)
{
    Vector3f s(2, 3, 4), t(5, 6, 7);
    Matrix4x4f m = Garbage();
    m.SetScale(s);
    EXPECT_TRUE(HasOnly(m, {{0, 0, 2}, {1, 1, 3}, {2, 2, 4}, {3, 3, 1}}, 0.0f));
    m = Garbage();
    m.SetTranslate(t);
    EXPECT_TRUE(HasOnly(m, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {0, 3, 5}, {1, 3, 6}, {2, 3, 7}}, 0.0f));

    // Scale and Translate multiply on the right, all four rows included.
    std::mt19937 rng(21);
    Matrix4x4f base = mathtest::RandomMatrix(rng, 3.0f);
    Matrix4x4f scaleMatrix, translateMatrix;
    scaleMatrix.SetScale(s);
    translateMatrix.SetTranslate(t);
    Matrix4x4f scaled = base;
    scaled.Scale(s);
    // Exact equality works because each element is one product plus zeros. Translation adds
    // several products, whose rounding may depend on the order, hence the tolerance below.
    EXPECT_TRUE(MatricesNear(scaled, base * scaleMatrix, 0.0f));
    Matrix4x4f translated = base;
    translated.Translate(t);
    EXPECT_TRUE(MatricesNear(translated, base * translateMatrix, 1e-4f));

    Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(10, 11, 12);
    m = Garbage();
    // SetBasis stores the three vectors as columns, while SetBasisTransposed further down stores
    // them as rows. Nine different numbers make a mix-up of the two visible.
    m.SetBasis(x, y, z);
    EXPECT_TRUE(
        HasOnly(m, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {0, 1, 4}, {1, 1, 5}, {2, 1, 6}, {0, 2, 7}, {1, 2, 8}, {2, 2, 9}, {3, 3, 1}}, 0.0f));
    m = Garbage();
    m.SetBasisTransposed(x, y, z);
    EXPECT_TRUE(
        HasOnly(m, {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {1, 0, 4}, {1, 1, 5}, {1, 2, 6}, {2, 0, 7}, {2, 1, 8}, {2, 2, 9}, {3, 3, 1}}, 0.0f));
    m = Garbage();
    // These axes are neither unit length nor perpendicular, yet they must come back exactly: the
    // setter copies them without normalising, so orthonormal input is up to the caller.
    m.SetPositionAndOrthoNormalBasis(p, x, y, z);
    EXPECT_EQ(m.GetAxisX(), x);
    EXPECT_EQ(m.GetAxisZ(), z);
    EXPECT_EQ(m.GetPosition(), p);
    EXPECT_EQ(m.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(MathProjection, TranslationRotationScale)
{
    std::mt19937 rng(8);
    for (int i = 0; i < 50; ++i)
    {
        Quaternionf q = RandomRotation(rng);
        // The scale is uneven and mirrors z, so it does not commute with the rotation and a wrong
        // multiplication order would show.
        Vector3f p(1.5f, -2.0f, 3.0f), s(2.0f, 0.5f, -1.0f);
        Matrix4x4f r, tm, sm;
        QuaternionToMatrix4x4(q, r);
        tm.SetTranslate(p);
        sm.SetScale(s);

        Matrix4x4f trs = Garbage();
        trs.SetTRS(p, q, s);
        // Read from the right, a point is scaled first, then rotated, then moved.
        EXPECT_TRUE(MatricesNear(trs, tm * r * sm, 1e-6f)) << i;
        Matrix4x4f tr = Garbage();
        tr.SetTR(p, q);
        EXPECT_TRUE(MatricesNear(tr, tm * r, 1e-6f)) << i;

        Matrix4x4f inverse = Garbage();
        // Inverts translation and rotation only, so it is paired with tr, not with trs. Both
        // products are checked, and the last row must be exact.
        inverse.SetTRInverse(p, q);
        EXPECT_TRUE((inverse * tr).IsIdentity(1e-5f)) << i;
        EXPECT_TRUE((tr * inverse).IsIdentity(1e-5f)) << i;
        EXPECT_EQ(inverse.GetRow(3), Vector4f(0, 0, 0, 1));
    }
}

TEST(MathProjection, AxisAngleIsRightHanded)
{
    struct Case
    {
        Vector3f axis;
        Vector3f from, to;
    } cases[] = {
        {Vector3f::zAxis, Vector3f::xAxis, Vector3f::yAxis},
        {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis},
        {Vector3f::yAxis, Vector3f::zAxis, Vector3f::xAxis},
    };
    // Each case is a quarter turn along the cycle X to Y to Z to X. A left-handed builder would
    // send from to -to.
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetAxisAngle(c.axis, 1.5707964f);
        EXPECT_TRUE(VectorsNear(m.MultiplyVector3(c.from), c.to, 1e-6f));
    }

    // Agrees with the quaternion of the same rotation.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> angles(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i)
    {
        // Rotating the X axis gives a random direction that is still unit length, which the
        // quaternion formula below needs.
        Vector3f axis = RotateVectorByQuat(RandomRotation(rng), Vector3f::xAxis);
        float angle = angles(rng);
        float s = std::sin(angle * 0.5f);
        Quaternionf q(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
        Matrix3x3f fromAxis, fromQuaternion;
        fromAxis.SetAxisAngle(axis, angle);
        QuaternionToMatrix(q, fromQuaternion);
        EXPECT_TRUE(MatricesNear(fromAxis, fromQuaternion, 1e-5f)) << i;
    }
}

TEST(MathProjection, FromToRotation)
{
    // Opposite along X: from x X vanishes, so the axis comes from Y: diag(-1, 1, -1).
    Matrix3x3f m;
    // A reversal does not fix the rotation axis, because any axis perpendicular to from would do.
    // The exact comparison therefore pins the choice that the code makes.
    m.SetFromToRotation(Vector3f::xAxis, -Vector3f::xAxis);
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0.0f));
    // Opposite along Y: from x X = (0, 0, -1), a half turn about k = n x from = (-1, 0, 0).
    m.SetFromToRotation(Vector3f::yAxis, -Vector3f::yAxis);
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f(1, 0, 0, 0, -1, 0, 0, 0, -1), 0.0f));

    Vector3f v = Normalize(Vector3f(0.3f, -0.4f, 0.5f));
    m.SetFromToRotation(v, v);
    EXPECT_TRUE(m.IsIdentity(0.0f));
    // Within 1e-6 of the same direction counts as identity too.
    Vector3f close = Normalize(Vector3f(1.0f, 0.001f, 0.0f));
    // The dot product is about 1 - 0.001² / 2 = 0.9999995. The identity leaves X about 0.001 away
    // from close, so callers get a snapped result, not an exact one, at such small angles.
    m.SetFromToRotation(Vector3f::xAxis, close);
    EXPECT_TRUE(m.IsIdentity(0.0f));
    // Nearly opposite takes the half-turn branch: the result is exact for -X.
    Vector3f nearlyOpposite = Normalize(Vector3f(-1.0f, 0.001f, 0.0f));
    m.SetFromToRotation(Vector3f::xAxis, nearlyOpposite);
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0.0f));

    std::mt19937 rng(17);
    for (int i = 0; i < 100; ++i)
    {
        Vector3f from = RotateVectorByQuat(RandomRotation(rng), Vector3f::xAxis);
        Vector3f to = RotateVectorByQuat(RandomRotation(rng), Vector3f::xAxis);
        Matrix3x3f r;
        r.SetFromToRotation(from, to);
        // Many matrices take from to to, including reflections. The determinant of 1 rules those
        // out, and the fixed axis checked below leaves just the shortest rotation.
        EXPECT_TRUE(VectorsNear(r.MultiplyVector3(from), to, 1e-5f)) << i;
        EXPECT_NEAR(r.GetDeterminant(), 1.0f, 1e-4f);
        // The rotation turns about from x to: that axis stays put.
        Vector3f axis = Cross(from, to);
        EXPECT_TRUE(VectorsNear(r.MultiplyVector3(axis), axis, 1e-5f)) << i;
        Matrix4x4f r4 = Garbage();
        r4.SetFromToRotation(from, to);
        // The 4x4 overload must match the widened 3x3 result exactly, with nothing left over from
        // the junk fill.
        EXPECT_TRUE(MatricesNear(r4, Matrix4x4f(r), 0.0f)) << i;
    }
}

TEST(MathProjection, LookRotation)
{
    // The columns of the result are right, up and view. For view X and up Y, right is up x view =
    // (0, 0, -1), which gives the third matrix. View and up need not be unit length. Parallel or
    // zero vectors leave no right axis, so the call returns false.
    struct Case
    {
        Vector3f view, up;
        bool result;
        Matrix3x3f expected;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}, true, Matrix3x3f::identity},
        {{0, 0, 3}, {0, 5, 0}, true, Matrix3x3f::identity},
        {{1, 0, 0}, {0, 1, 0}, true, Matrix3x3f(0, 0, 1, 0, 1, 0, -1, 0, 0)},
        {{0, 0, 1}, {0, 0, 2}, false, Matrix3x3f::identity},
        {{0, 0, 0}, {0, 1, 0}, false, Matrix3x3f::identity},
        {{0, 0, 1}, {0, 0, 0}, false, Matrix3x3f::identity},
    };
    for (const Case& c : cases)
    {
        // The nines prove that a failing call still writes the identity into out.
        Matrix3x3f out(9, 9, 9, 9, 9, 9, 9, 9, 9);
        EXPECT_EQ(LookRotationToMatrix(c.view, c.up, &out), c.result) << c.view.x << c.view.y << c.view.z;
        EXPECT_TRUE(MatricesNear(out, c.expected, 1e-6f)) << c.view.x << c.view.y << c.view.z;
    }
    // Y follows up as closely as it can when up is not perpendicular.
    Matrix3x3f out;
    // With view Z and up (0, 1, 1), right is up x view = (1, 0, 0), and view x right then gives
    // (0, 1, 0). The view direction is kept exactly and up gives way.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, 1), &out));
    EXPECT_TRUE(VectorsNear(out.GetColumn(1), Vector3f::yAxis, 1e-6f));
    EXPECT_TRUE(VectorsNear(out.GetColumn(0), Vector3f::xAxis, 1e-6f));
}
