#pragma once
// SampleClip (class 271) and AudioClip (class 83): the audio asset. A stored
// clip carries its format and a StreamedResource naming its encoded data (one
// file or a sound bank) in a resource file; clips made at run time (download,
// movie, script) carry a legacy record with their feeding source, a queue of
// pushed PCM bytes and their script callbacks.
// Threading: main thread, except the queue (any thread, one process-wide
// mutex). Errors: bad stored data or a failed open is logged; the clip then
// has no sound and plays nothing.
#include <cstdint>
#include <memory>

#include "Runtime/Audio/AudioClipRules.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/Transfer/StreamedResource.h"

class WWW;

// What a clip reads of the movie feeding it (the movie playback lives in a
// later library and implements this).
class AudioClipMovie
{
public:
    virtual int GetMovieAudioChannelCount() const = 0;
    virtual int GetMovieAudioRate() const = 0;
    virtual float GetDuration() const = 0;
    // The channel an audio source plays the movie's clip on.
    virtual void SetAudioChannel(const SoundChannel& channel) = 0;

protected:
    ~AudioClipMovie() = default;
};

class SampleClip : public NamedObject
{
    REGISTER_DERIVED_CLASS(SampleClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int GetFrequency() const { return m_Frequency; }
    int GetChannelCount() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    bool IsTrackerFormat() const { return m_IsTrackerFormat; }
    float GetLengthSeconds() const { return m_Length; }
    int GetLoadType() const { return m_LoadType; }
    int GetSubsoundIndex() const { return m_SubsoundIndex; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    bool GetLegacy3D() const { return m_Legacy3D; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int GetCompressionFormat() const { return m_CompressionFormat; }

    // The stored fields, for clips written by fixture writers and tools.
    struct Format
    {
        int loadType = 0;
        int channels = 0;
        int frequency = 0;
        int bitsPerSample = 0;
        float length = 0.0f;
        bool isTrackerFormat = false;
        int subsoundIndex = 0;
        bool preloadAudioData = true;
        bool loadInBackground = false;
        bool legacy3D = false;
        StreamedResource resource;
        int compressionFormat = 0;
    };
    void SetFormat(const Format& format);
    AudioClipOpenRules GetOpenRules() const;

    // The load state of the clip's sound (kLoadStateNone when audio is off).
    virtual SoundHandleShared::LoadState GetLoadState() const;
    const SoundHandle& GetSound() const { return m_Sound; }
    bool IsLoadedOnDemand() const { return m_LoadedOnDemand; }

protected:
    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int m_LoadType = 0;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    bool m_LoadedOnDemand = false;
    SoundHandle m_Sound;
};

class AudioClip : public SampleClip
{
    REGISTER_DERIVED_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Opens the clip's sound (releasing any earlier one); false when audio is
    // off or no sound resulted.
    bool LoadSound();
    SoundHandle CreateFMODSound();
    void LoadFromResource();
    // Script-visible loading on demand.
    bool LoadAudioData();
    bool UnloadAudioData();
    void ReleaseSound() { m_Sound.Release(); }
    // Leaves the modified-clips list and reads the clip from its file again
    // (a clip made at run time makes its sound again instead).
    void ReloadFromDisk();
    bool IsReadyToPlay();
    // A channel for the clip's sound, its start delayed to the DSP clock startTime when not 0.
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);

    // Script-visible values (the stored ones when audio is off).
    int GetScriptChannels() const;
    int GetScriptFrequency() const;
    int GetScriptSamples() const;
    float GetScriptLength() const;
    int GetScriptLoadState() const;
    bool GetData(float* data, unsigned samples, unsigned offsetSamples) const;
    bool SetData(const float* data, unsigned samples, unsigned offsetSamples);

    // Adopts a sound made elsewhere (a recording): the clip's format is read
    // from it. False when audio is off or the sound is null.
    bool InitWithFMODSound(FMOD::Sound* sound);
    // A clip filled by a script's PCM reader (AudioClip.Create).
    bool CreateUserSound(const char* name, int lengthSamples, int channels, int frequency, bool stream);
    // The managed side of script clips: the reader fills count floats (false
    // when it threw), the position callback takes the new position.
    struct ScriptCallbacks
    {
        bool (*read)(AudioClip& clip, float* data, unsigned count) = nullptr;
        void (*setPosition)(AudioClip& clip, int position) = nullptr;
    };
    static void SetScriptCallbacks(const ScriptCallbacks& callbacks);
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned length);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned position, FMOD_TIMEUNIT postype);

