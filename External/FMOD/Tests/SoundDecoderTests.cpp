/*
 * Encodes a known sine into sound files in memory and checks that decoding returns the right type,
 * layout, length and tone, and that damaged or unsupported data is refused with a particular
 * result code. DetectSoundType names the container, DecodeSoundFile or a SoundStream yields the
 * samples, AsFloats turns them into floats, and Measure reads frequency and rms from a window of
 * those. Tables of cases drive the checks, with SCOPED_TRACE naming the row that failed. The tests
 * of damage, banks and modes go through a loopback FMOD::System, so they also cover creating,
 * playing, locking and releasing sounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundDecoders.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/Tests/SoundLayerTestHelpers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
const int kDecodeRate = 44100;
// A sine of this amplitude has an rms of 0.5 / sqrt(2), about 0.354, which is the level the rms
// checks are held against.
const double kDecodeAmplitude = 0.5;
// Half a second, 22050 frames: 220 cycles of 440 Hz, of which the middle half used for measuring
// holds 110.
const uint32_t kDecodeFrames = kDecodeRate / 2;

// Values stay interleaved: value i belongs to frame i / channels and channel i % channels. The
// count comes from frames and channels, not from the bytes held, so a sound described by a stream
// must have its bytes filled in before it is passed here.
std::vector<float> AsFloats(const DecodedSound& sound)
{
    // Both factors are widened before they are multiplied, so the product is not formed in 32
    // bits.
    std::vector<float> values(size_t(sound.frames) * size_t(sound.channels));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = SampleAsFloat(sound, i);
    return values;
}

// One row per container and sample width. The encoder is stored as a callable so that the same
// sine can be written once as mono and once as stereo.
struct EncodedCase
{
    const char* name;
    std::function<std::vector<uint8_t>(const std::vector<float>&, int channels)> encode;
    FMOD_SOUND_TYPE type;
    // The format of the decoded samples, not of the file: the Ogg Vorbis and MP3 rows expect
    // 16-bit PCM.
    FMOD_SOUND_FORMAT format;
    double sampleTolerance; // per sample against the sine; 0 for lossy codecs (measured instead)
};

// For 8, 16 and 24 bits the tolerance is one quantisation step, such as 1/32768 for 16 bits. The
// 32-bit row allows 1e-6 because a float carries only 24 significant bits. The float row needs a
// value above zero to be compared sample by sample at all, and 1e-9 is so small that it amounts to
// demanding the same floats back.
const EncodedCase kEncodedCases[] = {
    {"wav 8", [](const std::vector<float>& s, int c) { return WriteWAVFile(s, c, kDecodeRate, 8); }, FMOD_SOUND_TYPE_WAV,
     FMOD_SOUND_FORMAT_PCM8, 1.0 / 128},
    {"wav 16", [](const std::vector<float>& s, int c) { return WriteWAVFile(s, c, kDecodeRate, 16); }, FMOD_SOUND_TYPE_WAV,
     FMOD_SOUND_FORMAT_PCM16, 1.0 / 32768},
    {"wav 24", [](const std::vector<float>& s, int c) { return WriteWAVFile(s, c, kDecodeRate, 24); }, FMOD_SOUND_TYPE_WAV,
     FMOD_SOUND_FORMAT_PCM24, 1.0 / 8388608},
    {"wav 32", [](const std::vector<float>& s, int c) { return WriteWAVFile(s, c, kDecodeRate, 32); }, FMOD_SOUND_TYPE_WAV,
     FMOD_SOUND_FORMAT_PCM32, 1e-6},
    {"wav float", [](const std::vector<float>& s, int c) { return WriteWAVFile(s, c, kDecodeRate, 32, kAudioFixtureFloat); },
     FMOD_SOUND_TYPE_WAV, FMOD_SOUND_FORMAT_PCMFLOAT, 0.0 + 1e-9},
    {"aiff 8", [](const std::vector<float>& s, int c) { return WriteAIFFFile(s, c, kDecodeRate, 8); }, FMOD_SOUND_TYPE_AIFF,
     FMOD_SOUND_FORMAT_PCM8, 1.0 / 128},
    {"aiff 16", [](const std::vector<float>& s, int c) { return WriteAIFFFile(s, c, kDecodeRate, 16); }, FMOD_SOUND_TYPE_AIFF,
     FMOD_SOUND_FORMAT_PCM16, 1.0 / 32768},
    {"aiff 24", [](const std::vector<float>& s, int c) { return WriteAIFFFile(s, c, kDecodeRate, 24); }, FMOD_SOUND_TYPE_AIFF,
     FMOD_SOUND_FORMAT_PCM24, 1.0 / 8388608},
    {"ogg", [](const std::vector<float>& s, int c) { return EncodeOggVorbis(s, c, kDecodeRate); }, FMOD_SOUND_TYPE_OGGVORBIS,
     FMOD_SOUND_FORMAT_PCM16, 0.0},
    {"mp3", [](const std::vector<float>& s, int c) { return EncodeMP3(s, c, kDecodeRate); }, FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_FORMAT_PCM16,
     0.0},
};

// Compares sample by sample when a tolerance is given, otherwise by tone and level. It returns
// void because the ASSERT macros need that, and a fatal failure leaves only this function: the
// calling loop carries on with its next case.
void ExpectSine(const DecodedSound& decoded, const std::vector<float>& sine, int channels, double sampleTolerance)
{
    ASSERT_EQ(decoded.channels, channels);
    ASSERT_EQ(decoded.rate, kDecodeRate);
    const std::vector<float> values = AsFloats(decoded);
    if (sampleTolerance > 0.0)
    {
        // Together with the channel check this makes values and sine equally long, so the loop
        // cannot index past the end of sine.
        ASSERT_EQ(decoded.frames, kDecodeFrames);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(values[i], sine[i], sampleTolerance) << "value " << i;
        return;
    }
    // Lossy codecs pad and delay the start; their middle is measured.
    ASSERT_GE(decoded.frames, kDecodeFrames);
    // Channels are measured one by one, so a codec that drops or swaps in silence for one side of
    // a stereo sine fails.
    for (int c = 0; c < channels; ++c)
    {
        // Frames 5512 to 16537, a quarter of a second that stays clear of the padded start and of
        // the end.
        const SignalMeasure m = Measure(values.data(), channels, c, kDecodeFrames / 4, kDecodeFrames * 3 / 4, kDecodeRate);
        // Both limits are one percent: 4.4 Hz around 440 Hz, and about 0.0035 around an rms of
        // 0.354.
        EXPECT_NEAR(m.frequency, 440.0, 4.4) << "channel " << c;
        EXPECT_NEAR(m.rms, kDecodeAmplitude / std::sqrt(2.0), kDecodeAmplitude / std::sqrt(2.0) * 0.01) << "channel " << c;
    }
}

TEST(SoundDecoders, EveryFormatDecodesTheFixtureSine)
{
    for (const EncodedCase& c : kEncodedCases)
    {
        for (int channels : {1, 2})
        {
            SCOPED_TRACE(std::string(c.name) + (channels == 1 ? " mono" : " stereo"));
            const std::vector<float> sine = MakeSine(kDecodeFrames, channels, kDecodeRate, 440.0, kDecodeAmplitude);
            const std::vector<uint8_t> file = c.encode(sine, channels);
            // An encoder that produced nothing would otherwise show up as a decoder failure.
            ASSERT_FALSE(file.empty());
            // Detection is checked apart from decoding, on the bytes alone: no name or extension
            // is passed in.
            EXPECT_EQ(DetectSoundType(file.data(), file.size()), c.type);
            DecodedSound decoded;
            ASSERT_EQ(DecodeSoundFile(file.data(), file.size(), decoded), FMOD_OK);
            EXPECT_EQ(decoded.type, c.type);
            EXPECT_EQ(decoded.format, c.format);
            ExpectSine(decoded, sine, channels, c.sampleTolerance);
        }
    }
}

// A module is rendered rather than unpacked, so there is no source sine to compare with. Two
// decodes are compared byte for byte instead, then the length and the pitch are checked against
// what the rows and the sample's rate predict.
TEST(SoundDecoders, ATrackerModuleDecodesToTheSameSamplesEveryTime)
{
    const int rows = 8;
    const std::vector<uint8_t> module = WriteTrackerModule(rows);
    EXPECT_EQ(DetectSoundType(module.data(), module.size()), FMOD_SOUND_TYPE_MOD);
    DecodedSound first, second;
    ASSERT_EQ(DecodeSoundFile(module.data(), module.size(), first), FMOD_OK);
    ASSERT_EQ(DecodeSoundFile(module.data(), module.size(), second), FMOD_OK);
    EXPECT_EQ(first.type, FMOD_SOUND_TYPE_MOD);
    EXPECT_EQ(first.format, FMOD_SOUND_FORMAT_PCM16);
    ASSERT_EQ(first.channels, 2);
    ASSERT_EQ(first.rate, kDecodeRate);
    // Six ticks of 20 ms a row at the default speed and tempo; the library
    // renders a few ticks past the last row before it ends the song.
    const uint32_t frames = uint32_t(rows * 6 * kDecodeRate / 50);
    // For 8 rows this is 8 * 6 * 44100 / 50 = 42336 frames. The upper bound leaves a quarter of a
    // second, 11025 frames, for the extra ticks.
    EXPECT_GE(first.frames, frames);
    EXPECT_LT(first.frames, frames + kDecodeRate / 4);
    ASSERT_EQ(second.frames, first.frames);
    EXPECT_TRUE(first.bytes == second.bytes) << "two decodes of one module differ";
    // The looped sine plays at the period's rate: one cycle per kTrackerSampleCycle of its values.
    const std::vector<float> values = AsFloats(first);
    const double tone = kTrackerSampleRate / kTrackerSampleCycle;
    // The window is taken from the predicted length, not the decoded one, so it stays within the
    // rows and away from the extra ticks at the end.
    const SignalMeasure left = Measure(values.data(), 2, 0, frames / 4, frames * 3 / 4, kDecodeRate);
    const SignalMeasure right = Measure(values.data(), 2, 1, frames / 4, frames * 3 / 4, kDecodeRate);
    // The test does not fix which side the note is panned to; it measures the side that carries
    // more of it.
    const SignalMeasure& louder = left.rms >= right.rms ? left : right;
    // Guards the frequency check below, since a pitch read from near silence would mean little.
    EXPECT_GT(louder.rms, 0.05);
    EXPECT_NEAR(louder.frequency, tone, tone * 0.01);
}

// Two links of 440 Hz and 880 Hz, each a second long, of the channels and rates given.
std::vector<uint8_t> Chain(int firstChannels, int firstRate, int secondChannels, int secondRate)
{
    // Passing the rate as the frame count is what makes a link last one second at whatever rate it
    // has.
    std::vector<uint8_t> chain = EncodeOggVorbis(MakeSine(uint32_t(firstRate), firstChannels, firstRate, 440.0, kDecodeAmplitude),
                                                 firstChannels, firstRate, 0.6f, 1);
    const std::vector<uint8_t> second = EncodeOggVorbis(MakeSine(uint32_t(secondRate), secondChannels, secondRate, 880.0, kDecodeAmplitude),
                                                        secondChannels, secondRate, 0.6f, 2);
    // An Ogg chain is simply complete streams laid end to end, so joining the bytes is enough.
    chain.insert(chain.end(), second.begin(), second.end());
    return chain;
}

// Runs each chain through the whole-file decoder and through a stream, which must agree. An
// accepted chain gives two seconds in the first link's channel count, with 440 Hz in the first
// second and 880 Hz in the next. A refused one gives FMOD_ERR_FORMAT and exactly one message.
TEST(SoundDecoders, AChainedOggPlaysEveryLinkInTheFirstLinksLayoutOrIsRefused)
{
    const struct
    {
        const char* name;
        int firstChannels, firstRate, secondChannels, secondRate;
        FMOD_RESULT expected;
        // The only message expected in the log; null marks a chain that must play and leave the
        // log empty.
        const char* message;
    } cases[] = {
        {"stereo then mono", 2, kDecodeRate, 1, kDecodeRate, FMOD_OK, nullptr},
        {"mono then stereo", 1, kDecodeRate, 2, kDecodeRate, FMOD_OK, nullptr},
        {"stereo then stereo", 2, kDecodeRate, 2, kDecodeRate, FMOD_OK, nullptr},
        {"another rate", 2, kDecodeRate, 2, 22050, FMOD_ERR_FORMAT,
         "The Ogg Vorbis chain changes its sample rate from 44100 Hz to 22050 Hz at link 2; only chains of one rate play."},
        {"five channels then stereo", 5, kDecodeRate, 2, kDecodeRate, FMOD_ERR_FORMAT,
         "The Ogg Vorbis chain changes from 5 to 2 channels at link 2; only mono and stereo links convert to one another."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = Chain(c.firstChannels, c.firstRate, c.secondChannels, c.secondRate);
        for (bool streamed : {false, true})
        {
            SCOPED_TRACE(streamed ? "streamed" : "whole");
            // Declared inside the loop, so the messages compared are those of this one pass.
            LogCapture log;
            DecodedSound decoded;
            std::unique_ptr<SoundStream> stream;
            FMOD_RESULT result = FMOD_OK;
            if (streamed)
            {
                std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(file);
                result = OpenSoundStream(source, stream);
            }
            else
                result = DecodeSoundFile(file.data(), file.size(), decoded);
            // Fatal on purpose: after an unexpected failure there would be no stream to read from
            // below.
            ASSERT_EQ(result, c.expected);
            if (c.message != nullptr)
            {
                EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
                // A refused chain has no samples to measure, so the next way of decoding is tried.
                continue;
            }
            EXPECT_TRUE(log.Messages().empty());
            if (streamed)
            {
                // The stream's description supplies channels, rate and frames, and the loop below
                // appends the bytes. After that the streamed result has the same form as a whole
                // decode and shares the checks further down.
                decoded = stream->Format();
                // Two bytes a sample, as the stream delivers 16-bit PCM.
                const size_t frameBytes = size_t(decoded.channels) * 2;
                std::vector<uint8_t> block(1000 * frameBytes);
                FMOD_RESULT read = FMOD_OK;
                // The size limit is four seconds of sound, twice what the chain holds, so a stream
                // that never reports its end fails the check after the loop instead of hanging the
                // test.
                while (read == FMOD_OK && decoded.bytes.size() <= 4 * size_t(kDecodeRate) * frameBytes)
                {
                    uint32_t got = 0;
                    read = stream->Read(block.data(), 1000, &got);
                    // The frames received are appended before the result is looked at, so a short
                    // last block is kept even if it arrives together with the end. Of 88200 frames
                    // read 1000 at a time, the last block holds 200.
                    decoded.bytes.insert(decoded.bytes.end(), block.data(), block.data() + got * frameBytes);
                }
                EXPECT_EQ(read, FMOD_ERR_FILE_EOF);
                EXPECT_EQ(decoded.bytes.size(), size_t(decoded.frames) * frameBytes) << "the length told is what is delivered";
            }
            ASSERT_EQ(decoded.channels, c.firstChannels);
            ASSERT_EQ(decoded.rate, kDecodeRate);
            // Exact although the codec is lossy: two links of 44100 frames must give 88200, with
            // no padding left at the join.
            EXPECT_EQ(decoded.frames, uint32_t(2 * kDecodeRate));
            const std::vector<float> values = AsFloats(decoded);
            ASSERT_EQ(values.size(), size_t(2 * kDecodeRate) * size_t(c.firstChannels));
            for (int channel = 0; channel < c.firstChannels; ++channel)
            {
                for (int link = 0; link < 2; ++link)
                {
                    // The middle half second of the link: frames 11025 to 33075 for the first and
                    // 55125 to 77175 for the second. Neither window touches the join, where the
                    // tone changes.
                    const size_t from = size_t(link * kDecodeRate + kDecodeRate / 4);
                    const SignalMeasure m = Measure(values.data(), c.firstChannels, channel, from, from + kDecodeRate / 2, kDecodeRate);
                    const double tone = link == 0 ? 440.0 : 880.0;
                    EXPECT_NEAR(m.frequency, tone, tone * 0.01) << "channel " << channel << ", link " << link;
                    // The level must hold after conversion too: a mono link reaches both sides at
                    // full level, and a stereo link folded into one channel keeps its own. Two
                    // percent is about 0.007.
                    EXPECT_NEAR(m.rms, kDecodeAmplitude / std::sqrt(2.0), kDecodeAmplitude / std::sqrt(2.0) * 0.02)
                        << "channel " << channel << ", link " << link;
                }
            }
        }
    }
}

// Puts a tone in one Vorbis channel at a time, leaves the others silent, and looks for the output
// channel in which it arrives. Whole decoding and streaming are both checked, since each has to
// reorder the samples.
TEST(SoundDecoders, OggVorbisChannelsComeInWAVsOrder)
{
    // Vorbis puts the centre second and the low-frequency channel last. No
    // 5.1 file: libvorbisenc leaks a block each time it sets one up, which
    // the leak checker of the sanitized run would report.
    const struct
    {
        // The row {3, 1, 2} encodes the tone as the second of three channels, the centre, and
        // expects it at index 2, after left and right. In {8, 7, 3} the low-frequency channel
        // moves from last place to index 3.
        int channels, vorbisChannel, channel;
    } cases[] = {
        {3, 0, 0}, {3, 1, 2}, {3, 2, 1}, {4, 2, 2}, {5, 1, 2}, {5, 3, 3}, {5, 4, 4},
        {7, 1, 2}, {7, 5, 4}, {7, 6, 3}, {7, 3, 5}, {8, 7, 3}, {8, 3, 6}, {8, 5, 4},
    };
    const uint32_t frames = kDecodeRate / 2;
    const std::vector<float> sine = MakeSine(frames, 1, kDecodeRate, 440.0, kDecodeAmplitude);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, Vorbis channel " << c.vorbisChannel);
        std::vector<float> samples(size_t(frames) * size_t(c.channels), 0.0f);
        // Interleaved placement: with 3 channels and Vorbis channel 1, frame 10 goes to index 31.
        for (uint32_t i = 0; i < frames; ++i)
            samples[size_t(i) * size_t(c.channels) + size_t(c.vorbisChannel)] = sine[i];
        const std::vector<uint8_t> file = EncodeOggVorbis(samples, c.channels, kDecodeRate);
        DecodedSound whole;
        ASSERT_EQ(DecodeSoundFile(file.data(), file.size(), whole), FMOD_OK);
        ASSERT_EQ(whole.channels, c.channels);
        std::unique_ptr<SoundStreamSource> source = SoundStreamSource::FromMemory(file);
        std::unique_ptr<SoundStream> stream;
        ASSERT_EQ(OpenSoundStream(source, stream), FMOD_OK);
        DecodedSound streamed = stream->Format();
        // Format() tells the length, so the buffer can be sized for the entire stream and filled
        // by one read.
        streamed.bytes.resize(size_t(streamed.frames) * size_t(c.channels) * 2);
        uint32_t got = 0;
        // Asking for exactly the frames that exist must return FMOD_OK and deliver them all;
        // reaching the end is not itself an error.
        ASSERT_EQ(stream->Read(streamed.bytes.data(), streamed.frames, &got), FMOD_OK);
        ASSERT_EQ(got, streamed.frames);
        for (const DecodedSound* decoded : {&whole, &streamed})
        {
            const std::vector<float> values = AsFloats(*decoded);
            for (int channel = 0; channel < c.channels; ++channel)
            {
                const SignalMeasure m = Measure(values.data(), c.channels, channel, frames / 4, frames * 3 / 4, kDecodeRate);
                // The encoder codes a low-frequency channel coarsely: only where the tone is counts.
                if (channel == c.channel)
                    EXPECT_GT(m.rms, 0.2) << "channel " << channel;
                else
                    EXPECT_LT(m.rms, 0.02) << "channel " << channel;
            }
        }
    }
}

// One piece of bad input with the result it must give. The bytes come from a callable, so they are
// built when the test runs and not while the table is initialised before main.
struct Damage
{
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    FMOD_RESULT expected;
};

// Keeps the first bytes only. The parameter is a copy, so the caller's file is untouched.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep)
{
    // Without the min, a length beyond the end would grow the file with zeros instead of leaving
    // it as it is.
    bytes.resize(std::min(bytes.size(), keep));
    return bytes;
}

// 1000 mono frames of 16 bits, so 2000 bytes of sound follow the header. A cut at 500 bytes falls
// inside the sound; one at 36 ends before the data chunk begins.
std::vector<uint8_t> SmallWAV() { return WriteWAVFile(MakeSine(1000, 1, kDecodeRate), 1, kDecodeRate, 16); }
// Two subsounds, so the table has a second entry after the one the cases damage. As the cases use
// it, the count is at byte 4, and the first entry has its offset at 8, its size at 12 and its
// codec at 16.
std::vector<uint8_t> SmallBank()
{
    return WriteSoundBankFile(
        {{kSoundBankCodecWAV, SmallWAV()}, {kSoundBankCodecAIFF, WriteAIFFFile(MakeSine(500, 1, kDecodeRate), 1, kDecodeRate, 16)}});
}
// Overwrites four bytes in the machine's own byte order, which on a little-endian machine is the
// order of WAV fields. The position plus 4 must lie within the bytes, as nothing here checks it.
std::vector<uint8_t> Poke32(std::vector<uint8_t> bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

// FMOD_ERR_FORMAT stands for data that is not recognised or not supported, FMOD_ERR_FILE_BAD for a
// known kind whose contents are missing or contradict each other. Byte 20 of a WAV starts the
// format tag and the channel count, two bytes each: 0x00010002 gives tag 2 with one channel, and
// 0x00000001 gives tag 1 with none.
const Damage kDamages[] = {
    {"wav data cut short", [] { return Cut(SmallWAV(), 500); }, FMOD_ERR_FILE_BAD},
    {"wav without data", [] { return Cut(SmallWAV(), 36); }, FMOD_ERR_FILE_BAD},
    {"wav of an ADPCM tag", [] { return Poke32(SmallWAV(), 20, 0x00010002); }, FMOD_ERR_FORMAT},
    {"wav of zero channels", [] { return Poke32(SmallWAV(), 20, 0x00000001); }, FMOD_ERR_FORMAT},
    {"aiff sound cut short", [] { return Cut(WriteAIFFFile(MakeSine(1000, 2, kDecodeRate), 2, kDecodeRate, 16), 1000); },
     FMOD_ERR_FILE_BAD},
    {"aiff frame count beyond its sound",
     [] {
         // The count of 1000 is stored as 00 00 03 E8; changing its first byte makes it
         // 0x7F0003E8, far more than the 2000 bytes of sound can hold.
         std::vector<uint8_t> aiff = WriteAIFFFile(MakeSine(1000, 1, kDecodeRate), 1, kDecodeRate, 16);
         aiff[22] = 0x7F; // COMM's frame count, big endian
         return aiff;
     },
     FMOD_ERR_FILE_BAD},
    {"ogg cut in its headers", [] { return Cut(EncodeOggVorbis(MakeSine(4410, 1, kDecodeRate), 1, kDecodeRate), 60); }, FMOD_ERR_FILE_BAD},
    {"mp3 frame sync with no frames", [] { return std::vector<uint8_t>{0xFF, 0xFB, 0x00, 0x00, 0x00, 0x00}; }, FMOD_ERR_FILE_BAD},
    {"text",
     [] {
         return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'};
     },
     FMOD_ERR_FORMAT},
    {"foreign bank", [] { return Poke32(SmallBank(), 0, 0x35425346); }, FMOD_ERR_FORMAT},
    {"bank of no subsounds", [] { return Poke32(SmallBank(), 4, 0); }, FMOD_ERR_FILE_BAD},
    {"bank count beyond its table", [] { return Poke32(SmallBank(), 4, 0x10000000); }, FMOD_ERR_FILE_BAD},
    {"bank offset beyond its end", [] { return Poke32(SmallBank(), 8, 0x7FFFFFF0); }, FMOD_ERR_FILE_BAD},
    {"bank size beyond its end", [] { return Poke32(SmallBank(), 12, 0x7FFFFFF0); }, FMOD_ERR_FILE_BAD},
    {"bank offset inside its table", [] { return Poke32(SmallBank(), 8, 4); }, FMOD_ERR_FILE_BAD},
    {"bank of an unknown codec", [] { return Poke32(SmallBank(), 16, 9); }, FMOD_ERR_FORMAT},
    {"bank codec not its data's", [] { return Poke32(SmallBank(), 16, kSoundBankCodecVorbis); }, FMOD_ERR_FORMAT},
    {"bank subsound damaged", [] { return Poke32(SmallBank(), 12, 400); }, FMOD_ERR_FILE_BAD},
    {"bank cut short", [] { return Cut(SmallBank(), 100); }, FMOD_ERR_FILE_BAD},
};

// Opens each damaged file twice, blocking and non-blocking. The blocking call returns the code and
// no sound; the non-blocking one returns FMOD_OK and a sound that must end up in the error state.
TEST(SoundDecoders, DamagedAndForeignDataIsRefusedWithItsCode)
{
    FMOD::System* system = StartLoopbackSystem();
    ASSERT_NE(system, nullptr);
    for (const Damage& d : kDamages)
    {
        SCOPED_TRACE(d.name);
        const std::vector<uint8_t> bytes = d.make();
        // A pointer that is neither null nor valid, so the null check after the call proves that
        // the failing call cleared it.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
        EXPECT_EQ(CreateFromMemory(system, bytes, FMOD_CREATESAMPLE, &sound), d.expected);
        EXPECT_EQ(sound, nullptr);
        // The non-blocking open fails the same way, in its open state.
        ASSERT_EQ(CreateFromMemory(system, bytes, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, &sound), FMOD_OK);
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        // The query itself must return FMOD_OK even for a sound that failed, because the failure
        // is told through the state.
        ASSERT_TRUE(WaitUntil(
            [&] { return sound->getOpenState(&state, nullptr, nullptr, nullptr) == FMOD_OK && state != FMOD_OPENSTATE_LOADING; }));
        EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);
        FMOD::Channel* channel = nullptr;
        EXPECT_NE(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // A sound that failed to open is still an object the caller owns and has to release.
        EXPECT_EQ(sound->release(), FMOD_OK);
    }
    system->release();
}

// The same tone is stored under three codecs in one bank, and each subsound must report its own
// type and channels, then play. The bank's sound only gives access to them.
TEST(SoundDecoders, BankSubsoundsDecodeAndPlay)
{
    const std::vector<float> mono = MakeSine(kDecodeFrames, 1, kDecodeRate, 440.0, kDecodeAmplitude);
    const std::vector<float> stereo = MakeSine(kDecodeFrames, 2, kDecodeRate, 440.0, kDecodeAmplitude);
    const std::vector<uint8_t> bank = WriteSoundBankFile({{kSoundBankCodecWAV, WriteWAVFile(mono, 1, kDecodeRate, 16)},
                                                          {kSoundBankCodecVorbis, EncodeOggVorbis(stereo, 2, kDecodeRate)},
                                                          {kSoundBankCodecMPEG, EncodeMP3(mono, 1, kDecodeRate)}});
    EXPECT_EQ(DetectSoundType(bank.data(), bank.size()), FMOD_SOUND_TYPE_FSB);
    // The system runs at the sounds' own rate, so the frame counts of the sounds and of the
    // rendered output match.
    FMOD::System* system = StartLoopbackSystem(kDecodeRate);
    ASSERT_NE(system, nullptr);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(CreateFromMemory(system, bank, FMOD_CREATESAMPLE | FMOD_2D, &sound), FMOD_OK);
    int count = 0;
    ASSERT_EQ(sound->getNumSubSounds(&count), FMOD_OK);
    ASSERT_EQ(count, 3);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_ERR_SUBSOUNDS) << "the bank itself has no samples";
    FMOD::Sound* sub = nullptr;
    // Indices run from 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(sound->getSubSound(3, &sub), FMOD_ERR_INVALID_PARAM);
    // In the order the subsounds were written into the bank; both arrays are indexed by subsound.
    const FMOD_SOUND_TYPE types[] = {FMOD_SOUND_TYPE_WAV, FMOD_SOUND_TYPE_OGGVORBIS, FMOD_SOUND_TYPE_MPEG};
    const int channelCounts[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(sound->getSubSound(i, &sub), FMOD_OK);
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int channels = 0;
        ASSERT_EQ(sub->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
        EXPECT_EQ(type, types[i]);
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
        EXPECT_EQ(channels, channelCounts[i]);
        unsigned length = 0;
        ASSERT_EQ(sub->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // A lower bound only, because an MP3 may decode to more frames than were encoded.
        EXPECT_GE(length, kDecodeFrames);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel), FMOD_OK);
        std::vector<float> out(size_t(kDecodeFrames) * 2);
        ASSERT_EQ(system->renderLoopback(out.data(), kDecodeFrames), FMOD_OK);
        const SignalMeasure m = Measure(out.data(), 2, 0, kDecodeFrames / 4, kDecodeFrames * 3 / 4, kDecodeRate);
        EXPECT_NEAR(m.frequency, 440.0, 4.4);
        EXPECT_GT(m.rms, 0.2);
        // The next subsound must be heard alone, and a lossy one may still have frames left after
        // this render.
        ASSERT_EQ(channel->stop(), FMOD_OK);
    }
    // Only the bank is released; the subsounds taken from it are not released one by one.
    ASSERT_EQ(sound->release(), FMOD_OK);
    system->release();
}

// The format reported depends on the mode as well as the file: Ogg Vorbis and MP3 keep their
// codec's format as compressed samples or streams, while FMOD_CREATESAMPLE gives 16-bit PCM. A WAV
// asked for as a compressed sample stays 24-bit PCM, as it has no codec to keep.
TEST(SoundDecoders, CompressedModesReportTheCodecAndRefuseLocks)
{
    FMOD::System* system = StartLoopbackSystem(kDecodeRate);
    ASSERT_NE(system, nullptr);
    const std::vector<float> sine = MakeSine(4410, 1, kDecodeRate, 440.0, kDecodeAmplitude);
    struct Case
    {
        std::vector<uint8_t> file;
        FMOD_MODE mode;
        FMOD_SOUND_FORMAT format;
    };
    const Case cases[] = {
        {EncodeOggVorbis(sine, 1, kDecodeRate), FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_FORMAT_VORBIS},
        {EncodeOggVorbis(sine, 1, kDecodeRate), FMOD_CREATESTREAM, FMOD_SOUND_FORMAT_VORBIS},
        {EncodeMP3(sine, 1, kDecodeRate), FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_FORMAT_MPEG},
        {EncodeOggVorbis(sine, 1, kDecodeRate), FMOD_CREATESAMPLE, FMOD_SOUND_FORMAT_PCM16},
        {WriteWAVFile(sine, 1, kDecodeRate, 24), FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOUND_FORMAT_PCM24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(CreateFromMemory(system, c.file, c.mode, &sound), FMOD_OK);
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        ASSERT_EQ(sound->getFormat(nullptr, &format, nullptr, nullptr), FMOD_OK);
        EXPECT_EQ(format, c.format);
        void* p1 = nullptr;
        unsigned l1 = 0;
        // The codec formats have no fixed size per sample and give 0, which here tells them apart
        // from PCM that can be locked.
        const bool pcm = BytesPerSample(c.format) != 0;
        EXPECT_EQ(sound->lock(0, 64, &p1, nullptr, &l1, nullptr), pcm ? FMOD_OK : FMOD_ERR_UNSUPPORTED);
        if (pcm)
        {
            // Takes back the pointer and length the lock handed out; the second part was not asked
            // for, so it is null and 0.
            EXPECT_EQ(sound->unlock(p1, nullptr, l1, 0), FMOD_OK);
        }
        sound->release();
    }
    system->release();
}
} // namespace
