#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/Tests/SoundLayerTestHelpers.h"

namespace
{
const int kStreamRate = 48000;
const double kStreamAmplitude = 0.5;
const double kStreamCentreGain = 0.70710678;

// A file reached through the sound's own file callbacks, which counts what
// is read and, like a download, may not have all its bytes yet: a read
// short of what has arrived answers not ready until the file is done.
struct CountedFile
{
    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    bool done = true;
    size_t bytesRead = 0;
    int opens = 0, closes = 0;
    size_t position = 0;
    std::mutex lock;

    void Arrive(size_t count)
    {
        std::lock_guard<std::mutex> guard(lock);
        arrived = std::min(bytes.size(), arrived + count);
        done = arrived == bytes.size();
    }
    size_t BytesRead()
    {
        std::lock_guard<std::mutex> guard(lock);
        return bytesRead;
    }

    static FMOD_RESULT Open(const char* name, int, unsigned* size, void** handle, void** user)
    {
        auto* file = reinterpret_cast<CountedFile*>(const_cast<char*>(name));
        std::lock_guard<std::mutex> guard(file->lock);
        ++file->opens;
        file->position = 0;
        *size = unsigned(file->bytes.size());
        *handle = file;
        *user = file;
        return FMOD_OK;
    }
    static FMOD_RESULT Close(void* handle, void*)
    {
        auto* file = static_cast<CountedFile*>(handle);
        std::lock_guard<std::mutex> guard(file->lock);
        ++file->closes;
        return FMOD_OK;
    }
    static FMOD_RESULT Read(void* handle, void* buffer, unsigned size, unsigned* got, void*)
    {
        auto* file = static_cast<CountedFile*>(handle);
        std::lock_guard<std::mutex> guard(file->lock);
        const size_t count = file->arrived > file->position ? std::min<size_t>(size, file->arrived - file->position) : 0;
        std::memcpy(buffer, file->bytes.data() + file->position, count);
        file->position += count;
        file->bytesRead += count;
        *got = unsigned(count);
        if (count < size)
            return file->done ? FMOD_ERR_FILE_EOF : FMOD_ERR_NOTREADY;
        return FMOD_OK;
    }
    static FMOD_RESULT Seek(void* handle, unsigned position, void*)
    {
        auto* file = static_cast<CountedFile*>(handle);
        std::lock_guard<std::mutex> guard(file->lock);
        if (position > file->arrived)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        file->position = position;
        return FMOD_OK;
    }
};

enum StreamCodec
{
    kStreamWAV,
    kStreamAIFF,
    kStreamOgg
};

const char* CodecName(StreamCodec codec) { return codec == kStreamWAV ? "WAV" : codec == kStreamAIFF ? "AIFF" : "Ogg"; }

std::vector<uint8_t> EncodeAs(StreamCodec codec, const std::vector<float>& samples)
{
    switch (codec)
    {
    case kStreamWAV: return WriteWAVFile(samples, 1, kStreamRate, 16);
    case kStreamAIFF: return WriteAIFFFile(samples, 1, kStreamRate, 16);
    default: return EncodeOggVorbis(samples, 1, kStreamRate);
    }
}

// The first half at 440 Hz, the second at 880 Hz, so where a channel plays shows in the tone.
std::vector<float> TwoTones(uint32_t frames)
{
    std::vector<float> samples = MakeSine(frames / 2, 1, kStreamRate, 440.0, kStreamAmplitude);
    const std::vector<float> high = MakeSine(frames - frames / 2, 1, kStreamRate, 880.0, kStreamAmplitude);
    samples.insert(samples.end(), high.begin(), high.end());
    return samples;
}

class SoundStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system = StartLoopbackSystem(kStreamRate);
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }

    FMOD_RESULT OpenStream(CountedFile& file, FMOD_MODE mode, FMOD::Sound** sound)
    {
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.useropen = CountedFile::Open;
        exinfo.userclose = CountedFile::Close;
        exinfo.userread = CountedFile::Read;
        exinfo.userseek = CountedFile::Seek;
        exinfo.decodebuffersize = 4096;
        return system->createSound(reinterpret_cast<const char*>(&file), mode | FMOD_CREATESTREAM | FMOD_2D, &exinfo, sound);
    }

    std::vector<float> Render(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    unsigned Position(FMOD::Channel* channel)
    {
        unsigned position = 0;
        EXPECT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
        return position;
    }

    FMOD::System* system = nullptr;
};

const double kToneRms = kStreamAmplitude / std::sqrt(2.0) * kStreamCentreGain;

