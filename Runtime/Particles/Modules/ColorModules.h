#pragma once
// Colour over a particle's life and by its speed: their stored forms and
// checks. Threading and errors as for every module (ParticleModule.h).
#include <cstddef>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Particles/Modules/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleModule.h"

class ParticleSystemParticles;

class ColorModule : public ParticleModuleBase
{
public:
    ColorModule() : ParticleModuleBase(false) {}
    static const char* GetTypeString() { return "ColorModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_Gradient, "gradient");
    }

    // Tints colors [fromIndex, toIndex) by the gradient at each particle's age.
    void Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const;

    MinMaxGradient& GetGradient() { return m_Gradient; }
    const MinMaxGradient& GetGradient() const { return m_Gradient; }

private:
    MinMaxGradient m_Gradient;
};

class ColorBySpeedModule : public ParticleModuleBase
{
public:
    ColorBySpeedModule() : ParticleModuleBase(false), m_Range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(m_Gradient, "gradient");
        Vector2fField range{m_Range};
        transfer.Transfer(range, "range");
        CheckConsistency();
    }
    // Keeps the range's ends at least 0.001 apart.
    void CheckConsistency();

    // Tints by the gradient at each particle's speed mapped through the range.
    void Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const;

    MinMaxGradient& GetGradient() { return m_Gradient; }
    Vector2f& GetRange() { return m_Range; }
    const Vector2f& GetRange() const { return m_Range; }

private:
    MinMaxGradient m_Gradient;
    Vector2f m_Range;
};
