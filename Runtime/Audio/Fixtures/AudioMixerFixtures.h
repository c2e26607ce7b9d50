#pragma once
// Test data for audio mixers: an "AudioMixer" (class 240) with its groups
// (273) and snapshots (272) in one serialized file of either byte order,
// with or without type trees, and the mixer descriptions the tests load:
// n groups in a tree (group i under group (i − 1) / 2, named "Master",
// "Music", "SFX", then "G3"…), a volume and a pitch parameter per group,
// the snapshots "Snapshot", "Quiet" (every volume −6 dB) and "Loud" (0 dB,
// pitch 1), and the exposed "MusicVolume" on group 1's volume.
// Threading: one fixture per thread; the classes need not be registered.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAudioMixer
{
    std::string name = "Mixer";
    std::vector<std::string> groupNames;
    std::vector<int> groupParents;
    std::vector<std::string> snapshotNames;
    StoredAudioMixerConstant constant;
    float suspendThreshold = -80.0f;
    bool enableSuspend = true;
    // Local ID of a group (in this file) this mixer outputs into; 0 = none.
    int64_t outputGroup = 0;
    // Local IDs: the mixer, then its groups from groupBase, its snapshots from snapshotBase.
    int64_t mixerID = 1;
    int64_t groupBase = 100;
    int64_t snapshotBase = 200;
};

inline constexpr uint32_t kMixerFixtureParametersPerGroup = 2;

// The description above for `groups` groups (1 or more); GUID words are derived from `seed`.
StoredAudioMixer MakeStoredAudioMixer(int groups, uint32_t seed = 1);
// Adds an effect to group `group` (its parameters appended to every snapshot with `value`).
uint32_t AddStoredMixerEffect(StoredAudioMixer& mixer, uint32_t group, int32_t type, std::vector<float> parameterValues = {},
                              bool wetMix = false);
// The CRC-32 the mixer looks names up by.
uint32_t StoredMixerNameHash(const std::string& name);

void AddStoredAudioMixer(SerializedFileDescription& description, const StoredAudioMixer& mixer);
SerializedFileDescription MakeAudioMixerFile(const std::vector<StoredAudioMixer>& mixers, bool bigEndian, bool typeTrees);
