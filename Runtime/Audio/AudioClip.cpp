/*
 * Opens, feeds and releases the sound behind an audio clip. CreateFMODSound picks the source in a
 * fixed order: a download, a movie, a script's PCM reader, and otherwise the encoded range of a
 * resource file, which LoadFromResource checks and opens. LoadSound stores the result in m_Sound,
 * the handle that playback, the script getters and unloading work on. The m_Legacy record is
 * created when a clip is fed at run time, and its presence switches several methods from the
 * stored fields to the sound itself. A source that is not ready leaves the clip without a sound,
 * and IsReadyToPlay tries again later.
 */
#include "Runtime/Audio/AudioClip.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_REGISTER_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

void SampleClip::SetFormat(const Format& format)
{
    // Only the fields are stored. Neither m_Sound nor m_StoredDataRefused is touched, so an open
    // sound keeps its old format and new values count from the next time the sound is opened.
    m_LoadType = format.loadType;
    m_Channels = format.channels;
    m_Frequency = format.frequency;
    m_BitsPerSample = format.bitsPerSample;
    m_Length = format.length;
    m_IsTrackerFormat = format.isTrackerFormat;
    m_SubsoundIndex = format.subsoundIndex;
    m_PreloadAudioData = format.preloadAudioData;
    m_LoadInBackground = format.loadInBackground;
    m_Legacy3D = format.legacy3D;
    m_Resource = format.resource;
    m_CompressionFormat = format.compressionFormat;
}

// A copy of the fields that decide how the data is opened; LoadFromResource turns it into the FMOD
// mode and the handle flags.
AudioClipOpenRules SampleClip::GetOpenRules() const
{
    AudioClipOpenRules rules;
    rules.channels = m_Channels;
    rules.length = m_Length;
    rules.loadType = m_LoadType;
    rules.compressionFormat = m_CompressionFormat;
    rules.isTrackerFormat = m_IsTrackerFormat;
    rules.loadInBackground = m_LoadInBackground;
    return rules;
}

