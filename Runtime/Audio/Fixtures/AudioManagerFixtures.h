#pragma once
// Test data for the audio settings: an "AudioManager" object (class 11)
// with its ten fields written exactly as given (out-of-range values
// included) in a serialized file of either byte order, with or without type
// trees. Used by the audio manager tests.
// Threading: one fixture per thread.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAudioSettings
{
    float volume = 1.0f;
    float rolloffScale = 1.0f;
    float dopplerFactor = 1.0f;
    int32_t speakerMode = 2;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoiceCount = 512;
    int32_t realVoiceCount = 32;
    VelkaStr spatializerPlugin;
    bool disableAudio = false;
};

// A file holding the settings at local ID 1.
SerializedFileDescription MakeAudioSettingsFile(const StoredAudioSettings& settings, bool bigEndian, bool typeTrees);
