#pragma once
// A game that plays a tone through a mixer: a listener at the origin
// ("Ears"), the mixer "Mixer" (groups "Master" and "Music", the snapshots
// "Snapshot", "Quiet" (every volume −6 dB) and "Loud" (0 dB), the exposed
// "MusicVolume" on the Music group's volume) and a 2D source ("Speaker")
// whose output is the Music group, with the "MixerProbe" script. The script
// makes a 440 Hz clip (amplitude 0.5, 44100 Hz, looping), plays it and, at
// 50 frames a second, changes the mixer every kSegmentFrames frames,
// logging each segment with its first frame and AudioSettings.dspTime
// ("MixerProbe: segment <name> at frame <n> dsp <seconds>") and, kLevelFrame
// frames in, the exposed volume it reads back ("MixerProbe: level <name>
// MusicVolume <dB>"): full (the start snapshot), exposed (MusicVolume set to
// −6 dB), lower (−12 dB), quiet (the override cleared, a cut to "Quiet") and
// loud (a kFadeSeconds transition to "Loud", whose frames 1 to kStepFrames
// announce the volume read back: "MixerProbe: step <frame> MusicVolume
// <dB>"). It quits after the last.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

namespace AudioMixerGame
{
// What the script uses; the tests compute the expected sound from these.
inline constexpr double kFrequency = 440.0;
inline constexpr int kFramesPerSecond = 50;
inline constexpr int kSegmentFrames = 20;
inline constexpr int kLevelFrame = 10;
inline constexpr double kFadeSeconds = 0.1;
inline constexpr int kStepFrames = 8;
inline constexpr double kQuietMusicVolume = -6.0; // dB, as "Quiet" stores it, and the master's too
} // namespace AudioMixerGame

std::vector<int64_t> AudioMixerGameScriptIDs();
void AddAudioMixerGame(SceneFileFixture& fixture);

// The same scene for another script of the demo assembly, at local IDs of
// the caller's: the script asset, the listener's and the speaker's game
// objects (each with its components at the next IDs), the mixer and its
// groups' and snapshots' first IDs.
struct MixerToneSceneIDs
{
    int64_t script, ears, speaker, mixer, groups, snapshots;
};
void AddMixerToneScene(SceneFileFixture& fixture, const MixerToneSceneIDs& ids, const char* scriptClass);