TEST_F(SoundStreamTest, AStreamReadsItsFileOnlyAsItPlays)
{
    for (StreamCodec codec : {kStreamWAV, kStreamAIFF, kStreamOgg})
    {
        SCOPED_TRACE(CodecName(codec));
        // Vorbis finds its length in the file's last 64 kB: its file is long enough to dwarf that.
        const uint32_t frames = kStreamRate * (codec == kStreamOgg ? 120 : 10);
        CountedFile file;
        file.bytes = EncodeAs(codec, MakeSine(frames, 1, kStreamRate, 440.0, kStreamAmplitude));
        file.arrived = file.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
        EXPECT_LT(file.BytesRead(), file.bytes.size() / 3) << "opening reads the header, not the samples";
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(length, frames);
        void* p = nullptr;
        unsigned l = 0;
        EXPECT_EQ(sound->lock(0, 64, &p, nullptr, &l, nullptr), FMOD_ERR_UNSUPPORTED) << "a stream holds no samples";

        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const size_t queued = file.BytesRead();
        const std::vector<float> out = Render(kStreamRate * 2);
        const SignalMeasure m = Measure(out.data(), 2, 0, kStreamRate, kStreamRate * 2, kStreamRate);
        EXPECT_NEAR(m.frequency, 440.0, 4.4);
        EXPECT_NEAR(m.rms, kToneRms, kToneRms * 0.02);
        EXPECT_GT(file.BytesRead(), queued) << "blocks are read as they play";
        EXPECT_LT(file.BytesRead(), file.bytes.size() / 2) << "two seconds of ten or more";
        EXPECT_NEAR(double(Position(channel)), double(kStreamRate * 2), 2.0);
        ASSERT_EQ(sound->release(), FMOD_OK);
        EXPECT_EQ(file.closes, file.opens) << "the file closes with its sound";
    }
}

TEST_F(SoundStreamTest, ALoopingStreamWrapsAcrossItsEndAndAnotherEnds)
{
    const uint32_t frames = kStreamRate / 4 + 1000; // not a whole number of blocks
    for (StreamCodec codec : {kStreamWAV, kStreamOgg})
    {
        SCOPED_TRACE(CodecName(codec));
        CountedFile file;
        file.bytes = EncodeAs(codec, MakeSine(frames, 1, kStreamRate, 440.0, kStreamAmplitude));
        file.arrived = file.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_NORMAL, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const std::vector<float> out = Render(kStreamRate);
        // Four times round: the tone never stops.
        const SignalMeasure m = Measure(out.data(), 2, 0, kStreamRate / 2, kStreamRate, kStreamRate);
        EXPECT_NEAR(m.frequency, 440.0, 8.8);
        EXPECT_NEAR(m.rms, kToneRms, kToneRms * 0.05);
        ASSERT_EQ(system->update(), FMOD_OK);
        bool playing = false;
        ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
        EXPECT_TRUE(playing);
        EXPECT_NEAR(double(Position(channel)), double(kStreamRate % frames), 2.0) << "the position wraps with the sound";

        // Loop off: it plays to its end and ends.
        ASSERT_EQ(channel->setMode(FMOD_LOOP_OFF), FMOD_OK);
        Render(frames + 8192);
        const std::vector<float> after = Render(4096);
        EXPECT_LT(Measure(after.data(), 2, 0, 0, 4096, kStreamRate).rms, 1e-4);
        ASSERT_EQ(system->update(), FMOD_OK);
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "a played-out stream ends";
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

TEST_F(SoundStreamTest, SeekingAStreamPlaysFromThere)
{
    const uint32_t frames = kStreamRate * 4;
    for (StreamCodec codec : {kStreamWAV, kStreamAIFF, kStreamOgg})
    {
        SCOPED_TRACE(CodecName(codec));
        CountedFile file;
        file.bytes = EncodeAs(codec, TwoTones(frames));
        file.arrived = file.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        std::vector<float> out = Render(kStreamRate / 4);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 4, kStreamRate).frequency, 440.0, 8.8);

        const unsigned target = frames * 3 / 4;
        ASSERT_EQ(channel->setPosition(target, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(Position(channel), target);
        out = Render(kStreamRate / 4);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 4, kStreamRate).frequency, 880.0, 17.6) << "the second tone";
        EXPECT_NEAR(double(Position(channel)), double(target + kStreamRate / 4), 2.0);

        // Back to the start, paused: it holds there until it runs.
        ASSERT_EQ(channel->setPaused(true), FMOD_OK);
        ASSERT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_OK);
        Render(4096);
        EXPECT_EQ(Position(channel), 0u);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        out = Render(kStreamRate / 4);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 4, kStreamRate).frequency, 440.0, 8.8);

        EXPECT_EQ(channel->setPosition(frames, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM) << "past the end";
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

TEST_F(SoundStreamTest, AStreamStillArrivingPlaysTheBytesThatCameAfterItOpened)
{
    for (StreamCodec codec : {kStreamWAV, kStreamOgg})
    {
        SCOPED_TRACE(CodecName(codec));
        // Vorbis' header takes a few kB and each page a second or more of a tone.
        const uint32_t frames = kStreamRate * (codec == kStreamOgg ? 12 : 6);
        CountedFile file;
        file.bytes = EncodeAs(codec, TwoTones(frames));
        file.done = false;
        file.Arrive(codec == kStreamOgg ? file.bytes.size() / 3 : file.bytes.size() / 4);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_GT(length, 0u);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        std::vector<float> out = Render(kStreamRate / 2);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 2, kStreamRate).frequency, 440.0, 8.8);

        // It plays out what came and waits; the channel goes on.
        Render(frames);
        out = Render(4096);
        EXPECT_LT(Measure(out.data(), 2, 0, 0, 4096, kStreamRate).rms, 1e-4) << "starved";
        ASSERT_EQ(system->update(), FMOD_OK);
        bool playing = false;
        ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK) << "waiting for its bytes is not its end";
        const unsigned waitingAt = Position(channel);
        EXPECT_LT(waitingAt, frames / 2);
        EXPECT_EQ(channel->setPosition(length * 9 / 10, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY) << "not there yet";
        EXPECT_EQ(Position(channel), waitingAt) << "a refused seek leaves it where it was";

        // The rest arrives: the channel plays on into the second tone and ends at its end.
        file.Arrive(file.bytes.size());
        out = Render(frames - waitingAt + kStreamRate / 4);
        const size_t from = frames / 2 - waitingAt + 8192;
        EXPECT_NEAR(Measure(out.data(), 2, 0, from, from + kStreamRate / 8, kStreamRate).frequency, 880.0, 17.6);
        ASSERT_EQ(system->update(), FMOD_OK);
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "it ends once the whole file has played";
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

TEST_F(SoundStreamTest, PlayingAStreamAgainTakesItFromItsChannel)
{
    CountedFile file;
    file.bytes = EncodeAs(kStreamWAV, MakeSine(kStreamRate, 1, kStreamRate, 440.0, kStreamAmplitude));
    file.arrived = file.bytes.size();
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
    FMOD::Channel* first = nullptr;
    FMOD::Channel* second = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &first), FMOD_OK);
    Render(kStreamRate / 2);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &second), FMOD_OK);
    bool playing = false;
    EXPECT_EQ(first->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(Position(second), 0u) << "the new channel starts at the beginning";
    const std::vector<float> out = Render(kStreamRate / 2);
    EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 2, kStreamRate).rms, kToneRms, kToneRms * 0.02) << "one tone, not two";
    ASSERT_EQ(sound->release(), FMOD_OK);
}

