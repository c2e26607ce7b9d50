/*
 * Inverts column-major 4x4 matrices in two ways: a general elimination that accepts projections,
 * and a cheaper affine route that ignores the input's bottom row. Both report a singular input by
 * returning false and filling the output with zeros. Both also finish reading the input before
 * writing the output, so the two pointers may be the same, which the in-place Invert_Full relies
 * on.
 */
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Math/Matrix4x4.h"

// Gauss-Jordan elimination with partial pivoting on [M | I]. The pivot order,
// the exact zero tests and the skipped zero terms are kept as they are: the
// last bits of culling and shadow matrices depend on them.
bool InvertMatrix4x4Full(const float* m, float* out)
{
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[i][c] = m[i + 4 * c];
            rows[i][4 + c] = (i == c) ? 1.0f : 0.0f;
        }
    }
    // Pivoting swaps these pointers, not the row data, so each right half travels with its left
    // half. The bottom-up pass bubbles the largest magnitude to the top: column values 1, 2, 3, 4
    // end up in the order 4, 1, 2, 3.
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Column 0: bottom-up, exchanging only on a strictly larger magnitude.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    // The pivot now has the largest magnitude in the column, so a zero here means the whole column
    // is zero and no inverse exists.
    if (r0[0] == 0.0f)
        goto fail;

    {
        // The braces keep these initialised variables in a scope of their own; C++ does not let
        // goto fail jump past them into a scope where they are still alive.
        float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        // Starts at 1 because column 0 below the pivot is not read again; its entries are left
        // stale rather than cleared.
        for (int c = 1; c < 4; ++c)
        {
            float s = r0[c];
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
        for (int c = 4; c < 8; ++c)
        {
            float s = r0[c];
            if (s != 0.0f)
            {
                r1[c] -= m1 * s;
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0f)
        goto fail;

    {
        float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int c = 2; c < 4; ++c)
        {
            r2[c] -= m2 * r1[c];
            r3[c] -= m3 * r1[c];
        }
        for (int c = 4; c < 8; ++c)
        {
            float s = r1[c];
            if (s != 0.0f)
            {
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0f)
        goto fail;

    {
        float m3 = r3[2] / r2[2];
        for (int c = 3; c < 8; ++c)
            r3[c] -= m3 * r2[c];
    }

    // No row is left to swap in, so the last pivot is tested as it stands.
    if (r3[3] == 0.0f)
        goto fail;

    // Back substitution on the right half.
    {
        // Solves from the bottom row up, since each row needs the finished rows below it. The left
        // half is only read here: its entries above the diagonal are the multipliers and its
        // diagonal gives the divisors.
        float s = 1.0f / r3[3];
        for (int c = 4; c < 8; ++c)
            r3[c] *= s;

        float m2 = r2[3];
        s = 1.0f / r2[2];
        for (int c = 4; c < 8; ++c)
            r2[c] = s * (r2[c] - r3[c] * m2);
        float m1 = r1[3];
        for (int c = 4; c < 8; ++c)
            r1[c] -= r3[c] * m1;
        float m0 = r0[3];
        for (int c = 4; c < 8; ++c)
            r0[c] -= r3[c] * m0;

        m1 = r1[2];
        s = 1.0f / r1[1];
        for (int c = 4; c < 8; ++c)
            r1[c] = s * (r1[c] - r2[c] * m1);
        m0 = r0[2];
        for (int c = 4; c < 8; ++c)
            r0[c] -= r2[c] * m0;

        m0 = r0[1];
        s = 1.0f / r0[0];
        for (int c = 4; c < 8; ++c)
            r0[c] = s * (r0[c] - r1[c] * m0);
    }

    {
        // After the swaps r0 to r3 are in pivot order, which is the row order of the inverse, so
        // results are copied through the pointers and not from rows directly.
        const float* result[4] = {r0, r1, r2, r3};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                out[i + 4 * c] = result[i][4 + c];
    }
    return true;

fail:
    std::memset(out, 0, sizeof(float) * 16);
    return false;
}

// Inverse of the affine part through the 3x3 adjugate; row 3 of the input is
// taken as (0, 0, 0, 1).
bool InvertMatrix4x4General3D(const float* in, float* out)
{
    auto m = [in](int r, int c) { return in[r + 4 * c]; };

    // Terms of like sign are summed apart, so cancellation can occur only in the one final
    // addition.
    float positive = 0.0f, negative = 0.0f;
    auto accumulate = [&](float t) {
        if (t >= 0.0f)
            positive += t;
        else
            negative += t;
    };
    accumulate(m(0, 0) * m(1, 1) * m(2, 2));
    accumulate(m(1, 0) * m(2, 1) * m(0, 2));
    accumulate(m(2, 0) * m(0, 1) * m(1, 2));
    accumulate(-m(2, 0) * m(1, 1) * m(0, 2));
    accumulate(-m(1, 0) * m(0, 1) * m(2, 2));
    accumulate(-m(0, 0) * m(2, 1) * m(1, 2));
    float det = positive + negative;

    // Rejects determinants below about 3.2e-13 in magnitude. A uniform scale of 1e-4 has
    // determinant 1e-12 and passes; 1e-5 gives 1e-15 and is refused.
    if (double(det) * double(det) < 1e-25)
    {
        std::memset(out, 0, sizeof(float) * 16);
        return false;
    }

    float k = 1.0f / det;
    // Results are collected in a local array because out may alias in, and the cofactors still
    // read in after the first elements are done.
    float r[16];
    auto o = [&r](int row, int c) -> float& { return r[row + 4 * c]; };
    o(0, 0) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * k;
    o(0, 1) = -(m(0, 1) * m(2, 2) - m(0, 2) * m(2, 1)) * k;
    o(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * k;
    o(1, 0) = -(m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) * k;
    o(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * k;
    o(1, 2) = -(m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0)) * k;
    o(2, 0) = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * k;
    o(2, 1) = -(m(0, 0) * m(2, 1) - m(0, 1) * m(2, 0)) * k;
    o(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * k;

    float px = m(0, 3), py = m(1, 3), pz = m(2, 3);
    // The inverse translation is -(A^-1 * p), so the 3x3 part must be complete first. With scale 2
    // and px = 6 the diagonal is 0.5 and the new x is -3.
    for (int row = 0; row < 3; ++row)
        o(row, 3) = -(o(row, 0) * px + o(row, 1) * py + o(row, 2) * pz);
    o(3, 0) = o(3, 1) = o(3, 2) = 0.0f;
    o(3, 3) = 1.0f;

    std::memcpy(out, r, sizeof(r));
    return true;
}

bool Matrix4x4f::Invert_Full(const Matrix4x4f& in, Matrix4x4f& out) { return InvertMatrix4x4Full(in.m_Data, out.m_Data); }

// The success flag is dropped: a singular matrix becomes all zeros, and the caller must test for
// that if it matters.
Matrix4x4f& Matrix4x4f::Invert_Full()
{
    InvertMatrix4x4Full(m_Data, m_Data);
    return *this;
}

bool Matrix4x4f::Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out) { return InvertMatrix4x4General3D(in.m_Data, out.m_Data); }
