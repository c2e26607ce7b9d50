#include <cmath>

#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/CurveModules.h"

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
    const float v = curve.GetScalar();
    curve.SetScalar(v > 0.0f ? v : 0.0f);
}
}

void ColorBySpeedModule::CheckConsistency()
{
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
    m_Cycles = cycles < 1.0f ? 1.0f : cycles;
    m_RowIndex = m_RowIndex < 0 ? 0 : (m_RowIndex > m_TilesY - 1 ? m_TilesY - 1 : m_RowIndex);
    m_FrameOverTime.SetScalar(ClampFinite(m_FrameOverTime.GetScalar(), 0.0f, 1.0f));
}
