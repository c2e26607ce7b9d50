#pragma once
// The audio manager (class 11, manager slot 3): the project's audio settings
// and the one sound system of the process. It starts and configures the
// system, builds the channel-group tree every sound plays into (master →
// "FX_IgnoreVol" → "FX_UseVol", master → "NoFX_IgnoreVol" → "NoFX_UseVol"),
// keeps the registries of sources, listeners, scheduled sources, mixers and
// reverb zones, advances the system once per frame and per fixed step, keeps
// the DSP clock with the ticks spent paused, and delivers configuration
// changes to scripts. With m_DisableAudio no system is ever made and every
// operation is a no-op with a neutral answer.
// Threading: main thread, except the master DSP's tick (the mixer thread
// writes gAudioDSPTick) and the file callbacks (any layer thread).
// Errors: failed layer calls are logged ("%s(%d) : Error executing %s (%s)"
// for calls that are only reported); a failed start leaves audio off.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class SoundManager;
class WWW;

// The engine label of the sound layer's memory of a type: stream buffers,
// sample data, DSP buffers, everything else.
MemLabelId FMODMemoryLabel(FMOD_MEMORY_TYPE type);
struct AudioEffectRegistryEntry;
namespace Velka
{
class GameObject;
}

// The record exchanged with scripts, five 32-bit integers in this order.
struct AudioConfiguration
{
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t numRealVoices = 0;
    int32_t numVirtualVoices = 0;

    bool operator==(const AudioConfiguration&) const = default;
};

// Published for the native effect host: the output rate (refreshed at start
// and every frame), the DSP buffer setting at start, the DSP tick (grows by
// every block the master DSP processes; written by the mixer thread only)
// and the effect state flags (1 playing, 2 paused).
extern std::atomic<int> gAudioOutputSampleRate;
extern std::atomic<int> gAudioDSPBufferSize;
extern std::atomic<uint64_t> gAudioDSPTick;
extern std::atomic<uint32_t> gAudioEffectStateFlags;
inline constexpr uint32_t kAudioEffectStatePlaying = 1;
inline constexpr uint32_t kAudioEffectStatePaused = 2;

// Logs "%s(%d) : Error executing %s (%s)" for a failed result; returns it unchanged.
FMOD_RESULT ReportFMODError(FMOD_RESULT result, const char* file, int line, const char* callText);

// Logs "Function %s may only be called from main thread!" off the main thread; execution goes on.
void AssertMainThread(const char* functionSignature);

// Guards the loops that wait on the layer or walk sound lists: after 15 s
// Check prints and logs "Stuck in loop at %s line %d" and calls the exit
// handler (the player's ends the process with exit code 1).
class LoopWatchdog
{
public:
    using ExitHandler = void (*)(int code);
    using Clock = double (*)();
    LoopWatchdog();
    void Check(const char* file, int line);
    // Null restores the player's (std::exit); tests install one that records.
    static void SetExitHandler(ExitHandler handler);
    // Null restores the time since start-up.
    static void SetClock(Clock clock);
    static constexpr double kLimitSeconds = 15.0;

private:
    double m_Start;
};

// 1 when samples ≤ 0, else 1 − (1 − level)^(1 / samples), with fast log2/exp2.
float CalculateSmoothingCoefficient(float level, float samples);

// What the manager needs of the objects it keeps in its registries. Each
// object embeds one node per registry it can join.
class AudioRegistryNode
{
public:
    AudioRegistryNode() = default;
    AudioRegistryNode(const AudioRegistryNode&) = delete;
    AudioRegistryNode& operator=(const AudioRegistryNode&) = delete;
    ~AudioRegistryNode() { Unlink(); }
    bool IsListed() const { return m_List != nullptr; }
    void Unlink();

    // The registry's calls into the object; each defaults to nothing.
    struct Callbacks
    {
        void (*update)(void* owner) = nullptr;
        void (*fixedUpdate)(void* owner) = nullptr;
        void (*pauseChanged)(void* owner) = nullptr;
        // A scheduled source: its channel starts at this DSP clock (0 when unscheduled).
        void (*scheduledStart)(void* owner, uint64_t startClock) = nullptr;
        // A scheduled source moved to the playing list: refresh channels and pause.
        void (*startPlaying)(void* owner) = nullptr;
    };
    void* owner = nullptr;
    const Callbacks* callbacks = nullptr;
    double scheduledTime = 0.0;

private:
    friend class AudioRegistry;
    AudioRegistryNode* m_Prev = nullptr;
    AudioRegistryNode* m_Next = nullptr;
    class AudioRegistry* m_List = nullptr;
};

