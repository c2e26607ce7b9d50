#pragma once
// AudioSource (class 82): the component that plays sound in the scene. It
// owns one main channel (Play), any number of one-shot channels
// (PlayOneShot) and two channel groups of its own ("ASrcDryGroup", which
// every channel plays into, and "ASrcWetGroup", which carries the filter
// effects), routed into one of the audio manager's four groups. Each update
// it hands its channels position, velocity, spatial blend, spread, pan and
// reverb-zone send (AudioSourceSpatialization.cpp) and it answers the sound
// layer's rolloff callback with its own attenuation.
// Threading: main thread only, except the spatializer block, which the
// mixer thread reads through AudioSpatializerDataBuffer, and GetVolume,
// which script filters call on the mixer thread.
// Errors: failed layer calls are logged ("%s(%d) : Error executing %s (%s)")
// and the operation goes on; NaN or infinite positions, velocities, volumes
// and pitches are refused with an error and the previous value is kept.
#include <atomic>
#include <cstdint>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioEffectPluginAPI.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class AudioClip;
struct AudioSourceOutputTap;

class AudioMixerGroup;

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2
};

enum AudioSourceCurveType
{
    kAudioSourceCurveCustomRolloff = 0,
    kAudioSourceCurveSpatialBlend = 1,
    kAudioSourceCurveReverbZoneMix = 2,
    kAudioSourceCurveSpread = 3
};

// The spatializer's parameter block, written by the source on the main
// thread and read by the mixer thread: two copies, the writer fills the one
// the reader does not hold and publishes it with one atomic index, so the
// reader always sees a whole block of one update.
class AudioSpatializerDataBuffer
{
public:
    AudioSpatializerDataBuffer();
    // Main thread.
    void Write(const VelkaAudioSpatializerData& data);
    // The last published block (main thread).
    const VelkaAudioSpatializerData& Current() const { return m_Blocks[m_Published.load(std::memory_order_relaxed) & 1]; }
    // Mixer thread: copies the last published block out.
    void Read(VelkaAudioSpatializerData& out) const;

private:
    VelkaAudioSpatializerData m_Blocks[2];
    // Bit 0: the published block. The reader counts itself in while copying
    // so that the writer never fills the block being read.
    std::atomic<uint32_t> m_Published{0};
    mutable std::atomic<int> m_Readers[2];
};

// What a source knows of the listener the audio manager registered last.
struct AudioSourceListenerView
{
    bool present = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f worldToLocal;
};

// One effect of the source's filter chain.
struct AudioSourceFilterEffect
{
    FMOD::DSP* dsp = nullptr;
    bool builtIn = false;         // a built-in filter's effect (it has no script filter)
    void* scriptFilter = nullptr; // the script filter, for script effects
};

// The neighbours the source reaches through hooks: the filters of its game
// object (their effects), the listener, a rigidbody's velocity and the
// spatializer instances. A null entry answers "none". The defaults answer
// with this library's listener, filters and effect host; a rigidbody's
// velocity waits for the 3D physics module to install it.
struct AudioSourceHooks
{
    // The game object's filter effects in component order (script effects
    // created when createScriptEffects).
    void (*collectFilterEffects)(Velka::GameObject& gameObject, bool createScriptEffects,
                                 std::vector<AudioSourceFilterEffect>& out) = nullptr;
    // The low-pass filter on the game object: its cutoff curve (null without one) and the cutoff setter.
    const AnimationCurve* (*lowPassCurve)(Velka::GameObject& gameObject) = nullptr;
    void (*setLowPassCutoff)(Velka::GameObject& gameObject, float hz) = nullptr;
    // The listener registered last; false without one.
    bool (*listener)(AudioSourceListenerView& out) = nullptr;
    // The velocity of a rigidbody (class 54) on exactly this game object.
    bool (*rigidbodyVelocity)(Velka::GameObject& gameObject, Vector3f& out) = nullptr;
    // A new spatializer effect of the plug-in name, or null; and its release.
    FMOD::DSP* (*createSpatializer)(const char* pluginName) = nullptr;
    void (*releaseSpatializer)(FMOD::DSP* effect) = nullptr;
    // The spatializer's distance attenuation; true with *out set when it answered.
    bool (*spatializerAttenuation)(FMOD::DSP* effect, float distance, float attenuation, float* out) = nullptr;
    // Hands the block of the last update to the spatializer effect.
    void (*publishSpatializerData)(FMOD::DSP* effect, const AudioSpatializerDataBuffer& data) = nullptr;
};
AudioSourceHooks DefaultAudioSourceHooks();
void SetAudioSourceHooks(const AudioSourceHooks& hooks);
const AudioSourceHooks& GetAudioSourceHooks();

