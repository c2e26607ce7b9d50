/*
 * Wraps the sound layer's built-in effects as components: the base class makes, bypasses and
 * releases the effect, and each derived filter names its unit type and sends its settings by
 * parameter index. Settings live in the component's fields; CheckConsistency clamps them and
 * Update copies them to the effect if there is one, so fields can be loaded, reset or edited while
 * audio is off. AddToManager brings the pieces together: create, send settings, then lift the
 * bypass. The low-pass filter differs in keeping a level curve whose cutoff reaches the effect by
 * a separate call. CollectFilterEffects gathers the resulting effects of one game object in
 * component order.
 */
#include "Runtime/Audio/AudioFilters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AudioFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)
IMPLEMENT_REGISTER_CLASS(AudioLowPassFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)
IMPLEMENT_REGISTER_CLASS(AudioHighPassFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)
IMPLEMENT_REGISTER_CLASS(AudioEchoFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)
IMPLEMENT_REGISTER_CLASS(AudioChorusFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)
IMPLEMENT_REGISTER_CLASS(AudioDistortionFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)
IMPLEMENT_REGISTER_CLASS(AudioReverbFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

namespace audiofilters
{
// Null until SetAudioSourceMaxDistanceQuery installs a query; while it is null,
// AudioLowPassFilter::AwakeFromLoad leaves old curves at their stored time scale.
bool (*s_SourceMaxDistance)(Velka::GameObject&, float*) = nullptr;

// The running system, or null when audio is off or not started.
FMOD::System* FilterSystem()
{
    // A missing manager, disabled audio and a manager without a system all end in the same null,
    // so callers need one test only.
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->m_DisableAudio ? manager->GetFMODSystem() : nullptr;
}

// The level a cutoff in Hz stands for: (22000 − hz) / 21990 in [0, 1].
float LevelOfCutoff(float hz) { return std::clamp((22000.0f - hz) / 21990.0f, 0.0f, 1.0f); }

// As a cutoff this level reads back as 22000 − 0.77272725 × 21990, about 5007.7 Hz; an exact 5000
// Hz would be level 17000 / 21990, about 0.7731.
constexpr float kDefaultLowpassLevel = 0.77272725f; // 17/22
} // namespace audiofilters

void SetAudioSourceMaxDistanceQuery(bool (*query)(Velka::GameObject&, float*)) { audiofilters::s_SourceMaxDistance = query; }

// ---- AudioFilter ----

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    // The base adds no stored data of its own: the unit type is set by each derived constructor
    // and the effect pointer is runtime state.
    Super::Transfer(transfer);
}

// m_Type is still kNoEffect here, so GetDSP makes nothing until a derived constructor body has set
// a real unit type.
AudioFilter::AudioFilter(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioFilter::~AudioFilter() = default;

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Update is virtual, so this runs the derived filter's version on the freshly loaded fields.
    // It creates no effect: without one the fields wait for AddToManager, though the reverb filter
    // still loads its preset row.
    Super::AwakeFromLoad(mode);
    Update();
}

void AudioFilter::MainThreadCleanup()
{
    // The effect goes first, while this component is still intact, and the base clean-up follows.
    ReleaseDSP();
    Super::MainThreadCleanup();
}

FMOD::DSP* AudioFilter::GetDSP()
{
    // An existing effect is returned without looking at the system again, so a non-null result
    // does not prove that audio is on. A new effect gets only its bypass state here, not the
    // filter's settings; those arrive with the next Update.
    if (m_DSP == nullptr && m_Type != kNoEffect)
    {
        FMOD::System* system = audiofilters::FilterSystem();
        if (system == nullptr)
            return nullptr;
        // The result goes into a local first, so a failed creation leaves m_DSP null and the next
        // call simply tries again.
        FMOD::DSP* made = nullptr;
        if (system->createDSPByType(FMOD_DSP_TYPE(m_Type), &made) != FMOD_OK)
            return nullptr;
        m_DSP = made;
        // A disabled filter can already have its effect made, for example by CollectFilterEffects;
        // bypassing it lets the signal through unchanged.
        m_DSP->setBypass(!GetEnabled());
    }
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    // The pointer is cleared after the release, so repeated calls do nothing and a later GetDSP
    // makes a fresh effect. Pointers handed out earlier by GetDSP must not be used after this.
    if (m_DSP == nullptr)
        return;
    m_DSP->release();
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    // GetDSP alone would not catch disabled audio, because it returns an effect made earlier; this
    // test keeps such an effect bypassed.
    if (audiofilters::FilterSystem() == nullptr)
        return;
    if (GetDSP() == nullptr)
        return;
    // Settings are sent before the bypass is lifted, so the effect does not start to be heard with
    // the unit's default parameters.
    Update();
    m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    // Disabling keeps the effect and only bypasses it, so enabling again needs no new effect;
    // ReleaseDSP is what frees it.
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

// ---- AudioLowPassFilter ----

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is declared before the IsVersionSmallerOrEqual test below relies on it. Data of
    // version 2 or older marks its curve for rescaling, which waits for AwakeFromLoad because the
    // game object's source is needed; version 3 data does not set the mark.
    transfer.SetVersion(kCurrentVersion);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    // This storage name has no m_ prefix, unlike the field. It is the key in saved data, so
    // renaming it to match would lose stored curves.
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    if (transfer.IsVersionSmallerOrEqual(2))
        m_NeedsCurveRescale = true;
}

