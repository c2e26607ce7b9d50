#include <cmath>

#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Misc/RandomGeometry.h"

namespace
{
float DegreesToRadians(float degrees) { return float(double(degrees) / 360.0 * 2.0 * 3.1415927410125732); }

Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector2f RimPoint(Rand& r)
{
    const Vector2f p = RandomPointOnUnitCircle(r);
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    return length > 0.00001f ? Vector2f(p.x / length, p.y / length) : Vector2f(0.0f, 0.0f);
}
}

Vector3f RandomPointInsideBox(Rand& r, const Vector3f& e)
{
    Vector3f p;
    float t = r.GetFloat();
    p.z = e.z * (1.0f - t) + (-e.z) * t;
    t = r.GetFloat();
    p.y = e.y * (1.0f - t) + (-e.y) * t;
    t = r.GetFloat();
    p.x = e.x * (1.0f - t) + (-e.x) * t;
    return p;
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : NextRandomSeed());
}

void ShapeModule::Start(const ParticleSystemReadOnlyState&, const ParticleSystemState& state, ParticleSystemParticles& ps,
                        const Matrix4x4f& emitterMatrix, size_t fromIndex)
{
    // Nothing to sample until mesh caches exist.
    if (m_Type == kShapeMesh)
        return;
    Rand& rand = m_Random;
    const float r = m_Radius;
    const float angle = DegreesToRadians(m_Angle);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float arc = DegreesToRadians(m_Arc);
    const Vector3f scale = state.emitterScale;
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f p(0.0f, 0.0f, 0.0f);
        Vector3f d(0.0f, 0.0f, 1.0f);
        bool randomize = m_RandomDirection;
        switch (m_Type)
        {
        case kShapeSphere:
            p = RandomPointInsideUnitSphere(rand) * r;
            d = p;
            break;
        case kShapeSphereShell:
            p = RandomUnitVector(rand) * r;
            d = p;
            break;
        case kShapeHemisphere:
            p = RandomPointInsideUnitSphere(rand) * r;
            p.z = std::fabs(p.z);
            d = p;
            break;
        case kShapeHemisphereShell:
            p = RandomUnitVector(rand) * r;
            p.z = std::fabs(p.z);
            d = p;
            break;
        case kShapeCone:
        case kShapeConeShell:
        {
            const Vector2f uv = m_Type == kShapeCone ? RandomPointInsideUnitCircle(rand) : RimPoint(rand);
            p = Vector3f(r * uv.x, r * uv.y, 0.0f);
            const Vector2f dir = m_RandomDirection ? RandomPointInsideUnitCircle(rand) : uv;
            d = Vector3f(s * dir.x, s * dir.y, c);
            randomize = false;
            break;
        }
        case kShapeBox:
            p = RandomPointInsideBox(rand, Vector3f(m_BoxX * 0.5f, m_BoxY * 0.5f, m_BoxZ * 0.5f));
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeShell:
        {
            const Vector2f uv = m_Type == kShapeConeVolume ? RandomPointInsideUnitCircle(rand) : RimPoint(rand);
            d = Vector3f(s * uv.x, s * uv.y, c);
            const float k = rand.GetFloat() * m_Length;
            p = Vector3f(r * uv.x, r * uv.y, 0.0f) + NormalizedOrZero(d) * k;
            break;
        }
        case kShapeCircle:
        {
            const float theta = (1.0f - rand.GetFloat()) * arc;
            const float t = rand.GetFloat();
            const float rho = (1.0f - t) * r + t * 0.00001f;
            p = Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
            d = p;
            break;
        }
        case kShapeCircleEdge:
        {
            const float theta = (1.0f - rand.GetFloat()) * arc;
            p = Vector3f(r * std::cos(theta), r * std::sin(theta), 0.0f);
            d = p;
            break;
        }
        case kShapeEdge:
        {
            const float t = rand.GetFloat();
            p = Vector3f((1.0f - t) * r - t * r, 0.0f, 0.0f);
            d = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        }
        default: continue;
        }
        if (randomize)
            d = RandomUnitVector(rand);
        const Vector3f n = NormalizedOrZero(d);
        const Vector3f offset = emitterMatrix.MultiplyVector3(Vector3f(scale.x * p.x, scale.y * p.y, scale.z * p.z));
        const float speed = Magnitude(ps.velocity[i]);
        ps.velocity[i] = emitterMatrix.MultiplyVector3(n * speed);
        ps.position[i] += offset;
        if (ps.GetUsesAxisOfRotation())
        {
            Vector3f a = Cross(-n, Vector3f(0.0f, 0.0f, 1.0f));
            if (SqrMagnitude(a) <= 0.01f)
                a = Cross(-offset, Vector3f(0.0f, 0.0f, 1.0f));
            if (SqrMagnitude(a) <= 0.01f)
                a = Vector3f(0.0f, 1.0f, 0.0f);
            ps.axisOfRotation[i] = a / Magnitude(a);
        }
    }
}
