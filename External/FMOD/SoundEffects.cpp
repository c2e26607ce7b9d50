/*
 * Runs the software effects a DSP unit can wrap, and the reverb that other parts of the layer can
 * mix in on its own. MakeEffect builds one effect for a given sample rate. SetParameter then
 * clamps and stores a value and calls Changed, where echo and reverb rework what they derive from
 * it, while chorus and distortion read their values afresh at each Process. Echo, chorus and
 * reverb keep delay lines between blocks, so one object must serve one signal and get its blocks
 * in order. Parameters are known by their index in the tables here, so reordering a table changes
 * the sound.
 */
#include "External/FMOD/SoundEffects.h"

#include <algorithm>
#include <cmath>

namespace soundeffects
{
namespace
{
constexpr float kTwoPi = 6.28318530717959f;

// 2000 mB are 20 dB, a factor of 10: -2000 gives 0.1, 0 gives 1. The cap at 2000 holds the gain to
// 10 at most.
float FromMillibels(float mB) { return std::pow(10.0f, std::min(mB, 2000.0f) / 2000.0f); }

// Echo: a feedback delay per channel (0 delay ms, 1 decay ratio, 2 unused, 3 dry, 4 wet).
const FMOD_DSP_PARAMETERDESC kEchoParameters[] = {
    {10.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay."},       {0.0f, 1.0f, 0.5f, "Decay", "%", "Echo decay per delay."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels", "Not used."}, {0.0f, 1.0f, 1.0f, "Drymix", "", "Level of the original signal."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "", "Level of the echo."},
};

class Echo final : public Effect
{
public:
    explicit Echo(int rate) : Effect("Echo", kEchoParameters, 5), m_Rate(rate)
    {
        // The longest delay is 5000 ms, so five seconds plus one sample hold any setting: 240001
        // floats at 48000 Hz.
        for (std::vector<float>& line : m_Lines)
            line.assign(size_t(rate) * 5 + 1, 0.0f);
        // The base constructor stores the defaults without calling Changed; without this call
        // m_Length would stay 1 instead of the 24000 samples that 500 ms take at 48000 Hz.
        Changed();
    }
    void Process(const float* in, float* out, unsigned int frames, int channels) override
    {
        const float decay = m_Values[1], dry = m_Values[3], wet = m_Values[4];
        for (unsigned int i = 0; i < frames; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const size_t at = size_t(i) * size_t(channels) + size_t(c);
                if (c >= 2)
                {
                    // Only two delay lines exist, so further channels pass through unchanged.
                    out[at] = in[at];
                    continue;
                }
                std::vector<float>& line = m_Lines[c];
                // The slot is read before it is overwritten, so it still holds what was stored
                // m_Length frames ago. Feeding it back times decay makes the repeats fade: with
                // decay 0.5 a click of 1 returns as 1, 0.5, 0.25, each times wet.
                const float delayed = line[m_Position];
                line[m_Position] = in[at] + delayed * decay;
                out[at] = in[at] * dry + delayed * wet;
            }
            // Both lines share one position, so it moves once per frame, after all channels are
            // done.
            if (++m_Position >= m_Length)
                m_Position = 0;
        }
    }

private:
    void Changed() override
    {
        // The length is a whole number of samples and at least 1, whatever the rate. A position
        // left beyond a shortened length goes back to the start, which keeps it inside the part in
        // use.
        m_Length = std::max<size_t>(1, size_t(double(m_Values[0]) * m_Rate / 1000.0));
        if (m_Position >= m_Length)
            m_Position = 0;
    }
    int m_Rate;
    std::vector<float> m_Lines[2];
    size_t m_Length = 1;
    size_t m_Position = 0;
};

// Chorus: three taps of a modulated delay (0 dry, 1-3 wet taps, 4 delay ms, 5 rate Hz, 6 depth, 7 feedback).
const FMOD_DSP_PARAMETERDESC kChorusParameters[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Level of the original signal."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Level of the first tap."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", "Level of the second tap (90 degrees)."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", "Level of the third tap (180 degrees)."},
    {0.0f, 100.0f, 40.0f, "Delay", "ms", "Chorus delay."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Modulation rate."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Modulation depth."},
    {0.0f, 1.0f, 0.0f, "Feedback", "", "Chorus feedback."},
};

