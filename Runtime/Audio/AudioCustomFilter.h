#pragma once
// The script filter: a script component whose script defines
// OnAudioFilterRead gets one. Its custom effect's read callback hands each
// block to the script as the shared managed float array and copies the
// script's result back. The managed side (the array, the call, the
// exception log) is reached through ScriptFilterBridge, which the audio
// module installs; without it blocks pass through.
// Threading: made, moved and released on the main thread; the read
// callback runs on the mixer thread and serializes on the script buffers'
// filter lock.
// Errors: failed layer calls are logged ("%s(%d) : Error executing %s (%s)"
// from Runtime/Audio/AudioCustomFilter); an exception from the script is
// logged once per block and that block passes through unchanged.
#include <atomic>
#include <vector>

#include "External/FMOD/SoundLayer.h"

class Behaviour;
class AudioListener;
namespace Velka
{
class Component;
}

// What the audio library asks of the scripting side for script filters.
struct ScriptFilterBridge
{
    // The script component's enabled state (read on the mixer thread).
    bool (*isEnabled)(void* owner) = nullptr;
    // Runs OnAudioFilterRead(data[0..count), channels) on the owner; false
    // when it threw (the bridge has logged the exception with the owner's
    // instance ID). data is the caller's buffer of count floats.
    bool (*invoke)(void* owner, float* data, unsigned int count, int channels) = nullptr;
};
void SetScriptFilterBridge(const ScriptFilterBridge* bridge);
// Tests: the system script filters make their effects on when no audio
// manager runs (null: the audio manager's).
void SetScriptFilterSystemForTests(FMOD::System* system);

class AudioCustomFilter
{
public:
    // owner: the script component (as the bridge knows it), behaviour the same object as a Behaviour.
    AudioCustomFilter(void* owner, Behaviour* behaviour);
    ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the effect (bypassed) when missing; null when audio is off or it failed.
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Releases the effect (stopping the source that plays it); the object stays.
    void ReleaseDSP();

    void* GetOwner() const { return m_Owner; }
    Behaviour* GetBehaviour() const { return m_Behaviour; }
    // The source playing this effect as its sound, or null (AudioSource's own pointer).
    void* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(void* source) { m_PlayingSource = source; }
    // Stops the playing source; the source installs it (Stop(true)).
    static void SetStopPlayingSource(void (*stop)(void* source));
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }

    // Saved across a restart of the sound system.
    bool m_SavedBypassState = false;

    // Every live script filter (main thread), for the sound system's restart.
    static const std::vector<AudioCustomFilter*>& GetAll();

    // The filter of an effect's user data, or null (built-in effects have none).
    static AudioCustomFilter* FromDSP(FMOD::DSP* dsp);
    // The layer's read callback.
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

private:
    FMOD::DSP* m_DSP = nullptr;
    void* m_Owner;
    Behaviour* m_Behaviour;
    void* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// The script filter of a component on a game object (the scripting side
// answers for its script components, ClassID 114), for the chain lookup;
// the scripting side installs it. Null answers none.
void SetScriptFilterLookup(AudioCustomFilter* (*lookup)(Velka::Component& component));
AudioCustomFilter* FindScriptFilter(Velka::Component& component);
