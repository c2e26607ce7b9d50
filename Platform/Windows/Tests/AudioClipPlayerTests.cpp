// Scripts that make and play audio, as a user gets them: the real player in
// batch mode (no sound device here: the loopback output) on data folders
// the writer makes. The "AudioClipMaker" script calls AudioClip.Create with
// a PCM reader in its first frame, reads part of the clip back with GetData,
// logs what it saw and quits; the "AudioSourcePlayer" script plays a tone
// through an AudioSource segment by segment while the player writes its
// output to the file VELKA_AUDIO_CAPTURE names, which the test measures;
// the "MixerProbe" script does the same through a mixer's group, driving the
// mixer's exposed volume and snapshots; the "FilteredTone" script plays a
// clip it filled with SetData through a low-pass filter beside a delayed
// second source, cuts to a snapshot and reads the spectrum. The demo plays
// its tune while its bodies knock on the ground and the ramp: the test
// finds each note at its frequency and a knock at each collision's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/AudioMixerGame.h"
#include "Platform/Windows/Fixtures/AudioSourceGame.h"
#include "Platform/Windows/Fixtures/FilteredToneGame.h"

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/DemoTune.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/WavAnalysisTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AudioClipPlayer, AScriptMakesAClipFilledByItsReaderAndReadsItBack)
{
    TemporaryFolder folder{"velka-audioclip-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "audio-clip-maker");
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    // 8820 frames read through the reader; frames 100 to 103 hold 0, 0.25, 0.5, 0.75.
    EXPECT_TRUE(playertest::Has(
        log, "AudioClipMaker: made Made samples 8820 channels 1 frequency 44100 reads 8820 data True 0,0.25,0.5,0.75 state Loaded"))
        << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
}

namespace
{
struct CapturedTone
{
    double frequency = 0.0;
    double rmsLeft = 0.0;
    double rmsRight = 0.0;
};

// Frames [from, from + count) of the interleaved stereo capture.
CapturedTone MeasureCapture(const std::vector<float>& stereo, size_t from, size_t count, int rate)
{
    CapturedTone tone;
    if ((from + count) * 2 > stereo.size() || count < 2)
        return tone;
    double left = 0.0, right = 0.0;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        const double l = stereo[i * 2], r = stereo[i * 2 + 1];
        left += l * l;
        right += r * r;
        const double mono = l + r, previous = double(stereo[(i - 1) * 2]) + stereo[(i - 1) * 2 + 1];
        if (i > from && previous < 0.0 && mono >= 0.0)
        {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    tone.rmsLeft = std::sqrt(left / double(count));
    tone.rmsRight = std::sqrt(right / double(count));
    tone.frequency = crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
    return tone;
}

// The interleaved stereo float samples of a capture, with its rate.
bool ReadCapture(const std::string& wav, uint32_t* rate, std::vector<float>* stereo)
{
    if (wav.size() <= 44)
        return false;
    std::memcpy(rate, wav.data() + 24, 4);
    stereo->resize((wav.size() - 44) / sizeof(float));
    std::memcpy(stereo->data(), wav.data() + 44, stereo->size() * sizeof(float));
    return true;
}
} // namespace

TEST(AudioSourcePlayer, ATonePlayedThroughASourceHasItsPitchGainPanDistanceAndDoppler)
{
    TemporaryFolder folder{"velka-audiosource-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string capture = folder.PathOf("capture.wav");
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "audio-source", {{"VELKA_AUDIO_CAPTURE", capture}});
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "AudioSourcePlayer: done playing True volume 1 spatialBlend 1")) << log;

    // Where each segment starts on the sound system's clock.
    std::map<std::string, double> starts;
    std::vector<double> clocks;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find("AudioSourcePlayer: segment ");
        if (at == std::string::npos)
            continue;
        std::istringstream fields(line.substr(at + std::strlen("AudioSourcePlayer: segment ")));
        std::string name, dsp;
        double seconds = -1.0;
        fields >> name >> dsp >> seconds;
        starts[name] = seconds;
        clocks.push_back(seconds);
    }
    ASSERT_EQ(clocks.size(), 6u) << log;
    // The clock rises by the frames' time: a segment's frames at 50 a second (the first segment's frame time may differ).
    const double segmentSeconds = double(AudioSourceGame::kSegmentFrames) / AudioSourceGame::kFramesPerSecond;
    for (size_t i = 2; i < clocks.size(); ++i)
        EXPECT_NEAR(clocks[i] - clocks[i - 1], segmentSeconds, 0.001) << "segment " << i;

    uint32_t rate = 0;
    std::vector<float> stereo;
    ASSERT_TRUE(ReadCapture(ReadFileOrMissing(capture), &rate, &stereo)) << "no capture";
    ASSERT_GT(rate, 8000u);

    // A tenth of a second (44 whole periods of 440 Hz) from three frames into the segment.
    auto segment = [&](const char* name) {
        EXPECT_TRUE(starts.count(name)) << name;
        const size_t from = size_t((starts[name] + 3.0 / AudioSourceGame::kFramesPerSecond) * rate);
        return MeasureCapture(stereo, from, rate / 10, int(rate));
    };
    const CapturedTone full = segment("full");
    const CapturedTone half = segment("half");
    const CapturedTone left = segment("left");
    const CapturedTone nearby = segment("near");
    const CapturedTone far = segment("far");
    const CapturedTone moving = segment("moving");
    EXPECT_NEAR(full.frequency, AudioSourceGame::kFrequency, AudioSourceGame::kFrequency * 0.005);
    EXPECT_GT(full.rmsLeft, 0.1);
    EXPECT_NEAR(full.rmsRight, full.rmsLeft, full.rmsLeft * 0.01); // centred
    EXPECT_NEAR(half.rmsLeft, full.rmsLeft / 2.0, full.rmsLeft / 2.0 * 0.01);
    EXPECT_NEAR(half.rmsRight, full.rmsRight / 2.0, full.rmsRight / 2.0 * 0.01);
    EXPECT_LT(left.rmsRight, full.rmsRight * 0.001) << "panStereo -1 leaves the right side silent";
    EXPECT_GT(left.rmsLeft, full.rmsLeft);
    // Logarithmic rolloff with minimum distance 1: 1 / 10 at 10 m.
    EXPECT_NEAR(far.rmsLeft / nearby.rmsLeft, 0.1, 0.1 * 0.01);
    EXPECT_NEAR(nearby.frequency, AudioSourceGame::kFrequency, AudioSourceGame::kFrequency * 0.005);
    // Moving away from a still listener: f · c / (c + v).
    const double doppler =
        AudioSourceGame::kFrequency * AudioSourceGame::kSpeedOfSound / (AudioSourceGame::kSpeedOfSound + AudioSourceGame::kSpeed);
    EXPECT_NEAR(moving.frequency, doppler, doppler * 0.005);
}

