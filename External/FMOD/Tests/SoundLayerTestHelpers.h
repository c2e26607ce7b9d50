/*
 * Starts a sound system whose mix moves on when a test renders it, loads sounds from bytes held in
 * memory, and reduces rendered samples to a level and a pitch. A test starts the system, creates
 * and plays a sound, renders, then measures one side of the interleaved result. The mix clock is
 * joined from its two halves, so tests can reckon in whole frames.
 */
#pragma once
// Starting a loopback system and measuring rendered sound, for the layer's tests.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "External/FMOD/SoundLayer.h"

// A running system on the loopback output that renders only when a test asks.
inline FMOD::System* StartLoopbackSystem(int rate = 48000)
{
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK)
        return nullptr;
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setSoftwareFormat(rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setLoopbackTimeSource(nullptr, nullptr);
    if (system->init(64, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        // The caller gets only null, so a system that failed to start has to be released here.
        system->release();
        return nullptr;
    }
    return system;
}

inline FMOD_RESULT CreateFromMemory(FMOD::System* system, const std::vector<uint8_t>& bytes, FMOD_MODE mode, FMOD::Sound** sound)
{
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = unsigned(bytes.size());
    return system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &exinfo, sound);
}

inline uint64_t DSPClock(FMOD::System* system)
{
    unsigned hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    // Widened before the shift: hi 1 and lo 5 give 4294967301.
    return uint64_t(hi) << 32 | lo;
}

struct SignalMeasure
{
    double frequency = 0.0; // from rising zero crossings
    double rms = 0.0;
};

// One channel of interleaved values, frames [from, to).
inline SignalMeasure Measure(const float* values, int stride, int channel, size_t from, size_t to, int rate)
{
    SignalMeasure m;
    double sum = 0.0;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double v = values[i * size_t(stride) + size_t(channel)];
        sum += v * v;
        if (i > from)
        {
            const double before = values[(i - 1) * size_t(stride) + size_t(channel)];
            // Zero counts as risen, so -0.1, 0, 0.1 is one crossing.
            if (before < 0.0 && v >= 0.0)
            {
                if (crossings == 0)
                    first = i;
                last = i;
                ++crossings;
            }
        }
    }
    m.rms = to > from ? std::sqrt(sum / double(to - from)) : 0.0;
    // Crossings at 100, 200 and 300 span two periods: 2 * 48000 / 200 = 480 Hz.
    m.frequency = crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
    return m;
}
