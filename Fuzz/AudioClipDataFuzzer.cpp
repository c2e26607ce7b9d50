// Runs fuzzed clip data through the sound layer's readers of our own: the
// sound bank (its table, then every WAV or AIFF subsound) and the PCM WAV
// and AIFF readers on the whole input, whole and as a stream read block by
// block, and the count of an MP3 stream's frames from their headers.
// Checks that a read that succeeds holds exactly frames × channels ×
// bytes per sample, never more than the bytes given, that every bank entry
// lies inside the input, that a stream gives no more frames than its
// length, the same frames as the whole reader, and that the streamed bank
// table reader reads what the whole one reads. Built with
// VELKA_AUDIO_CLIP_DATA_SEEDS it is instead the seed writer:
//   VelkaAudioClipDataSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "External/FMOD/SoundDecoders.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_AUDIO_CLIP_DATA_SEEDS
#include "External/FMOD/Fixtures/AudioFixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const int rate = 22050;
    const std::vector<float> mono = MakeSine(256, 1, rate);
    const std::vector<float> stereo = MakeSine(128, 2, rate);
    bool ok = true;
    ok &= WriteSeedFile(argv[1], "wav8", WriteWAVFile(mono, 1, rate, 8));
    ok &= WriteSeedFile(argv[1], "wav16", WriteWAVFile(stereo, 2, rate, 16));
    ok &= WriteSeedFile(argv[1], "wav24", WriteWAVFile(mono, 1, rate, 24));
    ok &= WriteSeedFile(argv[1], "wav32", WriteWAVFile(stereo, 2, rate, 32));
    ok &= WriteSeedFile(argv[1], "wavfloat", WriteWAVFile(mono, 1, rate, 32, kAudioFixtureFloat));
    ok &= WriteSeedFile(argv[1], "aiff8", WriteAIFFFile(mono, 1, rate, 8));
    ok &= WriteSeedFile(argv[1], "aiff16", WriteAIFFFile(stereo, 2, rate, 16));
    ok &= WriteSeedFile(argv[1], "bank",
                        WriteSoundBankFile({{kSoundBankCodecWAV, WriteWAVFile(mono, 1, rate, 16)},
                                            {kSoundBankCodecAIFF, WriteAIFFFile(stereo, 2, rate, 24)},
                                            {kSoundBankCodecWAV, WriteWAVFile(stereo, 2, rate, 32, kAudioFixtureFloat)}}));
    ok &= WriteSeedFile(argv[1], "mp3", EncodeMP3(MakeSine(2048, 1, rate), 1, rate));
    return ok ? 0 : 1;
}
#else
namespace
{
void CheckDecoded(FMOD_RESULT result, const DecodedSound& sound, size_t inputSize)
{
    if (result != FMOD_OK)
        return;
    const size_t expected = size_t(sound.frames) * size_t(sound.channels) * size_t(BytesPerSample(sound.format));
    if (sound.bytes.size() != expected || sound.bytes.size() > inputSize || sound.channels < 1)
        abort();
    // Every value is read once, so a size that does not match the bytes shows under the sanitizer.
    volatile float last = 0.0f;
    for (size_t i = 0; i < size_t(sound.frames) * size_t(sound.channels); ++i)
        last = SampleAsFloat(sound, i);
    (void)last;
}
void CheckStream(const uint8_t* data, size_t size, const DecodedSound& whole)
{
    std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(std::vector<uint8_t>(data, data + size));
    std::unique_ptr<SoundStream> stream;
    if (OpenSoundStream(source, stream) != FMOD_OK)
        return;
    const DecodedSound& format = stream->Format();
    const size_t frameBytes = size_t(format.channels) * size_t(BytesPerSample(format.format));
    if (frameBytes == 0 || uint64_t(format.frames) * frameBytes > size)
        abort();
    std::vector<uint8_t> block(512 * frameBytes);
    uint64_t frames = 0;
    for (;;)
    {
        uint32_t got = 0;
        const FMOD_RESULT result = stream->Read(block.data(), 512, &got);
        if (got > 512)
            abort();
        frames += got;
        if (result != FMOD_OK)
            break;
    }
    if (frames > format.frames || (whole.frames != 0 && frames != whole.frames))
        abort();
}
// An MP3 stream's length comes from its frame headers; the decoder reads no
// more than that.
void CheckMpegStream(const uint8_t* data, size_t size)
{
    std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(std::vector<uint8_t>(data, data + size));
    std::unique_ptr<SoundStream> stream;
    if (OpenSoundStream(source, stream) != FMOD_OK)
        return;
    const DecodedSound& format = stream->Format();
    if (format.channels < 1 || format.channels > 2 || format.frames == 0)
        abort();
    std::vector<uint8_t> block(512 * size_t(format.channels) * 2);
    uint64_t frames = 0;
    for (;;)
    {
        uint32_t got = 0;
        const FMOD_RESULT result = stream->Read(block.data(), 512, &got);
        if (got > 512)
            abort();
        frames += got;
        if (result != FMOD_OK || frames > format.frames)
            break;
    }
    if (frames > format.frames)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SoundBankEntry> entries;
    if (ReadSoundBank(data, size, entries) == FMOD_OK)
    {
        for (const SoundBankEntry& entry : entries)
        {
            if (uint64_t(entry.offset) + entry.size > size)
                abort();
            DecodedSound sound;
            if (entry.codec == kSoundBankCodecWAV)
                CheckDecoded(ReadWAV(data + entry.offset, entry.size, sound), sound, entry.size);
            else if (entry.codec == kSoundBankCodecAIFF)
                CheckDecoded(ReadAIFF(data + entry.offset, entry.size, sound), sound, entry.size);
        }
    }
    {
        // The streamed table reader agrees with the whole one.
        std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(std::vector<uint8_t>(data, data + size));
        std::vector<SoundBankEntry> streamed;
        const FMOD_RESULT whole = ReadSoundBank(data, size, entries);
        const FMOD_RESULT table = ReadSoundBankTable(*source, streamed);
        if ((whole == FMOD_OK) != (table == FMOD_OK) || (whole == FMOD_OK && streamed.size() != entries.size()))
            abort();
        for (size_t i = 0; whole == FMOD_OK && i < streamed.size(); ++i)
            if (streamed[i].offset != entries[i].offset || streamed[i].size != entries[i].size || streamed[i].codec != entries[i].codec)
                abort();
    }
    DecodedSound wav;
    CheckDecoded(ReadWAV(data, size, wav), wav, size);
    DecodedSound aiff;
    CheckDecoded(ReadAIFF(data, size, aiff), aiff, size);
    const FMOD_SOUND_TYPE type = DetectSoundType(data, size);
    if (type == FMOD_SOUND_TYPE_WAV || type == FMOD_SOUND_TYPE_AIFF)
        CheckStream(data, size, type == FMOD_SOUND_TYPE_WAV ? wav : aiff);
    if (type == FMOD_SOUND_TYPE_MPEG)
        CheckMpegStream(data, size);
    return 0;
}
#endif
