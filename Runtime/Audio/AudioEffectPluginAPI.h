#pragma once
// The audio-effect records shared with native plug-ins: a plug-in's
// "VelkaGetAudioEffectDefinitions" fills a table of definition pointers and
// answers its length; the host makes one sound-layer effect per definition
// whose callbacks receive the instance state below. The layouts are fixed
// (plug-ins are built outside the engine) and written in plain C types so a
// plug-in may include this header alone. Every callback may be null; a
// non-zero result is a failure.
// Threading: create, release, set/get parameter on the main thread; reset,
// set position and process on the sound layer's mixer thread.
#include <cstdint>

#include "Runtime/Serialize/Interfaces/VelkaInterfaceAPI.h"

struct VelkaAudioEffectState;

using VelkaAudioEffectCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state);
using VelkaAudioEffectProcessCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state, float* inBuffer, float* outBuffer,
                                                                      uint32_t length, int32_t inChannels, int32_t outChannels);
using VelkaAudioEffectSetPositionCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state, uint32_t position);
using VelkaAudioEffectSetFloatParameterCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state, int32_t index, float value);
using VelkaAudioEffectGetFloatParameterCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state, int32_t index, float* value,
                                                                                char* valueText);
using VelkaAudioEffectGetFloatBufferCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state, const char* name, float* buffer,
                                                                             int32_t numSamples);
// A spatializer's distance attenuation: 0 means attenuationOut is used.
using VelkaAudioEffectDistanceAttenuationCallback = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectState* state, float distanceIn,
                                                                                  float attenuationIn, float* attenuationOut);

inline constexpr uint32_t kVelkaAudioEffectHostAPIVersion = 0x10300;

// Definition flags.
inline constexpr uint32_t kVelkaAudioEffectFlagSideChainTarget = 1u << 0;
inline constexpr uint32_t kVelkaAudioEffectFlagSpatializer = 1u << 1;

// Instance state flags.
inline constexpr uint32_t kVelkaAudioEffectStateIsPlaying = 1u << 0;
inline constexpr uint32_t kVelkaAudioEffectStateIsPaused = 1u << 1;
inline constexpr uint32_t kVelkaAudioEffectStateIsMuted = 1u << 2;
inline constexpr uint32_t kVelkaAudioEffectStateIsSideChainTarget = 1u << 3;

struct VelkaAudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description; // zero-terminated, may be null
    float min;
    float max;
    float defaultValue;
    float displayScale; // not used by the host
    float displayExponent;
};

struct VelkaAudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t numParameters;
    uint32_t flags;
    uint32_t reserved;
    char name[32];
    VelkaAudioEffectCallback create;
    VelkaAudioEffectCallback release;
    VelkaAudioEffectCallback reset;
    VelkaAudioEffectProcessCallback process;
    VelkaAudioEffectSetPositionCallback setPosition;
    VelkaAudioEffectParameterDefinition* parameters;
    VelkaAudioEffectSetFloatParameterCallback setFloatParameter;
    VelkaAudioEffectGetFloatParameterCallback getFloatParameter;
    VelkaAudioEffectGetFloatBufferCallback getFloatBuffer;
};

// A spatializer's block: matrices column-major, written by its source (the
// host hands the plug-in a stable copy for each process call).
struct VelkaAudioSpatializerData
{
    float listenerMatrix[16]; // world to listener
    float sourceMatrix[16];   // source to world
    float spatialBlend;
    float reverbZoneMix;
    float spread; // degrees
    float stereoPan;
    VelkaAudioEffectDistanceAttenuationCallback distanceAttenuationCallback; // set by the plug-in
};

// The host's published values as the instance saw them at its last call.
struct VelkaAudioEffectPublishedBlock
{
    uint64_t dspTick;
    uint32_t flags; // 1 playing, 2 paused
    uint32_t sampleRate;
    uint32_t dspBufferSize;
};

// What a plug-in sees of an instance; the host keeps its own fields behind.
struct VelkaAudioEffectState
{
    uint32_t structSize; // sizeof(VelkaAudioEffectState)
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData; // the plug-in's own
    uint32_t flags;
    const VelkaAudioEffectPublishedBlock* published;
    VelkaAudioSpatializerData* spatializerData; // spatializers only
    uint32_t dspBufferSize;
    uint32_t hostAPIVersion;
    uint32_t reserved[7];
};
