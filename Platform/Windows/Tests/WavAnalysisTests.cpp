// The audio tests' measures on signals made here: WAV files of the fixture
// writer, sums of tones, clicks at known samples and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "Platform/Windows/Tests/WavAnalysisTestSupport.h"

namespace
{
constexpr int kRate = 44100;

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// a · sin(2π f t) added onto the signal.
void AddTone(std::vector<float>& signal, double frequency, double amplitude)
{
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += float(amplitude * std::sin(2.0 * pi * frequency * double(i) / kRate));
}

// Two milliseconds of noise in [-height, height], as a knock starts.
void AddClick(std::vector<float>& signal, size_t at, float height)
{
    uint32_t state = uint32_t(at) * 2654435761u + 1u;
    for (size_t i = 0; i < kRate / 500 && at + i < signal.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        signal[at + i] += height * (float(state >> 8) / float(1u << 23) - 1.0f);
    }
}
} // namespace

TEST(WavAnalysis, ReadsIntegerAndFloatWavesAndRefusesOtherBytes)
{
    const std::vector<float> stereo = MakeSine(1000, 2, kRate, 440.0, 0.5);
    struct Case
    {
        int bits;
        AudioFixtureSampleKind kind;
        float tolerance;
    };
    for (const Case c : {Case{16, kAudioFixtureInt, 1.0f / 16384.0f}, Case{32, kAudioFixtureFloat, 0.0f}})
    {
        SCOPED_TRACE(c.bits);
        wavtest::Wav wav;
        ASSERT_TRUE(wavtest::ParseWav(AsString(WriteWAVFile(stereo, 2, kRate, c.bits, c.kind)), &wav));
        EXPECT_EQ(wav.rate, kRate);
        EXPECT_EQ(wav.channels, 2);
        ASSERT_EQ(wav.Frames(), 1000u);
        for (size_t i : {size_t(0), size_t(17), size_t(1999)})
            EXPECT_NEAR(wav.samples[i], stereo[i], c.tolerance) << i;
        const std::vector<float> mono = wavtest::Mono(wav);
        EXPECT_NEAR(mono[17], stereo[34], c.tolerance);
    }
    // 8-bit samples, a header alone and other bytes are refused.
    wavtest::Wav wav;
    EXPECT_FALSE(wavtest::ParseWav(AsString(WriteWAVFile(stereo, 2, kRate, 8)), &wav));
    EXPECT_FALSE(wavtest::ParseWav(AsString(WriteWAVFile(stereo, 2, kRate, 16)).substr(0, 36), &wav));
    EXPECT_FALSE(wavtest::ParseWav(AsString(WriteAIFFFile(stereo, 2, kRate, 16)), &wav));
    EXPECT_FALSE(wavtest::ParseWav("", &wav));
    // A data chunk cut short keeps its whole frames.
    const std::string cut = AsString(WriteWAVFile(stereo, 2, kRate, 16));
    ASSERT_TRUE(wavtest::ParseWav(cut.substr(0, cut.size() - 5), &wav));
    EXPECT_EQ(wav.Frames(), 998u);
}

TEST(WavAnalysis, MeasuresTheLevelAndTheStrongestToneOfASum)
{
    std::vector<float> signal(kRate / 2, 0.0f);
    AddTone(signal, 440.0, 0.5);
    AddTone(signal, 1000.0, 0.2);
    const size_t count = kRate / 10;
    // Uncorrelated tones: their powers add.
    EXPECT_NEAR(wavtest::Rms(signal, 0, signal.size()), std::sqrt(0.5 * 0.5 / 2 + 0.2 * 0.2 / 2), 1e-3);
    EXPECT_NEAR(wavtest::TonePower(signal, 1000, count, 440.0, kRate), 0.5 * 0.5 / 4, 0.01);
    EXPECT_NEAR(wavtest::TonePower(signal, 1000, count, 1000.0, kRate), 0.2 * 0.2 / 4, 0.002);
    EXPECT_LT(wavtest::TonePower(signal, 1000, count, 700.0, kRate), 1e-5);
    EXPECT_EQ(wavtest::DominantFrequency(signal, 1000, count, kRate, {300.0, 440.0, 1000.0}), 440.0);
    EXPECT_EQ(wavtest::DominantFrequency(signal, 1000, count, kRate, {1000.0, 1500.0}), 1000.0);
    EXPECT_NEAR(wavtest::PeakFrequency(signal, 1000, count, kRate, 600.0, 1500.0, 0.5), 1000.0, 0.5);
    EXPECT_NEAR(wavtest::PeakFrequency(signal, 1000, count, kRate, 200.0, 1500.0, 0.5), 440.0, 0.5);
    // Per window, and past the end.
    const std::vector<double> windows = wavtest::RmsPerWindow(signal, count);
    ASSERT_EQ(windows.size(), 5u);
    for (double rms : windows)
        EXPECT_NEAR(rms, windows[0], windows[0] * 0.01);
    EXPECT_EQ(wavtest::Rms(signal, signal.size(), count), 0.0);
    const std::vector<float> silence(count, 0.0f);
    EXPECT_EQ(wavtest::Rms(silence, 0, count), 0.0);
    EXPECT_EQ(wavtest::TonePower(silence, 0, count, 440.0, kRate), 0.0);
}

TEST(WavAnalysis, FindsClicksAtTheirSamplesOnSilenceAndOverATune)
{
    const size_t window = kRate / 100;
    const std::vector<size_t> clicks = {5000, 12345, 30000};
    struct Case
    {
        const char* name;
        double toneAmplitude;
        bool differenced;
    };
    for (const Case c : {Case{"silence", 0.0, false}, Case{"tune", 0.3, true}})
    {
        SCOPED_TRACE(c.name);
        std::vector<float> signal(kRate, 0.0f);
        AddTone(signal, 880.0, c.toneAmplitude);
        // A steady tone alone: no onset but its start.
        const std::vector<float> quiet = c.differenced ? wavtest::Differenced(signal) : signal;
        EXPECT_LE(wavtest::Onsets(quiet, window, 4.0, 1e-3).size(), 1u);
        for (size_t at : clicks)
            AddClick(signal, at, 0.2f);
        const std::vector<float> measured = c.differenced ? wavtest::Differenced(signal) : signal;
        std::vector<size_t> onsets = wavtest::Onsets(measured, window, 4.0, 1e-3);
        // Over a tone the first window is an onset too: the tone's start.
        if (c.toneAmplitude > 0.0 && !onsets.empty() && onsets[0] == 0)
            onsets.erase(onsets.begin());
        ASSERT_EQ(onsets.size(), clicks.size());
        for (size_t i = 0; i < clicks.size(); ++i)
            EXPECT_NEAR(double(onsets[i]), double(clicks[i]), double(window)) << i;
    }
    // Without the difference the tone hides the clicks.
    std::vector<float> signal(kRate, 0.0f);
    AddTone(signal, 880.0, 0.3);
    for (size_t at : clicks)
        AddClick(signal, at, 0.2f);
    EXPECT_LE(wavtest::Onsets(signal, window, 4.0, 1e-3).size(), 1u);
    // Silence has none.
    EXPECT_TRUE(wavtest::Onsets(std::vector<float>(kRate, 0.0f), window, 4.0, 1e-3).empty());
}