// An intrusive doubly linked list; adding a listed node moves it to the end.
class AudioRegistry
{
public:
    AudioRegistry() = default;
    AudioRegistry(const AudioRegistry&) = delete;
    AudioRegistry& operator=(const AudioRegistry&) = delete;
    ~AudioRegistry() { Clear(); }
    void PushBack(AudioRegistryNode& node);
    void Remove(AudioRegistryNode& node);
    bool Contains(const AudioRegistryNode& node) const { return node.m_List == this; }
    void Clear();
    AudioRegistryNode* First() const { return m_First; }
    AudioRegistryNode* Last() const { return m_Last; }
    static AudioRegistryNode* Next(const AudioRegistryNode& node) { return node.m_Next; }
    int Count() const { return m_Count; }

private:
    friend class AudioRegistryNode;
    AudioRegistryNode* m_First = nullptr;
    AudioRegistryNode* m_Last = nullptr;
    int m_Count = 0;
};

inline constexpr TransferMetaFlags kAudioVolumeMetaFlags = TransferMetaFlags(0x800);

class AudioClip;

class AudioManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Settings (serialized).
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int m_SpeakerMode = 2;
    int m_SampleRate = 0;
    int m_DSPBufferSize = 0;
    int m_VirtualVoiceCount = 512;
    int m_RealVoiceCount = 32;
    VelkaStr m_SpatializerPlugin;
    bool m_DisableAudio = false;

    // The system; null until started and whenever audio is off.
    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager.get(); }
    FMOD_CAPS GetDriverCaps() const { return m_DriverCaps; }
    FMOD_SPEAKERMODE GetControlPanelSpeakerMode() const { return m_ControlPanelSpeakerMode; }

    // The endless 16-bit stream a movie pushes its sound into, pulled from
    // the clip's queue (AudioClip::pcmread); null when the system refuses it
    // (the last error is then set).
    FMOD::Sound* CreateFMODSoundFromMovie(AudioClip& clip, int channels, int frequency);
    // A download's sound, read through the clip's download file callbacks;
    // null when the system refuses it (the last error is then set).
    FMOD::Sound* CreateFMODSoundFromWWW(WWW& download, int audioType, FMOD_SOUND_FORMAT format, int frequency, int channels, bool stream,
                                        bool compressed, AudioClip& clip);

    bool InitFMOD();
    bool InitFMODOutput();
    void CloseFMOD();
    void ReloadFMODSounds();
    bool ValidateFMODResult(FMOD_RESULT result, const char* message);
    const VelkaStr& GetLastError() const { return m_LastErrorString; }
    FMOD_RESULT GetLastErrorCode() const { return m_LastErrorCode; }

    void Update();
    void FixedUpdate();
    void UpdateFMOD();

    // Pause and time.
    void SetPause(bool pause);
    void SetApplicationPause(bool pause);
    bool GetPause() const { return m_IsPaused; }
    bool IsPaused(bool ignoreListenerPause) const;
    uint64_t GetDSPClock() const;
    double GetDSPTime() const;
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    uint64_t GetPauseStart() const { return m_PauseStartTicks; }

    // Volume and configuration.
    void SetVolume(float volume);
    float GetVolume() const { return m_ActiveVolume; }
    AudioConfiguration GetConfiguration() const;
    bool SetConfiguration(const AudioConfiguration& config);
    const AudioConfiguration& GetActiveConfiguration() const { return m_ActiveConfig; }
    void InvokeOnAudioConfigurationChanged();
    // Marks a change pending (a restart, or the device list changed).
    void MarkConfigurationChanged(bool deviceWasChanged);
    // The managed delivery: AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged).
    using ConfigurationChangedCallback = void (*)(bool deviceWasChanged);
    static void SetConfigurationChangedCallback(ConfigurationChangedCallback callback);
    // The system callback (device list changed); public for tests.
    static FMOD_RESULT SystemCallback(void* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
    bool IsResetRequested() const { return m_ResetRequested; }

    // Registries: adding again moves, removing an unlisted object does nothing.
    void AddAudioSource(AudioRegistryNode& source);
    // A source has one node: it is either playing or scheduled.
    void RemoveAudioSource(AudioRegistryNode& source);
    void ScheduleSource(AudioRegistryNode& source, double time);
    void UnScheduleSource(AudioRegistryNode& source);
    void AddAudioListener(AudioRegistryNode& listener);
    void RemoveAudioListener(AudioRegistryNode& listener);
    void* GetAudioListener() const;
    void AddAudioMixer(AudioRegistryNode& mixer);
    void RemoveAudioMixer(AudioRegistryNode& mixer);
    // Microphones: the record drivers by name ("N", "N 1", "N 2"… for drivers
    // sharing a name); empty without a system or without microphone access.
    std::vector<VelkaStr> GetRecordDevices();
    // The driver index of a listed name; 0 (the default driver) for any other.
    int GetMicrophoneDeviceIDFromName(const VelkaStr& name);
    void GetRecordDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency);
    // The instance ID of a new clip "Microphone" being recorded into, or 0.
    int StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency);
    void EndRecord(int deviceID);
    bool IsRecording(int deviceID) const;
    unsigned GetRecordPosition(int deviceID) const;
    // Logs "%s. result=%d (%s)"; returns 0.
    static int ReportRecordingError(const char* message, FMOD_RESULT result);

    // Refreshes the output group of every playing source, then each listed
    // mixer's output routing (after mute and solo change where groups lead).
    void ReapplyOutputGroups();
    // Cleans up every listed mixer whose output group belongs to `mixer`.
    void CleanupMixersRoutedInto(class AudioMixer& mixer);
    void AddAudioReverbZone(AudioRegistryNode& zone);
    void RemoveAudioReverbZone(AudioRegistryNode& zone);
    const AudioRegistry& GetSources() const { return m_Sources; }
    const AudioRegistry& GetScheduledSources() const { return m_ScheduledSources; }
    const AudioRegistry& GetListeners() const { return m_Listeners; }
    const AudioRegistry& GetMixers() const { return m_Mixers; }
    const AudioRegistry& GetReverbZones() const { return m_ReverbZones; }
    void ProcessScheduledSources();

    void SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up, const FMOD_VECTOR& forward);

    // The native spatializer effect m_SpatializerPlugin names (definitions
    // read again first); null when none is selected or found.
    AudioEffectRegistryEntry* GetSpatializerDefinition() const;
    // How a component on the game object updates its velocity: 1 per fixed
    // step when it or an ancestor holds a Rigidbody, else 2 per frame.
    static int GetAutomaticUpdateMode(const Velka::GameObject& gameObject);

    // Holders of layer objects outside the sound manager (filters, reverb
    // zones, script filters, effect instances): told before the system
    // closes, to release them, and after a restart, to make them again.
    // Adding the same pair twice keeps one.
    struct SystemParticipant
    {
        void (*beforeClose)() = nullptr;
        void (*afterRestart)() = nullptr;
    };
    static void AddSystemParticipant(const SystemParticipant& participant);

    // Tests: the output the next InitFMOD selects when the machine has
    // drivers (the default device, or the loopback), and the loopback's time
    // source (null leaves the tests to render; the player's renders for the
    // game time in batch mode, else the real time).
    static void SetPreferLoopbackOutput(bool loopback);
    // The rolloff callback the next InitFMOD registers (the sources' attenuation).
    static void SetRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    static void SetLoopbackTimeSource(double (*seconds)(void*), void* user);
    static void ResetLoopbackTimeSource();

    // The sound back ends OpenAL Soft tries for the output, in this order:
    // PipeWire or PulseAudio, then ALSA (kPlayerSoundBackEnds); where none of
    // them opens a device the system mixes into the loopback. A user names
    // others with ALSOFT_DRIVERS, which is kept as it is. InitFMOD sets it
    // before OpenAL's first call; answers the list in effect.
    static const char* ChooseSoundBackEnds();
    static constexpr const char* kPlayerSoundBackEnds = "pipewire,pulse,alsa";

private:
    void UpdatePauseState();
    void ApplyVolume(float volume);
    void ReleaseGroups();
    void ForEach(const AudioRegistry& registry, void (*const AudioRegistryNode::Callbacks::*member)(void*));

    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    FMOD_CAPS m_DriverCaps = FMOD_CAPS_NONE;
    FMOD_SPEAKERMODE m_ControlPanelSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    AudioConfiguration m_ActiveConfig{2, 0, 0, 32, 512};
    float m_ActiveVolume = 1.0f;
    bool m_IsPaused = false;
    bool m_IsApplicationPaused = false;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    AudioRegistry m_Sources;
    AudioRegistry m_ScheduledSources;
    AudioRegistry m_Listeners;
    AudioRegistry m_Mixers;
    std::map<VelkaStr, int> m_MicrophoneDevices;
    AudioRegistry m_ReverbZones;
    VelkaStr m_LastErrorString;
    FMOD_RESULT m_LastErrorCode = FMOD_OK;
    bool m_ConfigurationChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_ConfigurationChangeDepth = 0;
    std::unique_ptr<SoundManager> m_SoundManager;
};

// The manager in manager slot 3; null when the module is absent.
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", kAudioVolumeMetaFlags);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_SpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}
