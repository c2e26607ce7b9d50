/*
 * Decides how an audio clip is opened and typed, and holds the bytes pushed to it. A stored clip's
 * settings first pass through the effective load type, which picks the FMOD creation flag.
 * Downloads take their type from the caller or the URL's extension and are then refused if they
 * cannot play. The byte queue works first in, first out, and all queues lock the same mutex.
 */
#include "Runtime/Audio/AudioClipRules.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"

namespace
{
// Guards the pushed-audio queues of every clip.
std::mutex gAudioClipQueueMutex;
} // namespace

int AudioClipEffectiveLoadType(const AudioClipOpenRules& rules)
{
    if (rules.channels > 2)
    {
        // With 6 channels and codec 3, a clip asking for compressed in memory streams instead;
        // codec 0 keeps the requested type, and kDecompressOnLoad is never changed here.
        if (rules.loadType == kCompressedInMemory && rules.compressionFormat != 0)
            return kStreaming;
    }
    else if (rules.length < 0.5f && rules.loadType == kStreaming)
    {
        // A stereo clip of 0.3 seconds leaves streaming, while one of exactly 0.5 seconds still
        // streams.
        return kCompressedInMemory;
    }
    return rules.loadType;
}

AudioClipOpenMode AudioClipResourceOpenMode(const AudioClipOpenRules& rules)
{
    AudioClipOpenMode open;
    const int codec = rules.compressionFormat;
    const FMOD_MODE placement = (codec == 4 || codec == 5 || codec == 8) ? FMOD_HARDWARE : FMOD_SOFTWARE;
    const int loadType = AudioClipEffectiveLoadType(rules);
    if (rules.isTrackerFormat)
    {
        open.mode = FMOD_ACCURATETIME | FMOD_3D | FMOD_LOOP_NORMAL | placement;
        // Tests the requested type, not the effective one, so the flag is set even when the switch
        // below goes on to stream.
        if (rules.loadType == kCompressedInMemory)
            open.handleFlags |= kAudioClipHandleOneSoundPerChannel;
        // FMOD_NONBLOCKING is not set for trackers, so this tells the caller that the open will
        // block.
        open.trackerInBackground = rules.loadInBackground;
    }
    else if (rules.loadInBackground)
    {
        open.mode = FMOD_NONBLOCKING | FMOD_3D | FMOD_LOOP_NORMAL | placement;
    }
    else
    {
        open.mode = FMOD_3D | FMOD_LOOP_NORMAL | placement;
    }
    switch (loadType)
    {
    case kDecompressOnLoad: open.mode |= FMOD_CREATESAMPLE; break;
    case kCompressedInMemory: open.mode |= FMOD_CREATECOMPRESSEDSAMPLE; break;
    case kStreaming:
        open.mode |= FMOD_CREATESTREAM;
        open.handleFlags |= kAudioClipHandleOneSoundPerChannel;
        break;
    // An unknown load type, such as 3, comes through unchanged and drops the flags gathered so
    // far; valid stays false.
    default: return AudioClipOpenMode{};
    }
    open.valid = true;
    return open;
}

int GetAudioTypeFromExtension(const char* extension)
{
    static const struct
    {
        const char* extension;
        int type;
    } kTypes[] = {{"ogg", kAudioTypeOggVorbis}, {"mp2", kAudioTypeMPEG}, {"mp3", kAudioTypeMPEG}, {"wav", kAudioTypeWAV},
                  {"it", kAudioTypeIT},         {"xm", kAudioTypeXM},    {"s3m", kAudioTypeS3M},  {"mod", kAudioTypeMOD}};
    if (extension == nullptr)
        return kAudioTypeUnknown;
    for (const auto& entry : kTypes)
        if (std::strcmp(extension, entry.extension) == 0)
            return entry.type;
    return kAudioTypeUnknown;
}

bool IsAudioTypeSupportedForStreams(const char* extension)
{
    const int type = GetAudioTypeFromExtension(extension);
    return type != kAudioTypeUnknown && type != kAudioTypeMPEG;
}

bool IsTrackerAudioType(int audioType)
{
    return audioType == kAudioTypeIT || audioType == kAudioTypeMOD || audioType == kAudioTypeS3M || audioType == kAudioTypeXM;
}

int AudioTypeForDownload(const char* url, int givenType, bool stream)
{
    const VelkaStr raw = GetPathNameExtension(url != nullptr ? url : "");
    std::string extension(raw.data(), raw.size());
    // The type table compares exactly, so "OGG" must become "ogg" first. The cast matters because
    // tolower is undefined for negative char values.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // A type given by the caller wins over the extension.
    const int type = givenType != kAudioTypeUnknown ? givenType : GetAudioTypeFromExtension(extension.c_str());
    if (type == kAudioTypeUnknown)
        VELKA_ERROR_FORMAT_RETURN(kAudioTypeUnknown, "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                                  url != nullptr ? url : "");
    if (stream && IsTrackerAudioType(type))
        VELKA_ERROR_RETURN(
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.",
            kAudioTypeUnknown);
    if (type == kAudioTypeMPEG)
        VELKA_ERROR_FORMAT_RETURN(kAudioTypeUnknown, "Streaming of '%s' on this platform is not supported", extension.c_str());
    return type;
}

bool AudioClipQueue::Queue(const void* data, size_t size)
{
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    // All or nothing: with 65000 bytes queued, 535 more fit (65535), but 536 would reach 65536 and
    // nothing is added.
    if (m_Bytes.size() + size >= kLimit)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    return true;
}

bool AudioClipQueue::Take(void* destination, size_t size)
{
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    if (m_Bytes.size() < size)
        return false;
    // A zero-size take succeeds without touching destination, even on an empty queue.
    if (size > 0)
        std::memcpy(destination, m_Bytes.data(), size);
    // Dropping the front moves the remaining bytes down, so the next take continues where this one
    // ended.
    m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + ptrdiff_t(size));
    return true;
}

void AudioClipQueue::Clear()
{
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    m_Bytes.clear();
}

void AudioClipQueue::Reserve(size_t size)
{
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    m_Bytes.reserve(size);
}

size_t AudioClipQueue::Size() const
{
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    return m_Bytes.size();
}
