#pragma once
// Measures sound for the audio tests: reads a RIFF WAVE file (16-bit PCM or
// 32-bit float, any channel count: the player's capture is float stereo)
// and measures a mono signal: RMS over a window, the power at a frequency
// (Goertzel, under a Hann window so a strong tone leaks little into its
// neighbours), the strongest of a set of candidate frequencies or of a range,
// and onsets (a window whose energy jumps by a factor over the previous
// window's). Clicks and noise stand out from tones after Differenced, a first
// difference that lifts each frequency by its own size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavtest
{
struct Wav
{
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

namespace detail
{
inline uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline uint16_t U16(const std::string& b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
} // namespace detail

// False for anything but a whole WAVE file of 16-bit PCM or 32-bit float
// samples; a data chunk cut short (a capture still being written) reads
// the whole frames it holds.
inline bool ParseWav(const std::string& bytes, Wav* out)
{
    using detail::U16;
    using detail::U32;
    *out = Wav();
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    int format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const size_t size = U32(bytes, at + 4), body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size())
        {
            format = U16(bytes, body);
            out->channels = U16(bytes, body + 2);
            out->rate = int(U32(bytes, body + 4));
            bits = U16(bytes, body + 14);
            if (format == 0xFFFE && size >= 40 && body + 40 <= bytes.size())
                format = U16(bytes, body + 24); // the extensible form's sub-format
        }
        else if (id == "data")
        {
            const bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
            if ((!pcm16 && !float32) || out->channels <= 0 || out->rate <= 0)
                return false;
            const size_t sampleBytes = size_t(bits / 8), frameBytes = sampleBytes * size_t(out->channels);
            const size_t frames = (std::min(size, bytes.size() - body)) / frameBytes;
            out->samples.resize(frames * size_t(out->channels));
            for (size_t i = 0; i < out->samples.size(); ++i)
            {
                if (float32)
                    std::memcpy(&out->samples[i], bytes.data() + body + i * 4, 4);
                else
                    out->samples[i] = float(int16_t(U16(bytes, body + i * 2))) / 32768.0f;
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// The channels' average, frame by frame.
inline std::vector<float> Mono(const Wav& wav)
{
    std::vector<float> mono(wav.Frames());
    for (size_t f = 0; f < mono.size(); ++f)
    {
        float sum = 0.0f;
        for (int c = 0; c < wav.channels; ++c)
            sum += wav.samples[f * size_t(wav.channels) + size_t(c)];
        mono[f] = sum / float(wav.channels);
    }
    return mono;
}

// Samples [from, from + count) clipped to the signal; 0 for an empty range.
inline double Rms(const std::vector<float>& mono, size_t from, size_t count)
{
    const size_t end = std::min(mono.size(), from + count);
    if (from >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < end; ++i)
        sum += double(mono[i]) * mono[i];
    return std::sqrt(sum / double(end - from));
}

// One RMS per whole window of `window` samples.
inline std::vector<double> RmsPerWindow(const std::vector<float>& mono, size_t window)
{
    std::vector<double> out;
    for (size_t from = 0; window > 0 && from + window <= mono.size(); from += window)
        out.push_back(Rms(mono, from, window));
    return out;
}

// The Hann-windowed power at frequency in samples [from, from + count),
// scaled so that a sine of amplitude a centred on the frequency gives about
// a² / 4 whatever the count.
inline double TonePower(const std::vector<float>& mono, size_t from, size_t count, double frequency, int rate)
{
    const size_t end = std::min(mono.size(), from + count);
    if (from >= end || rate <= 0)
        return 0.0;
    const size_t n = end - from;
    const double pi = std::acos(-1.0);
    const double coefficient = 2.0 * std::cos(2.0 * pi * frequency / rate);
    double s1 = 0.0, s2 = 0.0, gain = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n - 1)) : 1.0;
        gain += w;
        const double s = double(mono[from + i]) * w + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return gain > 0.0 ? power / (gain * gain) : 0.0;
}

// The candidate with the most power in the window (0 for no candidates).
inline double DominantFrequency(const std::vector<float>& mono, size_t from, size_t count, int rate, const std::vector<double>& candidates)
{
    double best = 0.0, bestPower = -1.0;
    for (double f : candidates)
        if (const double p = TonePower(mono, from, count, f, rate); p > bestPower)
            best = f, bestPower = p;
    return best;
}

// The strongest frequency of [low, high] in steps of step Hz.
inline double PeakFrequency(const std::vector<float>& mono, size_t from, size_t count, int rate, double low, double high, double step)
{
    std::vector<double> candidates;
    for (double f = low; f <= high + step * 0.5; f += step)
        candidates.push_back(f);
    return DominantFrequency(mono, from, count, rate, candidates);
}

// x[i] − x[i − 1] (the first sample kept).
inline std::vector<float> Differenced(const std::vector<float>& mono)
{
    std::vector<float> out(mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        out[i] = i == 0 ? mono[0] : mono[i] - mono[i - 1];
    return out;
}

// The first sample of each window of `window` samples whose energy (mean
// square) exceeds both floor² and factor times the previous window's; a
// rise over several windows in a row counts once, at its first.
inline std::vector<size_t> Onsets(const std::vector<float>& mono, size_t window, double factor, double floor)
{
    const std::vector<double> rms = RmsPerWindow(mono, window);
    std::vector<size_t> out;
    bool rising = false;
    for (size_t k = 0; k < rms.size(); ++k)
    {
        const double energy = rms[k] * rms[k], previous = k > 0 ? rms[k - 1] * rms[k - 1] : 0.0;
        const bool onset = rms[k] > floor && energy > factor * previous;
        if (onset && !rising)
            out.push_back(k * window);
        rising = onset;
    }
    return out;
}
} // namespace wavtest