    // The record of clips fed at run time.
    struct LegacyData
    {
        int audioType = kAudioTypeUnknown;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        AudioClipQueue queue;
        bool scriptClip = false;
        int lengthFrames = 0;
        bool scriptStream = true;
        WWW* download = nullptr; // one reference held while it feeds the clip
        AudioClipMovie* movie = nullptr;
        bool externalSource = false;
        int readiness = 3; // 0 ready, 3 not ready
        bool stream = false;
        bool compressed = false;
    };
    LegacyData* GetLegacyData() const { return m_Legacy.get(); }
    LegacyData& CreateLegacyData();

    // Binds the clip to a download (typed by the given type, else by its
    // URL's extension; what cannot play is refused with an error) or to a
    // movie, and tries to make its sound. A download that is not streamed
    // makes its sound once it is complete; a streamed one as soon as what
    // has arrived opens.
    bool InitStream(WWW* download, AudioClipMovie* movie, bool stream, bool compressed, int audioType);
    WWW* GetDownload() const { return m_Legacy != nullptr ? m_Legacy->download : nullptr; }

    // The user file system a download's sound is read through: the handle is
    // the download, the user data a read cursor; the download is read only
    // under its partial-data lock. Any thread.
    static FMOD_RESULT DownloadOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
    static FMOD_RESULT DownloadClose(void* handle, void* userData);
    static FMOD_RESULT DownloadRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData);
    static FMOD_RESULT DownloadSeek(void* handle, unsigned position, void* userData);

    // The resource file must lie in the data folder (or the streaming-assets
    // folder) and the range inside the file: a clip whose data lies outside
    // (damaged, truncated or pointing elsewhere) is refused with an error.
    // resolved receives the file's path.
    bool CheckResource(VelkaStr* resolved = nullptr) const;

    // Binds the clip to the movie that pushes its sound: 16-bit PCM of the
    // movie's channels and rate, not ready until its sound is made.
    void InitWithMovie(AudioClipMovie* movie);
    // Lets go of the movie when it is still the one feeding the clip.
    void ClearMovie(const AudioClipMovie* movie);
    AudioClipMovie* GetMovie() const;

    // Pushed PCM bytes (movie audio); false on a clip without a legacy record.
    bool QueueAudioData(const void* data, unsigned size);
    bool GetQueuedAudioData(void* destination, unsigned size);
    void ClearQueue();
    // The movie feeding the clip, with the error of the queue calls on a clip without a legacy record.
    AudioClipMovie* GetMoviePlayback();

    // FMOD's PCM read callback of movie-fed streams.
    static FMOD_RESULT pcmread(FMOD_SOUND* sound, void* data, unsigned length);

private:
    void ReleaseDownload();

    std::unique_ptr<LegacyData> m_Legacy;
    // The stored data cannot be loaded, and the log has said why: later
    // plays and loads of the same data stay silent.
    bool m_StoredDataRefused = false;
};

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_LoadType);
    TRANSFER(m_Channels);
    TRANSFER(m_Frequency);
    TRANSFER(m_BitsPerSample);
    TRANSFER(m_Length);
    TRANSFER(m_IsTrackerFormat);
    transfer.Align();
    TRANSFER(m_SubsoundIndex);
    TRANSFER(m_PreloadAudioData);
    TRANSFER(m_LoadInBackground);
    TRANSFER(m_Legacy3D);
    transfer.Align();
    TRANSFER(m_Resource);
    TRANSFER(m_CompressionFormat);
    transfer.Align();
}

void RegisterClass_SampleClip();
void RegisterClass_AudioClip();
