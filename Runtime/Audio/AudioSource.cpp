/*
 * Plays a clip on one main channel and any number of one-shot channels, all feeding a dry group
 * that normally runs through a wet group holding the filters and on to a mixer or manager group.
 * Play prepares a channel and hands the source to the audio manager's schedule, which calls back
 * through StartScheduled and StartPlaying; PlayOneShot starts at once without the schedule.
 * Setters store a value and pass it to the live channels, while ApplyParameters resends the whole
 * set to new ones. Channels report their end through ChannelEnded, which keeps m_Channel and
 * m_OneShots current. The output tap and the spectrum code read back what the dry group has mixed.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <mutex>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectHost.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioSource, &AudioSource::InitializeClass, nullptr, &AudioSource::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

#define VELKA_SOURCE_CALL(call) ReportFMODError((call), "Runtime/Audio/AudioSource", __LINE__, #call)

namespace
{
// Every live source, for the release before the system closes. Sources are
// made on the loading thread and destroyed on the batch-deletion thread, so
// the list is locked; a source being destroyed waits in its destructor while
// the release runs on it.
std::vector<AudioSource*> gLiveAudioSources;
// Not recursive: code that runs while it is held must not construct or destroy an AudioSource on
// the same thread, as both take this lock.
std::mutex gLiveAudioSourcesMutex;

// No system: audio is disabled or not started; every layer step is skipped.
FMOD::System* SourceSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->m_DisableAudio ? manager->GetFMODSystem() : nullptr;
}

// The rate stays 0 without a system, so ScheduledTicks then gives 0 for any time.
int SourceOutputRate()
{
    int rate = 0;
    if (FMOD::System* system = SourceSystem())
        VELKA_SOURCE_CALL(system->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    return rate;
}

// Seconds to output frames, held to a century so the conversion stays in range.
uint64_t ScheduledTicks(double seconds) { return uint64_t(double(SourceOutputRate()) * std::clamp(seconds, 0.0, 3.2e9)); }

// A missing manager counts as not paused.
bool SourceAudioPaused(bool ignoreListenerPause)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->IsPaused(ignoreListenerPause);
}

const AudioRegistryNode::Callbacks kAudioSourceCallbacks = [] {
    AudioRegistryNode::Callbacks callbacks;
    callbacks.update = [](void* owner) { static_cast<AudioSource*>(owner)->Update(); };
    callbacks.fixedUpdate = [](void* owner) { static_cast<AudioSource*>(owner)->FixedUpdate(); };
    return callbacks;
}();
} // namespace

// The default hooks tie the source to the filter, listener and effect host code. They look up the
// manager and listener when called, not here, so building them during static initialization needs
// no running audio system.
AudioSourceHooks DefaultAudioSourceHooks()
{
    AudioSourceHooks hooks;
    hooks.collectFilterEffects = [](Velka::GameObject& gameObject, bool createScriptEffects, std::vector<AudioSourceFilterEffect>& out) {
        std::vector<AudioFilterChainEntry> chain;
        CollectFilterEffects(gameObject, createScriptEffects, chain);
        // Reduces each chain entry to the effect, whether it comes from a built-in filter, and its
        // script filter. ApplyRouting switches only the built-in ones for bypassing; Play looks at
        // the script filter when there is no clip.
        for (const AudioFilterChainEntry& entry : chain)
            out.push_back({entry.dsp, entry.builtIn != nullptr, entry.scriptFilter});
    };
    hooks.lowPassCurve = [](Velka::GameObject& gameObject) -> const AnimationCurve* {
        const AudioLowPassFilter* filter = gameObject.QueryComponent<AudioLowPassFilter>();
        return filter != nullptr ? &filter->GetCustomLowpassLevelCurve() : nullptr;
    };
    hooks.setLowPassCutoff = [](Velka::GameObject& gameObject, float hz) {
        if (AudioLowPassFilter* filter = gameObject.QueryComponent<AudioLowPassFilter>())
            filter->SetCutoffFrequency(hz);
    };
    // The view is filled only when a listener is active; on false the caller's view is left as it
    // was.
    hooks.listener = [](AudioSourceListenerView& view) {
        const AudioListener* listener = GetActiveAudioListener();
        if (listener == nullptr)
            return false;
        view.present = true;
        view.position = listener->GetPosition();
        view.worldToLocal = listener->GetWorldToLocalMatrix();
        return true;
    };
    hooks.createSpatializer = [](const char* pluginName) -> FMOD::DSP* {
        AudioEffectRegistryEntry* entry = AudioEffectHost::GetSpatializerDefinition(pluginName);
        FMOD::System* system = SourceSystem();
        // Null when the plugin name is unknown or audio is off, which AssignChannelGroups answers
        // with a warning and a source without spatializer.
        return entry != nullptr && system != nullptr ? AudioEffectHost::CreateInstance(*entry, system, nullptr, nullptr, nullptr) : nullptr;
    };
    hooks.releaseSpatializer = [](FMOD::DSP* effect) { VELKA_SOURCE_CALL(effect->release()); };
    hooks.spatializerAttenuation = &AudioEffectHost::CallDistanceAttenuation;
    hooks.publishSpatializerData = [](FMOD::DSP* effect, const AudioSpatializerDataBuffer& data) {
        AudioEffectHost::PublishSpatializerData(effect, data.Current());
    };
    return hooks;
}

namespace
{
AudioSourceHooks gAudioSourceHooks = DefaultAudioSourceHooks();
} // namespace

// Replaces the whole table, so a caller that wants to change one hook starts from a copy of the
// current or default set. Hooks may be left null where the callers test for it.
void SetAudioSourceHooks(const AudioSourceHooks& hooks) { gAudioSourceHooks = hooks; }
const AudioSourceHooks& GetAudioSourceHooks() { return gAudioSourceHooks; }

// The dry group's mix as the mixer thread passes it through the tap: a ring
// of the last frames, under its own lock.
struct AudioSourceOutputTap
{
    // Also the most frames one read can return; a larger request gets its older part left
    // unwritten.
    static constexpr int kFrames = 16384;
    std::mutex lock;
    std::vector<float> ring; // kFrames · channels, interleaved
    // Stays 0 until the mixer has passed its first block, which ReadOutputTap takes as "nothing to
    // read".
    int channels = 0;
    size_t written = 0; // frames so far

    // Runs on the mixer thread. The sound is passed on before the tap is looked up, so a tap
    // without its data block still lets audio through and merely records nothing.
    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
    {
        const size_t samples = size_t(length) * size_t(inChannels);
        if (inChannels == outChannels)
            std::copy(in, in + samples, out);
        AudioSourceOutputTap* tap = state != nullptr ? static_cast<AudioSourceOutputTap*>(state->plugindata) : nullptr;
        if (tap == nullptr || inChannels <= 0)
            return FMOD_OK;
        std::lock_guard<std::mutex> guard(tap->lock);
        // Frames of different widths cannot share one interleaved ring, so a new channel count
        // starts it over with silence and a zero count. This also does the first allocation.
        if (tap->channels != inChannels)
        {
            tap->channels = inChannels;
            tap->ring.assign(size_t(kFrames) * size_t(inChannels), 0.0f);
            tap->written = 0;
        }
        // The count keeps growing and only the slot wraps: frame 20000 goes to slot 20000 - 16384
        // = 3616, over the frame stored there one round earlier.
        for (unsigned int f = 0; f < length; ++f, ++tap->written)
            std::copy(in + size_t(f) * inChannels, in + size_t(f + 1) * inChannels,
                      tap->ring.begin() + std::ptrdiff_t((tap->written % kFrames) * size_t(inChannels)));
        return FMOD_OK;
    }
};

// Gives each one-key curve its starting key and enters the source in the live list. A new source
// starts with spatial blend 1, whereas Reset empties the curve and ends at 0.
AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_PanLevelCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    m_SpreadCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f));
    m_ReverbZoneMixCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    // One table shared by all sources, built on the first construction. Initialization of a local
    // static is thread-safe, which matters because sources are made on the loading thread.
    static AudioRegistryNode::Callbacks callbacks = [] {
        AudioRegistryNode::Callbacks c = kAudioSourceCallbacks;
        c.scheduledStart = &AudioSource::StartScheduled;
        c.startPlaying = &AudioSource::StartPlaying;
        c.pauseChanged = [](void* owner) { static_cast<AudioSource*>(owner)->UpdatePauseState(); };
        return c;
    }();
    m_Node.owner = this;
    m_Node.callbacks = &callbacks;
    std::lock_guard<std::mutex> lock(gLiveAudioSourcesMutex);
    gLiveAudioSources.push_back(this);
}

// The source leaves the live list first, so the release before system close can no longer pick it
// up. The manager's lists and the channels then lose their pointers to it before its members go.
AudioSource::~AudioSource()
{
    {
        std::lock_guard<std::mutex> lock(gLiveAudioSourcesMutex);
        std::erase(gLiveAudioSources, this);
    }
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(m_Node);
    m_Node.Unlink();
    // Detached before the release below, since a channel that ended later would otherwise call
    // ChannelEnded with a destroyed source.
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetSource(nullptr, nullptr);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->SetSource(nullptr, nullptr);
    m_Channel.Release();
    m_OneShots.clear();
    // A tap the mixer may still read: the layer takes it off the group before the block goes.
    if (m_OutputTap != nullptr && SourceSystem() != nullptr)
        m_OutputTap->release();
    // Comes after the tap's release because the mixer thread writes into this block as long as the
    // tap is attached.
    delete m_OutputTapData;
}

// Hooks the class into the rest of the audio code once: distance rolloff, release before the
// system closes, stopping through custom filters, and filters added while a source exists.
void AudioSource::InitializeClass()
{
    AudioManager::SetRolloffCallback(&AudioSource::RolloffCallback);
    // Groups and effects are the closing system's: every source lets go of them first.
    AudioManager::SystemParticipant participant;
    participant.beforeClose = [] {
        // The lock is held for the whole loop, so no source can be added or destroyed under the
        // iteration.
        std::lock_guard<std::mutex> lock(gLiveAudioSourcesMutex);
        for (AudioSource* source : gLiveAudioSources)
            source->ReleaseFMODObjects();
    };
    AudioManager::AddSystemParticipant(participant);
    AudioCustomFilter::SetStopPlayingSource([](void* source) { static_cast<AudioSource*>(source)->Stop(true); });
    // A filter added to the game object later is put into the wet group here; AttachFilters does
    // nothing if the source has no wet group yet.
    Velka::GameObject::RegisterMessageHandler(
        CLASS_ID(AudioSource), kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->AttachFilters(); }, 0);
}

void AudioSource::CleanupClass() { AudioManager::SetRolloffCallback(nullptr); }

void AudioSource::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_Pan = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Loop = m_Mute = m_Spatialize = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_PlayOnAwake = true;
    m_IgnoreListenerVolume = m_IgnoreListenerPause = false;
    // The curves are emptied on purpose: CheckConsistency below fills each with its default,
    // giving rolloff 1 to 0, spatial blend 0, spread 0 and reverb mix 1.
    m_RolloffCustomCurve = AnimationCurve();
    m_PanLevelCustomCurve = AnimationCurve();
    m_SpreadCustomCurve = AnimationCurve();
    m_ReverbZoneMixCustomCurve = AnimationCurve();
    CheckConsistency();
}

namespace
{
// An empty curve gets one key of emptyValue; a single key is clamped.
void ConsistentOneKeyCurve(AnimationCurve& curve, float emptyValue, float lo, float hi)
{
    if (curve.GetKeyCount() == 0)
        curve.AddKey(AnimationCurve::Keyframe(0.0f, emptyValue));
    else if (curve.GetKeyCount() == 1)
    {
        curve.GetKey(0).value = std::clamp(curve.GetKey(0).value, lo, hi);
        curve.InvalidateCache();
    }
}
} // namespace

// Brings loaded or edited values into range and makes sure that no curve is left without keys, so
// code reading the first key finds one.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Uses the minimum as already clamped. The small gap keeps the range from collapsing when both
    // are 0: the maximum becomes 0.000001.
    if (m_MaxDistance < m_MinDistance + 0.000001f)
        m_MaxDistance = m_MinDistance + 0.000001f;
    // An empty rolloff gets a straight fall over normalized distance, from full volume at 0 to
    // silence at 1, instead of the single key the other curves get.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f));
    }
    else
        ConsistentOneKeyCurve(m_RolloffCustomCurve, 1.0f, 0.0f, 1.0f);
    ConsistentOneKeyCurve(m_PanLevelCustomCurve, 0.0f, 0.0f, 1.0f);
    ConsistentOneKeyCurve(m_SpreadCustomCurve, 0.0f, 0.0f, 1.0f);
    ConsistentOneKeyCurve(m_ReverbZoneMixCustomCurve, 1.0f, 0.0f, 1.1f);
    // Data in the older format kept the 2D or 3D choice on the clip. A clip that was not 3D turns
    // the source's single-key blend to 0 and its single-key reverb mix as well; curves with more
    // keys are kept.
    if (m_FromOlderFormat)
    {
        const AudioClip* clip = m_AudioClip;
        if (clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->GetLegacy3D())
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 1)
            {
                m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
                m_ReverbZoneMixCustomCurve.InvalidateCache();
            }
        }
    }
}

// Samples the old rolloff formula into a curve. With factor 1, volume 1 and limits 0 and 1,
// distance 2 gives 1 / ((2 - 1) * 1 + 1) = 0.5. Where the denominator is not positive, as at
// distance 0 with factor 1, the gain is taken as 1.
void AudioSource::BuildLegacyRolloffCurve()
{
    const float r = m_LegacyRolloffFactor, lo = m_LegacyMinVolume, hi = m_LegacyMaxVolume, volume = m_Volume;
    auto f = [&](float x) {
        const float denominator = (x - 1.0f) * r + 1.0f;
        const float g = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        return std::max(lo, std::min(hi, volume * g));
    };
    m_RolloffCustomCurve = AnimationCurve();
    m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, f(0.0f), 0.0f, 0.0f));
    if (m_MaxDistance > 0.1f)
        for (float x = 0.1f; x < m_MaxDistance; x *= 2.0f)
        {
            // Keys double in distance, so they lie close together near the source where the
            // formula bends most; a maximum of 500 gives keys at 0.1, 0.2 and so on to 409.6, plus
            // the two ends. The tangents are differences over a tenth of the distance on each
            // side, which keeps a kink at the volume limits.
            const float step = x / 10.0f;
            m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(x, f(x), (f(x) - f(x - step)) / step, (f(x + step) - f(x)) / step));
        }
    m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(m_MaxDistance, f(m_MaxDistance), 0.0f, 0.0f));
}

bool AudioSource::IsActiveAndEnabled() const { return GetEnabled() && IsActive(); }

// Live channels take the loaded values only if the source is active. The position is remembered
// either way, because PlayOneShot places its channel at m_LastPosition.
void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (IsActiveAndEnabled())
        ApplyParameters();
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = GetGameObject().QueryComponentTransform())
            m_LastPosition = transform->GetPosition();
    Super::AwakeFromLoad(mode);
}

// Enabling starts playback only for play-on-awake sources in a running world.
void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsWorldPlaying())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseFMODObjects();
}

// Gives back what the source holds in the sound system and nulls the pointers, so a repeated call
// is harmless and the next AssignChannelGroups starts anew. Called on disabling and before the
// system closes.
void AudioSource::ReleaseFMODObjects()
{
    // Channels play into the dry group and must end before the groups are released.
    Stop(true);
    if (m_Spatializer != nullptr)
    {
        if (gAudioSourceHooks.releaseSpatializer != nullptr)
            gAudioSourceHooks.releaseSpatializer(m_Spatializer);
        m_Spatializer = nullptr;
    }
    if (m_OutputTap != nullptr)
        VELKA_SOURCE_CALL(m_OutputTap->release());
    m_OutputTap = nullptr;
    // Only after the tap is released, since the mixer writes into this block through it.
    delete m_OutputTapData;
    m_OutputTapData = nullptr;
    if (m_DryGroup != nullptr)
        VELKA_SOURCE_CALL(m_DryGroup->release());
    if (m_WetGroup != nullptr)
        VELKA_SOURCE_CALL(m_WetGroup->release());
    m_DryGroup = m_WetGroup = nullptr;
}

// ---- channel groups, routing, filters ----

AudioMixerGroup* AudioSource::GetOutputAudioMixerGroup() const { return m_OutputAudioMixerGroup; }

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    m_OutputAudioMixerGroup = group;
    ApplyRouting();
}

// A mixer group wins if its mixer can supply a channel group. Otherwise the two flags choose among
// the manager's four groups: with or without listener effects, and with or without listener
// volume.
FMOD::ChannelGroup* AudioSource::ParentGroup() const
{
    AudioManager& manager = GetAudioManager();
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->GetAudioMixer())
            if (FMOD::ChannelGroup* mixerGroup = mixer->GetGroupChannelGroup(group->GetGroupID()))
                return mixerGroup;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager.GetChannelGroup_NoFX_IgnoreVolume() : manager.GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? manager.GetChannelGroup_FX_IgnoreVolume() : manager.GetChannelGroup_FX_UseVolume();
}

// Creates what is lacking and keeps what exists, so Play and PlayOneShot can call it every time.
// It also makes or drops the spatializer to match m_Spatialize, then routes the groups and
// refreshes the 3D state.
void AudioSource::AssignChannelGroups()
{
    FMOD::System* system = SourceSystem();
    if (system == nullptr)
        return;
    if (m_DryGroup == nullptr)
        VELKA_SOURCE_CALL(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        VELKA_SOURCE_CALL(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    if (!m_Spatialize)
    {
        if (m_Spatializer != nullptr && gAudioSourceHooks.releaseSpatializer != nullptr)
            gAudioSourceHooks.releaseSpatializer(m_Spatializer);
        m_Spatializer = nullptr;
    }
    else if (m_Spatializer == nullptr)
    {
        // A failed creation leaves m_Spatializer null, so the next call tries again with whatever
        // plugin is set by then.
        if (gAudioSourceHooks.createSpatializer != nullptr)
            m_Spatializer = gAudioSourceHooks.createSpatializer(GetAudioManager().m_SpatializerPlugin.c_str());
        if (m_Spatializer != nullptr && m_DryGroup != nullptr)
        {
            FMOD::DSP* dsp = m_Spatializer;
            VELKA_SOURCE_CALL(m_DryGroup->addDSP(dsp, 0));
        }
        else
            WarningStringObject(
                "Failed to initialize spatializer. No plugin has been selected. Please check that the project audio settings "
                "and the plugin importer settings have been set up correctly.",
                GetInstanceID());
    }
    ApplyRouting();
    Update3D();
}

// Normal path: dry group into wet group into parent. Bypassing effects links the dry group
// straight to the parent, so the sound no longer passes the filters on the wet group.
void AudioSource::ApplyRouting()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    FMOD::ChannelGroup* newParentGroup = ParentGroup();
    if (newParentGroup == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    if (m_BypassEffects)
    {
        VELKA_SOURCE_CALL(m_DryGroup->getParentGroup(&parentGroup));
        // The current parent is compared first, so an unchanged route is not linked again while
        // sound is playing.
        if (parentGroup != newParentGroup)
            VELKA_SOURCE_CALL(newParentGroup->addGroup(m_DryGroup));
    }
    else
    {
        VELKA_SOURCE_CALL(m_DryGroup->getParentGroup(&parentGroup));
        if (parentGroup != m_WetGroup)
            VELKA_SOURCE_CALL(m_WetGroup->addGroup(m_DryGroup));
        VELKA_SOURCE_CALL(m_WetGroup->getParentGroup(&parentGroup));
        if (parentGroup != newParentGroup)
            VELKA_SOURCE_CALL(newParentGroup->addGroup(m_WetGroup));
    }
    if (gAudioSourceHooks.collectFilterEffects != nullptr && GetGameObjectPtr() != nullptr)
    {
        std::vector<AudioSourceFilterEffect> effects;
        // Passing false looks up the existing effects without creating script effects; attaching
        // is left to AttachFilters.
        gAudioSourceHooks.collectFilterEffects(GetGameObject(), false, effects);
        for (const AudioSourceFilterEffect& effect : effects)
            if (effect.builtIn && effect.dsp != nullptr)
                VELKA_SOURCE_CALL(effect.dsp->setActive(!m_BypassEffects));
    }
}

// Puts the game object's filters on the wet group, creating script effects where needed. It runs
// on each start because Stop takes the filters off.
void AudioSource::AttachFilters()
{
    if (m_WetGroup == nullptr || gAudioSourceHooks.collectFilterEffects == nullptr || GetGameObjectPtr() == nullptr)
        return;
    std::vector<AudioSourceFilterEffect> effects;
    gAudioSourceHooks.collectFilterEffects(GetGameObject(), true, effects);
    for (const AudioSourceFilterEffect& effect : effects)
    {
        FMOD::DSP* dsp = effect.dsp;
        // The effect that is itself the playing sound must not also be inserted as a filter.
        if (dsp == nullptr || dsp == m_PlayingDSP)
            continue;
        // Taken off wherever it was first, so calling this again moves the effect rather than
        // attaching it twice.
        VELKA_SOURCE_CALL(dsp->remove());
        VELKA_SOURCE_CALL(m_WetGroup->addDSP(dsp, 0));
    }
}

// ---- parameters ----

void AudioSource::ApplyParameters()
{
    // Routing comes first, so the channels' groups lead to the right parent before volume, pitch
    // and 3D state are applied.
    ApplyRouting();
    const float doppler = m_DopplerLevel;
    // Covers the one-shots and the main channel alike; handles whose channel is gone are skipped.
    auto each = [&](auto&& apply) {
        for (SoundChannel& oneShot : m_OneShots)
            if (SoundChannelInstance* channel = oneShot.Get())
                apply(*channel);
        if (SoundChannelInstance* channel = m_Channel.Get())
            apply(*channel);
    };
    each([&](SoundChannelInstance& channel) {
        channel.set3DDopplerLevel(doppler);
        channel.setPriority(m_Priority);
        channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    });
    ApplyPitch();
    m_Pan = std::clamp(m_Pan, -1.0f, 1.0f);
    Update3D();
    ApplyVolume();
    // The setters are called with the stored values simply to pass them on to channels that were
    // made since.
    SetLoop(m_Loop);
    SetMute(m_Mute);
    // Compares the wish with the fact and acts only on a difference. AssignChannelGroups does not
    // call back into ApplyParameters, so this cannot recurse.
    if (m_Spatialize != (m_Spatializer != nullptr) && SourceSystem() != nullptr)
        AssignChannelGroups();
}

void AudioSource::ApplyVolume()
{
    float volume = std::clamp(m_Volume, 0.0f, 1.0f);
    // With a spatializer the distance attenuation is applied here, weighted by spatial blend.
    // Attenuation 0.25 at blend 0.5 gives (0.25 - 1) * 0.5 + 1 = 0.625, so a volume of 0.8 becomes
    // 0.5; at blend 0 distance has no effect.
    if (m_Spatializer != nullptr)
        volume *= (GetAttenuation(GetDistanceToListener()) - 1.0f) * m_SpatializerData.Current().spatialBlend + 1.0f;
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
        {
            // SetVolume stores the source's share and UpdateVolume brings the channel up to date;
            // both are needed. Scaling of a one-shot was given to its channel in PlayOneShot.
            channel->SetVolume(volume);
            channel->UpdateVolume();
        }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->SetVolume(volume);
        channel->UpdateVolume();
    }
}

// The source's pitch goes to the one-shots too, so changing it also bends sounds that are already
// playing.
void AudioSource::ApplyPitch()
{
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
        {
            channel->SetPitch(m_Pitch);
            channel->UpdatePitch();
        }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->SetPitch(m_Pitch);
        channel->UpdatePitch();
    }
}

// Anything not finite is refused before the clamp, because std::clamp passes NaN through and it
// would stay in the field.
void AudioSource::SetVolume(float volume)
{
    if (!std::isfinite(volume))
    {
        ErrorStringObject("AudioSource.volume must be a finite number; the value was ignored.", GetInstanceID());
        return;
    }
    // A relaxed atomic store: a thread reading the field atomically sees the old or the new value
    // whole, but gets no ordering with other fields.
    std::atomic_ref<float>(m_Volume).store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
    ApplyVolume();
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    // Playing backwards needs a clip whose sample data can be read in reverse. Without a clip the
    // negative value is accepted, and the check is not repeated when a clip is set later.
    if (pitch < 0.0f)
    {
        const AudioClip* clip = m_AudioClip;
        if (clip != nullptr && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != 0)
        {
            WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
                                "AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
                                GetInstanceID());
            return;
        }
    }
    m_Pitch = pitch;
    ApplyPitch();
}

// Looping belongs to the main channel only. One-shots are forced to not loop, as a looping one
// would never end and leave the list.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetLoop(loop);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->SetLoop(false);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->setMute(mute);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->setMute(mute);
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->setPriority(m_Priority);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->setPriority(m_Priority);
}

void AudioSource::SetDopplerLevel(float level)
{
    if (!std::isfinite(level))
        return;
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->set3DDopplerLevel(m_DopplerLevel);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->set3DDopplerLevel(m_DopplerLevel);
}

void AudioSource::SetMinDistance(float distance)
{
    if (std::isnan(distance))
        return;
    m_MinDistance = std::max(distance, 0.0f);
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

// Held at or above the minimum distance, so the minimum should be set first when both change.
void AudioSource::SetMaxDistance(float distance)
{
    if (std::isnan(distance))
        return;
    m_MaxDistance = std::max(distance, m_MinDistance);
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::SetPan(float pan)
{
    if (std::isnan(pan))
        return;
    m_Pan = std::clamp(pan, -1.0f, 1.0f);
    Update3D();
}

namespace
{
// Replaces the whole curve, so setting a plain value discards a curve drawn over distance.
void SetOneKey(AnimationCurve& curve, float value)
{
    curve = AnimationCurve();
    curve.AddKey(AnimationCurve::Keyframe(0.0f, value));
}
float FirstKey(const AnimationCurve& curve) { return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f; }
} // namespace

float AudioSource::GetSpatialBlend() const { return FirstKey(m_PanLevelCustomCurve); }
void AudioSource::SetSpatialBlend(float blend)
{
    if (!std::isnan(blend))
        SetOneKey(m_PanLevelCustomCurve, std::clamp(blend, 0.0f, 1.0f));
}
// The curve stores spread as a fraction of a full circle: 90 degrees is kept as 0.25 and read back
// as 90.
float AudioSource::GetSpread() const { return FirstKey(m_SpreadCustomCurve) * 360.0f; }
void AudioSource::SetSpread(float degrees)
{
    if (!std::isnan(degrees))
        SetOneKey(m_SpreadCustomCurve, std::clamp(degrees, 0.0f, 360.0f) / 360.0f);
}
float AudioSource::GetReverbZoneMix() const { return FirstKey(m_ReverbZoneMixCustomCurve); }
// The range goes up to 1.1, the same limit that CheckConsistency applies to a single key.
void AudioSource::SetReverbZoneMix(float mix)
{
    if (!std::isnan(mix))
        SetOneKey(m_ReverbZoneMixCustomCurve, std::clamp(mix, 0.0f, 1.1f));
}

// Any type not listed yields the rolloff curve, and SetCustomCurve writes through this reference,
// so an unknown type would overwrite the rolloff.
const AnimationCurve& AudioSource::GetCustomCurve(int type) const
{
    switch (type)
    {
    case kAudioSourceCurveSpatialBlend: return m_PanLevelCustomCurve;
    case kAudioSourceCurveReverbZoneMix: return m_ReverbZoneMixCustomCurve;
    case kAudioSourceCurveSpread: return m_SpreadCustomCurve;
    default: return m_RolloffCustomCurve;
    }
}

// Stores a curve with its time scaled so that the last key lies at 1. Keys at 0, 25 and 50 are
// multiplied by 0.02 and end at 0, 0.5 and 1.
void AudioSource::SetCustomCurve(int type, const AnimationCurve& curve)
{
    AnimationCurve& stored = const_cast<AnimationCurve&>(GetCustomCurve(type));
    // Compares with the stored, already scaled curve. Passing the curve obtained from
    // GetCustomCurve thus returns here, before the assignment.
    bool same = stored.GetKeyCount() == curve.GetKeyCount() && stored.GetPreInfinityMode() == curve.GetPreInfinityMode() &&
                stored.GetPostInfinityMode() == curve.GetPostInfinityMode();
    for (int i = 0; same && i < curve.GetKeyCount(); ++i)
    {
        const AnimationCurve::Keyframe &a = stored.GetKey(i), &b = curve.GetKey(i);
        same = a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
    }
    if (same)
        return;
    stored = curve;
    if (stored.GetKeyCount() > 0)
    {
        const float last = stored.GetKey(stored.GetKeyCount() - 1).time;
        // A last key at 0, as in a one-key curve, cannot be scaled and keeps its time.
        if (last != 0.0f && std::isfinite(last))
            ScaleCurveTime(stored, 1.0f / last);
    }
    // The other curves are only stored at this point; a changed rolloff is refreshed at once.
    if (type == kAudioSourceCurveCustomRolloff)
        RefreshRolloff();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (m_Spatialize != (m_Spatializer != nullptr) && SourceSystem() != nullptr)
        AssignChannelGroups();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ApplyRouting();
}
void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ApplyRouting();
}
void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ApplyRouting();
}
void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    ApplyRouting();
}
void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}
void AudioSource::SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = std::clamp(mode, 0, 2); }

// The old clip's channels, one-shots included, are stopped before the switch. Setting the same
// clip again leaves playback running.
void AudioSource::SetClip(PPtr<AudioClip> clip)
{
    if (clip == m_AudioClip)
        return;
    Stop(true);
    m_AudioClip = clip;
}

// ---- playing ----

void AudioSource::TakeChannel(SoundChannelInstance& channel, bool oneShot)
{
    (void)oneShot;
    // From here the channel holds a raw pointer to this source; the destructor clears it.
    channel.SetSource(this, &AudioSource::ChannelEnded);
}

// Called when a channel ends. The main channel also leaves the manager's schedule, so a start
// still pending cannot reach a source without its channel.
void AudioSource::ChannelEnded(void* source, SoundChannelRecord* record)
{
    AudioSource& self = *static_cast<AudioSource*>(source);
    SoundChannelInstance* ended = record != nullptr ? record->instance : nullptr;
    if (ended != nullptr && self.m_Channel.Get() == ended)
    {
        self.m_Channel.Release();
        self.m_HasScheduledStart = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnScheduleSource(self.m_Node);
        return;
    }
    for (size_t i = 0; i < self.m_OneShots.size(); ++i)
        if (self.m_OneShots[i].Get() == ended)
        {
            // Changes m_OneShots from within a channel's end, so code that stops one-shots must
            // not iterate over the list itself.
            self.m_OneShots.erase(self.m_OneShots.begin() + std::ptrdiff_t(i));
            return;
        }
}

// The delay is counted at 44100 per second whatever the clip's own rate: 22050 becomes Play(-0.5),
// the sign marking it as a delay rather than a start time.
void AudioSource::PlayWithSampleDelay(uint64_t delaySamples)
{
    if (delaySamples != 0)
        WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", GetInstanceID());
    Play(-double(delaySamples) / 44100.0);
}

// Readies the groups, clip data and channel, then leaves the actual start to the manager's
// schedule. A paused main channel is resumed instead of started over.
void AudioSource::Play(double time)
{
    if (SourceSystem() == nullptr)
        return;
    // The schedule turns the time into output frames: keep it finite and in range.
    time = std::isnan(time) ? 0.0 : std::clamp(time, -3.2e9, 3.2e9);
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    // Must come before any channel is made or resumed: channels are put into m_DryGroup, which
    // this creates.
    AssignChannelGroups();
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeUpChain();
    AudioClip* clip = m_AudioClip;
    // A clip not yet loaded is asked for here, so playing does not need a separate load call.
    if (clip != nullptr && clip->GetLoadState() == SoundHandleShared::kLoadStateNone)
        clip->LoadAudioData();

    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        if (channel->IsPaused())
        {
            // Setters may have changed values since the pause, so the whole set is sent again
            // before the channel is heard.
            ApplyParameters();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // Restarts the main sound but lets running one-shots finish.
        Stop(false);
    }

    if (m_Channel.IsNull())
    {
        if (clip != nullptr)
        {
            m_Channel = clip->CreateChannel(true);
            if (SoundChannelInstance* channel = m_Channel.Get())
                TakeChannel(*channel, false);
        }
        else
        {
            std::vector<AudioSourceFilterEffect> effects;
            if (gAudioSourceHooks.collectFilterEffects != nullptr)
                gAudioSourceHooks.collectFilterEffects(GetGameObject(), true, effects);
            if (effects.empty())
                return;
            if (effects.front().scriptFilter == nullptr)
            {
                DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, GetInstanceID(),
                                           "Only custom filters can be played. Please add a custom filter or an audioclip to the "
                                           "audiosource (%s).",
                                           GetGameObject().GetName());
                return;
            }
            // Playing a script filter as the source's sound belongs to the
            // script-effect side; without its hook nothing starts.
            return;
        }
    }

    // A movie's sound track plays on a channel of the movie's stream, which
    // the movie is told of so that it can pause, loop and stop it.
    if (AudioClipMovie* movie = clip != nullptr ? clip->GetMovie() : nullptr)
    {
        if (m_Channel.IsValid())
            m_Channel->Stop();
        // Drops the channel just made from the clip; the movie needs one from its own stream,
        // which takes its place below.
        m_Channel.Release();
        SoundHandle sound = clip->CreateFMODSound();
        if (sound.IsValid())
        {
            m_Channel = sound.CreateChannel(m_Paused);
            if (SoundChannelInstance* channel = m_Channel.Get())
            {
                TakeChannel(*channel, false);
                movie->SetAudioChannel(m_Channel);
            }
        }
    }

    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        // Needed on each start, since Stop removes the filters when no one-shot is left. The
        // parameters follow, so their routing step finds the filters attached.
        AttachFilters();
        ApplyParameters();
        m_Paused = false;
        // Starts from the stored position, so a time set before Play is honoured.
        channel->SetPositionPCM(m_SamplePosition);
        // The manager calls StartScheduled or StartPlaying later; until then the schedule entry
        // makes IsPlaying true.
        GetAudioManager().ScheduleSource(m_Node, time);
    }
}

void AudioSource::StartScheduled(void* owner, uint64_t startClock)
{
    AudioSource& self = *static_cast<AudioSource*>(owner);
    if (SoundChannelInstance* channel = self.m_Channel.Get())
    {
        // The layer takes its 64-bit clock as two 32-bit halves: 0x100000005 goes in as 1 and 5.
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32), unsigned(startClock));
        self.m_HasScheduledStart = true;
    }
}

// The 3D state is refreshed before the pause state is applied, so the first audible block already
// has the right placement.
void AudioSource::StartPlaying(void* owner)
{
    AudioSource& self = *static_cast<AudioSource*>(owner);
    self.Update3D();
    self.UpdatePauseState();
}

// Plays a clip over whatever else the source is playing, on a channel of its own. It starts at
// once and enters the manager's source list directly, not through the schedule.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (SourceSystem() == nullptr)
        return;
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    if (!std::isfinite(volumeScale))
    {
        ErrorStringObject("AudioSource.PlayOneShot was called with a volume scale that is not a finite number; the sound was not played.",
                          GetInstanceID());
        return;
    }
    AssignChannelGroups();
    if (clip.GetLoadState() == SoundHandleShared::kLoadStateNone)
        clip.LoadAudioData();
    SoundChannel oneShot = clip.CreateChannel(true);
    SoundChannelInstance* channel = oneShot.Get();
    if (channel == nullptr)
        return;
    channel->SetOneShotVolume(true, volumeScale);
    channel->SetLoop(false);
    TakeChannel(*channel, true);
    AttachFilters();
    if (m_DryGroup != nullptr)
        channel->setChannelGroup(m_DryGroup);
    const FMOD_VECTOR position{m_LastPosition.x, m_LastPosition.y, m_LastPosition.z};
    // Placed at the last known position before anything is heard; no velocity is given.
    channel->set3DAttributes(&position, nullptr);
    // In the list before ApplyParameters, which reaches one-shots only through it.
    m_OneShots.push_back(oneShot);
    ApplyParameters();
    Update3DChannel(*channel);
    GetAudioManager().AddAudioSource(m_Node);
    // The pause flag covers the whole source, so a one-shot on a paused source also lets its main
    // channel continue.
    m_Paused = false;
    UpdatePauseState();
}

// With false only the main channel ends. Filters and registration with the manager are then kept
// as long as one-shots are playing, since those still run through the same groups.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    // Releases the handle even if stopping did not lead to ChannelEnded, which would already have
    // done it.
    m_Channel.Release();
    if (stopOneShots && !m_OneShots.empty())
    {
        // A stopping channel takes itself off the list: stop a copy.
        const std::vector<SoundChannel> stopList = m_OneShots;
        for (const SoundChannel& oneShot : stopList)
            if (SoundChannelInstance* channel = oneShot.Get())
                channel->Stop();
    }
    if (m_PlayingDSP != nullptr)
    {
        VELKA_SOURCE_CALL(m_PlayingDSP->remove());
        m_PlayingDSP = nullptr;
    }
    // One-shots that were just stopped have left the list through ChannelEnded; nothing here
    // clears it.
    if (m_OneShots.empty())
    {
        if (gAudioSourceHooks.collectFilterEffects != nullptr && GetGameObjectPtr() != nullptr)
        {
            std::vector<AudioSourceFilterEffect> effects;
            gAudioSourceHooks.collectFilterEffects(GetGameObject(), false, effects);
            for (const AudioSourceFilterEffect& effect : effects)
                if (FMOD::DSP* dsp = effect.dsp)
                    VELKA_SOURCE_CALL(dsp->remove());
        }
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveAudioSource(m_Node);
    }
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

// Combines the source's own pause with the listener's and sets the result on every channel. A
// listener pause also remembers the clock, so scheduled start and end times can be moved on by its
// length.
void AudioSource::UpdatePauseState()
{
    bool paused;
    AudioManager* manager = GetAudioManagerPtr();
    if (SourceAudioPaused(m_IgnoreListenerPause))
    {
        // 0 means "no listener pause running", so a clock reading of 0 is stored as 1. Only the
        // first call of a pause records the clock; later ones keep it.
        if (m_PausedAtClock == 0 && manager != nullptr)
            m_PausedAtClock = std::max<uint64_t>(manager->GetDSPClock(), 1);
        paused = true;
    }
    else
    {
        paused = m_Paused;
        if (m_PausedAtClock != 0 && manager != nullptr)
        {
            SoundChannelInstance* channel = m_Channel.Get();
            if (channel != nullptr && (m_HasScheduledStart || m_HasScheduledEnd))
            {
                // Paused at clock 48000 and resumed at 96000, the shift is 48000, so a start set
                // for 60000 moves to 108000 and keeps its distance of 12000.
                const uint64_t shift = manager->GetDSPClock() - m_PausedAtClock;
                for (FMOD_DELAYTYPE type : {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END})
                {
                    unsigned hi = 0, lo = 0;
                    if (channel->getDelay(type, &hi, &lo) != FMOD_OK)
                        continue;
                    const uint64_t clock = (uint64_t(hi) << 32) | lo;
                    // 0 stands for no delay set and must not be turned into one.
                    if (clock == 0)
                        continue;
                    const uint64_t moved = clock + shift;
                    channel->setDelay(type, unsigned(moved >> 32), unsigned(moved));
                }
            }
        }
        // Cleared even without a channel, or the next pause would be measured from this old clock.
        m_PausedAtClock = 0;
    }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->SetPaused(paused);
        channel->UpdatePauseState();
    }
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
        {
            channel->SetPaused(paused);
            channel->UpdatePauseState();
        }
}

// A source waiting for its scheduled start counts as playing, and so does one with a one-shot,
// unless it is paused. Only then is the main channel asked.
bool AudioSource::IsPlaying() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetScheduledSources().Contains(m_Node) && !m_Paused)
        return true;
    if (!m_OneShots.empty() && !m_Paused)
        return true;
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr || !channel->isPlaying())
        return false;
    return !m_Paused || !channel->IsPaused();
}

// Needs a channel, so it has an effect only after Play. Paused ticks are added because they do not
// count toward the given time: 2 seconds at 48000 with 24000 paused ticks gives clock 120000.
void AudioSource::SetScheduledStartTime(double time)
{
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr || !std::isfinite(time))
        return;
    m_HasScheduledStart = true;
    const uint64_t clock = GetAudioManager().GetPausedTicks() + ScheduledTicks(time);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(clock >> 32), unsigned(clock));
}

void AudioSource::SetScheduledEndTime(double time)
{
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr || !std::isfinite(time))
        return;
    // Tells UpdatePauseState that there is a time to move after a listener pause, even without a
    // scheduled start.
    m_HasScheduledEnd = true;
    const uint64_t clock = GetAudioManager().GetPausedTicks() + ScheduledTicks(time);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, unsigned(clock >> 32), unsigned(clock));
}

unsigned AudioSource::GetTimeSamples() const
{
    if (SoundChannelInstance* channel = m_Channel.Get())
        return channel->GetPositionPCM();
    // Without a channel this is the position the next Play will start from.
    return m_SamplePosition;
}

void AudioSource::SetTimeSamples(unsigned samples)
{
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetPositionPCM(samples);
    m_SamplePosition = samples;
}

// With a channel the time comes from its milliseconds; otherwise the stored samples are divided by
// the clip's rate, so 22050 at 44100 gives 0.5. No clip or a rate of 0 gives 0.
float AudioSource::GetTime() const
{
    if (SoundChannelInstance* channel = m_Channel.Get())
        return float(channel->GetPositionMS()) / 1000.0f;
    const AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->GetFrequency() > 0)
        return float(m_SamplePosition) / float(clip->GetFrequency());
    return 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    if (!std::isfinite(seconds))
        return;
    // Milliseconds and samples as the layer takes them (32-bit).
    seconds = std::clamp(seconds, 0.0f, 2.0e6f);
    // The clamp above keeps the product at or below 2000000000, which fits a signed 32-bit
    // integer.
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetPositionMS(unsigned(int(seconds * 1000.0f)));
    const AudioClip* clip = m_AudioClip;
    // Computed in double and capped before the cast, as 2000000 seconds at 48000 would exceed 32
    // bits. Without a clip there is no rate to convert with and the position becomes 0.
    m_SamplePosition = clip != nullptr ? unsigned(std::min(double(seconds) * clip->GetFrequency(), 4294967295.0)) : 0u;
}

// Copies the newest frames of one channel, oldest first. The first call only installs the tap and
// returns false, so data appears once the mixer has run through it. Callers zero the buffer
// beforehand.
bool AudioSource::ReadOutputTap(float* samples, int count, int channelOffset)
{
    if (m_DryGroup == nullptr || count <= 0)
        return false;
    if (m_OutputTap == nullptr)
    {
        FMOD_DSP_DESCRIPTION description{};
        std::snprintf(description.name, sizeof(description.name), "ASrcOutputTap");
        description.read = &AudioSourceOutputTap::Read;
        FMOD::DSP* tap = nullptr;
        if (VELKA_SOURCE_CALL(GetAudioManager().GetFMODSystem()->createDSP(&description, &tap)) != FMOD_OK || tap == nullptr)
            return false;
        m_OutputTapData = new AudioSourceOutputTap();
        // The data is bound before the tap joins the group, because the mixer may call Read as
        // soon as it does.
        VELKA_SOURCE_CALL(tap->setUserData(m_OutputTapData));
        VELKA_SOURCE_CALL(m_DryGroup->addDSP(tap, 0));
        m_OutputTap = tap;
        return false;
    }
    // Held for the whole copy, so the mixer cannot overwrite frames or resize the ring meanwhile;
    // the mixer thread waits if it gets there at that moment.
    std::lock_guard<std::mutex> guard(m_OutputTapData->lock);
    const int channels = m_OutputTapData->channels;
    if (channels <= 0 || channelOffset < 0 || channelOffset >= channels)
        return false;
    const size_t frames = std::min<size_t>(size_t(std::min(count, AudioSourceOutputTap::kFrames)), m_OutputTapData->written);
    // Asking for 1024 frames when 600 have been mixed leaves samples 0..423 untouched and fills
    // 424..1023, so the newest sound is at the end.
    const size_t skip = size_t(count) - frames; // not mixed yet: zeros first
    for (size_t i = 0; i < frames; ++i)
    {
        // With 20000 frames written and 1024 wanted, reading begins at (20000 - 1024) % 16384 =
        // 2592.
        const size_t frame = (m_OutputTapData->written - frames + i) % AudioSourceOutputTap::kFrames;
        samples[skip + i] = m_OutputTapData->ring[frame * size_t(channels) + size_t(channelOffset)];
    }
    return true;
}

// The result of the read is ignored on purpose: when nothing could be read the caller gets
// silence.
void AudioSource::GetOutputData(float* samples, int count, int channelOffset)
{
    if (count <= 0)
        return;
    std::fill(samples, samples + count, 0.0f);
    ReadOutputTap(samples, count, channelOffset);
}

namespace
{
// Window weights in the layer's order: rectangle, triangle, Hamming, Hanning, Blackman, Blackman-Harris.
float SpectrumWindow(int type, size_t i, size_t n)
{
    const double x = double(i) / double(n - 1), pi2 = 2.0 * 3.14159265358979323846;
    switch (type)
    {
    case 1: return float(1.0 - std::fabs(2.0 * x - 1.0));
    case 2: return float(0.54 - 0.46 * std::cos(pi2 * x));
    case 3: return float(0.5 - 0.5 * std::cos(pi2 * x));
    case 4: return float(0.42 - 0.5 * std::cos(pi2 * x) + 0.08 * std::cos(2.0 * pi2 * x));
    case 5: return float(0.35875 - 0.48829 * std::cos(pi2 * x) + 0.14128 * std::cos(2.0 * pi2 * x) - 0.01168 * std::cos(3.0 * pi2 * x));
    default: return 1.0f;
    }
}

// In place, radix 2; n a power of two.
void SpectrumFFT(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the input in bit-reversed order, with j counting along as the mirror of i. For 8
    // entries 1 swaps with 4 and 3 with 6; the test i < j swaps each pair once, not back again.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into longer ones, doubling until the whole array is one;
    // w steps around the unit circle with k.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * 3.14159265358979323846 / double(length));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                // Both inputs are read before either is written, as the results go into the same
                // two places.
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}
} // namespace

// Reads twice as many samples as it returns bands, since the upper half of a real signal's
// spectrum mirrors the lower. The count must be a power of two for the transform.
void AudioSpectrumOf(const float* wave, int count, int windowType, float* out)
{
    const size_t n = size_t(count) * 2;
    std::vector<std::complex<double>> bins(n);
    for (size_t i = 0; i < n; ++i)
        bins[i] = double(wave[i]) * SpectrumWindow(windowType, i, n);
    SpectrumFFT(bins);
    // Scaled so that a sine of amplitude 1 centred on a band reads 1 with the rectangular window:
    // its raw magnitude is n / 2, times 2 / n.
    for (int i = 0; i < count; ++i)
        out[i] = float(std::abs(bins[size_t(i)]) * 2.0 / double(n));
}

// The output is zeroed first, so an unsupported band count or a tap without data yields silence.
void AudioSource::GetSpectrumData(float* samples, int count, int channelOffset, int windowType)
{
    if (count <= 0)
        return;
    std::fill(samples, samples + count, 0.0f);
    if (!IsAudioSpectrumBandCount(count))
        return;
    // Two samples per band: 1024 bands are computed from the last 2048 frames. Frames not mixed
    // yet stay zero.
    std::vector<float> wave(size_t(count) * 2, 0.0f);
    if (ReadOutputTap(wave.data(), int(wave.size()), channelOffset))
        AudioSpectrumOf(wave.data(), count, windowType, samples);
}

// False without a spatializer or when it refuses the index, so the caller can tell that nothing
// was set.
bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_Spatializer != nullptr && m_Spatializer->setParameter(index, value) == FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value)
{
    return m_Spatializer != nullptr && value != nullptr && m_Spatializer->getParameter(index, value, nullptr, 0) == FMOD_OK;
}

#undef VELKA_SOURCE_CALL
