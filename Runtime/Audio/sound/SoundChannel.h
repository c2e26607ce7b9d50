#pragma once
// A sound channel: the engine's side of one playing (or about to play) FMOD
// channel. Until FMOD gives it a channel (its sound still loading, or
// streaming overloaded) every parameter is kept in its buffer and sent when
// the channel is bound; the bound channel starts paused and is unpaused only
// after that. SoundChannel is a weak handle that reads null once the channel
// has ended (FMOD's end callback, which FMOD::Channel::stop runs at once).
// Threading: main thread only. Errors: FMOD failures are reported
// ("%s(%d) : Error executing %s (%s)") and returned; the buffer keeps the
// value given.
#include <atomic>
#include <cstdint>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/sound/SoundChannelParameters.h"

class SoundChannelInstance;
class SoundHandle;

// The weak-reference record behind SoundChannel handles; the channel holds
// one reference of its own until it ends.
struct SoundChannelRecord
{
    std::atomic<int> references{1};
    SoundChannelInstance* instance = nullptr;
};

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelRecord* record);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const { return operator->(); }
    bool IsValid() const { return m_Record != nullptr && m_Record->instance != nullptr; }
    bool IsNull() const { return !IsValid(); }
    void Release();

private:
    SoundChannelRecord* m_Record = nullptr;
};

// The user data given to FMOD with a channel: a type tag and the object.
struct SoundChannelUserData
{
    uint32_t tag = 0;
    void* object = nullptr;
};

class SoundChannelInstance
{
public:
    // Called when a channel a source listed has ended (or was stopped before it started).
    using EndNotification = void (*)(void* source, SoundChannelRecord* record);

    explicit SoundChannelInstance(bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // The tag of this type's user data: the CRC-32 of its signature text.
    static uint32_t UserDataTag();

    SoundChannel GetHandle() { return SoundChannel(m_Record); }
    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(const FMOD_VECTOR& orientation);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned hi, unsigned lo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT SetPositionPCM(unsigned position);
    FMOD_RESULT SetPositionMS(unsigned position);

    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned* hi, unsigned* lo) const;
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation) const;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const;
    unsigned GetPositionPCM() const;
    unsigned GetPositionMS() const;
    bool isPlaying() const;

    // Volume factors: mix = volume × fade × mixer gain (× one-shot scale).
    void SetVolume(float volume);
    void SetFadeVolume(float volume);
    void SetMixerVolume(float volume);
    void SetOneShotVolume(bool oneShot, float scale);
    float GetMixVolume() const;
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    // Paused while either flag is set: the channel's own and the one its player holds.
    void SetPaused(bool paused);
    void SetHeldPaused(bool paused);
    bool IsPaused() const { return m_Paused || m_HeldPaused; }

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    // Sends positions FMOD could not take yet (a stream still buffering).
    void Update();

    bool IsStoppedBeforeStart() const { return m_StoppedBeforeStart; }
    bool HasBufferedPosition() const;
    // The sound this channel plays: the channel holds one reference to it
    // until it ends, so a released clip's sound outlives its playing channels.
    void HoldSound(const SoundHandle& sound);

    // The source that listed this channel is told when it ends.
    void SetSource(void* source, EndNotification notify);
    void* GetSource() const { return m_Source; }
    EndNotification GetSourceNotification() const { return m_NotifySource; }

    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);

    // Every live channel instance runs Update (once per frame).
    static void UpdateAll();
    static int LiveCount();

    const SoundChannelParameterBuffer& GetParameters() const { return m_Parameters; }

private:
    void NotifySourceEnded();

    SoundChannelParameterBuffer m_Parameters;
    SoundChannelUserData m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundChannelRecord* m_Record = nullptr;
    SoundChannelInstance* m_PrevLive = nullptr;
    SoundChannelInstance* m_NextLive = nullptr;
    float m_Volume = 1.0f;
    float m_FadeVolume = 1.0f;
    float m_MixerVolume = 1.0f;
    float m_OneShotScale = 1.0f;
    bool m_OneShot = false;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 0.0f;
    bool m_Paused = false;
    bool m_HeldPaused = false;
    bool m_StoppedBeforeStart = false;
    void* m_Source = nullptr;
    EndNotification m_NotifySource = nullptr;
    SoundHandle* m_HeldSound = nullptr;
};
