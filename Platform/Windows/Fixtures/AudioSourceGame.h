#pragma once
// A game that plays a tone through an AudioSource: a listener at the origin
// ("Ears") and a 2D source that does not play on awake ("Speaker") with the
// "AudioSourcePlayer" script, which makes a 440 Hz clip (amplitude 0.5,
// 44100 Hz, looping), plays it and, at 50 frames a second, changes it every
// 10 frames, logging each segment with AudioSettings.dspTime
// ("AudioSourcePlayer: segment <name> dsp <seconds>"): full, half (volume
// 0.5), left (panStereo −1), near (3D at 1 m, logarithmic rolloff, minimum
// distance 1), far (at 10 m) and moving (flat rolloff, moving away at
// kSpeed). It quits after the last segment.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace AudioSourceGame
{
// What the script uses; the tests compute the expected sound from these.
inline constexpr double kFrequency = 440.0;
inline constexpr int kFramesPerSecond = 50;
inline constexpr int kSegmentFrames = 10;
inline constexpr double kSpeed = 34.33;        // metres per second, away from the listener
inline constexpr double kSpeedOfSound = 343.3; // the sound layer's, at Doppler factor 1
} // namespace AudioSourceGame

std::vector<int64_t> AudioSourceGameScriptIDs();
void AddAudioSourceGame(SceneFileFixture& fixture);
