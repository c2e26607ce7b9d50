#pragma once
// The rules of audio clips that need no running sound system: load types and
// the FMOD mode a stored clip opens with, audio types of downloads, the queue
// of pushed PCM bytes and the chunked script PCM read.
// Threading: the queue may be used from any thread (one process-wide mutex);
// everything else is plain functions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "External/FMOD/SoundLayer.h"

enum AudioClipLoadType
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

// Audio types (FMOD sound-type numbers, also the script's audio types).
enum AudioClipAudioType
{
    kAudioTypeUnknown = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOggVorbis = 14,
    kAudioTypeRaw = 16,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};

// The codec number of AAC clips, whose sounds skip the codec's priming
// samples through their loop points.
inline constexpr int kAudioCompressionAAC = 7;
inline constexpr unsigned kAACPrimingSamples = 2112;

// Handle flags of the sound manager that clips ask for.
enum : uint32_t
{
    kAudioClipHandleShareable = 1,
    kAudioClipHandleOneSoundPerChannel = 2,
};

// What a stored clip needs to decide how it opens.
struct AudioClipOpenRules
{
    int channels = 0;
    float length = 0.0f;
    int loadType = 0;
    int compressionFormat = 0;
    bool isTrackerFormat = false;
    bool loadInBackground = false;
};

// The load type actually used: more than 2 channels stream a compressed clip
// of a codec other than 0; 2 or fewer keep a clip under half a second that
// would stream compressed in memory.
int AudioClipEffectiveLoadType(const AudioClipOpenRules& rules);

struct AudioClipOpenMode
{
    bool valid = false; // false: the effective load type loads nothing
    FMOD_MODE mode = 0;
    uint32_t handleFlags = 0;
    bool trackerInBackground = false; // background loading refused: log and load blocking
};
AudioClipOpenMode AudioClipResourceOpenMode(const AudioClipOpenRules& rules);

// "ogg" 14, "mp2"/"mp3" 13, "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12,
// anything else 0 (exact lower-case comparison).
int GetAudioTypeFromExtension(const char* extension);
bool IsAudioTypeSupportedForStreams(const char* extension);
bool IsTrackerAudioType(int audioType);

// Types a download clip, logging why it cannot play; kAudioTypeUnknown when refused.
int AudioTypeForDownload(const char* url, int givenType, bool stream);

// The pushed-audio queue of a clip; all clips share one mutex.
class AudioClipQueue
{
public:
    static constexpr size_t kLimit = 0x10000;

    // Appends unless the queue would then hold kLimit bytes or more.
    bool Queue(const void* data, size_t size);
    // The first size bytes, when that many are queued.
    bool Take(void* destination, size_t size);
    void Clear();
    void Reserve(size_t size);
    size_t Size() const;

private:
    std::vector<uint8_t> m_Bytes;
};

// The script PCM array holds this many floats; larger reads are served in pieces.
inline constexpr unsigned kScriptPCMArrayFloats = 4096;

// Calls fill(array, floatCount) once per piece of at most kScriptPCMArrayFloats
// floats and copies each piece into data; a piece whose fill fails (an
// exception in the script) leaves its part of data as it was.
template<class Fill>
void ServeScriptPCMRead(float* array, void* data, unsigned lengthBytes, Fill&& fill)
{
    unsigned char* out = static_cast<unsigned char*>(data);
    unsigned remaining = lengthBytes / 4;
    while (remaining > 0)
    {
        const unsigned piece = remaining < kScriptPCMArrayFloats ? remaining : kScriptPCMArrayFloats;
        if (fill(array, piece))
        {
            const unsigned char* from = reinterpret_cast<const unsigned char*>(array);
            for (unsigned i = 0; i < piece * 4; ++i)
                out[i] = from[i];
        }
        out += piece * 4;
        remaining -= piece;
    }
}