namespace
{
// No sound manager: audio is disabled or the system is not running.
bool AudioClipAudioIsOff() { return GetSoundManager() == nullptr; }

// One set of callbacks serves every script clip, which is why each call passes the clip. Either
// pointer may be null: a read then reports failure and a position change is ignored.
AudioClip::ScriptCallbacks gAudioClipScriptCallbacks;

// The PCM array shared by every script clip, and its lock.
std::mutex gAudioClipScriptPCMMutex;
// Use it only with gAudioClipScriptPCMMutex held, since reads of different clips write to the same
// floats.
float gAudioClipScriptPCMArray[kScriptPCMArrayFloats];

// The clip of a sound made by the sound manager (its user data is the instance's record).
AudioClip* ClipOfSound(FMOD_SOUND* sound)
{
    void* userData = nullptr;
    // FMOD's C callbacks pass the C handle type, which has to be cast back to the C++ class before
    // its user data can be read.
    if (sound == nullptr || reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    const SoundUserDataGeneric* generic = static_cast<const SoundUserDataGeneric*>(userData);
    // The tag is compared before the cast below, because user data of another kind would otherwise
    // be read as an Instance.
    if (generic->tag != SoundHandle::Instance::UserDataTag() || generic->object == nullptr)
        return nullptr;
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(generic->object);
    // The record names its clip by instance ID, not by pointer, so a clip that no longer exists is
    // looked up as null instead of being reached through a stale address. The class is checked
    // too, as the ID alone does not say what kind of object it names.
    Object* object = Object::IDToPointer(instance->m_ClipInstanceID);
    return object != nullptr && object->GetClassID() == CLASS_ID(AudioClip) ? static_cast<AudioClip*>(object) : nullptr;
}
} // namespace

SoundHandleShared::LoadState SampleClip::GetLoadState() const
{
    if (AudioClipAudioIsOff() || m_Sound.IsNull())
        return SoundHandleShared::kLoadStateNone;
    return m_Sound->GetLoadState();
}

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

// Repeats part of MainThreadCleanup for a clip destroyed without it. After a cleanup the second
// ReleaseDownload finds no download and returns.
AudioClip::~AudioClip()
{
    m_Sound.Release();
    ReleaseDownload();
}

// Drops the clip's one reference to its download and may be called at any time, also with no
// record or no download.
void AudioClip::ReleaseDownload()
{
    if (m_Legacy == nullptr || m_Legacy->download == nullptr)
        return;
    // The download may have been bound to another clip since; only a link that still points here
    // is cleared. This has to happen before Release, which may drop the last reference.
    if (m_Legacy->download->GetAudioClip() == this)
        m_Legacy->download->SetAudioClip(nullptr);
    m_Legacy->download->Release();
    m_Legacy->download = nullptr;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The fields have just been read again, so an earlier refusal no longer applies and the data
    // gets a new try.
    m_StoredDataRefused = false;
    // With this bit set in the mode, the fields are loaded but no sound is made here.
    if ((int(mode) & 0x20) == 0)
        LoadSound();
}

void AudioClip::MainThreadCleanup()
{
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
        manager->UnregisterModifiedClip(GetInstanceID());
    // The sound was released first, as it may still be reading from the download.
    ReleaseDownload();
    // The clip does not own the movie, so the pointer is just forgotten.
    if (m_Legacy != nullptr)
        m_Legacy->movie = nullptr;
    Super::MainThreadCleanup();
}

bool AudioClip::LoadSound()
{
    // Released before anything else, because LoadFromResource can return without touching m_Sound,
    // and CreateFMODSound would then hand back the old sound as if it were new.
    m_Sound.Release();
    if (AudioClipAudioIsOff())
        return false;
    m_Sound = CreateFMODSound();
    if (m_Sound.IsNull())
        return false;
    // Only a sound that was really made marks the record ready. After a failure readiness keeps
    // its value, so IsReadyToPlay can try again.
    if (m_Legacy != nullptr)
        m_Legacy->readiness = 0;
    return true;
}

// Returns an empty handle when the chosen source cannot give a sound yet. The order of the
// branches matters: a download wins over a movie, and both win over a script reader. The first two
// branches return a handle without storing it, while the script and resource branches write
// m_Sound themselves and return a copy, so callers should assign the result in every case.
SoundHandle AudioClip::CreateFMODSound()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    if (m_Legacy != nullptr && m_Legacy->externalSource && m_Legacy->download != nullptr)
    {
        // A sample waits for the whole file; a stream opens on what has come.
        if (!m_Legacy->stream && m_Legacy->download->GetProgress() != 1.0f)
            return SoundHandle();
        AudioManager* audio = GetAudioManagerPtr();
        FMOD::Sound* sound = audio != nullptr
                                 ? audio->CreateFMODSoundFromWWW(*m_Legacy->download, m_Legacy->audioType, m_Legacy->format, m_Frequency,
                                                                 m_Channels, m_Legacy->stream, m_Legacy->compressed, *this)
                                 : nullptr;
        return sound != nullptr ? manager->GetHandleFromFMODSound(sound, 0, GetInstanceID()) : SoundHandle();
    }
    if (m_Legacy != nullptr && m_Legacy->externalSource && m_Legacy->movie != nullptr)
    {
        AudioManager* audio = GetAudioManagerPtr();
        FMOD::Sound* sound = audio != nullptr ? audio->CreateFMODSoundFromMovie(*this, m_Channels, m_Frequency) : nullptr;
        return sound != nullptr ? manager->GetHandleFromFMODSound(sound, 0, GetInstanceID()) : SoundHandle();
    }
    if (m_Legacy != nullptr && m_Legacy->scriptClip)
    {
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        // The length is in bytes, at 4 bytes per float sample. Two channels of 44100 frames give 2
        // * 44100 * 4 = 352800.
        exinfo.length = unsigned(m_Channels) * unsigned(m_Legacy->lengthFrames) * 4u;
        exinfo.numchannels = m_Channels;
        exinfo.defaultfrequency = m_Frequency;
        exinfo.format = m_Legacy->format;
        exinfo.suggestedsoundtype = FMOD_SOUND_TYPE(m_Legacy->audioType);
        // With FMOD_OPENUSER there is no file behind the sound: FMOD gets its samples by calling
        // these two functions.
        exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
        exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
        FMOD_MODE mode = FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;
        // A sample is filled through the read callback while it is being created; a stream goes on
        // calling it during playback.
        mode |= m_Legacy->scriptStream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE;
        ReportFMODError(manager->createSound(GetName(), mode, &exinfo, m_Sound, 0, GetInstanceID()), "Runtime/Audio/AudioClip", __LINE__,
                        "GetSoundManager()->createSound(GetName(), mode, &exinfo, m_Sound, 0, this)");
        return m_Sound;
    }
    LoadFromResource();
    return m_Sound;
}

