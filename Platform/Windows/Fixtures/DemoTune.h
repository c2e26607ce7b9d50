#pragma once
// The demo's tune: a few sine notes, each faded in and out so that its pitch
// reads cleanly in a window of its own, encoded as Ogg Vorbis, and the
// AudioClip asset that stores it in a game's data folder (its bytes at the
// start of the resource file kResourceFile, beside "mainData").
// Threading: any thread, except AddDemoTuneClip (the object model's thread,
// with SampleClip and AudioClip registered).
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"

struct SerializedFileDescription;

namespace DemoTune
{
struct Note
{
    double start;  // seconds from the clip's start
    double length; // seconds, fades included
    double frequency;
};

inline constexpr int kRate = 44100;
inline constexpr int kChannels = 1;
inline constexpr double kAmplitude = 0.3;
// Raised-cosine fade at each end of a note: no click at its edges.
inline constexpr double kFade = 0.02;
inline constexpr Note kNotes[] = {
    {0.0, 0.36, 523.25},  // C5
    {0.4, 0.36, 659.26},  // E5
    {0.8, 0.36, 783.99},  // G5
    {1.2, 0.36, 880.00},  // A5
    {1.6, 0.36, 1046.50}, // C6
};
inline constexpr double kLength = 2.0;
inline constexpr uint32_t kFrames = uint32_t(kLength * kRate);
inline constexpr const char* kClipName = "DemoTune";
// Relative to the data folder, as the clip stores it.
inline constexpr const char* kResourceFile = "DemoTune.resS";
} // namespace DemoTune

// kFrames mono samples of the notes.
std::vector<float> SynthesizeDemoTune();
// The tune encoded once (libvorbisenc is deterministic, so every call and
// every process gets the same bytes).
const std::vector<uint8_t>& DemoTuneOgg();

// The clip's stored fields: decompressed on load, its data the whole of
// kResourceFile.
SampleClip::Format DemoTuneClipFormat();
// Writes kResourceFile into the data folder; false when it cannot be written.
bool WriteDemoTuneResource(const std::string& dataFolder);
// The AudioClip named kClipName at localID.
void AddDemoTuneClip(SerializedFileDescription& description, int64_t localID);