TEST(AudioMixerPlayer, AToneThroughAMixerGroupFollowsTheExposedVolumeAndTheSnapshots)
{
    TemporaryFolder folder{"velka-audiomixer-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaAudioMixer", VELKA_AUDIOMIXER_DATA_FOLDER);
    const std::string capture = folder.PathOf("capture.wav");
    const playertest::PlayerRun run =
        playertest::RunPlayer(copy, folder.PathOf("console.txt"), {"-batchmode"},
                              {{"XDG_CONFIG_HOME", folder.PathOf("config")}, {"VELKA_AUDIO_CAPTURE", capture}}, folder.Path().string());
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "Mixer is not initialized")) << log;
    EXPECT_TRUE(playertest::Has(log, "MixerProbe: output Music of Mixer found 1 same True")) << log;
    EXPECT_TRUE(playertest::Has(log, "MixerProbe: done playing True output Music")) << log;

    // Each segment's first frame and clock, and the exposed volume read back in it.
    struct Segment
    {
        int frame = -1;
        double dsp = -1.0;
        double level = 1.0; // dB; 1 = not announced
    };
    std::map<std::string, Segment> segments;
    std::vector<std::string> order;
    std::map<int, double> steps; // the loud segment's frames
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (const size_t at = line.find("MixerProbe: segment "); at != std::string::npos)
        {
            std::istringstream fields(line.substr(at + std::strlen("MixerProbe: segment ")));
            std::string name, atWord, frameWord, dspWord;
            fields >> name;
            fields >> atWord >> frameWord >> segments[name].frame >> dspWord >> segments[name].dsp;
            order.push_back(name);
        }
        else if (const size_t levelAt = line.find("MixerProbe: level "); levelAt != std::string::npos)
        {
            std::istringstream fields(line.substr(levelAt + std::strlen("MixerProbe: level ")));
            std::string name, parameter;
            fields >> name >> parameter >> segments[name].level;
        }
        else if (const size_t stepAt = line.find("MixerProbe: step "); stepAt != std::string::npos)
        {
            std::istringstream fields(line.substr(stepAt + std::strlen("MixerProbe: step ")));
            int frame = -1;
            std::string parameter;
            fields >> frame >> parameter >> steps[frame];
        }
    }
    const std::vector<std::string> expectedOrder = {"full", "exposed", "lower", "quiet", "loud"};
    ASSERT_EQ(order, expectedOrder) << log;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const Segment& segment = segments[order[i]];
        EXPECT_EQ(segment.frame, int(i) * AudioMixerGame::kSegmentFrames) << order[i];
        if (i >= 2) // the first segment's frame time may differ
        {
            EXPECT_NEAR(segment.dsp - segments[order[i - 1]].dsp, double(AudioMixerGame::kSegmentFrames) / AudioMixerGame::kFramesPerSecond,
                        0.001)
                << order[i];
        }
    }
    // What the script read back: the override, else the snapshot's value.
    EXPECT_FLOAT_EQ(segments["full"].level, 0.0f);
    EXPECT_FLOAT_EQ(segments["exposed"].level, -6.0f);
    EXPECT_FLOAT_EQ(segments["lower"].level, -12.0f);
    EXPECT_FLOAT_EQ(segments["quiet"].level, -6.0f);
    EXPECT_FLOAT_EQ(segments["loud"].level, 0.0f);

    // The transition from "Quiet" to "Loud", one update a frame: each frame
    // moves the volume by the frame's share of the distance, until it
    // arrives. Whether the frame's update runs before the script's shifts
    // the steps by one frame.
    ASSERT_EQ(steps.size(), size_t(AudioMixerGame::kStepFrames)) << log;
    const double step = -AudioMixerGame::kQuietMusicVolume / (AudioMixerGame::kFadeSeconds * AudioMixerGame::kFramesPerSecond);
    const int shift = int(std::lround((steps.begin()->second - AudioMixerGame::kQuietMusicVolume) / step)) - steps.begin()->first;
    EXPECT_TRUE(shift == 0 || shift == -1) << shift;
    for (const auto& [frame, volume] : steps)
    {
        const double expected = std::min(0.0, AudioMixerGame::kQuietMusicVolume + step * (frame + shift));
        EXPECT_NEAR(volume, expected, 1e-3) << "frame " << frame;
    }

    uint32_t rate = 0;
    std::vector<float> stereo;
    ASSERT_TRUE(ReadCapture(ReadFileOrMissing(capture), &rate, &stereo)) << "no capture";
    ASSERT_GT(rate, 8000u);
    // A tenth of a second (44 whole periods of 440 Hz) from halfway into the
    // segment, when a change and the loud segment's transition have settled.
    auto measure = [&](const std::string& name) {
        const double from = segments[name].dsp + double(AudioMixerGame::kLevelFrame) / AudioMixerGame::kFramesPerSecond;
        return MeasureCapture(stereo, size_t(from * rate), rate / 10, int(rate));
    };
    static_assert(AudioMixerGame::kFadeSeconds < double(AudioMixerGame::kLevelFrame) / AudioMixerGame::kFramesPerSecond);
    const CapturedTone full = measure("full");
    EXPECT_NEAR(full.frequency, AudioMixerGame::kFrequency, AudioMixerGame::kFrequency * 0.005);
    ASSERT_GT(full.rmsLeft, 0.1);
    EXPECT_NEAR(full.rmsRight, full.rmsLeft, full.rmsLeft * 0.01);
    // The gain of each segment against the full one: the Music group's volume
    // (the announced level) and, in "quiet", the master's −6 dB as well.
    const double masterQuiet = std::pow(10.0, AudioMixerGame::kQuietMusicVolume / 20.0);
    const std::pair<const char*, double> cases[] = {
        {"exposed", std::pow(10.0, segments["exposed"].level / 20.0)},
        {"lower", std::pow(10.0, segments["lower"].level / 20.0)},
        {"quiet", std::pow(10.0, segments["quiet"].level / 20.0) * masterQuiet},
        {"loud", std::pow(10.0, segments["loud"].level / 20.0)},
    };
    for (const auto& [name, gain] : cases)
    {
        const CapturedTone tone = measure(name);
        EXPECT_NEAR(tone.rmsLeft / full.rmsLeft, gain, gain * 0.01) << name;
        EXPECT_NEAR(tone.rmsRight / full.rmsRight, gain, gain * 0.01) << name;
    }
    // −6 dB is half the amplitude.
    EXPECT_NEAR(measure("exposed").rmsLeft / full.rmsLeft, 0.5, 0.5 * 0.01);
}