AudioLowPassFilter::AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // The type belongs to the base class, so it is assigned in the body rather than the
    // initializer list; GetDSP reads it when the effect is first made.
    m_Type = FMOD_DSP_TYPE_LOWPASS;
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    // The emptied curve gets its default key back from CheckConsistency at the end, so a reset
    // filter has one key at time 0.
    m_LowpassLevelCustomCurve = AnimationCurve();
    m_LowpassResonanceQ = 1.0f;
    // A reset curve is not old data, so a rescale still pending from loading must not touch it.
    m_NeedsCurveRescale = false;
    CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // Guarantees at least one key after a load or reset, which keeps the curve meaningful for
    // readers. Key values themselves are not clamped here.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, audiofilters::kDefaultLowpassLevel));
}

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The base sends the resonance through Update before the curve is rescaled; that order is
    // harmless, since Update does not use the curve.
    Super::AwakeFromLoad(mode);
    // Old curves have their key times in distance units, and dividing by the source's maximum
    // distance makes them relative. With a maximum of 500, a key at 250 moves to 0.5. Without a
    // game object, an installed query, a source or a positive distance the curve stays as loaded.
    Velka::GameObject* gameObject = GetGameObjectPtr();
    float maxDistance = 0.0f;
    // The flag stays: every later wake-up from load rescales again, as stored data expects.
    if (m_NeedsCurveRescale && gameObject != nullptr && audiofilters::s_SourceMaxDistance != nullptr &&
        audiofilters::s_SourceMaxDistance(*gameObject, &maxDistance) && maxDistance > 0.0f)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1.0f / maxDistance);
}

void AudioLowPassFilter::Update()
{
    // Only parameter 1, the resonance, is sent; the cutoff is parameter 0 and comes through
    // SetCutoffFrequency.
    if (m_DSP != nullptr)
        m_DSP->setParameter(1, m_LowpassResonanceQ);
}

void AudioLowPassFilter::SetCutoffFrequency(float hz)
{
    // The value is neither stored nor clamped: without an effect it is lost, and
    // GetCutoffFrequencyFromScript does not report it.
    if (m_DSP != nullptr)
        m_DSP->setParameter(0, hz);
}

void AudioLowPassFilter::SetCutoffFrequencyFromScript(float hz)
{
    // Replaces the whole curve, custom keys included, by one key at time 0, making the level the
    // same at every distance. 11005 Hz becomes level 0.5, and 30000 Hz is clamped to level 0. Only
    // the curve changes; the effect hears of it when SetCutoffFrequency is next called.
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, audiofilters::LevelOfCutoff(hz)));
    m_LowpassLevelCustomCurve = curve;
}

float AudioLowPassFilter::GetCutoffFrequencyFromScript() const
{
    // Reads the first key only, so for a curve with several keys this is the cutoff at its start,
    // not a summary of it.
    const float level =
        m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : audiofilters::kDefaultLowpassLevel;
    // Curves set through SetCustomLowpassLevelCurve may hold levels outside 0 to 1, so both ends
    // are pinned here. In between the mapping is inverted: level 0.5 gives 22000 − 10995 = 11005
    // Hz, and a higher level means a lower cutoff.
    if (level < 0.0f)
        return 22000.0f;
    if (level > 1.0f)
        return 10.0f;
    return 22000.0f - level * 21990.0f;
}