// Opens the stored data into m_Sound. It returns quietly when the clip is neither preloaded nor
// loaded on demand, names no resource file, or was refused before, so CreateChannel can call it on
// every play without filling the log.
void AudioClip::LoadFromResource()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr || (!m_PreloadAudioData && !m_LoadedOnDemand) || m_Resource.m_Source.empty() || m_StoredDataRefused)
        return;
    const AudioClipOpenMode open = AudioClipResourceOpenMode(GetOpenRules());
    if (!open.valid)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, GetInstanceID(),
                                   "The AudioClip %s has load type %d, which is none of 0 (decompress on load), 1 (compressed in memory) "
                                   "and 2 (streaming): it is not loaded.",
                                   GetName(), m_LoadType);
        // The load type will not change by itself, so the refusal is remembered and the error
        // appears once, until AwakeFromLoad clears the flag.
        m_StoredDataRefused = true;
        return;
    }
    if (open.trackerInBackground)
        DebugStringToFile("At present background loading of tracked music files is not supported and will therefore block the system. "
                          "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                          0, __FILE__, __LINE__, kError, GetInstanceID());
    // Damaged or truncated data is refused before the layer reads any of it.
    VelkaStr path;
    if (!CheckResource(&path))
    {
        m_StoredDataRefused = true;
        return;
    }
    // The key names a byte range of the file, and m_SubsoundIndex picks the sound inside that
    // range, so clips stored in one bank can share a key and differ only in the index.
    SoundResourceKey key;
    key.path = path;
    key.offset = m_Resource.m_Offset;
    key.size = m_Resource.m_Size;
    m_Sound = manager->GetHandle(key, m_SubsoundIndex, open.mode, open.handleFlags, GetInstanceID(), false);
    // The manager has said why; the same data would fail the same way on every play.
    m_StoredDataRefused = m_Sound.IsNull();
}

void AudioClip::ReloadFromDisk()
{
    // Taken off the list first: the changes made by SetData or LoadAudioData are about to be
    // replaced.
    if (SoundManager* manager = GetSoundManager())
        manager->UnregisterModifiedClip(GetInstanceID());
    // A clip made at run time has no file: it makes its sound from its own source.
    if (IsPersistent() && GetPersistentManagerPtr() != nullptr)
        GetPersistentManager().ReloadFromDisk(*this);
    else
        LoadSound();
}

// True when the request was taken, or when there is no sound manager and so nothing to do; false
// when the clip is preloaded or already loaded on demand. Whether the data really opened shows in
// GetLoadState, not in this result.
bool AudioClip::LoadAudioData()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return true;
    if (m_PreloadAudioData || m_LoadedOnDemand)
        return false;
    // Set before the call below, which otherwise returns at once for a clip that is not preloaded.
    m_LoadedOnDemand = true;
    LoadFromResource();
    manager->RegisterModifiedClip(GetInstanceID());
    return true;
}

// Undoes LoadAudioData. Returns false for a preloaded clip, with an error, and for one that is not
// loaded on demand, without one.
bool AudioClip::UnloadAudioData()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return true;
    if (m_PreloadAudioData)
        VELKA_ERROR_OBJECT_RETURN("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", GetInstanceID(),
                                  false);
    if (!m_LoadedOnDemand)
        return false;
    const SoundHandleShared::LoadState state = GetLoadState();
    if (state != SoundHandleShared::kLoadStateLoaded && state != SoundHandleShared::kLoadStateFailed)
        DebugStringToFile(
            "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be "
            "doing too many dynamic load/unload operations which will negatively affect performance.",
            0, __FILE__, __LINE__, kWarning, GetInstanceID());
    // From here on CreateChannel cannot bring the data back by itself; that takes another
    // LoadAudioData.
    m_LoadedOnDemand = false;
    // The manager needs the instance, so this comes before m_Sound is released.
    manager->DynamicUnload(m_Sound.GetInstance());
    manager->UnregisterModifiedClip(GetInstanceID());
    m_Sound.Release();
    return true;
}

