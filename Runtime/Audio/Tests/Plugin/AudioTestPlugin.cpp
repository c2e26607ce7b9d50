// A native plug-in for the effect host's tests: "Velka Test Gain" scales its
// input by its one parameter, "Velka Test Spatializer" passes its input on
// scaled by the spatial blend of its data block and halves the engine's
// distance attenuation, and "Velka Test Refusing" fails its create. The
// tests read what the callbacks saw through the VelkaTestAudioPlugin* exports.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>

#include "Runtime/Audio/AudioEffectPluginAPI.h"

namespace
{
// The state of one gain instance: GainCreate allocates it into effectData, the other gain
// callbacks cast it back from there, and GainRelease frees it.
struct GainData
{
    // Atomic, so GainSet may store while GainProcess loads on another thread. At 1 an instance
    // passes its input unchanged.
    std::atomic<float> gain{1.0f};
};

// The counters are shared by the definitions and last as long as the loaded plug-in. Nothing
// resets them, so a test compares values read before and after its own steps.
std::atomic<int> s_Creates{0};
std::atomic<int> s_Releases{0};
std::atomic<int> s_Processes{0};
std::atomic<int> s_IdentityAtCreate{0};
// Must stay within 0 to 3, the length of s_Table. A lower count hides the tail: 2 leaves out the
// refusing effect.
std::atomic<int> s_Definitions{3};
// Holds -1 until the first SpatializerProcess call stores a blend.
std::atomic<float> s_LastBlend{-1.0f};
std::atomic<size_t> s_ProcessThread{0}; // the hash of the thread of the last process call

VelkaAudioEffectParameterDefinition s_GainParameters[1] = {
    {"Gain", "x", "Scales the input.", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f},
};

// In a 4x4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5. The comparison is
// exact, so a matrix that is merely close to identity fails.
bool IsIdentity(const float* m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
            return false;
    return true;
}

void NoteProcessThread() { s_ProcessThread.store(std::hash<std::thread::id>{}(std::this_thread::get_id())); }

int32_t VELKA_INTERFACE_API GainCreate(VelkaAudioEffectState* state)
{
    state->effectData = new GainData();
    s_Creates.fetch_add(1);
    return 0;
}

int32_t VELKA_INTERFACE_API GainRelease(VelkaAudioEffectState* state)
{
    delete static_cast<GainData*>(state->effectData);
    s_Releases.fetch_add(1);
    return 0;
}

// Both buffers are taken as interleaved with the input's channel count, so out needs room for
// length * inChannels floats: 512 stereo frames are 1024 values. The gain is loaded once, which
// keeps it constant across a block.
int32_t VELKA_INTERFACE_API GainProcess(VelkaAudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    NoteProcessThread();
    const float gain = static_cast<GainData*>(state->effectData)->gain.load();
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = in[i] * gain;
    s_Processes.fetch_add(1);
    return 0;
}

// Any index but 0 answers nonzero and changes nothing. The value is stored as given, without
// clamping it to the declared range.
int32_t VELKA_INTERFACE_API GainSet(VelkaAudioEffectState* state, int32_t index, float value)
{
    if (index != 0)
        return 1;
    static_cast<GainData*>(state->effectData)->gain.store(value);
    return 0;
}

// Either output pointer may be null and is then skipped. The text is set to an empty string.
int32_t VELKA_INTERFACE_API GainGet(VelkaAudioEffectState* state, int32_t index, float* value, char* text)
{
    if (index != 0)
        return 1;
    if (value != nullptr)
        *value = static_cast<GainData*>(state->effectData)->gain.load();
    if (text != nullptr)
        text[0] = '\0';
    return 0;
}

// Ignores the distance and scales what the engine computed: 0.8 becomes 0.4.
int32_t VELKA_INTERFACE_API HalfAttenuation(VelkaAudioEffectState*, float, float attenuationIn, float* attenuationOut)
{
    *attenuationOut = attenuationIn * 0.5f;
    return 0;
}

// Counts an identity only if the data block exists and both its matrices are already identity at
// create time. The attenuation callback is installed here, before any processing.
int32_t VELKA_INTERFACE_API SpatializerCreate(VelkaAudioEffectState* state)
{
    VelkaAudioSpatializerData* data = state->spatializerData;
    if (data != nullptr && IsIdentity(data->listenerMatrix) && IsIdentity(data->sourceMatrix))
        s_IdentityAtCreate.fetch_add(1);
    if (data != nullptr)
        data->distanceAttenuationCallback = &HalfAttenuation;
    s_Creates.fetch_add(1);
    return 0;
}

int32_t VELKA_INTERFACE_API SpatializerRelease(VelkaAudioEffectState*)
{
    s_Releases.fetch_add(1);
    return 0;
}

int32_t VELKA_INTERFACE_API SpatializerProcess(VelkaAudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                                               int32_t)
{
    NoteProcessThread();
    // Without a data block the blend falls back to 1, which passes the input unchanged.
    const float blend = state->spatializerData != nullptr ? state->spatializerData->spatialBlend : 1.0f;
    s_LastBlend.store(blend);
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = in[i] * blend;
    s_Processes.fetch_add(1);
    return 0;
}

// Counted as a create although it fails, so creates can exceed releases: this definition has no
// release callback.
int32_t VELKA_INTERFACE_API RefusingCreate(VelkaAudioEffectState*)
{
    s_Creates.fetch_add(1);
    return 1;
}

VelkaAudioEffectDefinition MakeDefinition(const char* name, uint32_t flags)
{
    // Zeroed first: callbacks a definition leaves out stay null, and strncpy, which copies at most
    // size - 1 characters, leaves a terminating zero.
    VelkaAudioEffectDefinition definition{};
    definition.structSize = sizeof(VelkaAudioEffectDefinition);
    definition.parameterStructSize = sizeof(VelkaAudioEffectParameterDefinition);
    definition.apiVersion = kVelkaAudioEffectHostAPIVersion;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

VelkaAudioEffectDefinition s_Gain = [] {
    VelkaAudioEffectDefinition d = MakeDefinition("Velka Test Gain", 0);
    d.numParameters = 1;
    d.parameters = s_GainParameters;
    d.create = GainCreate;
    d.release = GainRelease;
    d.process = GainProcess;
    d.setFloatParameter = GainSet;
    d.getFloatParameter = GainGet;
    return d;
}();
VelkaAudioEffectDefinition s_Spatializer = [] {
    VelkaAudioEffectDefinition d = MakeDefinition("Velka Test Spatializer", kVelkaAudioEffectFlagSpatializer);
    d.create = SpatializerCreate;
    d.release = SpatializerRelease;
    d.process = SpatializerProcess;
    return d;
}();
VelkaAudioEffectDefinition s_Refusing = [] {
    VelkaAudioEffectDefinition d = MakeDefinition("Velka Test Refusing", 0);
    d.create = RefusingCreate;
    return d;
}();
// Static storage, so the pointers handed to the host stay valid while the plug-in is loaded.
VelkaAudioEffectDefinition* s_Table[3] = {&s_Gain, &s_Spatializer, &s_Refusing};
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) int32_t VELKA_INTERFACE_API
    VelkaGetAudioEffectDefinitions(VelkaAudioEffectDefinition*** definitions)
    {
        *definitions = s_Table;
        return s_Definitions.load();
    }

    // Test controls: how many of the three definitions the entry answers, and what the callbacks saw.
    __attribute__((visibility("default"))) void VelkaTestAudioPluginSetDefinitionCount(int count) { s_Definitions.store(count); }
    // Four separate loads, not one snapshot: a callback running meanwhile may show in one count
    // and not in another. No pointer may be null.
    __attribute__((visibility("default"))) void VelkaTestAudioPluginCounters(int* creates, int* releases, int* processes,
                                                                             int* identityAtCreate)
    {
        *creates = s_Creates.load();
        *releases = s_Releases.load();
        *processes = s_Processes.load();
        *identityAtCreate = s_IdentityAtCreate.load();
    }
    __attribute__((visibility("default"))) float VelkaTestAudioPluginLastSpatialBlend() { return s_LastBlend.load(); }
    __attribute__((visibility("default"))) size_t VelkaTestAudioPluginLastProcessThread() { return s_ProcessThread.load(); }
}
