#pragma once
// The sound of one mixer: a channel group per mixer group nested like the
// groups, each carrying its effects as units of the sound layer, a muted
// "MuteGroup" that sources of muted groups are diverted into, and the
// per-frame evaluation that blends snapshot values, applies script
// overrides and pushes volumes, pitches and effect parameters to the layer.
// An idle mixer is suspended by switching its master group's head unit off.
// Threading: main thread, except the units' process callbacks (the layer's
// mixer thread). The values they share with the main thread (target gains,
// detector levels, hold-off counters) are atomics.
// Errors: failed layer calls are printed ("FMOD error in %s line %d:
// code=%s (%d)\n") and processing goes on; effects that cannot be built log
// an error and stay without a unit.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

// The state of an "EmbeddedFader" or "VUFader" unit.
struct MixerFaderRecord
{
    enum : uint32_t
    {
        kApplyGain = 1,
        kDetectLevel = 4
    };
    std::atomic<float> targetGain{1.0f};
    float currentGain = 1.0f; // mixer thread
    float coefficient = 0.0f;
    std::atomic<float> level{0.0f};
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> holdOff{0};
    // Where the level detector writes (the master's level record for the master's units).
    MixerFaderRecord* detector = this;
};

struct MixerEffectRecord
{
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    std::atomic<float> wetLevel{0.0f};
    float lastSendLevel = 0.0f; // mixer thread
    float* sideChain = nullptr;
};

class AudioMixerRuntime
{
public:
    static AudioMixerRuntime* Create(const AudioMixerConstant& constant, FMOD::System* system, int startSnapshot, bool suspendEnabled);
    static void Release(AudioMixerRuntime* runtime, FMOD::System* system);

    void Update(float deltaTime, float suspendThreshold);
    void TransitionToSnapshot(uint32_t index, float duration);
    void TransitionToWeightedSnapshots(const uint32_t* indices, const float* weights, uint32_t count, float duration);

    static int FindSnapshotIndex(const AudioMixerConstant& constant, const char* name);
    static int FindExposedParameterIndex(const AudioMixerConstant& constant, const char* name);
    static int FindGroupIndex(const AudioMixerConstant& constant, const GUID& group);
    static void FindGroupsMatchingSubPath(const AudioMixerConstant& constant, const char* subPath, std::vector<GUID>& out);

    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& group) const;
    FMOD::ChannelGroup* GetMasterChannelGroup() const { return m_Groups.empty() ? nullptr : m_Groups[0]; }
    FMOD::ChannelGroup* GetMuteGroup() const { return m_MuteGroup; }

    void SetExposedParameter(int index, float value) { m_ExposedOverrides[size_t(index)] = value; }
    void ClearExposedParameter(int index) { m_ExposedOverrides[size_t(index)] = -INFINITY; }
    void ClearExposedParameters();
    float GetExposedParameterValue(int index) const;
    void SetGroupMuted(uint32_t group, bool muted);
    bool IsGroupMuted(uint32_t group) const { return m_Muted[group] != 0; }
    void UpdateBypass();
    void ConnectOutput(FMOD::ChannelGroup* target);
    void SetSuspended(bool suspended);
    bool IsSuspended() const;

    // For tests and benchmarks.
    float GetCurrentValue(uint32_t parameter) const { return m_Current[parameter]; }
    float GetTransitionProgress() const { return m_Progress; }
    uint32_t GetCurrentSnapshot() const { return m_CurrentSnapshot; }
    const MixerFaderRecord& GetFaderRecord(uint32_t group) const { return m_Faders[group]; }
    const MixerFaderRecord& GetLevelRecord(uint32_t group) const { return m_Levels[group]; }
    FMOD::DSP* GetLevelDSP(uint32_t group) const { return m_LevelDSPs[group]; }
    FMOD::DSP* GetEffectDSP(uint32_t effect) const { return m_Effects[effect].dsp; }

    AudioMixerRuntime(const AudioMixerRuntime&) = delete;
    AudioMixerRuntime& operator=(const AudioMixerRuntime&) = delete;

private:
    AudioMixerRuntime(const AudioMixerConstant& constant) : m_Constant(constant) {}
    bool AnyChannelPlaying(FMOD::ChannelGroup* group, int depth) const;
    FMOD::DSP* CreateFader(FMOD::System* system, MixerFaderRecord& record, const char* name);
    bool IsBypassed(const EffectConstant& effect, float wet) const;

    const AudioMixerConstant& m_Constant;
    std::vector<FMOD::ChannelGroup*> m_Groups;
    std::vector<FMOD::DSP*> m_LevelDSPs;
    std::vector<MixerFaderRecord> m_Faders;
    std::vector<MixerFaderRecord> m_Levels;
    std::vector<MixerEffectRecord> m_Effects;
    std::vector<float> m_Source, m_Current, m_Applied, m_WeightedTargets;
    std::vector<uint8_t> m_Changed;
    std::vector<float> m_ExposedOverrides;
    std::vector<uint8_t> m_Muted;
    std::vector<float> m_SideChainStorage;
    float m_Progress = 1.0f;
    float m_Duration = 0.0f;
    bool m_Weighted = false;
    uint32_t m_CurrentSnapshot = 0;
    int m_SampleRate = 48000;
    FMOD::ChannelGroup* m_MuteGroup = nullptr;
    FMOD::System* m_System = nullptr;
};

// The fast base-2 forms the mixer converts decibels with.
float MixerFastExp2(float x);
float MixerFastLog2(float v);
// 0 at −80 dB or below, else 2^(d × 0.05 × 3.322996).
float MixerDecibelsToLinear(float decibels);
// Curve(type, source, target, t) of a snapshot transition.
float MixerTransitionCurve(uint32_t type, float source, float target, float t);

// The fader units' process callback and the built-in effect callbacks.
FMOD_RESULT MixerFaderProcess(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
