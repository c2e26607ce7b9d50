#pragma once
// Audio payloads for tests, fuzz seeds and benchmarks: a sine synthesised
// here and written as PCM WAV (8, 16, 24, 32-bit integer and float), AIFF,
// Ogg Vorbis (libvorbisenc) and MP3 (LAME), the sound bank of our own, and a
// small four-channel tracker module.
#include <cstdint>
#include <utility>
#include <vector>

#include "External/FMOD/SoundDecoders.h"

// frames × channels interleaved values amplitude · sin(2π f t), every channel alike.
std::vector<float> MakeSine(uint32_t frames, int channels, int rate, double frequency = 440.0, double amplitude = 0.5);

enum AudioFixtureSampleKind
{
    kAudioFixtureInt,
    kAudioFixtureFloat,
};
std::vector<uint8_t> WriteWAVFile(const std::vector<float>& samples, int channels, int rate, int bits,
                                  AudioFixtureSampleKind kind = kAudioFixtureInt);
// Big-endian integer samples (8, 16, 24 or 32 bits) in a plain AIFF file.
std::vector<uint8_t> WriteAIFFFile(const std::vector<float>& samples, int channels, int rate, int bits);
// Links of a chained file are such streams one after another, each of its own serial number.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int channels, int rate, float quality = 0.6f,
                                     int serial = 0x56454C4B);
// Constant bitrate; the Xing/Info frame that gives the length and the
// encoder's delay and padding only when asked for.
std::vector<uint8_t> EncodeMP3(const std::vector<float>& samples, int channels, int rate, bool infoFrame = false);
std::vector<uint8_t> WriteSoundBankFile(const std::vector<std::pair<SoundBankCodec, std::vector<uint8_t>>>& subsounds);

// A four-channel ProTracker module ("M.K.") of one pattern: its one sample,
// a looped sine of kTrackerSampleCycle values, starts on the first row of
// channel 0 at period 428 and plays for `rows` rows (at most 64) at the
// default speed, after which a pattern break ends the song.
const int kTrackerSampleCycle = 32;
const int kTrackerPeriod = 428;
// The PAL clock over twice the period: the rate the sample's values play at.
const double kTrackerSampleRate = 7093789.2 / (2.0 * kTrackerPeriod);
std::vector<uint8_t> WriteTrackerModule(int rows);
