/*
 * Brings module parameters into the ranges their update code relies on, and sets the defaults of
 * the shape and collision modules. The shape and collision modules run their check at the end of
 * Transfer, after the fields are read, while their setters store values as given. Nothing is
 * reported: a value out of range is replaced silently.
 */
#include <cmath>

#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"

namespace
{
// A NaN takes the lower bound, so no check lets one through.
float ClampFinite(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

void FloorScalarAtZero(MinMaxCurve& curve)
{
    // A NaN fails the comparison and becomes 0, like a negative scalar.
    const float v = curve.GetScalar();
    curve.SetScalar(v > 0.0f ? v : 0.0f);
}
}

void ColorBySpeedModule::CheckConsistency()
{
    // Keeps the ends apart for the division in SpeedRangeToScaleOffset: with y = 1, an x of 1
    // becomes 0.999 and the scale is about 1000.
    const double lowest = double(m_Range.y) - double(0.001f);
    if (double(m_Range.x) > lowest)
        m_Range.x = float(lowest);
}

void SizeBySpeedModule::CheckConsistency()
{
    const float lowest = m_Range.y - 0.001f;
    if (m_Range.x > lowest)
        m_Range.x = lowest;
}

void RotationBySpeedModule::CheckConsistency()
{
    // Here the upper end gives way, not the lower: (5, 5) becomes (5, 5.001).
    const float highest = m_Range.x + 0.001f;
    if (m_Range.y < highest)
        m_Range.y = highest;
}

void ClampVelocityModule::CheckConsistency()
{
    m_Dampen = ClampFinite(m_Dampen, 0.0f, 1.0f);
    FloorScalarAtZero(m_X);
    FloorScalarAtZero(m_Y);
    FloorScalarAtZero(m_Z);
    FloorScalarAtZero(m_Magnitude);
}

void UVModule::CheckConsistency()
{
    m_AnimationType = m_AnimationType < 0 ? 0 : (m_AnimationType > 1 ? 1 : m_AnimationType);
    if (m_TilesX < 1)
        m_TilesX = 1;
    if (m_TilesY < 1)
        m_TilesY = 1;
    // Whole cycles only, at least one.
    float cycles = std::isfinite(m_Cycles) ? std::trunc(m_Cycles) : 1.0f;
    // 2.7 cycles become 2, while 0.4 truncates to 0 and is raised to 1; NaN and infinities also
    // give 1.
    m_Cycles = cycles < 1.0f ? 1.0f : cycles;
    // Needs m_TilesY already clamped: with one row, only index 0 is left.
    m_RowIndex = m_RowIndex < 0 ? 0 : (m_RowIndex > m_TilesY - 1 ? m_TilesY - 1 : m_RowIndex);
    m_FrameOverTime.SetScalar(ClampFinite(m_FrameOverTime.GetScalar(), 0.0f, 1.0f));
}

ShapeModule::ShapeModule()
    : ParticleModuleBase(true)
    , m_Type(kShapeCone)
    , m_Radius(1.0f)
    , m_Angle(25.0f)
    , m_Length(5.0f)
    , m_BoxX(1.0f)
    , m_BoxY(1.0f)
    , m_BoxZ(1.0f)
    , m_Arc(360.0f)
    , m_PlacementMode(0)
    , m_RandomDirection(false)
    , m_Random(0)
{
}

void ShapeModule::CheckConsistency()
{
    m_Type = m_Type < 0 ? 0 : (m_Type > kShapeTypeCount - 1 ? kShapeTypeCount - 1 : m_Type);
    // The negated comparison also catches NaN, which a plain "<= 0.01f" would let through.
    if (!(m_Radius > 0.01f))
        m_Radius = 0.01f;
    m_Angle = ClampFinite(m_Angle, 0.0f, 90.0f);
    if (!(m_Length > 0.0f))
        m_Length = 0.0f;
    for (float* box : {&m_BoxX, &m_BoxY, &m_BoxZ})
    {
        if (!(*box > 0.0f))
            *box = 0.0f;
    }
    m_Arc = ClampFinite(m_Arc, 0.0f, 360.0f);
    m_PlacementMode = m_PlacementMode < 0 ? 0 : (m_PlacementMode > 2 ? 2 : m_PlacementMode);
}

CollisionModule::CollisionModule()
    : ParticleModuleBase(false)
    , m_Type(0)
    , m_Dampen(0.0f)
    , m_Bounce(1.0f)
    , m_EnergyLossOnCollision(0.0f)
    , m_MinKillSpeed(0.0f)
    , m_ParticleRadius(0.01f)
    , m_CollidesWith(0xFFFFFFFFu)
    , m_Quality(0)
    , m_VoxelSize(0.5f)
    , m_CollisionMessages(false)
{
}

void CollisionModule::CheckConsistency()
{
    m_Dampen = ClampFinite(m_Dampen, 0.0f, 1.0f);
    m_Bounce = ClampFinite(m_Bounce, 0.0f, 2.0f);
    m_EnergyLossOnCollision = ClampFinite(m_EnergyLossOnCollision, 0.0f, 1.0f);
    if (!(m_ParticleRadius >= 0.01f))
        m_ParticleRadius = 0.01f;
}
