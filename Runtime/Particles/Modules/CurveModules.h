#pragma once
// The modules whose stored form is curves alone: size and rotation over a
// particle's life (one layout), size and rotation by speed (one layout),
// velocity over life, force over life with the wind multiplier, the velocity
// limit and the texture-sheet animation. Their stored forms and checks; the
// per-particle behaviour comes with each module. Threading and errors as for
// every module (ParticleModule.h).
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Particles/Modules/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleModule.h"

struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
class ParticleSystemParticles;

constexpr uint32_t kVelocityRandomOffset = 0xE0FBD834u;
constexpr uint32_t kSizeRandomOffset = 0x8D2C8431u;
constexpr uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;
constexpr uint32_t kRotationBySpeedRandomOffset = 0xDEC4AEA1u;
constexpr uint32_t kUVRandomOffset = 0x13740583u;
constexpr uint32_t kUVRowRandomOffset = 0xAF502044u;

// SizeModule and RotationModule: one "curve".
class CurveOverLifeModule : public ParticleModuleBase
{
public:
    CurveOverLifeModule() : ParticleModuleBase(false) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_Curve, "curve");
    }

    MinMaxCurve& GetCurve() { return m_Curve; }
    const MinMaxCurve& GetCurve() const { return m_Curve; }

private:
    MinMaxCurve m_Curve;
};

class SizeModule : public CurveOverLifeModule
{
public:
    static const char* GetTypeString() { return "SizeModule"; }
    // Scales the frame's size copy of [fromIndex, toIndex); never below 0.
    void Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex) const;
};

class RotationModule : public CurveOverLifeModule
{
public:
    static const char* GetTypeString() { return "RotationModule"; }
    // Adds to rotationalSpeed; nothing without rotational speeds in ps.
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex) const;
    // rotation += lifetime × the curve's integral up to the particle's age.
    void UpdateProcedural(const ParticleSystemState& state, ParticleSystemParticles& ps) const;
};

// SizeBySpeedModule and RotationBySpeedModule: "curve" and the speed "range".
class CurveBySpeedModule : public ParticleModuleBase
{
public:
    CurveBySpeedModule() : ParticleModuleBase(false), m_Range(0.0f, 1.0f) {}

    MinMaxCurve& GetCurve() { return m_Curve; }
    const MinMaxCurve& GetCurve() const { return m_Curve; }
    Vector2f& GetRange() { return m_Range; }
    const Vector2f& GetRange() const { return m_Range; }

protected:
    template<class TransferFunction>
    void TransferCurveAndRange(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_Curve, "curve");
        Vector2fField range{m_Range};
        transfer.Transfer(range, "range");
    }

    MinMaxCurve m_Curve;
    Vector2f m_Range;
};

class SizeBySpeedModule : public CurveBySpeedModule
{
public:
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCurveAndRange(transfer);
        CheckConsistency();
    }
    // The lower end moves down to 0.001 below the upper one.
    void CheckConsistency();
    void Update(const ParticleSystemParticles& ps, float* sizes, size_t fromIndex, size_t toIndex) const;
};

class RotationBySpeedModule : public CurveBySpeedModule
{
public:
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCurveAndRange(transfer);
        CheckConsistency();
    }
    // The upper end moves up to 0.001 above the lower one.
    void CheckConsistency();
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex) const;
};

class VelocityModule : public ParticleModuleBase
{
public:
    VelocityModule() : ParticleModuleBase(false), m_InWorldSpace(false) {}
    static const char* GetTypeString() { return "VelocityModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Z, "z");
        transfer.Transfer(m_InWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    MinMaxCurve& GetX() { return m_X; }
    MinMaxCurve& GetY() { return m_Y; }
    MinMaxCurve& GetZ() { return m_Z; }
    const MinMaxCurve& GetX() const { return m_X; }
    const MinMaxCurve& GetY() const { return m_Y; }
    const MinMaxCurve& GetZ() const { return m_Z; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }

    // Adds the curves' velocity to animatedVelocity over [fromIndex, toIndex).
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex) const;
    // Closed form over each particle's whole age: position by the curves'
    // integrals, animatedVelocity by their current value.
    void UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps) const;
    // The displacements the curves can cause within maxLifetime seconds, in
    // the space of the system whose local-to-world matrix is given.
    void CalculateProceduralBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float maxLifetime) const;

private:
    MinMaxCurve m_X, m_Y, m_Z;
    bool m_InWorldSpace;
};