// The attenuation of Part-free form, for the source and the benchmarks:
// distance gain of a mode at distance d, clamped to [0, 1].
float ComputeAudioSourceRolloff(int rolloffMode, float minDistance, float maxDistance, float rolloffScale,
                                const AnimationCurve& customCurve, float distance);
// A curve's value at distance d: the only key's value, else evaluated at d / maxDistance (max > 0).
float EvaluateAudioSourceCurve(const AnimationCurve& curve, float maxDistance, float distance);
// Reverb-zone mix (0..1.1) to the channel's Room in millibels.
int ReverbZoneMixToMillibels(float mix);
// Low-pass curve value (0..1) to the cutoff in Hz.
float LowPassCurveToCutoff(float value);

// Spectra of the sources and the listener: power-of-two band counts of 64
// to 8192; out gets count band magnitudes of the 2·count samples of wave,
// weighted by the window (0 rectangle, 1 triangle, 2 Hamming, 3 Hanning, 4
// Blackman, 5 Blackman-Harris).
inline bool IsAudioSpectrumBandCount(int count) { return count >= 64 && count <= 8192 && (count & (count - 1)) == 0; }
void AudioSpectrumOf(const float* wave, int count, int windowType, float* out);

class AudioSource : public AudioBehaviour
{
    REGISTER_DERIVED_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Playing. time: 0 now, < 0 after −time seconds, > 0 at that DSP time.
    void Play(double time = 0.0);
    // The deprecated delay in samples at 44100 Hz.
    void PlayWithSampleDelay(uint64_t delaySamples);
    void PlayDelayed(float delay) { Play(delay < 0.0f ? 0.0 : -double(delay)); }
    void PlayScheduled(double time) { Play(time < 0.0 ? 0.0 : time); }
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    bool IsPaused() const { return m_Paused; }
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);

    float GetTime() const;
    void SetTime(float seconds);
    unsigned GetTimeSamples() const;
    void SetTimeSamples(unsigned samples);

    // Setters with their clamps; each applies to the channels.
    // Atomic: script filters read it on the mixer thread while the main thread sets it.
    float GetVolume() const { return std::atomic_ref<float>(const_cast<float&>(m_Volume)).load(std::memory_order_relaxed); }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    float GetPan() const { return m_Pan; }
    void SetPan(float pan);
    // The first key's value of the curve (the one-key value scripts set).
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetSpread() const; // degrees
    void SetSpread(float degrees);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    const AnimationCurve& GetCustomCurve(int type) const;
    void SetCustomCurve(int type, const AnimationCurve& curve);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode);
    PPtr<AudioClip> GetClip() const { return m_AudioClip; }
    void SetClip(PPtr<AudioClip> clip);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }

    // The last count samples of one channel of the dry group's mix (a tap
    // joins the group at the first call, so that one answers zeros); zeros
    // without a group. The spectrum: count magnitude bins of the last
    // 2 · count samples under the window.
    void GetOutputData(float* samples, int count, int channelOffset);
    // The mixer group the source plays into (null: the audio manager's groups).
    AudioMixerGroup* GetOutputAudioMixerGroup() const;
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    // windowType: 0 rectangle, 1 triangle, 2 Hamming, 3 Hanning, 4 Blackman, 5 Blackman-Harris.
    void GetSpectrumData(float* samples, int count, int channelOffset, int windowType);
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value);

    // The spatial half.
    float GetAttenuation(float distance) const;
    float GetDistanceToListener() const;
    void Update3D();
    void Update3DChannel(SoundChannelInstance& channel);
    void RefreshRolloff();
    // The sound layer's rolloff callback (the audio manager registers it).
    static float RolloffCallback(FMOD_CHANNEL* channel, float distance);

    // Runtime state, for tests.
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    int GetOneShotCount() const { return int(m_OneShots.size()); }
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    FMOD::DSP* GetSpatializer() const { return m_Spatializer; }
    const AudioSpatializerDataBuffer* GetSpatializerData() const { return m_Spatializer != nullptr ? &m_SpatializerData : nullptr; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Vector3f& GetLastVelocity() const { return m_LastVelocity; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }
    bool IsFromOlderFormat() const { return m_FromOlderFormat; }
    AudioRegistryNode& GetRegistryNode() { return m_Node; }

    // Stored fields.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan = 0.0f;
    int m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

protected:
    ~AudioSource() override;

private:
    friend struct AudioSourceAccess;
    friend class AudioManager;
    void AssignChannelGroups();
    void ApplyRouting();
    void ApplyParameters();
    void ApplyVolume();
    void ApplyPitch();
    void UpdatePauseState();
    void AttachFilters();
    void ReleaseFMODObjects();
    bool IsActiveAndEnabled() const;
    FMOD::ChannelGroup* ParentGroup() const;
    // One channel's share of the 3D update; the listener and the low-pass
    // cutoff are the same for every channel and looked up once by the caller.
    void SpatialUpdate(const Vector3f& position, const Vector3f& velocity, const AudioSourceListenerView& listener,
                       SoundChannelInstance& channel);
    void UpdateLowPassCutoff(float distance);
    void ResolveVelocityUpdateMode();
    void Do3DUpdate();
    void TakeChannel(SoundChannelInstance& channel, bool oneShot);
    static void ChannelEnded(void* source, SoundChannelRecord* record);
    static void StartScheduled(void* owner, uint64_t startClock);
    static void StartPlaying(void* owner);

    SoundChannel m_Channel;
    std::vector<SoundChannel> m_OneShots;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    FMOD::DSP* m_PlayingDSP = nullptr;
    FMOD::DSP* m_Spatializer = nullptr;
    FMOD::DSP* m_OutputTap = nullptr;
    AudioSourceOutputTap* m_OutputTapData = nullptr;
    bool ReadOutputTap(float* samples, int count, int channelOffset);
    AudioSpatializerDataBuffer m_SpatializerData;
    VelkaAudioSpatializerData m_SpatializerWrite{};
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    bool m_Paused = true;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    bool m_FromOlderFormat = false;
    bool m_ReportedBadPosition = false;
    bool m_ReportedBadVelocity = false;
    uint64_t m_PausedAtClock = 0;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_LastVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    unsigned m_SamplePosition = 0;
    AudioRegistryNode m_Node;

    // Version-1 fields, read only from old data.
    float m_LegacyMinVolume = 0.0f;
    float m_LegacyMaxVolume = 1.0f;
    float m_LegacyRolloffFactor = 1.0f;

    void BuildLegacyRolloffCurve();
    template<class TransferFunction>
    void TransferLegacy(TransferFunction& transfer);
};

void RegisterClass_AudioSource();

template<class TransferFunction>
void AudioSource::TransferLegacy(TransferFunction& transfer)
{
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", TransferMetaFlags(0x800));
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_LegacyMinVolume, "m_MinVolume");
    transfer.Transfer(m_LegacyMaxVolume, "m_MaxVolume");
    transfer.Transfer(m_LegacyRolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Align();
    m_RolloffMode = kRolloffCustom;
    BuildLegacyRolloffCurve();
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        m_FromOlderFormat = true;
        TransferLegacy(transfer);
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", TransferMetaFlags(0x800));
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if (transfer.IsReading())
    {
        if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f)
        {
            const float scale = 1.0f / m_MaxDistance;
            ScaleCurveTime(m_RolloffCustomCurve, scale);
            ScaleCurveTime(m_PanLevelCustomCurve, scale);
            ScaleCurveTime(m_SpreadCustomCurve, scale);
        }
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(3))
            m_FromOlderFormat = true;
    }
}
