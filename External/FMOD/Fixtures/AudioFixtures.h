#pragma once
// Audio payloads for tests, fuzz seeds and benchmarks: a sine synthesised
// here and written as PCM WAV (8, 16, 24, 32-bit integer and float), AIFF,
// Ogg Vorbis (libvorbisenc) and MP3 (LAME), and the sound bank of our own.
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
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int channels, int rate, float quality = 0.6f);
std::vector<uint8_t> EncodeMP3(const std::vector<float>& samples, int channels, int rate);
std::vector<uint8_t> WriteSoundBankFile(const std::vector<std::pair<SoundBankCodec, std::vector<uint8_t>>>& subsounds);