// More than a query: for a clip fed by a download or a movie, each call tries to open the sound
// until one succeeds and readiness becomes 0. Script clips and clips already ready return true
// without a new attempt. A clip without a record is ready only once its sound is fully loaded.
bool AudioClip::IsReadyToPlay()
{
    if (AudioClipAudioIsOff())
        return false;
    if (m_Legacy != nullptr)
    {
        if (m_Legacy->externalSource && !m_Legacy->scriptClip && m_Legacy->readiness != 0)
            return LoadSound();
        return true;
    }
    return GetLoadState() == SoundHandleShared::kLoadStateLoaded;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioClipAudioIsOff())
        return SoundChannel();
    // A clip whose sound is missing gets one more chance here. LoadFromResource still keeps to its
    // own conditions, so data that is not preloaded and was never requested stays unloaded.
    if (m_Sound.IsNull())
        LoadFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // FMOD takes the 64-bit clock as two 32-bit halves, high half first: 0x0000000500000010 is
    // passed as 5 and 0x10. A start time of 0 means no delay.
    if (channel.IsValid() && startTime != 0)
        ReportFMODError(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startTime >> 32), unsigned(startTime)),
                        "Runtime/Audio/AudioClip", __LINE__,
                        "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Velka_HiWord(startTime), Velka_LoWord(startTime))");
    return channel;
}

// A clip with a record asks its sound, whose format may only be known once the source has been
// opened, and gives 0 until then. Other clips, and all clips while audio is off, answer from the
// stored field. GetScriptFrequency follows the same rule.
int AudioClip::GetScriptChannels() const
{
    if (AudioClipAudioIsOff() || m_Legacy == nullptr)
        return m_Channels;
    return m_Sound.IsNull() ? 0 : m_Sound->GetNumChannels();
}

int AudioClip::GetScriptFrequency() const
{
    if (AudioClipAudioIsOff() || m_Legacy == nullptr)
        return m_Frequency;
    return m_Sound.IsNull() ? 0 : int(m_Sound->GetFrequency());
}

int AudioClip::GetScriptSamples() const
{
    // Frames per channel, worked out from the stored length and cut to a whole number: 44100 Hz
    // for 2.5 s gives 110250.
    if (AudioClipAudioIsOff() || m_Legacy == nullptr)
        return int(float(m_Frequency) * m_Length);
    if (m_Legacy->movie != nullptr)
    {
        const float duration = m_Legacy->movie->GetDuration();
        // A negative duration from the movie counts as no samples.
        return duration < 0.0f ? 0 : int(float(m_Frequency) * duration * float(m_Channels));
    }
    return m_Sound.IsNull() ? 0 : int(m_Sound->GetLengthPCM());
}

float AudioClip::GetScriptLength() const
{
    if (AudioClipAudioIsOff() || m_Legacy == nullptr)
        return m_Length;
    if (m_Legacy->movie != nullptr)
        return m_Legacy->movie->GetDuration();
    // FMOD counts in milliseconds and scripts in seconds: 2500 becomes 2.5.
    return m_Sound.IsNull() ? 0.0f : m_Sound->GetLengthMS() * 0.001f;
}

// The const is cast away because IsReadyToPlay may open the sound, so polling this state is also
// what gets a download or movie clip going. Clips with a record report only 2 or 0, never a state
// in between.
int AudioClip::GetScriptLoadState() const
{
    if (m_Legacy != nullptr)
        return const_cast<AudioClip*>(this)->IsReadyToPlay() ? 2 : 0;
    return ScriptLoadState(GetLoadState());
}

bool AudioClip::GetData(float* data, unsigned samples, unsigned offsetSamples) const
{
    if (AudioClipAudioIsOff() || m_Sound.IsNull())
        return false;
    return m_Sound->GetData(data, samples, offsetSamples, GetName(), GetInstanceID());
}

bool AudioClip::SetData(const float* data, unsigned samples, unsigned offsetSamples)
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr || m_Sound.IsNull())
        return false;
    if (!m_Sound->SetData(data, samples, offsetSamples, GetName(), GetInstanceID()))
        return false;
    // Only a write that succeeded marks the clip as modified, so a failed one leaves the list as
    // it was.
    manager->RegisterModifiedClip(GetInstanceID());
    return true;
}

