/*
 * Checks that sounds opened as streams are read and decoded piece by piece and still give what a
 * whole decode gives. The decoder tests read a SoundStream directly, from memory or through
 * callbacks, and compare lengths, samples and end codes. The fixture tests play streams through a
 * loopback system: CountedFile serves the bytes through the sound's file callbacks, Render pulls
 * the mix, and Measure takes tone and level from it. The tone tells which part of a file is
 * playing, and the byte counts tell how much was read. A CountedFile must stay at its address
 * until the sounds on it are closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundDecoders.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/Tests/SoundLayerTestHelpers.h"
#include "TestSupport/LogCapture.h"

namespace
{
const int kStreamRate = 48000;
const double kStreamAmplitude = 0.5;
// 1 / sqrt(2), the share of its level the tests expect a mono sound to keep in output channel 0 of
// the stereo mix.
const double kStreamCentreGain = 0.70710678;

// A file reached through the sound's own file callbacks, which counts what
// is read and, like a download, may not have all its bytes yet: a read
// short of what has arrived answers not ready until the file is done.
struct CountedFile
{
    std::vector<uint8_t> bytes;
    // Bytes that can be read so far. Tests of a complete file set it to bytes.size() before
    // opening; at its initial 0 a read gives nothing.
    size_t arrived = 0;
    bool done = true;
    // A sum over all reads, so bytes read twice count twice.
    size_t bytesRead = 0;
    int opens = 0, closes = 0;
    // One cursor for the object, not one per handle; opening rewinds it.
    size_t position = 0;
    // Held by the callbacks, Arrive and BytesRead, because the mix may read on one thread while
    // the test looks on from another.
    std::mutex lock;

    // Clamps to the file's size, so passing bytes.size() brings in whatever is left. done turns
    // true with the last byte, and from then on a short read means the end of the file.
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

    // The name is the address of the CountedFile itself, cast to fit the parameter, and is not
    // text. The size reported is that of the whole file, even when only part of it has arrived.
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
    // Copies what is there and reports it even when the read falls short. With 1000 bytes arrived
    // and the cursor at 900, a read of 200 gives 100 bytes and NOTREADY, or EOF if the file is
    // done.
    static FMOD_RESULT Read(void* handle, void* buffer, unsigned size, unsigned* got, void*)
    {
        auto* file = static_cast<CountedFile*>(handle);
        std::lock_guard<std::mutex> guard(file->lock);
        // The comparison comes before the subtraction because both values are unsigned and a
        // negative difference would wrap.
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
        // A seek to exactly the arrived count is allowed. Past it the seek is refused and the
        // cursor stays where it was.
        if (position > file->arrived)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        file->position = position;
        return FMOD_OK;
    }
};

// CodecName indexes its table by these values, so the order must match there.
enum StreamCodec
{
    kStreamWAV,
    kStreamAIFF,
    kStreamOgg,
    kStreamMP3
};

const char* CodecName(StreamCodec codec)
{
    const char* names[] = {"WAV", "AIFF", "Ogg", "MP3"};
    return names[codec];
}

// Makes mono files at kStreamRate, 16-bit for WAV and AIFF. The default branch serves Ogg and
// makes sure that the function returns a value.
std::vector<uint8_t> EncodeAs(StreamCodec codec, const std::vector<float>& samples)
{
    switch (codec)
    {
    case kStreamWAV: return WriteWAVFile(samples, 1, kStreamRate, 16);
    case kStreamAIFF: return WriteAIFFFile(samples, 1, kStreamRate, 16);
    case kStreamMP3: return EncodeMP3(samples, 1, kStreamRate);
    default: return EncodeOggVorbis(samples, 1, kStreamRate);
    }
}

// The first half at 440 Hz, the second at 880 Hz, so where a channel plays shows in the tone.
std::vector<float> TwoTones(uint32_t frames)
{
    // An odd frame goes to the second half: 5 frames split into 2 and 3.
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
    // GoogleTest calls this even after a fatal failure in SetUp, when system may still be null.
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }

    // Passes the file's address as the sound's name, which CountedFile::Open casts back, so the
    // file must not move or go away while the sound is open. FMOD_2D keeps the level independent
    // of a listener's position, as the level checks need.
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

    // Returns interleaved stereo. It uses EXPECT because ASSERT needs a function that returns
    // void; the same holds for Position.
    std::vector<float> Render(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(system->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    // Files outlive the system, so a failed check that leaves a sound open
    // still closes it onto its file.
    CountedFile& NewFile()
    {
        // Built in place, because the mutex makes a CountedFile impossible to copy or move.
        files.emplace_back();
        return files.back();
    }

    unsigned Position(FMOD::Channel* channel)
    {
        unsigned position = 0;
        EXPECT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
        return position;
    }

    // A list keeps its elements at fixed addresses as it grows, which the raw pointers given to
    // open sounds depend on.
    std::list<CountedFile> files;
    FMOD::System* system = nullptr;
};

// 0.5 / sqrt(2) * 0.7071 = 0.25, the RMS level of a playing test tone in output channel 0.
const double kToneRms = kStreamAmplitude / std::sqrt(2.0) * kStreamCentreGain;

// Decodes each file whole and again in blocks of 1000 frames, and requires the same format and the
// same bytes. Then it seeks to a third of the length and compares one block with the same place in
// the whole decode.
TEST(SoundStreamDecoders, BlockByBlockDecodingGivesWhatWholeDecodingGives)
{
    const std::vector<float> sine = MakeSine(kStreamRate, 1, kStreamRate, 440.0, kStreamAmplitude);
    const std::vector<float> stereo = MakeSine(kStreamRate / 2, 2, kStreamRate, 440.0, kStreamAmplitude);
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"WAV 8-bit", WriteWAVFile(sine, 1, kStreamRate, 8)},
        {"WAV 24-bit stereo", WriteWAVFile(stereo, 2, kStreamRate, 24)},
        {"WAV float", WriteWAVFile(sine, 1, kStreamRate, 32, kAudioFixtureFloat)},
        {"AIFF 8-bit", WriteAIFFFile(sine, 1, kStreamRate, 8)},
        {"AIFF 16-bit stereo", WriteAIFFFile(stereo, 2, kStreamRate, 16)},
        {"Ogg", EncodeOggVorbis(sine, 1, kStreamRate)},
        {"Ogg stereo", EncodeOggVorbis(stereo, 2, kStreamRate)},
        {"MP3", EncodeMP3(sine, 1, kStreamRate)},
        {"MP3 stereo", EncodeMP3(stereo, 2, kStreamRate)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DecodedSound whole;
        ASSERT_EQ(DecodeSoundFile(c.file.data(), c.file.size(), whole), FMOD_OK);
        std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(c.file);
        std::unique_ptr<SoundStream> stream;
        ASSERT_EQ(OpenSoundStream(source, stream), FMOD_OK);
        const DecodedSound& format = stream->Format();
        EXPECT_EQ(format.type, whole.type);
        EXPECT_EQ(format.format, whole.format);
        EXPECT_EQ(format.channels, whole.channels);
        EXPECT_EQ(format.rate, whole.rate);
        EXPECT_EQ(format.frames, whole.frames);
        const size_t frameBytes = size_t(whole.channels) * size_t(BytesPerSample(whole.format));
        std::vector<uint8_t> decoded;
        std::vector<uint8_t> block(1000 * frameBytes);
        FMOD_RESULT result = FMOD_OK;
        // The size limit ends the loop if a stream runs past the whole decode. It is <= because a
        // stream may deliver its last bytes with OK and report the end only on the next read.
        while (result == FMOD_OK && decoded.size() <= whole.bytes.size())
        {
            uint32_t got = 0;
            result = stream->Read(block.data(), 1000, &got);
            // got counts even when the read reports the end, so a last, shorter block is kept.
            decoded.insert(decoded.end(), block.data(), block.data() + got * frameBytes);
        }
        EXPECT_EQ(result, FMOD_ERR_FILE_EOF);
        // This form of std::equal takes both ends, so it also fails when the lengths differ.
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), whole.bytes.begin(), whole.bytes.end()))
            << decoded.size() << " bytes against " << whole.bytes.size();
        // A seek lands on the sample.
        const uint32_t at = whole.frames / 3;
        ASSERT_EQ(stream->Seek(at), FMOD_OK);
        uint32_t got = 0;
        // Two thirds of the sound remain, so a read of 1000 frames must be full and report OK.
        ASSERT_EQ(stream->Read(block.data(), 1000, &got), FMOD_OK);
        if (whole.type != FMOD_SOUND_TYPE_MPEG)
        {
            EXPECT_EQ(std::memcmp(block.data(), whole.bytes.data() + at * frameBytes, 1000 * frameBytes), 0);
            continue;
        }
        // MP3 decoded from a seek point may round its last bit otherwise.
        int largest = 0;
        // Counts samples across the channels, two bytes each. memcpy avoids reading an int16_t
        // through a byte pointer, and the difference is taken as int because it can reach 65535.
        for (size_t i = 0; i < 1000 * size_t(whole.channels); ++i)
        {
            int16_t seeked = 0, straight = 0;
            std::memcpy(&seeked, block.data() + 2 * i, 2);
            std::memcpy(&straight, whole.bytes.data() + size_t(at) * frameBytes + 2 * i, 2);
            largest = std::max(largest, std::abs(int(seeked) - int(straight)));
        }
        EXPECT_LE(largest, 2);
    }
}

// ID3 tags around the frames: a version 2 tag before them (with padding) and a version 1 tag after.
std::vector<uint8_t> WithID3Tags(const std::vector<uint8_t>& frames)
{
    // The declared size leaves out the 10-byte header. The title frame takes the file to 26 bytes,
    // and the resize fills with zeros up to 138, so the first MP3 frame starts where the tag says
    // it ends.
    std::vector<uint8_t> file = {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0}; // 128 bytes of tag, sizes are 7-bit
    const uint8_t title[] = {'T', 'I', 'T', '2', 0, 0, 0, 6, 0, 0, 3, 't', 'o', 'n', 'e', 0};
    file.insert(file.end(), title, title + sizeof(title));
    file.resize(10 + 128, 0);
    file.insert(file.end(), frames.begin(), frames.end());
    std::vector<uint8_t> trailer(128, 0);
    std::memcpy(trailer.data(), "TAGtone", 7);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

// Whatever surrounds or interrupts the frames, the length announced at opening must equal the
// frames delivered by reading and the length of a whole decode. The samples themselves are not
// compared here.
TEST(SoundStreamDecoders, AStreamsLengthIsTheFramesItDelivers)
{
    enum Extra
    {
        kPlain,
        kID3Tags,
        kInfoFrame,
        kCutShort,
        kJunkBetweenFrames,
    };
    const struct
    {
        const char* what;
        int channels, rate;
        uint32_t frames;
        Extra extra;
    } cases[] = {
        {"mono 22050 Hz", 1, 22050, 25000, kPlain},
        {"stereo 22050 Hz", 2, 22050, 25000, kPlain},
        {"mono 44100 Hz", 1, 44100, 100000, kPlain},
        {"stereo 44100 Hz", 2, 44100, 70000, kPlain},
        {"mono 32000 Hz", 1, 32000, 40000, kPlain},
        {"stereo 48000 Hz", 2, 48000, 48000, kPlain},
        {"mono 44100 Hz with ID3 tags", 1, 44100, 100000, kID3Tags},
        {"stereo 22050 Hz with ID3 tags", 2, 22050, 25000, kID3Tags},
        {"mono 44100 Hz with an info frame", 1, 44100, 100000, kInfoFrame},
        {"stereo 22050 Hz with an info frame", 2, 22050, 25000, kInfoFrame},
        {"mono 44100 Hz cut in its last frame", 1, 44100, 100000, kCutShort},
        {"stereo 32000 Hz cut in its last frame", 2, 32000, 40000, kCutShort},
        {"mono 44100 Hz with bytes of a tag between its frames", 1, 44100, 100000, kJunkBetweenFrames},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file =
            EncodeMP3(MakeSine(c.frames, c.channels, c.rate, 440.0, kStreamAmplitude), c.channels, c.rate, c.extra == kInfoFrame);
        if (c.extra == kID3Tags)
            file = WithID3Tags(file);
        if (c.extra == kCutShort)
            file.resize(file.size() - 100);
        if (c.extra == kJunkBetweenFrames)
        {
            // Frames go on after it: the decoder finds them again, so they count.
            size_t at = file.size() / 2;
            // From the middle of the file, looks for the next frame header by comparing it with
            // the first one. The mask drops the two low bits of the third byte, the padding and
            // private bits, since padding can differ between frames of one file. Inserting here
            // leaves the frames on both sides whole.
            while (at + 3 < file.size() && !(file[at] == file[0] && file[at + 1] == file[1] && (file[at + 2] & 0xFC) == (file[2] & 0xFC)))
                ++at;
            // None of these bytes is 0xFF, so the junk cannot pass for the start of a frame.
            std::vector<uint8_t> junk(200, 0x20);
            std::memcpy(junk.data(), "TAGLYRICSBEGIN", 14);
            file.insert(file.begin() + ptrdiff_t(at), junk.begin(), junk.end());
        }
        if (c.extra == kInfoFrame)
        {
            // Makes sure the encoder wrote the info frame; without it the case would repeat the
            // plain one. tag + 4 leaves out the terminating zero.
            const char tag[] = "Info";
            ASSERT_TRUE(std::search(file.begin(), file.begin() + 64, tag, tag + 4) != file.begin() + 64);
        }
        DecodedSound whole;
        ASSERT_EQ(DecodeSoundFile(file.data(), file.size(), whole), FMOD_OK);
        std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(file);
        std::unique_ptr<SoundStream> stream;
        ASSERT_EQ(OpenSoundStream(source, stream), FMOD_OK);
        const size_t frameBytes = size_t(c.channels) * 2;
        std::vector<uint8_t> block(4096 * frameBytes);
        uint64_t delivered = 0;
        FMOD_RESULT result = FMOD_OK;
        // Twice the encoded length leaves room for the encoder's delay and padding and still stops
        // a stream that delivers too much.
        while (result == FMOD_OK && delivered <= 2ull * c.frames)
        {
            uint32_t got = 0;
            result = stream->Read(block.data(), 4096, &got);
            delivered += got;
        }
        EXPECT_EQ(result, FMOD_ERR_FILE_EOF);
        // Without an info frame the encoder's delay and padding count as sound, so delivered may
        // exceed c.frames. What matters is that the three lengths agree.
        EXPECT_EQ(stream->Format().frames, delivered);
        EXPECT_EQ(whole.frames, delivered);
        if (c.extra == kInfoFrame)
        {
            EXPECT_EQ(delivered, c.frames) << "the info frame's delay and padding are trimmed";
        }
        // After a seek to the last frames, the stream still ends where it said.
        ASSERT_EQ(stream->Seek(stream->Format().frames - 100), FMOD_OK);
        uint32_t got = 0;
        // Asks for 4096 frames with 100 left: the 100 arrive together with the end code.
        EXPECT_EQ(stream->Read(block.data(), 4096, &got), FMOD_ERR_FILE_EOF);
        EXPECT_EQ(got, 100u);
    }
}

// The length a whole file opens with is where its stream ends, seeks and
// reads across the end included, even where the decoder would go on (an
// info frame that counts fewer frames than the file holds).
TEST(SoundStreamDecoders, AWholeFilesLengthEndsItsStreamWhereTheDecoderWouldGoOn)
{
    const struct
    {
        const char* what;
        int channels;
        uint32_t framesLess; // taken off the info frame's count
    } cases[] = {
        {"mono, the info frame's count as written", 1, 0},
        {"mono, 20 frames fewer", 1, 20},
        {"stereo, 3 frames fewer", 2, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same length of audio is encoded in each case; only the count in the info frame
        // changes afterwards, so the file holds more than it claims.
        std::vector<uint8_t> file = EncodeMP3(MakeSine(100000, c.channels, 44100, 440.0, kStreamAmplitude), c.channels, 44100, true);
        const char tag[] = "Info";
        const auto info = std::search(file.begin(), file.begin() + 64, tag, tag + 4);
        ASSERT_NE(info, file.begin() + 64);
        // After the four tag letters come four flag bytes, highest first. Bit 0 of the last one,
        // info[7], says that the frame count follows at info + 8.
        ASSERT_TRUE(info[7] & 1) << "the info frame counts its frames";
        uint8_t* count = &*info + 8;
        const uint32_t frames = uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 | uint32_t(count[2]) << 8 | count[3];
        // Keeps the subtraction below from wrapping and leaves a stream long enough for the seeks
        // near its end.
        ASSERT_GT(frames, c.framesLess + 10);
        // Written back in the same big-endian order, before the source is made from the bytes.
        const uint32_t claimed = frames - c.framesLess;
        for (int i = 0; i < 4; ++i)
            count[i] = uint8_t(claimed >> (24 - 8 * i));

        std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(file);
        std::unique_ptr<SoundStream> stream;
        ASSERT_EQ(OpenSoundStream(source, stream), FMOD_OK);
        const uint64_t length = stream->Format().frames;
        // An MP3 frame at this rate holds 1152 samples per channel, so 20 frames fewer give 100000
        // - 23040 = 76960, and 3 fewer give 100000 - 3456 = 96544.
        if (c.framesLess == 0)
            EXPECT_EQ(length, 100000u);
        else
            EXPECT_EQ(length, 100000u - 1152u * c.framesLess);
        const size_t frameBytes = size_t(c.channels) * 2;
        std::vector<uint8_t> block(4096 * frameBytes);
        uint64_t delivered = 0;
        FMOD_RESULT result = FMOD_OK;
        while (result == FMOD_OK && delivered <= 200000)
        {
            uint32_t got = 0;
            result = stream->Read(block.data(), 4096, &got);
            EXPECT_LE(got, 4096u);
            delivered += got;
        }
        EXPECT_EQ(result, FMOD_ERR_FILE_EOF);
        EXPECT_EQ(delivered, length);
        // Starts at 1, so the check for 0 shows that the read wrote it.
        uint32_t got = 1;
        EXPECT_EQ(stream->Read(block.data(), 4096, &got), FMOD_ERR_FILE_EOF) << "a read at the end";
        EXPECT_EQ(got, 0u);
        // From a seek shortly before the end, a read asking past it ends there.
        ASSERT_EQ(stream->Seek(length - 100), FMOD_OK);
        EXPECT_EQ(stream->Read(block.data(), 4096, &got), FMOD_ERR_FILE_EOF);
        EXPECT_EQ(got, 100u);
        // A read of exactly what is left is whole; the next one ends.
        ASSERT_EQ(stream->Seek(length - 64), FMOD_OK);
        // The request is filled exactly, so it reports OK although nothing is left; the end code
        // comes with the next read and 0 frames.
        EXPECT_EQ(stream->Read(block.data(), 64, &got), FMOD_OK);
        EXPECT_EQ(got, 64u);
        EXPECT_EQ(stream->Read(block.data(), 64, &got), FMOD_ERR_FILE_EOF);
        EXPECT_EQ(got, 0u);
    }
}

// A chain is two Ogg streams, called links, one after the other in the same file. A link with
// another channel count is converted to the format of the first; one with another rate ends the
// stream with an error and a message.
TEST(SoundStreamDecoders, AChainedOggStillArrivingConvertsOrRefusesItsLinksAsTheyCome)
{
    const struct
    {
        const char* what;
        int secondChannels, secondRate;
        const char* message; // of a link refused
    } cases[] = {
        {"a mono link after a stereo one", 1, kStreamRate, nullptr},
        {"a link of another rate", 2, 24000,
         "The Ogg Vorbis chain changes its sample rate from 48000 Hz to 24000 Hz at link 2; only chains of one rate play."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared before source and stream, so it is destroyed after them and the close callback
        // still has its file.
        CountedFile file;
        file.bytes = EncodeOggVorbis(MakeSine(kStreamRate, 2, kStreamRate, 440.0, kStreamAmplitude), 2, kStreamRate, 0.6f, 1);
        const std::vector<uint8_t> second =
            EncodeOggVorbis(MakeSine(uint32_t(4 * c.secondRate), c.secondChannels, c.secondRate, 880.0, kStreamAmplitude), c.secondChannels,
                            c.secondRate, 0.6f, 2);
        file.bytes.insert(file.bytes.end(), second.begin(), second.end());
        // Its last byte has not come: the file cannot seek, so its links are
        // met as it is read. The second is long enough for pages before its
        // last, which has not all come.
        file.arrived = file.bytes.size() - 1;
        file.done = false;
        // Created before the stream opens and anew for each case, so it does not hold messages of
        // the case before.
        LogCapture log;
        const SoundStreamSource::Callbacks callbacks{CountedFile::Open, CountedFile::Close, CountedFile::Read, CountedFile::Seek, nullptr};
        std::unique_ptr<SoundStreamSource> source;
        ASSERT_EQ(SoundStreamSource::FromCallbacks(reinterpret_cast<const char*>(&file), callbacks, 0, 0, source), FMOD_OK);
        std::unique_ptr<SoundStream> stream;
        ASSERT_EQ(OpenSoundStream(source, stream), FMOD_OK);
        // The first link sets the stream's format, so the mono link must be delivered as stereo.
        ASSERT_EQ(stream->Format().channels, 2);
        std::vector<int16_t> decoded;
        std::vector<int16_t> block(2 * 1000);
        FMOD_RESULT result = FMOD_OK;
        // Eight seconds of stereo, more than the five that both links hold, stop a stream that
        // would not end.
        while (result == FMOD_OK && decoded.size() < 2u * 8u * kStreamRate)
        {
            uint32_t got = 0;
            result = stream->Read(reinterpret_cast<uint8_t*>(block.data()), 1000, &got);
            decoded.insert(decoded.end(), block.begin(), block.begin() + ptrdiff_t(2 * got));
        }
        const size_t frames = decoded.size() / 2;
        std::vector<float> values(decoded.size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(decoded[i]) / 32768.0f;
        // The refusal comes only when the second link is reached: the first link's 48000 frames
        // are delivered in full, and then the read fails.
        if (c.message != nullptr)
        {
            EXPECT_EQ(result, FMOD_ERR_FILE_BAD);
            EXPECT_EQ(frames, size_t(kStreamRate)) << "the first link plays out";
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
            continue;
        }
        // With the last byte missing the stream cannot reach its end, so it must answer that it
        // waits for data and not EOF.
        EXPECT_EQ(result, FMOD_ERR_NOTREADY);
        EXPECT_TRUE(log.Messages().empty());
        // More than 72000 frames, which covers the last range measured below.
        ASSERT_GT(frames, size_t(kStreamRate) * 3 / 2);
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int link = 0; link < 2; ++link)
            {
                // Starts 6000 frames into each link and spans 12000: 6000 to 18000 for the first
                // and 54000 to 66000 for the second, clear of the join at 48000.
                const size_t from = size_t(link * kStreamRate + kStreamRate / 8);
                const SignalMeasure m = Measure(values.data(), 2, channel, from, from + kStreamRate / 4, kStreamRate);
                const double tone = link == 0 ? 440.0 : 880.0;
                EXPECT_NEAR(m.frequency, tone, tone * 0.01) << "channel " << channel << ", link " << link;
                // The full 0.354 is expected in both channels, as these samples come straight from
                // the decoder and have not been through the mixer and its centre gain.
                EXPECT_NEAR(m.rms, kStreamAmplitude / std::sqrt(2.0), kStreamAmplitude / std::sqrt(2.0) * 0.02)
                    << "channel " << channel << ", link " << link;
            }
        }
    }
}

// Looks at the bytes read after opening, after playSound and after two seconds of sound, to show
// that a stream reads ahead by a limited amount and not the whole file.
TEST_F(SoundStreamTest, AStreamReadsItsFileOnlyAsItPlays)
{
    for (StreamCodec codec : {kStreamWAV, kStreamAIFF, kStreamOgg, kStreamMP3})
    {
        SCOPED_TRACE(CodecName(codec));
        // Vorbis finds its length in the file's last 64 kB: its file is long enough to dwarf that.
        const uint32_t frames = kStreamRate * (codec == kStreamOgg ? 120 : 10);
        CountedFile& file = NewFile();
        file.bytes = EncodeAs(codec, MakeSine(frames, 1, kStreamRate, 440.0, kStreamAmplitude));
        file.arrived = file.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
        EXPECT_LT(file.BytesRead(), file.bytes.size() / 3) << "opening reads the header, not the samples";
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // MP3 keeps its encoder's delay and padding (under two frames of 1152 samples), as read whole.
        EXPECT_NEAR(double(length), double(frames), codec == kStreamMP3 ? 2304.0 : 0.0);
        void* p = nullptr;
        unsigned l = 0;
        EXPECT_EQ(sound->lock(0, 64, &p, nullptr, &l, nullptr), FMOD_ERR_UNSUPPORTED) << "a stream holds no samples";

        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // Taken after playSound, which may already have read blocks to fill its queue, so the
        // later check sees only reads made after that.
        const size_t queued = file.BytesRead();
        const std::vector<float> out = Render(kStreamRate * 2);
        const SignalMeasure m = Measure(out.data(), 2, 0, kStreamRate, kStreamRate * 2, kStreamRate);
        EXPECT_NEAR(m.frequency, 440.0, 4.4);
        EXPECT_NEAR(m.rms, kToneRms, kToneRms * 0.02);
        EXPECT_GT(file.BytesRead(), queued) << "blocks are read as they play";
        // Two of ten seconds is a fifth; the rest of the allowance is for the header and the
        // blocks read ahead.
        EXPECT_LT(file.BytesRead(), file.bytes.size() / 2) << "two seconds of ten or more";
        EXPECT_NEAR(double(Position(channel)), double(kStreamRate * 2), 2.0);
        ASSERT_EQ(sound->release(), FMOD_OK);
        // Compared with opens and not with 1, since a sound may open its file more than once.
        EXPECT_EQ(file.closes, file.opens) << "the file closes with its sound";
    }
}

TEST_F(SoundStreamTest, ALoopingStreamWrapsAcrossItsEndAndAnotherEnds)
{
    // 13000 frames are three blocks of 4096 and 712 more, so the wrap falls inside a block.
    const uint32_t frames = kStreamRate / 4 + 1000; // not a whole number of blocks
    // Not MP3: its loop carries its encoder's delay and padding, read whole or streamed.
    for (StreamCodec codec : {kStreamWAV, kStreamOgg})
    {
        SCOPED_TRACE(CodecName(codec));
        CountedFile& file = NewFile();
        file.bytes = EncodeAs(codec, MakeSine(frames, 1, kStreamRate, 440.0, kStreamAmplitude));
        file.arrived = file.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_NORMAL, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // One second takes the sound past its end at 13000, 26000 and 39000, and the half
        // measured, from 24000 on, contains the last two. 13000 frames are about 119.17 periods of
        // the tone, so the phase jumps at each wrap and the tolerances have to allow for it.
        const std::vector<float> out = Render(kStreamRate);
        // Four times round: the tone never stops.
        const SignalMeasure m = Measure(out.data(), 2, 0, kStreamRate / 2, kStreamRate, kStreamRate);
        EXPECT_NEAR(m.frequency, 440.0, 8.8);
        EXPECT_NEAR(m.rms, kToneRms, kToneRms * 0.05);
        ASSERT_EQ(system->update(), FMOD_OK);
        bool playing = false;
        ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
        EXPECT_TRUE(playing);
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // 48000 % 13000 = 9000.
        EXPECT_NEAR(double(Position(channel)), double(kStreamRate % length), 2.0) << "the position wraps with the sound";

        // Loop off: it plays out what it queued and on to its end, and ends.
        ASSERT_EQ(channel->setMode(FMOD_LOOP_OFF), FMOD_OK);
        // Up to 50 * 2048 = 102400 frames, more than seven times the sound's length. The loop
        // leaves as soon as the channel's handle stops being valid.
        FMOD_RESULT state = FMOD_OK;
        for (int i = 0; i < 50 && state == FMOD_OK; ++i)
        {
            Render(2048);
            ASSERT_EQ(system->update(), FMOD_OK);
            state = channel->isPlaying(&playing);
        }
        EXPECT_EQ(state, FMOD_ERR_INVALID_HANDLE) << "a played-out stream ends";
        const std::vector<float> after = Render(4096);
        EXPECT_LT(Measure(after.data(), 2, 0, 0, 4096, kStreamRate).rms, 1e-4);
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

// The tone changes at frame 96000. The target, 144000, lies in the middle of the second tone, so
// hearing 880 Hz shows that the seek took hold.
TEST_F(SoundStreamTest, SeekingAStreamPlaysFromThere)
{
    const uint32_t frames = kStreamRate * 4;
    for (StreamCodec codec : {kStreamWAV, kStreamAIFF, kStreamOgg, kStreamMP3})
    {
        SCOPED_TRACE(CodecName(codec));
        CountedFile& file = NewFile();
        file.bytes = EncodeAs(codec, TwoTones(frames));
        file.arrived = file.bytes.size();
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // Measured past the first 50 ms: an MP3 starts with its encoder's delay.
        std::vector<float> out = Render(kStreamRate / 4);
        EXPECT_NEAR(Measure(out.data(), 2, 0, kStreamRate / 20, kStreamRate / 4, kStreamRate).frequency, 440.0, 8.8);

        const unsigned target = frames * 3 / 4;
        ASSERT_EQ(channel->setPosition(target, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // Checked before more is rendered: the new position must show at once and not after the
        // next block.
        EXPECT_EQ(Position(channel), target);
        out = Render(kStreamRate / 4);
        // Measured from the first frame, so blocks decoded before the seek and still played would
        // disturb the tone.
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 4, kStreamRate).frequency, 880.0, 17.6) << "the second tone";
        EXPECT_NEAR(double(Position(channel)), double(target + kStreamRate / 4), 2.0);

        // Back to the start, paused: it holds there until it runs.
        ASSERT_EQ(channel->setPaused(true), FMOD_OK);
        ASSERT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // Mixes while the channel is paused, which must not advance its position.
        Render(4096);
        EXPECT_EQ(Position(channel), 0u);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        out = Render(kStreamRate / 4);
        EXPECT_NEAR(Measure(out.data(), 2, 0, kStreamRate / 20, kStreamRate / 4, kStreamRate).frequency, 440.0, 8.8);

        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // Valid positions run from 0 to length - 1, so the length itself is refused.
        EXPECT_EQ(channel->setPosition(length, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM) << "past the end";
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

// A stream that runs out of arrived bytes gives silence and keeps its channel. It resumes when
// more come and ends only after the last of them has played.
TEST_F(SoundStreamTest, AStreamStillArrivingPlaysTheBytesThatCameAfterItOpened)
{
    for (StreamCodec codec : {kStreamWAV, kStreamOgg})
    {
        SCOPED_TRACE(CodecName(codec));
        // Vorbis' header takes a few kB and each page a second or more of a tone.
        const uint32_t frames = kStreamRate * (codec == kStreamOgg ? 12 : 6);
        CountedFile& file = NewFile();
        file.bytes = EncodeAs(codec, TwoTones(frames));
        file.done = false;
        // A quarter of the WAV is about 1.5 of its 6 seconds, and a third of the Ogg roughly 4 of
        // its 12, so both run dry inside the first tone. Arrive leaves done false, since bytes are
        // still missing.
        file.Arrive(codec == kStreamOgg ? file.bytes.size() / 3 : file.bytes.size() / 4);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // Only a length above zero is required at this point: a Vorbis file's length is found near
        // its end, which has not arrived.
        EXPECT_GT(length, 0u);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        std::vector<float> out = Render(kStreamRate / 2);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 2, kStreamRate).frequency, 440.0, 8.8);

        // It plays out what came and waits; the channel goes on.
        Render(frames);
        // The render before this one was as long as the whole sound, so what had arrived has been
        // played and this block shows the wait alone.
        out = Render(4096);
        EXPECT_LT(Measure(out.data(), 2, 0, 0, 4096, kStreamRate).rms, 1e-4) << "starved";
        ASSERT_EQ(system->update(), FMOD_OK);
        bool playing = false;
        // What counts is that the handle is still valid; playing itself is not checked.
        ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK) << "waiting for its bytes is not its end";
        const unsigned waitingAt = Position(channel);
        EXPECT_LT(waitingAt, frames / 2);
        // Nine tenths in lies past the bytes that have come. The position is inside the sound, so
        // the answer is NOTREADY and not an invalid parameter.
        EXPECT_EQ(channel->setPosition(length * 9 / 10, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY) << "not there yet";
        EXPECT_EQ(Position(channel), waitingAt) << "a refused seek leaves it where it was";

        // The rest arrives: the channel plays on into the second tone and ends at its end.
        file.Arrive(file.bytes.size());
        // Renders what is left plus 12000 frames, so the channel passes its end within this call.
        out = Render(frames - waitingAt + kStreamRate / 4);
        // Finds the second tone in this output. If the WAV waited at 72000 of 288000 frames, the
        // tone starts 144000 - 72000 frames in, and two blocks of 4096 are skipped after that. The
        // subtraction needs waitingAt below frames / 2, as checked above.
        const size_t from = frames / 2 - waitingAt + 8192;
        EXPECT_NEAR(Measure(out.data(), 2, 0, from, from + kStreamRate / 8, kStreamRate).frequency, 880.0, 17.6);
        ASSERT_EQ(system->update(), FMOD_OK);
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "it ends once the whole file has played";
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
}

// Leaves the signal unchanged; the unit is there to give the group a sub-mix of its own.
FMOD_RESULT PassThrough(FMOD_DSP_STATE*, float* in, float* out, unsigned length, int inchannels, int)
{
    std::copy(in, in + size_t(length) * size_t(inchannels), out);
    return FMOD_OK;
}

TEST_F(SoundStreamTest, AStreamMovedOntoAGroupsSubMixPlaysOnFromWhereItWas)
{
    const uint32_t frames = kStreamRate * 4;
    CountedFile& file = NewFile();
    file.bytes = EncodeAs(kStreamWAV, TwoTones(frames));
    file.arrived = file.bytes.size();
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Starts at 96000 - 24000 = 72000. The 12000 frames rendered next bring the channel to 84000,
    // still in the first tone.
    ASSERT_EQ(channel->setPosition(frames / 2 - kStreamRate / 2, FMOD_TIMEUNIT_PCM), FMOD_OK);
    Render(kStreamRate / 4);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("effects", &group), FMOD_OK);
    FMOD_DSP_DESCRIPTION description{};
    description.read = PassThrough;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(system->createDSP(&description, &unit), FMOD_OK);
    ASSERT_EQ(group->addDSP(unit, nullptr), FMOD_OK);
    // Its own sub-mix device: the channel's source and blocks are made again there.
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    // Asked before more is rendered, so the move itself must carry the position over.
    EXPECT_NEAR(double(Position(channel)), double(frames / 2 - kStreamRate / 4), 2.0);
    const std::vector<float> out = Render(kStreamRate / 2);
    // The tone changes 96000 - 84000 = 12000 frames into this render. The measured ranges leave
    // out 1024 frames before that point and 2048 after it. A stream that restarted from 0 would
    // not reach 880 Hz in this render.
    const size_t change = kStreamRate / 4;
    EXPECT_NEAR(Measure(out.data(), 2, 0, 1024, change - 1024, kStreamRate).frequency, 440.0, 8.8);
    EXPECT_NEAR(Measure(out.data(), 2, 0, change + 2048, kStreamRate / 2, kStreamRate).frequency, 880.0, 17.6);
    ASSERT_EQ(sound->release(), FMOD_OK);
    unit->release();
    group->release();
}

// One channel at a time plays a stream: starting it again ends the first channel and begins from
// frame 0.
TEST_F(SoundStreamTest, PlayingAStreamAgainTakesItFromItsChannel)
{
    CountedFile& file = NewFile();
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

TEST_F(SoundStreamTest, ABanksSubsoundsStreamEachFromItsPartOfTheFileAndDamagedHeadersFail)
{
    const uint32_t frames = kStreamRate * 10;
    // The three tones differ, so a subsound that reads another one's part of the bank gives the
    // wrong frequency. The order here is also the order of the subsound indexes.
    const struct
    {
        SoundBankCodec codec;
        StreamCodec writer;
        double frequency;
    } parts[] = {
        {kSoundBankCodecWAV, kStreamWAV, 440.0}, {kSoundBankCodecVorbis, kStreamOgg, 880.0}, {kSoundBankCodecAIFF, kStreamAIFF, 220.0}};
    std::vector<std::pair<SoundBankCodec, std::vector<uint8_t>>> subsounds;
    for (const auto& part : parts)
        subsounds.emplace_back(part.codec, EncodeAs(part.writer, MakeSine(frames, 1, kStreamRate, part.frequency, kStreamAmplitude)));
    CountedFile& bank = NewFile();
    bank.bytes = WriteSoundBankFile(subsounds);
    bank.arrived = bank.bytes.size();
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(OpenStream(bank, FMOD_LOOP_OFF, &sound), FMOD_OK);
    EXPECT_LT(bank.BytesRead(), bank.bytes.size() / 8) << "the table and each subsound's header";
    int count = 0;
    ASSERT_EQ(sound->getNumSubSounds(&count), FMOD_OK);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        FMOD::Sound* sub = nullptr;
        ASSERT_EQ(sound->getSubSound(i, &sub), FMOD_OK);
        unsigned length = 0;
        ASSERT_EQ(sub->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(length, frames);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel), FMOD_OK);
        // Frame 240000 counts from the start of the subsound, not of the bank.
        ASSERT_EQ(channel->setPosition(frames / 2, FMOD_TIMEUNIT_PCM), FMOD_OK);
        const std::vector<float> out = Render(kStreamRate / 4);
        EXPECT_NEAR(Measure(out.data(), 2, 0, 0, kStreamRate / 4, kStreamRate).frequency, parts[i].frequency, parts[i].frequency / 50);
        // Stopped here so that the next subsound is measured alone.
        ASSERT_EQ(channel->stop(), FMOD_OK);
    }
    EXPECT_LT(bank.BytesRead(), bank.bytes.size() / 2);
    ASSERT_EQ(sound->release(), FMOD_OK);
    EXPECT_EQ(bank.closes, bank.opens) << "every subsound's file closes with the bank";

    const std::vector<float> sine = MakeSine(kStreamRate / 2, 1, kStreamRate, 440.0, kStreamAmplitude);
    std::vector<uint8_t> wav = EncodeAs(kStreamWAV, sine);
    // Each case overwrites one header field of a WAV file. at is a byte offset: the channel count
    // at 22 takes two bytes, and the size of the data chunk at 40 takes four.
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
        CountedFile& file = NewFile();
        file.bytes = wav;
        // Copies the low bytes of value as they lie in memory, which matches WAV's little-endian
        // fields on a little-endian machine.
        std::memcpy(file.bytes.data() + c.at, &c.value, c.at == 22 ? 2 : 4);
        file.arrived = file.bytes.size();
        EXPECT_EQ(OpenStream(file, FMOD_LOOP_OFF, &sound), c.result);
        // A failed open must close its file too.
        EXPECT_EQ(file.closes, file.opens);
    }
    // A bank entry naming another codec than its data holds, or reaching past the file.
    CountedFile& wrong = NewFile();
    // The bytes are WAV but the entry says AIFF, and the open must fail rather than go by what the
    // data looks like.
    wrong.bytes = WriteSoundBankFile({{kSoundBankCodecAIFF, wav}});
    wrong.arrived = wrong.bytes.size();
    EXPECT_EQ(OpenStream(wrong, FMOD_LOOP_OFF, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(wrong.closes, wrong.opens);
    CountedFile& cut = NewFile();
    cut.bytes = WriteSoundBankFile({{kSoundBankCodecWAV, wav}});
    // The entry keeps the size it was written with, so its data now reaches past the end of the
    // file.
    cut.bytes.resize(cut.bytes.size() - 100);
    cut.arrived = cut.bytes.size();
    EXPECT_EQ(OpenStream(cut, FMOD_LOOP_OFF, &sound), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(cut.closes, cut.opens);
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
    // Renders block after block until told to stop, so that seeks can arrive while a block is
    // being mixed.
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
        // The largest target is 199 * 397 = 79003, inside the sound's 96000 frames, so each seek
        // must succeed.
        EXPECT_EQ(channel->setPosition(unsigned(i * 397) % unsigned(kStreamRate * 2), FMOD_TIMEUNIT_PCM), FMOD_OK);
        unsigned position = 0;
        EXPECT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_LT(position, unsigned(kStreamRate * 2));
    }
    // Waits for 50 more blocks after the last seek, which shows that the mix still runs and has it
    // go on from the final position.
    const int seen = blocks.load();
    while (blocks.load() < seen + 50)
        std::this_thread::yield();
    run = false;
    // The thread must have ended before the sound and the system it renders are released.
    mixer.join();
    EXPECT_GT(file.BytesRead(), 0u);
    ASSERT_EQ(sound->release(), FMOD_OK);
    system->release();
}
} // namespace
