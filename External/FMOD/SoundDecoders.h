#pragma once
// The sound layer's readers of encoded audio: PCM WAV and AIFF (our own),
// Ogg Vorbis, MP3 and tracker modules (through their Debian libraries), and
// the sound bank of our own:
//   "VKSB", uint32 count, then per subsound uint32 offset (from the start of
//   the bank), uint32 size, uint32 codec (SoundBankCodec); little endian.
// Every size is checked against the bytes given before anything is
// allocated: damaged data answers FMOD_ERR_FILE_BAD, data in no known format
// (a bank of any other kind included) FMOD_ERR_FORMAT. Any thread.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "External/FMOD/SoundLayer.h"

enum SoundBankCodec : uint32_t
{
    kSoundBankCodecWAV = 1,
    kSoundBankCodecAIFF = 2,
    kSoundBankCodecVorbis = 3,
    kSoundBankCodecMPEG = 4,
    kSoundBankCodecTracker = 5,
};

const uint32_t kSoundBankMagic = 0x42534B56; // "VKSB"
const size_t kSoundBankHeaderSize = 8;
const size_t kSoundBankEntrySize = 12;

struct SoundBankEntry
{
    uint32_t offset;
    uint32_t size;
    SoundBankCodec codec;
};

// Memory of the given type through the callbacks of FMOD::Memory_Initialize
// (the process heap without them). Each block remembers how it was made, so
// it is freed the same way even when the callbacks change meanwhile.
void* FMODLayerAllocate(size_t size, FMOD_MEMORY_TYPE type);
void FMODLayerFree(void* block, FMOD_MEMORY_TYPE type);

template<class T, FMOD_MEMORY_TYPE Type>
struct FMODMemoryAllocator
{
    using value_type = T;
    template<class U>
    struct rebind
    {
        using other = FMODMemoryAllocator<U, Type>;
    };
    FMODMemoryAllocator() = default;
    template<class U>
    FMODMemoryAllocator(const FMODMemoryAllocator<U, Type>&)
    {
    }
    T* allocate(size_t n)
    {
        void* block = FMODLayerAllocate(n * sizeof(T), Type);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { FMODLayerFree(block, Type); }
    bool operator==(const FMODMemoryAllocator&) const { return true; }
    bool operator!=(const FMODMemoryAllocator&) const { return false; }
};

// Decoded sample data: frames × channels values of `format`, interleaved,
// the channels in WAV's order whatever the codec.
struct DecodedSound
{
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    uint32_t frames = 0;
    std::vector<uint8_t, FMODMemoryAllocator<uint8_t, FMOD_MEMORY_SAMPLEDATA>> bytes;
};

// The kind of encoded data by its signature (FMOD_SOUND_TYPE_FSB for our bank).
FMOD_SOUND_TYPE DetectSoundType(const uint8_t* data, size_t size);
bool IsSoundBank(const uint8_t* data, size_t size);
FMOD_RESULT ReadSoundBank(const uint8_t* data, size_t size, std::vector<SoundBankEntry>& entries);

FMOD_RESULT ReadWAV(const uint8_t* data, size_t size, DecodedSound& out);
FMOD_RESULT ReadAIFF(const uint8_t* data, size_t size, DecodedSound& out);
// A chained file plays in its first link's layout, mono and stereo links
// converted to it; a chain whose links change rate, or change channel count
// with more than two on either side, answers FMOD_ERR_FORMAT and logs why.
FMOD_RESULT DecodeVorbis(const uint8_t* data, size_t size, DecodedSound& out);
FMOD_RESULT DecodeMPEG(const uint8_t* data, size_t size, DecodedSound& out);
FMOD_RESULT DecodeTracker(const uint8_t* data, size_t size, DecodedSound& out);
// One encoded file of any supported kind (not a bank).
FMOD_RESULT DecodeSoundFile(const uint8_t* data, size_t size, DecodedSound& out);

int BytesPerSample(FMOD_SOUND_FORMAT format);
// Sample `index` (frame × channels + channel) as a float in [-1, 1].
float SampleAsFloat(const DecodedSound& sound, size_t index);

// ---- Streams: decoded block by block as they play ----

// The bytes a stream reads: a window (offset, length) of a file reached
// through file callbacks or stdio, or a copy in memory. Read answers
// FMOD_OK for a full read, FMOD_ERR_FILE_EOF for a short one at the end and
// FMOD_ERR_NOTREADY for a short one whose bytes have not arrived yet (a
// download). One thread at a time.
class SoundStreamSource
{
public:
    struct Callbacks
    {
        FMOD_FILE_OPENCALLBACK open = nullptr;
        FMOD_FILE_CLOSECALLBACK close = nullptr;
        FMOD_FILE_READCALLBACK read = nullptr;
        FMOD_FILE_SEEKCALLBACK seek = nullptr;
        void* user = nullptr;
    };
    static std::unique_ptr<SoundStreamSource> FromMemory(std::vector<uint8_t> bytes);
    static FMOD_RESULT FromCallbacks(const char* name, const Callbacks& callbacks, unsigned offset, unsigned length,
                                     std::unique_ptr<SoundStreamSource>& out);
    static FMOD_RESULT FromPath(const char* path, unsigned offset, unsigned length, std::unique_ptr<SoundStreamSource>& out);
    ~SoundStreamSource();
    SoundStreamSource(const SoundStreamSource&) = delete;
    SoundStreamSource& operator=(const SoundStreamSource&) = delete;

