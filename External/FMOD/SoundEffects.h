#pragma once
// The layer's built-in effects beyond the two filters: echo, chorus,
// distortion and the reverb, all run in software on a group's block (the
// same path as custom units), and the reverb the 3D reverb zones add to the
// mix. Buffers are sized for the largest setting when the effect is made,
// so processing never allocates.
// Threading: made and configured under the system's mix lock, processed on
// the mixer thread under the same lock.
#include <memory>
#include <vector>

#include "External/FMOD/SoundLayer.h"

namespace soundeffects
{
class Effect
{
public:
    virtual ~Effect() = default;
    // frames of `channels` interleaved floats from in to out (not aliased).
    virtual void Process(const float* in, float* out, unsigned int frames, int channels) = 0;
    // Stores the value clamped into the parameter's range.
    void SetParameter(int index, float value);
    float GetParameter(int index) const { return m_Values[index]; }
    int GetParameterCount() const { return m_Count; }
    const FMOD_DSP_PARAMETERDESC* GetParameterDescriptions() const { return m_Descriptions; }
    const char* GetName() const { return m_Name; }

protected:
    Effect(const char* name, const FMOD_DSP_PARAMETERDESC* descriptions, int count);
    virtual void Changed() {}
    static constexpr int kMaxParameters = 16;
    const char* m_Name;
    const FMOD_DSP_PARAMETERDESC* m_Descriptions;
    int m_Count;
    float m_Values[kMaxParameters]{};
};

// Echo, chorus, distortion or the reverb; null for another type.
std::unique_ptr<Effect> MakeEffect(FMOD_DSP_TYPE type, int sampleRate);

// A small comb-and-all-pass reverb (two channels): the tail's length from
// the decay time, its level from room and reverb levels in millibels.
class Reverberator
{
public:
    explicit Reverberator(int sampleRate);
    void Configure(float decayTime, float decayHFRatio, float wetMillibels);
    // Adds gain × the reverb of in (frames × 2 floats) into out.
    void Process(const float* in, float* out, unsigned int frames, float gain);

private:
    struct Line
    {
        std::vector<float> buffer;
        size_t position = 0;
        float feedback = 0.0f;
        float damped = 0.0f;
    };
    int m_Rate;
    Line m_Combs[2][4];
    Line m_AllPasses[2][2];
    float m_Damping = 0.2f;
    float m_Wet = 0.0f;
};

// How much of a zone the listener hears: 1 within min, falling linearly to 0 at max.
float ZoneWeight(const FMOD_VECTOR& listener, const FMOD_VECTOR& zone, float minDistance, float maxDistance);
} // namespace soundeffects