bool AudioClip::InitWithFMODSound(FMOD::Sound* sound)
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr || sound == nullptr)
        return false;
    m_Sound.Release();
    m_Sound = manager->GetHandleFromFMODSound(sound, 0, GetInstanceID());
    // The values start at zero or none because the results of the three queries below are not
    // checked: a failed query leaves a zero in the clip rather than garbage.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0, bits = 0;
    float frequency = 0.0f;
    unsigned int lengthMS = 0;
    sound->getFormat(nullptr, &format, &channels, &bits);
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    sound->getLength(&lengthMS, FMOD_TIMEUNIT_MS);
    m_Channels = channels;
    m_BitsPerSample = bits;
    m_Frequency = int(frequency);
    // Milliseconds to seconds: 1500 becomes 1.5.
    m_Length = float(lengthMS) / 1000.0f;
    return m_Sound.IsValid();
}

// Every field CreateFMODSound reads for a script clip must be set before it is called, as it
// copies them into the sound at once. True means the clip was set up; whether a sound came of it
// shows in m_Sound.
bool AudioClip::CreateUserSound(const char* name, int lengthSamples, int channels, int frequency, bool stream)
{
    if (AudioClipAudioIsOff())
        return false;
    LegacyData& legacy = CreateLegacyData();
    m_Sound.Release();
    m_Channels = int(int16_t(channels));
    m_Frequency = frequency;
    // Matches FMOD_SOUND_FORMAT_PCMFLOAT below: one 32-bit float per sample.
    m_BitsPerSample = 32;
    legacy.scriptClip = true;
    legacy.lengthFrames = lengthSamples;
    legacy.scriptStream = stream;
    legacy.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name);
    m_Sound = CreateFMODSound();
    return true;
}

void AudioClip::SetScriptCallbacks(const ScriptCallbacks& callbacks) { gAudioClipScriptCallbacks = callbacks; }

// FMOD calls this when a script clip needs samples, possibly from its own stream thread. If the
// clip is gone the answer is end of file, so FMOD stops asking.
FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    if (clip->m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(FMOD_OK, "Trying to call %s on non-legacy AudioClip!",
                                  "static FMOD_RESULT F_CALLBACK AudioClip::ScriptPCMReadCallback(FMOD_SOUND *,void *,unsigned int)");
    // Held for the whole read, the script's reader included, so script clips are filled one at a
    // time. The mutex is not recursive: a reader must not set off another script read on the same
    // thread.
    std::lock_guard<std::mutex> lock(gAudioClipScriptPCMMutex);
    // The array holds 4096 floats: a longer read is served piece by piece.
    ServeScriptPCMRead(gAudioClipScriptPCMArray, data, length, [clip](float* values, unsigned count) {
        return gAudioClipScriptCallbacks.read != nullptr && gAudioClipScriptCallbacks.read(*clip, values, count);
    });
    return FMOD_OK;
}

FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int, unsigned position, FMOD_TIMEUNIT)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    if (clip->m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(
            FMOD_OK, "Trying to call %s on non-legacy AudioClip!",
            "static FMOD_RESULT F_CALLBACK AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *,int,unsigned int,FMOD_TIMEUNIT)");
    if (gAudioClipScriptCallbacks.setPosition != nullptr)
        gAudioClipScriptCallbacks.setPosition(*clip, int(position));
    return FMOD_OK;
}

// Returns the existing record with its settings, or makes one with the defaults. Making one has
// effects beyond storage: from then on the script getters ask the sound and the queue calls are
// accepted.
AudioClip::LegacyData& AudioClip::CreateLegacyData()
{
    if (m_Legacy == nullptr)
        m_Legacy = std::make_unique<LegacyData>();
    return *m_Legacy;
}

// True means the source was bound, not that a sound exists; an incomplete download is opened later
// through IsReadyToPlay. With both sources given, the download is the one that feeds the sound.
bool AudioClip::InitStream(WWW* download, AudioClipMovie* movie, bool stream, bool compressed, int audioType)
{
    LegacyData& legacy = CreateLegacyData();
    if (download != nullptr)
    {
        // The type is settled before the old download is let go, so a refusal leaves the earlier
        // binding in place.
        const int type = AudioTypeForDownload(download->GetUrl(), audioType, stream);
        if (type == kAudioTypeUnknown)
            return false;
        // The caller must hold its own reference during this call: when the same download is bound
        // again, the clip's reference is dropped here before Retain takes a new one.
        ReleaseDownload();
        legacy.audioType = type;
        legacy.download = download;
        download->SetAudioClip(this);
        download->Retain();
        legacy.externalSource = true;
        legacy.stream = stream;
        legacy.compressed = compressed;
        legacy.queue.Reserve(AudioClipQueue::kLimit);
        LoadSound();
    }
    // Assigned even when null, so binding a download alone also lets go of an earlier movie.
    legacy.movie = movie;
    if (movie != nullptr)
    {
        legacy.externalSource = true;
        LoadSound();
    }
    return true;
}