    FMOD_RESULT Read(void* out, unsigned size, unsigned* got);
    FMOD_RESULT Seek(uint64_t position);
    uint64_t Position() const { return m_Position; }
    // The window's length; 0 when not known.
    uint64_t Size() const { return m_Size; }
    // Whether every byte of the window can be read now (a download still
    // arriving cannot); asks the file for its last byte once.
    bool Complete();
    FMOD_RESULT LastResult() const { return m_Last; }
    // Everything from the start of the window (for codecs read whole).
    FMOD_RESULT ReadAll(std::vector<uint8_t>& bytes);

private:
    SoundStreamSource() = default;
    enum Kind
    {
        kMemory,
        kCallbacks,
        kStdio
    };
    Kind m_Kind = kMemory;
    std::vector<uint8_t> m_Memory;
    Callbacks m_Callbacks;
    void* m_Handle = nullptr;
    void* m_HandleUser = nullptr;
    FILE* m_File = nullptr;
    uint64_t m_Offset = 0;   // of the window in the file
    uint64_t m_Size = 0;     // of the window
    uint64_t m_Position = 0; // in the window
    uint64_t m_FilePosition = ~0ull;
    int m_Complete = -1; // not asked yet
    FMOD_RESULT m_Last = FMOD_OK;
};

// A decoder reading its source as it plays. Format() has no bytes; its
// frames are the stream's length (estimated while a download's length is
// unknown). Read answers FMOD_OK, FMOD_ERR_FILE_EOF at the end (with the
// frames there were), FMOD_ERR_NOTREADY while the bytes have not arrived
// (with the frames there were; the next read goes on from there), or the
// error of damaged data. One thread at a time.
class SoundStream
{
public:
    virtual ~SoundStream() = default;
    const DecodedSound& Format() const { return m_Format; }
    virtual FMOD_RESULT Read(uint8_t* out, uint32_t frames, uint32_t* got) = 0;
    virtual FMOD_RESULT Seek(uint64_t frame) = 0;

protected:
    DecodedSound m_Format;
};

// PCM WAV and AIFF, Ogg Vorbis and MP3 stream; every other kind (tracker
// modules, banks, an MP3 whose length its decoder cannot tell) answers
// FMOD_ERR_UNSUPPORTED and leaves the source with the caller, who reads it
// whole. Damaged headers answer FMOD_ERR_FILE_BAD,
// headers not arrived yet FMOD_ERR_NOTREADY.
FMOD_RESULT OpenSoundStream(std::unique_ptr<SoundStreamSource>& source, std::unique_ptr<SoundStream>& out);
// The table of a sound bank read from the start of a stream source, each
// entry checked against the source's size as ReadSoundBank checks it:
// FMOD_ERR_FORMAT when the source holds no bank.
FMOD_RESULT ReadSoundBankTable(SoundStreamSource& source, std::vector<SoundBankEntry>& entries);
