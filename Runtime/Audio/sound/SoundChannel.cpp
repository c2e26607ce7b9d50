/*
 * Holds the settings of a playing sound and forwards them to its FMOD channel, which may be
 * attached long after the settings were made. Setters store the value first and call FMOD if a
 * channel is present; SetFMODChannel later pushes what was stored. From then on the channel's end
 * callback destroys the instance, whether the sound ran out or Stop was called. Outside code holds
 * SoundChannel handles, which share a counted record whose instance pointer turns null on
 * destruction. Live instances also form a linked list that UpdateAll walks to retry seeks FMOD has
 * not yet accepted.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/sound/SoundManager.h"

#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
// Head of the intrusive list of live instances, newest first. Neither it nor the counter is locked
// or atomic, so creating, destroying and updating instances must not overlap across threads.
SoundChannelInstance* gLiveChannels = nullptr;
int gLiveChannelCount = 0;

using Params = SoundChannelParameterBuffer;

void AddReference(SoundChannelRecord* record)
{
    if (record != nullptr)
        record->references.fetch_add(1, std::memory_order_relaxed);
}

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
// acquire-release order makes other threads' earlier use of the record visible before it is
// deleted.
void DropReference(SoundChannelRecord* record)
{
    if (record != nullptr && record->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete record;
}
} // namespace

// Needs a local FMOD_RESULT named result at the place of use, and leaves the call's result there
// for the caller to return. A failure is reported but does not leave the function. The do/while
// form makes the macro a single statement.
#define VELKA_CHANNEL_CALL(call)                          \
    do                                                    \
    {                                                     \
        result = (call);                                  \
        ReportSoundChannelError(result, __LINE__, #call); \
    } while (0)

SoundChannel::SoundChannel(SoundChannelRecord* record) : m_Record(record) { AddReference(m_Record); }

SoundChannel::SoundChannel(const SoundChannel& other) : m_Record(other.m_Record) { AddReference(m_Record); }

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // Handles that already share a record, self-assignment included, leave the count as it is.
    if (other.m_Record != m_Record)
    {
        AddReference(other.m_Record);
        DropReference(m_Record);
        m_Record = other.m_Record;
    }
    return *this;
}

SoundChannel::~SoundChannel() { DropReference(m_Record); }

// Empties the handle without stopping the sound. A second call, or the destructor afterwards,
// finds null and does nothing.
void SoundChannel::Release()
{
    DropReference(m_Record);
    m_Record = nullptr;
}

// Gives null for an empty handle and also once the instance has been destroyed, so a kept handle
// has to be tested before each use.
SoundChannelInstance* SoundChannel::operator->() const { return m_Record != nullptr ? m_Record->instance : nullptr; }

// Marks user data as pointing to a SoundChannelInstance, so the callback can tell it from other
// data before casting. The CRC is worked out once, on first use; changing the text changes the tag
// but breaks nothing as long as both sides call this method.
uint32_t SoundChannelInstance::UserDataTag()
{
    static const uint32_t tag = [] {
        const char* text = "const char *__cdecl SoundUserDataGeneric::GetUserDataString<class SoundChannelInstance>(void)";
        return CRC32Finish(CRC32Update(kCRC32Start, text, std::strlen(text)));
    }();
    return tag;
}

SoundChannelInstance::SoundChannelInstance(bool paused) : m_Paused(paused)
{
    m_UserData.tag = UserDataTag();
    m_UserData.object = this;
    // No reference is added here although the destructor drops one, so a new record has to start
    // with a count of one, which stands for the instance itself.
    m_Record = new SoundChannelRecord;
    m_Record->instance = this;
    m_NextLive = gLiveChannels;
    if (gLiveChannels != nullptr)
        gLiveChannels->m_PrevLive = this;
    gLiveChannels = this;
    ++gLiveChannelCount;
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The source is told first, while the record still leads to a complete instance.
    NotifySourceEnded();
    // Without a predecessor this instance is the list head, so the head moves on instead.
    if (m_PrevLive != nullptr)
        m_PrevLive->m_NextLive = m_NextLive;
    else
        gLiveChannels = m_NextLive;
    if (m_NextLive != nullptr)
        m_NextLive->m_PrevLive = m_PrevLive;
    --gLiveChannelCount;
    // Must come before the drop, which may delete the record. If handles remain, the record
    // outlives the instance and they now read null.
    m_Record->instance = nullptr;
    DropReference(m_Record);
    // Last: the release may dispose the sound (destroyed by the next update).
    delete m_HeldSound;
}

// Keeps a private copy of the handle for as long as the instance lives; an invalid handle just
// ends the current hold.
void SoundChannelInstance::HoldSound(const SoundHandle& sound)
{
    SoundHandle* previous = m_HeldSound;
    // The new copy is made before the old one is deleted, so passing the handle already held, or
    // another to the same sound, never leaves a moment without a hold.
    m_HeldSound = sound.IsValid() ? new SoundHandle(sound) : nullptr;
    delete previous;
}

// Clearing both fields makes the notification fire once per SetSource: after Stop on a waiting
// instance, the destructor's call finds nothing left to notify.
void SoundChannelInstance::NotifySourceEnded()
{
    if (m_NotifySource != nullptr)
        m_NotifySource(m_Source, m_Record);
    m_Source = nullptr;
    m_NotifySource = nullptr;
}

// Replaces the previous source without notifying it. The source pointer is handed back untouched,
// so it must stay valid until the notification or the next SetSource.
void SoundChannelInstance::SetSource(void* source, EndNotification notify)
{
    m_Source = source;
    m_NotifySource = notify;
}

// Attaching null merely detaches: setters go back to storing values. For a real channel the order
// matters. User data is set before the callback that reads it, and the base frequency is read
// before the stored parameters are applied, because UpdatePitch multiplies by it.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    FMOD::Channel* fmodchannel = channel;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(fmodchannel->setUserData(&m_UserData));
    VELKA_CHANNEL_CALL(fmodchannel->setCallback(FMODChannelCallback));
    VELKA_CHANNEL_CALL(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// Volume, pitch and pause are computed from several fields rather than taken from the buffer, so
// they are pushed separately. Pause goes last, so that an unpause takes effect after the other
// settings are in place.
void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    m_Parameters.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    if (pos != nullptr)
        m_Parameters.pos = *pos;
    if (vel != nullptr)
        m_Parameters.vel = *vel;
    // Position and velocity have separate bits, so a null argument keeps the stored vector and its
    // mark. With position alone, just kPos is marked.
    m_Parameters.Mark((pos != nullptr ? Params::kPos : 0u) | (vel != nullptr ? Params::kVel : 0u), m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->set3DAttributes(pos, vel));
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(const FMOD_VECTOR& orientation)
{
    m_Parameters.orientation = orientation;
    m_Parameters.Mark(Params::kOrientation, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    // FMOD takes a non-const pointer here, hence the local copy.
    FMOD_VECTOR sent = orientation;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->set3DConeOrientation(&sent));
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    m_Parameters.dopplerlevel = level;
    m_Parameters.Mark(Params::kDopplerLevel, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->set3DDopplerLevel(level));
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    m_Parameters.minDist = minDist;
    m_Parameters.maxDist = maxDist;
    m_Parameters.Mark(Params::kMinMaxDistance, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    // Adjusts the local arguments in place. The buffer was filled above and keeps the caller's
    // unclamped values.
    ClampSoundChannelMinMaxDistance(minDist, maxDist);
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    m_Parameters.panlevel = level;
    m_Parameters.Mark(Params::kPanLevel, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    // As with the distances, the clamped value goes to FMOD while the buffer keeps the raw one.
    const float panlevel = ClampSoundChannelPanLevel(level);
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->set3DPanLevel(panlevel));
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    m_Parameters.spread = angle;
    m_Parameters.Mark(Params::kSpread, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    const float spread = ClampSoundChannelSpread(angle);
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->set3DSpread(spread));
    return result;
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    // Just the pointer is stored and nothing here owns the group, so it must still exist when a
    // channel is attached.
    m_Parameters.group = group;
    m_Parameters.Mark(Params::kGroup, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setChannelGroup(group));
    return result;
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, unsigned delayhi, unsigned delaylo)
{
    // The unsigned comparison rejects negative values as well as those past the end, which
    // protects the array indexing and the shift below.
    if (unsigned(delaytype) >= unsigned(FMOD_DELAYTYPE_MAX))
        return FMOD_ERR_INVALID_PARAM;
    m_Parameters.delayhi[delaytype] = delayhi;
    m_Parameters.delaylo[delaytype] = delaylo;
    // Delay types occupy consecutive bits from kDelay0: type 0 marks kDelay0 itself, type 2 marks
    // kDelay0 << 2. The flag values must keep that layout.
    m_Parameters.Mark(Params::kDelay0 << delaytype, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setDelay(delaytype, delayhi, delaylo));
    return result;
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    m_Parameters.mute = mute;
    m_Parameters.Mark(Params::kMute, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setMute(mute));
    return result;
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    m_Parameters.pan = pan;
    m_Parameters.Mark(Params::kPan, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setPan(pan));
    return result;
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    m_Parameters.priority = priority;
    m_Parameters.Mark(Params::kPriority, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setPriority(priority));
    return result;
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    // Null leaves the stored properties alone. It is still passed on to an attached channel, whose
    // result is returned; without a channel the call does nothing and returns FMOD_OK.
    if (reverbproperties != nullptr)
    {
        m_Parameters.reverbproperties = *reverbproperties;
        m_Parameters.Mark(Params::kReverbProperties, m_FMODChannel != nullptr);
    }
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setReverbProperties(reverbproperties));
    return result;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    m_Parameters.loop = loop;
    m_Parameters.Mark(Params::kLoop, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
    return result;
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned position)
{
    m_Parameters.position_pcm = position;
    m_Parameters.Mark(Params::kPositionPCM, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    // Not ready is an expected answer, so it is not reported. The position is marked as buffered
    // again and Update keeps retrying it, while the caller still receives FMOD_ERR_NOTREADY.
    if (result == FMOD_ERR_NOTREADY)
        m_Parameters.Mark(Params::kPositionPCM, false);
    else
        ReportSoundChannelError(result, __LINE__, "result");
    return result;
}

FMOD_RESULT SoundChannelInstance::SetPositionMS(unsigned position)
{
    m_Parameters.position_ms = position;
    m_Parameters.Mark(Params::kPositionMS, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_MS);
    // Same retry as for the PCM position, under its own bit, so both kinds can be pending at once.
    if (result == FMOD_ERR_NOTREADY)
        m_Parameters.Mark(Params::kPositionMS, false);
    else
        ReportSoundChannelError(result, __LINE__, "result");
    return result;
}

// Answers from the stored values even when a channel is attached, unlike the getters below that
// query FMOD. Either output may be null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned* hi, unsigned* lo) const
{
    if (unsigned(type) >= unsigned(FMOD_DELAYTYPE_MAX))
        return FMOD_ERR_INVALID_PARAM;
    if (hi != nullptr)
        *hi = m_Parameters.delayhi[type];
    if (lo != nullptr)
        *lo = m_Parameters.delaylo[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation) const
{
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *orientation = m_Parameters.orientation;
    // Without a channel the stored value is the answer; otherwise FMOD's own value replaces it.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->get3DConeOrientation(orientation));
    return result;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties) const
{
    if (reverbproperties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Parameters.reverbproperties;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->getReverbProperties(reverbproperties));
    return result;
}

// Reports the requested start position until a channel exists, then the channel's actual play
// position.
unsigned SoundChannelInstance::GetPositionPCM() const
{
    unsigned position_pcm = m_Parameters.position_pcm;
    if (m_FMODChannel != nullptr)
    {
        FMOD_RESULT result;
        VELKA_CHANNEL_CALL(m_FMODChannel->getPosition(&position_pcm, FMOD_TIMEUNIT_PCM));
    }
    return position_pcm;
}

unsigned SoundChannelInstance::GetPositionMS() const
{
    unsigned position_ms = m_Parameters.position_ms;
    if (m_FMODChannel != nullptr)
    {
        FMOD_RESULT result;
        VELKA_CHANNEL_CALL(m_FMODChannel->getPosition(&position_ms, FMOD_TIMEUNIT_MS));
    }
    return position_ms;
}

// An instance still waiting for its channel counts as not playing, even if it is due to start.
bool SoundChannelInstance::isPlaying() const
{
    bool playing = false;
    if (m_FMODChannel != nullptr)
    {
        FMOD_RESULT result;
        VELKA_CHANNEL_CALL(m_FMODChannel->isPlaying(&playing));
    }
    return playing;
}

void SoundChannelInstance::SetVolume(float volume)
{
    m_Volume = volume;
    UpdateVolume();
}

void SoundChannelInstance::SetFadeVolume(float volume)
{
    m_FadeVolume = volume;
    UpdateVolume();
}

void SoundChannelInstance::SetMixerVolume(float volume)
{
    m_MixerVolume = volume;
    UpdateVolume();
}

// The scale is stored in either case but enters the mix only while oneShot is true.
void SoundChannelInstance::SetOneShotVolume(bool oneShot, float scale)
{
    m_OneShot = oneShot;
    m_OneShotScale = scale;
    UpdateVolume();
}

// The factors multiply, so any one at zero silences the channel. Volume 0.8, fade 0.5 and mixer
// 1.0 give 0.4; as a one-shot with scale 0.5 the result is 0.2.
float SoundChannelInstance::GetMixVolume() const
{
    float mixVolume = m_Volume * m_FadeVolume * m_MixerVolume;
    if (m_OneShot)
        mixVolume *= m_OneShotScale;
    return mixVolume;
}

void SoundChannelInstance::SetPitch(float pitch)
{
    m_Pitch = pitch;
    UpdatePitch();
}

void SoundChannelInstance::SetPaused(bool paused)
{
    m_Paused = paused;
    UpdatePauseState();
}

// Stored apart from the flag of SetPaused, so lifting one kind of pause does not overwrite the
// other. IsPaused supplies the state that is sent.
void SoundChannelInstance::SetHeldPaused(bool paused)
{
    m_HeldPaused = paused;
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    const float mixVolume = GetMixVolume();
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    FMOD_RESULT result;
    // Pitch is a ratio to the frequency read on attachment: 1.5 on a 44100 Hz sound sets 66150 Hz.
    // Multiplying the fixed base, not the current frequency, keeps repeated calls from
    // compounding.
    VELKA_CHANNEL_CALL(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = IsPaused();
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(m_FMODChannel->setPaused(paused));
}

// Once a channel is attached, the caller must treat the instance as gone after this returns and
// reach it through a SoundChannel handle, which then gives null.
void SoundChannelInstance::Stop()
{
    if (m_FMODChannel == nullptr)
    {
        // Still waiting for its sound: its source forgets it now, the sound deletes it later.
        NotifySourceEnded();
        m_StoppedBeforeStart = true;
        return;
    }
    // The end callback runs inside stop and deletes this instance.
    FMOD::Channel* channel = m_FMODChannel;
    FMOD_RESULT result;
    // No member may be touched from here on; the channel pointer and the result are locals for
    // that reason.
    VELKA_CHANNEL_CALL(channel->stop());
}

// True while a seek of either kind waits to be applied, whether for lack of a channel or because
// FMOD was not ready.
bool SoundChannelInstance::HasBufferedPosition() const
{
    return m_Parameters.IsBuffered(Params::kPositionPCM) || m_Parameters.IsBuffered(Params::kPositionMS);
}

void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr)
        return;
    // The bit is cleared only on FMOD_OK; any other result leaves it set and the seek is tried
    // again at the next update, without a report. If both positions are pending, the millisecond
    // one is applied second and so decides where playback continues.
    if (m_Parameters.IsBuffered(Params::kPositionPCM) &&
        m_FMODChannel->setPosition(m_Parameters.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Parameters.buffered &= ~uint32_t(Params::kPositionPCM);
    if (m_Parameters.IsBuffered(Params::kPositionMS) && m_FMODChannel->setPosition(m_Parameters.position_ms, FMOD_TIMEUNIT_MS) == FMOD_OK)
        m_Parameters.buffered &= ~uint32_t(Params::kPositionMS);
}

void SoundChannelInstance::UpdateAll()
{
    for (SoundChannelInstance* channel = gLiveChannels; channel != nullptr;)
    {
        // Read before Update, so the walk can go on even if the current instance is removed from
        // the list meanwhile.
        SoundChannelInstance* next = channel->m_NextLive;
        channel->Update();
        channel = next;
    }
}

int SoundChannelInstance::LiveCount() { return gLiveChannelCount; }

// Registered for every attached channel. Events other than the end are accepted and ignored.
FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    FMOD::Channel* fmodchannel = reinterpret_cast<FMOD::Channel*>(channel);
    void* userData = nullptr;
    FMOD_RESULT result;
    VELKA_CHANNEL_CALL(fmodchannel->getUserData((void**)&userData));
    const SoundChannelUserData* data = static_cast<const SoundChannelUserData*>(userData);
    // Null covers both a failed query and a channel whose instance has already been detached
    // below; a foreign tag means the pointer must not be cast.
    if (data == nullptr || data->tag != UserDataTag())
        return FMOD_OK;
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END && data->object != nullptr)
    {
        // Cleared before the delete because the user data lives inside the instance: a later
        // callback on this channel then finds null instead of freed memory.
        VELKA_CHANNEL_CALL(fmodchannel->setUserData(NULL));
        delete static_cast<SoundChannelInstance*>(data->object);
    }
    return FMOD_OK;
}

#undef VELKA_CHANNEL_CALL