TEST_F(SoundStreamTest, CodecsWithoutAStreamReaderAreReadWholeAndDamagedHeadersFail)
{
    const std::vector<float> sine = MakeSine(kStreamRate / 2, 1, kStreamRate, 440.0, kStreamAmplitude);
    CountedFile mp3;
    mp3.bytes = EncodeMP3(sine, 1, kStreamRate);
    mp3.arrived = mp3.bytes.size();
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(OpenStream(mp3, FMOD_LOOP_OFF, &sound), FMOD_OK);
    EXPECT_GE(mp3.BytesRead(), mp3.bytes.size()) << "read whole when it opens";
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> out = Render(kStreamRate / 4);
    EXPECT_NEAR(Measure(out.data(), 2, 0, kStreamRate / 8, kStreamRate / 4, kStreamRate).frequency, 440.0, 8.8);
    ASSERT_EQ(sound->release(), FMOD_OK);

    std::vector<uint8_t> wav = EncodeAs(kStreamWAV, sine);
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        FMOD_RESULT result;
    } cases[] = {
        {"a data chunk longer than the file", 40, 0x7FFFFFF0u, FMOD_ERR_FILE_BAD},
        {"no channels", 22, 0, FMOD_ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountedFile file;
        file.bytes = wav;
        std::memcpy(file.bytes.data() + c.at, &c.value, c.at == 22 ? 2 : 4);
        file.arrived = file.bytes.size();
        EXPECT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), c.result);
        EXPECT_EQ(file.closes, file.opens);
    }
}

// The mixer thread decodes a stream while the main thread seeks and reads its position.
TEST(SoundStreamThreads, TheMixDecodesAStreamWhileTheMainThreadSeeksIt)
{
    FMOD::System* system = StartLoopbackSystem(kStreamRate);
    ASSERT_NE(system, nullptr);
    CountedFile file;
    file.bytes = EncodeOggVorbis(MakeSine(kStreamRate * 2, 1, kStreamRate, 440.0, kStreamAmplitude), 1, kStreamRate);
    file.arrived = file.bytes.size();
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.useropen = CountedFile::Open;
    exinfo.userclose = CountedFile::Close;
    exinfo.userread = CountedFile::Read;
    exinfo.userseek = CountedFile::Seek;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(&file), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL | FMOD_2D, &exinfo, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    std::atomic<bool> run{true};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        std::vector<float> out(1024 * 2);
        while (run)
        {
            system->renderLoopback(out.data(), 1024);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(channel->setPosition(unsigned(i * 397) % unsigned(kStreamRate * 2), FMOD_TIMEUNIT_PCM), FMOD_OK);
        unsigned position = 0;
        EXPECT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_LT(position, unsigned(kStreamRate * 2));
    }
    const int seen = blocks.load();
    while (blocks.load() < seen + 50)
        std::this_thread::yield();
    run = false;
    mixer.join();
    EXPECT_GT(file.BytesRead(), 0u);
    ASSERT_EQ(sound->release(), FMOD_OK);
    system->release();
}
} // namespace
