/*
 * Accumulates lights into nine coefficients per colour channel and converts the result to gamma
 * space with a cubic polynomial. Stored coefficients have a normalisation constant and a weight
 * folded in; the conversion takes both out, multiplies functions through a table of triple-product
 * integrals, then puts both back. The constants and the table are function-local statics, built on
 * first use and only read afterwards.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cmath>
#include <cstring>

namespace
{
// The stored coefficients carry K(k) times these: 2*sqrt(pi) for the
// constant term, 16*pi/17 for the others.
const float kAmbientWeight = 3.5449078f;
const float kDirectionalWeight = 2.9567931f;
// 1 / (2*sqrt(pi)) and 17 / (16*pi).
const float kAmbientUnscale = 0.2820948f;
const float kDirectionalUnscale = 0.33820426f;

struct SHNormalization
{
    float k[kSHCoefficientCount];

    SHNormalization()
    {
        // The float sqrt(pi), the quotients formed in double.
        const double r = std::sqrt(float(M_PI));
        const double sqrt3 = std::sqrt(3.0);
        const double sqrt15 = std::sqrt(15.0);
        const double sqrt5 = std::sqrt(5.0);
        // The minus signs of k[1], k[3], k[5] and k[7] match those of the basis functions, so they
        // cancel in AddDirectionalLight: coefficient 1 becomes (-0.4886 * y) * (-0.3257) = 0.1592
        // * y before weight and colour.
        k[0] = float(1.0 / (2.0 * r));
        k[1] = float(-sqrt3 / (3.0 * r));
        k[2] = float(sqrt3 / (3.0 * r));
        k[3] = float(-sqrt3 / (3.0 * r));
        k[4] = float(sqrt15 / (8.0 * r));
        k[5] = float(-sqrt15 / (8.0 * r));
        k[6] = float(sqrt5 / (16.0 * r));
        k[7] = float(-sqrt15 / (8.0 * r));
        k[8] = k[4] / 2.0f;
    }
};

// C++ constructs the local static once, on the first call; threads that arrive meanwhile wait for
// it.
const SHNormalization& Normalization()
{
    static const SHNormalization s_Normalization;
    return s_Normalization;
}

// Holds the same nine functions as kBasisPolynomials, so a change to one must be made in both. For
// d = (0, 0, 1) only out[0] = 0.2821, out[2] = 0.4886 and out[6] = 0.9462 * 2/3 = 0.6308 are
// non-zero.
void EvaluateBasis(const Vector3f& d, float out[kSHCoefficientCount])
{
    out[0] = 0.2820948f;
    out[1] = -0.4886025f * d.y;
    out[2] = 0.4886025f * d.z;
    out[3] = -0.4886025f * d.x;
    out[4] = 1.0925485f * d.x * d.y;
    out[5] = -1.0925485f * d.y * d.z;
    out[6] = 0.9461747f * (d.z * d.z - 0.33333334f);
    out[7] = -1.0925485f * d.x * d.z;
    out[8] = 0.5462742f * (d.x * d.x - d.y * d.y);
}

// The basis as polynomials in x, y, z: at most two terms each.
struct Monomial
{
    double coefficient;
    // Exponents of the direction's components, not coordinates: {c, 1, 1, 0} means c * x * y.
    int x, y, z;
};
struct BasisPolynomial
{
    // Only the first count terms are read; the unused one is zero-filled.
    int count;
    Monomial terms[2];
};

const BasisPolynomial kBasisPolynomials[kSHCoefficientCount] = {
    {1, {{0.2820948f, 0, 0, 0}, {}}},
    {1, {{-0.4886025f, 0, 1, 0}, {}}},
    {1, {{0.4886025f, 0, 0, 1}, {}}},
    {1, {{-0.4886025f, 1, 0, 0}, {}}},
    {1, {{1.0925485f, 1, 1, 0}, {}}},
    {1, {{-1.0925485f, 0, 1, 1}, {}}},
    {2, {{0.9461747f, 0, 0, 2}, {-double(0.9461747f) * double(0.33333334f), 0, 0, 0}}},
    {1, {{-1.0925485f, 1, 0, 1}, {}}},
    {2, {{0.5462742f, 2, 0, 0}, {-0.5462742f, 0, 2, 0}}},
};

// Integral of x^a y^b z^c over the unit sphere.
double SphereMonomialIntegral(int a, int b, int c)
{
    // With an odd exponent, opposite halves of the sphere cancel, so the integral is exactly zero.
    if ((a & 1) || (b & 1) || (c & 1))
        return 0.0;
    // All exponents zero gives 4*pi, the area of the sphere; (0, 0, 2) gives pi^1.5 /
    // (3*sqrt(pi)/4) = 4*pi/3.
    return 2.0 * std::tgamma((a + 1) * 0.5) * std::tgamma((b + 1) * 0.5) * std::tgamma((c + 1) * 0.5) / std::tgamma((a + b + c + 3) * 0.5);
}

struct GauntEntry
{
    int i, j, k;
    float value;
};

// The non-zero integrals of b(i) b(j) b(k), filled once on first use.
struct GauntTable
{
    // Room for all 9 * 9 * 9 = 729 index triples, so the constructor appends without a bounds
    // check.
    GauntEntry entries[kSHCoefficientCount * kSHCoefficientCount * kSHCoefficientCount];
    int count = 0;

    GauntTable()
    {
        // Visits ordered triples, so (0, 1, 1) and (1, 0, 1) become separate entries and SHProduct
        // needs no symmetry factor.
        for (int i = 0; i < kSHCoefficientCount; ++i)
            for (int j = 0; j < kSHCoefficientCount; ++j)
                for (int k = 0; k < kSHCoefficientCount; ++k)
                {
                    double sum = 0.0;
                    const BasisPolynomial& pi = kBasisPolynomials[i];
                    const BasisPolynomial& pj = kBasisPolynomials[j];
                    const BasisPolynomial& pk = kBasisPolynomials[k];
                    for (int ti = 0; ti < pi.count; ++ti)
                        for (int tj = 0; tj < pj.count; ++tj)
                            for (int tk = 0; tk < pk.count; ++tk)
                            {
                                const Monomial& a = pi.terms[ti];
                                const Monomial& b = pj.terms[tj];
                                const Monomial& c = pk.terms[tk];
                                // Multiplying monomials multiplies coefficients and adds
                                // exponents. For i = j = 1, k = 0 the integrand is 0.4886^2 *
                                // 0.2821 * y^2, and its integral is 0.2821.
                                sum += a.coefficient * b.coefficient * c.coefficient *
                                       SphereMonomialIntegral(a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z);
                            }
                    // Exact zeros come out as rounding noise of the constant terms.
                    if (std::fabs(sum) > 1e-6)
                        entries[count++] = GauntEntry{i, j, k, float(sum)};
                }
    }
};

const GauntTable& GetGauntTable()
{
    static const GauntTable s_Table;
    return s_Table;
}
}

// The nine floats have static storage: the pointer stays valid and the caller must not free it.
const float* GetSHNormalization() { return Normalization().k; }

void SphericalHarmonicsL2::SetZero()
{
    for (float& c : sh)
        c = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kSHFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kSHFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    // The product is 0.2820948 * 3.5449078, about 1, so an ambient red of 0.5 adds about 0.5 to
    // the constant coefficient of red.
    const float factor = Normalization().k[0] * kAmbientWeight;
    for (int c = 0; c < kSHChannelCount; ++c)
        GetCoefficient(c, 0) += color[c] * factor;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[kSHCoefficientCount];
    EvaluateBasis(direction, basis);
    const float* K = Normalization().k;
    for (int c = 0; c < kSHChannelCount; ++c)
    {
        const float scaled = color[c] * kDirectionalWeight;
        // The constant term takes the directional weight here too: 0.2821 * 2.9568 * 0.2821 =
        // 0.2353 per unit of colour.
        for (int k = 0; k < kSHCoefficientCount; ++k)
            GetCoefficient(c, k) += basis[k] * scaled * K[k];
    }
}

void SphericalHarmonicsL2::SetFromL1(const float* l1)
{
    for (int c = 0; c < kSHChannelCount; ++c)
    {
        // Reorders constant, x, y, z into the basis order constant, y, z, x. No K or weight is
        // applied, so l1 must already be in the stored scale.
        GetCoefficient(c, 0) = l1[4 * c];
        GetCoefficient(c, 1) = l1[4 * c + 2];
        GetCoefficient(c, 2) = l1[4 * c + 3];
        GetCoefficient(c, 3) = l1[4 * c + 1];
        for (int k = 4; k < kSHCoefficientCount; ++k)
            GetCoefficient(c, k) = 0.0f;
    }
}

void SphericalHarmonicsL2::AddWeightedL1(const float* l1, float weight)
{
    // Left without initial values on purpose: SetFromL1 writes all 27 floats, the upper five of
    // each channel as zero, before AddWeighted reads them.
    SphericalHarmonicsL2 widened;
    widened.SetFromL1(l1);
    AddWeighted(widened, weight);
}

void SHProduct(const SHCoefficients4& a, const SHCoefficients4& b, SHCoefficients4& out)
{
    // Sums go into a local that is copied out last, so out may be the same object as a or b.
    SHCoefficients4 result;
    std::memset(&result, 0, sizeof(result));
    const GauntTable& table = GetGauntTable();
    for (int e = 0; e < table.count; ++e)
    {
        // Adds a(i) * b(j) * integral to coefficient k. The constant function 1 has coefficient
        // 3.5449, and 3.5449^2 * 0.2821 = 3.5449, so 1 * 1 stays 1.
        const GauntEntry& g = table.entries[e];
        for (int lane = 0; lane < 4; ++lane)
            result.k[g.k].v[lane] += g.value * a.k[g.i].v[lane] * b.k[g.j].v[lane];
    }
    out = result;
}

void SHSquare(const SHCoefficients4& a, SHCoefficients4& out) { SHProduct(a, a, out); }

void ConvertSHToGammaSpace(SphericalHarmonicsL2& sh)
{
    const float* K = Normalization().k;
    SHCoefficients4 v;
    for (int k = 0; k < kSHCoefficientCount; ++k)
    {
        // The unscale factors are the reciprocals of the weights; with the division by K this
        // leaves plain basis coefficients, which the integral table requires.
        const float s = k == 0 ? kAmbientUnscale : kDirectionalUnscale;
        for (int c = 0; c < kSHChannelCount; ++c)
            v.k[k].v[c] = sh.GetCoefficient(c, k) / K[k] * s;
        // SHProduct computes all four lanes, so the spare one needs a defined value.
        v.k[k].v[3] = 0.0f;
    }

    SHCoefficients4 q, t;
    // The square must come first, as the cube is built from it. Each product is cut back to nine
    // coefficients, so the cube starts from the truncated square.
    SHSquare(v, q);
    SHProduct(q, v, t);

    for (int k = 0; k < kSHCoefficientCount; ++k)
    {
        const float w = k == 0 ? kAmbientWeight : kDirectionalWeight;
        for (int c = 0; c < kSHChannelCount; ++c)
        {
            // The cubic 0.754545 x^3 - 2.05455 x^2 + 2.3 x applied to whole functions: t and q are
            // projected products, not powers of single coefficients. It maps 0 to 0 and 1 to about
            // 1.
            const float r = 0.754545f * t.k[k].v[c] - 2.05455f * q.k[k].v[c] + 2.3f * v.k[k].v[c];
            sh.GetCoefficient(c, k) = r * w * K[k];
        }
    }
}