TEST(FilteredTonePlayer, ASetDataToneIsLowPassedBesideADelayedSourceAndFollowsTheSnapshot)
{
    namespace game = FilteredToneGame;
    TemporaryFolder folder{"velka-filteredtone-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string capture = folder.PathOf("capture.wav");
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "filtered-tone", {{"VELKA_AUDIO_CAPTURE", capture}});
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "FilteredTone: clip Sine samples 44100 set True back True cutoff 500")) << log;
    EXPECT_TRUE(playertest::Has(log, "FilteredTone: done playing True True")) << log;

    // The clocks the script logged when it started the second source and cut to the snapshot, and the spectrum's peak.
    double delayedAt = -1.0, delay = -1.0, snapshotAt = -1.0;
    int peak = -1, bands = 0;
    std::string level;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (const size_t at = line.find("FilteredTone: delayed at dsp "); at != std::string::npos)
        {
            std::istringstream fields(line.substr(at + std::strlen("FilteredTone: delayed at dsp ")));
            std::string by;
            fields >> delayedAt >> by >> delay;
        }
        else if (const size_t snapAt = line.find("FilteredTone: snapshot Quiet at dsp "); snapAt != std::string::npos)
            std::istringstream(line.substr(snapAt + std::strlen("FilteredTone: snapshot Quiet at dsp "))) >> snapshotAt;
        else if (const size_t peakAt = line.find("FilteredTone: spectrum peak "); peakAt != std::string::npos)
        {
            std::istringstream fields(line.substr(peakAt + std::strlen("FilteredTone: spectrum peak ")));
            std::string of, levelWord;
            fields >> peak >> of >> bands >> levelWord >> level;
        }
    }
    ASSERT_GE(delayedAt, 0.0) << log;
    ASSERT_GT(snapshotAt, delayedAt) << log;
    EXPECT_EQ(delay, game::kDelaySeconds);

    uint32_t rate = 0;
    std::vector<float> stereo;
    ASSERT_TRUE(ReadCapture(ReadFileOrMissing(capture), &rate, &stereo)) << "no capture";
    ASSERT_GT(rate, 8000u);

    // The second source (hard right) is silent until the delay's frame on the
    // sound system's clock, then starts its sine at phase 0.
    const size_t start = size_t(std::llround((delayedAt + game::kDelaySeconds) * rate));
    ASSERT_LT(start * 2, stereo.size());
    size_t first = 0;
    while (first * 2 + 1 < stereo.size() && std::fabs(stereo[first * 2 + 1]) < 1e-3f)
        ++first;
    EXPECT_GE(first + 2, start) << "the second source started early";
    EXPECT_LE(first, start + 2) << "the second source started late";

    // With both playing: the left side is the right side's tone through a
    // second-order Butterworth low-pass (the pan law is symmetric), whose
    // gain through the bilinear transform is 1 / sqrt(1 + r^4), r the warped
    // tone over the warped cut-off.
    const auto window = [&](double from) { return MeasureCapture(stereo, size_t(from * rate), rate / 10, int(rate)); };
    const CapturedTone both = window(snapshotAt - 0.15);
    const double warped = std::tan(M_PI * game::kFrequency / rate) / std::tan(M_PI * game::kCutoff / rate);
    const double lowPass = 1.0 / std::sqrt(1.0 + warped * warped * warped * warped);
    ASSERT_GT(both.rmsRight, 0.1);
    EXPECT_NEAR(both.frequency, game::kFrequency, game::kFrequency * 0.005);
    EXPECT_NEAR(both.rmsLeft / both.rmsRight, lowPass, lowPass * 0.01);

    // "Quiet" lowers the Music group and the master by 6 dB each, both sides alike.
    const CapturedTone quiet = window(snapshotAt + 0.1);
    const double quietGain = std::pow(10.0, 2.0 * game::kQuietVolume / 20.0);
    EXPECT_NEAR(quiet.rmsLeft / both.rmsLeft, quietGain, quietGain * 0.01);
    EXPECT_NEAR(quiet.rmsRight / both.rmsRight, quietGain, quietGain * 0.01);

    // Band i of N spans i · rate / 2N: the tone's band holds the peak.
    EXPECT_EQ(bands, game::kSpectrumBands);
    EXPECT_EQ(level, "True");
    EXPECT_NEAR(peak, game::kFrequency * 2.0 * game::kSpectrumBands / rate, 1.0);
}

