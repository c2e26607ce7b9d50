// 32 voices mixed for 10 s of output through the sound layer's loopback,
// against OpenAL Soft's loopback device driven directly with the same PCM
// buffers and as many sources; and a 10 s stereo Ogg Vorbis file decoded
// into a sample through the layer, against libvorbisfile's ov_read loop.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "Benchmarks/Audio/DirectOpenALLoopback.h"
#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"

namespace
{
// The two mix benchmarks set up the same voices, with matching pitch, gain, loop and left-to-right
// spread, then pull stereo float blocks from their device as fast as it can render. The two decode
// benchmarks share one encoded file held in memory and turn it into PCM once per iteration. Voice
// setup and encoding happen ahead of the timed loops. A change to the voices or formats on one
// side has to be made on the other, or the pair no longer measures the same work.
const int kBenchRate = 48000;
const int kVoices = 32;
const unsigned kBlock = 1024;
// 480,000 frames. The loops step in blocks of 1,024, so they render 469 blocks, 480,256 frames, on
// both sides alike.
const unsigned kMixFrames = 10 * kBenchRate;

// One second of mono sine. Frequencies are whole numbers of hertz, from 220 for voice 0 to 840 for
// voice 31, so the loop point falls at the end of a full cycle.
std::vector<uint8_t> VoiceFile(int voice)
{
    return WriteWAVFile(MakeSine(kBenchRate, 1, kBenchRate, 220.0 + 20.0 * voice, 0.05), 1, kBenchRate, 16);
}

// The same sine as VoiceFile, but as bare samples for alBufferData. The 0.05 peak becomes 1638 at
// 16 bits.
std::vector<int16_t> VoicePcm(int voice)
{
    const std::vector<float> sine = MakeSine(kBenchRate, 1, kBenchRate, 220.0 + 20.0 * voice, 0.05);
    std::vector<int16_t> pcm(sine.size());
    for (size_t i = 0; i < sine.size(); ++i)
        pcm[i] = int16_t(std::lround(sine[i] * 32767.0f));
    return pcm;
}

void BM_LayerMix32Voices(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    // Output, format and channel count are chosen before init, since FMOD fixes them when the
    // system starts.
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setSoftwareFormat(kBenchRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setSoftwareChannels(kVoices);
    system->setLoopbackTimeSource(nullptr, nullptr);
    if (system->init(kVoices, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    std::vector<FMOD::Sound*> sounds;
    for (int v = 0; v < kVoices; ++v)
    {
        const std::vector<uint8_t> file = VoiceFile(v);
        // A memory sound has no file size to ask for, so length must carry it, and cbsize tells
        // FMOD which version of the structure it gets.
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(file.size());
        FMOD::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(file.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D,
                            &exinfo, &sound);
        FMOD::Channel* channel = nullptr;
        // Started paused so that pan, frequency and volume are in place before the voice can be
        // mixed.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        // Spreads the voices evenly, from -1 for voice 0 to 1 for voice 31.
        channel->setPan(float(v) / (kVoices - 1) * 2.0f - 1.0f);
        // From 43,200 Hz for voice 0 to 52,500 Hz for voice 31, so nearly every voice has to be
        // resampled to the 48,000 Hz output.
        channel->setFrequency(kBenchRate * (0.9f + 0.2f * float(v) / kVoices));
        channel->setVolume(0.8f);
        channel->setPaused(false);
        sounds.push_back(sound);
    }
    // Two floats per frame; the render calls take the count in frames, not samples.
    std::vector<float> block(kBlock * 2);
    for (auto _ : state)
    {
        for (unsigned done = 0; done < kMixFrames; done += kBlock)
            system->renderLoopback(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(kMixFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    system->release();
}
BENCHMARK(BM_LayerMix32Voices)->Unit(benchmark::kMillisecond);

void BM_DirectOpenALMix32Voices(benchmark::State& state)
{
    DirectOpenALLoopback loopback;
    if (!loopback.Open(kBenchRate, kVoices))
    {
        state.SkipWithError("no loopback device");
        return;
    }
    std::vector<ALuint> buffers(kVoices), sources(kVoices);
    alGenBuffers(kVoices, buffers.data());
    alGenSources(kVoices, sources.data());
    for (int v = 0; v < kVoices; ++v)
    {
        const std::vector<int16_t> pcm = VoicePcm(v);
        // OpenAL copies the samples here, so pcm may go out of scope after each voice. The size is
        // in bytes, two per sample.
        alBufferData(buffers[size_t(v)], AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), kBenchRate);
        const ALuint source = sources[size_t(v)];
        alSourcei(source, AL_BUFFER, ALint(buffers[size_t(v)]));
        // Positions are relative to the listener, so they act as plain directions.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source, AL_LOOPING, AL_TRUE);
        // Turns the layer's pan into an angle of up to a quarter turn either way. Voice 0 lands at
        // x = -1, hard left, voice 31 at x = 1, and the middle voices in front, along negative z.
        const float angle = (float(v) / (kVoices - 1) * 2.0f - 1.0f) * 1.5707963f;
        alSource3f(source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
        // Pitch is a ratio to the buffer's rate, so this matches the frequency set on the layer's
        // channels.
        alSourcef(source, AL_PITCH, 0.9f + 0.2f * float(v) / kVoices);
        alSourcef(source, AL_GAIN, 0.8f);
        alSourcePlay(source);
    }
    std::vector<float> block(kBlock * 2);
    for (auto _ : state)
    {
        for (unsigned done = 0; done < kMixFrames; done += kBlock)
            loopback.render(loopback.device, block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(kMixFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Sources go first: OpenAL refuses to delete a buffer that is still attached to one.
    alDeleteSources(kVoices, sources.data());
    alDeleteBuffers(kVoices, buffers.data());
    loopback.Close();
}
BENCHMARK(BM_DirectOpenALMix32Voices)->Unit(benchmark::kMillisecond);

// Encoded once, on the first call, and shared by both decode benchmarks, which ask for it outside
// their timed loops.
const std::vector<uint8_t>& TenSecondOgg()
{
    static const std::vector<uint8_t> file = EncodeOggVorbis(MakeSine(10 * 44100, 2, 44100, 440.0, 0.5), 2, 44100);
    return file;
}

void BM_LayerVorbisDecode(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setLoopbackTimeSource(nullptr, nullptr);
    if (system->init(32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    const std::vector<uint8_t>& file = TenSecondOgg();
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = unsigned(file.size());
    for (auto _ : state)
    {
        FMOD::Sound* sound = nullptr;
        // FMOD_CREATESAMPLE asks for the whole file to be decoded at creation, so this call holds
        // the work being measured.
        if (system->createSound(reinterpret_cast<const char*>(file.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &exinfo, &sound) !=
            FMOD_OK)
        {
            state.SkipWithError("decode failed");
            // SkipWithError does not leave the loop by itself; the break does, and the system is
            // still released.
            break;
        }
        sound->release();
    }
    system->release();
}
BENCHMARK(BM_LayerVorbisDecode)->Unit(benchmark::kMillisecond);

// A read cursor over bytes owned elsewhere. The callbacks keep position between 0 and size.
struct BenchMemory
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

void BM_DirectVorbisfileDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TenSecondOgg();
    // In vorbisfile's order: read, seek, close, tell. Close may be null, as there is no file to
    // close.
    const ov_callbacks callbacks = {
        [](void* ptr, size_t size, size_t count, void* source) -> size_t {
            BenchMemory& m = *static_cast<BenchMemory*>(source);
            // Hands out whole items, as fread does. With 10 bytes left, a request for 8 items of 4
            // bytes gets 2 items and leaves 2 bytes. The zero test avoids a division by zero.
            const size_t items = size == 0 ? 0 : std::min(count, (m.size - m.position) / size);
            std::memcpy(ptr, m.data + m.position, items * size);
            m.position += items * size;
            return items;
        },
        [](void* source, ogg_int64_t offset, int whence) -> int {
            BenchMemory& m = *static_cast<BenchMemory*>(source);
            const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m.position) : int64_t(m.size);
            // The end itself is a valid target, because vorbisfile seeks there to find the
            // stream's length. A refused seek leaves position as it was.
            if (base + offset < 0 || base + offset > int64_t(m.size))
                return -1;
            m.position = size_t(base + offset);
            return 0;
        },
        nullptr, [](void* source) -> long { return long(static_cast<BenchMemory*>(source)->position); }};
    for (auto _ : state)
    {
        BenchMemory memory{file.data(), file.size(), 0};
        OggVorbis_File vf;
        ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
        // Four bytes per frame: two channels of 16 bits. Ten seconds at 44,100 Hz come to
        // 1,764,000 bytes.
        std::vector<uint8_t> pcm(size_t(ov_pcm_total(&vf, -1)) * 4);
        size_t filled = 0;
        int section = 0;
        while (filled < pcm.size())
        {
            // Asks for little-endian, 2-byte, signed samples. ov_read may return far fewer bytes
            // than requested, hence the loop.
            const long got = ov_read(&vf, reinterpret_cast<char*>(pcm.data() + filled), int(std::min<size_t>(pcm.size() - filled, 65536)),
                                     0, 2, 1, &section);
            // Zero is the end of the stream and a negative value an error; both stop the loop.
            if (got <= 0)
                break;
            filled += size_t(got);
        }
        ov_clear(&vf);
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_DirectVorbisfileDecode)->Unit(benchmark::kMillisecond);
} // namespace