class Chorus final : public Effect
{
public:
    explicit Chorus(int rate) : Effect("Chorus", kChorusParameters, 8), m_Rate(rate)
    {
        for (std::vector<float>& line : m_Lines)
            line.assign(size_t(rate) / 5 + 4, 0.0f); // 200 ms: delay plus full depth
    }
    void Process(const float* in, float* out, unsigned int frames, int channels) override
    {
        const float dry = m_Values[0];
        // The delay in samples: 40 ms at 48000 Hz are 1920. It is the centre the taps swing
        // around.
        const float delay = m_Values[4] * float(m_Rate) / 1000.0f;
        const float step = kTwoPi * m_Values[5] / float(m_Rate);
        const size_t size = m_Lines[0].size();
        for (unsigned int i = 0; i < frames; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const size_t at = size_t(i) * size_t(channels) + size_t(c);
                if (c >= 2)
                {
                    out[at] = in[at];
                    continue;
                }
                std::vector<float>& line = m_Lines[c];
                float sum = 0.0f;
                for (int tap = 0; tap < 3; ++tap)
                {
                    // The taps read the same line a quarter turn apart. With depth 0.03 a delay of
                    // 1920 samples swings by about 58 either way.
                    const float offset = delay * (1.0f + m_Values[6] * std::sin(m_Phase + float(tap) * kTwoPi / 4.0f));
                    // At least one sample back, because the slot at m_Position is not yet written
                    // for this frame; at most size - 2, so that a read never laps the line.
                    const float back = std::clamp(offset, 1.0f, float(size - 2));
                    // Adding size keeps the value positive before the modulo. Position 10, size
                    // 9604 and 1920.5 back give 7693.5: halfway between slots 7693 and 7694.
                    const float where = float(m_Position) + float(size) - back;
                    const size_t i0 = size_t(where) % size;
                    const float frac = where - std::floor(where);
                    sum += m_Values[1 + tap] * (line[i0] + frac * (line[(i0 + 1) % size] - line[i0]));
                }
                // Three taps with levels up to 1 can add up to three times the stored signal; the
                // division keeps the loop's gain no higher than the feedback setting.
                line[m_Position] = in[at] + sum * m_Values[7] / 3.0f;
                out[at] = in[at] * dry + sum;
            }
            m_Position = (m_Position + 1) % size;
            // Wrapping the phase keeps it small, so the tiny step is not lost to float rounding in
            // a long run.
            m_Phase += step;
            if (m_Phase > kTwoPi)
                m_Phase -= kTwoPi;
        }
    }

private:
    int m_Rate;
    std::vector<float> m_Lines[2];
    size_t m_Position = 0;
    float m_Phase = 0.0f;
};

const FMOD_DSP_PARAMETERDESC kDistortionParameters[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion level."},
};

class Distortion final : public Effect
{
public:
    Distortion() : Effect("Distortion", kDistortionParameters, 1) {}
    void Process(const float* in, float* out, unsigned int frames, int channels) override
    {
        // Level 1 would divide by zero in the next line; the cap limits k to about 1998.
        const float level = std::min(m_Values[0], 0.999f);
        // Level 0 gives k = 0, which leaves the signal as it is. Level 0.5 gives k = 2: a sample
        // of 0.1 becomes 0.3 / 1.2 = 0.25, while 1 stays 1, so quiet parts rise and peaks up to
        // full scale do not grow.
        const float k = 2.0f * level / (1.0f - level);
        for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
            out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    }
};

// The reverb unit's 14 parameters in the order the filters send them.
const FMOD_DSP_PARAMETERDESC kReverbParameters[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry level."},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room effect level."},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room effect high frequencies."},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Reverberation decay time."},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "High-frequency to mid-frequency decay time ratio."},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Early reflections level."},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "s", "Delay of the first reflection."},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Late reverberation level."},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Late reverberation delay."},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Echo density."},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Modal density."},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "Reference high frequency."},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Room effect low frequencies."},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "Reference low frequency."},
};

// Joins a dry copy of the input with a Reverberator. Values 0, 1, 3, 4 and 7 shape the sound; the
// others are stored and can be read back.
class SFXReverb final : public Effect
{
public:
    explicit SFXReverb(int rate) : Effect("SFX Reverb", kReverbParameters, 14), m_Reverb(rate) { Changed(); }
    void Process(const float* in, float* out, unsigned int frames, int channels) override
    {
        const float dry = FromMillibels(m_Values[0]);
        for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
            out[i] = in[i] * dry;
        // The Reverberator reads and writes pairs of samples, so any other layout gets the dry
        // signal alone. It adds to out, which is why the dry signal must be written first.
        if (channels != 2)
            return;
        m_Reverb.Process(in, out, frames, 1.0f);
    }

private:
    // Room and reverb levels add up in millibels, which multiplies their gains: -1000 and 200 make
    // -800.
    void Changed() override { m_Reverb.Configure(m_Values[3], m_Values[4], m_Values[1] + m_Values[7]); }
    Reverberator m_Reverb;
};
} // namespace

// The table is kept by pointer and must outlive the effect.
Effect::Effect(const char* name, const FMOD_DSP_PARAMETERDESC* descriptions, int count)
    : m_Name(name), m_Descriptions(descriptions), m_Count(std::min(count, kMaxParameters))
{
    for (int i = 0; i < m_Count; ++i)
        m_Values[i] = descriptions[i].defaultval;
}

