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
#include <new>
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

// Decoded sample data: frames × channels values of `format`, interleaved.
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
FMOD_RESULT DecodeVorbis(const uint8_t* data, size_t size, DecodedSound& out);
FMOD_RESULT DecodeMPEG(const uint8_t* data, size_t size, DecodedSound& out);
FMOD_RESULT DecodeTracker(const uint8_t* data, size_t size, DecodedSound& out);
// One encoded file of any supported kind (not a bank).
FMOD_RESULT DecodeSoundFile(const uint8_t* data, size_t size, DecodedSound& out);

int BytesPerSample(FMOD_SOUND_FORMAT format);
// Sample `index` (frame × channels + channel) as a float in [-1, 1].
float SampleAsFloat(const DecodedSound& sound, size_t index);
