#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_REGISTER_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

void SampleClip::SetFormat(const Format& format)
{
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

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip() = default;

AudioClip::LegacyData& AudioClip::CreateLegacyData()
{
    if (m_Legacy == nullptr)
        m_Legacy = std::make_unique<LegacyData>();
    return *m_Legacy;
}

bool AudioClip::InitStream(const char* url, bool stream, bool compressed, int audioType)
{
    LegacyData& legacy = CreateLegacyData();
    const int type = AudioTypeForDownload(url, audioType, stream);
    if (type == kAudioTypeUnknown)
        return false;
    legacy.audioType = type;
    legacy.download = url;
    legacy.externalSource = true;
    legacy.stream = stream;
    legacy.compressed = compressed;
    legacy.queue.Reserve(AudioClipQueue::kLimit);
    return true;
}

bool AudioClip::CheckResource() const
{
    if (m_Resource.m_Source.empty())
        return false;
    const uint64_t fileLength = GetFileLength(m_Resource.m_Source.c_str());
    if (m_Resource.m_Size == 0 || m_Resource.m_Offset > fileLength || m_Resource.m_Size > fileLength - m_Resource.m_Offset ||
        m_Resource.m_Size > 0xFFFFFFFFu)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, GetInstanceID(),
                                   "The audio data of AudioClip %s lies outside its resource file %s (offset %llu, size %llu, file %llu).",
                                   GetName(), m_Resource.m_Source.c_str(), (unsigned long long)m_Resource.m_Offset,
                                   (unsigned long long)m_Resource.m_Size, (unsigned long long)fileLength);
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
    return clip->m_Legacy->queue.Take(data, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}