void Effect::SetParameter(int index, float value)
{
    // Bad indices and non-finite values are dropped silently; a NaN would otherwise pass through
    // the clamp and stay in the delay lines.
    if (index < 0 || index >= m_Count || !std::isfinite(value))
        return;
    m_Values[index] = std::clamp(value, m_Descriptions[index].min, m_Descriptions[index].max);
    Changed();
}

std::unique_ptr<Effect> MakeEffect(FMOD_DSP_TYPE type, int sampleRate)
{
    switch (type)
    {
    case FMOD_DSP_TYPE_ECHO: return std::make_unique<Echo>(sampleRate);
    case FMOD_DSP_TYPE_CHORUS: return std::make_unique<Chorus>(sampleRate);
    case FMOD_DSP_TYPE_DISTORTION: return std::make_unique<Distortion>();
    case FMOD_DSP_TYPE_SFXREVERB: return std::make_unique<SFXReverb>(sampleRate);
    default: return nullptr;
    }
}

Reverberator::Reverberator(int sampleRate) : m_Rate(sampleRate)
{
    static const int kCombs[4] = {1116, 1188, 1277, 1356};
    static const int kAllPasses[2] = {556, 441};
    for (int c = 0; c < 2; ++c)
    {
        const int spread = c * 23; // decorrelates the two sides
        // Lengths are given for 44100 Hz and scaled: 1116 becomes 1214 at 48000 Hz, plus one, so
        // no line is ever empty for the modulo in Process.
        for (int k = 0; k < 4; ++k)
            m_Combs[c][k].buffer.assign(size_t((kCombs[k] + spread) * sampleRate / 44100) + 1, 0.0f);
        for (int k = 0; k < 2; ++k)
        {
            m_AllPasses[c][k].buffer.assign(size_t((kAllPasses[k] + spread) * sampleRate / 44100) + 1, 0.0f);
            m_AllPasses[c][k].feedback = 0.5f;
        }
    }
    // Leaves the reverb silent until it is given a level.
    Configure(1.0f, 0.5f, -10000.0f);
}

void Reverberator::Configure(float decayTime, float decayHFRatio, float wetMillibels)
{
    decayTime = std::max(decayTime, 0.1f);
    for (auto& side : m_Combs)
        for (Line& comb : side)
        {
            const float seconds = float(comb.buffer.size()) / float(m_Rate);
            // The gain for one trip round the line: 1215 samples at 48000 Hz take 25.3 ms, so a
            // decay of 1 s needs about 0.84. Longer lines get less, so that all combs fade
            // together.
            comb.feedback = std::pow(10.0f, -3.0f * seconds / decayTime); // −60 dB after decayTime
        }
    // A higher ratio damps less, letting high tones last: 0.5 gives 0.375, 2 gives 0.
    m_Damping = std::clamp(0.5f - 0.25f * decayHFRatio, 0.0f, 0.5f);
    // The bottom of the range is true silence, not a tiny gain. The quarter offsets the sum of
    // four combs.
    m_Wet = wetMillibels <= -10000.0f ? 0.0f : FromMillibels(wetMillibels) * 0.25f;
}

void Reverberator::Process(const float* in, float* out, unsigned int frames, float gain)
{
    const float level = m_Wet * gain;
    for (unsigned int i = 0; i < frames; ++i)
    {
        // Both sides are fed the same mono mix; their differing line lengths make the result
        // stereo.
        const float input = (in[size_t(i) * 2] + in[size_t(i) * 2 + 1]) * 0.5f;
        for (int c = 0; c < 2; ++c)
        {
            float sum = 0.0f;
            for (Line& comb : m_Combs[c])
            {
                const float y = comb.buffer[comb.position];
                // A one-pole low-pass inside the loop takes off more of the high tones on each
                // trip.
                comb.damped = y * (1.0f - m_Damping) + comb.damped * m_Damping;
                comb.buffer[comb.position] = input + comb.damped * comb.feedback;
                comb.position = (comb.position + 1) % comb.buffer.size();
                sum += y;
            }
            // The all-passes run one after the other on the combs' sum, thickening the echoes.
            for (Line& pass : m_AllPasses[c])
            {
                const float delayed = pass.buffer[pass.position];
                const float y = delayed - sum;
                pass.buffer[pass.position] = sum + delayed * pass.feedback;
                pass.position = (pass.position + 1) % pass.buffer.size();
                sum = y;
            }
            out[size_t(i) * 2 + size_t(c)] += sum * level;
        }
    }
}

// With min 10 and max 30, a listener at 25 gets 0.25. The min test comes first, so equal distances
// never reach the division.
float ZoneWeight(const FMOD_VECTOR& listener, const FMOD_VECTOR& zone, float minDistance, float maxDistance)
{
    const float dx = listener.x - zone.x, dy = listener.y - zone.y, dz = listener.z - zone.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d <= minDistance)
        return 1.0f;
    if (d >= maxDistance)
        return 0.0f;
    return (maxDistance - d) / (maxDistance - minDistance);
}
} // namespace soundeffects