namespace
{
// The read state of one open file. Each open gets its own, so two sounds on the same download do
// not move each other's position. DownloadOpen creates it and DownloadClose deletes it.
struct DownloadCursor
{
    WWW* download;
    // In bytes. Reads and seeks move it only within what has arrived.
    unsigned position;
    unsigned size; // estimated from the progress
};
} // namespace

// The name is not text: it carries the address of the download, which is cast back here.
FMOD_RESULT AudioClip::DownloadOpen(const char* name, int, unsigned* fileSize, void** handle, void** userData)
{
    WWW* download = reinterpret_cast<WWW*>(const_cast<char*>(name));
    if (download == nullptr || handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWWLock lock(download);
    const size_t received = download->PeekSize();
    // Checked before the cursor is made and the reference taken, so an early return leaves nothing
    // to undo.
    if (received == 0)
        return FMOD_ERR_NOTREADY;
    const float progress = download->GetProgress();
    // No progress known yet: only what has arrived is known to exist.
    const double estimate = progress > 0.0f ? double(received) / double(progress) : double(received);
    // Limited before the cast, as converting a double too large for unsigned is undefined.
    const unsigned size = estimate >= double(0xFFFFFFFFu) ? 0xFFFFFFFFu : unsigned(estimate);
    auto* cursor = new DownloadCursor{download, 0, size};
    // The open file keeps the download alive: a stream reads it from the
    // mixer while the clip that bound it may be cleaned up.
    download->Retain();
    if (fileSize != nullptr)
        *fileSize = size;
    *handle = download;
    *userData = cursor;
    return FMOD_OK;
}

// Gives back the reference taken in DownloadOpen. The cursor holds the pointer to the download, so
// it is deleted last.
FMOD_RESULT AudioClip::DownloadClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    auto* cursor = static_cast<DownloadCursor*>(userData);
    if (cursor != nullptr)
        cursor->download->Release();
    delete cursor;
    return FMOD_OK;
}