void AudioLowPassFilter::SetCustomLowpassLevelCurve(const AnimationCurve& curve)
{
    // The comparison is against the stored, already normalized curve. Passing the same curve
    // ending at time 10 twice therefore copies it twice, with the same result, while passing back
    // what the getter returned changes nothing.
    bool equal = curve.GetKeyCount() == m_LowpassLevelCustomCurve.GetKeyCount() &&
                 curve.GetPreInfinityMode() == m_LowpassLevelCustomCurve.GetPreInfinityMode() &&
                 curve.GetPostInfinityMode() == m_LowpassLevelCustomCurve.GetPostInfinityMode();
    for (int i = 0; equal && i < curve.GetKeyCount(); ++i)
    {
        const AnimationCurve::Keyframe& a = curve.GetKey(i);
        const AnimationCurve::Keyframe& b = m_LowpassLevelCustomCurve.GetKey(i);
        equal = a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
    }
    if (equal)
        return;
    m_LowpassLevelCustomCurve = curve;
    const int count = curve.GetKeyCount();
    // Keys at 0, 5 and 10 end up at 0, 0.5 and 1. An empty curve, or one whose last key is at or
    // before 0, has no usable length and is stored unscaled, which also avoids dividing by zero.
    const float last = count > 0 ? curve.GetKey(count - 1).time : 0.0f;
    if (last > 0.0f)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1.0f / last);
}

void AudioLowPassFilter::SetLowpassResonanceQ(float q)
{
    // The same 1 to 10 range as in CheckConsistency, repeated because a call from here does not
    // pass through that method.
    m_LowpassResonanceQ = std::clamp(q, 1.0f, 10.0f);
    Update();
}

// ---- AudioHighPassFilter ----

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

AudioHighPassFilter::AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_HIGHPASS;
}

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The limits are the two ends of the low-pass filter's cutoff mapping as well, 10 Hz and 22000
    // Hz.
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Update()
{
    // The fields are public, so writing one changes nothing audible until Update runs. Without an
    // effect the values stay in the fields, and AddToManager sends them once it exists.
    if (m_DSP == nullptr)
        return;
    m_DSP->setParameter(0, m_CutoffFrequency);
    m_DSP->setParameter(1, m_HighpassResonanceQ);
}

// ---- AudioEchoFilter ----

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

AudioEchoFilter::AudioEchoFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode) { m_Type = FMOD_DSP_TYPE_ECHO; }

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = 1.0f;
    m_DryMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The bounds are unsigned to match m_Delay, since std::clamp needs all three arguments of one
    // type.
    m_Delay = std::clamp(m_Delay, 10u, 5000u);
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    // The indices are the echo unit's own: dry mix is 3 and wet mix is 4, and index 2, the channel
    // limit, is left at the unit's default. The delay is converted because parameters are floats.
    m_DSP->setParameter(0, float(m_Delay));
    m_DSP->setParameter(1, m_DecayRatio);
    m_DSP->setParameter(4, m_WetMix);
    m_DSP->setParameter(3, m_DryMix);
}

// ---- AudioChorusFilter ----

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

AudioChorusFilter::AudioChorusFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_CHORUS;
}

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = 0.5f;
    m_WetMix1 = 0.5f;
    m_WetMix2 = 0.5f;
    m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = std::clamp(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = std::clamp(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = std::clamp(m_WetMix3, 0.0f, 1.0f);
    // The lower bound keeps the delay above zero, while rate and depth may both be 0.
    m_Delay = std::clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = std::clamp(m_Rate, 0.0f, 20.0f);
    m_Depth = std::clamp(m_Depth, 0.0f, 1.0f);
}

void AudioChorusFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    // The position in this array is the parameter index, so entries must not be reordered or
    // inserted to follow the field or storage order.
    const float values[7] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    for (int i = 0; i < 7; ++i)
        m_DSP->setParameter(i, values[i]); // parameter 7 (feedback) keeps the unit's own
}

// ---- AudioDistortionFilter ----

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

AudioDistortionFilter::AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_DISTORTION;
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(0, m_DistortionLevel);
}

// ---- AudioReverbFilter ----

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    // The preset is stored along with the values it covers; for a preset in the table, the Update
    // in AwakeFromLoad overwrites those loaded values with the row again.
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

