#pragma once
// A game that plays a script-made tone through a low-pass filter and a
// delayed second source into a mixer: a listener at the origin ("Ears"),
// the mixer "Mixer" (groups "Master" and "Music", the snapshots "Snapshot",
// "Quiet" (every volume −6 dB) and "Loud") and a 2D source ("Speaker")
// whose output is the Music group, with the "FilteredTone" script. At 50
// frames a second the script makes a one-second 440 Hz sine (amplitude 0.5,
// 44100 Hz) with AudioClip.Create and SetData, adds an AudioLowPassFilter
// at kCutoff to the speaker and plays it hard left, looping; it makes a
// second, unfiltered source hard right on the same clip and group
// ("Second") and, at kDelayFrame, starts it with PlayDelayed(kDelaySeconds)
// ("FilteredTone: delayed at dsp <seconds> by <seconds>"); at
// kSnapshotFrame it cuts to "Quiet" ("FilteredTone: snapshot Quiet at dsp
// <seconds>"); at kSpectrumFrame it reads kSpectrumBands bands of the
// left output ("FilteredTone: spectrum peak <band> of <bands>"). It quits
// at kQuitFrame.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace FilteredToneGame
{
// What the script uses; the tests compute the expected sound from these.
inline constexpr double kFrequency = 440.0;
inline constexpr double kAmplitude = 0.5;
inline constexpr double kCutoff = 500.0;
inline constexpr int kFramesPerSecond = 50;
inline constexpr int kDelayFrame = 10;
inline constexpr double kDelaySeconds = 0.25;
inline constexpr int kSnapshotFrame = 40;
inline constexpr int kSpectrumFrame = 50;
inline constexpr int kSpectrumBands = 1024;
inline constexpr int kQuitFrame = 60;
inline constexpr double kQuietVolume = -6.0; // dB, the Music group's and the master's in "Quiet"
} // namespace FilteredToneGame

std::vector<int64_t> FilteredToneGameScriptIDs();
void AddFilteredToneGame(SceneFileFixture& fixture);