// Copies what is there and reports the count even when it is short. With the position at 4000,
// 4500 bytes received and 1000 wanted, 500 are copied and the position becomes 4500; the result
// then says whether more is to come.
FMOD_RESULT AudioClip::DownloadRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void* userData)
{
    auto* cursor = static_cast<DownloadCursor*>(userData);
    if (handle == nullptr || cursor == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (bytesRead != nullptr)
        *bytesRead = 0;
    // Held through the copy, so the buffer and its size stay in step while the download goes on
    // growing.
    WWWLock lock(cursor->download);
    const size_t received = cursor->download->PeekSize();
    // Keeps the unsigned subtraction below from wrapping round to a huge count.
    if (received < cursor->position)
        return FMOD_ERR_NOTREADY;
    const size_t available = received - cursor->position;
    const unsigned count = available < size ? unsigned(available) : size;
    if (count > 0)
        std::memcpy(buffer, cursor->download->PeekData() + cursor->position, count);
    cursor->position += count;
    if (bytesRead != nullptr)
        *bytesRead = count;
    // Short of a download still arriving: its bytes are to come, not the end.
    if (count < size)
        return cursor->download->IsDone() ? FMOD_ERR_FILE_EOF : FMOD_ERR_NOTREADY;
    return FMOD_OK;
}

// Only bytes that have already arrived can be reached, even if the estimated size is larger.
// Seeking exactly to the end of them is allowed; the next read then finds no bytes until more
// come.
FMOD_RESULT AudioClip::DownloadSeek(void* handle, unsigned position, void* userData)
{
    auto* cursor = static_cast<DownloadCursor*>(userData);
    if (handle == nullptr || cursor == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWWLock lock(cursor->download);
    if (position > cursor->download->PeekSize() || position > cursor->size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    cursor->position = position;
    return FMOD_OK;
}

// Sets the clip up without making a sound: readiness 3 leaves that to IsReadyToPlay. A null movie
// only clears the pointer and leaves the other settings alone.
void AudioClip::InitWithMovie(AudioClipMovie* movie)
{
    if (AudioClipAudioIsOff())
        return;
    LegacyData& legacy = CreateLegacyData();
    legacy.movie = movie;
    if (movie == nullptr)
        return;
    legacy.externalSource = true;
    // CreateFMODSound looks at the download before the movie, so one left bound would feed the
    // clip instead.
    ReleaseDownload();
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    legacy.format = FMOD_SOUND_FORMAT_PCM16;
    legacy.audioType = FMOD_SOUND_TYPE_RAW;
    legacy.readiness = 3;
}

// The comparison matters when the clip has since been bound to another movie: the old one going
// away must not cut off the new one.
void AudioClip::ClearMovie(const AudioClipMovie* movie)
{
    if (m_Legacy != nullptr && m_Legacy->movie == movie)
        m_Legacy->movie = nullptr;
}

// Gives null while audio is off, even if a movie is bound; GetMoviePlayback does not look at the
// audio state.
AudioClipMovie* AudioClip::GetMovie() const
{
    if (AudioClipAudioIsOff() || m_Legacy == nullptr)
        return nullptr;
    return m_Legacy->movie;
}

bool AudioClip::CheckResource(VelkaStr* resolved) const
{
    // No error is logged here: a clip that names no file is not damaged, it just has nothing
    // stored.
    if (m_Resource.m_Source.empty())
        return false;
    const VelkaStr path = ResolveDataResourcePath(m_Resource.m_Source.c_str());
    if (path.empty())
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, GetInstanceID(),
                                   "The resource file %s of AudioClip %s lies outside the data folder: it is not read.",
                                   m_Resource.m_Source.c_str(), GetName());
        return false;
    }
    if (resolved != nullptr)
        *resolved = path;
    const uint64_t fileLength = GetFileLength(path.c_str());
    // The offset is compared first so that the subtraction cannot wrap, and offset plus size is
    // never formed, as that sum could overflow. In a file of 1000 bytes, offset 900 with size 100
    // passes, while size 200 fails because only 100 bytes are left.
    if (m_Resource.m_Size == 0 || m_Resource.m_Offset > fileLength || m_Resource.m_Size > fileLength - m_Resource.m_Offset ||
        m_Resource.m_Size > 0xFFFFFFFFu)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, GetInstanceID(),
                                   "The audio data of AudioClip %s lies outside its resource file %s (offset %llu, size %llu, file %llu).",
                                   GetName(), path.c_str(), (unsigned long long)m_Resource.m_Offset, (unsigned long long)m_Resource.m_Size,
                                   (unsigned long long)fileLength);
        return false;
    }
    return true;
}

bool AudioClip::QueueAudioData(const void* data, unsigned size)
{
    if (m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(false, "Trying to call %s on non-legacy AudioClip!",
                                  "bool AudioClip::QueueAudioData(void *,unsigned int)");
    return m_Legacy->queue.Queue(data, size);
}

bool AudioClip::GetQueuedAudioData(void* destination, unsigned size)
{
    if (m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(false, "Trying to call %s on non-legacy AudioClip!",
                                  "bool AudioClip::GetQueuedAudioData(void **,unsigned int)");
    return m_Legacy->queue.Take(destination, size);
}

void AudioClip::ClearQueue()
{
    if (m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(, "Trying to call %s on non-legacy AudioClip!", "void AudioClip::ClearQueue(void)");
    m_Legacy->queue.Clear();
}

AudioClipMovie* AudioClip::GetMoviePlayback()
{
    if (m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(nullptr, "Trying to call %s on non-legacy AudioClip!",
                                  "MoviePlayback *AudioClip::GetMoviePlayback(void)");
    return m_Legacy->movie;
}

FMOD_RESULT AudioClip::pcmread(FMOD_SOUND* sound, void* data, unsigned length)
{
    void* userData = nullptr;
    reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData);
    AudioClip* clip = static_cast<AudioClip*>(userData);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    if (clip->m_Legacy == nullptr)
        VELKA_ERROR_FORMAT_RETURN(FMOD_ERR_FILE_NOTFOUND, "Trying to call %s on non-legacy AudioClip!",
                                  "static FMOD_RESULT F_CALLBACK AudioClip::pcmread(FMOD_SOUND *,void *,unsigned int)");
    // An unsuccessful Take is reported as not ready rather than as the end, so the stream can wait
    // for the movie to push more.
    return clip->m_Legacy->queue.Take(data, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}
