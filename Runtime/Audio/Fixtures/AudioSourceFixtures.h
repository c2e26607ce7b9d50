#pragma once
// Test data for audio sources: an "AudioSource" object (class 82) written
// field by field as any stored version holds it (version 1's volume range
// and rolloff factor, the later versions' full layout with curves whose
// times are raw distances in version 2), in a serialized file of either
// byte order, with or without type trees. Used by the audio source tests.
// Threading: one fixture per thread; the class need not be registered.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAudioSource
{
    int version = 4;
    bool enabled = true;
    bool playOnAwake = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool mute = false;
    bool spatialize = false;
    int32_t priority = 128;
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    float pan = 0.0f;
    int32_t rolloffMode = 0;
    bool bypassEffects = false;
    bool bypassListenerEffects = false;
    bool bypassReverbZones = false;
    // (time, value) keys of the four curves.
    std::vector<std::pair<float, float>> rolloffCurve{{0.0f, 1.0f}, {1.0f, 0.0f}};
    std::vector<std::pair<float, float>> panLevelCurve{{0.0f, 1.0f}};
    std::vector<std::pair<float, float>> spreadCurve{{0.0f, 0.0f}};
    std::vector<std::pair<float, float>> reverbZoneMixCurve{{0.0f, 1.0f}};
    // Version 1 only.
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    // Local ID of a mixer group in the same file the source plays into; 0 = none.
    int64_t outputGroup = 0;
};

// A file holding the source at local ID 1 (its game object reference null).
SerializedFileDescription MakeAudioSourceFile(const StoredAudioSource& source, bool bigEndian, bool typeTrees);

class SceneFileFixture;
// The source, or an enabled listener (class 81: the Behaviour head only),
// as a component of the scene's game object.
void AddStoredAudioSource(SceneFileFixture& scene, int64_t localID, int64_t gameObject, const StoredAudioSource& source);
void AddStoredAudioListener(SceneFileFixture& scene, int64_t localID, int64_t gameObject);