AudioReverbFilter::AudioReverbFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_SFXREVERB;
}

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    // Levels are in hundredths of a decibel, so −10000 is −100 dB and early reflections start out
    // practically silent.
    m_ReflectionsLevel = -10000.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReflectionsDelay = 0.0f;
    // 27 lies just past the table's rows 0 to 26, so Update leaves the fields alone and they can
    // be set one by one.
    m_ReverbPreset = 27;
}

void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The level limits are hundredths of a decibel: reflections may reach +10 dB and late reverb
    // +20 dB, while the dry and room levels stop at 0 dB. Decay time and reverb delay are in
    // seconds.
    m_DryLevel = std::clamp(m_DryLevel, -10000.0f, 0.0f);
    m_Room = std::clamp(m_Room, -10000.0f, 0.0f);
    m_RoomHF = std::clamp(m_RoomHF, -10000.0f, 0.0f);
    m_RoomRolloff = std::clamp(m_RoomRolloff, -10000.0f, 0.0f);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = std::clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = std::clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_HFReference = std::clamp(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 10000.0f);
}

void AudioReverbFilter::Update()
{
    // This runs before the effect test, so choosing a preset changes the visible fields even with
    // audio off. While a preset from the table is selected, each Update overwrites manual edits to
    // the fields below; the dry level, rolloff and reflections delay are not taken from the row.
    if (m_ReverbPreset >= 0 && m_ReverbPreset < kReverbPresetCount)
    {
        const FMOD_REVERB_PROPERTIES& row = GetReverbPresetRow(m_ReverbPreset);
        m_Room = float(row.Room);
        m_RoomHF = float(row.RoomHF);
        m_RoomLF = float(row.RoomLF);
        m_ReflectionsLevel = float(row.Reflections);
        m_ReverbLevel = float(row.Reverb);
        m_DecayTime = row.DecayTime;
        m_DecayHFRatio = row.DecayHFRatio;
        m_ReverbDelay = row.ReverbDelay;
        m_HFReference = row.HFReference;
        m_LFReference = row.LFReference;
        m_Diffusion = row.Diffusion;
        m_Density = row.Density;
    }
    if (m_DSP == nullptr)
        return;
    // The order is the reverb unit's parameter numbering, not the storage order in Transfer: decay
    // time is index 3 and the low-frequency pair comes last, at 12 and 13. Moving an entry would
    // send its value to another parameter.
    const float values[14] = {m_DryLevel,         m_Room,        m_RoomHF,      m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel,
                              m_ReflectionsDelay, m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,      m_HFReference,
                              m_RoomLF,           m_LFReference};
    for (int i = 0; i < 14; ++i)
        m_DSP->setParameter(i, values[i]);
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    // The value is stored without a range check. Going from preset 3 to 27 keeps the values of row
    // 3 in the fields, as a starting point for editing.
    m_ReverbPreset = preset;
    Update();
}

// ---- the chain of a game object ----

void CollectFilterEffects(Velka::GameObject& gameObject, bool createScriptEffects, std::vector<AudioFilterChainEntry>& out)
{
    // Component order decides the order of the result, and entries are appended: the caller's
    // vector is not cleared first.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velka::Component& component = gameObject.GetComponentAtIndex(i);
        AudioFilterChainEntry entry;
        if (component.IsDerivedFrom(CLASS_ID(AudioFilter)))
        {
            entry.builtIn = static_cast<AudioFilter*>(&component);
            // Creates the effect if needed, whether the filter is enabled or not; a disabled one
            // joins the list with its effect bypassed. The createScriptEffects flag has no
            // influence on built-in filters.
            entry.dsp = entry.builtIn->GetDSP();
        }
        else if ((entry.scriptFilter = FindScriptFilter(component)) != nullptr) // the scripting side knows its components
        {
            // With createScriptEffects false, a script filter that has not made its effect yet
            // gives null here and is dropped by the test below.
            entry.dsp = createScriptEffects ? entry.scriptFilter->GetOrCreateDSP() : entry.scriptFilter->GetDSP();
        }
        // Covers failed creation, disabled audio and components that are no filter at all, so each
        // entry added has a usable effect and exactly one of its two owner pointers set.
        if (entry.dsp != nullptr)
            out.push_back(entry);
    }
}
