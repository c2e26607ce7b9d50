#pragma once
// The built-in filters: components that each wrap one built-in effect of
// the sound layer. AudioFilter (class 181, abstract) creates the effect on
// demand, turns the component's enabled state into the effect's bypass and
// releases it; a filter on a game object with an AudioSource joins that
// source's chain, one with an AudioListener the listener's.
// AudioLowPassFilter (169), AudioHighPassFilter (165), AudioEchoFilter (168),
// AudioChorusFilter (166), AudioDistortionFilter (170), AudioReverbFilter
// (164) store their settings, clamp them in CheckConsistency and send them
// in Update.
// Threading: main thread only (the layer runs the effects on its mixer thread).
// Errors: a failed creation leaves the effect null and every later
// operation does nothing; parameter results are ignored.
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Scene/Behaviour.h"

class AudioCustomFilter;

class AudioFilter : public Behaviour
{
    REGISTER_DERIVED_CLASS(AudioFilter, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioFilter(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Sends every field to the effect (when it exists).
    void Update() override {}

    // The effect, created on demand; null when audio is off or creation failed.
    FMOD::DSP* GetDSP();
    // The effect if it exists (no creation).
    FMOD::DSP* GetExistingDSP() const { return m_DSP; }
    // Releases the effect (the audio manager's shut-down, a source's release).
    void ReleaseDSP();

    // 65536: no effect is made.
    static constexpr int kNoEffect = 65536;

protected:
    ~AudioFilter() override;
    int m_Type = kNoEffect; // the layer's unit type, or kNoEffect
    FMOD::DSP* m_DSP = nullptr;
};

class AudioLowPassFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioLowPassFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Update() override;

    // The cutoff in Hz straight to the effect (the source's 3D update).
    void SetCutoffFrequency(float hz);
    // The managed property: one key of level (22000 − hz) / 21990 in [0, 1].
    void SetCutoffFrequencyFromScript(float hz);
    float GetCutoffFrequencyFromScript() const;
    const AnimationCurve& GetCustomLowpassLevelCurve() const { return m_LowpassLevelCustomCurve; }
    // No change when equal; otherwise copied with its time normalized to end at 1.
    void SetCustomLowpassLevelCurve(const AnimationCurve& curve);
    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float q);
    bool NeedsCurveRescale() const { return m_NeedsCurveRescale; }

    static constexpr int kCurrentVersion = 3;

protected:
    ~AudioLowPassFilter() override = default;

private:
    AnimationCurve m_LowpassLevelCustomCurve;
    float m_LowpassResonanceQ = 1.0f;
    bool m_NeedsCurveRescale = false;
};

class AudioHighPassFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioHighPassFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;

protected:
    ~AudioHighPassFilter() override = default;
};

class AudioEchoFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioEchoFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioEchoFilter(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    unsigned int m_Delay = 500; // ms
    float m_DecayRatio = 0.5f;
    float m_WetMix = 1.0f;
    float m_DryMix = 1.0f;

protected:
    ~AudioEchoFilter() override = default;
};

class AudioChorusFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioChorusFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioChorusFilter(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f; // ms
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;

protected:
    ~AudioChorusFilter() override = default;
};

class AudioDistortionFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioDistortionFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DistortionLevel = 0.5f;

protected:
    ~AudioDistortionFilter() override = default;
};

class AudioReverbFilter : public AudioFilter
{
    REGISTER_DERIVED_CLASS(AudioReverbFilter, AudioFilter)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioReverbFilter(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    // Loads the preset row first when the preset is 0..26.
    void Update() override;
    // Stores it, loads its row when it is 0..26, then Update.
    void SetReverbPreset(int preset);

    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_RoomRolloff = 10.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    float m_ReflectionsDelay = 0.0f;
    int m_ReverbPreset = 27;

protected:
    ~AudioReverbFilter() override = default;
};

void RegisterClass_AudioFilter();
void RegisterClass_AudioLowPassFilter();
void RegisterClass_AudioHighPassFilter();
void RegisterClass_AudioEchoFilter();
void RegisterClass_AudioChorusFilter();
void RegisterClass_AudioDistortionFilter();
void RegisterClass_AudioReverbFilter();

// The MaxDistance of the AudioSource on a game object, for the low-pass
// filter's rescaling of old curves; the source installs it. Null or false: none.
void SetAudioSourceMaxDistanceQuery(bool (*query)(Velka::GameObject& gameObject, float* maxDistance));

// One effect of a game object's filter chain.
struct AudioFilterChainEntry
{
    FMOD::DSP* dsp = nullptr;
    AudioFilter* builtIn = nullptr;            // a built-in filter's effect
    AudioCustomFilter* scriptFilter = nullptr; // a script filter's effect
};
// The effects of the game object's components in component order: every
// AudioFilter's (created on demand) and every script component's script
// filter (its effect created on demand when createScriptEffects, else only
// when it exists). Components without an effect give nothing.
void CollectFilterEffects(Velka::GameObject& gameObject, bool createScriptEffects, std::vector<AudioFilterChainEntry>& out);