namespace
{
// The game director's stored frame rate of game time.
constexpr int kDemoFramesPerSecond = 50;

struct DemoSound
{
    std::string log;
    wavtest::Wav wav;
    int tuneFrame = -1; // the frame the tune started in
    struct Collision
    {
        int frame;
        float x; // the body's, where it was dropped from: left of the camera below 0
    };
    std::vector<Collision> collisions; // one a collision the scene logged
};

// The demo of the build's data folder, in batch mode with its mix captured.
DemoSound RunDemoWithCapture(const TemporaryFolder& folder, std::vector<std::string> arguments)
{
    DemoSound out;
    const std::string capture = folder.PathOf("capture.wav");
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaPlayer", VELKA_DEMO_DATA_FOLDER);
    const playertest::PlayerRun run =
        playertest::RunPlayer(copy, folder.PathOf("console.txt"), std::move(arguments), {{"VELKA_AUDIO_CAPTURE", capture}}, "", 60);
    out.log = run.Output();
    EXPECT_TRUE(run.exit.Exited(0)) << out.log;
    EXPECT_TRUE(wavtest::ParseWav(ReadFileOrMissing(capture), &out.wav)) << "no capture";
    std::istringstream lines(run.log);
    const std::string collision = ": OnCollisionEnter ", inFrame = " in frame ", dropped = ": Awake - dropped from (";
    std::map<std::string, float> dropX;
    for (std::string line; std::getline(lines, line);)
    {
        if (const size_t at = line.find(dropped); at != std::string::npos)
            dropX[line.substr(0, at)] = std::strtof(line.c_str() + at + dropped.size(), nullptr);
        else if (const size_t name = line.find(collision); name != std::string::npos && line.find(inFrame) != std::string::npos)
        {
            const auto x = dropX.find(line.substr(0, name));
            EXPECT_NE(x, dropX.end()) << line;
            out.collisions.push_back({std::atoi(line.c_str() + line.find(inFrame) + inFrame.size()), x != dropX.end() ? x->second : 0.0f});
        }
        else if (line.find(DemoTune::kClipName) != std::string::npos && line.find(inFrame) != std::string::npos)
            out.tuneFrame = std::atoi(line.c_str() + line.find(inFrame) + inFrame.size());
    }
    return out;
}

// Checks the captured mix: the tune's notes at their frequencies from the
// frame it started in, and a knock at each collision's frame on its body's
// side.
void ExpectTuneAndKnocks(const DemoSound& sound)
{
    const int rate = sound.wav.rate;
    ASSERT_GT(rate, 8000);
    ASSERT_EQ(sound.wav.channels, 2);
    const std::vector<float> mono = wavtest::Mono(sound.wav);
    const double frameSeconds = 1.0 / kDemoFramesPerSecond;
    // The game runs its frames at a fixed rate and the loopback mix follows
    // game time, so the capture lasts the game's frames.
    EXPECT_NEAR(double(mono.size()) / rate, DemoGame::kFramesToRun * frameSeconds, 2 * frameSeconds) << sound.log;
    ASSERT_GT(wavtest::Rms(mono, 0, mono.size()), 0.01) << "silent";

    // The first sound is the tune's first note, in the frame it started in.
    ASSERT_GE(sound.tuneFrame, 1) << sound.log;
    const size_t millisecond = size_t(rate / 1000);
    const std::vector<double> rms = wavtest::RmsPerWindow(mono, millisecond);
    size_t first = 0;
    while (first < rms.size() && rms[first] < 0.005)
        ++first;
    const double tuneStart = double(first * millisecond) / rate;
    const double tuneFrameStart = (sound.tuneFrame - 1) * frameSeconds;
    EXPECT_NEAR(tuneStart, tuneFrameStart, frameSeconds);

    std::vector<double> frequencies;
    for (const DemoTune::Note& note : DemoTune::kNotes)
        frequencies.push_back(note.frequency);
    for (const DemoTune::Note& note : DemoTune::kNotes)
    {
        SCOPED_TRACE(note.frequency);
        const size_t from = size_t((tuneStart + note.start + note.length / 2.0 - 0.05) * rate);
        ASSERT_LT(from + size_t(rate / 10), mono.size());
        EXPECT_EQ(wavtest::DominantFrequency(mono, from, size_t(rate / 10), rate, frequencies), note.frequency);
    }

    // Knocks stand out of the tune's tones after a first difference. The
    // note starts are onsets too; a collision and a note in one window
    // count once.
    ASSERT_FALSE(sound.collisions.empty()) << sound.log;
    const size_t window = size_t(rate / 200);
    std::vector<double> expected;
    for (const DemoTune::Note& note : DemoTune::kNotes)
        expected.push_back(tuneStart + note.start);
    for (const DemoSound::Collision& c : sound.collisions)
        expected.push_back(tuneStart - tuneFrameStart + (c.frame - 1) * frameSeconds);
    std::sort(expected.begin(), expected.end());
    std::vector<double> merged;
    for (double t : expected)
        if (merged.empty() || t - merged.back() > frameSeconds)
            merged.push_back(t);
    std::vector<double> onsets;
    for (size_t at : wavtest::Onsets(wavtest::Differenced(mono), window, 4.0, 0.002))
        onsets.push_back(double(at) / rate);
    ASSERT_EQ(onsets.size(), merged.size()) << ::testing::PrintToString(onsets) << " expected " << ::testing::PrintToString(merged);
    for (size_t i = 0; i < merged.size(); ++i)
        EXPECT_NEAR(onsets[i], merged[i], frameSeconds + double(window) / rate) << i;

    // Each knock sounds from its body's side of the camera (the 2D tune is
    // centred): the first difference is stronger on that side.
    std::vector<float> left(mono.size()), right(mono.size());
    for (size_t f = 0; f < mono.size(); ++f)
        left[f] = sound.wav.samples[f * 2], right[f] = sound.wav.samples[f * 2 + 1];
    const std::vector<float> leftEdges = wavtest::Differenced(left), rightEdges = wavtest::Differenced(right);
    for (const DemoSound::Collision& c : sound.collisions)
    {
        SCOPED_TRACE(c.frame);
        const size_t at = size_t((tuneStart - tuneFrameStart + (c.frame - 1) * frameSeconds) * rate), count = size_t(rate / 50);
        const double l = wavtest::Rms(leftEdges, at, count), r = wavtest::Rms(rightEdges, at, count);
        EXPECT_GT(c.x < 0.0f ? l : r, 1.5 * (c.x < 0.0f ? r : l)) << "left " << l << " right " << r << " x " << c.x;
    }
}
} // namespace

TEST(DemoSoundPlayer, TheDemoPlaysItsTuneAndAKnockAtEachCollision)
{
    TemporaryFolder folder{"velka-demo-sound"};
    ASSERT_TRUE(folder.IsValid());
    const DemoSound sound = RunDemoWithCapture(folder, {"-batchmode"});
    ExpectTuneAndKnocks(sound);
}

TEST(DemoSoundPlayer, WithoutGraphicsTheDemoStillWritesItsSound)
{
    TemporaryFolder folder{"velka-demo-sound-nographics"};
    ASSERT_TRUE(folder.IsValid());
    const DemoSound sound = RunDemoWithCapture(folder, {"-batchmode", "-nographics"});
    EXPECT_TRUE(playertest::Has(sound.log, "NullGfxDevice")) << sound.log;
    ExpectTuneAndKnocks(sound);
}
