#pragma once
// The native effect host: a registry of the audio-effect definitions native
// plug-ins describe (AudioEffectPluginAPI.h), each turned into a sound-layer
// custom effect whose callbacks forward to the plug-in, and the instances
// made of them (the spatializer of sources, the mixer's effects). The
// registry lives in the audio manager's array (AudioManager's
// GetEffectDefinitions); RefreshDefinitions re-reads the plug-ins, keeping
// entries by name.
// Threading: registry and instance creation on the main thread; the
// process, reset and set-position wrappers on the mixer thread. The values
// a wrapper shares with the main thread (published block, spatializer data)
// pass through atomics or a lock of their own.
// Errors: a plug-in callback's non-zero result reaches the layer as
// FMOD_ERR_UNSUPPORTED ("A command issued was not supported by this
// object.  Possibly a plugin without certain callbacks specified. "); a
// failed create returns null and frees the instance's state.
#include <atomic>
#include <cstdint>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioEffectPluginAPI.h"
#include "Runtime/Core/Containers/VelkaStr.h"

struct AudioEffectDescription;
struct AudioEffectInstance;

// One known effect.
struct AudioEffectRegistryEntry
{
    AudioEffectDescription* description = nullptr; // shared with the instances, counted
    bool keep = false;
    FMOD_DSP_TYPE builtInType = FMOD_DSP_TYPE_UNKNOWN; // non-zero: instances are built-in units
    bool tracksInstances = false;
    AudioEffectInstance* instances = nullptr; // head of the live instance list

    const char* GetName() const;
    const VelkaAudioEffectDefinition* GetDefinition() const;
    bool IsSpatializer() const;
    int GetInstanceCount() const;
};

// Where the definitions come from: the loaded native plug-ins in load order.
struct AudioEffectPluginSource
{
    int (*pluginCount)() = nullptr;
    // The table the plug-in's entry answers, and its length (0 without the entry).
    int (*definitions)(int plugin, VelkaAudioEffectDefinition*** table) = nullptr;
};

namespace AudioEffectHost
{
// The player installs the native plug-in loader's answers; tests their own.
void SetPluginSource(const AudioEffectPluginSource& source);

// Re-reads every plug-in's definitions: entries found again by name stay
// (their instances too), new ones are appended, vanished ones are released
// with their instances. Empty when audio is off.
std::vector<AudioEffectRegistryEntry*>& RefreshDefinitions();
// The current registry without re-reading.
std::vector<AudioEffectRegistryEntry*>& GetDefinitions();
// The entries whose definition has the spatializer flag.
std::vector<AudioEffectRegistryEntry*> GetSpatializerDefinitions();
// The spatializer definition of that name (exact bytes), after a refresh; null when none.
AudioEffectRegistryEntry* GetSpatializerDefinition(const char* name);

AudioEffectRegistryEntry* MakeDescription(const VelkaAudioEffectDefinition& definition, bool trackInstances);
// A new effect of the entry, or null. For a spatializer, *outSpatializerData
// (when given) receives its data block (identity matrices before create).
FMOD::DSP* CreateInstance(AudioEffectRegistryEntry& entry, FMOD::System* system, void* effectData, float* sideChainBuffer,
                          VelkaAudioSpatializerData** outSpatializerData);
// Releases every live instance's effect, then the entry.
void ReleaseEntry(AudioEffectRegistryEntry* entry);
// Releases the whole registry (the audio manager's shut-down).
void ReleaseAllDefinitions();

// A spatializer's block from the source (main thread): the next process
// call on the mixer thread hands the plug-in this copy. Does nothing for an
// effect that is no host spatializer.
void PublishSpatializerData(FMOD::DSP* dsp, const VelkaAudioSpatializerData& data);
// The plug-in's distance attenuation for that effect: true with *out set
// when it has one and it answered 0.
bool CallDistanceAttenuation(FMOD::DSP* dsp, float distance, float attenuationIn, float* out);
// The plug-in visible state of a host effect, or null.
VelkaAudioEffectState* GetEffectState(FMOD::DSP* dsp);
} // namespace AudioEffectHost
