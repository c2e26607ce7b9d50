// The splash logo: a V of two arms, each a strip of seven quads (fourteen
// triangles), centred on (25, 80) where the logo camera looks. Keyframe 33
// is the flat logo; each earlier one pushes every piece out from the centre,
// back into depth and tilted about an axis of its own, easing in squared.
#include <array>
#include <cmath>

#include "Runtime/Textures/SplashScreen.h"

namespace
{
constexpr int kArmQuads = 7;

// Corner c of triangle i of the flat logo.
Vector3f FlatCorner(int triangle, int corner)
{
    const bool right = triangle >= 2 * kArmQuads;
    const int local = triangle % (2 * kArmQuads);
    const int quad = local / 2;
    // The left arm's outer and inner edges, bottom to top; the right arm
    // mirrors them about x = 25.
    const Vector3f outerBottom(-25.0f, -40.0f, 0.0f), outerTop(-145.0f, 200.0f, 0.0f);
    const Vector3f innerBottom(25.0f, -40.0f, 0.0f), innerTop(-95.0f, 200.0f, 0.0f);
    auto outer = [&](int j) { return outerBottom + (outerTop - outerBottom) * (float(j) / float(kArmQuads)); };
    auto inner = [&](int j) { return innerBottom + (innerTop - innerBottom) * (float(j) / float(kArmQuads)); };
    const Vector3f first[3] = {outer(quad), outer(quad + 1), inner(quad + 1)};
    const Vector3f second[3] = {outer(quad), inner(quad + 1), inner(quad)};
    Vector3f p = (local % 2 == 0 ? first : second)[corner];
    if (right)
        p.x = 50.0f - p.x;
    return p;
}

// Rodrigues' rotation of v about the unit axis by angle.
Vector3f Rotate(const Vector3f& v, const Vector3f& axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}

using Keyframes = std::array<Vector3f, size_t(kSplashLogoKeyframeCount) * kSplashLogoSlots>;

Keyframes BuildKeyframes()
{
    Keyframes frames{};
    const Vector3f centre(25.0f, 80.0f, 0.0f);
    for (int k = 0; k < kSplashLogoKeyframeCount; ++k)
    {
        const float s = float(kSplashLogoKeyframeCount - 1 - k) / float(kSplashLogoKeyframeCount - 1);
        const float e = s * s;
        Vector3f* slots = &frames[size_t(k) * kSplashLogoSlots];
        for (int i = 0; i < kSplashLogoTriangles; ++i)
        {
            Vector3f p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = FlatCorner(i, c);
            const Vector3f middle = (p[0] + p[1] + p[2]) / 3.0f;
            const Vector3f away = middle - centre;
            const Vector3f offset(away.x * 0.8f * e, away.y * 0.8f * e, -e * (300.0f + 45.0f * float(i % 6)));
            const Vector3f axis = Normalize(Vector3f(std::cos(1.7f * float(i)), std::sin(1.7f * float(i)), 0.3f));
            const float angle = e * (1.2f + 0.15f * float(i % 4));
            for (int c = 0; c < 3; ++c)
            {
                // The last keyframe is exact, so it lies in z = 0.
                const Vector3f moved = k == kSplashLogoKeyframeCount - 1 ? p[c] : middle + offset + Rotate(p[c] - middle, axis, angle);
                slots[kSplashLogoTriangleIndices[size_t(i * 3 + c)]] = moved;
            }
        }
    }
    return frames;
}
} // namespace

// Triangle i takes slots i, i + 28 and i + 56: every slot of 0 ... 83 once.
const std::array<int, kSplashLogoTriangles* 3> kSplashLogoTriangleIndices = [] {
    std::array<int, kSplashLogoTriangles * 3> indices{};
    for (int i = 0; i < kSplashLogoTriangles; ++i)
        for (int c = 0; c < 3; ++c)
            indices[size_t(i * 3 + c)] = i + c * kSplashLogoTriangles;
    return indices;
}();

const Vector3f* GetSplashLogoKeyframe(int keyframe)
{
    static const Keyframes s_Frames = BuildKeyframes();
    if (keyframe < 0 || keyframe >= kSplashLogoKeyframeCount)
        return nullptr;
    return &s_Frames[size_t(keyframe) * kSplashLogoSlots];
}
