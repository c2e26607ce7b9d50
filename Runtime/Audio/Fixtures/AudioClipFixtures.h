#pragma once
// Audio clips for tests and fuzz seeds: a resource file holding encoded
// payloads (the 440 Hz sine in every format the layer reads, and a sound bank
// of three subsounds) and clips whose stored fields point into it.
// Main thread, like the object model.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Files/FilesHooks.h"

enum AudioClipPayload
{
    kAudioClipPayloadWAV8,
    kAudioClipPayloadWAV16,
    kAudioClipPayloadWAV24,
    kAudioClipPayloadWAV32,
    kAudioClipPayloadWAVFloat,
    kAudioClipPayloadAIFF,
    kAudioClipPayloadOgg,
    kAudioClipPayloadMP3,
    kAudioClipPayloadBank, // three subsounds: 16-bit WAV 440 Hz, Ogg 880 Hz, AIFF 220 Hz
    kAudioClipPayloadCount
};

struct AudioClipPayloadInfo
{
    std::vector<uint8_t> bytes;
    int channels = 0;
    int frequency = 0;
    int bitsPerSample = 0;
    float length = 0.0f;
    int compressionFormat = 0; // 0 PCM, 1 Vorbis, 2 MP3 (codec numbers of the stored clip)
};

// frames of a 440 Hz sine at amplitude 0.5, rate 44100, in the payload's format.
AudioClipPayloadInfo MakeAudioClipPayload(AudioClipPayload payload, uint32_t frames = 22050, int channels = 1);

// Appends payloads to one resource file; each Add gives the range it was written to.
class AudioResourceFileWriter
{
public:
    explicit AudioResourceFileWriter(std::string path) : m_Path(std::move(path)) {}
    StreamedResource Add(const std::vector<uint8_t>& bytes);
    // Writes the file; false when it cannot be written.
    bool Write() const;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    std::vector<uint8_t> m_Bytes;
};

// The stored format of a clip playing info from resource.
SampleClip::Format MakeAudioClipFormat(const AudioClipPayloadInfo& info, const StreamedResource& resource, int loadType,
                                       bool preload = true, bool background = false, int subsound = 0);

// Makes folder the game's data folder while it lives, so that clips whose
// resource files were written there load; the files hooks as they were come
// back after. One at a time.
class AudioDataFolderScope
{
public:
    explicit AudioDataFolderScope(const std::string& folder);
    ~AudioDataFolderScope();
    AudioDataFolderScope(const AudioDataFolderScope&) = delete;
    AudioDataFolderScope& operator=(const AudioDataFolderScope&) = delete;

private:
    FilesHooks m_Saved;
};