class ForceModule : public ParticleModuleBase
{
public:
    ForceModule() : ParticleModuleBase(false), m_InWorldSpace(false), m_RandomizePerFrame(false), m_Random(0) {}
    static const char* GetTypeString() { return "ForceModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Z, "z");
        transfer.Transfer(m_InWorldSpace, "inWorldSpace");
        transfer.Transfer(m_RandomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    MinMaxCurve& GetX() { return m_X; }
    MinMaxCurve& GetY() { return m_Y; }
    MinMaxCurve& GetZ() { return m_Z; }
    const MinMaxCurve& GetX() const { return m_X; }
    const MinMaxCurve& GetY() const { return m_Y; }
    const MinMaxCurve& GetZ() const { return m_Z; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    bool GetRandomizePerFrame() const { return m_RandomizePerFrame; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }
    void SetRandomizePerFrame(bool value) { m_RandomizePerFrame = value; }
    Rand& GetRandom() { return m_Random; }

    // velocity += force × dt over [fromIndex, toIndex); with
    // randomizePerFrame the module's own generator advances three draws per
    // particle.
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex, float dt);
    // Closed form over each particle's whole age (no per-frame randomness).
    void UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps) const;
    // The displacements the force can cause within maxLifetime seconds, as
    // for the velocity module.
    void GetBounds(MinMaxAABB& out, const Matrix4x4f& localToWorld, float maxLifetime) const;

private:
    MinMaxCurve m_X, m_Y, m_Z;
    bool m_InWorldSpace;
    bool m_RandomizePerFrame;
    Rand m_Random;
};

class ExternalForcesModule : public ParticleModuleBase
{
public:
    ExternalForcesModule() : ParticleModuleBase(false), m_Multiplier(1.0f) {}
    static const char* GetTypeString() { return "ExternalForcesModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_Multiplier, "multiplier");
    }

    float GetMultiplier() const { return m_Multiplier; }
    void SetMultiplier(float value) { m_Multiplier = value; }

    // Main thread, before the update job: one record per registered wind
    // zone, with the pulse at the given time since the scene was loaded.
    static void PrepareWindZones(ParticleSystemState& state, double timeSinceLevelLoad);
    // Spherical zones that cannot reach the system's bounds push nothing.
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex, float dt) const;
    // After the jobs: frees the records.
    static void ReleaseWindZones(ParticleSystemState& state);

private:
    float m_Multiplier;
};

class ClampVelocityModule : public ParticleModuleBase
{
public:
    ClampVelocityModule() : ParticleModuleBase(false), m_InWorldSpace(false), m_SeparateAxis(false), m_Dampen(1.0f) {}
    static const char* GetTypeString() { return "ClampVelocityModule"; }

    // The stream keeps separateAxis before inWorldSpace.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Z, "z");
        transfer.Transfer(m_Magnitude, "magnitude");
        transfer.Transfer(m_SeparateAxis, "separateAxis");
        transfer.Transfer(m_InWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(m_Dampen, "dampen");
        CheckConsistency();
    }
    // dampen into [0, 1]; the four limits' scalars at least 0.
    void CheckConsistency();

    MinMaxCurve& GetX() { return m_X; }
    MinMaxCurve& GetY() { return m_Y; }
    MinMaxCurve& GetZ() { return m_Z; }
    MinMaxCurve& GetMagnitude() { return m_Magnitude; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    bool GetSeparateAxis() const { return m_SeparateAxis; }
    float GetDampen() const { return m_Dampen; }
    // Stored as given (fixtures write out-of-range values); loading clamps.
    void SetDampen(float value) { m_Dampen = value; }
    void SetSeparateAxis(bool value) { m_SeparateAxis = value; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }

    // Moves each total speed (velocity + animatedVelocity) toward its limit
    // and writes the result back into velocity over [fromIndex, toIndex).
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex, float dt) const;

private:
    MinMaxCurve m_X, m_Y, m_Z, m_Magnitude;
    bool m_InWorldSpace;
    bool m_SeparateAxis;
    float m_Dampen;
};

class UVModule : public ParticleModuleBase
{
public:
    UVModule() : ParticleModuleBase(false), m_TilesX(1), m_TilesY(1), m_AnimationType(0), m_RowIndex(0), m_Cycles(1.0f), m_RandomRow(true)
    {
    }
    static const char* GetTypeString() { return "UVModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_FrameOverTime, "frameOverTime");
        transfer.Transfer(m_TilesX, "tilesX");
        transfer.Transfer(m_TilesY, "tilesY");
        transfer.Transfer(m_AnimationType, "animationType");
        transfer.Transfer(m_RowIndex, "rowIndex");
        transfer.Transfer(m_Cycles, "cycles");
        transfer.Transfer(m_RandomRow, "randomRow");
        transfer.Align();
        CheckConsistency();
    }
    void CheckConsistency();

    void GetNumTiles(int& x, int& y) const
    {
        x = m_TilesX;
        y = m_TilesY;
    }
    // Frame positions in [0, 1) over the whole sheet for [fromIndex, toIndex).
    void Update(const ParticleSystemParticles& ps, float* sheetFrame, size_t fromIndex, size_t toIndex) const;
    void SetRandomRow(bool value) { m_RandomRow = value; }

    MinMaxCurve& GetFrameOverTime() { return m_FrameOverTime; }
    int GetTilesX() const { return m_TilesX; }
    int GetTilesY() const { return m_TilesY; }
    int GetAnimationType() const { return m_AnimationType; }
    int GetRowIndex() const { return m_RowIndex; }
    float GetCycles() const { return m_Cycles; }
    bool GetRandomRow() const { return m_RandomRow; }
    void SetTiles(int x, int y)
    {
        m_TilesX = x;
        m_TilesY = y;
    }
    void SetAnimation(int type, int rowIndex, float cycles)
    {
        m_AnimationType = type;
        m_RowIndex = rowIndex;
        m_Cycles = cycles;
    }

private:
    MinMaxCurve m_FrameOverTime;
    int m_TilesX;
    int m_TilesY;
    int m_AnimationType;
    int m_RowIndex;
    float m_Cycles;
    bool m_RandomRow;
};
