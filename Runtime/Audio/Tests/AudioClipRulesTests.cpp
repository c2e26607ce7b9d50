// Load types and open modes of stored clips, download typing, the pushed-audio
// queue and the chunked script PCM read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Audio/AudioClipRules.h"
#include "TestSupport/LogCapture.h"

// Checks the rules audio clips follow for loading, downloading and feeding samples by calling them
// directly, with no sound system created. The first three tests are mostly tables: each row holds
// the inputs and the expected answer, and SCOPED_TRACE describes the row when one fails. The last
// two cover running behaviour: AudioClipQueue takes and gives back whole requests or nothing, and
// ServeScriptPCMRead splits one read into pieces that a callback fills through a shared array.
TEST(AudioClipRules, EffectiveLoadTypeAndOpenMode)
{
    // The first six fields go into the rules; the last three are what must come out.
    struct Case
    {
        int channels;
        float length;
        int loadType;
        int codec;
        bool tracker;
        bool background;
        int effective;
        FMOD_MODE mode;
        uint32_t flags;
    };
    const FMOD_MODE base = FMOD_3D | FMOD_LOOP_NORMAL;
    // The effective load type picks the creation flag: 0 a sample, 1 a compressed sample, 2 a
    // stream. The load type asked for may differ, so a 0.3 s mono clip asked as 2 comes out as 1,
    // and six channels of codec 1 asked as 1 come out as 2.
    const Case cases[] = {
        {2, 3.0f, 0, 0, false, false, 0, base | FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0},
        // Stereo, codec 0, compressed in memory: stays compressed.
        {2, 3.0f, 1, 0, false, false, 1, base | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE, 0},
        // Six channels of codec 1 kept compressed: streamed instead.
        {6, 3.0f, 1, 1, false, false, 2, base | FMOD_SOFTWARE | FMOD_CREATESTREAM, kAudioClipHandleOneSoundPerChannel},
        {6, 3.0f, 1, 0, false, false, 1, base | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE, 0},
        // A 0.3 s mono stream is kept compressed in memory; 0.5 s streams.
        {1, 0.3f, 2, 1, false, false, 1, base | FMOD_SOFTWARE | FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {1, 0.5f, 2, 1, false, false, 2, base | FMOD_SOFTWARE | FMOD_CREATESTREAM, kAudioClipHandleOneSoundPerChannel},
        {6, 0.3f, 2, 1, false, false, 2, base | FMOD_SOFTWARE | FMOD_CREATESTREAM, kAudioClipHandleOneSoundPerChannel},
        // Codecs 4, 5 and 8 ask for hardware.
        {2, 3.0f, 0, 4, false, false, 0, base | FMOD_HARDWARE | FMOD_CREATESAMPLE, 0},
        {2, 3.0f, 0, 5, false, false, 0, base | FMOD_HARDWARE | FMOD_CREATESAMPLE, 0},
        {2, 3.0f, 0, 8, false, false, 0, base | FMOD_HARDWARE | FMOD_CREATESAMPLE, 0},
        {2, 3.0f, 0, 7, false, false, 0, base | FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0},
        {2, 3.0f, 0, 0, false, true, 0, base | FMOD_SOFTWARE | FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0},
        // Tracker modules: accurate time, never non-blocking.
        {2, 3.0f, 1, 0, true, true, 1, base | FMOD_SOFTWARE | FMOD_ACCURATETIME | FMOD_CREATECOMPRESSEDSAMPLE,
         kAudioClipHandleOneSoundPerChannel},
        {2, 3.0f, 0, 0, true, false, 0, base | FMOD_SOFTWARE | FMOD_ACCURATETIME | FMOD_CREATESAMPLE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.length << " s load " << c.loadType << " codec " << c.codec);
        AudioClipOpenRules rules;
        rules.channels = c.channels;
        rules.length = c.length;
        rules.loadType = c.loadType;
        rules.compressionFormat = c.codec;
        rules.isTrackerFormat = c.tracker;
        rules.loadInBackground = c.background;
        EXPECT_EQ(AudioClipEffectiveLoadType(rules), c.effective);
        const AudioClipOpenMode open = AudioClipResourceOpenMode(rules);
        EXPECT_TRUE(open.valid);
        EXPECT_EQ(open.mode, c.mode);
        EXPECT_EQ(open.handleFlags, c.flags);
        // Reported only when both are set; the mode itself then leaves out FMOD_NONBLOCKING.
        EXPECT_EQ(open.trackerInBackground, c.tracker && c.background);
    }
    // The rows above use load types 0 to 2; 3 must give an invalid mode.
    AudioClipOpenRules unknown;
    unknown.channels = 2;
    unknown.length = 3.0f;
    unknown.loadType = 3;
    EXPECT_FALSE(AudioClipResourceOpenMode(unknown).valid);
}

TEST(AudioClipRules, AudioTypesOfExtensions)
{
    // Matching is case-sensitive and unknown extensions give type 0. A known type need not stream:
    // mp2 and mp3 are typed 13 but refused.
    const struct
    {
        const char* extension;
        int type;
        bool streams;
    } cases[] = {
        {"ogg", 14, true}, {"mp2", 13, false}, {"mp3", 13, false}, {"wav", 20, true},  {"it", 10, true}, {"xm", 21, true},
        {"s3m", 17, true}, {"mod", 12, true},  {"MP3", 0, false},  {"aiff", 0, false}, {"", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(GetAudioTypeFromExtension(c.extension), c.type);
        EXPECT_EQ(IsAudioTypeSupportedForStreams(c.extension), c.streams);
    }
}

TEST(AudioClipRules, DownloadTyping)
{
    const std::string unknown = "Unable to determine the audio type from the URL (http://host/sound.bin) . Please specify the type.";
    const std::string tracker =
        "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.";
    // A given type of 0 means take it from the URL; another value wins over it, so sound.bin given
    // 20 is typed 20. A returned type of 0 means refused. Tracker files fail by type and not by
    // extension, as song.bin given 10 shows, and only when streaming.
    const struct
    {
        const char* url;
        int given;
        bool stream;
        int type;
        std::string error;
    } cases[] = {
        {"http://host/sound.ogg", 0, true, 14, ""},
        {"http://host/sound.OGG", 0, false, 14, ""},
        {"http://host/sound.bin", 0, false, 0, unknown},
        {"http://host/sound.bin", 20, true, 20, ""},
        // Capital MP3 is typed MPEG, then refused with the lower-case extension.
        {"http://host/song.MP3", 0, false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song.mp3", 0, true, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song.xm", 0, true, 0, tracker},
        {"http://host/song.xm", 0, false, 21, ""},
        {"http://host/song.bin", 10, true, 0, tracker},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        LogCapture log;
        EXPECT_EQ(AudioTypeForDownload(c.url, c.given, c.stream), c.type);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (c.error.empty())
        {
            EXPECT_TRUE(errors.empty());
        }
        else
        {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
        }
    }
}

TEST(AudioClipRules, QueueIsBoundedAndTakesWholeRequests)
{
    AudioClipQueue queue;
    std::vector<uint8_t> block(40000);
    // Neighbouring bytes differ, so data taken from the wrong place shows up: block[100] is 188
    // and block[101] is 195.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    EXPECT_TRUE(queue.Queue(block.data(), block.size()));
    // Refused whole, as the size check after it shows: no part of the block is kept.
    EXPECT_FALSE(queue.Queue(block.data(), block.size()));
    EXPECT_EQ(queue.Size(), 40000u);
    // One byte short of the bound still fits; the bound itself does not.
    EXPECT_FALSE(queue.Queue(block.data(), AudioClipQueue::kLimit - 40000));
    EXPECT_TRUE(queue.Queue(block.data(), AudioClipQueue::kLimit - 40000 - 1));
    EXPECT_EQ(queue.Size(), AudioClipQueue::kLimit - 1);

    // Filled with 0xEE so that a refused Take can be seen to leave the output alone. It asks for
    // kLimit bytes when one fewer is held.
    std::vector<uint8_t> out(AudioClipQueue::kLimit, 0xEE);
    EXPECT_FALSE(queue.Take(out.data(), AudioClipQueue::kLimit));
    EXPECT_EQ(queue.Size(), AudioClipQueue::kLimit - 1);
    EXPECT_EQ(out[0], 0xEE);
    ASSERT_TRUE(queue.Take(out.data(), 100));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 100), std::vector<uint8_t>(block.begin(), block.begin() + 100));
    // Taking continues where the last one ended, at byte 100.
    ASSERT_TRUE(queue.Take(out.data(), 2));
    EXPECT_EQ(out[0], block[100]);
    EXPECT_EQ(out[1], block[101]);
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(AudioClipRules, ScriptPCMReadIsServedInPiecesThatFitTheArray)
{
    // The array is followed by guard values that no piece may touch.
    std::vector<float> array(kScriptPCMArrayFloats + 64, -7.0f);
    const unsigned lengthBytes = 40000; // 10000 floats
    std::vector<float> data(lengthBytes / 4, 0.0f);
    std::vector<unsigned> pieces;
    // Counts on across the pieces, so data ends up as 0, 1, 2 and so on only if the pieces are
    // joined in order without gaps.
    unsigned next = 0;
    ServeScriptPCMRead(array.data(), data.data(), lengthBytes, [&](float* values, unsigned count) {
        pieces.push_back(count);
        for (unsigned i = 0; i < count; ++i)
            values[i] = float(next++);
        return true;
    });
    // 10000 floats through an array of 4096: 4096 + 4096 + 1808.
    EXPECT_EQ(pieces, (std::vector<unsigned>{4096, 4096, 1808}));
    for (size_t i = kScriptPCMArrayFloats; i < array.size(); ++i)
        ASSERT_EQ(array[i], -7.0f);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], float(i));

    // A piece whose script threw leaves its part of the output alone.
    std::vector<float> partial(6000, 5.0f);
    // 6000 floats make pieces of 4096 and 1904. Only the first call returns false, so floats 0 to
    // 4095 keep 5 and those from 4096 on become 1.
    int call = 0;
    ServeScriptPCMRead(array.data(), partial.data(), 6000 * 4, [&](float* values, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            values[i] = 1.0f;
        return call++ != 0;
    });
    EXPECT_EQ(partial[0], 5.0f);
    EXPECT_EQ(partial[4095], 5.0f);
    EXPECT_EQ(partial[4096], 1.0f);
    EXPECT_EQ(partial[5999], 1.0f);
}
